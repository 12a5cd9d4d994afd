// The menu manager: registry and factory of menus (UI screens), input blocker while menus
// animate, runner of their transitions, and owner of the shared UI camera and the
// collect overlay.
//
// Menus are found by their ID, the class name of their Menu component. Templates are
// content ("@templates/X" in `_menusPrefabs`); menus created from them live under the
// manager's object.
#pragma once

#include "core/Singleton.hpp"
#include "platform/event/Event.hpp"
#include "platform/render/Camera.hpp"
#include "platform/ui/Canvas.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace PallimorTools::Menus {

class Menu;
class ScreenSpaceCamera;
namespace Transitions {
class Transition;
}
namespace Animations {
class UiCollect;
}

// The animated part of a menu: the rectangle that moves and scales, the group that fades.
class Body : public ih::Component {
    IH_CLASS(Body, ih::Component)

public:
    ih::Ref<ih::RectTransform> rectTransform;
    ih::Ref<ih::CanvasGroup> canvasGroup;

    ih::RectTransform* GetRectTransform() const { return rectTransform.Get(); }
    ih::CanvasGroup* GetCanvasGroup() const { return canvasGroup.Get(); }
};

// Takes part in the manager's invisible mode when InInvisibleList is set.
class MenuVisibility : public ih::Component {
    IH_CLASS(MenuVisibility, ih::Component)

public:
    bool InInvisibleList = false;
    Menu* GetMenu();

private:
    ih::Ref<Menu> _menu;
};

// The shared UI camera for canvases that render through a camera.
class ScreenSpaceCamera : public ih::Component {
    IH_CLASS(ScreenSpaceCamera, ih::Component)

public:
    static ScreenSpaceCamera* Instance() { return Slot::Get(); }
    static bool Exists() { return Instance() != nullptr; }
    ih::Camera* GetCamera();
    ih::CameraData* GetCameraData();
    void SetOverlay();  // an overlay camera of camera stacking
    void SetBase();

    void Awake() override;
    void OnDestroy() override;

private:
    ih::Ref<ih::Camera> m_camera;
    ih::Ref<ih::CameraData> m_cameraData;
    // Per engine.
    using Slot = PallimorTools::Core::DesignPatterns::InstanceSlot<ScreenSpaceCamera>;
};

// The tag store (authoring facility): one tag per line in SaveMenuTagsPath().
class MenuTags {
public:
    std::vector<std::string> Tags;

    static MenuTags* Instance();
    static bool Exists() { return Instance() != nullptr; }
    static std::string SaveMenuTagsPath();
    // A store holding `tags`, made the instance and written to the file.
    static MenuTags* Create(std::vector<std::string> tags);
    // The file's tags when it exists, else Create(defaultTags).
    static MenuTags* CreateFromLoad(std::vector<std::string> defaultTags);
};

// Canvas settings for newly authored menus (authoring tools only).
class NewCanvasSettings : public ih::SettingsAsset {
    IH_CLASS(NewCanvasSettings, ih::SettingsAsset)

public:
    static constexpr const char* DefaultSettingsPath =
        "Assets/PallimorTools/MenuManager/NewCanvasSettings.asset";

    ih::RenderMode renderMode = ih::RenderMode::ScreenSpaceOverlay;
    ih::ScaleMode scaleMode = ih::ScaleMode::ScaleWithScreenSize;
    float scaleFactor = 1;
    ih::Vec2 referenceResolution{946, 2048};
    ih::ScreenMatchMode screenMatchMode = ih::ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.75f;
    ih::PhysicalUnit physicalUnit = ih::PhysicalUnit::Points;
    float fallbackScreenDPI = 96;
    float defaultSpriteDPI = 96;
    float referencePixelsPerUnit = 100;
};

namespace MasksUtility {
// 1-based positions of the set bits, highest first (5 → {3, 1}).
std::vector<int> MaskIndexes(int mask);
// The greatest power of two not above `value` and its 1-based bit position ((0, 0) for 0).
std::pair<int, int> GreaterPowerOfTwoAndIndex(int value);
}  // namespace MasksUtility

