/*
 * Runs the built program through the shell under a time limit, sends its two output streams to
 * files in a temporary folder, and reads them back with the exit code before that folder is
 * removed.
 */
#include "support/Program.hpp"

#include "support/EngineFixture.hpp"

#include "platform/storage/Storage.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

namespace ih::test {

// Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
static std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::vector<std::string> ProgramResult::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

ProgramResult RunInfernal(const std::vector<std::string>& args, int timeoutSeconds,
                          const std::string& prefix) {
    TempDir io;
    // `prefix` is left unquoted so that the shell splits it into a command and its arguments.
    std::string cmd =
        "timeout " + std::to_string(timeoutSeconds) + " " + prefix + " " + Quote(IH_INFERNAL_BIN);
    for (auto& a : args)
        cmd += " " + Quote(a);
    cmd += " >" + Quote(io.File("out")) + " 2>" + Quote(io.File("err")) + " </dev/null";
    ProgramResult r;
    const int status = std::system(cmd.c_str());
    // -1 marks a shell that did not exit normally, such as one ended by a signal.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Storage::ReadFile(io.File("out"), r.out);
    Storage::ReadFile(io.File("err"), r.err);
    return r;
}

bool CommandExists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

Json ReadOutputJson(const std::string& path) {
    std::string text, error;
    Json j;
    EXPECT_TRUE(Storage::ReadFile(path, text)) << path;
    EXPECT_TRUE(ParseJson(text, j, error)) << path << ": " << error;
    return j;
}

}  // namespace ih::test
