// The mail client against a local SMTP server (aiosmtpd) on 127.0.0.1: STARTTLS with a
// certificate made for the test, and the servers a report must never go to.
#include "platform/net/Mail.hpp"

#include "platform/json/Json.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ih::test {
namespace {

namespace fs = std::filesystem;
using net::MailAttachment;
using net::MailConfig;
using net::MailMessage;

// Shared by the server, the client and the checks that search logs and error texts for it.
constexpr const char* kPassword = "s3cret-Pa55word";

// Reads in binary so that attachments compare byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Python is checked at the absolute path that SmtpServer executes. The import test comes last, so
// the interpreter is started only when the cheaper checks pass.
bool HaveTools() {
    return fs::exists("/usr/bin/python3") && CommandExists("openssl") &&
           std::system("/usr/bin/python3 -c 'import aiosmtpd' >/dev/null 2>&1") == 0;
}

// A server process and the folder it records into.
class SmtpServer {
public:
    // Starts the server and returns once it has written its port file or the wait of up to 20
    // seconds (400 * 50 ms) has run out. An empty cert starts a server without TLS, and key is
    // then ignored.
    SmtpServer(const std::string& out, const std::string& cert, const std::string& key)
        : _out(out) {
        const std::string script = RepoPath("tests/fixtures/net/smtp_server.py");
        // Built before the fork, so the child has little left to do before it becomes another
        // program.
        std::vector<std::string> args = {"/usr/bin/python3", script, out, "--password", kPassword};
        if (!cert.empty()) args.insert(args.end(), {"--cert", cert, "--key", key});
        _pid = fork();
        if (_pid == 0) {
            // The server's own chatter (handshake failures) goes to a file beside its records.
            const int logFd =
                open((out + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (logFd >= 0) {
                // Descriptors 1 and 2 are stdout and stderr. If the log could not be opened, the
                // child keeps the test's own output.
                dup2(logFd, 1);
                dup2(logFd, 2);
            }
            // execv wants a null-terminated array of mutable pointers. They point into args, which
            // must not change from here on.
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit ends the child without running the test
            // program's exit handlers or flushing its copied output buffers; 127 is the shell's
            // code for a command that was not found.
            _exit(127);
        }
        // Waiting for another process to listen, not measuring time: generous and bounded.
        for (int i = 0; i < 400 && !fs::exists(out + "/port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Without a port file the port stays 0, which the tests assert against before they send
        // anything.
        if (fs::exists(out + "/port")) _port = std::stoi(ReadFile(out + "/port"));
    }
    ~SmtpServer() {
        // A failed fork leaves -1 here, and kill(-1) would signal every process the user may
        // signal.
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            // Waiting reaps the child, so no zombie is left and the server has stopped writing
            // before its folder is removed.
            waitpid(_pid, &status, 0);
        }
    }
    int Port() const { return _port; }
    // Counts the JSON records whose names start with the prefix, such as msg_ for mails and auth_
    // for logins. The extension check leaves out the port file, the log and saved attachments.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(_out)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".json") ++n;
        }
        return n;
    }
    // Messages are numbered from 0. A missing or broken record fails the test through EXPECT but
    // still returns, so the caller carries on with an empty value.
    Json Message(int n) const {
        Json value;
        std::string error;
        EXPECT_TRUE(ParseJson(ReadFile(_out + "/msg_" + std::to_string(n) + ".json"), value, error))
            << error;
        return value;
    }

private:
    std::string _out;
    pid_t _pid = -1;
    int _port = 0;
};

class MailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running.
        if (!HaveTools()) GTEST_SKIP() << "python3-aiosmtpd or openssl missing";
        cert = dir.File("cert.pem");
        key = dir.File("key.pem");
        // The certificate is self-signed, so the same file can serve as the client's CA file. The
        // client connects by IP address, which is why the subject alternative name holds an IP
        // entry.
        const std::string cmd =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        png = dir.File("shot.png");
        // The length is explicit because the data contains a zero byte, where a plain literal
        // would end. These bytes also show whether the attachment encoding is binary safe.
        std::ofstream(png, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\x01\x02\xff", 12);
    }

