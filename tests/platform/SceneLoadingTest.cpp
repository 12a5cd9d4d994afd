/*
 * Checks that scene loads and unloads are queued operations which advance as the engine steps. A
 * test requests an operation, steps frames until it is done, and reads the outcome from the
 * operation, the scene manager and LevelProbe's counters of awoken and started objects. The
 * content root, the probe counters and the fatal error are shared by the whole process, so they
 * are set or cleared around the tests that depend on them.
 */
#include "levels/LevelProbe.hpp"
#include "platform/assets/SceneLoading.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

class SceneLoadingTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Content::SetRoot(RepoPath("tests/fixtures/levels"));
        // The counts are static, so objects awoken by an earlier test would otherwise be included
        // in the exact numbers expected below.
        LevelProbe::Reset();
    }
    SceneManager& Scenes() { return engine->Scenes(); }
};

TEST_F(SceneLoadingTest, ALoadIsPreparedOverFramesThenPlacedAndAnnounced) {
    Scene* const start = Scenes().ActiveScene();
    std::vector<std::string> announced;
    Subscription sub = SceneLoading::SceneLoaded().Subscribe([&](Scene& s) {
        announced.push_back(s.Name());
        EXPECT_EQ(LevelProbe::awoken, 2) << "objects are awake when the scene is announced";
    });
    SceneOperationPtr op = SceneLoading::LoadSceneAsync(1);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(op->Progress(), 0.0f);
    std::vector<float> progress;
    for (int frame = 0; frame < 10 && !op->IsDone(); ++frame) {
        Step();
        progress.push_back(op->Progress());
        if (!op->IsDone()) {
            EXPECT_EQ(LevelProbe::awoken, 0) << "nothing is awake before the scene is placed";
        }
    }
    // Three frames of preparation end at 0.9, and the fourth places the scene and jumps to 1.0.
    // Progress therefore stays below 1 for as long as the scene cannot be used.
    EXPECT_EQ(progress, (std::vector<float>{0.3f, 0.6f, 0.9f, 1.0f}));
    ASSERT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Failed());
    ASSERT_NE(op->GetScene(), nullptr);
    EXPECT_EQ(op->GetScene()->Name(), "LevelA");
    EXPECT_EQ(op->GetScene()->BuildIndex(), 1);
    EXPECT_EQ(op->GetScene()->RootCount(), 2u);
    EXPECT_EQ(announced, std::vector<std::string>{"LevelA"});
    EXPECT_EQ(LevelProbe::started, 2) << "the placing frame also starts the new objects";
    EXPECT_EQ(Scenes().ActiveScene(), start) << "an additive load does not change the active scene";
}

TEST_F(SceneLoadingTest, OperationsRunInRequestOrder) {
    SceneOperationPtr a = SceneLoading::LoadSceneAsync(1);
    // Scene 1 is not loaded yet at this point, so the index has to be looked up when the
    // operation's turn comes, not when it is requested.
    SceneOperationPtr unloadA = SceneLoading::UnloadSceneAsync(1);
    SceneOperationPtr b = SceneLoading::LoadSceneAsync(2);
    ASSERT_TRUE(StepUntil([&] { return b->IsDone(); }, 20));
    EXPECT_TRUE(a->IsDone());
    EXPECT_TRUE(unloadA->IsDone());
    EXPECT_FALSE(unloadA->Failed());
    EXPECT_EQ(a->GetScene(), nullptr) << "A was unloaded after it loaded";
    EXPECT_EQ(Scenes().FindByBuildIndex(1), nullptr);
    ASSERT_NE(Scenes().FindByBuildIndex(2), nullptr);
    EXPECT_EQ(engine->GetTime().frameCount, 9) << "4 frames per load, 1 per unload";
}

TEST_F(SceneLoadingTest, UnloadingAGivenSceneLeavesItsTwin) {
    SceneOperationPtr first = SceneLoading::LoadSceneAsync(1);
    SceneOperationPtr second = SceneLoading::LoadSceneAsync(1);
    ASSERT_TRUE(StepUntil([&] { return second->IsDone(); }, 20));
    Scene* keep = first->GetScene();
    Scene* drop = second->GetScene();
    ASSERT_TRUE(keep && drop && keep != drop);
    // Both scenes have build index 1, so only the reference tells which one is meant. After the
    // step drop points to a scene that is gone and must not be used.
    SceneOperationPtr unload = SceneLoading::UnloadSceneAsync(*drop);
    Step();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(second->GetScene(), nullptr);
    EXPECT_EQ(first->GetScene(), keep);
}

TEST_F(SceneLoadingTest, UnloadingNothingFailsAtOnce) {
    SceneOperationPtr op = SceneLoading::UnloadSceneAsync(3);
    Step();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Failed());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Scene to unload is invalid"));
}

TEST_F(SceneLoadingTest, BadScenesFailAsContentErrors) {
    for (int index : {4, 5, 42}) {
        // Clears the error of the previous index, so that the check below can only see the one
        // this load raised.
        Content::ClearFatalError();
        const size_t scenes = Scenes().SceneCount();
        SceneOperationPtr op = SceneLoading::LoadSceneAsync(index);
        ASSERT_TRUE(StepUntil([&] { return op->IsDone(); }, 10)) << index;
        EXPECT_TRUE(op->Failed()) << index;
        EXPECT_FALSE(op->Error().empty());
        EXPECT_EQ(op->GetScene(), nullptr);
        EXPECT_EQ(Scenes().SceneCount(), scenes) << "no scene appears";
        EXPECT_TRUE(Content::HasFatalError()) << index;
        EXPECT_NE(Content::FatalError().find(index == 42 ? "build index 42" : "_"),
                  std::string::npos);
    }
    Content::ClearFatalError();
}

TEST_F(SceneLoadingTest, AnEngineEndingMidLoadLeavesNothingBehind) {
    const size_t before = EngineObject::LiveCount();
    SceneOperationPtr op = SceneLoading::LoadSceneAsync(1);
    Step(3);  // built, not placed
    EXPECT_FALSE(op->IsDone());
    engine.reset();
    // The first count was taken with an engine alive, and that engine's own objects are gone too,
    // so the number may be lower than before.
    EXPECT_LE(EngineObject::LiveCount(), before);
    // The fixture's engine pointer would otherwise be null when TearDown runs.
    engine = std::make_unique<Engine>(EngineConfig{1});
}

}  // namespace
}  // namespace ih::test
