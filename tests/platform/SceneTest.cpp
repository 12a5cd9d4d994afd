/*
 * Pins down the life of scene objects and components: which hooks run, in what order, and what
 * becomes of references, parents and scenes when something is destroyed or copied. Recorder
 * components append each hook call to one shared list, and a test changes the scene, steps the
 * engine and compares that list with the exact sequence it expects. SetUp empties the list, and
 * tests clear it again midway to look at one stage alone. Hooks caused by adding or activating run
 * at once, while Destroy waits for the end of a frame.
 */
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "support/EngineFixture.hpp"

#include <string>
#include <vector>

namespace ih::test {
namespace {

std::vector<std::string> g_calls;

// Records every hook as "<tag>.<Hook>".
class Recorder : public Component {
    IH_CLASS(Recorder, Component)
public:
    std::string tag = "r";
    // Unlike tag, the two callbacks are not registered as fields below; a test sets them on one
    // particular component to act from inside a hook.
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onStart;

    void Awake() override { g_calls.push_back(tag + ".Awake"); }
    void OnEnable() override { g_calls.push_back(tag + ".OnEnable"); }
    void Start() override {
        g_calls.push_back(tag + ".Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        g_calls.push_back(tag + ".Update");
        if (onUpdate) onUpdate(*this);
    }
    void FixedUpdate() override { g_calls.push_back(tag + ".FixedUpdate"); }
    void LateUpdate() override { g_calls.push_back(tag + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(tag + ".OnDestroy"); }
};

class EarlyRecorder : public Recorder {
    IH_CLASS(EarlyRecorder, Recorder)
public:
    // Lower values run first. Recorder declares no order and lands between this -50 and
    // LateRecorder's 100.
    static constexpr int EXECUTION_ORDER = -50;
};

class LateRecorder : public Recorder {
    IH_CLASS(LateRecorder, Recorder)
public:
    static constexpr int EXECUTION_ORDER = 100;
};

class Linker : public Component {
    IH_CLASS(Linker, Component)
public:
    Ref<SceneObject> target;
    Ref<Recorder> recorder;
    int value = 0;
};

}  // namespace
}  // namespace ih::test

// The registrations stand at global scope with full names, which is why the namespaces are closed
// before them and opened again after. Instantiate relies on the registered fields to fill a copy.
IH_TYPE(ih::test::Recorder) {
    t.Field("tag", &ih::test::Recorder::tag);
}
IH_TYPE(ih::test::EarlyRecorder) {}
IH_TYPE(ih::test::LateRecorder) {}
IH_TYPE(ih::test::Linker) {
    t.Field("target", &ih::test::Linker::target);
    t.Field("recorder", &ih::test::Linker::recorder);
    t.Field("value", &ih::test::Linker::value);
}

namespace ih::test {
namespace {

class SceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
    }
    // The filter is a plain substring search: "Update" also finds FixedUpdate and LateUpdate, and
    // "b." picks out one tag. The order of the calls is kept.
    std::vector<std::string> Calls(std::string_view hookFilter = "") {
        std::vector<std::string> out;
        for (auto& c : g_calls)
            if (hookFilter.empty() || c.find(hookFilter) != std::string::npos) out.push_back(c);
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST_F(SceneTest, LifecycleRunsInOrderAcrossFrames) {
    SceneObject* o = SceneObject::Create("A");
    o->AddComponent<Recorder>();
    EXPECT_EQ(g_calls, (Strings{"r.Awake", "r.OnEnable"}));  // at once, on an active object
    g_calls.clear();
    engine->Step(0.02f);  // exactly one fixed step
    EXPECT_EQ(g_calls, (Strings{"r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"}));
    g_calls.clear();
    o->SetActive(false);
    o->SetActive(true);
    Destroy(o);
    EXPECT_EQ(g_calls,
              (Strings{"r.OnDisable", "r.OnEnable"}));  // destruction waits for the frame end
    g_calls.clear();
    // Too short for a fixed step, so no FixedUpdate shows up. The destroyed object still gets this
    // frame's updates, and its OnDisable and OnDestroy come at the end.
    engine->Step(0.001f);
    EXPECT_EQ(g_calls, (Strings{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(SceneTest, InactiveObjectDefersAwakeUntilActivated) {
    SceneObject* o = SceneObject::Create("A");
    o->SetActive(false);
    Recorder& r = o->AddComponent<Recorder>();
    Step(2);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(r.HasAwoken());
    o->SetActive(true);
    EXPECT_EQ(g_calls, (Strings{"r.Awake", "r.OnEnable"}));
}

TEST_F(SceneTest, DisabledComponentAwakesButGetsNoEnableOrUpdates) {
    SceneObject* o = SceneObject::Create("A");
    o->SetActive(false);
    Recorder& r = o->AddComponent<Recorder>();
    // The switch only holds back OnEnable, Start and the updates. Awake depends on the object
    // being active, so it still runs on activation, and Start follows in the first frame after
    // enabling.
    r.SetEnabled(false);
    o->SetActive(true);
    Step(2);
    EXPECT_EQ(g_calls, (Strings{"r.Awake"}));
    g_calls.clear();
    r.SetEnabled(true);
    engine->Step(0.001f);
    EXPECT_EQ(g_calls, (Strings{"r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(SceneTest, ExecutionOrderThenCreationOrderWithinAPhase) {
    SceneObject* o = SceneObject::Create("A");
    // On an active object each AddComponent would run Awake at once, in the order of the calls.
    // Adding them while inactive gathers all four for one sorted pass: created as late, b, early,
    // c, they wake as early, b, c, late.
    o->SetActive(false);
    o->AddComponent<LateRecorder>().tag = "late";
    o->AddComponent<Recorder>().tag = "b";
    o->AddComponent<EarlyRecorder>().tag = "early";
    o->AddComponent<Recorder>().tag = "c";
    o->SetActive(true);
    EXPECT_EQ(Calls("Awake"), (Strings{"early.Awake", "b.Awake", "c.Awake", "late.Awake"}));
    g_calls.clear();
    // Kept shorter than a fixed step, because the filter below would also match FixedUpdate calls.
    engine->Step(0.001f);
    EXPECT_EQ(Calls("Update"),
              (Strings{"early.Update", "b.Update", "c.Update", "late.Update", "early.LateUpdate",
                       "b.LateUpdate", "c.LateUpdate", "late.LateUpdate"}));
}

TEST_F(SceneTest, ComponentsAddedDuringUpdateStartNextFrame) {
    SceneObject* o = SceneObject::Create("A");
    Recorder& spawner = o->AddComponent<Recorder>();
    spawner.tag = "spawner";
    bool spawned = false;
    spawner.onUpdate = [&](Recorder& self) {
        // Without this guard the second frame would add another child and spoil the lists expected
        // there.
        if (spawned) return;
        spawned = true;
        g_calls.push_back("spawning");
        // Awake and OnEnable run inside AddComponent, before the tag is assigned, so they are
        // recorded under the default "r" and only later hooks say "child".
        self.Owner().AddComponent<Recorder>().tag = "child";
    };
    g_calls.clear();
    engine->Step(0.001f);
    // Created during Update: Awake and OnEnable at once (tag not yet set), nothing more this frame.
    EXPECT_EQ(g_calls, (Strings{"spawner.Start", "spawner.Update", "spawning", "r.Awake",
                                "r.OnEnable", "spawner.LateUpdate"}));
    g_calls.clear();
    engine->Step(0.001f);
    EXPECT_EQ(Calls("child"), (Strings{"child.Start", "child.Update", "child.LateUpdate"}));
    EXPECT_EQ(Calls("Update"), (Strings{"spawner.Update", "child.Update", "spawner.LateUpdate",
                                        "child.LateUpdate"}));
}

TEST_F(SceneTest, SystemsRunByOrderAndOnesAddedDuringTheirPhaseJoinTheNextFrame) {
    Subscription late, joined, dropped;
    Subscription early = engine->AddSystem(FramePhase::LateFrame, -5, [&](float) {
        g_calls.push_back("early");
        if (!joined.Active())
            joined = engine->AddSystem(FramePhase::LateFrame, -5,
                                       [](float) { g_calls.push_back("joined"); });
        // Added and withdrawn within the same run, so it must never be called. As it is inactive
        // again afterwards, this branch repeats in every frame.
        if (!dropped.Active()) {
            dropped = engine->AddSystem(FramePhase::LateFrame, 0,
                                        [](float) { g_calls.push_back("dropped"); });
            dropped.Unsubscribe();
        }
    });
    late = engine->AddSystem(FramePhase::LateFrame, 10, [](float) { g_calls.push_back("late"); });
    g_calls.clear();
    engine->Step(0.001f);
    EXPECT_EQ(g_calls, (Strings{"early", "late"}));  // added while running: not this frame
    g_calls.clear();
    engine->Step(0.001f);
    // Early and joined share order -5 and run in the order they were added; late follows with 10,
    // although it was added before joined.
    EXPECT_EQ(g_calls, (Strings{"early", "joined", "late"}));
    g_calls.clear();
    joined.Unsubscribe();
    // Early finds joined inactive and adds it anew, but again while the phase is running, so it
    // does not appear in this frame either.
    engine->Step(0.001f);
    EXPECT_EQ(g_calls, (Strings{"early", "late"}));
}

TEST_F(SceneTest, DestroyDuringUpdateKeepsTheFrameConsistent) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    Recorder& ra = a->AddComponent<Recorder>();
    ra.tag = "a";
    b->AddComponent<Recorder>().tag = "b";
    // A's callback runs in the second frame as well, when a raw pointer to b would dangle; the ref
    // reads none by then.
    Ref<SceneObject> refB(b);
    ra.onUpdate = [&](Recorder&) { Destroy(refB.Get()); };
    engine->Step(0.001f);
    // b is still updated this frame (destruction is deferred) and gone after it.
    EXPECT_EQ(Calls("b."),
              (Strings{"b.Start", "b.Update", "b.LateUpdate", "b.OnDisable", "b.OnDestroy"}));
    EXPECT_FALSE(refB);
    g_calls.clear();
    engine->Step(0.001f);
    EXPECT_TRUE(Calls("b.").empty());
}

TEST_F(SceneTest, AStartThatDestroysAnotherObjectAtOnceSkipsThatOnesStart) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    Recorder& ra = a->AddComponent<Recorder>();
    ra.tag = "a";
    b->AddComponent<Recorder>().tag = "b";
    // Both components are waiting for Start when the frame begins, and a comes first as the older
    // one. Its callback removes b while b is still waiting, so the engine must notice this before
    // calling b's Start. B was already awake, so it still gets OnDestroy.
    ra.onStart = [&](Recorder&) { DestroyImmediate(b); };
    engine->Step(0.001f);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "a.Start"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "b.Start"), 0);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "b.OnDestroy"), 1);
}

TEST_F(SceneTest, AComponentDestroyedBeforeItsFirstFrameNeverStarts) {
    SceneObject* a = SceneObject::Create("A");
    Recorder& r = a->AddComponent<Recorder>();
    r.tag = "gone";
    // The component woke up when it was added, so it is owed an OnDestroy even though its Start
    // never comes.
    Destroy(&r);
    engine->Step(0.001f);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "gone.Start"), 0);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "gone.OnDestroy"), 1);
}

TEST_F(SceneTest, RefReadsNoneAfterDestructionAndSlotsAreNotConfused) {
    SceneObject* o = SceneObject::Create("A");
    Recorder& r = o->AddComponent<Recorder>();
    Ref<SceneObject> ro(o);
    Ref<Recorder> rr(r);
    Ref<Transform> rt(o->GetTransform());
    EXPECT_EQ(rr.Get(), &r);
    Destroy(o);
    EXPECT_TRUE(ro && rr);  // until the frame ends
    Step();
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rr);
    EXPECT_FALSE(rt);
    // A new object may reuse the slot; the old handle must still read as none.
    SceneObject* fresh = SceneObject::Create("B");
    EXPECT_FALSE(ro);
    // The handles must differ even if the new object sits in the old one's slot, or a stale ref
    // would silently point to a stranger.
    EXPECT_NE(Ref<SceneObject>(fresh).GetHandle(), ro.GetHandle());
}

