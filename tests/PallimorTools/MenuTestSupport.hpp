// Menu toolkit tests: probe menus that record their hooks, a content folder with their
// templates, and a manager built in code.
#pragma once

#include "PallimorTools/MenuManager/Menu.hpp"
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "PallimorTools/MenuManager/Transitions.hpp"
#include "platform/ui/UiTestSupport.hpp"

#include <functional>
#include <string>
#include <vector>

namespace ih::test {

using PallimorTools::Menus::Menu;
using PallimorTools::Menus::MenuManager;
using Mode = PallimorTools::Menus::MenuManager::EMenuInstanceMode;

// Records its hooks and events as "ShowStart", "event:ShowStart", ...
class ProbeMenu : public Menu {
    IH_CLASS(ProbeMenu, Menu)
public:
    std::vector<std::string> calls;

    void Awake() override;

protected:
    void OnShowStart() override { calls.push_back("ShowStart"); }
    void OnShowEnd() override { calls.push_back("ShowEnd"); }
    void OnHideStart() override { calls.push_back("HideStart"); }
    void OnHideEnd() override { calls.push_back("HideEnd"); }
};
class ProbeMenuA : public ProbeMenu {
    IH_CLASS(ProbeMenuA, ProbeMenu)
};
class ProbeMenuB : public ProbeMenu {
    IH_CLASS(ProbeMenuB, ProbeMenu)
};
class ProbeMenuC : public ProbeMenu {
    IH_CLASS(ProbeMenuC, ProbeMenu)
};
class ProbeMenuD : public ProbeMenu {  // never has a template
    IH_CLASS(ProbeMenuD, ProbeMenu)
};

class MenuTest : public UiTest {
protected:
    void SetUp() override;

    // The JSON of a menu template: a canvas with the menu, a stretched Body with a UI
    // group, and a 200 × 100 panel image in the middle.
    static std::string MenuTemplate(const std::string& menuClass,
                                    const std::string& extraMenuFields = "",
                                    const std::string& canvasFields = "");
    void WriteTemplate(const std::string& name, const std::string& json);
    void WriteSettings(const std::string& name, const std::string& json);

    // A manager with these templates; `configure` runs before its creation handler.
    MenuManager& MakeManager(const std::vector<std::string>& templates,
                             const std::function<void(MenuManager&)>& configure = {});

    template <class T>
    T& MakeAsset(const std::string& name) {
        auto owned = std::make_unique<T>();
        T& ref = *owned;
        engine->GetService<AssetStore>().Register(name, std::move(owned));
        return ref;
    }
    PallimorTools::Menus::Transitions::Fade& MakeFade(const std::string& name, float from, float to,
                                                      float duration = 0.25f);

    template <class T>
    T& Get() {
        T* t = manager->GetMenu<T>();
        EXPECT_NE(t, nullptr);
        return *t;
    }
    static ih::CanvasGroup& Group(Menu& m) { return *m.GetBody()->GetCanvasGroup(); }
    static ih::RectTransform& BodyRect(Menu& m) { return *m.GetBody()->GetRectTransform(); }
    static Menu* Proto(const std::string& name);

    MenuManager* manager = nullptr;
    std::string contentRoot;
};

}  // namespace ih::test
