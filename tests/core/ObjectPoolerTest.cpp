/*
 * Exercises a pool that hands out copies of a prefab and takes them back for reuse. Taking gives
 * the copy that has waited longest, or makes a new one when none waits. Returning, at once or
 * after a delay, disables the copy and puts it at the back of the queue, under the parent object
 * of its pool. Each prefab has its own pool, and the pooler's static calls work through one host
 * object, which is made on demand or found in the scene.
 */
#include "core/ObjectPooler.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "support/EngineFixture.hpp"

#include <string>
#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Core::DesignPatterns::ObjectPooler;

// Counts its enable and disable calls, so a test can see how often an instance was switched on and
// off.
class Coin : public Component {
    IH_CLASS(Coin, Component)
public:
    int value = 1;
    int enables = 0;
    int disables = 0;
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
};

class ObjectPoolerTest : public EngineTest {
protected:
    void SetUp() override {
        // Must come first: it brings up the engine whose scenes are used below.
        EngineTest::SetUp();
        prefab = SceneObject::Create("Coin", &engine->Scenes().Prototypes());
        coin = &prefab->AddComponent<Coin>();
        // Differs from the default of 1, so a copy that holds 7 must have taken it from the
        // template.
        coin->value = 7;
        prefab->GetTransform().SetPosition(Vec3(1, 2, 3));
    }
    // Takes an instance at the origin with no rotation, the quaternion being written w first.
    // Without a parent it becomes a root.
    SceneObject* Take(Transform* parent = nullptr) {
        return ObjectPooler::InstantiateObject(*prefab, Vec3(0), Quat(1, 0, 0, 0), parent);
    }
    // Lists the waiting instances front to back without taking them, so the first entry is the
    // next to be handed out.
    std::vector<SceneObject*> Queue() const {
        std::vector<SceneObject*> q;
        for (size_t i = 0; i < ObjectPooler::WaitingCount(*prefab); ++i)
            q.push_back(ObjectPooler::Waiting(*prefab, i));
        return q;
    }

    SceneObject* prefab = nullptr;
    Coin* coin = nullptr;
};

TEST_F(ObjectPoolerTest, SetPoolSizeFillsANewPoolOnlyOnce) {
    ObjectPooler::SetPoolSize(*coin, 5);
    SceneObject* parent = ObjectPooler::PoolParent(*prefab);
    ASSERT_NE(parent, nullptr);
    // The number in the name is how many instances the pool owns.
    EXPECT_EQ(parent->Name(), "[5] Coin");
    EXPECT_EQ(ObjectPooler::WaitingCount(*prefab), 5u);
    ASSERT_EQ(parent->GetTransform().ChildCount(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SceneObject& child = parent->GetTransform().GetChild(i).Owner();
        EXPECT_FALSE(child.ActiveSelf());
        EXPECT_EQ(child.GetComponent<Coin>()->value, 7);
    }
    // The pool's parent sits under the host, which survives scene loads.
    Transform* host = parent->GetTransform().Parent();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Owner().Name(), "DiraVarar (Singleton)");
    EXPECT_EQ(host->Owner().GetScene(), &engine->Scenes().Persistent());
    EXPECT_EQ(&host->Owner(), &ObjectPooler::Instance()->Owner());

    // The pool already exists, so asking for 10 leaves it at 5. It is the same pool as above,
    // whether named by the prefab or by a component on it.
    ObjectPooler::SetPoolSize(*prefab, 10);
    EXPECT_EQ(ObjectPooler::WaitingCount(*prefab), 5u);
    EXPECT_EQ(ObjectPooler::CreatedCount(), 5u);
    EXPECT_EQ(parent->Name(), "[5] Coin");
}

