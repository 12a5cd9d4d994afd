// Mail over SMTP with STARTTLS (libcurl): HTML messages with file attachments, sent on a
// worker thread and polled from the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ih::net {

// Where and as whom mail is sent. Never part of checked-in content: it comes from the
// environment (or a build that sets these variables for the program).
struct MailConfig {
    std::string host;
    int port = 587;
    std::string user;
    std::string password;
    std::string from;       // the sender address (the user when empty)
    std::string recipient;  // the default recipient of reports
    std::string caFile;     // an extra certificate authority file; the system store otherwise
    int timeoutSeconds = 60;

    // INFERNAL_SMTP_HOST, _PORT, _USER, _PASSWORD, _FROM, _TO and _CAFILE.
    static MailConfig FromEnvironment();
    // Why no mail can be sent with this configuration, or empty when it can.
    std::string MissingReason() const;
    std::string Sender() const { return from.empty() ? user : from; }
};

struct MailAttachment {
    std::string path;      // the file sent; read when the message is sent
    std::string name;      // the name the recipient sees (the file's own name when empty)
    std::string mimeType;  // "image/png" for the screenshot
};

struct MailMessage {
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    std::string htmlBody;
    std::vector<MailAttachment> attachments;
};

struct MailResult {
    bool sent = false;
    std::string error;  // what failed, without credentials
};

// Why `message` cannot be put on the wire as it stands (a header that would break the
// message apart, no recipient), or empty.
std::string ValidateMessage(const MailMessage& message);

// Sends synchronously. Encryption is required (the server must offer STARTTLS) and its
// certificate and host name are always verified.
MailResult SendMail(const MailConfig& config, const MailMessage& message);

// One message on its way. The send runs on its own thread; Poll() from the frame.
class MailJob {
public:
    MailJob(MailConfig config, MailMessage message);
    ~MailJob();  // waits for the worker (bounded by the configured timeout)
    MailJob(const MailJob&) = delete;
    MailJob& operator=(const MailJob&) = delete;

    // The result once the send has finished, without blocking.
    std::optional<MailResult> Poll() const;
    // Blocks until the send has finished (tests, shutdown).
    MailResult Wait();

private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace ih::net