    // With trustCert false the CA file stays unset, so the self-signed certificate cannot be
    // verified.
    MailConfig Config(int port, bool trustCert) const {
        MailConfig config;
        config.host = "127.0.0.1";
        config.port = port;
        config.user = "reporter";
        config.password = kPassword;
        config.from = "reporter@example.test";
        if (trustCert) config.caFile = cert;
        config.timeoutSeconds = 20;
        return config;
    }

    // The sender is left empty, so the one in the config applies, and so is the attachment's name,
    // which is then taken from the file's path. The body holds a character outside ASCII to
    // exercise the encoding.
    MailMessage Report() const {
        MailMessage message;
        message.to = {"qa@example.test"};
        message.subject = "Zarbo logs report from Infernal Harvest";
        message.htmlBody = "<b>ZARBO LOGS REPORT 🖨</b><br/><br/>INFORMATION<br/>entry one<br/>";
        message.attachments = {{png, "", "image/png"}};
        return message;
    }

    // Each server needs its own folder: a port file left by an earlier one would end the wait at
    // once with the wrong port.
    std::string Folder(const std::string& name) const {
        const std::string path = dir.File(name);
        fs::create_directories(path);
        return path;
    }

    TempDir dir;
    std::string cert, key, png;
    LogCapture log;
};

TEST_F(MailTest, AReportArrivesOverStartTlsWithItsBodyAndAttachment) {
    SmtpServer server(Folder("tls"), cert, key);
    ASSERT_GT(server.Port(), 0);

    net::MailJob job(Config(server.Port(), true), Report());
    // Wait blocks until the job has finished, so the server's records can be read right after it.
    const net::MailResult result = job.Wait();
    ASSERT_TRUE(result.sent) << result.error;

    ASSERT_EQ(server.Count("msg_"), 1);
    const Json message = server.Message(0);
    EXPECT_TRUE(message["tls"].get<bool>());
    EXPECT_EQ(message["subject"], "Zarbo logs report from Infernal Harvest");
    EXPECT_EQ(message["mailFrom"], "reporter@example.test");
    EXPECT_EQ(message["rcptTos"], Json::array({"qa@example.test"}));
    const std::string html = message["html"].get<std::string>();
    EXPECT_NE(html.find("<b>ZARBO LOGS REPORT 🖨</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("entry one"), std::string::npos);
    ASSERT_EQ(message["attachments"].size(), 1u);
    EXPECT_EQ(message["attachments"][0]["filename"], "shot.png");
    EXPECT_EQ(message["attachments"][0]["contentType"], "image/png");
    const std::string sent =
        ReadFile(dir.File("tls/") + message["attachments"][0]["file"].get<std::string>());
    // Compares the decoded attachment with the original file, including its zero and 0xFF bytes.
    EXPECT_EQ(sent, ReadFile(png));

    ASSERT_EQ(server.Count("auth_"), 1);
    // The login above really used the password, so this covers a full session's log output.
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.text.find(kPassword), std::string::npos);
}

TEST_F(MailTest, ServersThatCannotBeTrustedReceiveNothing) {
    // In each case a single thing is wrong: the first server offers no TLS although its
    // certificate would be accepted, the second offers TLS with a certificate the client does not
    // know.
    struct Case {
        const char* name;
        bool offerTls;
        bool trustCert;
        const char* errorPart;
    };
    for (const Case& c : {Case{"no STARTTLS", false, true, "STARTTLS"},
                          Case{"untrusted certificate", true, false, "certificate"}}) {
        SCOPED_TRACE(c.name);
        SmtpServer server(Folder(c.name), c.offerTls ? cert : "", key);
        ASSERT_GT(server.Port(), 0);
        net::MailJob job(Config(server.Port(), c.trustCert), Report());
        const net::MailResult result = job.Wait();
        EXPECT_FALSE(result.sent);
        EXPECT_FALSE(result.error.empty());
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find(kPassword), std::string::npos);
        EXPECT_EQ(server.Count("msg_"), 0);
        // A refused mail is not enough: the client must give up before it logs in, or the password
        // would already be out.
        EXPECT_EQ(server.Count("auth_"), 0) << "credentials went to a server that was not verified";
    }
}

TEST(MailConfigTest, MissingOrBrokenConfigurationSaysWhy) {
    // The smallest valid setup: a host and a user, who doubles as the sender. The cases below each
    // break one thing in a copy of it.
    MailConfig ok;
    ok.host = "mail.example.test";
    ok.user = "me@example.test";
    EXPECT_EQ(ok.MissingReason(), "");
    EXPECT_EQ(ok.port, 587);

    struct Case {
        const char* name;
        std::function<void(MailConfig&)> change;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"no host", [](MailConfig& c) { c.host.clear(); }, "INFERNAL_SMTP_HOST"},
        {"host with a path", [](MailConfig& c) { c.host = "evil/host"; }, "not a host name"},
        {"port zero", [](MailConfig& c) { c.port = 0; }, "port"},
        {"no sender", [](MailConfig& c) { c.user.clear(); }, "sender"},
        {"missing CA file", [](MailConfig& c) { c.caFile = "/nonexistent/ca.pem"; },
         "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailConfig config = ok;
        c.change(config);
        EXPECT_NE(config.MissingReason().find(c.reasonPart), std::string::npos)
            << config.MissingReason();
        const net::MailResult result =
            net::SendMail(config, MailMessage{{}, {"a@b.test"}, "s", "b", {}});
        EXPECT_FALSE(result.sent);
        // SendMail reports the same reason that MissingReason gives, so a caller can check
        // beforehand or just send and see the same text.
        EXPECT_EQ(result.error, config.MissingReason());
    }
}

TEST(MailConfigTest, HeadersThatWouldSplitTheMessageAreRefused) {
    struct Case {
        const char* name;
        MailMessage message;
    };
    // The fields are sender, recipients, subject, body and attachments. Both CRLF and a bare LF
    // are tried, since either could start a new header or command. The comma case matters because
    // one entry must not smuggle in a second recipient.
    const std::vector<Case> cases = {
        {"no recipient", {"", {}, "s", "b", {}}},
        {"subject with a line break", {"", {"a@b.test"}, "hi\r\nBcc: x@y.test", "b", {}}},
        {"recipient with a line break", {"", {"a@b.test\nRCPT TO:<x@y.test>"}, "s", "b", {}}},
        {"recipient list in one entry", {"", {"a@b.test, x@y.test"}, "s", "b", {}}},
        {"sender with a line break", {"me@b.test\r\nX: y", {"a@b.test"}, "s", "b", {}}},
        {"missing attachment",
         {"", {"a@b.test"}, "s", "b", {{"/nonexistent.png", "", "image/png"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(net::ValidateMessage(c.message), "");
    }
    // An empty sender and a subject outside ASCII are both fine, so the checks must not reject
    // more than line breaks and bad addresses.
    EXPECT_EQ(net::ValidateMessage({"", {"a@b.test"}, "Ünïcode subject", "<b>x</b>", {}}), "");
}

TEST(MailConfigTest, ReadsTheEnvironment) {
    // Environment variables belong to the whole process, so they are removed again at the end;
    // otherwise later tests would inherit them.
    setenv("INFERNAL_SMTP_HOST", "smtp.example.test", 1);
    setenv("INFERNAL_SMTP_PORT", "2525", 1);
    setenv("INFERNAL_SMTP_USER", "u@example.test", 1);
    setenv("INFERNAL_SMTP_PASSWORD", "pw", 1);
    setenv("INFERNAL_SMTP_TO", "qa@example.test", 1);
    const MailConfig config = MailConfig::FromEnvironment();
    EXPECT_EQ(config.host, "smtp.example.test");
    EXPECT_EQ(config.port, 2525);
    // No separate sender is set, so Sender falls back to the user.
    EXPECT_EQ(config.Sender(), "u@example.test");
    EXPECT_EQ(config.password, "pw");
    EXPECT_EQ(config.recipient, "qa@example.test");
    setenv("INFERNAL_SMTP_PORT", "25x", 1);
    // Trailing text makes the whole port invalid instead of being read as 25. The resulting 0 is a
    // value MissingReason rejects, while an unset variable gives the default 587.
    EXPECT_EQ(MailConfig::FromEnvironment().port, 0);
    for (const char* name : {"INFERNAL_SMTP_HOST", "INFERNAL_SMTP_PORT", "INFERNAL_SMTP_USER",
                             "INFERNAL_SMTP_PASSWORD", "INFERNAL_SMTP_TO"})
        unsetenv(name);
    EXPECT_EQ(MailConfig::FromEnvironment().port, 587);
}

}  // namespace
}  // namespace ih::test
