/*
 * Loads JSON scenes, templates and settings assets through the asset layer and checks either the
 * object graph that results or the text of the error. Two small classes registered with the
 * reflection system give the JSON fields to bind: one is a component that points at other objects
 * and at settings, the other is the settings asset. The fixture starts the engine first and then
 * points the content root at the repository's test content, which the scene and template tests
 * read. Bad input is written to the fixture's data folder instead, and the corpus test moves the
 * content root there as well.
 */
#include "platform/assets/Assets.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <filesystem>

namespace ih::test {
namespace {

class ProbeSettings : public SettingsAsset {
    IH_CLASS(ProbeSettings, SettingsAsset)
public:
    float speed = 1;
    std::vector<std::string> names;
};

// Each field covers one way of binding: a plain value, a reference to a component, a reference to
// an object, and two pointers to settings.
class ContentProbe : public Component {
    IH_CLASS(ContentProbe, Component)
public:
    int amount = 0;
    Ref<ContentProbe> other;
    Ref<SceneObject> self;
    ProbeSettings* settings = nullptr;
    ProbeSettings* inline_ = nullptr;
    // Copies amount at the moment of Awake, so a test can tell whether the fields were filled in
    // before or after it. The -1 marks a probe that has not awoken, which a default amount of 0
    // could not.
    int awokenAmount = -1;
    void Awake() override { awokenAmount = amount; }
};

}  // namespace
}  // namespace ih::test

IH_TYPE(ih::test::ProbeSettings) {
    t.Field("speed", &ih::test::ProbeSettings::speed);
    t.Field("names", &ih::test::ProbeSettings::names);
}
// The strings are the keys the content uses, so renaming one breaks the fixtures. awokenAmount is
// left unregistered, so that Awake stays its one writer.
IH_TYPE(ih::test::ContentProbe) {
    using P = ih::test::ContentProbe;
    t.Field("amount", &P::amount);
    t.Field("other", &P::other);
    t.Field("self", &P::self);
    t.Field("settings", &P::settings);
    t.Field("inline", &P::inline_);
}

namespace ih::test {
namespace {

class ContentTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Content::SetRoot(RepoPath("tests/fixtures/content"));
    }
    // Searches the loaded scenes in index order and returns the first root with this name, or null
    // if no scene has one. Children are reached through their parent's transform instead, as with
    // "Eye" below.
    SceneObject* Root(std::string_view name) {
        for (size_t i = 0; i < engine->Scenes().SceneCount(); ++i)
            if (auto* o = engine->Scenes().GetScene(i).FindRoot(name)) return o;
        return nullptr;
    }
};

TEST_F(ContentTest, SceneLoadsObjectsComponentsAndReferences) {
    std::string error;
    Scene* s = Assets::LoadScene(0, Assets::LoadSceneMode::Single, error);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(s->Name(), "Start");
    EXPECT_EQ(engine->Scenes().ActiveScene(), s);
    SceneObject* a = Root("A");
    SceneObject* b = Root("B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Layer(), 8);
    // Looking along +x shows that the rotation was applied; the tolerance absorbs float rounding.
    EXPECT_NEAR(a->GetTransform().Forward().x, 1, 1e-4);
    EXPECT_FALSE(b->ActiveSelf());
    auto* pa = a->GetComponent<ContentProbe>();
    auto* pb = b->GetComponent<ContentProbe>();
    EXPECT_EQ(pa->awokenAmount, 10);  // fields are set before Awake
    EXPECT_EQ(pa->other.Get(), pb);   // "#b" names an object: its component of the field's type
    // The two probes refer to each other, so whichever is built first names one that does not
    // exist yet. References can therefore be resolved only once both objects are there. B is also
    // inactive and its probe disabled, and neither keeps it from being a target.
    EXPECT_EQ(pb->other.Get(), pa);
    EXPECT_FALSE(pb->IsEnabled());
    ASSERT_NE(pa->inline_, nullptr);
    // The class default is 1, so a 9 must have come from the content.
    EXPECT_EQ(pa->inline_->speed, 9);
}

TEST_F(ContentTest, TemplatesAreCopiedWithOverridesAndTheirOwnReferences) {
    std::string error;
    ASSERT_NE(Assets::LoadScene(0, Assets::LoadSceneMode::Single, error), nullptr) << error;
    SceneObject* t = Root("FromTemplate");
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->GetTransform().Position().x, 5, 1e-5);
    auto* rootProbe = t->GetComponent<ContentProbe>();
    EXPECT_EQ(rootProbe->self.Get(), t);  // "#root" inside the template points at the copy
    ASSERT_NE(rootProbe->settings, nullptr);
    // The default is 1 here too, and 2.5 has an exact float form, so plain equality is enough.
    EXPECT_EQ(rootProbe->settings->speed, 2.5f);
    EXPECT_EQ(rootProbe->settings->names, (std::vector<std::string>{"a", "b"}));
    auto* eye = t->GetTransform().Find("Eye")->Owner().GetComponent<ContentProbe>();
    EXPECT_EQ(eye->amount, 99);
    // Eye is a child, yet its self is the root of the copy: ids inside a template resolve within
    // the copy that holds them.
    EXPECT_EQ(eye->self.Get(), t);
    // A reference may also leave the copy and reach an object of the surrounding scene.
    EXPECT_EQ(eye->other.Get(), Root("B")->GetComponent<ContentProbe>());
    // The prototype itself is never awoken.
    SceneObject* proto = Assets::Template("Probe");
    EXPECT_TRUE(proto->IsPrototype());
    EXPECT_FALSE(proto->GetComponent<ContentProbe>()->HasAwoken());
    // The four are the probes on A, B, FromTemplate and its Eye. B counts although it is inactive,
    // while the prototype's own probe, which would make a fifth, must stay out of the search.
    EXPECT_EQ(FindObjectsOfType<ContentProbe>(true).size(), 4u);
}

