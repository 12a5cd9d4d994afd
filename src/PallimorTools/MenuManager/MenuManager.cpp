/*
 * Keeps a registry of menus, one per concrete menu type, and creates them from prefabs on demand.
 * Awake registers the persistent menus already placed under the manager; later requests look in
 * the registry first and instantiate and register a prefab when nothing is found. PlayTransition
 * runs a menu's transition routine and keeps one handle per menu, while Block and Unblock share a
 * counter that switches an input-catching overlay. Unloading goes through StopTransition, so a
 * block count the menu still holds is given back before the menu is destroyed. Around this sit tag
 * storage and tag queries over bit masks, a show sequence, and a UI camera stacked onto a scene
 * camera.
 */
#include "PallimorTools/MenuManager/MenuManager.hpp"

#include "PallimorTools/MenuManager/Menu.hpp"
#include "PallimorTools/MenuManager/Transitions.hpp"
#include "PallimorTools/MenuManager/UiCollect.hpp"
#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/ui/Graphics.hpp"

#include <algorithm>
#include <sstream>

#ifdef __APPLE__
#include <TargetConditionals.h>
#endif

using namespace PallimorTools::Menus;

IH_TYPE(PallimorTools::Menus::Body) {
    t.Field("rectTransform", &Body::rectTransform);
    t.Field("canvasGroup", &Body::canvasGroup);
}
// The cached _menu is left out, because GetMenu finds it again from the same object.
IH_TYPE(PallimorTools::Menus::MenuVisibility) {
    t.Field("InInvisibleList", &MenuVisibility::InInvisibleList);
}
IH_TYPE(PallimorTools::Menus::ScreenSpaceCamera) {}
IH_TYPE(PallimorTools::Menus::NewCanvasSettings) {
    t.Field("renderMode", &NewCanvasSettings::renderMode);
    t.Field("scaleMode", &NewCanvasSettings::scaleMode);
    t.Field("scaleFactor", &NewCanvasSettings::scaleFactor);
    t.Field("referenceResolution", &NewCanvasSettings::referenceResolution);
    t.Field("screenMatchMode", &NewCanvasSettings::screenMatchMode);
    t.Field("matchWidthOrHeight", &NewCanvasSettings::matchWidthOrHeight);
    t.Field("physicalUnit", &NewCanvasSettings::physicalUnit);
    t.Field("fallbackScreenDPI", &NewCanvasSettings::fallbackScreenDPI);
    t.Field("defaultSpriteDPI", &NewCanvasSettings::defaultSpriteDPI);
    t.Field("referencePixelsPerUnit", &NewCanvasSettings::referencePixelsPerUnit);
}
// Only authored settings are described here. The registry, the show sequence, the block count and
// the transition handles are built at run time.
IH_TYPE(PallimorTools::Menus::MenuManager) {
    t.Field("_persistent", &MenuManager::_persistent);
    t.Field("_menusPrefabs", &MenuManager::_menusPrefabs);
    t.Field("_menusTags", &MenuManager::_menusTags);
    t.Field("_defaultTransitionIn", &MenuManager::_defaultTransitionIn);
    t.Field("_defaultTransitionOut", &MenuManager::_defaultTransitionOut);
    t.Field("UseScreenSpaceCamera", &MenuManager::UseScreenSpaceCamera);
    t.Field("_screenSpaceCameraPrefab", &MenuManager::_screenSpaceCameraPrefab);
    t.Field("_uiCollectPrefab", &MenuManager::_uiCollectPrefab);
}

// The shown menus in the program's state report.
IH_STATE_REPORT(40, "menus", [] {
    MenuManager* m = MenuManager::Registered();
    if (!m) return ih::Json();
    ih::Json out = ih::Json::object();
    // Each registered menu that still exists is listed under its ID with the name of its state, so
    // a registered but hidden menu appears as "Hidden".
    for (Menu* menu : m->MenusAsList())
        out[menu->ID()] = std::string(ih::EnumName(menu->State()));
    return out;
})