class MenuManager : public Core::DesignPatterns::Singleton<MenuManager> {
    IH_CLASS(MenuManager, Core::DesignPatterns::Singleton<MenuManager>)

public:
    static constexpr Core::DesignPatterns::SingletonAttribute SINGLETON{
        Core::DesignPatterns::DontDestroyOnLoadMode::Enable,
        Core::DesignPatterns::MultipleInstanceMode::Replace,
        Core::DesignPatterns::AutoCreateMode::Disable,
        Core::DesignPatterns::DestroyMode::SceneObject};

    enum class EMenuInstanceMode { Persistent = 0, Transient = 1, Managed = 2 };

    // Authoring record for new menus; nothing reads it while the game runs.
    struct NewMenuSettings {
        static constexpr const char* DEFAULT_MENUS_PATH = "Assets/_Game/Menus";
        std::string Path = DEFAULT_MENUS_PATH;
        EMenuInstanceMode MenuInstanceMode = EMenuInstanceMode::Persistent;
        int Layer = 5;
        bool CreateSafeArea = true;
        NewCanvasSettings* CanvasSettings = nullptr;
    };

    static constexpr const char* CLONE = "(Clone)";
    static constexpr const char* UI_COLLECT_NAME = "UiCollect";
    static const std::vector<std::string> DefaultMenusTags;

private:
    // --- authored fields ---
    bool _persistent = true;
    std::vector<ih::Ref<ih::SceneObject>> _menusPrefabs;
    std::vector<std::string> _menusTags;
    Transitions::Transition* _defaultTransitionIn = nullptr;
    Transitions::Transition* _defaultTransitionOut = nullptr;

public:
    bool UseScreenSpaceCamera = false;

private:
    ih::Ref<ih::SceneObject> _screenSpaceCameraPrefab;
    ih::Ref<ih::SceneObject> _uiCollectPrefab;

public:
    ih::Event<Menu*> OnMenuEnabled;
    ih::Event<Menu*> OnMenuDisabled;

    static bool Exists() { return Registered() != nullptr; }
    // The path unchanged, except on iOS where forward slashes become backslashes.
    static std::string CheckPathForPlatform(std::string path);
    // The class name without namespace.
    template <class T>
    static std::string GetMenuID() {
        return T::StaticType().name;
    }

    void Awake() override;
    void OnDestroy() override;

    // --- registry and lookup ---
    const std::map<std::string, ih::Ref<Menu>>& Menus() const { return menusInDictionnary; }
    std::vector<Menu*> MenusAsList() const;

    // The live menu with that ID, else one made from its template (named `name`).
    Menu* GetMenu(const std::string& name);
    Menu* LoadMenu(const std::string& name) { return GetMenu(name); }
    template <class T>
    T* GetMenu();
    template <class T>
    T* CreateManagedMenu() {
        return dynamic_cast<T*>(CreateManagedMenuById(GetMenuID<T>()));
    }
    // Always makes a new menu from the template (refused when the ID is registered).
    template <class T>
    T* LoadMenu() {
        return dynamic_cast<T*>(LoadNewMenu(GetMenuID<T>()));
    }
    ih::SceneObject* GetMenuPrefab(const std::string& name) const;
    void RegisterNewMenuPrefab(ih::SceneObject* prefab);
    // False (an error logged, nothing registered) when the ID is already registered.
    bool RegisterMenu(Menu* menu);
    void UnloadMenu(Menu* menu);
    template <class T>
    void UnloadMenu() {
        UnloadMenu(FindRegistered(GetMenuID<T>()));
    }
    void UnloadAllManagedMenus();
    template <class T>
    void HideThenUnload() {
        HideThenUnloadById(GetMenuID<T>());
    }
    void LogMenuPrefabs(bool addRegistered = false);

    // --- queries (registration order) ---
    std::vector<Menu*> DisplayedMenus() const;
    std::vector<Menu*> ShownOrAlmostMenus() const;
    std::vector<Menu*> HiddenOrAlmostMenus() const;
    std::vector<Menu*> InInvisibleModeMenus() const;
    std::vector<Menu*> MenusWithTag(const std::string& tag);
    std::vector<Menu*> MenusWithTag(const std::vector<std::string>& tags);