TEST_F(ObjectPoolerTest, ReturnedInstancesAreHandedOutAgainOldestFirst) {
    SceneObject* holder = SceneObject::Create("Holder");
    std::vector<SceneObject*> first;
    for (int i = 0; i < 3; ++i)
        first.push_back(Take(&holder->GetTransform()));
    EXPECT_EQ(ObjectPooler::CreatedCount(), 3u);
    EXPECT_EQ(ObjectPooler::PoolParent(*prefab)->Name(), "[3] Coin");
    for (SceneObject* o : first) {
        EXPECT_TRUE(o->ActiveInHierarchy());
        EXPECT_EQ(o->GetTransform().Parent(), &holder->GetTransform());
    }
    // Returned in the order b, c, a.
    ObjectPooler::Destroy(first[1]);
    ObjectPooler::Destroy(first[2]);
    ObjectPooler::Destroy(first[0]);
    // The order of return decides, not the order of creation.
    EXPECT_EQ(Queue(), (std::vector<SceneObject*>{first[1], first[2], first[0]}));
    for (SceneObject* o : first) {
        EXPECT_FALSE(o->ActiveSelf());
        EXPECT_EQ(o->GetTransform().Parent(), &ObjectPooler::PoolParent(*prefab)->GetTransform());
    }
    EXPECT_EQ(Take(), first[1]);
    EXPECT_EQ(Take(), first[2]);
    EXPECT_EQ(Take(), first[0]);
    // All three came from the queue, so nothing new was made.
    EXPECT_EQ(ObjectPooler::CreatedCount(), 3u);
    EXPECT_EQ(ObjectPooler::InUseCount(*prefab), 3u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(ObjectPoolerTest, TakingPlacesInWorldSpaceAndReturnsTheComponentCounterpart) {
    SceneObject* holder = SceneObject::Create("Holder");
    // Moves the parent off the origin so that world and local placement differ: x is 4 in the
    // world and 4 - 10 = -6 under the holder.
    holder->GetTransform().SetPosition(Vec3(10, 0, 0));
    // A second component of the same type, so that a lookup by type alone would find the wrong
    // one.
    Coin& second = prefab->AddComponent<Coin>();
    second.value = 9;
    Coin* c =
        ObjectPooler::Instantiate(second, Vec3(4, 5, 6), Quat(1, 0, 0, 0), &holder->GetTransform());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value, 9);  // the counterpart of the component asked for, not the first Coin
    EXPECT_NE(&c->Owner(), prefab);
    const Vec3 world = c->GetTransform().Position();
    EXPECT_NEAR(world.x, 4, 1e-5);
    EXPECT_NEAR(world.z, 6, 1e-5);
    EXPECT_NEAR(c->GetTransform().LocalPosition().x, -6, 1e-5);  // parented keeping the placement

    Coin* own = ObjectPooler::Instantiate(*coin);  // the template's own placement, a root
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetTransform().Parent(), nullptr);
    // The template stands at (1, 2, 3), and its copy takes over that y.
    EXPECT_NEAR(own->GetTransform().Position().y, 2, 1e-5);
    EXPECT_EQ(own->enables, 2);  // enabled when made, disabled, enabled when handed out
    EXPECT_EQ(own->disables, 1);
}