TEST_F(SceneTest, DestroyingParentDestroysChildrenWithCallbacks) {
    SceneObject* p = SceneObject::Create("P");
    SceneObject* c = SceneObject::Create("C", p->GetTransform());
    p->AddComponent<Recorder>().tag = "p";
    c->AddComponent<Recorder>().tag = "c";
    Ref<SceneObject> rc(c);
    g_calls.clear();
    Destroy(p);
    Step();
    // Only the parent was passed to Destroy; the child goes with it, and its hook runs after the
    // parent's.
    EXPECT_EQ(Calls("Destroy"), (Strings{"p.OnDestroy", "c.OnDestroy"}));
    EXPECT_FALSE(rc);
}

TEST_F(SceneTest, DestroyComponentOnlyRemovesThatComponent) {
    SceneObject* o = SceneObject::Create("A");
    Recorder& a = o->AddComponent<Recorder>();
    a.tag = "a";
    o->AddComponent<LateRecorder>().tag = "b";
    Destroy(&a);
    Step();
    // The one left is the LateRecorder; the transform every object has is not counted in this
    // list.
    EXPECT_EQ(o->Components().size(), 1u);
    EXPECT_NE(o->GetComponent<LateRecorder>(), nullptr);
    EXPECT_EQ(Calls("a.OnDestroy").size(), 1u);
}