    // --- bulk display ---
    void HideAllMenusImmediately();
    // `callback` once every menu hidden here has finished hiding (at once when none is shown).
    void HideAllMenus(std::function<void()> callback = {});
    bool InvisibleMode() const { return _invisibleMode; }
    void SetInvisibleMode(bool value);
    void ClearMenusSequence();
    void AddInSequence(Menu* menu);
    template <class T>
    void AddInSequence() {
        AddInSequenceById(GetMenuID<T>());
    }
    void PlayMenusSequence() { ShowNextMenuInSequence(); }
    void ShowNextMenuInSequence();

    // --- input blocking and transitions ---
    void Block();
    void Unblock(bool force = false);
    bool IsBlocked() const { return block > 0; }
    int BlockCount() const { return block; }
    ih::SceneObject* Blocker() const { return blocker.Get(); }
    // Stops the menu's previous transition, then runs `routine` on the manager.
    void PlayTransition(Menu* menu, ih::Routine routine);
    // Stops and forgets the menu's recorded routine; the block count the menu's transition
    // held is released.
    void StopTransition(Menu* menu);
    ih::RoutineHandle RunningTransition(Menu* menu) const;

    void MenuWasEnabled(Menu* menu);
    void MenuWasDisabled(Menu* menu);

    // --- shared facilities ---
    Transitions::Transition* DefaultTransitionIn() const { return _defaultTransitionIn; }
    Transitions::Transition* DefaultTransitionOut() const { return _defaultTransitionOut; }
    const std::vector<std::string>& MenusTags() const;
    // None without UseScreenSpaceCamera; else the UI camera (found or made), stacked.
    ScreenSpaceCamera* GetScreenSpaceCamera();
    bool ScreenSpaceIsActive() const { return _screenSpaceMenusShowing > 0; }
    int ScreenSpaceMenusShowing() const { return _screenSpaceMenusShowing; }
    ih::Camera* ScreenSpaceCameraStackedIn() const { return _screenSpaceCameraStackedIn.Get(); }
    Animations::UiCollect* GetUiCollect();
    const std::vector<ih::Ref<ih::SceneObject>>& RegisteredMenusPrefabs() const {
        return _registeredMenusPrefabs;
    }

private:
    Menu* CreateManagedMenuById(const std::string& id);
    Menu* LoadNewMenu(const std::string& id);
    Menu* FindRegistered(const std::string& id) const;
    void HideThenUnloadById(const std::string& id);
    void AddInSequenceById(const std::string& id);
    // A copy of `prefab` under the manager, registered; null (and destroyed) when refused.
    Menu* InstantiateMenu(ih::SceneObject& prefab, const std::string& name);
    void TryStackScreenSpaceCamera();
    void CreateBlocker();
    std::vector<Menu*> Filter(bool (*keep)(const Menu&)) const;
    static std::string PrefabMenuId(const ih::SceneObject* prefab);

    std::vector<ih::Ref<ih::SceneObject>> _registeredMenusPrefabs;
    std::map<std::string, ih::Ref<ih::SceneObject>> _menusPrefabsDictionary;
    int _screenSpaceMenusShowing = 0;
    ih::Ref<ScreenSpaceCamera> m_screenSpaceCamera;
    ih::Ref<ih::Camera> _screenSpaceCameraStackedIn;
    ih::Ref<Animations::UiCollect> m_uiCollect;
    std::map<std::string, ih::Ref<Menu>> menusInDictionnary;
    std::vector<ih::Ref<Menu>> menusInList;
    ih::Ref<ih::SceneObject> blocker;
    int block = 0;
    bool _invisibleMode = false;
    std::unordered_map<uint64_t, ih::RoutineHandle> _transitioners;  // by the menu's handle
    std::optional<std::vector<ih::Ref<Menu>>> _sequence;
};

template <class T>
T* MenuManager::GetMenu() {
    for (const ih::Ref<Menu>& m : menusInList)
        if (T* t = dynamic_cast<T*>(m.Get())) return t;
    return CreateManagedMenu<T>();
}

}  // namespace PallimorTools::Menus

IH_ENUM(PallimorTools::Menus::MenuManager::EMenuInstanceMode, Persistent, Transient, Managed)
