/*
 * Builds what the menu tests run in: a content folder with menu templates, a manager assembled in
 * code, and probe menus that log events next to hooks. SetUp has to run before a template is
 * looked up, because it points the content root at the test's folder. MakeManager has to run
 * before code that uses the manager field, which is null until then.
 */
#include "PallimorTools/MenuTestSupport.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/storage/Storage.hpp"

#include <filesystem>

IH_TYPE(ih::test::ProbeMenu) {}
IH_TYPE(ih::test::ProbeMenuA) {}
IH_TYPE(ih::test::ProbeMenuB) {}
IH_TYPE(ih::test::ProbeMenuC) {}
IH_TYPE(ih::test::ProbeMenuD) {}

namespace ih::test {

// Events go into the same list as the hooks, so one comparison of the list checks both that they
// fired and in which order.
void ProbeMenu::Awake() {
    events.OnShowStart.Add([this] { calls.push_back("event:ShowStart"); });
    events.OnShowEnd.Add([this] { calls.push_back("event:ShowEnd"); });
    events.OnHideStart.Add([this] { calls.push_back("event:HideStart"); });
    events.OnHideEnd.Add([this] { calls.push_back("event:HideEnd"); });
}

void MenuTest::SetUp() {
    UiTest::SetUp();
    namespace fs = std::filesystem;
    contentRoot = data->File("content");
    fs::create_directories(contentRoot + "/templates");
    fs::create_directories(contentRoot + "/settings");
    // Fonts and sprites are linked, so templates can name the repository's assets while tests
    // write only to their own folders. This overload throws if the link can't be made.
    fs::create_directory_symlink(RepoPath("content/fonts"), contentRoot + "/fonts");
    fs::create_directory_symlink(RepoPath("content/sprites"), contentRoot + "/sprites");
    Content::SetRoot(contentRoot);
    for (const char* name : {"ProbeMenuA", "ProbeMenuB", "ProbeMenuC"})
        WriteTemplate(name, MenuTemplate(name));
}

std::string MenuTest::MenuTemplate(const std::string& menuClass, const std::string& extraMenuFields,
                                   const std::string& canvasFields) {
    // The extra strings are spliced in right after a value with no separator, so a non-empty one
    // has to begin with a comma.
    return R"({ "objects": [ { "name": ")" + menuClass + R"(",
        "components": [ { "type": "Canvas")" +
           canvasFields + R"( }, { "type": "RectTransform" },
                        { "type": ")" +
           menuClass + R"(", "basics": { "Body": "#body" })" + extraMenuFields + R"( } ],
        "children": [ { "id": "body", "name": "Body",
            "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                            { "type": "CanvasGroup" },
                            { "type": "Body", "rectTransform": "#body", "canvasGroup": "#body" } ],
            "children": [ { "name": "Panel", "components": [
                { "type": "RectTransform", "sizeDelta": [200, 100] }, { "type": "Image" } ] } ] } ] } ] })";
}

void MenuTest::WriteTemplate(const std::string& name, const std::string& json) {
    ASSERT_TRUE(Storage::WriteFileAtomic(contentRoot + "/templates/" + name + ".json", json));
}

void MenuTest::WriteSettings(const std::string& name, const std::string& json) {
    ASSERT_TRUE(Storage::WriteFileAtomic(contentRoot + "/settings/" + name + ".json", json));
}

MenuManager& MenuTest::MakeManager(const std::vector<std::string>& templates,
                                   const std::function<void(MenuManager&)>& configure) {
    SceneObject* o = SceneObject::Create("MenuManager");
    // Kept inactive until the template list is filled and configure has run, so that the manager
    // doesn't start up half set.
    o->SetActive(false);
    MenuManager& m = o->AddComponent<MenuManager>();
    for (const std::string& t : templates)
        m._menusPrefabs.push_back(Assets::Template(t));
    if (configure) configure(m);
    o->SetActive(true);
    // Set last, so configure has to use its argument and not this field.
    manager = &m;
    return m;
}

PallimorTools::Menus::Transitions::Fade& MenuTest::MakeFade(const std::string& name, float from,
                                                            float to, float duration) {
    auto& f = MakeAsset<PallimorTools::Menus::Transitions::Fade>(name);
    f._fromAlpha = from;
    f._toAlpha = to;
    f._duration = duration;
    return f;
}

// Returns the component on the template itself, so a change made through it reaches menus created
// afterwards. Null if there is no such template.
Menu* MenuTest::Proto(const std::string& name) {
    SceneObject* t = Assets::Template(name);
    return t ? t->GetComponent<Menu>() : nullptr;
}

}  // namespace ih::test
