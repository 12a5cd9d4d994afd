#include "_Game/Menus/TestMenu.hpp"

#include "framework/FrameworkHandlers.hpp"
#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(Menus::TestMenu) {
    t.Field("_reloadButton", &Menus::TestMenu::_reloadButton);
}

namespace Menus {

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
    using namespace PallimorFramework;
    std::shared_ptr<FrameworkSequence> sequence = FrameworkSequence::Create();
    sequence->Next(std::make_shared<GameLoadHandler>(true))
        .Next(std::make_shared<LevelLoadedHandler>())
        .Next(std::make_shared<ReadyToPlayHandler>())
        .Next(std::make_shared<StartPlayingHandler>());
    sequence->Start();
    Hide();
}

}  // namespace Menus
