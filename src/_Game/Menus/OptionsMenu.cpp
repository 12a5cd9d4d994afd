/*
 * Shows three switches and passes their presses to the options service. The menu keeps no copy of
 * the settings: each toggle changes the service first, then Refresh reads everything back, so
 * labels and colours follow what the service reports. OptionsButton is the way in, through the
 * static Open.
 */
#include "_Game/Menus/OptionsMenu.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "services/GameOptionsService.hpp"

IH_TYPE(Menus::OptionsMenu) {
    t.Field("_soundButton", &Menus::OptionsMenu::_soundButton);
    t.Field("_musicButton", &Menus::OptionsMenu::_musicButton);
    t.Field("_hapticsButton", &Menus::OptionsMenu::_hapticsButton);
    t.Field("_closeButton", &Menus::OptionsMenu::_closeButton);
    t.Field("_soundLabel", &Menus::OptionsMenu::_soundLabel);
    t.Field("_musicLabel", &Menus::OptionsMenu::_musicLabel);
    t.Field("_hapticsLabel", &Menus::OptionsMenu::_hapticsLabel);
    // The switches' buttons call these from content (their onClick).
    t.Callable("OnToggleSound", &Menus::OptionsMenu::OnToggleSound);
    t.Callable("OnToggleMusic", &Menus::OptionsMenu::OnToggleMusic);
    t.Callable("OnToggleHaptics", &Menus::OptionsMenu::OnToggleHaptics);
    t.Callable("OnClose", &Menus::OptionsMenu::OnClose);
}

IH_TYPE(Menus::OptionsButton) {}

namespace Menus {

using PallimorTools::Menus::Utils::MenuButton;

namespace {
const ih::Color ON_COLOR{0.16f, 0.55f, 0.24f, 1};
const ih::Color OFF_COLOR{0.35f, 0.33f, 0.36f, 1};

// Label and button are handled separately, so a missing one, or a button without an Image, leaves
// the other still updated.
void ShowSwitch(ih::Text* label, MenuButton* button, const char* name, bool on) {
    if (label) label->text = std::string("<b>") + name + (on ? "  ON" : "  OFF") + "</b>";
    if (ih::Image* image = button ? button->GetComponent<ih::Image>() : nullptr)
        image->color = on ? ON_COLOR : OFF_COLOR;
}
}  // namespace

void OptionsMenu::OnShowStart() {
    Super::OnShowStart();
    Refresh();
}

void OptionsMenu::Refresh() {
    // The service reports sound and music as muted but haptics as enabled, so only the first two
    // are negated to get "on".
    ShowSwitch(_soundLabel.Get(), _soundButton.Get(), "SOUND", !GameOptionsService::IsSoundMuted());
    ShowSwitch(_musicLabel.Get(), _musicButton.Get(), "MUSIC", !GameOptionsService::IsMusicMuted());
    ShowSwitch(_hapticsLabel.Get(), _hapticsButton.Get(), "HAPTICS",
               GameOptionsService::HapticsEnabled());
}

void OptionsMenu::OnToggleSound() {
    GameOptionsService::ToggleSound();
    Refresh();
}

void OptionsMenu::OnToggleMusic() {
    GameOptionsService::ToggleMusic();
    Refresh();
}

void OptionsMenu::OnToggleHaptics() {
    GameOptionsService::ToggleHaptics();
    Refresh();
}

void OptionsMenu::OnClose() {
    Hide();
}

void OptionsMenu::Open() {
    // A menu already shown or on its way in is left alone, so a second click does not start the
    // show again.
    if (OptionsMenu* menu = Instance(); menu && !menu->IsShownOrAlmost()) menu->Show();
}

void OptionsButton::Awake() {
    // Without a MenuButton on the same object nothing is subscribed and the component stays idle.
    if (auto* button = GetComponent<MenuButton>())
        _click = button->Clicked.Subscribe(&OptionsMenu::Open);
}

}  // namespace Menus
