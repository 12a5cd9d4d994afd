/*
 * Turns a configuration and a message into one SMTP transfer through libcurl, run either on the
 * caller's thread or on a worker. A send first checks the configuration, then the message, and
 * only after both pass does it create a curl handle and open a connection. Expected failures come
 * back as text in the result. The background job runs the same synchronous send on its own thread
 * and publishes the outcome through a state block guarded by a mutex, which the owner polls or
 * waits on. Libcurl's global setup has to come before either path uses a handle.
 */
#include "platform/net/Mail.hpp"

#include <curl/curl.h>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

namespace ih::net {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool IsAscii(const std::string& text) {
    // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
    // and pass as ASCII.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string Base64(const std::string& bytes) {
    static const char* const kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v =
            (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over and padded to a full group of four. The single byte 'M' (77)
    // gives index 77 >> 2 = 19 and (77 & 3) << 4 = 16, so "TQ==".
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A header value: plain ASCII as it is, anything else as an RFC 2047 encoded word.
std::string HeaderText(const std::string& text) {
    if (IsAscii(text)) return text;
    return "=?UTF-8?B?" + Base64(text) + "?=";
}

std::string DateHeader() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // Fills a caller-owned struct, unlike gmtime with its shared buffer, since several workers may
    // format dates at once. The literal +0000 below holds because the time is broken down in UTC.
    gmtime_r(&now, &utc);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return buffer;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurl() {
    // The language makes this initialization thread-safe, so later or concurrent calls do nothing
    // more; the cleanup runs at program exit.
    static CurlGlobal global;  // once per process, before the first worker thread
}

// The handles of one send, released together.
struct Transfer {
    CURL* curl = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* recipients = nullptr;
    curl_slist* headers = nullptr;
    // Runs on every return from a send, early ones included, so members may still be null. Libcurl
    // keeps only pointers to the lists, which therefore have to live until the transfer is over.
    ~Transfer() {
        curl_slist_free_all(headers);
        curl_slist_free_all(recipients);
        if (mime) curl_mime_free(mime);
        if (curl) curl_easy_cleanup(curl);
    }
};

}  // namespace

MailConfig MailConfig::FromEnvironment() {
    MailConfig config;
    config.host = Env("INFERNAL_SMTP_HOST");
    config.user = Env("INFERNAL_SMTP_USER");
    config.password = Env("INFERNAL_SMTP_PASSWORD");
    config.from = Env("INFERNAL_SMTP_FROM");
    config.recipient = Env("INFERNAL_SMTP_TO");
    config.caFile = Env("INFERNAL_SMTP_CAFILE");
    const std::string port = Env("INFERNAL_SMTP_PORT");
    if (!port.empty()) {
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        // An unset variable keeps the default port. Trailing characters ("25x") or a value out of
        // range give 0, which MissingReason() then rejects.
        config.port = (*end == '\0' && value > 0 && value < 65536) ? int(value) : 0;
    }
    return config;
}

std::string MailConfig::MissingReason() const {
    if (host.empty()) return "no mail host configured (INFERNAL_SMTP_HOST)";
    if (HasLineBreak(host) || host.find_first_of("/@ ") != std::string::npos)
        return "the mail host is not a host name";
    if (port <= 0 || port > 65535) return "the mail port is not a port number";
    if (Sender().empty()) return "no sender configured (INFERNAL_SMTP_FROM or INFERNAL_SMTP_USER)";
    if (!caFile.empty() && !std::filesystem::is_regular_file(caFile))
        return "the certificate file " + caFile + " does not exist";
    return {};
}

std::string ValidateMessage(const MailMessage& message) {
    if (message.to.empty()) return "the message has no recipient";
    if (HasLineBreak(message.from) || HasLineBreak(message.subject))
        return "a header holds a line break";
    // Each recipient is wrapped in angle brackets for the envelope and joined with commas in the
    // To header, so these characters would alter the address or split it in two.
    for (const std::string& to : message.to)
        if (to.empty() || HasLineBreak(to) || to.find_first_of("<>,") != std::string::npos)
            return "a recipient is not a plain address";
    for (const MailAttachment& attachment : message.attachments) {
        if (HasLineBreak(attachment.name) || HasLineBreak(attachment.mimeType))
            return "an attachment's name holds a line break";
        if (!std::filesystem::is_regular_file(attachment.path))
            return "the attachment " + attachment.path + " does not exist";
    }
    return {};
}

MailResult SendMail(const MailConfig& config, const MailMessage& message) {
    if (std::string reason = config.MissingReason(); !reason.empty()) return {false, reason};
    if (std::string reason = ValidateMessage(message); !reason.empty()) return {false, reason};
    EnsureCurl();

    Transfer t;
    t.curl = curl_easy_init();
    if (!t.curl) return {false, "the mail client could not start"};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::string url = "smtp://" + config.host + ":" + std::to_string(config.port);
    curl_easy_setopt(t.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(t.curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for timeouts, which is unsuitable when sends run on worker
    // threads.
    curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // Limits the whole transfer, and with it how long ~MailJob() can block; libcurl takes 0 as no
    // limit.
    curl_easy_setopt(t.curl, CURLOPT_TIMEOUT, long(config.timeoutSeconds));
    // Nothing goes out in clear: STARTTLS is required, and the peer must prove who it is.
    curl_easy_setopt(t.curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(t.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(t.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!config.caFile.empty()) curl_easy_setopt(t.curl, CURLOPT_CAINFO, config.caFile.c_str());
    // A configuration with only a sender address is valid; the session then goes on without a
    // login.
    if (!config.user.empty()) {
        curl_easy_setopt(t.curl, CURLOPT_USERNAME, config.user.c_str());
        curl_easy_setopt(t.curl, CURLOPT_PASSWORD, config.password.c_str());
    }
    const std::string from = message.from.empty() ? config.Sender() : message.from;
    const std::string envelopeFrom = "<" + from + ">";
    curl_easy_setopt(t.curl, CURLOPT_MAIL_FROM, envelopeFrom.c_str());
    // These envelope entries decide who gets the mail; the To header built below is only what
    // readers see. The temporary strings are fine because curl_slist_append copies them.
    for (const std::string& to : message.to)
        t.recipients = curl_slist_append(t.recipients, ("<" + to + ">").c_str());
    curl_easy_setopt(t.curl, CURLOPT_MAIL_RCPT, t.recipients);

    std::string toHeader = "To: ";
    for (size_t i = 0; i < message.to.size(); ++i)
        toHeader += (i ? ", " : "") + message.to[i];
    t.headers = curl_slist_append(t.headers, ("Date: " + DateHeader()).c_str());
    t.headers = curl_slist_append(t.headers, ("From: " + from).c_str());
    t.headers = curl_slist_append(t.headers, toHeader.c_str());
    t.headers = curl_slist_append(t.headers, ("Subject: " + HeaderText(message.subject)).c_str());
    curl_easy_setopt(t.curl, CURLOPT_HTTPHEADER, t.headers);

    t.mime = curl_mime_init(t.curl);
    curl_mimepart* body = curl_mime_addpart(t.mime);
    // The explicit size lets the body hold null bytes, and libcurl copies the data.
    curl_mime_data(body, message.htmlBody.data(), message.htmlBody.size());
    curl_mime_type(body, "text/html; charset=utf-8");
    curl_mime_encoder(body, "quoted-printable");
    for (const MailAttachment& attachment : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(t.mime);
        // The file's content is read during the transfer, not here, so the file has to stay in
        // place until the send ends.
        if (curl_mime_filedata(part, attachment.path.c_str()) != CURLE_OK)
            return {false, "the attachment " + attachment.path + " cannot be read"};
        const std::string name = attachment.name.empty()
                                     ? std::filesystem::path(attachment.path).filename().string()
                                     : attachment.name;
        curl_mime_filename(part, name.c_str());
        curl_mime_type(part, attachment.mimeType.empty() ? "application/octet-stream"
                                                         : attachment.mimeType.c_str());
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(t.curl, CURLOPT_MIMEPOST, t.mime);

    const CURLcode code = curl_easy_perform(t.curl);
    if (code != CURLE_OK) {
        // The buffer holds libcurl's detailed message if there is one; it stays empty otherwise,
        // and the generic text for the code is used.
        std::string error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        return {false, error};
    }
    return {true, {}};
}

// Shared by the job and its worker. The mutex guards the result, which is empty until the send has
// finished and is set once; the thread handle is used only by the job.
struct MailJob::State {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<MailResult> result;
    std::thread worker;
};

MailJob::MailJob(MailConfig config, MailMessage message) : _state(std::make_shared<State>()) {
    EnsureCurl();
    _state->worker =
        std::thread([state = _state, config = std::move(config), message = std::move(message)] {
            // The send runs before the lock is taken, so Poll() never waits for the network.
            MailResult result = SendMail(config, message);
            std::lock_guard lock(state->mutex);
            state->result = std::move(result);
            state->done.notify_all();
        });
}

MailJob::~MailJob() {
    // Destroying a job does not cancel its send; it blocks until the worker ends, because
    // destroying a joinable std::thread would terminate the program.
    if (_state->worker.joinable()) _state->worker.join();
}

std::optional<MailResult> MailJob::Poll() const {
    std::lock_guard lock(_state->mutex);
    // Returns a copy, so the result can be polled again.
    return _state->result;
}

MailResult MailJob::Wait() {
    std::unique_lock lock(_state->mutex);
    // The predicate covers a send that finished before this call, whose notification has already
    // passed, as well as spurious wakeups.
    _state->done.wait(lock, [&] { return _state->result.has_value(); });
    return *_state->result;
}

}  // namespace ih::net
