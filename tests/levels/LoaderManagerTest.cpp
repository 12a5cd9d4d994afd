/*
 * Drives a LoaderManager through loading and unloading scene and template contents, from the
 * request to its callbacks and the list of loaded copies. The fixture puts the loader on its own
 * object and builds content assets from JSON fields. A template load without progress finishes
 * inside Load, while scene loads need engine steps, so those tests step until the finish callback
 * has set a captured pointer. A finished load hands out a copy of the asset, and Unload takes that
 * copy, not the asset.
 */
#include "framework/CoroutineService.hpp"
#include "levels/BasicSceneLevel.hpp"
#include "levels/LevelProbe.hpp"
#include "levels/LoaderManager.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::LoaderManager;

class LoaderManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Set before a test makes its assets, since their template references and scenes come from
        // this fixture folder.
        Content::SetRoot(RepoPath("tests/fixtures/levels"));
        // The counters are static and outlive a test, so counts from an earlier one would
        // otherwise carry over.
        LevelProbe::Reset();
        SceneObject* o = SceneObject::Create("Loader");
        loader = &o->AddComponent<LoaderManager>();
    }

    // A content asset registered under `name`, with `fields` read onto it.
    template <class T>
    T* Asset(const std::string& name, const Json& fields) {
        // The fields are read before the asset is registered, as ownership then moves to the store
        // and the caller gets a plain pointer. A failed read is only an EXPECT: it marks the test
        // as failed but still registers the asset.
        auto made = std::make_unique<T>();
        JsonReader r(name);
        EXPECT_TRUE(FromJson(*made, fields, r)) << r.Error();
        return static_cast<T*>(engine->GetService<AssetStore>().Register(name, std::move(made)));
    }
    SceneData* Scene(const std::string& name, int index,
                     LoadingMode mode = LoadingMode::AlwaysUnloadBefore,
                     Json extra = Json::object()) {
        Json fields = {{"_unloadMode", int(mode)},
                       {"_sceneReference", {{"sceneBuildIndex", index}}}};
        // Keys in `extra` are added, or replace those above as a whole: passing a
        // `_sceneReference` would drop the build index set here.
        fields.update(extra);
        return Asset<SceneData>(name, fields);
    }
    PrefabData* Prefab(const std::string& name,
                       LoadingMode mode = LoadingMode::AlwaysUnloadBefore) {
        return Asset<PrefabData>(
            name, {{"_unloadMode", int(mode)}, {"_prefabRef", "@templates/LevelPrefab"}});
    }
    // Counts open scenes, not assets, so two copies of one level give 2. The comparison adds 0 or
    // 1 for each scene.
    size_t ScenesWithIndex(int index) {
        size_t n = 0;
        for (size_t i = 0; i < engine->Scenes().SceneCount(); ++i)
            n += engine->Scenes().GetScene(i).BuildIndex() == index;
        return n;
    }
    // Takes the pointer by reference, so it sees the value that the finish callback writes during
    // the steps. The limit makes a load that never finishes fail the test instead of hanging it.
    bool Loaded(ContentData*& out) {
        return StepUntil([&] { return out != nullptr; }, 120);
    }

    // Belongs to its scene object, so it dangles once a test destroys that object.
    LoaderManager* loader = nullptr;
};

TEST_F(LoaderManagerTest, TemplateContentWithoutProgressFinishesInsideLoad) {
    PrefabData* data = Prefab("Camp");
    ContentData* finished = nullptr;
    bool started = false;
    loader->Load(
        data, [&] { started = true; }, nullptr, [&](ContentData* d) { finished = d; });
    EXPECT_TRUE(started);
    // No step has run since Load, so the callback must have come from within the call.
    ASSERT_NE(finished, nullptr);
    EXPECT_NE(finished, data) << "the loader works on a copy";
    EXPECT_EQ(finished->Id(), "Camp") << "the copy keeps the asset's name";
    ASSERT_TRUE(finished->Content);
    EXPECT_EQ(finished->Content->ContentData, finished);
    EXPECT_TRUE(finished->Content->IsActivated);
    EXPECT_EQ(finished->Content->Owner().Name(), "LevelPrefab");
    EXPECT_EQ(finished->Content->GetTransform().Parent(), &loader->PrefabsTransform());
    EXPECT_EQ(loader->GetAllLoadedLevelData(), std::vector<ContentData*>{finished});
    EXPECT_EQ(LevelProbe::awoken, 1);

    // Taken before Unload, which destroys the copy; `finished` must not be read after that.
    Ref<PallimorTools::LoaderManager::Content> content = finished->Content;
    std::string unloaded;
    loader->Unload(finished, [&](const std::string& id) { unloaded = id; });
    EXPECT_EQ(unloaded, "Camp");
    EXPECT_TRUE(loader->GetAllLoadedLevelData().empty());
    EXPECT_EQ(content->ContentData, nullptr) << "the content forgets its destroyed copy";
    // The copy goes at once, but the content's object lasts until the next step; only then does
    // the reference turn false.
    Step();
    EXPECT_FALSE(content);
}

