/*
 * Sends a message to a spdlog logger and then, unless a listener is itself logging, to the
 * listeners. The state sits in one static object reached through S(), which builds a default
 * logger on first use, so logging works before Configure. The level functions all end in Write.
 * Configure replaces only the logger, and listeners stay attached.
 */
#include "platform/log/Log.hpp"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>

namespace ih {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Debug:
            return "debug";
    }
    return "info";
}

namespace Log {
namespace {

struct State {
    std::shared_ptr<spdlog::logger> logger;
    Event<LogLevel, std::string_view> stream;
    // Above zero while listeners run, so that a listener that logs does not call itself without
    // end.
    int dispatchDepth = 0;
};

std::shared_ptr<spdlog::logger> MakeLogger(const Options& options) {
    spdlog::sink_ptr sink;
    // `quiet` wins over `plain`. The default goes to stderr, which leaves stdout to other output.
    if (options.quiet) {
        sink = std::make_shared<spdlog::sinks::null_sink_mt>();
    } else if (options.plain) {
        sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    } else {
        sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    }
    auto logger = std::make_shared<spdlog::logger>("infernal", sink);
    logger->set_pattern(options.plain || options.quiet ? "%l: %v" : "[%H:%M:%S.%e] %^%l%$: %v");
    logger->set_level(options.debug ? spdlog::level::debug : spdlog::level::info);
    // In plain mode each line of Info or above is flushed at once, so a program reading the pipe
    // is not kept waiting by the buffer.
    if (options.plain) logger->flush_on(spdlog::level::info);
    return logger;
}

State& S() {
    static State state;
    if (!state.logger) state.logger = MakeLogger({});  // the console until configured
    return state;
}

// Mapped case by case, since the numeric orders differ: Debug is 3 here, above Error, but lies
// below info in spdlog.
spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
        case LogLevel::Debug:
            return spdlog::level::debug;
    }
    return spdlog::level::info;
}

}  // namespace

void Configure(const Options& options) {
    S().logger = MakeLogger(options);
}

void Write(LogLevel level, std::string_view message) {
    State& s = S();
    if (message.find('\n') == std::string_view::npos) {
        // The message is an argument, not the format, so braces in it are printed as they are.
        s.logger->log(ToSpd(level), "{}", message);
    } else {
        // One record per line, so every console line carries its level.
        size_t start = 0;
        // For "a\r\nb" the records are "a" and "b": `end` is 2, then 4, and `start` at 5 ends the
        // loop.
        while (start <= message.size()) {
            const size_t end = std::min(message.find('\n', start), message.size());
            std::string_view line = message.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            s.logger->log(ToSpd(level), "{}", line);
            start = end + 1;
        }
    }
    if (s.dispatchDepth > 0) return;
    ++s.dispatchDepth;
    // Listeners get the whole message, not split into lines, and also the Debug messages that the
    // console hides.
    s.stream.Invoke(level, message);
    --s.dispatchDepth;
}

void Debug(std::string_view message) {
    Write(LogLevel::Debug, message);
}
void Info(std::string_view message) {
    Write(LogLevel::Info, message);
}
void Warning(std::string_view message) {
    Write(LogLevel::Warning, message);
}
void Error(std::string_view message) {
    Write(LogLevel::Error, message);
}

Event<LogLevel, std::string_view>& Stream() {
    return S().stream;
}

void Flush() {
    S().logger->flush();
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // A control character such as U+0085 is valid UTF-8 but is still escaped, both of its
        // bytes: \xC2\x85.
        if (n <= 0 || cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) {
            // One byte at a time, so the rest of a broken sequence is read again.
            const auto len = n > 0 ? n : 1;
            for (utf8proc_ssize_t i = 0; i < len; ++i) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(p[i]));
                out += hex;
            }
            p += len;
            left -= len;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), size_t(n));
        p += n;
        left -= n;
    }
    return out;
}

}  // namespace Log
}  // namespace ih
