/*
 * Tests cloning a component's scene object and recycling the copies. Clone hands out a copy beside
 * the model, Unclone deactivates it and puts it in the root original's pool, and a later Clone
 * takes from that pool before making a new copy. Tests that clone step one frame first, so the
 * original has already hidden itself.
 */
#include "core/Prototype.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

using PallimorTools::Core::DesignPatterns::Prototype;

class Row : public Prototype<Row> {
    IH_CLASS(Row, Prototype<Row>)
public:
    int label = 0;
    // Counted on the clone, not on the original: a row handed out, given back and handed out again
    // has clones at 2.
    int clones = 0, unclones = 0;
    void OnClone() override { ++clones; }
    void OnUnclone() override { ++unclones; }
};

class PrototypeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        list = SceneObject::Create("List");
        SceneObject* model = SceneObject::Create("Row", list->GetTransform());
        // Position and scale differ from the defaults, so a clone that lost them would fail the
        // comparison.
        model->GetTransform().SetLocalPosition(Vec3(0, 2, 0));
        model->GetTransform().SetLocalScale(Vec3(0.5f));
        row = &model->AddComponent<Row>();
        row->label = 4;
    }
    SceneObject* list = nullptr;
    Row* row = nullptr;
};

TEST_F(PrototypeTest, AnOriginalHidesItselfBeforeItsFirstFrame) {
    EXPECT_TRUE(row->Owner().ActiveSelf());
    Step();
    EXPECT_FALSE(row->Owner().ActiveSelf());
    EXPECT_TRUE(row->IsOriginal());
    EXPECT_EQ(row->Original(), row);
}

TEST_F(PrototypeTest, CloneCopiesBesideTheModel) {
    Step();
    Row* clone = row->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, row);
    EXPECT_TRUE(clone->Owner().ActiveInHierarchy());
    EXPECT_EQ(clone->GetTransform().Parent(), &list->GetTransform());
    EXPECT_EQ(clone->GetTransform().LocalPosition(), Vec3(0, 2, 0));
    EXPECT_EQ(clone->GetTransform().LocalScale(), Vec3(0.5f));
    EXPECT_EQ(clone->label, 4);
    EXPECT_EQ(clone->clones, 1);
    EXPECT_FALSE(clone->IsOriginal());
    EXPECT_EQ(clone->ClonedFrom(), row);
    Step();
    EXPECT_TRUE(clone->Owner().ActiveSelf());  // a clone does not hide itself
}

TEST_F(PrototypeTest, UnclonedClonesComeBackFirst) {
    Step();
    Row* a = row->Clone();
    Row* b = row->Clone();
    a->Unclone();
    EXPECT_FALSE(a->Owner().ActiveSelf());
    EXPECT_EQ(a->unclones, 1);
    b->Unclone();
    EXPECT_EQ(row->RecycledCloneCount(), 2u);
    // The pool is last in, first out: a went back first and b second, so b comes out now and a
    // next.
    EXPECT_EQ(row->Clone(), b);  // the last one returned
    EXPECT_EQ(row->Clone(), a);
    EXPECT_TRUE(a->Owner().ActiveSelf());
    EXPECT_EQ(a->clones, 2);
    row->Unclone();  // an original is not a clone: nothing happens
    EXPECT_EQ(row->RecycledCloneCount(), 0u);
}

TEST_F(PrototypeTest, ACloneGivenBackTwiceIsKeptOnce) {
    Step();
    Row* a = row->Clone();
    a->Unclone();
    // The second Unclone is ignored. If it put a in the pool again, the two Clone calls below
    // would give the same row to two users.
    a->Unclone();
    EXPECT_EQ(a->unclones, 1);
    EXPECT_EQ(row->RecycledCloneCount(), 1u);
    Row* first = row->Clone();
    Row* second = row->Clone();
    EXPECT_EQ(first, a);
    EXPECT_NE(second, a);  // a new copy, not the same clone handed out twice
}

TEST_F(PrototypeTest, ClonesOfClonesReturnToTheRootOriginal) {
    Step();
    Row* child = row->Clone();
    // ClonedFrom names the direct source and Original the root, and it is the root's pool that
    // takes the grandchild back.
    Row* grandchild = child->Clone();
    EXPECT_EQ(grandchild->ClonedFrom(), child);
    EXPECT_EQ(grandchild->Original(), row);
    grandchild->Unclone();
    EXPECT_EQ(row->RecycledCloneCount(), 1u);
    EXPECT_EQ(child->RecycledCloneCount(), 0u);
}

TEST_F(PrototypeTest, DestroyingTheOriginalDestroysItsRecycledClones) {
    Step();
    Row* kept = row->Clone();
    Row* out = row->Clone();
    kept->Unclone();
    // These references become empty when their object is destroyed, so they can be tested after
    // the steps, where a raw pointer would dangle.
    Ref<SceneObject> keptObject = &kept->Owner(), outObject = &out->Owner();
    Destroy(&row->Owner());
    Step();
    Step();
    EXPECT_FALSE(keptObject);
    EXPECT_TRUE(outObject);  // in use: not the original's to destroy
}

}  // namespace
}  // namespace ih::test

IH_TYPE(ih::test::Row) {
    // label is the one field registered here, and a clone is expected to carry its value of 4.
    t.Field("label", &ih::test::Row::label);
}