namespace PallimorTools::Menus {

// A tag's place in the list decides its mask bit: "Default" is position 1, which is bit 0 of
// Menu::Tags. MenusTags can return a reference to this list, so it has to outlive its callers.
const std::vector<std::string> MenuManager::DefaultMenusTags = {"Default"};

// --- small pieces ----------------------------------------------------------------------

Menu* MenuVisibility::GetMenu() {
    // Looked up on first use and kept; an empty reference makes the next call search again.
    if (!_menu) _menu = ih::Ref<Menu>(Component::GetComponent<Menu>());
    return _menu.Get();
}

ih::Camera* ScreenSpaceCamera::GetCamera() {
    if (!m_camera) m_camera = ih::Ref<ih::Camera>(GetComponent<ih::Camera>());
    return m_camera.Get();
}

ih::CameraData* ScreenSpaceCamera::GetCameraData() {
    if (!m_cameraData) m_cameraData = ih::Ref<ih::CameraData>(GetComponent<ih::CameraData>());
    return m_cameraData.Get();
}

// Does nothing when the object has no CameraData. TryStackScreenSpaceCamera calls this before it
// puts the camera in a stack.
void ScreenSpaceCamera::SetOverlay() {
    if (ih::CameraData* d = GetCameraData()) d->renderType = ih::CameraRenderType::Overlay;
}

void ScreenSpaceCamera::SetBase() {
    if (ih::CameraData* d = GetCameraData()) d->renderType = ih::CameraRenderType::Base;
}

// The newest camera wins: a different instance already in the slot is destroyed, unless its
// destruction is already pending, and this one takes the slot. It then survives scene loads, so
// menus of later scenes can go on using it.
void ScreenSpaceCamera::Awake() {
    ScreenSpaceCamera* other = Slot::Get();
    if (other && other != this && !other->IsDestroyPending()) ih::Destroy(&other->Owner());
    Slot::Set(this);
    ih::Engine::Current().Scenes().DontDestroyOnLoad(Owner());
}

void ScreenSpaceCamera::OnDestroy() {
    Slot::Clear(this);
}

namespace {
// The tag store of the running engine.
struct MenuTagsState final : ih::EngineService {
    std::unique_ptr<MenuTags> instance;
};
}  // namespace

// Null until Create or CreateFromLoad has run in the current engine. The lookup does not need the
// service to exist, so callers such as MenusTags must handle null and fall back.
MenuTags* MenuTags::Instance() {
    auto* s = ih::Engine::FindCurrentService<MenuTagsState>();
    return s ? s->instance.get() : nullptr;
}

std::string MenuTags::SaveMenuTagsPath() {
    return MenuManager::CheckPathForPlatform(ih::Storage::DataDir() +
                                             "/PallimorTools/MenuManager/Tags.txt");
}

// Replaces the whole store and writes it to disk, one tag per line in list order. The order
// matters because menus refer to tags by position. Pointers and references into the previous store
// become invalid here.
MenuTags* MenuTags::Create(std::vector<std::string> tags) {
    auto& state = ih::Engine::Current().GetService<MenuTagsState>();
    state.instance = std::make_unique<MenuTags>();
    state.instance->Tags = std::move(tags);
    std::string text;
    for (const std::string& t : state.instance->Tags)
        text += t + "\n";
    const std::string path = SaveMenuTagsPath();
    // The folder is everything before the last separator. Both kinds are searched for because
    // CheckPathForPlatform can change them.
    ih::Storage::CreateDirectories(path.substr(0, path.find_last_of("/\\")));
    ih::Storage::WriteFileAtomic(path, text);
    return state.instance.get();
}

// When the file cannot be read, the defaults become the store and are also saved, so the next load
// finds them. A file that is readable but empty gives an empty tag list, not the defaults.
MenuTags* MenuTags::CreateFromLoad(std::vector<std::string> defaultTags) {
    std::string text;
    if (!ih::Storage::ReadFile(SaveMenuTagsPath(), text)) return Create(std::move(defaultTags));
    auto& state = ih::Engine::Current().GetService<MenuTagsState>();
    state.instance = std::make_unique<MenuTags>();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Getline leaves the carriage return of a CRLF file on the line, and it would make the tag
        // compare unequal. Blank lines are dropped too: "Default\r\n\r\nHud" loads as "Default"
        // and "Hud".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) state.instance->Tags.push_back(line);
    }
    return state.instance.get();
}

