/*
 * Plays the level through injected touches and reports how it went. Once Start has registered
 * Frame, a look every few frames reads the game's state, the report observes it, the policy picks
 * an action and Perform turns that into touches. One finger serves both the stick and the taps, so
 * the two exclude each other, and a running tap holds back new looks. At exit, Finish takes a last
 * look, writes the report and turns the outcome into an exit code.
 */
#include "bot/Bot.hpp"

#include "platform/app/Application.hpp"
#include "platform/input/Input.hpp"
#include "platform/log/Log.hpp"
#include "platform/render/Camera.hpp"
#include "platform/storage/Storage.hpp"

#include <algorithm>
#include <cstdio>

namespace Bot {

namespace {
// The zones whose floating price labels the policy reads.
std::vector<std::string> LabelledZones(const View& v) {
    std::vector<std::string> out;
    for (const ZoneView& z : v.zones)
        if (z.level) out.push_back(z.name);
    return out;
}

// A missing rule reads as tutorial-finished, the same default GoalReached applies. For minutes, %g
// drops trailing zeros: 2.0 gives "game-minutes:2".
std::string RuleText(const std::optional<UntilRule>& rule) {
    if (!rule || rule->kind == UntilRule::Kind::TutorialFinished) return "tutorial-finished";
    char text[64];
    std::snprintf(text, sizeof text, "game-minutes:%g", rule->minutes);
    return text;
}
}  // namespace

Runner::Runner() : _policy(ih::App::ScreenWidth(), ih::App::ScreenHeight()) {}

Runner* Runner::Find() {
    return ih::Engine::FindCurrentService<Runner>();
}

void Runner::Start(BotOptions options) {
    // A second call is ignored, so Frame is registered once and the first options stay.
    if (_started) return;
    _options = std::move(options);
    // Frame and GoalReached read the rule through this optional, so it must hold a value before
    // the first frame.
    if (!_options.until) _options.until = UntilRule{};
    _policy = Policy(ih::App::ScreenWidth(), ih::App::ScreenHeight());
    _started = true;
    // Before the gathering, so what it injects is this frame's touches.
    _system = ih::Engine::Current().AddSystem(
        ih::FramePhase::BeginFrame, ih::Input::SYSTEM_ORDER - 1, [this](float) { Frame(); });
    ih::Log::Info("Bot playing until " + RuleText(_options.until));
}

View Runner::Look(bool allButtons) const {
    View v = ReadState(ih::App::BuildStateReport());
    // Each button costs a hit test (a layout of the UI): only read them when the policy
    // uses them, at an open stall.
    const bool canvasOpen = std::any_of(v.zones.begin(), v.zones.end(),
                                        [](const ZoneView& z) { return z.open.value_or(false); });
    if (allButtons || canvasOpen) v.buttons = ReadButtons();
    v.priceLabels = ReadPriceLabels(LabelledZones(v));
    return v;
}

void Runner::HoldStick(ih::Vec2 stick) {
    const float radius = ih::Input::StickRadiusPixels();
    if (!_stickDown) {
        // The press lands at half the width and a sixth of the height: on a 1080 by 1920 screen at
        // (540, 320).
        _stickCentre = {float(ih::App::ScreenWidth()) * 0.5f,
                        float(ih::App::ScreenHeight()) / 6.0f};
        ih::Input::InjectTouch(FINGER, ih::TouchPhase::Began, _stickCentre);
        _stickDown = true;
        _stickAt = _stickCentre;
        return;  // the joystick centres on the press; the stick moves from the next frame
    }
    // The stick is a fraction of the radius: with a radius of 100, (0.5, 0) puts the finger 50
    // pixels from the centre along x. An unchanged position sends no touch.
    const ih::Vec2 at = _stickCentre + stick * radius;
    if (at != _stickAt) {
        ih::Input::InjectTouch(FINGER, ih::TouchPhase::Moved, at);
        _stickAt = at;
    }
}

// Does nothing when the stick is up, so callers need not check first. The finger lifts where it
// was last reported.
void Runner::ReleaseStick() {
    if (!_stickDown) return;
    ih::Input::InjectTouch(FINGER, ih::TouchPhase::Ended, _stickAt);
    _stickDown = false;
}

void Runner::StartTap(ih::Vec2 position) {
    ih::Input::InjectTouch(FINGER, ih::TouchPhase::Began, position);
    _pendingTap = position;
    _tapFramesLeft = 2;  // down, then up two frames later, as a quick finger does
}

void Runner::Frame() {
    ++_frames;
    if (Tapping()) {
        // The empty action and view are never read: Perform returns from its tap branch before it
        // reaches the switch.
        Perform(Action{}, View{});  // lifts the tap's finger in time
        return;
    }
    // Looks fall on frames 1, 1 + N, 1 + 2N and so on. Taking 1 % N on the right keeps N = 1
    // working, where both sides are 0 and every frame looks. A look that falls due during a tap is
    // skipped, not made up later.
    if (_frames % LOOK_EVERY_FRAMES != 1 % LOOK_EVERY_FRAMES) return;
    const View v = Look();
    _report.Observe(v);
    // A last step stamped with this look's time means that Observe has just added it, so each step
    // is logged when it is first seen.
    if (v.tutorial && !_report.Steps().empty() && _report.Steps().back().time == v.time) {
        char at[48];
        std::snprintf(at, sizeof at, " at %.2f s", v.time);
        ih::Log::Info("Bot: tutorial step " + std::to_string(v.tutorial->step) + at);
    }
    // Only the tutorial rule ends the run from here. The stick is lifted first so that no touch is
    // left down when quitting.
    if (GoalReached() && _options.until->kind == UntilRule::Kind::TutorialFinished) {
        ReleaseStick();
        ih::Engine::Current().RequestQuit();
        return;
    }
    const Action a = _policy.Decide(v);
    // Logs only when the description changes, so a long walk gives one line instead of one per
    // look.
    if (a.what != _lastWhat) {
        ih::Log::Debug("Bot: " + (a.what.empty() ? std::string("wait") : a.what));
        _lastWhat = a.what;
    }
    Perform(a, v);
}

void Runner::Perform(const Action& a, const View& v) {
    if (_tapFramesLeft > 0) {
        // The tap's finger stays down for two frames, then lifts; nothing else meanwhile.
        if (--_tapFramesLeft == 0) {
            ih::Input::InjectTouch(FINGER, ih::TouchPhase::Ended, *_pendingTap);
            _pendingTap.reset();
        }
        return;
    }
    switch (a.kind) {
        case Action::Kind::Idle:
            _steering.ClearTarget();
            ReleaseStick();
            break;
        case Action::Kind::Tap:
        case Action::Kind::Press:
            _steering.ClearTarget();
            // The tap is not stored: this look only lifts the finger, and the policy has to choose
            // the tap again at the next one.
            if (_stickDown) {
                ReleaseStick();  // one finger: the tap comes at the next look
                break;
            }
            StartTap(a.screen);
            break;
        case Action::Kind::Walk: {
            // The target is set before the checks below, so a look without a camera or player
            // position lifts the stick but keeps the target.
            _steering.SetTarget(a.target);
            const ih::Camera* camera = ih::Camera::Main();
            if (!camera || !v.playerPosition) {
                ReleaseStick();
                break;
            }
            const auto& t = camera->GetTransform();
            if (auto stick = _steering.Update(v.time, *v.playerPosition, t.Right(), t.Forward()))
                HoldStick(*stick);
            else
                ReleaseStick();
            break;
        }
    }
}

bool Runner::GoalReached() const {
    if (!_options.until || _options.until->kind == UntilRule::Kind::TutorialFinished)
        return _report.TutorialFinished();
    // The small tolerance absorbs rounding in the summed time: for 2 minutes the goal is 120 s,
    // and 119.9999995 already counts.
    return ih::Engine::Current().GetTime().time >= _options.until->minutes * 60.0 - 1e-6;
}

ih::Json Runner::ReportJson() const {
    ih::Json run = ih::Json::object();
    run["seed"] = ih::Engine::Current().Seed();
    run["until"] = RuleText(_options.until);
    run["goalReached"] = GoalReached();
    run["endTime"] = ih::Engine::Current().GetTime().time;
    run["frames"] = ih::Engine::Current().GetTime().frameCount;
    ih::Json j = _report.ToJson(std::move(run));
    j["frameTimes"] = ih::App::PerfReport();
    return j;
}

// Returns 0 when the bot never started or has already finished. Otherwise 1 means the report could
// not be written and 3 that the goal was missed; if both happen, 1 wins, though both are logged.
int Runner::Finish() {
    if (!_started || _finished) return 0;
    _finished = true;
    // Frames since the last regular look have not been observed, so one more look brings the
    // report and the goal check up to date.
    _report.Observe(Look());
    int code = 0;
    if (!_options.reportFile.empty()) {
        if (ih::Storage::WriteFileAtomic(_options.reportFile,
                                         ih::DumpJsonPretty(ReportJson()) + "\n"))
            ih::Log::Info("Bot report written to " + _options.reportFile);
        else {
            ih::Log::Error("Failed to write the bot report " + _options.reportFile);
            code = 1;
        }
    }
    if (!GoalReached()) {
        char text[96];
        std::snprintf(text, sizeof text, " was not reached in %.1f game minutes",
                      ih::Engine::Current().GetTime().time / 60.0);
        ih::Log::Error("Bot: --until " + RuleText(_options.until) + text);
        if (code == 0) code = 3;
    }
    return code;
}

}  // namespace Bot