TEST_F(LoaderManagerTest, CustomPrefabsParent) {
    SceneObject* parent = SceneObject::Create("Levels");
    JsonReader r;
    ASSERT_TRUE(FromJson(*loader, Json{{"_useCustomPrefabsParent", true}}, r));
    // "#id" references only exist in content files; set the parent field through a handle.
    Json j = Json::object();
    j["_prefabsParent"] = parent->GetTransform().GetHandle().Packed();
    // The parent is written above as a packed number, so handle reading is switched on before this
    // second read.
    r.handles = true;
    ASSERT_TRUE(FromJson(*loader, j, r));
    ContentData* finished = nullptr;
    loader->Load(Prefab("Camp"), nullptr, nullptr, [&](ContentData* d) { finished = d; });
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->Content->GetTransform().Parent(), &parent->GetTransform());
}

TEST_F(LoaderManagerTest, SceneContentFinishesWhenTheSceneIsReadyWithoutProgress) {
    SceneData* data = Scene("LevelA", 1);
    ContentData* finished = nullptr;
    // Load gets no progress callback here, which is what frees it from the minimum delay that the
    // next test measures.
    const int64_t startFrame = engine->GetTime().frameCount;
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { finished = d; });
    ASSERT_TRUE(Loaded(finished));
    EXPECT_LE(engine->GetTime().frameCount - startFrame, 5) << "no minimum duration";
    auto* level = dynamic_cast<Game::BasicSceneLevel*>(finished->Content.Get());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Owner().Name(), "LevelA");
    EXPECT_TRUE(level->IsActivated);
    EXPECT_EQ(level->ContentData, finished);
    EXPECT_TRUE(static_cast<SceneData*>(finished)->IsLoaded());
}

TEST_F(LoaderManagerTest, ProgressIsReportedAndLastsAtLeastTheMinimumDelay) {
    SceneData* data = Scene("LevelA", 1);
    std::vector<float> progress;
    std::vector<double> times;
    double finishedAt = -1;
    ContentData* finished = nullptr;
    const double start = engine->GetTime().time;
    loader->Load(
        data, nullptr,
        [&](float p) {
            progress.push_back(p);
            times.push_back(engine->GetTime().time);
        },
        [&](ContentData* d) {
            finished = d;
            finishedAt = engine->GetTime().time;
        });
    ASSERT_TRUE(Loaded(finished));
    // The small tolerance absorbs rounding, as the constant is converted to double and compared
    // with a difference of two times.
    EXPECT_GE(finishedAt - start, double(SceneData::MIN_DELAY_TO_LOAD) - 1e-6);
    // An ASSERT, because the checks below read the first, second and last entries.
    ASSERT_GE(progress.size(), 10u) << "every frame of the minimum delay";
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The platform's second value of 0.3 reaches the caller as 0.3 / 0.9, about 0.333; its 0.9
    // would become 1.
    EXPECT_NEAR(progress[1], 0.3f / 0.9f, 1e-5) << "rescaled from the platform's 0..0.9";
}

TEST_F(LoaderManagerTest, AlwaysUnloadBeforeUnloadsTheFirstCopyBeforeLoadingAgain) {
    SceneData* data = Scene("LevelA", 1, LoadingMode::AlwaysUnloadBefore);
    ContentData* first = nullptr;
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { first = d; });
    ASSERT_TRUE(Loaded(first));
    ContentData* second = nullptr;
    // 99 is a count the test never reaches, so it shows that the start callback has not run yet.
    size_t scenesWhenStarted = 99;
    loader->Load(
        data, [&] { scenesWhenStarted = ScenesWithIndex(1); }, nullptr,
        [&](ContentData* d) { second = d; });
    EXPECT_EQ(scenesWhenStarted, 99u) << "the second load waits for the unload";
    ASSERT_TRUE(Loaded(second));
    EXPECT_EQ(scenesWhenStarted, 0u) << "the first scene was gone when the second load started";
    EXPECT_EQ(ScenesWithIndex(1), 1u);
    EXPECT_EQ(loader->GetAllLoadedLevelData(), std::vector<ContentData*>{second});
    // Both loads still have an entry here, although only one copy is left in the loaded list.
    EXPECT_EQ(loader->LoadingContentsInfo().size(), 2u);
}

