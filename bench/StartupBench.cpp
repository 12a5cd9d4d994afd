// Start-up: from a new engine to the first frame that shows the main menu, headless, with
// the game's content and a start scene whose splash and transitions take no time.
#include "_Game/Menus/MainMenu.hpp"
#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Prefs.hpp"
#include "platform/storage/Storage.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace ih;

// The game's content with the fast start scene of tests/fixtures/startup/fast, in a
// temporary folder, and a data folder beside it.
struct StartupContent {
    std::string root, content, data;
    // The steps run in order: find the shipped content, make the temporary root, copy the content,
    // replace the start scene. Callers must test ok before using the paths.
    StartupContent() {
        std::error_code ec;
        const std::string shipped =
            Content::FindDefaultRoot(fs::read_symlink("/proc/self/exe", ec).string());
        std::string pattern = (fs::temp_directory_path() / "ih-startup-bench-XXXXXX").string();
        // mkdtemp fills in the six X's inside pattern itself, so pattern holds the real folder
        // name afterwards. If it fails, root stays empty, which keeps ok false and makes the
        // destructor delete nothing.
        root = mkdtemp(pattern.data()) ? pattern : "";
        content = root + "/content";
        data = root + "/data";
        fs::copy(shipped, content, fs::copy_options::recursive, ec);
        // Has to follow the recursive copy, or that copy would meet the fixture's scene already in
        // place. The fixture is looked up relative to the shipped content folder.
        fs::copy_file(fs::path(shipped) / "../tests/fixtures/startup/fast/scenes/0_Start.json",
                      content + "/scenes/0_Start.json", fs::copy_options::overwrite_existing, ec);
        ok = !ec && !root.empty();
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~StartupContent() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    bool ok = false;
};

// False while no manager is registered or it has no MainMenu entry, so the frame loop can poll it
// from the start.
bool MainMenuShows() {
    using PallimorTools::Menus::MenuManager;
    MenuManager* manager = MenuManager::Registered();
    if (!manager) return false;
    auto it = manager->Menus().find("MainMenu");
    return it != manager->Menus().end() && it->second && it->second->IsShownOrAlmost();
}

// Every iteration starts a new engine on the same two folders; the data folder is not emptied in
// between.
void BM_StartupToMainMenu(benchmark::State& state) {
    StartupContent files;
    if (!files.ok) {
        state.SkipWithError("could not prepare the content");
        return;
    }
    Content::SetRoot(files.content);
    Storage::SetDataDir(files.data);
    Prefs::Reload();
    // Lives outside the loop because the counter at the end reports the last iteration's frames,
    // not a mean.
    int frames = 0;
    for (auto _ : state) {
        auto engine = std::make_unique<Engine>(EngineConfig{1});
        App::RunBeforeSceneLoad();
        std::string error;
        if (!Assets::LoadScene(0, Assets::LoadSceneMode::Single, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        frames = 0;
        // The cap of 600 steps, ten seconds of engine time, ends the wait when the menu does not
        // come.
        while (!MainMenuShows() && frames < 600) {
            engine->Step(1.0 / 60.0, 1.0 / 60.0);
            ++frames;
        }
        if (frames >= 600) {
            state.SkipWithError("the main menu never showed");
            break;
        }
        // The engine is destroyed here, with the clock stopped; left to the end of the scope, its
        // teardown would be timed as start-up.
        state.PauseTiming();
        engine.reset();
        Content::ClearFatalError();
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_StartupToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