TEST_F(SceneTest, DeactivatingParentDisablesChildrenAndReactivationRestores) {
    SceneObject* p = SceneObject::Create("P");
    SceneObject* c = SceneObject::Create("C", p->GetTransform());
    c->AddComponent<Recorder>().tag = "c";
    g_calls.clear();
    p->SetActive(false);
    EXPECT_FALSE(c->ActiveInHierarchy());
    // The child's own flag is untouched by the parent, which is how reactivating the parent knows
    // to bring the child back.
    EXPECT_TRUE(c->ActiveSelf());
    EXPECT_EQ(g_calls, (Strings{"c.OnDisable"}));
    g_calls.clear();
    Step();
    EXPECT_TRUE(g_calls.empty());
    p->SetActive(true);
    // Awake is not repeated on reactivation, and Start has to wait for the next frame.
    EXPECT_EQ(g_calls, (Strings{"c.OnEnable"}));
}

TEST_F(SceneTest, TransformsComposeThroughParents) {
    SceneObject* p = SceneObject::Create("P");
    SceneObject* c = SceneObject::Create("C", p->GetTransform());
    p->GetTransform().SetLocalPosition({10, 0, 0});
    p->GetTransform().SetLocalEulerAngles({0, 90, 0});
    p->GetTransform().SetLocalScale({2, 2, 2});
    // Worked through: (0,0,1) scaled by 2 is (0,0,2), the turn about y makes it (2,0,0), and the
    // parent's position moves it to (12,0,0).
    c->GetTransform().SetLocalPosition({0, 0, 1});
    const Vec3 w = c->GetTransform().Position();
    EXPECT_NEAR(w.x, 12, 1e-4);  // forward (z) turned 90° about y is +x, scaled by 2
    EXPECT_NEAR(w.z, 0, 1e-4);
    // Sets a world position, which is converted to a local one under the turned and scaled parent;
    // reading it back tests that inverse.
    c->GetTransform().SetPosition({0, 5, 0});
    EXPECT_NEAR(c->GetTransform().Position().y, 5, 1e-4);
    // Re-parenting keeps the world pose.
    c->GetTransform().SetParent(nullptr);
    EXPECT_NEAR(c->GetTransform().LocalPosition().y, 5, 1e-4);
    // The child's own scale was never set. The parent's factor of 2 has to move into the child
    // when it is detached, or it would shrink in the world.
    EXPECT_NEAR(c->GetTransform().LossyScale().x, 2, 1e-4);
    EXPECT_EQ(c->GetTransform().Parent(), nullptr);
}

