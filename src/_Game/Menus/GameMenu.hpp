// Base of the game's screens: each class has a class-wide Instance() that asks the menu
// manager to create the menu from its template the first time it is needed.
#pragma once

#include "PallimorTools/MenuManager/Menu.hpp"

namespace Menus {

template <class T>
class GameMenu : public PallimorTools::Menus::Menu {
public:
    // The menu once created; else, with a live manager, one made from its template (none
    // without a template). Without a manager: whatever was created, possibly none.
    static T* Instance() {
        using PallimorTools::Menus::MenuManager;
        MenuManager* manager = MenuManager::Registered();
        if (m_instance || !manager) return m_instance.Get();
        m_instance = manager->CreateManagedMenu<T>();
        return m_instance.Get();
    }

    // The menu if it was created; never creates it.
    static T* Created() { return m_instance.Get(); }

    void Awake() override {
        Menu::Awake();
        m_instance = static_cast<T*>(this);
    }

protected:
    GameMenu() = default;
    static inline ih::Ref<T> m_instance;
};

}  // namespace Menus