// Returns 1-based positions, highest bit first: mask 5 has bits 2 and 0 set and gives {3, 1}. The
// tag queries build their positions with the same 1-based rule, so both sides must change
// together.
std::vector<int> MasksUtility::MaskIndexes(int mask) {
    std::vector<int> out;
    // The unsigned copy makes testing bit 31 well defined for negative masks; −1 yields all 32
    // positions.
    unsigned value = unsigned(mask);
    for (int bit = 31; bit >= 0; --bit)
        if (value & (1u << bit)) out.push_back(bit + 1);
    return out;
}

// Finds the largest power of two not above the value, with its 1-based bit position. For 6 the
// power goes 1, 2, 4 and stops because 8 is larger, giving {4, 3}. Zero and negative values give
// {0, 0}.
std::pair<int, int> MasksUtility::GreaterPowerOfTwoAndIndex(int value) {
    if (value <= 0) return {0, 0};
    int power = 1, index = 1;
    // The limit of 31 stops the power at 2^30; one more doubling would not fit in a signed int.
    while (index < 31 && (power << 1) <= value) {
        power <<= 1;
        ++index;
    }
    return {power, index};
}

std::string MenuManager::CheckPathForPlatform(std::string path) {
#if defined(__APPLE__) && TARGET_OS_IPHONE
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

// --- creation --------------------------------------------------------------------------

void MenuManager::Awake() {
    Singleton::Awake();
    // A refused instance must not register menus or build a second blocker, so nothing below may
    // run for it.
    if (Registered() != this) return;  // refused by the single-instance policy

    // Prefabs are keyed by the ID of the menu they carry, not by object name. Empty entries and
    // prefabs without a Menu are skipped, and of two prefabs with the same ID the later one stays
    // in the dictionary.
    for (const ih::Ref<ih::SceneObject>& p : _menusPrefabs)
        if (p && p->GetComponent<Menu>()) _menusPrefabsDictionary[PrefabMenuId(p.Get())] = p;

    std::vector<Menu*> placed;
    Owner().GetComponentsInChildren(placed, true);
    // Only persistent menus may live in the scene from the start. Placed menus of the other modes
    // are removed, and a later GetMenu or CreateManagedMenuById can create them from their prefab.
    for (Menu* m : placed) {
        if (m->basics.InstanceMode == EMenuInstanceMode::Persistent)
            RegisterMenu(m);
        else
            ih::Destroy(&m->Owner());
    }

    CreateBlocker();

    ih::Scene* active = ih::Engine::Current().Scenes().ActiveScene();
    // A manager that is not persistent should go away with the active scene, so it is moved there
    // if it sits in another one.
    if (!_persistent && active && Owner().GetScene() != active)
        ih::Engine::Current().Scenes().MoveObjectToScene(Owner(), *active);

    LogMenuPrefabs(false);
}

void MenuManager::OnDestroy() {
    // The routines are stopped directly because StopTransition erases its entry from this map,
    // which would break the loop.
    for (auto& [key, handle] : _transitioners)
        StopRoutine(handle);
    _transitioners.clear();
    Singleton::OnDestroy();
}

// Builds a full-screen, fully transparent image on a canvas with a very high sorting order. It
// shows nothing but catches pointer input meant for the menus below, and stays inactive until
// Block turns it on.
void MenuManager::CreateBlocker() {
    ih::SceneObject* b = ih::SceneObject::Create("Blocker", GetTransform());
    auto& canvas = b->AddComponent<ih::Canvas>();
    canvas.renderMode = ih::RenderMode::ScreenSpaceOverlay;
    canvas.sortingOrder = 999999;
    b->AddComponent<ih::RectTransform>();
    ih::SceneObject* fill = ih::SceneObject::Create("Image", b->GetTransform());
    auto& rt = fill->AddComponent<ih::RectTransform>();
    // Anchors at opposite corners with a zero size delta stretch the image over the whole parent
    // at any resolution.
    rt.anchorMin = ih::Vec2(0, 0);
    rt.anchorMax = ih::Vec2(1, 1);
    rt.sizeDelta = ih::Vec2(0, 0);
    auto& image = fill->AddComponent<ih::Image>();
    image.color = ih::Color(0, 0, 0, 0);
    image.raycastTarget = true;
    b->SetActive(false);
    blocker = b;
}

void MenuManager::LogMenuPrefabs(bool addRegistered) {
    std::string line = "MenuManager uses menus :";
    for (const ih::Ref<ih::SceneObject>& p : _menusPrefabs)
        line += " " + (p ? p->Name() : std::string("None")) + ",";
    line.pop_back();
    ih::Log::Info(line);
    if (!addRegistered) return;
    std::string reg = "Registered Menu prefabs :";
    if (_registeredMenusPrefabs.empty()) {
        reg += " None";
    } else {
        for (const ih::Ref<ih::SceneObject>& p : _registeredMenusPrefabs)
            reg += " " + (p ? p->Name() : std::string("None")) + ",";
        reg.pop_back();
    }
    ih::Log::Info(reg);
}

// --- registry --------------------------------------------------------------------------

std::string MenuManager::PrefabMenuId(const ih::SceneObject* prefab) {
    const Menu* m = prefab ? prefab->GetComponent<Menu>() : nullptr;
    return m ? m->ID() : std::string();
}

// Returns a fresh list of the menus that still exist, in registration order. Callers can unload
// menus while walking it, because the erasing happens in menusInList and not in this copy.
std::vector<Menu*> MenuManager::MenusAsList() const {
    std::vector<Menu*> out;
    for (const ih::Ref<Menu>& m : menusInList)
        if (Menu* menu = m.Get()) out.push_back(menu);
    return out;
}

// Null means either an unknown ID or an entry whose menu no longer exists. RegisterMenu relies on
// this to let a new menu take over a dead entry.
Menu* MenuManager::FindRegistered(const std::string& id) const {
    auto it = menusInDictionnary.find(id);
    return it == menusInDictionnary.end() ? nullptr : it->second.Get();
}

// Tries the dictionary built in Awake first, then scans both lists. The scan is what finds prefabs
// added later by RegisterNewMenuPrefab, which are not put in the dictionary. When both lists hold
// a match, _menusPrefabs wins.
ih::SceneObject* MenuManager::GetMenuPrefab(const std::string& name) const {
    if (auto it = _menusPrefabsDictionary.find(name);
        it != _menusPrefabsDictionary.end() && it->second)
        return it->second.Get();
    for (const auto& list : {&_menusPrefabs, &_registeredMenusPrefabs})
        for (const ih::Ref<ih::SceneObject>& p : *list)
            if (p && PrefabMenuId(p.Get()) == name) return p.Get();
    return nullptr;
}

void MenuManager::RegisterNewMenuPrefab(ih::SceneObject* prefab) {
    if (!prefab) return;
    const ih::Ref<ih::SceneObject> ref(prefab);
    // Duplicates are judged by prefab object, not by menu ID. Two different prefabs carrying the
    // same menu type are both accepted, and GetMenuPrefab then returns the first it finds.
    const bool known =
        std::find(_registeredMenusPrefabs.begin(), _registeredMenusPrefabs.end(), ref) !=
            _registeredMenusPrefabs.end() ||
        std::find(_menusPrefabs.begin(), _menusPrefabs.end(), ref) != _menusPrefabs.end();
    if (known) {
        ih::Log::Warning("New menu prefab " + prefab->Name() + " is already registered!");
        return;
    }
    _registeredMenusPrefabs.push_back(ref);
    ih::Log::Info("New menu prefab " + prefab->Name() + " registered successfully!");
}

// The copy becomes a child of the manager and is registered, and so initialized, before it is
// returned.
Menu* MenuManager::InstantiateMenu(ih::SceneObject& prefab, const std::string& name) {
    ih::SceneObject* o = ih::Instantiate(prefab, &GetTransform());
    if (!o) return nullptr;
    o->SetName(name);
    Menu* m = o->GetComponent<Menu>();
    // A copy the registry refuses would stay on screen uninitialised: it goes away.
    if (m && !RegisterMenu(m)) {
        ih::Destroy(&m->Owner());
        return nullptr;
    }
    return m;
}

// IDs are type names, so a second live menu of the same type is refused. Registering the same menu
// again is accepted: it is not listed twice, but its position is reset and Initialize runs again.
bool MenuManager::RegisterMenu(Menu* menu) {
    if (!menu) return false;
    const std::string id = menu->ID();
    if (Menu* existing = FindRegistered(id); existing && existing != menu) {
        ih::Log::Error("A menu with the ID " + id + " is already registered!");
        return false;
    }
    menusInDictionnary[id] = menu;
    if (std::find(menusInList.begin(), menusInList.end(), ih::Ref<Menu>(menu)) == menusInList.end())
        menusInList.push_back(menu);
    if (auto* rt = menu->GetComponent<ih::RectTransform>()) rt->anchoredPosition = ih::Vec2(0, 0);
    // Initialize comes last, so that the menu can already be found in the registry while it runs.
    menu->Initialize();
    return true;
}

// Never returns a second copy of a live registered menu; a prefab is instantiated only when the ID
// has none. The result is null when no prefab matches or the copy is refused.
Menu* MenuManager::GetMenu(const std::string& name) {
    if (Menu* m = FindRegistered(name)) return m;
    return LoadNewMenu(name);
}

Menu* MenuManager::CreateManagedMenuById(const std::string& id) {
    if (Menu* m = FindRegistered(id)) {
        if (m->basics.InstanceMode != EMenuInstanceMode::Persistent)
            ih::Log::Info("Did not create " + id + " as it was already instantiated!");
        return m;
    }
    ih::SceneObject* prefab = GetMenuPrefab(id);
    if (!prefab) {
        ih::Log::Error("Unable to find prefab for menu " + id + "!");
        return nullptr;
    }
    return InstantiateMenu(*prefab, id);
}

Menu* MenuManager::LoadNewMenu(const std::string& id) {
    ih::SceneObject* prefab = GetMenuPrefab(id);
    if (!prefab) {
        ih::Log::Error("Unable to find prefab to instantiate " + id + "!");
        return nullptr;
    }
    return InstantiateMenu(*prefab, id);
}

// Accepts null, and ignores a menu whose ID is not registered. After this the ID is free again, so
// a later GetMenu creates a new copy from the prefab.
void MenuManager::UnloadMenu(Menu* menu) {
    if (!menu) return;
    const std::string id = menu->ID();
    auto it = menusInDictionnary.find(id);
    if (it == menusInDictionnary.end()) return;
    // Has to come before the handle entry is erased: StopTransition finds the routine through that
    // entry, and returns the menu's block count only if the entry exists.
    StopTransition(menu);
    menusInDictionnary.erase(it);
    std::erase(menusInList, ih::Ref<Menu>(menu));
    _transitioners.erase(menu->GetHandle().Packed());
    ih::Destroy(&menu->Owner());
}

void MenuManager::UnloadAllManagedMenus() {
    for (Menu* m : MenusAsList())
        if (m->basics.InstanceMode == EMenuInstanceMode::Managed) UnloadMenu(m);
}

// What happens depends on the instance mode: only a managed menu is unloaded here, through the
// callback passed to Hide. Transient and persistent menus are just told to hide, the latter with a
// warning.
void MenuManager::HideThenUnloadById(const std::string& id) {
    Menu* menu = FindRegistered(id);
    if (!menu) {
        ih::Log::Warning("Unable to find menu with type " + id + "!");
        return;
    }
    switch (menu->basics.InstanceMode) {
        case EMenuInstanceMode::Transient:
            menu->Hide();
            break;
        case EMenuInstanceMode::Managed: {
            ih::Ref<Menu> ref(menu);
            menu->Hide(
                [this, ref] {
                    // The menu may have been destroyed by other means before the callback runs, so
                    // it is reached through a reference that can be tested.
                    if (ref) UnloadMenu(ref.Get());
                },
                nullptr, true);
            break;
        }
        case EMenuInstanceMode::Persistent:
            menu->Hide();
            ih::Log::Warning("Unable to unload " + id + " as it is in persistent mode!");
            break;
    }
}

// --- queries ---------------------------------------------------------------------------

std::vector<Menu*> MenuManager::Filter(bool (*keep)(const Menu&)) const {
    std::vector<Menu*> out;
    for (const ih::Ref<Menu>& r : menusInList)
        if (Menu* m = r.Get(); m && keep(*m)) out.push_back(m);
    return out;
}

// Overlaps with HiddenOrAlmostMenus: a menu in state Hide is in both results, as it is still on
// screen but on its way out. A menu in state NotInit is in neither.
std::vector<Menu*> MenuManager::DisplayedMenus() const {
    return Filter([](const Menu& m) { return m.IsDisplayed(); });
}
std::vector<Menu*> MenuManager::ShownOrAlmostMenus() const {
    return Filter([](const Menu& m) { return m.IsShownOrAlmost(); });
}
std::vector<Menu*> MenuManager::HiddenOrAlmostMenus() const {
    return Filter([](const Menu& m) { return m.IsHiddenOrAlmost(); });
}
std::vector<Menu*> MenuManager::InInvisibleModeMenus() const {
    // InInvisibleList is not a const method, while Filter passes const menus, hence the cast.
    return Filter([](const Menu& m) { return const_cast<Menu&>(m).InInvisibleList(); });
}

// A mask of −1 matches whatever the positions are. Zero and the other negative masks match
// nothing, so a tag on bit 31 cannot be matched by itself. Otherwise one shared position is
// enough.
static bool HasTagIndex(const Menu& m, const std::vector<int>& positions) {
    if (m.Tags == -1) return true;
    if (m.Tags <= 0) return false;
    for (int i : MasksUtility::MaskIndexes(m.Tags))
        if (std::find(positions.begin(), positions.end(), i) != positions.end()) return true;
    return false;
}

static std::vector<Menu*> WithTagIndex(std::vector<Menu*> menus,
                                       const std::vector<int>& positions) {
    std::erase_if(menus, [&](const Menu* m) { return !HasTagIndex(*m, positions); });
    return menus;
}

std::vector<Menu*> MenuManager::MenusWithTag(const std::string& tag) {
    auto it = std::find(_menusTags.begin(), _menusTags.end(), tag);
    if (it == _menusTags.end()) {
        ih::Log::Error("Unable to find " + tag + " tag!");
        return {};
    }
    // Converts the 0-based place in _menusTags to the 1-based position of MaskIndexes: the third
    // tag gives 3, which matches menus with bit 2 (value 4) set.
    const std::vector<int> positions{int(it - _menusTags.begin()) + 1};
    return WithTagIndex(MenusAsList(), positions);
}

// Returns menus carrying at least one of the tags. Unknown names are ignored as long as one is
// known; if none is, an error is logged and the result is empty.
std::vector<Menu*> MenuManager::MenusWithTag(const std::vector<std::string>& tags) {
    std::vector<int> positions;
    for (size_t i = 0; i < _menusTags.size(); ++i)
        if (std::find(tags.begin(), tags.end(), _menusTags[i]) != tags.end())
            positions.push_back(int(i) + 1);
    if (positions.empty()) {
        std::string list;
        for (const std::string& t : tags)
            list += (list.empty() ? "" : ", ") + t;
        ih::Log::Error("Unable to find " + list + " tags!");
        return {};
    }
    return WithTagIndex(MenusAsList(), positions);
}

// A created or loaded store takes priority, even with an empty list, then the authored tags, then
// the built-in default. A reference into the store is valid only until the next Create or
// CreateFromLoad.
const std::vector<std::string>& MenuManager::MenusTags() const {
    if (MenuTags* store = MenuTags::Instance()) return store->Tags;
    if (!_menusTags.empty()) return _menusTags;
    return DefaultMenusTags;
}

// --- bulk display ----------------------------------------------------------------------

void MenuManager::HideAllMenusImmediately() {
    for (Menu* m : ShownOrAlmostMenus())
        m->HideImmediately();
}

// Runs the callback once, after every menu that was shown or showing has reported its hide. With
// none to hide it runs at once. Menus already hiding are not waited for.
void MenuManager::HideAllMenus(std::function<void()> callback) {
    const std::vector<Menu*> menus = ShownOrAlmostMenus();
    if (menus.empty()) {
        if (callback) callback();
        return;
    }
    struct Countdown {
        size_t left;
        std::function<void()> callback;
    };
    // The full count is set before the first Hide, so a menu that reports back immediately cannot
    // bring it to zero early. With three menus it goes 3, 2, 1, 0 and only the last report runs
    // the callback. The lambdas share ownership, so the counter outlives this call.
    auto countdown = std::make_shared<Countdown>(Countdown{menus.size(), std::move(callback)});
    for (Menu* m : menus) {
        m->Hide(
            [countdown] {
                if (countdown->left == 0) return;
                if (--countdown->left == 0 && countdown->callback) {
                    // The callback is moved out before it runs, so the shared counter no longer
                    // holds it during the call.
                    auto cb = std::move(countdown->callback);
                    countdown->callback = nullptr;
                    cb();
                }
            },
            nullptr, true);
    }
}

void MenuManager::SetInvisibleMode(bool value) {
    // Repeating the current value does nothing, so menus are not told again.
    if (value == _invisibleMode) return;
    _invisibleMode = value;
    for (Menu* m : InInvisibleModeMenus())
        m->SetInvisibleMode(value);
}

void MenuManager::ClearMenusSequence() {
    _sequence.emplace();
}

void MenuManager::AddInSequence(Menu* menu) {
    if (!_sequence) _sequence.emplace();
    _sequence->push_back(menu);
}

void MenuManager::AddInSequenceById(const std::string& id) {
    Menu* m = FindRegistered(id);
    if (!m) {
        ih::Log::Warning("Unable to find menu named " + id + "!");
        return;
    }
    AddInSequence(m);
}

// Takes the first menu off the queue and shows it. If others remain, the next one is shown when
// this menu starts to hide, so the sequence advances by hiding menus.
void MenuManager::ShowNextMenuInSequence() {
    if (!_sequence || _sequence->empty()) return;
    ih::Ref<Menu> first = _sequence->front();
    // Read before the erase: two or more entries now means at least one is left afterwards.
    const bool more = _sequence->size() >= 2;
    _sequence->erase(_sequence->begin());
    Menu* m = first.Get();
    if (!m) return;
    if (more) {
        // The step may run long after this call, so it holds a reference to the manager and does
        // nothing if the manager is gone.
        ih::Ref<MenuManager> self(this);
        m->Show(std::function<void()>([self] {
            if (self) self->ShowNextMenuInSequence();
        }));
    } else {
        m->Show();
    }
}

// --- blocking and transitions ----------------------------------------------------------

void MenuManager::Block() {
    ++block;
    if (blocker) blocker->SetActive(true);
}

// Input returns only when the last count is given back: from 2, the first call leaves 1 and still
// blocks, the second reaches 0 and unblocks. Force drops all outstanding counts at once.
void MenuManager::Unblock(bool force) {
    --block;
    if (block > 0 && !force) return;
    // Also brings the count back from −1 after a call without a matching Block; otherwise the next
    // Block would reach only 0 and a single Unblock would no longer pair with it.
    block = 0;
    if (blocker) blocker->SetActive(false);
}

void MenuManager::PlayTransition(Menu* menu, ih::Routine routine) {
    if (!menu) return;
    // A menu has at most one transition. The old one is stopped before the new routine starts, so
    // the two never drive the menu together.
    StopTransition(menu);
    const uint64_t key = menu->GetHandle().Packed();
    ih::RoutineHandle handle = StartRoutine(std::move(routine));
    // A transition started by the routine's own first step (a callback that plays another
    // one on the same menu) is the current one; keep it.
    if (!_transitioners.count(key)) _transitioners[key] = handle;
}

void MenuManager::StopTransition(Menu* menu) {
    if (!menu) return;
    auto it = _transitioners.find(menu->GetHandle().Packed());
    if (it == _transitioners.end()) return;
    const ih::RoutineHandle handle = it->second;
    // The entry is removed before the routine is stopped, so a nested call for the same menu finds
    // nothing left to stop.
    _transitioners.erase(it);
    if (handle.IsRunning()) StopRoutine(handle);
    // The stopped transition never reaches its end: its block count comes back here.
    if (menu->_holdsBlock) {
        // Cleared before Unblock so that the same count cannot be returned twice.
        menu->_holdsBlock = false;
        Unblock();
    }
}

// The handle can belong to a transition that has already finished, as finishing does not remove
// the entry here. Check IsRunning before relying on it.
ih::RoutineHandle MenuManager::RunningTransition(Menu* menu) const {
    if (!menu) return {};
    auto it = _transitioners.find(menu->GetHandle().Packed());
    return it == _transitioners.end() ? ih::RoutineHandle{} : it->second;
}

void MenuManager::MenuWasEnabled(Menu* menu) {
    if (UseScreenSpaceCamera && menu && menu->RenderMode() == ih::RenderMode::ScreenSpaceCamera) {
        // Counted before the camera is fetched, because GetScreenSpaceCamera may create it right
        // then and enables it only if the count is above zero.
        ++_screenSpaceMenusShowing;
        if (ScreenSpaceCamera* ui = GetScreenSpaceCamera())
            if (ih::Camera* c = ui->GetCamera()) c->SetEnabled(_screenSpaceMenusShowing > 0);
    }
    OnMenuEnabled.Invoke(menu);
}

void MenuManager::MenuWasDisabled(Menu* menu) {
    if (UseScreenSpaceCamera && menu && menu->RenderMode() == ih::RenderMode::ScreenSpaceCamera) {
        --_screenSpaceMenusShowing;
        if (_screenSpaceMenusShowing <= 0)
            if (ScreenSpaceCamera* ui = m_screenSpaceCamera.Get())
                if (ih::Camera* c = ui->GetCamera()) c->SetEnabled(false);
    }
    OnMenuDisabled.Invoke(menu);
}

// --- shared facilities -----------------------------------------------------------------

ScreenSpaceCamera* MenuManager::GetScreenSpaceCamera() {
    if (!UseScreenSpaceCamera) return nullptr;
    if (!m_screenSpaceCamera && ScreenSpaceCamera::Exists())
        m_screenSpaceCamera = ScreenSpaceCamera::Instance();
    if (!m_screenSpaceCamera && _screenSpaceCameraPrefab) {
        ih::SceneObject* o = ih::Instantiate(*_screenSpaceCameraPrefab);
        if (o) {
            if (ScreenSpaceCamera* s = o->GetComponent<ScreenSpaceCamera>()) {
                std::string name = o->Name();
                if (const auto at = name.find(CLONE); at != std::string::npos)
                    name.erase(at, std::string(CLONE).size());
                o->SetName(name);
                // Must be stored before TryStackScreenSpaceCamera, which reads the camera from
                // this member.
                m_screenSpaceCamera = s;
                TryStackScreenSpaceCamera();
                if (ih::Camera* c = s->GetCamera()) c->SetEnabled(_screenSpaceMenusShowing > 0);
            }
        }
    }
    // There may have been no suitable base camera on an earlier call, so stacking is tried again
    // on each call until it succeeds.
    if (m_screenSpaceCamera && !_screenSpaceCameraStackedIn) TryStackScreenSpaceCamera();
    return m_screenSpaceCamera.Get();
}

// Prefers the main camera if it carries CameraData and is not the UI camera itself; otherwise
// takes the first other camera whose render type is Base. If none fits, nothing is recorded and a
// later call can try again.
void MenuManager::TryStackScreenSpaceCamera() {
    ScreenSpaceCamera* ui = m_screenSpaceCamera.Get();
    if (!ui || _screenSpaceCameraStackedIn) return;
    ih::Camera* uiCamera = ui->GetCamera();
    auto stackOnto = [&](ih::Camera& base) {
        auto* data = base.GetComponent<ih::CameraData>();
        if (!data) return false;
        const ih::Ref<ih::Camera> uiRef(uiCamera);
        // A base camera that already has the UI camera in its stack is only recorded, since a
        // second entry would list the same camera twice.
        if (std::find(data->cameraStack.begin(), data->cameraStack.end(), uiRef) ==
            data->cameraStack.end()) {
            ui->SetOverlay();
            data->cameraStack.push_back(uiRef);
        }
        _screenSpaceCameraStackedIn = &base;
        return true;
    };
    if (ih::Camera* main = ih::Camera::Main();
        main && main != uiCamera && main->GetComponent<ih::CameraData>()) {
        stackOnto(*main);
        return;
    }
    for (ih::Camera* c : ih::FindObjectsOfType<ih::Camera>()) {
        if (c == uiCamera) continue;
        const auto* data = c->GetComponent<ih::CameraData>();
        if (data && data->renderType == ih::CameraRenderType::Base && stackOnto(*c)) return;
    }
}

// Created under the manager on first request and then reused. Returns null when there is no prefab
// or its copy carries no UiCollect.
Animations::UiCollect* MenuManager::GetUiCollect() {
    if (!m_uiCollect && _uiCollectPrefab) {
        if (ih::SceneObject* o = ih::Instantiate(*_uiCollectPrefab, &GetTransform())) {
            o->SetName(UI_COLLECT_NAME);
            m_uiCollect = o->GetComponent<Animations::UiCollect>();
        }
    }
    return m_uiCollect.Get();
}

}  // namespace PallimorTools::Menus
