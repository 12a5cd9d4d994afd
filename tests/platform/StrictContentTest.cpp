/*
 * Checks that content files are read strictly, with errors that name the file and the place in it,
 * while saves tolerate keys they do not know. Two small described types serve as the targets, and
 * the fixture gives each test an empty content folder of its own to fill with scenes, settings and
 * templates. The first test loads one faulty scene after another and compares the errors. The
 * later ones call the JSON reader directly, send each described type that can be created through a
 * write and read, and finally load the repository's real content.
 */
#include "platform/assets/Assets.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <filesystem>

namespace ih::test {
namespace {

class StrictSettings : public SettingsAsset {
    IH_CLASS(StrictSettings, SettingsAsset)
public:
    float speed = 1;
};

class StrictProbe : public Component {
    IH_CLASS(StrictProbe, Component)
public:
    int amount = 0;
    Vec2 offset{0, 0};
    // Filled either from a reference such as "@settings/Fast" or from an object written in place.
    // The probe does not free it.
    StrictSettings* settings = nullptr;
};

}  // namespace
}  // namespace ih::test

// The string is the key used in JSON. A key that is not described is an error in a strict read and
// is skipped in a lenient one.
IH_TYPE(ih::test::StrictSettings) {
    t.Field("speed", &ih::test::StrictSettings::speed);
}
IH_TYPE(ih::test::StrictProbe) {
    using P = ih::test::StrictProbe;
    t.Field("amount", &P::amount);
    t.Field("offset", &P::offset);
    t.Field("settings", &P::settings);
}

namespace ih::test {
namespace {

namespace fs = std::filesystem;

class StrictContentTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _root = std::make_unique<TempDir>();
        // The folders must exist before Write is used, since an atomic write does not create them.
        fs::create_directories(_root->File("scenes"));
        fs::create_directories(_root->File("settings"));
        fs::create_directories(_root->File("templates"));
        Content::SetRoot(_root->Path());
    }
    // A failed ASSERT leaves only this helper, not the calling test; the test is marked as failed
    // but runs on.
    void Write(const std::string& file, const std::string& text) {
        ASSERT_TRUE(Storage::WriteFileAtomic(_root->File(file), text));
    }

    std::unique_ptr<TempDir> _root;
};

TEST_F(StrictContentTest, UnknownKeysWrongTypesAndMisspeltClassesNameTheFileAndPath) {
    Write("settings/Fast.json", R"({"type": "StrictSettings", "speed": 3})");
    // Wrong on purpose: the error must appear when a scene refers to this file, and must name this
    // file and not the scene.
    Write("settings/Typo.json", R"({"type": "StrictSettings", "sped": 3})");
    Write("templates/Probe.json", R"({"objects": [{"name": "P", "children": [{"name": "C",
        "components": [{"type": "StrictProbe"}]}]}]})");
    const struct {
        const char* scene;
        // Only a part of the message, so a row may leave out the file name. Indices count from 0:
        // in the first row the second child's second component is children[1].components[1].
        const char* expected;  // in the error
    } cases[] = {
        {R"({"objects": [{"name": "A", "children": [{"name": "B"}, {"name": "C",
             "components": [{"type": "StrictProbe"}, {"type": "StrictProbe", "_joystik": 1}]}]}]})",
         "scenes/0_Case.json: at objects[0].children[1].components[1]: unknown key \"_joystik\""},
        {R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})",
         "0_Case.json: at objects[0]: unknown key \"positon\" (did you mean \"position\"?)"},
        {R"({"objets": []})", "0_Case.json: at (top level): unknown key \"objets\""},
        {R"({"objects": [{"components": [{"type": "StrictPrboe"}]}]})",
         "at objects[0].components[0].type: unknown component class \"StrictPrboe\""},
        {R"({"objects": [{"components": [{"type": "StrictProbe", "amount": "3"}]}]})",
         "at objects[0].components[0].amount: expected an integer, found a string"},
        {R"({"objects": [{"components": [{"type": "StrictProbe", "offset": {"x": 1, "t": 2}}]}]})",
         "at objects[0].components[0].offset: unknown key \"t\""},
        {R"({"objects": [{"template": "@templates/Probe",
             "override": [{"path": "C", "type": "StrictProbe", "amout": 2}]}]})",
         "at objects[0].override[0]: unknown key \"amout\""},
        {R"({"objects": [{"components": [{"type": "StrictProbe",
             "settings": {"type": "StrictSettings", "speeed": 2}}]}]})",
         "at objects[0].components[0].settings: unknown key \"speeed\""},
        {R"({"objects": [{"components": [{"type": "StrictProbe", "settings": "@settings/Typo"}]}]})",
         "settings/Typo.json: at (top level): unknown key \"sped\" (did you mean \"speed\"?)"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same scene file, so every load has to read it from disk again
        // and not reuse an earlier result.
        Write("scenes/0_Case.json", c.scene);
        std::string error;
        EXPECT_EQ(Assets::LoadScene(0, Assets::LoadSceneMode::Single, error), nullptr) << c.scene;
        // The scene and the full message are printed on failure, because the cases carry no names.
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.scene << "\n" << error;
    }
    // The same keys spelt right load.
    Write("scenes/0_Case.json", R"({"objects": [{"name": "A", "position": [0, 0, 0],
        "components": [{"type": "StrictProbe", "id": "p", "enabled": true, "amount": 2,
                        "offset": {"x": 1}, "settings": "@settings/Fast"}]},
        {"template": "@templates/Probe", "override": [{"path": "C", "type": "StrictProbe",
                                                      "id": "c", "amount": 5}]}]})");
    std::string error;
    ASSERT_NE(Assets::LoadScene(0, Assets::LoadSceneMode::Single, error), nullptr) << error;
}

