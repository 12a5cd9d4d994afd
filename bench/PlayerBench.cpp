// A whole frame of the shipped level in play, headless: the devil walking circles in
// heaven with the HUD shown, the hell gauge counting (its bubble made long enough to count
// through the run), the money generator producing onto its stack, the vault writing.
//
// Per frame: `mean_ms`, `p99_ms` of the simulation step, `mallocs_per_frame` (see
// MallocCount.hpp).
#include "BenchSupport.hpp"
#include "MallocCount.hpp"
#include "_Game/Menus/InGame.hpp"
#include "_Game/Menus/MainMenu.hpp"
#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Prefs.hpp"
#include "player/Player.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace ih;
using CCR =
    PallimorTools::CharacterController::Scripts::Runtime::Controllers::SimpleCharacterController;
constexpr double DT = 1.0 / 60.0;

// Tests before each step, so a condition that already holds costs no frame. The last test after
// the loop catches one that became true on the final step.
bool StepUntil(Engine& engine, const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine.Step(DT, DT);
    }
    return done();
}

void BM_LevelFrameDevilOutsideHell(benchmark::State& state) {
    // With an error code the symlink look-up returns an empty path on failure instead of throwing.
    std::error_code ec;
    const std::string content =
        Content::FindDefaultRoot(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    Content::SetRoot(content);
    // Must come before Prefs::Reload(), so that preferences are read from the temporary folder and
    // not from the user's own data. It is declared before the engine, so on an early return the
    // engine goes first.
    auto dataDir = ih_bench::ScopedDataDir::InTemp("ih-player-bench");
    Prefs::Reload();
    auto engine = std::make_unique<Engine>(EngineConfig{1});
    // Runs once the engine exists and before the scene is loaded.
    App::RunBeforeSceneLoad();
    std::string error;
    if (!Assets::LoadScene(0, Assets::LoadSceneMode::Single, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Created() is checked for null because the menu may not exist yet while the level is
    // starting.
    auto shown = [](auto* menu) { return menu && menu->IsShownOrAlmost(); };
    if (!StepUntil(
            *engine, [&] { return shown(Menus::MainMenu::Created()); }, 1200)) {
        state.SkipWithError("the main menu never showed");
        return;
    }
    // Press and release are a step apart, so the game sees them in different frames. The release
    // is taken up by the first step of the wait below.
    Input::InjectTouch(0, TouchPhase::Began, {540, 900});
    engine->Step(DT, DT);
    Input::InjectTouch(0, TouchPhase::Ended, {540, 900});
    if (!StepUntil(
            *engine, [&] { return shown(Menus::InGame::Created()); }, 600)) {
        state.SkipWithError("play never started");
        return;
    }
    Player* player = FindObjectOfType<Player>(false);
    if (!player) {
        state.SkipWithError("no player in the level");
        return;
    }
    player->CurrentBubbleTimer = 1e6f;  // counts for the whole run
    // With this controller off, the direct UpdateInput calls below steer the character.
    player->GetComponent<CCR>()->SetEnabled(false);
    auto* movement = player->_simpleState.Get();
    double angle = 0;
    auto frame = [&] {
        // 0.8 radians per simulated second, so a circle takes about 471 frames and the 3600 timed
        // ones make over seven turns.
        angle += DT * 0.8;
        movement->UpdateInput({float(std::cos(angle)), float(std::sin(angle))});
        engine->Step(DT, DT);
    };
    player->GetTransform().SetPosition({0, 0, 8});  // heaven
    for (int i = 0; i < 240; ++i)
        frame();  // warm up: the gauge starts, pools fill
    // Without a running gauge the figures would describe a different, lighter frame, so the
    // benchmark stops here instead of reporting them.
    if (!player->InCountdown() || !Menus::InGame::Created()->IsCounting()) {
        state.SkipWithError("the gauge is not counting");
        return;
    }

    std::vector<double> samples;
    // Reserved before the malloc count is read; otherwise growth of this vector would show up as
    // allocations of the game.
    samples.reserve(size_t(state.max_iterations));
    const uint64_t before = ih_motion_bench::g_mallocs.load();
    for (auto _ : state) {
        const auto t0 = ih_bench::Clock::now();
        frame();
        samples.push_back(ih_bench::Ms(ih_bench::Clock::now() - t0));
    }
    ih_motion_bench::Report(state, before);
    // Quantile is given sorted samples. Sorting comes after Report, so it cannot affect the malloc
    // figure.
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples)
        sum += s;
    state.counters["mean_ms"] = samples.empty() ? 0 : sum / double(samples.size());
    state.counters["p99_ms"] = ih_bench::Quantile(samples, 0.99);
    state.counters["still_counting"] = player->InCountdown() ? 1 : 0;
    // The player belongs to the scene, so its last use has to come before this.
    engine.reset();
    Content::ClearFatalError();
}
// Fixed at 3600 frames, one simulated minute, which leaves about 36 samples above the 99th
// percentile.
BENCHMARK(BM_LevelFrameDevilOutsideHell)->Unit(benchmark::kMicrosecond)->Iterations(3600);

}  // namespace
