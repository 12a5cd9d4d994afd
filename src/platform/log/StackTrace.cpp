/*
 * Walks the stack with backtrace and returns at most 47 frames as text, with C++ names demangled
 * where possible.
 */
#include "platform/log/LogType.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>

namespace ih::Log {

std::string CurrentStackTrace(int skipFrames) {
    void* frames[48];
    const int count = backtrace(frames, 48);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) return {};
    std::string out;
    // Frame 0 is this function, so counting starts at 1; a `skipFrames` past the end gives an
    // empty text.
    for (int i = 1 + skipFrames; i < count; ++i) {
        // "module(mangled+0x1f) [0x...]": demangle the name where the module exports one.
        std::string line = symbols[i];
        const size_t open = line.find('('), plus = line.find('+', open);
        // In "app(+0x1f)" `plus` is `open` + 1, so there is no name to demangle and the line stays
        // as it is.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            const std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            if (status == 0 && name) line.replace(open + 1, plus - open - 1, name);
            std::free(name);
        }
        out += line;
        out += '\n';
    }
    std::free(symbols);
    return out;
}

}  // namespace ih::Log
