/*
 * Checks the shipped framework settings, the reading of build-type flags, and how a ModuleLoader
 * turns modules into scene objects. The settings are read through static getters backed by
 * singletons, so these must be loaded or registered before a value is compared. The loader tests
 * point the content root at a fixture folder, build modules in code or from JSON, and count the
 * ServiceHost roots left in the active scene. Which modules load depends on the running build
 * type, which the first test pins to SoftLaunch.
 */
#include "core/Singleton.hpp"
#include "framework/BuildSetting.hpp"
#include "framework/FrameworkSettings.hpp"
#include "levels/ContentData.hpp"
#include "levels/LevelSequence.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

using namespace PallimorFramework;
using PallimorTools::Core::BuildHelpers::BuildSetting;

class FrameworkSettingsTest : public EngineTest {};

TEST_F(FrameworkSettingsTest, ShippedSettingsLoadBeforeTheFirstScene) {
    PallimorTools::Core::DesignPatterns::LoadSettingsSingletons();
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
    ASSERT_NE(FrameworkSettings::Instance(), nullptr);
    ASSERT_NE(SaveMaster::Instance(), nullptr);
    ASSERT_NE(BuildSetting::Instance(), nullptr);
    ASSERT_NE(ScriptingSymbolManaged::Instance(), nullptr);

    EXPECT_EQ(FrameworkSettings::TargetFrameRate(), 60);
    EXPECT_EQ(FrameworkSettings::ScreenSleepMode(), -1);
    ASSERT_NE(FrameworkSettings::StarterModuleConfig(), nullptr);
    ASSERT_NE(FrameworkSettings::AnalyticsSettings(), nullptr);
    EXPECT_TRUE(FrameworkSettings::AnalyticsSettings()->SendFpsEvents());
    EXPECT_FALSE(FrameworkSettings::AnalyticsSettings()->LogEventsSentInEditor());
    ASSERT_NE(FrameworkSettings::SceneSettings(), nullptr);
    auto* sequence = FrameworkSettings::SceneSettings()->LevelSequence();
    ASSERT_NE(sequence, nullptr);
    // GetLevel hands back a more general type, so the cast checks the concrete one and gives
    // access to its id and scene reference. The ASSERT ends the test on null, before the lines
    // below would dereference it.
    auto* level = dynamic_cast<PallimorTools::LoaderManager::SceneData*>(sequence->GetLevel(0));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Id(), "Level_1");
    EXPECT_EQ(level->_sceneReference.sceneBuildIndex, 1);
    // Compares pointers, not ids: index 5 has to give the very object that index 0 gave.
    EXPECT_EQ(sequence->GetLevel(5), level) << "one level, played again and again";

    EXPECT_EQ(BuildSetting::Instance()->BuildType(), BuildTypes::SoftLaunch);
    EXPECT_EQ(BuildSetting::RunningPlatform(), BuildSetting::Instance()->Platform());
    EXPECT_EQ(std::string(FrameworkVersion::VERSION), "3.0.8");
    EXPECT_EQ(std::string(BuildSetting::SymbolPrefix), "PALLIMORBUILD_");
}

TEST_F(FrameworkSettingsTest, FrameRateAndSleepValues) {
    // The last row casts the raw numbers 7 and 9 and expects the same 30 and -2 as the row for
    // Fps30 and SystemSettings.
    struct Case {
        TargetFramerate rate;
        ScreenSleepTimeout sleep;
        int fps, timeout;
    } cases[] = {{TargetFramerate::Fps60, ScreenSleepTimeout::NeverSleep, 60, -1},
                 {TargetFramerate::Fps30, ScreenSleepTimeout::SystemSettings, 30, -2},
                 {TargetFramerate(7), ScreenSleepTimeout(9), 30, -2}};
    // The asset store takes the object over from the unique_ptr; the raw pointer is kept only to
    // edit its fields in the loop.
    auto* settings = static_cast<FrameworkSettings*>(engine->GetService<AssetStore>().Register(
        "Framework", std::make_unique<FrameworkSettings>()));
    settings->Initialize();
    for (const Case& c : cases) {
        // The fields change after Initialize and are read back at once, so the getters must work
        // from the current values and not from a result stored earlier.
        settings->targetFramerate = c.rate;
        settings->screenSleepMode = c.sleep;
        EXPECT_EQ(FrameworkSettings::TargetFrameRate(), c.fps);
        EXPECT_EQ(FrameworkSettings::ScreenSleepMode(), c.timeout);
    }
}

