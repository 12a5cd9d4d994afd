// The log stream: three levels, spdlog underneath, and listeners other code can attach
// (log capture, tests, the on-screen log view).
#pragma once

#include "platform/event/Event.hpp"

#include <string>
#include <string_view>

namespace ih {

// Debug lines are for developers: hidden on the console unless asked for (--log-debug),
// always sent to listeners.
enum class LogLevel { Info = 0, Warning = 1, Error = 2, Debug = 3 };

const char* LogLevelName(LogLevel level);  // "info", "warning", "error", "debug"

namespace Log {

struct Options {
    bool plain = false;  // each line on stdout as "<level>: <message>", nothing else on stdout
    bool quiet = false;  // no console output at all (listeners still run)
    bool debug = false;  // debug lines on the console too
};

void Configure(const Options& options);

void Debug(std::string_view message);
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Write(LogLevel level, std::string_view message);

// Every line, after it is written, with its level. Listeners may log (the nested line is
// written but not sent to listeners again).
Event<LogLevel, std::string_view>& Stream();

void Flush();

// Text from outside (a file, a flag) made safe to quote in a log line: control characters
// and bytes that are not UTF-8 become \xNN escapes, so a line never carries raw bytes.
std::string Printable(std::string_view text);

}  // namespace Log
}  // namespace ih
