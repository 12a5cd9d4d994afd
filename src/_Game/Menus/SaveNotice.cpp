#include "_Game/Menus/SaveNotice.hpp"

#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/Time.hpp"
#include "platform/storage/Storage.hpp"

#include <set>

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
    std::set<std::string> failing;  // files whose last write failed
    bool shown = false;             // the notice was shown since saving started to fail
    std::string reason;
};

void ShowPending() {
    auto* s = ih::Engine::FindCurrentService<SaveNoticeState>();
    if (!s || s->failing.empty() || s->shown) return;
    if (!PallimorTools::Menus::MenuManager::Registered()) return;  // before the start scene
    if (SaveNotice* notice = SaveNotice::Instance()) {
        notice->ShowReason(s->reason);
        s->shown = true;
    }
}

}  // namespace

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
    s.writes = ih::Storage::DataWrites().Subscribe([](const ih::Storage::DataWrite& w) {
        auto* state = ih::Engine::FindCurrentService<Menus::SaveNoticeState>();
        if (!state) return;
        if (w.ok) {
            state->failing.erase(w.path);
            return;
        }
        // Saving works again for every file, then fails: that is news again.
        if (state->failing.empty()) state->shown = false;
        state->failing.insert(w.path);
        state->reason = std::string(w.reason);
    });
    s.frame = ih::Engine::Current().AddSystem(ih::FramePhase::EndFrame, 0,
                                              [](float) { Menus::ShowPending(); });
})