TEST_F(SceneTest, SetParentRefusesCycles) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B", a->GetTransform());
    // B is already a child of a, so this would leave both without a root. The call is ignored and
    // both parents stay as they were.
    a->GetTransform().SetParent(&b->GetTransform());
    EXPECT_EQ(a->GetTransform().Parent(), nullptr);
    EXPECT_EQ(b->GetTransform().Parent(), &a->GetTransform());
}

TEST_F(SceneTest, FindByTypeSeesActiveOnlyUnlessAsked) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    a->AddComponent<Recorder>();
    b->AddComponent<Recorder>();
    b->SetActive(false);
    EXPECT_EQ(FindObjectsOfType<Recorder>().size(), 1u);
    EXPECT_EQ(FindObjectsOfType<Recorder>(true).size(), 2u);
    Destroy(a);
    // B is still inactive and a is marked for destruction, so nothing is found even though no
    // frame has ended yet.
    EXPECT_EQ(FindObjectOfType<Recorder>(), nullptr);  // on its way out
}

TEST_F(SceneTest, PersistentObjectsSurviveUnloadingTheirScene) {
    Scene& level = engine->Scenes().CreateScene("Level", 1);
    SceneObject* keep = SceneObject::Create("Keep", &level);
    SceneObject* lose = SceneObject::Create("Lose", &level);
    keep->AddComponent<Recorder>().tag = "keep";
    lose->AddComponent<Recorder>().tag = "lose";
    engine->Scenes().DontDestroyOnLoad(*keep);
    Ref<SceneObject> rk(keep), rl(lose);
    engine->Scenes().UnloadScene(level);
    // Unloading destroys the scene's objects at once, with no step in between, so the refs can be
    // checked right here.
    EXPECT_TRUE(rk);
    EXPECT_FALSE(rl);
    EXPECT_EQ(rk->GetScene(), &engine->Scenes().Persistent());
    EXPECT_TRUE(rk->ActiveInHierarchy());
    // Moving to the persistent scene must not look like a deactivation to the component.
    EXPECT_EQ(Calls("keep.OnDisable").size(), 0u);
}

