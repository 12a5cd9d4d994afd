// The program's saves as a player meets them: one game per data folder, and a game killed
// while it pays a shaft starts again with nothing lost and nothing stuck.
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace ih::test {
namespace {

// Starts the program in the background with its output thrown away.
pid_t Spawn(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string bin = IH_INFERNAL_BIN;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

Json ReadJson(const std::string& path) {
    std::string text, error;
    Json j;
    if (!Storage::ReadFile(path, text) || !ParseJson(text, j, error)) return nullptr;
    return j;
}

TEST(SaveEndToEnd, ASecondGameOnTheSameDataFolderExitsWithTwoAndTheFirstsFilesStayWhole) {
    TempDir dir;
    const std::string data = dir.File("data");
    const pid_t first = Spawn({"--headless", "--seconds", "100000", "--data-dir", data});
    // The first game owns the folder once its vault is on disk.
    for (int i = 0; i < 600 && !Storage::FileExists(Storage::JoinPath(data, "vault.save")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Storage::FileExists(Storage::JoinPath(data, "vault.save")));
    ProgramResult second =
        RunInfernal({"--headless", "--frames", "5", "--log-plain", "--data-dir", data});
    kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(second.exitCode, 2) << second.out << second.err;
    EXPECT_NE(second.out.find("error: The data folder is in use: another running game uses the "
                              "data folder " +
                              data),
              std::string::npos)
        << second.out;
    // The first game's saves read without a complaint at the next start.
    ProgramResult next =
        RunInfernal({"--headless", "--frames", "5", "--log-plain", "--data-dir", data});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    for (const std::string& line : next.OutLines())
        EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
}

// The shipped game walked to the first shaft and killed at random moments while it pays.
TEST(SaveEndToEnd, AGameKilledWhilePayingTheShaftStartsWithNothingLostOrStuck) {
    TempDir dir;
    const std::string script = dir.File("walk.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(
        script,
        R"([{"t": 3.0, "tap": [540, 900]}, {"t": 3.5, "stick": [-0.6, 0.8], "duration": 1.3}])"));
    const std::vector<std::string> walk = {"--headless", "--seconds", "12", "--input", script};
    // One undisturbed run: how long it takes, and what the shaft holds after it.
    const std::string clean = dir.File("clean");
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> args = walk;
    args.insert(args.end(), {"--data-dir", clean});
    ProgramResult r = RunInfernal(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto whole = std::chrono::steady_clock::now() - t0;

    std::mt19937 random(7);
    for (int i = 0; i < 5; ++i) {
        const std::string data = dir.File("run" + std::to_string(i));
        args = walk;
        args.insert(args.end(), {"--data-dir", data});
        const pid_t pid = Spawn(args);
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(
            whole * std::uniform_real_distribution<double>(0.3, 0.95)(random)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string state = dir.File("state" + std::to_string(i) + ".json");
        ProgramResult next = RunInfernal({"--headless", "--seconds", "2", "--log-plain",
                                          "--data-dir", data, "--state-out", state});
        ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
        for (const std::string& line : next.OutLines())
            EXPECT_NE(line.rfind("error: ", 0), 0u) << "kill " << i << ": " << line;
        const Json j = ReadJson(state);
        ASSERT_TRUE(j.is_object() && j.contains("accounts") && j.contains("zones")) << j.dump();
        // The zone file and the vault agree: a shaft at level 0 holds less than its price
        // of 6 human angels (else it is stuck), and a level-up emptied its account in the
        // same commit that stored the new level.
        auto angels = [&](const char* account) {
            if (!j["accounts"].contains(account)) return 0.0;
            const Json& a = j["accounts"][account];
            return a.contains("AngelHuman") ? a["AngelHuman"].get<double>() : 0.0;
        };
        const int level = j["zones"]["Shaft_1"]["level"].get<int>();
        if (level == 0) {
            EXPECT_LT(angels("Shaft_1"), 6.0) << "kill " << i << ": stuck";
        } else {
            EXPECT_EQ(angels("Shaft_1"), 0.0) << "kill " << i << ": " << j["accounts"].dump();
        }
    }
}

}  // namespace
}  // namespace ih::test
