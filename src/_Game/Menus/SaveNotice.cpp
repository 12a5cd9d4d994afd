#include "_Game/Menus/SaveNotice.hpp"

#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/Time.hpp"
#include "platform/storage/SaveService.hpp"

IH_TYPE(Menus::SaveNotice) {
    t.Field("_label", &Menus::SaveNotice::_label);
    t.Field("_duration", &Menus::SaveNotice::_duration);
}

namespace Menus {
namespace {

// Per engine: what the data folder's writes said, read once per frame. The write may come
// from deep inside a save, so the notice is shown from the frame loop, not from there.
struct SaveNoticeState : ih::EngineService {
    ih::Subscription writes;
    ih::Subscription frame;
    bool failing = false;  // the last commit of the saves failed
    bool shown = false;    // the notice was shown since saving started to fail
    std::string reason;
};

void ShowPending() {
    auto* s = ih::Engine::FindCurrentService<SaveNoticeState>();
    if (!s || !s->failing || s->shown) return;
    if (!PallimorTools::Menus::MenuManager::Registered()) return;  // before the start scene
    if (SaveNotice* notice = SaveNotice::Instance()) {
        notice->ShowReason(s->reason);
        s->shown = true;
    }
}

}  // namespace

std::string SaveNotice::ShortReason(const std::string& error) {
    // "Failed to write <path>: <what> (<system's reason>)": the player gets the last part.
    const size_t open = error.rfind(" (");
    if (!error.empty() && error.back() == ')' && open != std::string::npos)
        return error.substr(open + 2, error.size() - open - 3);
    return error;
}

void SaveNotice::ShowReason(const std::string& reason) {
    _reason = reason;
    if (auto* label = _label.Get()) label->text = TEXT_PREFIX + reason;
    _shownAt = ih::Time::RealtimeSinceStartup();
    Show(false);
}

void SaveNotice::OnHideStart() {
    Super::OnHideStart();
    // Hidden before its time by something else (the screen cover of a level load hides
    // what it covers): shown again next frame while saving still fails.
    if (ih::Time::RealtimeSinceStartup() - _shownAt < _duration - 1e-3)
        if (auto* s = ih::Engine::FindCurrentService<SaveNoticeState>()) s->shown = false;
}

void SaveNotice::Update() {
    Super::Update();
    if (State() == States::Shown && ih::Time::RealtimeSinceStartup() - _shownAt >= _duration)
        Hide(false);
}

}  // namespace Menus

IH_BEFORE_SCENE_LOAD(12, [] {
    auto& s = ih::Engine::Current().GetService<Menus::SaveNoticeState>();
    s.writes = ih::SaveService::StatusChanged().Subscribe([](const ih::SaveStatus& status) {
        auto* state = ih::Engine::FindCurrentService<Menus::SaveNoticeState>();
        if (!state) return;
        if (status.ok) {
            // Saving works again: the next failure is news again.
            state->failing = false;
            state->shown = false;
            return;
        }
        state->failing = true;
        state->reason = Menus::SaveNotice::ShortReason(status.reason);
    });
    s.frame = ih::Engine::Current().AddSystem(ih::FramePhase::EndFrame, 0,
                                              [](float) { Menus::ShowPending(); });
})
