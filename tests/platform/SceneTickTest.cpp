// The per-hook tick lists (only classes that override FixedUpdate / Update / LateUpdate are
// called in that phase), the cheap component look-ups and scene handles.
#include "platform/assets/SceneLoading.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "support/EngineFixture.hpp"

#include <string>
#include <vector>

namespace ih::test {
namespace {

// Each hook appends "tag.Hook" here, and the tests compare the whole vector, so a missing, extra
// or misplaced call fails alike. The vector outlives a single test, so it must be emptied before
// each test and again after the frames that only prepare one.
std::vector<std::string> g_ticks;

// Overrides no per-frame hook: it never ticks.
class Quiet : public Component {
    IH_CLASS(Quiet, Component)
public:
    std::string tag = "q";
    // Fixed and Tagged inherit this hook, so they log OnEnable too; Updater and its subclasses do
    // not. It reads the tag at the moment of enabling, which can still be the default "q".
    void OnEnable() override { g_ticks.push_back(tag + ".OnEnable"); }
};

class Updater : public Component {
    IH_CLASS(Updater, Component)
public:
    std::string tag = "u";
    // Called after the hook has logged itself, so whatever the callback enables, disables or
    // destroys shows up behind that entry in g_ticks.
    std::function<void(Updater&)> onUpdate;
    void Update() override {
        g_ticks.push_back(tag + ".Update");
        if (onUpdate) onUpdate(*this);
    }
};

// Inherits its base's Update, adds LateUpdate out of reach of other classes.
class LateUpdater : public Updater {
    IH_CLASS(LateUpdater, Updater)
public:
    // A lower order runs earlier: in Update these come before plain Updaters, even when they were
    // created later.
    static constexpr int EXECUTION_ORDER = -10;
    std::function<void(LateUpdater&)> onLate;

private:
    // Being private must not hide the override: the tick bits have to include TICKS_LATE although
    // no other class can name this method.
    void LateUpdate() override {
        g_ticks.push_back(tag + ".LateUpdate");
        if (onLate) onLate(*this);
    }
};

class Fixed : public Quiet {
    IH_CLASS(Fixed, Quiet)
public:
    std::function<void(Fixed&)> onFixed;

protected:
    void FixedUpdate() override {
        g_ticks.push_back(tag + ".FixedUpdate");
        if (onFixed) onFixed(*this);
    }
};

// A subclass without its own description: look-ups by it fall back to dynamic_cast.
class PlainUpdater : public Updater {};

// Not a Component, so a look-up by it has to cross from the component to its other base. Its
// virtual functions make that dynamic_cast possible.
struct IHasTag {
    virtual ~IHasTag() = default;
    virtual std::string Tag() const = 0;
};

class Tagged : public Quiet, public IHasTag {
    IH_CLASS(Tagged, Quiet)
public:
    std::string Tag() const override { return tag; }
};

// Described classes are found without dynamic_cast; the rest take it.
static_assert(detail::DescribedComponent<LateUpdater>);
static_assert(detail::DescribedComponent<Component>);
static_assert(!detail::DescribedComponent<PlainUpdater>);
static_assert(!detail::DescribedComponent<IHasTag>);

}  // namespace
}  // namespace ih::test

// The bodies are empty because the tests need only the type and its tick bits, not its fields.
// PlainUpdater gets no entry, which the assertions above depend on.
IH_TYPE(ih::test::Quiet) {}
IH_TYPE(ih::test::Updater) {}
IH_TYPE(ih::test::LateUpdater) {}
IH_TYPE(ih::test::Fixed) {}
IH_TYPE(ih::test::Tagged) {}

