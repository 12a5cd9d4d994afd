// The shipped game's tutorial as a player meets it: a new game starts it, and a game
// killed in the middle of it starts again at the step it had reached.
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ih::test {
namespace {

// A file that cannot be read or parsed gives a null value, so a caller's is_object() check or
// comparison fails there and no half-read data is used.
Json ReadJson(const std::string& path) {
    std::string text, error;
    Json j;
    if (!Storage::ReadFile(path, text) || !ParseJson(text, j, error)) return nullptr;
    return j;
}

// The tap comes at 3 s, once the main menu is up, and takes the game from the menu into play.
// Without it the run would wait at the menu for all its seconds.
std::string TapScript(const TempDir& dir) {
    const std::string script = dir.File("tap.json");
    EXPECT_TRUE(Storage::WriteFileAtomic(script, R"([{"t": 3.0, "tap": [540, 900]}])"));
    return script;
}

TEST(TutorialEndToEnd, ANewGameShowsTheFirstStepAndPointsTheArrowAtACloud) {
    TempDir dir;
    const std::string data = dir.File("data");
    const std::string state = dir.File("state.json");
    ProgramResult r = RunInfernal({"--headless", "--seconds", "5", "--log-plain", "--data-dir",
                                   data, "--input", TapScript(dir), "--state-out", state});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // rfind with position 0 matches only at the start of the line, so this is a "starts with"
    // test: one warning or error line in the whole run fails it.
    for (const std::string& line : r.OutLines())
        EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    const Json j = ReadJson(state);
    ASSERT_TRUE(j.is_object()) << state;
    EXPECT_EQ(j["gameState"], "GAME");
    const Json& t = j["tutorial"];
    EXPECT_EQ(t["step"], 0);
    EXPECT_EQ(t["finished"], false);
    EXPECT_EQ(t["banner"], "COLLECT 6 ANGELS");
    ASSERT_TRUE(t["target"].is_string()) << t.dump();
    EXPECT_EQ(t["target"].get<std::string>().rfind("Cloud_Human_", 0), 0u) << t.dump();
    ASSERT_TRUE(t["targetPosition"].is_array()) << t.dump();
    EXPECT_GT(t["targetPosition"][2].get<double>(), 0) << "in heaven";
}

// The game is killed with the save at step 5 (as a player who sold and closed the app),
// then started again.
TEST(TutorialEndToEnd, AGameKilledAtStepFiveResumesAtStepFive) {
    TempDir dir;
    const std::string data = dir.File("data");
    // The folder and the save must exist before the program starts, so that it loads step 5
    // instead of beginning a new game.
    ASSERT_TRUE(Storage::CreateDirectories(data));
    const std::string saveFile = Storage::JoinPath(data, "PlayerSave.save");
    ASSERT_TRUE(
        Storage::WriteFileAtomic(saveFile, R"({"Ftue":{"TutoFinished":false,"TutoStep":5}})"));

    const pid_t pid = fork();
    // The child must never return into the test runner. It either becomes the program through
    // execv or leaves with _exit, which skips the exit handlers and buffered output copied from
    // the parent. The argv pointers refer to the strings in args, which therefore have to live
    // until execv.
    if (pid == 0) {
        std::string bin = IH_INFERNAL_BIN;
        std::vector<std::string> args = {bin,      "--headless", "--seconds",
                                         "100000", "--data-dir", data};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    // The level is up once the vault has written its file.
    const std::string vault = Storage::JoinPath(data, "vault.save");
    // Waits at most 600 × 50 ms = 30 s, and stops as soon as the file appears.
    for (int i = 0; i < 600 && !Storage::FileExists(vault); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Storage::FileExists(vault));
    // SIGKILL cannot be caught, so the program gets no chance to save on its way out: only what it
    // had already written counts.
    kill(pid, SIGKILL);
    int status = 0;
    // Waiting for the process to end keeps it from sharing the data folder with the second run.
    // WIFSIGNALED then proves that it was still running when killed and had not ended by itself.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Neither the start nor the kill may have changed the stored step; otherwise the next run
    // would prove nothing about resuming.
    EXPECT_EQ(ReadJson(saveFile)["Ftue"]["TutoStep"], 5);

    const std::string state = dir.File("state.json");
    ProgramResult r = RunInfernal({"--headless", "--seconds", "5", "--log-plain", "--data-dir",
                                   data, "--input", TapScript(dir), "--state-out", state});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& line : r.OutLines())
        EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    const Json j = ReadJson(state);
    ASSERT_TRUE(j.is_object()) << state;
    const Json& t = j["tutorial"];
    EXPECT_EQ(t["step"], 5);
    EXPECT_EQ(t["finished"], false);
    EXPECT_EQ(t["banner"], "UPGRADE STAMINA");
    EXPECT_EQ(t["target"], "Anvil");
}

}  // namespace
}  // namespace ih::test
