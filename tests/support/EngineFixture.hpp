// The engine fixture: a fresh engine per test, a temporary data folder, the repository's
// content folder, and frames stepped at a fixed time step.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ih::test {

// Records log lines while it lives.
class LogCapture {
public:
    LogCapture();
    struct Line {
        LogLevel level;
        std::string text;
    };
    const std::vector<Line>& Lines() const { return _lines; }
    bool Contains(LogLevel level, std::string_view text) const;  // a line equal to text
    bool ContainsSubstring(LogLevel level, std::string_view part) const;
    size_t Count(LogLevel level) const;
    // Index of the first line equal to text at or after `from`, or -1.
    int IndexOf(std::string_view text, int from = 0) const;
    void Clear() { _lines.clear(); }

private:
    std::vector<Line> _lines;
    Subscription _sub;
};

// A new empty folder under the system's temporary folder, removed when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return _path; }
    std::string File(std::string_view name) const;

private:
    std::string _path;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Step(int frames = 1, double dt = 1.0 / 60.0);
    // Steps whole frames until `seconds` of game time have passed.
    void StepSeconds(double seconds, double dt = 1.0 / 60.0);
    // Steps until `done` holds, at most `maxFrames`; whether it held.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 6000);

    std::unique_ptr<TempDir> data;
    std::unique_ptr<Engine> engine;
    LogCapture log;
};

std::string RepoPath(std::string_view relative);

}  // namespace ih::test