TEST_F(StrictContentTest, SaveReadsStayLenient) {
    StrictSettings s;
    const Json json = {{"speed", 4}, {"retired", true}};
    // A reader is lenient unless told otherwise: "speed" is taken and "retired" is passed over.
    JsonReader lenient("save");
    EXPECT_TRUE(FromJson(s, json, lenient)) << lenient.Error();
    EXPECT_EQ(s.speed, 4);
    JsonReader strict("content");
    // The same JSON and type now fail, so this flag alone makes the difference. The name given to
    // the reader opens the error text.
    strict.strict = true;
    EXPECT_FALSE(FromJson(s, json, strict));
    EXPECT_EQ(strict.Error(), "content: at (top level): unknown key \"retired\"");
}

// Every described type, default-constructed, written, read back and written again gives
// the same JSON: each codec reads what it writes.
TEST_F(StrictContentTest, EveryDescribedTypeReadsBackWhatItWrites) {
    JsonWriter w;
    w.includeContentFields = true;
    size_t checked = 0;
    for (const TypeInfo* type : TypeRegistry::All()) {
        // A type without a factory cannot be default-constructed here and is left out; it is not
        // counted either.
        if (!type->createValue) continue;
        std::shared_ptr<void> first = type->createValue();
        std::shared_ptr<void> second = type->createValue();
        Json written = Json::object();
        WriteFields(*type, first.get(), written, w);
        JsonReader r(type->fullName);
        // Strict reading turns a key that is written but not known to the reader into a failure,
        // where a lenient read would hide it.
        r.strict = true;
        ASSERT_TRUE(ReadFields(*type, second.get(), written, r)) << r.Error();
        Json again = Json::object();
        WriteFields(*type, second.get(), again, w);
        // The texts are compared, not the objects, as the values are held as void and have no
        // common equality. A mismatch does not stop the loop, so one run lists all types that
        // differ.
        EXPECT_EQ(DumpJson(written), DumpJson(again)) << type->fullName;
        ++checked;
    }
    // Guards against passing with an empty or half-filled registry, where the loop would have
    // little to check.
    EXPECT_GT(checked, 100u);
}

// Every shipped settings asset, template and scene reads strictly, with nothing logged
// above info.
TEST_F(StrictContentTest, EveryShippedContentFileLoadsWithoutAWarning) {
    // Replaces the empty temporary root that SetUp installed.
    Content::SetRoot(RepoPath("content"));
    auto names = [](const std::string& folder) {
        std::vector<std::string> out;
        for (const std::string& f : Storage::ListFiles(RepoPath("content/" + folder), ".json"))
            out.push_back(fs::path(f).stem().string());
        return out;
    };
    auto& store = engine->GetService<AssetStore>();
    size_t files = 0;
    for (const std::string& name : names("settings")) {
        std::string error;
        EXPECT_NE(store.Settings(name, error), nullptr) << error;
        ++files;
    }
    for (const std::string& name : names("templates")) {
        std::string error;
        EXPECT_NE(store.Template(name, error), nullptr) << error;
        ++files;
    }
    for (const std::string& f : Storage::ListFiles(RepoPath("content/scenes"), ".json")) {
        Json json;
        std::string error;
        ASSERT_TRUE(Assets::ReadJsonFile(f, json, error)) << error;
        // The built objects belong to this vector and are destroyed before the next file is read,
        // so scenes do not pile up.
        std::vector<std::unique_ptr<SceneObject>> roots;
        EXPECT_TRUE(Assets::BuildObjects(json, f, roots, error)) << error;
        ++files;
    }
    // With a wrong path the lists would be empty and every loop would pass; this count catches
    // that.
    EXPECT_GT(files, 50u);
    // A file can load and still log a complaint, so the log is checked besides the results.
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
}

}  // namespace
}  // namespace ih::test