// The second text is a part of the expected message, not the whole of it.
struct BadContent {
    const char* json;
    const char* expected;
};

class ContentBadInput : public ContentTest, public ::testing::WithParamInterface<BadContent> {};

// Writes the JSON to a real file and loads it into an empty scene. The path and the expected text
// are searched for separately, so the wording between them is free to change.
TEST_P(ContentBadInput, StopsWithOneErrorNamingFileAndPath) {
    const std::string path = data->File("bad.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, GetParam().json));
    std::string error;
    Scene& scene = engine->Scenes().CreateScene("Bad", 7);
    EXPECT_FALSE(Assets::LoadObjectsInto(path, scene, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
    // A failed load must leave nothing behind. With the duplicate id, for example, objects[0] is
    // fine by itself and still may not remain in the scene.
    EXPECT_EQ(scene.RootCount(), 0u);
}

// Paths count from zero and point at the value that broke the rule, so the repeated id is reported
// at objects[1], not at objects[0]. For an error inside a referenced settings asset, the message
// names that asset's file as well as the scene file, since the test looks for both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentBadInput,
    ::testing::Values(
        BadContent{R"({"objects":[{"components":[{"type":"NoSuchThing"}]}]})",
                   "at objects[0].components[0].type: unknown component class \"NoSuchThing\""},
        BadContent{R"({"objects":[{"components":[{"type":"ContentProbe","amount":"ten"}]}]})",
                   "at objects[0].components[0].amount: expected an integer, found a string"},
        BadContent{
            R"({"objects":[{"children":[{"components":[{"type":"ContentProbe","other":"#nobody"}]}]}]})",
            "at objects[0].children[0].components[0].other: no object or component with id "
            "\"nobody\""},
        BadContent{R"({"objects":[{"id":"x"},{"id":"x"}]})",
                   "at objects[1].id: the id \"x\" is used twice"},
        BadContent{R"({"objects":[{"position":[1,2]}]})",
                   "at objects[0].position: expected an array of 3 numbers"},
        BadContent{R"({"objects":[{"template":"@templates/Missing"}]})",
                   "template \"Missing\" not found"},
        BadContent{R"({"objects":[{"template":"@templates/../../etc"}]})", "invalid template name"},
        BadContent{
            R"({"objects":[{"components":[{"type":"ContentProbe","settings":"@settings/WrongType"}]}]})",
            "WrongType.json: at speed: expected a number"},
        // A number is no reference in a file: it would bind whatever object holds that handle.
        BadContent{R"({"objects":[{"components":[{"type":"ContentProbe","other":4294967297}]}]})",
                   "at objects[0].components[0].other: expected a reference"},
        BadContent{R"({"objects":[{"layer":40}]})",
                   "at objects[0].layer: expected a layer from 0 to 31"},
        BadContent{R"({"objects":{}})", "at objects: expected an array of objects"},
        BadContent{R"({"objects":[)", "not valid JSON"}));

// Every parsing case of the JSON test suite, as a scene file and as a settings asset: a
// valid load or a clear error, never a crash or a hang.
TEST_F(ContentTest, JsonTestSuiteGivesALoadOrAClearError) {
    const std::string corpus = RepoPath("tests/fixtures/json-test-suite/test_parsing");
    ASSERT_TRUE(Storage::DirectoryExists(corpus)) << corpus;
    const std::string settingsDir = data->File("content/settings");
    ASSERT_TRUE(Storage::CreateDirectories(settingsDir));
    // The root has to move before the first settings lookup below, because the assets are written
    // under this folder.
    Content::SetRoot(data->File("content"));
    int files = 0, loaded = 0;
    for (const std::string& f : Storage::ListFiles(corpus, ".json")) {
        ++files;
        std::string text;
        ASSERT_TRUE(Storage::ReadFile(f, text));
        const std::string name = std::filesystem::path(f).filename().string();
        std::string error;
        Scene& scene = engine->Scenes().CreateScene("corpus", 9);
        const bool ok = Assets::LoadObjectsInto(f, scene, error);
        if (ok) {
            ++loaded;
        } else {
            EXPECT_FALSE(error.empty()) << name;
        }
        // In the suite's naming, a leading n marks text that a parser must reject. Valid JSON is
        // often no scene, so the other files may fail too, as long as they give an error.
        if (name[0] == 'n') {
            EXPECT_FALSE(ok) << name;
        }
        // Each round creates a scene with the same name and number, so the last one is unloaded
        // first.
        engine->Scenes().UnloadScene(scene);
        // A name of its own for each file (case1, case2 and so on) keeps a lookup from meeting an
        // asset loaded in an earlier round.
        const std::string asset = "case" + std::to_string(files);
        ASSERT_TRUE(
            Storage::WriteFileAtomic(Storage::JoinPath(settingsDir, asset + ".json"), text));
        SettingsAsset* a = engine->GetService<AssetStore>().Settings(asset, error);
        if (!a) {
            EXPECT_FALSE(error.empty()) << name;
        }
    }
    // Without this, an empty or cut-down corpus folder would pass with next to nothing checked.
    EXPECT_GT(files, 300);
}

}  // namespace
}  // namespace ih::test
