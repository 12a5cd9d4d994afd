// The log stream: three levels, spdlog underneath, and listeners other code can attach
// (log capture, tests, the on-screen log view).
#pragma once

#include "platform/event/Event.hpp"

#include <string>
#include <string_view>

namespace ih {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

const char* LogLevelName(LogLevel level);  // "info", "warning", "error"

namespace Log {

struct Options {
    bool plain = false;  // each line on stdout as "<level>: <message>", nothing else on stdout
    bool quiet = false;  // no console output at all (listeners still run)
};

void Configure(const Options& options);

void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Write(LogLevel level, std::string_view message);

// Every line, after it is written, with its level. Listeners may log (the nested line is
// written but not sent to listeners again).
Event<LogLevel, std::string_view>& Stream();

void Flush();

}  // namespace Log
}  // namespace ih
