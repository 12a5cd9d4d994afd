// Runs the infernal program as a child process (end-to-end tests).
#pragma once

#include "platform/json/Json.hpp"

#include <string>
#include <vector>

namespace ih::test {

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> OutLines() const;
};

// Runs build/<preset>/bin/infernal with `args` (each quoted for the shell), at most
// `timeoutSeconds`. `prefix` runs before it (for example "xvfb-run -a").
ProgramResult RunInfernal(const std::vector<std::string>& args, int timeoutSeconds = 120,
                          const std::string& prefix = "");
bool CommandExists(const std::string& name);
// A JSON file the program wrote (--state-out, --report): a test failure when it is missing
// or does not parse.
Json ReadOutputJson(const std::string& path);

}  // namespace ih::test