IH_APP_OPTION(ih::AppOption{"--bot", "", "A headless player plays the level (with --headless)"})
IH_APP_OPTION(ih::AppOption{"--until", "RULE",
                            "When --bot stops: tutorial-finished (default) or game-minutes:N"})
IH_APP_OPTION(ih::AppOption{"--report", "FILE", "--bot: write what it did as JSON at exit"})

namespace {
// The comma expression runs the registration during static initialisation and leaves true as the
// value; the variable itself carries no meaning.
[[maybe_unused]] const bool botCheck = (ih::App::AddConfigCheck(Bot::CheckConfig), true);
[[maybe_unused]] const bool botExit = (ih::App::AddExitHook(0,
                                                            [] {
                                                                // The hook runs in games without a bot too, so a
                                                                // missing runner counts as success.
                                                                Bot::Runner* r =
                                                                    Bot::Runner::Find();
                                                                return r ? r->Finish() : 0;
                                                            }),
                                       true);
}  // namespace

IH_BEFORE_SCENE_LOAD(0, [] {
    Bot::BotOptions options = Bot::FromConfig(ih::App::Config());
    // The service is requested only when the option is on, so a normal run registers no bot frame
    // system.
    if (options.enabled) ih::Engine::Current().GetService<Bot::Runner>().Start(std::move(options));
})
