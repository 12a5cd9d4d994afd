// The program with scripted touches: a start scene with the touch handler and the game's
// joystick, run headless, read back through --state-out.
#include "platform/assets/Assets.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <filesystem>

namespace ih::test {
namespace {

// Runs the program on a private copy of the content. Content, data, script and state file all lie
// in one temporary directory, so the repository's files are only read.
class InputEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's content with a start scene that holds the handler and the joystick.
        namespace fs = std::filesystem;
        content = dir.File("content");
        // The whole tree is copied first, because the fixture's start scene then has to replace a
        // file of the same name; copy_file would fail on an existing file without
        // overwrite_existing.
        fs::copy(RepoPath("content"), content, fs::copy_options::recursive);
        fs::copy_file(RepoPath("tests/fixtures/input/scenes/0_Start.json"),
                      content + "/scenes/0_Start.json", fs::copy_options::overwrite_existing);
    }

    struct Run {
        int exitCode = -1;
        std::string output;
        Json state;
    };

    Run Infernal(const std::string& script, int frames) {
        const std::string scriptFile = dir.File("script.json");
        const std::string stateFile = dir.File("state.json");
        // The runs of one test share this path. A state file left by an earlier case would
        // otherwise be taken for the result of a run that wrote none.
        std::filesystem::remove(stateFile);
        EXPECT_TRUE(Storage::WriteFileAtomic(scriptFile, script));
        const ProgramResult r = RunInfernal(
            {"--headless", "--log-plain", "--content", content, "--data-dir", dir.File("data"),
             "--input", scriptFile, "--frames", std::to_string(frames), "--state-out", stateFile});
        Run run{r.exitCode, r.out + r.err, Json()};
        std::string error;
        // Without a state file the state stays null, so callers check the exit code and the key
        // before they index it.
        if (Storage::FileExists(stateFile)) Assets::ReadJsonFile(stateFile, run.state, error);
        return run;
    }

    TempDir dir;
    std::string content;
};

TEST_F(InputEndToEnd, ScriptedStickHoldsTheJoystickVector) {
    struct Case {
        const char* stick;
        int frames;
        float x, y;
    };
    // The stick is held from 0.1 s to 2.1 s. At 60 frames a second, 60 and 90 frames end at 1 s
    // and 1.5 s, inside that span, and 200 frames end at about 3.3 s, after it.
    for (Case c : {Case{"[0.0, 1.0]", 60, 0, 1}, Case{"[0.6, 0.0]", 60, 0.6f, 0},
                   Case{"[-0.3, -0.4]", 90, -0.3f, -0.4f},
                   Case{"[0.0, 1.0]", 200, 0, 0}}) {  // released after 2 s
        SCOPED_TRACE(std::string(c.stick) + " for " + std::to_string(c.frames) + " frames");
        const Run run = Infernal(
            std::string(R"([{"t": 0.1, "stick": )") + c.stick + R"(, "duration": 2.0}])", c.frames);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_TRUE(run.state.contains("joystick")) << run.state.dump();
        EXPECT_EQ(run.state["frame"], c.frames);
        EXPECT_NEAR(run.state["joystick"][0].get<float>(), c.x, 1e-4);
        EXPECT_NEAR(run.state["joystick"][1].get<float>(), c.y, 1e-4);
        EXPECT_NE(run.output.find("info: Input script "), std::string::npos) << run.output;
    }
}

TEST_F(InputEndToEnd, BadScriptStopsTheRunWithOneClearError) {
    struct Case {
        const char* script;
        const char* error;  // after "error: <file>: "
    };
    // The first script breaks off in the middle of the JSON. The second parses, but its phase is
    // not an accepted word, so the message gives the path to the value: entry 0, field phase.
    for (Case c : {Case{"[{\"t\": 0, ", "not valid JSON"},
                   Case{R"([{"t": 0, "phase": "pressed", "x": 1, "y": 1}])",
                        "at [0].phase: expected one of began"}}) {
        const Run run = Infernal(c.script, 10);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        const std::string expected = "error: " + dir.File("script.json") + ": " + c.error;
        EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
        size_t errors = 0;
        // The expected message contains this text once itself, so a count of 1 means that nothing
        // else was reported.
        for (size_t at = run.output.find("error: "); at != std::string::npos;
             at = run.output.find("error: ", at + 1))
            ++errors;
        EXPECT_EQ(errors, 1u) << run.output;
    }
}

}  // namespace
}  // namespace ih::test