namespace ih::test {
namespace {

using Strings = std::vector<std::string>;

class SceneTickTest : public EngineTest {
protected:
    // The base fixture is set up first, and the log is emptied last, so that each test starts with
    // no entries.
    void SetUp() override {
        EngineTest::SetUp();
        g_ticks.clear();
    }
    // Without an object given, one named after the tag is created. The tag is assigned only once
    // AddComponent has returned, so an OnEnable that runs inside that call still logs the default
    // tag. The name must be used before the tag is moved from.
    template <class T>
    T& Add(std::string tag, SceneObject* o = nullptr) {
        if (!o) o = SceneObject::Create(tag);
        T& c = o->AddComponent<T>();
        c.tag = std::move(tag);
        return c;
    }
    // One frame of exactly one fixed step.
    void Frame() { engine->Step(0.02); }
};

TEST_F(SceneTickTest, AClassTicksInExactlyTheHooksItOverrides) {
    constexpr uint8_t F = Component::TICKS_FIXED, U = Component::TICKS_UPDATE,
                      L = Component::TICKS_LATE;
    struct Case {
        const char* name;
        uint8_t expected;
        uint8_t fromTemplate;
        // PlainUpdater has no description of its own, so its row points to that of Updater, which
        // must carry the same bits.
        const TypeInfo& type;
    };
    const Case cases[] = {
        {"Quiet", 0, Component::TickPhasesOf<Quiet>(), Quiet::StaticType()},
        {"Updater", U, Component::TickPhasesOf<Updater>(), Updater::StaticType()},
        {"LateUpdater (private override, inherited Update)", U | L,
         Component::TickPhasesOf<LateUpdater>(), LateUpdater::StaticType()},
        {"Fixed (protected override)", F, Component::TickPhasesOf<Fixed>(), Fixed::StaticType()},
        {"Tagged", 0, Component::TickPhasesOf<Tagged>(), Tagged::StaticType()},
        {"PlainUpdater", U, Component::TickPhasesOf<PlainUpdater>(), Updater::StaticType()},
    };
    for (const Case& c : cases) {
        // The bits are checked by both routes, from the template and from the description, since a
        // component can be added either way and must tick the same.
        EXPECT_EQ(c.fromTemplate, c.expected) << c.name;
        EXPECT_EQ(c.type.tickPhases, c.expected) << c.name << ": its description";
    }
    // Content adds components by description: the same bits as AddComponent<T>.
    SceneObject* o = SceneObject::Create("O");
    Component* byType = o->AddComponent(LateUpdater::StaticType());
    ASSERT_NE(byType, nullptr);
    EXPECT_EQ(byType->TickPhases(), U | L);
    EXPECT_EQ(o->AddComponent<Fixed>().TickPhases(), F);
}

TEST_F(SceneTickTest, QuietComponentsAreEnabledButInNoList) {
    for (int i = 0; i < 5; ++i)
        Add<Quiet>("q" + std::to_string(i));
    Add<Updater>("u");
    Add<LateUpdater>("l");
    Add<Fixed>("f");
    // Five Quiet, one Updater, one LateUpdater and one Fixed make 8 enabled components, of which
    // only three are in any tick list.
    EXPECT_EQ(engine->EnabledComponentCount(), 8u);
    // Both u and l count here, because LateUpdater inherits Update.
    EXPECT_EQ(engine->TickingCount(Component::TICKS_UPDATE), 2u);
    EXPECT_EQ(engine->TickingCount(Component::TICKS_LATE), 1u);
    EXPECT_EQ(engine->TickingCount(Component::TICKS_FIXED), 1u);
    // Drops the OnEnable entries that the Quiet and Fixed components logged while they were being
    // added.
    g_ticks.clear();
    Frame();
    // The fixed step comes first, then Update, then LateUpdate. Within Update, l goes ahead of u
    // by its order of -10 although it was added second.
    EXPECT_EQ(g_ticks, (Strings{"f.FixedUpdate", "l.Update", "u.Update", "l.LateUpdate"}));
}

TEST_F(SceneTickTest, OrderIsExecutionOrderThenCreationAcrossMixedClasses) {
    SceneObject* o = SceneObject::Create("O");
    // The five components are added while the object is inactive and then activated by one call,
    // so the order has to hold for a whole mixed batch.
    o->SetActive(false);
    Add<Updater>("u1", o);
    Add<Quiet>("q", o);
    Add<LateUpdater>("l1", o);
    Add<Updater>("u2", o);
    Add<LateUpdater>("l2", o);
    o->SetActive(true);
    Frame();
    // Order -10 puts l1 and l2 ahead of u1 and u2, and inside each pair the one created first runs
    // first. The Quiet component between them leaves no trace beyond its OnEnable.
    EXPECT_EQ(g_ticks, (Strings{"q.OnEnable", "l1.Update", "l2.Update", "u1.Update", "u2.Update",
                                "l1.LateUpdate", "l2.LateUpdate"}));
}

TEST_F(SceneTickTest, EnabledDuringUpdateJoinsLateUpdateNowAndUpdateFromTheNextFrame) {
    Updater& first = Add<Updater>("first");
    LateUpdater& late = Add<LateUpdater>("late");
    Updater& last = Add<Updater>("last");
    // Runs one ordinary frame first, so that the later toggles act on components that have already
    // ticked and not on newly added ones.
    Frame();
    late.SetEnabled(false);
    last.SetEnabled(false);
    g_ticks.clear();
    first.onUpdate = [&](Updater&) {
        late.SetEnabled(true);
        // By order `last` would come after `first` in this very pass, yet it must wait: a pass
        // does not take in what is enabled while it runs.
        last.SetEnabled(true);
    };
    Frame();
    // Ran before the pass reached them: no Update of theirs this frame, but LateUpdate.
    EXPECT_EQ(g_ticks, (Strings{"first.Update", "late.LateUpdate"}));
    first.onUpdate = nullptr;
    g_ticks.clear();
    Frame();
    // Now all three are in the Update list again, sorted by execution order and creation, not by
    // the moment they were enabled.
    EXPECT_EQ(g_ticks, (Strings{"late.Update", "first.Update", "last.Update", "late.LateUpdate"}));
}

TEST_F(SceneTickTest, DisabledDuringAPhaseIsSkippedFromThatPointOn) {
    LateUpdater& a = Add<LateUpdater>("a");
    LateUpdater& b = Add<LateUpdater>("b");
    Updater& c = Add<Updater>("c");
    Frame();
    g_ticks.clear();
    // a runs before b (same order, created earlier), so b is switched off before its turn and logs
    // neither Update nor LateUpdate.
    a.onUpdate = [&](Updater&) { b.SetEnabled(false); };
    c.onUpdate = [&](Updater&) { a.SetEnabled(false); };  // after its own Update
    Frame();
    EXPECT_EQ(g_ticks, (Strings{"a.Update", "c.Update"}));
    // Only c is left in the Update list; a and b have left both lists, not merely been skipped for
    // one frame.
    EXPECT_EQ(engine->TickingCount(Component::TICKS_UPDATE), 1u);
    EXPECT_EQ(engine->TickingCount(Component::TICKS_LATE), 0u);
}

TEST_F(SceneTickTest, TogglingTwiceInOnePhaseLeavesOneEntry) {
    Updater& a = Add<Updater>("a");
    LateUpdater& b = Add<LateUpdater>("b");
    Fixed& f = Add<Fixed>("f");
    Frame();
    a.onUpdate = [&](Updater&) {
        b.SetEnabled(false);
        b.SetEnabled(true);
        b.SetEnabled(false);
        b.SetEnabled(true);
        // f is toggled outside its own phase, so the fixed list is changed while the Update pass
        // is running.
        f.SetEnabled(false);
        f.SetEnabled(true);
    };
    g_ticks.clear();
    Frame();
    a.onUpdate = nullptr;
    // The toggling frame itself is not compared. The next frame is, where a duplicate entry would
    // show as a second "b.Update" or "f.FixedUpdate".
    g_ticks.clear();
    Frame();
    EXPECT_EQ(g_ticks, (Strings{"f.FixedUpdate", "b.Update", "a.Update", "b.LateUpdate"}));
    EXPECT_EQ(engine->EnabledComponentCount(), 3u);
    EXPECT_EQ(engine->TickingCount(Component::TICKS_UPDATE), 2u);
}

TEST_F(SceneTickTest, DestroyedDuringAPhase) {
    Updater& killer = Add<Updater>("killer");
    LateUpdater& deferred = Add<LateUpdater>("deferred");
    Updater& now = Add<Updater>("now");
    // Taken before the destruction, because the plain references may not be used afterwards; a Ref
    // reads as empty once its target is gone.
    Ref<Updater> deferredRef(deferred), nowRef(now);
    Frame();
    g_ticks.clear();
    // LateUpdater runs first (order -10): `killer` runs after `deferred`'s Update.
    killer.onUpdate = [&](Updater&) {
        Destroy(&deferred.Owner());
        // `now` stands behind `killer` in the same pass, so its Update must not run even in this
        // frame.
        DestroyImmediate(&now.Owner());
    };
    Frame();
    // Deferred destruction still finishes the frame; an immediate one leaves the lists at once.
    EXPECT_EQ(g_ticks, (Strings{"deferred.Update", "killer.Update", "deferred.LateUpdate"}));
    EXPECT_FALSE(deferredRef);
    EXPECT_FALSE(nowRef);
    // The callback has to go before the next frame: it would otherwise reach through references to
    // components that no longer exist.
    killer.onUpdate = nullptr;
    g_ticks.clear();
    Frame();
    EXPECT_EQ(g_ticks, (Strings{"killer.Update"}));
    EXPECT_EQ(engine->TickingCount(Component::TICKS_UPDATE), 1u);
    EXPECT_EQ(engine->TickingCount(Component::TICKS_LATE), 0u);
}

TEST_F(SceneTickTest, AddedInItsOwnPhaseStartsOnTheNextFrame) {
    Fixed& spawner = Add<Fixed>("spawner");
    Frame();
    int spawned = 0;
    spawner.onFixed = [&](Fixed& self) {
        // Only the first call spawns; the second fixed step of the same frame finds spawned at 1
        // and returns, so there is a single child.
        if (spawned++ > 0) return;
        self.Owner().AddComponent<Fixed>().tag = "child";
    };
    g_ticks.clear();
    engine->Step(0.04);  // two fixed steps: the child is not started in the second
    // The entry "q.OnEnable" is the child's: it is enabled inside AddComponent, before its tag
    // becomes "child".
    EXPECT_EQ(g_ticks, (Strings{"spawner.FixedUpdate", "q.OnEnable", "spawner.FixedUpdate"}));
    g_ticks.clear();
    Frame();
    EXPECT_EQ(g_ticks, (Strings{"spawner.FixedUpdate", "child.FixedUpdate"}));

    // The same in LateUpdate, from a class that ticks there.
    LateUpdater& late = Add<LateUpdater>("late");
    Frame();
    bool once = false;
    late.onLate = [&](LateUpdater& self) {
        // std::exchange returns the old value: false on the first call, which goes on to add the
        // component, and true on later ones, which return.
        if (std::exchange(once, true)) return;
        self.Owner().AddComponent<LateUpdater>().tag = "born";
    };
    g_ticks.clear();
    Frame();
    // "born" is absent although it was added during this frame's LateUpdate. It also logs no
    // OnEnable, as LateUpdater does not derive from Quiet.
    EXPECT_EQ(g_ticks, (Strings{"spawner.FixedUpdate", "child.FixedUpdate", "late.Update",
                                "late.LateUpdate"}));
    g_ticks.clear();
    Frame();
    // From the next frame it ticks in both of its phases, each time behind `late`, which has the
    // same order but was created first.
    EXPECT_EQ(g_ticks, (Strings{"spawner.FixedUpdate", "child.FixedUpdate", "late.Update",
                                "born.Update", "late.LateUpdate", "born.LateUpdate"}));
}

// --- look-ups ----------------------------------------------------------------------------

TEST_F(SceneTickTest, LookUpsFindDerivedClassesAndNeverABase) {
    SceneObject* o = SceneObject::Create("O");
    o->AddComponent<Quiet>().tag = "quiet";
    Tagged& tagged = o->AddComponent<Tagged>();
    tagged.tag = "tagged";
    LateUpdater& late = o->AddComponent<LateUpdater>();
    SceneObject* other = SceneObject::Create("Other");
    Updater& plainBase = other->AddComponent<Updater>();
    PlainUpdater& plain = other->AddComponent<PlainUpdater>();

    EXPECT_EQ(o->GetComponent<Quiet>()->tag, "quiet");  // the first, by attachment
    EXPECT_EQ(o->GetComponent<Tagged>(), &tagged);
    EXPECT_EQ(o->GetComponent<Updater>(), &late);  // a base finds the derived class
    EXPECT_EQ(o->GetComponent<LateUpdater>(), &late);
    EXPECT_EQ(o->GetComponent<Component>(), o->Components()[0].get());
    EXPECT_EQ(o->GetComponent<Fixed>(), nullptr);
    // Quiet itself and Tagged, which derives from it.
    EXPECT_EQ(o->GetComponents<Quiet>().size(), 2u);
    EXPECT_EQ(other->GetComponent<LateUpdater>(), nullptr);  // a base is never the derived
    // An interface, and a class without its own description, through dynamic_cast.
    ASSERT_NE(o->GetComponent<IHasTag>(), nullptr);
    EXPECT_EQ(o->GetComponent<IHasTag>()->Tag(), "tagged");
    // The Updater attached first has to be passed over, as it is only the base of the class asked
    // for.
    EXPECT_EQ(other->GetComponent<PlainUpdater>(), &plain);
    EXPECT_EQ(other->GetComponent<Updater>(), &plainBase);
    EXPECT_EQ(o->GetComponent<PlainUpdater>(), nullptr);
    // Content adds by description.
    SceneObject* loaded = SceneObject::Create("Loaded");
    Component* c = loaded->AddComponent(LateUpdater::StaticType());
    EXPECT_EQ(loaded->GetComponent<Updater>(), c);
    // Across all objects these are `late`, `plainBase`, `plain` and the component added to
    // "Loaded"; the class without its own description counts as well.
    EXPECT_EQ(FindObjectsOfType<Updater>().size(), 4u);
}

// --- scene handles -----------------------------------------------------------------------

TEST_F(SceneTickTest, ASceneRefReadsNoneOnceTheSceneIsUnloaded) {
    Scene& level = engine->Scenes().CreateScene("Level", 1);
    Ref<Scene> ref(level);
    EXPECT_EQ(ref.Get(), &level);
    EXPECT_TRUE(EngineObject::Resolve(level.GetHandle()));
    engine->Scenes().UnloadScene(level);
    EXPECT_FALSE(ref);
    // The next scene (perhaps at the same address) is not the old one.
    Scene& next = engine->Scenes().CreateScene("Next", 2);
    EXPECT_FALSE(ref);
    // An emptied Ref keeps its old handle, and the new scene must get a different one, or the old
    // Ref would come to life again.
    EXPECT_NE(Ref<Scene>(next).GetHandle(), ref.GetHandle());
}

TEST_F(SceneTickTest, AnOperationForgetsItsSceneOnceItIsUnloaded) {
    Content::SetRoot(RepoPath("tests/fixtures/levels"));
    SceneOperationPtr load = SceneLoading::LoadSceneAsync(1);
    ASSERT_TRUE(StepUntil([&] { return load->IsDone(); }, 10));
    // Valid only until the unload completes; after that the pointer is not used again and the
    // operation itself is asked.
    Scene* loaded = load->GetScene();
    ASSERT_NE(loaded, nullptr);
    SceneOperationPtr unload = SceneLoading::UnloadSceneAsync(*loaded);
    // Requested before the unload has finished, so both operations are pending together and the
    // same level is loaded anew behind the one going away.
    SceneOperationPtr again = SceneLoading::LoadSceneAsync(1);
    ASSERT_TRUE(StepUntil([&] { return again->IsDone(); }, 10));
    EXPECT_FALSE(unload->Failed());
    EXPECT_EQ(load->GetScene(), nullptr) << "the first load's scene is gone, even if the "
                                            "second took its address";
    EXPECT_NE(again->GetScene(), nullptr);
}

}  // namespace
}  // namespace ih::test
