// Start-up tests: the program's start (the before-scene hooks, then scene 0) inside a test
// engine, stepped frame by frame.
#pragma once

#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "startup/FrameworkSequence.hpp"
#include "support/EngineFixture.hpp"

#include <string>

namespace ih::test {

class StartupTest : public EngineTest {
protected:
    // What the program does before its first frame.
    void Boot() {
        App::RunBeforeSceneLoad();
        std::string error;
        ASSERT_NE(Assets::LoadScene(0, Assets::LoadSceneMode::Single, error), nullptr) << error;
    }
    // A fresh engine over the same data folder: the next run of the program.
    void Restart() {
        engine.reset();
        Content::ClearFatalError();
        engine = std::make_unique<Engine>(EngineConfig{1});
    }
    bool StepUntilStage(const std::string& stage, int maxFrames = 900) {
        return StepUntil([&] { return PallimorFramework::LastStage() == stage; }, maxFrames);
    }
    int Count(LogLevel level, const std::string& text) const {
        int n = 0;
        for (auto& l : log.Lines())
            n += l.level == level && l.text == text;
        return n;
    }
};

}  // namespace ih::test