// Two reloads asked for in the same frame (a double press): each one runs, one after the
// other, and one copy of the level is left.
TEST_F(LoaderManagerTest, AlwaysUnloadBeforeTwiceInOneFrameReloadsTwiceAndKeepsOneCopy) {
    SceneData* data = Scene("LevelA", 1, LoadingMode::AlwaysUnloadBefore);
    ContentData* first = nullptr;
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { first = d; });
    ASSERT_TRUE(Loaded(first));
    ContentData* second = nullptr;
    ContentData* third = nullptr;
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { second = d; });
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { third = d; });
    // The third load unloads this copy again, so `second` is only tested against null and its
    // target is never read.
    ASSERT_TRUE(Loaded(second));
    ASSERT_TRUE(Loaded(third));
    // Extra steps let a late unload or a surplus load show itself before the scenes are counted.
    Step(5);
    EXPECT_EQ(ScenesWithIndex(1), 1u);
    EXPECT_EQ(loader->GetAllLoadedLevelData(), std::vector<ContentData*>{third});
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(LoaderManagerTest, IgnoreIfAlreadyLoadedFinishesAtOnceWithTheLoadedCopy) {
    PrefabData* data = Prefab("Camp", LoadingMode::IgnoreIfAlreadyLoaded);
    ContentData* first = nullptr;
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { first = d; });
    ContentData* second = nullptr;
    bool started = false;
    loader->Load(
        data, [&] { started = true; }, nullptr, [&](ContentData* d) { second = d; });
    // The same pointer comes back without a step and without the start callback; the probe's count
    // of 1 confirms that the template was not created again.
    EXPECT_EQ(second, first);
    EXPECT_FALSE(started);
    EXPECT_EQ(loader->GetAllLoadedLevelData().size(), 1u);
    EXPECT_EQ(LevelProbe::awoken, 1);
}

TEST_F(LoaderManagerTest, AllowMultipleInstanceKeepsBothCopies) {
    SceneData* data = Scene("LevelA", 1, LoadingMode::AllowMultipleInstance);
    ContentData* first = nullptr;
    ContentData* second = nullptr;
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { first = d; });
    // Asked for while the first load is still under way, so two scenes with the same build index
    // are matched to their copies at the same time.
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { second = d; });
    ASSERT_TRUE(Loaded(second));
    // Only the second load was waited for; the first, asked for earlier, must be done by then too.
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // Both copies share one id, so only the pointer tells them apart, and that is what Unload is
    // given below.
    EXPECT_EQ(first->Id(), second->Id());
    EXPECT_EQ(loader->GetAllLoadedLevelData().size(), 2u);
    EXPECT_EQ(ScenesWithIndex(1), 2u);
    EXPECT_NE(first->Content.Get(), second->Content.Get()) << "each copy finds its own scene";

    // Unloading one copy removes its own scene, not its twin's.
    Ref<PallimorTools::LoaderManager::Content> kept = second->Content;
    bool done = false;
    loader->Unload(first, [&](const std::string&) { done = true; });
    // Unloading a scene takes frames, unlike a template, so the callback has to be waited for.
    ASSERT_TRUE(StepUntil([&] { return done; }, 20));
    EXPECT_TRUE(kept);
    EXPECT_EQ(loader->GetAllLoadedLevelData(), std::vector<ContentData*>{second});
}

TEST_F(LoaderManagerTest, UnloadAllLevels) {
    int calls = 0;
    loader->UnloadAllLevels([&] { ++calls; });
    EXPECT_EQ(calls, 1) << "nothing loaded: at once";

    ContentData* a = nullptr;
    ContentData* b = nullptr;
    ContentData* c = nullptr;
    loader->Load(Scene("LevelA", 1), nullptr, nullptr, [&](ContentData* d) { a = d; });
    loader->Load(Prefab("Camp"), nullptr, nullptr, [&](ContentData* d) { b = d; });
    loader->Load(Scene("LevelB", 2), nullptr, nullptr, [&](ContentData* d) { c = d; });
    ASSERT_TRUE(Loaded(c));
    // Only `c` was waited for above; the other two must be set before their contents are read.
    ASSERT_TRUE(a && b);
    // Held as references because the copies are gone after the unload, while these can still be
    // tested.
    Ref<PallimorTools::LoaderManager::Content> ca = a->Content, cb = b->Content, cc = c->Content;
    // Back to 0, so the loop below waits for the new callback instead of ending on the count from
    // the empty unload.
    calls = 0;
    // The list's states show the order: A (a scene, unloaded over a frame) goes first, the
    // template right after it, then B.
    std::vector<std::vector<ContentData*>> states{loader->GetAllLoadedLevelData()};
    loader->UnloadAllLevels([&] { ++calls; });
    // A state is noted before each step and only when it changed. The template goes in the same
    // frame as A, so {b, c} is not seen between {a, b, c} and {c}.
    for (int frame = 0; frame < 30 && calls == 0; ++frame) {
        if (states.back() != loader->GetAllLoadedLevelData())
            states.push_back(loader->GetAllLoadedLevelData());
        Step();
    }
    // The loop ends as soon as the callback has run, before it could look at the list again, so
    // the final empty state is added here.
    states.push_back(loader->GetAllLoadedLevelData());
    EXPECT_EQ(states, (std::vector<std::vector<ContentData*>>{{a, b, c}, {c}, {}}));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(loader->GetAllLoadedLevelData().empty());
    EXPECT_FALSE(ca);
    EXPECT_FALSE(cb);
    EXPECT_FALSE(cc);
    EXPECT_EQ(ScenesWithIndex(1) + ScenesWithIndex(2), 0u);
}

