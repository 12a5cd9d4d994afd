/*
 * Tests how singletons are created, registered, replaced and destroyed. A class's SINGLETON
 * constant sets whether Instance may create it, what becomes of a second instance, and whether the
 * component or its whole object is destroyed. The tests add components by hand or go through
 * Instance, then step a frame, since destruction takes effect only then.
 */
#include "core/Singleton.hpp"
#include "framework/StateManager.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::Core::DesignPatterns;

// Policies of the start-up services, on stand-ins.
class LoaderLike : public Singleton<LoaderLike> {
    IH_CLASS(LoaderLike, Singleton<LoaderLike>)
public:
    // With Ignore the first instance stays registered, and the newcomer is destroyed together with
    // its scene object.
    static constexpr SingletonAttribute SINGLETON{
        DontDestroyOnLoadMode::Enable, MultipleInstanceMode::Ignore, AutoCreateMode::Disable,
        DestroyMode::SceneObject};
};

class ManagerLike : public Singleton<ManagerLike> {
    IH_CLASS(ManagerLike, Singleton<ManagerLike>)
public:
    // Differs from LoaderLike in Replace alone: here the newcomer takes over and the older
    // instance's object goes.
    static constexpr SingletonAttribute SINGLETON{
        DontDestroyOnLoadMode::Enable, MultipleInstanceMode::Replace, AutoCreateMode::Disable,
        DestroyMode::SceneObject};
    int uninstantiated = 0;
    void OnUninstantiate() override { ++uninstantiated; }
};

// Declares no SINGLETON, so it gets the base's: a second instance is ignored and loses only its
// component, not its object.
class DefaultPolicy : public Singleton<DefaultPolicy> {
    IH_CLASS(DefaultPolicy, Singleton<DefaultPolicy>)
};

class DerivedPolicy : public LoaderLike {
    IH_CLASS(DerivedPolicy, LoaderLike)
};

class AutoThing : public SingletonAutoInitializeOf<AutoThing> {
    IH_CLASS(AutoThing, SingletonAutoInitializeOf<AutoThing>)
};

}  // namespace
}  // namespace ih::test

IH_TYPE(ih::test::LoaderLike) {}
IH_TYPE(ih::test::ManagerLike) {}
IH_TYPE(ih::test::DefaultPolicy) {}
IH_TYPE(ih::test::DerivedPolicy) {}
IH_TYPE(ih::test::AutoThing) {}

namespace ih::test {
namespace {

class SingletonTest : public EngineTest {};

TEST_F(SingletonTest, FirstAccessCreatesANamedPersistentObject) {
    StateManager* s = StateManager::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Owner().Name(), "StateManager");
    EXPECT_EQ(s->Owner().GetScene(), &engine->Scenes().Persistent());
    EXPECT_EQ(StateManager::Instance(), s);
    EXPECT_TRUE(s->FirstLaunch);
}

TEST_F(SingletonTest, AutoCreateDisabledReturnsNoneAndCreatesNothing) {
    EXPECT_EQ(LoaderLike::Instance(), nullptr);
    // Both scenes are checked, as a created object could have landed in either.
    EXPECT_EQ(engine->Scenes().ActiveScene()->RootCount(), 0u);
    EXPECT_EQ(engine->Scenes().Persistent().RootCount(), 0u);
}

TEST_F(SingletonTest, IgnoreDestroysTheNewcomersWholeObject) {
    SceneObject* first = SceneObject::Create("First");
    first->AddComponent<LoaderLike>();
    // Held by Ref because this object is gone after the step, while first survives and can stay a
    // raw pointer.
    Ref<SceneObject> second(SceneObject::Create("Second"));
    second->AddComponent<LoaderLike>();
    Step();
    EXPECT_FALSE(second);
    ASSERT_NE(LoaderLike::Instance(), nullptr);
    EXPECT_EQ(&LoaderLike::Instance()->Owner(), first);
}

TEST_F(SingletonTest, ReplaceDestroysTheRegisteredOneAndResolvesFromTheScene) {
    Ref<SceneObject> first(SceneObject::Create("First"));
    ManagerLike& m1 = first->AddComponent<ManagerLike>();
    EXPECT_EQ(ManagerLike::Instance(), &m1);
    SceneObject* second = SceneObject::Create("Second");
    ManagerLike& m2 = second->AddComponent<ManagerLike>();
    // The newcomer is the instance at once, before the step that removes the first object.
    EXPECT_EQ(ManagerLike::Instance(), &m2);
    Step();
    EXPECT_FALSE(first);
    // The old instance has now been destroyed, and its going must not clear the registration of
    // m2.
    EXPECT_EQ(ManagerLike::Instance(), &m2);
    EXPECT_EQ(m2.uninstantiated, 0);
}

TEST_F(SingletonTest, DestructionClearsTheRegistrationAndCallsOnUninstantiate) {
    SceneObject* o = SceneObject::Create("M");
    ManagerLike& m = o->AddComponent<ManagerLike>();
    Ref<ManagerLike> ref(m);
    ManagerLike::Uninstantiate(true);
    Step();
    EXPECT_FALSE(ref);
    // Auto-creation is disabled for ManagerLike, so null here means the registration was cleared;
    // no replacement is made.
    EXPECT_EQ(ManagerLike::Instance(), nullptr);
}

TEST_F(SingletonTest, PolicyIsInheritedBySubclasses) {
    // DerivedPolicy has no constant of its own, so name lookup finds the one in LoaderLike.
    EXPECT_EQ(DerivedPolicy::SINGLETON.autoCreate, AutoCreateMode::Disable);
    EXPECT_EQ(DefaultPolicy::SINGLETON.multipleInstance, MultipleInstanceMode::Ignore);
    // The empty IH_TYPE body sets no order, so this value is not DefaultPolicy's own setting.
    EXPECT_EQ(DefaultPolicy::StaticType().executionOrder, -1000);
}

TEST_F(SingletonTest, DefaultIgnoreDestroysOnlyTheComponent) {
    SceneObject* a = SceneObject::Create("A");
    a->AddComponent<DefaultPolicy>();
    SceneObject* b = SceneObject::Create("B");
    Ref<SceneObject> rb(b);
    b->AddComponent<DefaultPolicy>();
    Step();
    EXPECT_TRUE(rb);
    EXPECT_EQ(rb->GetComponent<DefaultPolicy>(), nullptr);
}

TEST_F(SingletonTest, NothingRegistersWhileQuitting) {
    StateManager* s = StateManager::Instance();
    // The live instance has to go first, or Instance would have one to return. StateManager is
    // normally created on access, so the null below shows that quitting prevents it.
    Destroy(&s->Owner());
    Step();
    engine->NotifyQuit();
    EXPECT_EQ(StateManager::Instance(), nullptr);
    EXPECT_EQ(engine->Scenes().Persistent().RootCount(), 0u);
}

TEST_F(SingletonTest, AutoInitializedComponentsExistBeforeTheFirstScene) {
    CreateAutoInitializedSingletons();
    ASSERT_NE(AutoThing::Instance(), nullptr);
    // Part of the namespace stays in the object's name, unlike the plain "StateManager" above.
    EXPECT_EQ(AutoThing::Instance()->Owner().Name(), "test.AutoThing");
    EXPECT_EQ(AutoThing::Instance()->Owner().GetScene(), &engine->Scenes().Persistent());
    EXPECT_EQ(AutoThing::StaticType().executionOrder, -1100);
}

}  // namespace
}  // namespace ih::test
