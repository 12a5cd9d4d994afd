/*
 * Turns a button press into a reload request and then hides itself. The button is subscribed when
 * a show ends and released when a hide starts, so OnReload's own Hide also ends the listening.
 */
#include "_Game/Menus/TestMenu.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"

IH_TYPE(Menus::TestMenu) {
    t.Field("_reloadButton", &Menus::TestMenu::_reloadButton);
}

namespace Menus {

namespace {
struct TestMenuEvents final : ih::EngineService {
    ih::Event<> reloadRequested;
};
}  // namespace

ih::Event<>& TestMenu::ReloadRequested() {
    return ih::Engine::Current().GetService<TestMenuEvents>().reloadRequested;
}

void TestMenu::OnShowEnd() {
    Super::OnShowEnd();
    if (auto* button = _reloadButton.Get()) {
        ih::Ref<TestMenu> self(this);
        _reload = button->Clicked.Subscribe([self] {
            if (self) self->OnReload();
        });
    }
}

void TestMenu::OnHideStart() {
    Super::OnHideStart();
    _reload.Unsubscribe();
}

void TestMenu::OnReload() {
    ih::Event<>& reload = ReloadRequested();
    // The check exists for the warning: a press that nobody handles leaves a trace in the log.
    if (reload.HasSubscribers())
        reload.Invoke();
    else
        ih::Log::Warning("[TestMenu] Reload asked for, but no start-up listens");
    Hide();
}

}  // namespace Menus