TEST_F(LoaderManagerTest, NullDataIsReportedAfterTheStartCallback) {
    bool started = false, finished = false;
    // A null request still announces its start, then ends in a logged error without the finish
    // callback, so a caller waiting for that callback gets no answer.
    loader->Load(
        nullptr, [&] { started = true; }, nullptr, [&](ContentData*) { finished = true; });
    EXPECT_TRUE(started);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Content data is null"));
    EXPECT_TRUE(loader->GetAllLoadedLevelData().empty());
}

TEST_F(LoaderManagerTest, ASceneWithoutContentNeverFinishes) {
    bool finished = false;
    loader->Load(Scene("Empty", 3), nullptr, nullptr, [&](ContentData*) { finished = true; });
    // There is no event to wait for, so the test gives it far more than the 5 frames allowed to an
    // ordinary scene load without progress.
    Step(30);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Content does not exist in scene Empty"));
}

TEST_F(LoaderManagerTest, TheFirstActiveContentIsTakenAndActivationFollowsTheData) {
    SceneData* data = Scene("LevelB", 2, LoadingMode::AlwaysUnloadBefore,
                            {{"_autoActiveWhenLoaded", false}, {"_shouldBeActiveScene", true}});
    ContentData* finished = nullptr;
    loader->Load(data, nullptr, nullptr, [&](ContentData* d) { finished = d; });
    ASSERT_TRUE(Loaded(finished));
    ASSERT_TRUE(finished->Content);
    EXPECT_EQ(finished->Content->Owner().Name(), "LevelB") << "the inactive one is skipped";
    // The load finishes and hands over its content, but `_autoActiveWhenLoaded` is false, so both
    // the flag and the object stay off.
    EXPECT_FALSE(finished->Content->IsActivated);
    EXPECT_FALSE(finished->Content->Owner().ActiveSelf());
    // Making the scene the active one is separate from activating its content: here the first
    // happens without the second.
    EXPECT_EQ(engine->Scenes().ActiveScene(), engine->Scenes().FindByBuildIndex(2));
}

TEST_F(LoaderManagerTest, CustomIdsAndTheStaticForms) {
    SceneData* data = Scene("Asset", 1, LoadingMode::IgnoreIfAlreadyLoaded,
                            {{"_useCustomID", true}, {"_id", "Level_1"}});
    // The asset is registered as "Asset", yet the custom id wins, and both the copy and the unload
    // callback carry it.
    EXPECT_EQ(data->Id(), "Level_1");
    ContentData* finished = nullptr;
    // No loader is passed: the static forms work on the one the fixture created.
    LoaderManager::SLoad(data, nullptr, nullptr, [&](ContentData* d) { finished = d; });
    ASSERT_TRUE(Loaded(finished));
    EXPECT_EQ(finished->Id(), "Level_1");
    std::string id;
    LoaderManager::SUnload(finished, [&](const std::string& s) { id = s; });
    ASSERT_TRUE(StepUntil([&] { return !id.empty(); }, 20));
    EXPECT_EQ(id, "Level_1");
}

TEST_F(LoaderManagerTest, DestroyingTheLoaderMidLoadStopsCleanly) {
    bool finished = false;
    // The progress callback does nothing, but passing one brings in the minimum delay, which keeps
    // the load unfinished after the two steps below.
    loader->Load(
        Scene("LevelA", 1), nullptr, [](float) {}, [&](ContentData*) { finished = true; });
    Step(2);
    Destroy(&loader->Owner());
    // Gives a load that had outlived its loader time to call back, which would set `finished`.
    Step(40);
    EXPECT_FALSE(finished);
    // The shared instance is cleared along with the object; `loader` itself still holds the old
    // address and must not be used from here on.
    EXPECT_EQ(LoaderManager::Instance(), nullptr);
}

}  // namespace
}  // namespace ih::test
