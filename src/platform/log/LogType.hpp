// The kinds of log entry that log views know, in their fixed numeric order, and what the
// platform's levels are among them.
#pragma once

#include "platform/log/Log.hpp"
#include "platform/reflect/Enum.hpp"

#include <string>

namespace ih {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

constexpr LogType LogTypeOf(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return LogType::Error;
        case LogLevel::Warning:
            return LogType::Warning;
        default:
            return LogType::Log;
    }
}

namespace Log {
// The calling thread's stack as text, one frame a line, innermost first, without the frames
// of this call ("" where the platform cannot walk the stack).
std::string CurrentStackTrace(int skipFrames = 0);
}  // namespace Log

}  // namespace ih

IH_ENUM(ih::LogType, Error, Assert, Warning, Log, Exception)