TEST_F(ObjectPoolerTest, ReleasePoolObjectsReturnsEveryInstanceLastFirst) {
    std::vector<SceneObject*> out;
    for (int i = 0; i < 4; ++i)
        out.push_back(Take());
    ObjectPooler::ReleasePoolObjects(*coin);
    EXPECT_EQ(ObjectPooler::InUseCount(*prefab), 0u);
    // Releasing starts with the latest one taken, so out[3] is first in the queue and the next to
    // be handed out.
    EXPECT_EQ(Queue(), (std::vector<SceneObject*>{out[3], out[2], out[1], out[0]}));

    // Another prefab means another pool; the call for all pools must reach both, while
    // ReleasePoolObjects names just one.
    SceneObject* other = SceneObject::Create("Gem", &engine->Scenes().Prototypes());
    SceneObject* gem = ObjectPooler::InstantiateObject(*other, Vec3(0), Quat(1, 0, 0, 0), nullptr);
    SceneObject* again = Take();
    ObjectPooler::ReleaseAllPoolsObjects();
    EXPECT_FALSE(gem->ActiveSelf());
    EXPECT_FALSE(again->ActiveSelf());
    EXPECT_EQ(ObjectPooler::InUseCount(*other), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(ObjectPoolerTest, DelayedReturnHappensAfterItsGameTime) {
    SceneObject* o = Take();
    // The delay runs in game time: still out at 0.4 s, returned by 0.6 s. Until then the instance
    // counts as having a pending return.
    ObjectPooler::Destroy(o, 0.5f);
    EXPECT_TRUE(ObjectPooler::HasPendingReturn(*o));
    StepSeconds(0.4);
    EXPECT_TRUE(o->ActiveSelf());
    StepSeconds(0.2);
    EXPECT_FALSE(o->ActiveSelf());
    EXPECT_EQ(ObjectPooler::WaitingCount(*prefab), 1u);
    EXPECT_FALSE(ObjectPooler::HasPendingReturn(*o));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(ObjectPoolerTest, AnExplicitReturnCancelsThePendingOne) {
    SceneObject* o = Take();
    ObjectPooler::Destroy(o, 1.0f);
    StepSeconds(0.5);
    ObjectPooler::Destroy(o);
    EXPECT_FALSE(ObjectPooler::HasPendingReturn(*o));
    EXPECT_EQ(ObjectPooler::WaitingCount(*prefab), 1u);
    SceneObject* again = Take();  // handed out again before the first delay would have ended
    EXPECT_EQ(again, o);
    // The first delay would have ended 1.0 s after the start. This step runs from 0.5 s to 1.5 s
    // and so passes that moment with the instance in use again.
    StepSeconds(1.0);
    EXPECT_TRUE(o->ActiveSelf());  // the cancelled routine did not return it a second time
    EXPECT_EQ(ObjectPooler::InUseCount(*prefab), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(ObjectPoolerTest, ASecondDelayedReturnReplacesTheFirst) {
    SceneObject* o = Take();
    ObjectPooler::Destroy(o, 0.2f);
    ObjectPooler::Destroy(o, 1.0f);
    // At 0.5 s the first delay of 0.2 s is long over, yet the instance is still out. The second
    // delay ends at 1.0 s, before the check at 1.1 s.
    StepSeconds(0.5);
    EXPECT_TRUE(o->ActiveSelf());
    StepSeconds(0.6);
    EXPECT_FALSE(o->ActiveSelf());
    EXPECT_EQ(ObjectPooler::WaitingCount(*prefab), 1u);
}

TEST_F(ObjectPoolerTest, ReturningNothingOrAForeignObjectIsAnError) {
    ObjectPooler::Destroy(static_cast<SceneObject*>(nullptr));
    ObjectPooler::Destroy(static_cast<Component*>(nullptr));
    ObjectPooler::Destroy(static_cast<SceneObject*>(nullptr), 1.0f);
    // Null is reported by each overload, and with a delay it is reported at once, since no time
    // has been stepped here.
    EXPECT_EQ(log.Count(LogLevel::Error), 3u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "The object you want to destroy is null"));

    // An object that belongs to no pool has no queue to go back to, so it is reported and
    // destroyed, which has taken effect after the next step.
    Ref<SceneObject> stranger = SceneObject::Create("Stranger");
    ObjectPooler::Destroy(stranger.Get());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Stranger prefab not found, destroying"));
    Step();
    EXPECT_FALSE(stranger);
}

TEST_F(ObjectPoolerTest, InstancesDestroyedForGoodAreSkipped) {
    SceneObject* a = Take();
    SceneObject* b = Take();
    ObjectPooler::Destroy(a);
    ObjectPooler::Destroy(b);
    // Destroys the instance at the front of the queue while it waits. The next Take must pass over
    // it and give b.
    DestroyImmediate(a);
    EXPECT_EQ(Take(), b);
    SceneObject* c = Take();
    EXPECT_NE(c, nullptr);
    // This count includes the destroyed one: a, b and c were all made, though only two are left.
    EXPECT_EQ(ObjectPooler::CreatedCount(), 3u);
    EXPECT_EQ(ObjectPooler::PoolParent(*prefab)->Name(),
              "[2] Coin");  // counts what it owns: b and c
}

TEST_F(ObjectPoolerTest, AnActivePoolerInTheSceneServesAsHost) {
    SceneObject* mine = SceneObject::Create("MyPooler");
    // Added before any pool exists, so this component becomes the host and no separate one is
    // made. It is moved to the persistent scene as well.
    ObjectPooler& pooler = mine->AddComponent<ObjectPooler>();
    EXPECT_EQ(ObjectPooler::Instance(), &pooler);
    EXPECT_EQ(mine->GetScene(), &engine->Scenes().Persistent());
    ObjectPooler::CreatePool(*prefab);
    EXPECT_EQ(ObjectPooler::PoolParent(*prefab)->GetTransform().Parent(), &mine->GetTransform());
    // CreatePool makes no instances, and a pool that owns none shows no number in its name.
    EXPECT_EQ(ObjectPooler::PoolParent(*prefab)->Name(), "Coin");
}

}  // namespace
}  // namespace ih::test

IH_TYPE(ih::test::Coin) {
    // Only value is described to the type system; the two call counters are left out.
    t.Field("value", &ih::test::Coin::value);
}
