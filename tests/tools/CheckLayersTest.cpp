// tools/check_layers on a copy of the small tree in tests/fixtures/layers, each case with
// one include added where it does not belong.
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ih::test {
namespace {

namespace fs = std::filesystem;

// The exit code stays -1 unless the checker's shell exits normally, so it cannot be mistaken for
// the checker's own 0, 1 or 2.
struct CheckResult {
    int exitCode = -1;
    std::string out;
};

// The output file lies in `dir` beside the tree and not inside it, so the checker does not meet
// it. Error output goes to the same file, which lets a failed expectation print everything the
// script said.
CheckResult RunChecker(const TempDir& dir, const fs::path& root) {
    const std::string out = dir.File("out");
    const std::string cmd = "/usr/bin/python3 '" IH_SOURCE_DIR "/tools/check_layers' --root '" +
                            root.string() + "' >'" + out + "' 2>&1";
    CheckResult r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Storage::ReadFile(out, r.out);
    return r;
}

// Copies the fixture tree into `dir`, appends `line` to `file` (made when missing; nothing
// when `file` is empty) and runs the checker on the copy.
CheckResult RunOnFixture(const TempDir& dir, const std::string& file, const std::string& line) {
    const fs::path root = fs::path(dir.Path()) / "tree";
    // Copying over files that are already there is an error with these options, so this function
    // can be called once for each `dir`. A second check on the same copy goes through
    // `RunChecker`.
    fs::copy(fs::path(IH_SOURCE_DIR) / "tests/fixtures/layers", root, fs::copy_options::recursive);
    if (!file.empty()) {
        fs::create_directories((root / file).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the line is on
        // disk before the checker starts.
        std::ofstream(root / file, std::ios::app) << line << "\n";
    }
    return RunChecker(dir, root);
}

// The baseline for the other cases: the unchanged tree gives 0 and prints nothing, so whatever
// they report comes from the added line.
TEST(CheckLayers, TheFixtureTreeIsClean) {
    TempDir dir;
    const CheckResult r = RunOnFixture(dir, "", "");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

TEST(CheckLayers, AWrongIncludeFailsWithItsFileLineAndRule) {
    struct Case {
        const char* name;
        const char* file;
        const char* line;
        const char* expected;
    };
    // The line numbers follow from appending: `src/core/Pool.hpp:10` means the fixture's file has
    // nine lines, and `PlayerTest.cpp:1` means the file was made for the case.
    const Case cases[] = {
        {"a lower floor includes a higher one", "src/core/Pool.hpp", "#include \"game/Player.hpp\"",
         "src/core/Pool.hpp:10: includes game/Player.hpp; core is below game"},
        {"the platform includes the game", "src/platform/scene/Thing.hpp",
         "#include \"core/Pool.hpp\"",
         "src/platform/scene/Thing.hpp:8: includes core/Pool.hpp; src/platform includes nothing"},
        {"the same, by a path beside the file", "src/platform/scene/Thing.hpp",
         "#include \"../../core/Pool.hpp\"",
         "src/platform/scene/Thing.hpp:8: includes ../../core/Pool.hpp; src/platform"},
        {"the game includes spdlog", "src/game/Score.hpp", "#include <spdlog/spdlog.h>",
         "src/game/Score.hpp:6: includes spdlog/spdlog.h (spdlog)"},
        {"the game includes FreeType by its macro", "src/game/Score.hpp", "#include FT_FREETYPE_H",
         "src/game/Score.hpp:6: includes FT_FREETYPE_H (FreeType)"},
        {"a test includes SDL", "tests/game/PlayerTest.cpp", "#include <SDL2/SDL.h>",
         "tests/game/PlayerTest.cpp:1: includes SDL2/SDL.h (SDL)"},
        {"a folder on no floor", "src/extra/Extra.hpp", "#include \"core/Pool.hpp\"",
         "src/extra/Extra.hpp: its folder is on no floor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CheckResult r = RunOnFixture(dir, c.file, c.line);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
        // A count of 1 shows that the added line is the only one reported.
        EXPECT_NE(r.out.find("check_layers: 1 include(s) break the floors"), std::string::npos)
            << r.out;
    }
}

TEST(CheckLayers, UnreadableFloorsAreAnErrorOfTheirOwn) {
    TempDir dir;
    // Called only to make the copy; its result is dropped, and the floors document is then
    // overwritten.
    RunOnFixture(dir, "docs/ARCHITECTURE.md", "");
    const fs::path root = fs::path(dir.Path()) / "tree";
    std::ofstream(root / "docs/ARCHITECTURE.md", std::ios::trunc) << "# No floors here\n";
    const CheckResult r = RunChecker(dir, root);
    // 2 stands for a check that could not be made, apart from the 1 for broken rules.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("no line with \"Floors, lowest first\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace ih::test
