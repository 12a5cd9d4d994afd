// Base of the game's screens: each class has a class-wide Instance() that asks the menu
// manager to create the menu from its template the first time it is needed.
#pragma once

#include "PallimorTools/MenuManager/Menu.hpp"
#include "core/Singleton.hpp"

namespace Menus {

template <class T>
class GameMenu : public PallimorTools::Menus::Menu {
public:
    // The menu once created; else, with a live manager, one made from its template (none
    // without a template). Without a manager: whatever was created, possibly none.
    static T* Instance() {
        using PallimorTools::Menus::MenuManager;
        MenuManager* manager = MenuManager::Registered();
        if (T* existing = Slot::Get(); existing || !manager) return existing;
        T* made = manager->CreateManagedMenu<T>();
        if (made) Slot::Set(made);
        return made;
    }

    // The menu if it was created; never creates it.
    static T* Created() { return Slot::Get(); }

    void Awake() override {
        Menu::Awake();
        Slot::Set(static_cast<T*>(this));
    }

protected:
    GameMenu() = default;
    // Per engine.
    using Slot = PallimorTools::Core::DesignPatterns::InstanceSlot<T>;
};

}  // namespace Menus