TEST_F(FrameworkSettingsTest, BuildTypeFlagsReadFromNamesAndNumbers) {
    // Names joined by a bar are combined: SoftLaunch alone is 4, with Launch it is 12. Spaces
    // around the bar are accepted, and a plain number is taken as the mask itself. An unknown
    // name, nothing after the last bar, or a boolean makes the read fail.
    struct Case {
        Json value;
        bool ok;
        int flags;
    } cases[] = {{"SoftLaunch", true, 4},
                 {"SoftLaunch|Launch", true, 12},
                 {"All | Development", true, 3},
                 {12, true, 12},
                 {"Beta", false, 0},
                 {"SoftLaunch|", false, 0},
                 {true, false, 0}};
    for (const Case& c : cases) {
        // A new module and reader for each row, so that neither flags nor an error from one row
        // can reach the next.
        Module m;
        JsonReader r("case");
        EXPECT_EQ(FromJson(m, Json{{"_buildTypeActivation", c.value}}, r), c.ok) << c.value.dump();
        if (c.ok) {
            EXPECT_EQ(int(m._buildTypeActivation), c.flags) << c.value.dump();
        }
    }
}

class ModuleLoaderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The base set-up has to run first. Assets::Template looks up ServiceHost under this root,
        // so Make depends on it.
        Content::SetRoot(RepoPath("tests/fixtures/framework"));
    }
    Module Make(bool include, BuildType types) {
        Module m;
        m._include = include;
        m._prefab = Assets::Template("ServiceHost");
        m._buildTypeActivation = types;
        return m;
    }
    // Counts roots only, and leaves out those already marked for destruction, so a host that has
    // been unloaded but still waits for the end of its frame does not count.
    size_t Hosts() {
        size_t n = 0;
        Scene* s = engine->Scenes().ActiveScene();
        for (size_t i = 0; i < s->RootCount(); ++i)
            n += s->GetRoot(i).Name() == "ServiceHost" && !s->GetRoot(i).IsDestroyPending();
        return n;
    }
};

TEST_F(ModuleLoaderTest, ModulesFollowTheSoftLaunchBuild) {
    // All enables a module only when it stands alone: All | Development is 3, which lacks the
    // SoftLaunch bit 4, so that row is off. Without include, neither All nor SoftLaunch helps.
    struct Case {
        bool include;
        BuildType types;
        bool enabled;
    } cases[] = {
        {true, BuildType::All, true},
        {true, BuildType::SoftLaunch, true},
        {true, BuildType::SoftLaunch | BuildType::Launch, true},
        {true, BuildType::Development, false},
        {true, BuildType::Launch | BuildType::UA, false},
        {true, BuildType::All | BuildType::Development, false},
        {false, BuildType::All, false},
        {false, BuildType::SoftLaunch, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.include, c.types).ShouldBeEnabled(), c.enabled);

    std::vector<Module> modules;
    for (const Case& c : cases)
        modules.push_back(Make(c.include, c.types));
    ModuleLoader loader(modules);
    loader.LoadAll();
    // The three enabled rows come first in the table, so three hosts appear and index 3 has no
    // object to return.
    EXPECT_EQ(Hosts(), 3u);
    EXPECT_EQ(loader.LoadedCount(), 3u);
    ASSERT_NE(loader.LoadedObject(0), nullptr);
    EXPECT_EQ(loader.LoadedObject(0)->GetScene(), engine->Scenes().ActiveScene());
    EXPECT_EQ(loader.LoadedObject(0)->GetTransform().ChildCount(), 1u);
    EXPECT_EQ(loader.LoadedObject(3), nullptr);
}

TEST_F(ModuleLoaderTest, LoadAllOnceUntilUnloaded) {
    ModuleLoader loader({Make(true, BuildType::All), Make(true, BuildType::SoftLaunch)});
    loader.LoadAll();
    // Already loaded, so this call must add nothing: two modules, still two hosts.
    loader.LoadAll();
    EXPECT_EQ(Hosts(), 2u);
    EXPECT_TRUE(loader.IsLoaded());
    loader.UnloadAll();
    EXPECT_FALSE(loader.IsLoaded());
    Step();
    EXPECT_EQ(Hosts(), 0u);
    loader.LoadAll();
    EXPECT_EQ(Hosts(), 2u);
}

TEST_F(ModuleLoaderTest, AModuleWithoutATemplateIsSkipped) {
    // A default module has no template but does get as far as the template check, which logs the
    // error. The module after it must still load.
    Module empty;
    ModuleLoader loader({empty, Make(true, BuildType::All)});
    loader.LoadAll();
    EXPECT_EQ(Hosts(), 1u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "no template"));
}

TEST_F(ModuleLoaderTest, ConfigReadsFromContent) {
    auto config = std::make_unique<AppStartConfig>();
    JsonReader r("config");
    ASSERT_TRUE(FromJson(*config, Json::parse(R"({"_modules":[{"_prefab":"@templates/ServiceHost",
                             "_buildTypeActivation":"SoftLaunch|Launch"},{"_include":false,
                             "_prefab":"@templates/ServiceHost"}]})"),
                         r))
        << r.Error();
    // Both entries stay in the config; the loader is what drops the excluded one. The first entry
    // does not mention _include, so the default has to let it load.
    ASSERT_EQ(config->Modules().size(), 2u);
    ModuleLoader loader(config->Modules());
    loader.LoadAll();
    EXPECT_EQ(Hosts(), 1u);
}

}  // namespace
}  // namespace ih::test