TEST_F(SceneTest, KeepingAChildAcrossLoadsLeavesItsTreeInPlace) {
    Scene& level = engine->Scenes().CreateScene("Level", 1);
    SceneObject* root = SceneObject::Create("Level_1", &level);
    SceneObject* child = SceneObject::Create("Camera", root->GetTransform());
    engine->Scenes().DontDestroyOnLoad(*child);
    EXPECT_EQ(root->GetScene(), &level);
    // A child is refused with a warning rather than being detached or taking its whole tree along.
    EXPECT_EQ(child->GetTransform().Parent(), &root->GetTransform());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "only works for root objects"));
}

TEST_F(SceneTest, InstantiateCopiesFieldsAndRedirectsInnerReferences) {
    SceneObject* src = SceneObject::Create("Src");
    SceneObject* inner = SceneObject::Create("Inner", src->GetTransform());
    SceneObject* outside = SceneObject::Create("Outside");
    Recorder& rec = inner->AddComponent<Recorder>();
    rec.tag = "inner";
    Linker& l = src->AddComponent<Linker>();
    l.value = 7;
    l.recorder = &rec;
    l.target = outside;
    g_calls.clear();
    SceneObject* copy = Instantiate(*src);
    auto* cl = copy->GetComponent<Linker>();
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->value, 7);
    EXPECT_EQ(cl->target.Get(), outside);  // outside the tree: kept
    ASSERT_TRUE(cl->recorder);
    EXPECT_NE(cl->recorder.Get(), &rec);  // inside the tree: the copy's own
    // Goes from the copied reference to its owner and up to the root, which shows that it points
    // into the new tree and not merely to some other recorder.
    EXPECT_EQ(&cl->recorder->Owner().GetTransform().Root().Owner(), copy);
    EXPECT_EQ(cl->recorder->tag, "inner");
    // The copy wakes as "inner", not "r", so its fields were filled in before Awake ran, unlike a
    // tag set after AddComponent.
    EXPECT_EQ(g_calls, (Strings{"inner.Awake", "inner.OnEnable"}));
}

TEST_F(SceneTest, NoEngineObjectLeaksAfterTheEngineEnds) {
    // The fixture's engine goes first, so that the count below is taken with no engine alive and
    // can be compared exactly.
    engine.reset();
    const size_t before = EngineObject::LiveCount();
    {
        Engine e(EngineConfig{1});
        SceneObject* o = SceneObject::Create("A");
        SceneObject::Create("B", o->GetTransform())->AddComponent<Recorder>();
        // Covers the persistent scene too: A and its child B are not part of an ordinary scene
        // when the engine ends.
        e.Scenes().DontDestroyOnLoad(*o);
        e.Step(0.1f);
    }
    EXPECT_EQ(EngineObject::LiveCount(), before);
    engine = std::make_unique<Engine>(EngineConfig{1});
}

}  // namespace
}  // namespace ih::test
