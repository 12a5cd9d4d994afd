/*
 * Checks how stacks turn an account's balance and its changes into pooled objects on a packed
 * grid. Each test builds a stack with a chosen grid and item value, links it to an account, then
 * gains or spends and compares objects, slots and ghosts, the ghosts being item values that found
 * no free slot. Visual stacks fill as soon as they are linked and close up gaps. Collectible
 * stacks fill one frame later, keep their objects in fixed slots and let a character carry them
 * off, which moves money between two accounts. Frames must therefore run between linking a
 * collectible stack and checking it.
 */
#include "economy/EconomyFixture.hpp"
#include "economy/StackSettings.hpp"
#include "economy/VaultStack.hpp"
#include "platform/tween/Tween.hpp"

#include <limits>
#include <string>
#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Vault::PackedStackSettings;
using PallimorTools::Vault::VaultCollectibleStack;
using PallimorTools::Vault::VaultStack;
using PallimorTools::Vault::VaultVisualStack;
using SpawnMode = VaultStack::SpawnMode;
using Strings = std::vector<std::string>;

// Stacks on a packed grid whose cells are 1 × 1 × 1, standing at `stackPosition`.
class StackTestBase : public EconomyTest {
protected:
    // The object stays inactive until the grid, the cell size and the item value are set, so
    // whatever activation starts already finds the final settings. A type that needs more fields
    // before activation has to be built by hand, as the test aid case below does.
    template <class S>
    S& MakeStack(const std::string& name, IVec3 grid, float itemValue, Vec3 cell = Vec3(1)) {
        SceneObject* o = SceneObject::Create(name);
        o->SetActive(false);
        o->GetTransform().SetPosition(stackPosition);
        auto& layout = o->AddComponent<PackedStackSettings>();
        layout._max = grid;
        layout._itemBoundSize = cell;
        auto& stack = o->AddComponent<S>();
        stack._baseItemValue = itemValue;
        o->SetActive(true);
        return stack;
    }

    // Names come in the order of Items(), which for a collectible stack is not the order of the
    // slots. An empty reference shows as "<gone>", so a lost object fails the comparison with a
    // readable text instead of crashing the test.
    static Strings Names(const VaultStack& stack) {
        Strings names;
        for (const auto& item : stack.Items())
            names.push_back(item ? item->Name() : "<gone>");
        return names;
    }
    // Local to the parent, so the result compares directly with GetLocalPosition() of the stack.
    static Vec3 LocalOf(const Ref<SceneObject>& item) {
        return item->GetTransform().LocalPosition();
    }

    // Away from the origin, so that a mix-up of local and world positions shows up in the visual
    // tests.
    Vec3 stackPosition{10, 0, 0};
};

// --- visual stacks ---------------------------------------------------------------------

class VisualStackTest : public StackTestBase {
protected:
    // Only gold and gem are listed, which lets the tests use wood as a registered currency that
    // this stack does not show. The list is filled after activation but before Link, which reads
    // the balance.
    VaultVisualStack& MakeVisual(IVec3 grid, float itemValue) {
        auto& s = MakeStack<VaultVisualStack>("Back", grid, itemValue);
        s._currencies = {gold, gem};
        return s;
    }
};

// One change of the balance, with the number of objects and the buffer expected right after it.
struct ChangeStep {
    float change;  // gained when positive, spent when negative
    size_t objects;
    float buffer;
};

// The buffer counts items, not currency: at an item value of 10, a change of 5 moves it by 0.5. It
// keeps the sign of the change, so a half spent waits as -0.5 until another half is spent.
TEST_F(VisualStackTest, WholeItemValuesBecomeObjectsAndTheBufferCarriesTheFractions) {
    VaultVisualStack& stack = MakeVisual({5, 10, 5}, 10);
    Account* account = Vault::OpenAccount("player");
    stack.Link(account);
    // The steps build on each other, since every row starts from the objects and the buffer that
    // the row before left behind. The last two rows add 0.25 and 0.75 items and so complete one
    // object.
    const ChangeStep steps[] = {
        {35, 3, 0.5f},    // 3.5 items: three now, half a one waits
        {5, 4, 0},        // the half completes the fourth
        {-15, 3, -0.5f},  // 1.5 items spent: one object goes
        {-5, 2, 0},       // the other half takes one more
        {2.5f, 2, 0.25f}, {7.5f, 3, 0},
    };
    for (const ChangeStep& s : steps) {
        if (s.change > 0)
            account->Gain(gold, s.change);
        else
            account->Spend(gold, -s.change);
        EXPECT_EQ(stack.Items().size(), s.objects) << "after " << s.change;
        EXPECT_FLOAT_EQ(stack.AccountChangeBuffer(), s.buffer) << "after " << s.change;
    }
    // Left by the step of 2.5, which is a quarter of an item and creates nothing.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "change is lower than item value buffer=0.25"));
}

// A grid of 2 x 5 x 2 has 20 slots, so a gain of 25 leaves 5 ghosts. Spending 3 only lowers the
// ghosts to 2. Spending 4 uses up those 2 and then removes 2 objects, which leaves 18.
TEST_F(VisualStackTest, OverflowIsCountedAsGhostsThatSpendsTakeFirst) {
    VaultVisualStack& stack = MakeVisual({2, 5, 2}, 1);
    ASSERT_EQ(stack.Max(), 20);
    Account* account = Vault::OpenAccount("player");
    stack.Link(account);
    account->Gain(gold, 25);
    EXPECT_EQ(stack.Items().size(), 20u);
    EXPECT_EQ(stack.Ghost(), 5);
    account->Spend(gold, 3);
    EXPECT_EQ(stack.Items().size(), 20u);
    EXPECT_EQ(stack.Ghost(), 2);
    account->Spend(gold, 4);
    EXPECT_EQ(stack.Items().size(), 18u);
    EXPECT_EQ(stack.Ghost(), 0);
    // With 18 objects the next position is slot 18, the first free one. Once the stack is full
    // again there is no free slot, and the answer is the last one, slot 19.
    EXPECT_EQ(stack.GetNextExistingPosition(),
              stack.GetTransform().TransformPoint(stack.GetLocalPosition(18)));
    account->Gain(gold, 2);
    EXPECT_EQ(stack.GetNextExistingPosition(),
              stack.GetTransform().TransformPoint(stack.GetLocalPosition(19)));
}

// The fill costs what the stack shows: a balance far past Max() is counted, not spawned.
TEST_F(VisualStackTest, AHugeBalanceFillsTheSlotsAndCountsTheRestAsGhosts) {
    // Store writes by currency index before the link, so the whole amount reaches the stack as one
    // balance. 2^31 is one more than an int can hold, which is why the expected count starts from
    // the largest int.
    VaultVisualStack& stack = MakeVisual({2, 5, 2}, 1);
    Account* account = Vault::OpenAccount("player");
    account->Store(0, 2147483648.0f);  // 2^31 gold
    account->Store(1, 3);              // and 3 gems, after the gold has filled every slot
    stack.Link(account);
    EXPECT_EQ(stack.Items().size(), 20u);
    // The count is clamped to an int: every unit past the 20 shown, then the 3 gems.
    EXPECT_EQ(stack.Ghost(), std::numeric_limits<int>::max() - 20 + 3);
    // The spend comes out of the ghosts, so the visible objects stay as they are.
    account->Spend(gold, 5);
    EXPECT_EQ(stack.Items().size(), 20u);
}

// The number in a name is the slot the object was created for. It is not updated when the object
// moves up, so names tell which object survived and positions tell where it stands.
TEST_F(VisualStackTest, ObjectsAreNamedBySlotFilteredByCurrencyAndCloseUpWhenOneGoes) {
    VaultVisualStack& stack = MakeVisual({2, 3, 2}, 1);
    Account* account = Vault::OpenAccount("player");
    stack.Link(account);
    account->Gain(gold, 2);
    account->Gain(wood, 5);  // not shown, not a ghost
    account->Gain(gem, 1);
    account->Gain(stray, 1);
    EXPECT_EQ(Names(stack), (Strings{"Gold_0", "Gold_1", "Gem_2"}));
    // Each entry is the currency index of the object at the same place in Items(): 0 for gold, 1
    // for gem.
    EXPECT_EQ(stack.Indexes(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(stack.Ghost(), 0);
    EXPECT_TRUE(stack.CheckIfIsFiltered(gem));
    EXPECT_FALSE(stack.CheckIfIsFiltered(wood));

    // One taken away in flight stops flying: the pool may hand it to another stack.
    const Ref<SceneObject> flying = stack.Items()[2];
    // No frame has run since the gain, so the gem is still at the start of its tween. The
    // reference taken above keeps the object reachable after the stack has let it go.
    ASSERT_TRUE(Tweens::IsTweening(flying->GetTransform()));
    account->Spend(gem, 1);
    EXPECT_FALSE(flying->ActiveSelf());
    EXPECT_FALSE(Tweens::IsTweening(flying->GetTransform()));
    account->Gain(gem, 1);

    // The tweens have to end first, or the gem's position below could come from its own flight and
    // not from closing the gap.
    FramesFor(1.0);           // tweens done
    account->Spend(gold, 1);  // the last gold goes; the gem closes the gap
    // The gem was made for slot 2 and keeps that name, but now stands in slot 1. The move is
    // immediate, as no frame runs between the spend and the check.
    EXPECT_EQ(Names(stack), (Strings{"Gold_0", "Gem_2"}));
    EXPECT_EQ(LocalOf(stack.Items()[1]), stack.GetLocalPosition(1));
    // With two objects the position is that of the last one. With a single object left it falls
    // back to the stack's own position.
    EXPECT_EQ(stack.GetLastStackPos(), Where(stack.Items()[1]->GetTransform()));
    account->Spend(gem, 1);
    EXPECT_EQ(stack.GetLastStackPos(), Where(stack.GetTransform()));  // fewer than two
}

// The name becomes the suffix of the generated test, the mode is what the stack is set to.
struct SpawnCase {
    const char* name;
    SpawnMode mode;
};

// Inherits the fixture's helpers and adds the spawn mode as the parameter.
class VisualStackSpawnTest : public VisualStackTest,
                             public ::testing::WithParamInterface<SpawnCase> {};

// Move and Jump start at the world point passed to Gain and travel to the slot, while Scale starts
// in the slot at size zero and grows. All modes must end in the same place, at the same size and
// under the same parent.
TEST_P(VisualStackSpawnTest, NewObjectTravelsFromTheGainIntoItsSlot) {
    VaultVisualStack& stack = MakeVisual({2, 3, 2}, 1);
    stack._spawnMode = GetParam().mode;
    stack._duration = 0.4f;
    Account* account = Vault::OpenAccount("player");
    stack.Link(account);
    // Takes slot 0, so that the object under test goes to slot 1.
    account->Gain(gold, 1);
    account->Gain(gold, 1, {0, 5, 0});
    ASSERT_EQ(stack.Items().size(), 2u);
    SceneObject& item = *stack.Items()[1];
    const Vec3 slot = stack.GetLocalPosition(1);
    if (GetParam().mode == SpawnMode::Scale) {
        EXPECT_EQ(item.GetTransform().LocalPosition(), slot);
        EXPECT_EQ(item.GetTransform().LocalScale(), Vec3(0));
    } else {
        EXPECT_EQ(Where(item.GetTransform()), Vec3(0, 5, 0));
    }
    // The first 10 frames end inside the 0.4 second tween and the 12 after them run past its end.
    // A different duration needs different frame counts.
    Frames(10);  // on its way
    if (GetParam().mode == SpawnMode::Scale)
        EXPECT_LT(item.GetTransform().LocalScale().x, stack._size - 0.01f);
    else
        EXPECT_GT(glm::distance(item.GetTransform().LocalPosition(), slot), 0.01f);
    Frames(12);
    EXPECT_LT(glm::distance(item.GetTransform().LocalPosition(), slot), 1e-4f);
    EXPECT_LT(glm::distance(item.GetTransform().LocalScale(), Vec3(stack._size)), 1e-5f);
    EXPECT_EQ(item.GetTransform().Parent(), &stack.GetTransform());
}

INSTANTIATE_TEST_SUITE_P(Modes, VisualStackSpawnTest,
                         ::testing::Values(SpawnCase{"Move", SpawnMode::Move},
                                           SpawnCase{"Jump", SpawnMode::Jump},
                                           SpawnCase{"Scale", SpawnMode::Scale}),
                         [](const auto& info) { return std::string(info.param.name); });

// With an item value of 1 the balance gives three gold and two gem objects. The half gem is too
// little for an object, and wood is not in the stack's list.
TEST_F(VisualStackTest, LinkShowsTheBalanceAtOnceAndARelinkStartsAfresh) {
    VaultVisualStack& stack = MakeVisual({2, 3, 2}, 1);
    // An empty stack answers with slot 0, the same place its first object will take.
    EXPECT_EQ(stack.GetFirstExistingPosition(), stackPosition + stack.GetLocalPosition(0));
    Account* account = Vault::OpenAccount("player");
    account->Gain(gold, 3);
    account->Gain(gem, 2.5f);
    account->Gain(wood, 4);
    stack.Link(account);
    EXPECT_EQ(Names(stack), (Strings{"Gold_0", "Gold_1", "Gold_2", "Gem_3", "Gem_4"}));
    for (size_t i = 0; i < stack.Items().size(); ++i) {
        EXPECT_EQ(LocalOf(stack.Items()[i]), stack.GetLocalPosition(int(i)));  // no tween
        EXPECT_EQ(stack.Items()[i]->GetTransform().LocalScale(), Vec3(0.5f));
    }
    EXPECT_EQ(stack.GetFirstExistingPosition(), stackPosition + stack.GetLocalPosition(0));
    EXPECT_EQ(stack.GetLastExistingPosition(), stackPosition + stack.GetLocalPosition(4));

    // A copy, because Link empties the stack's own list and the released objects could no longer
    // be reached through it.
    std::vector<Ref<SceneObject>> before = stack.Items();
    stack.Link(Vault::OpenAccount("other"));
    EXPECT_TRUE(stack.Items().empty());
    for (auto& item : before)
        EXPECT_FALSE(item->ActiveSelf());  // back in the pool
    account->Gain(gold, 1);                // the old account is not followed any more
    EXPECT_TRUE(stack.Items().empty());
    stack.Unlink();
    EXPECT_EQ(stack.LinkedAccount(), nullptr);
}

// Built without MakeStack, because the test fields must be set before the object becomes active.
// One frame later the stack has linked itself. The amount of 30 fills the 20 slots and leaves 10
// ghosts.
TEST_F(VisualStackTest, TestAidLinksToAnUnsavedAccountOfItsFirstCurrency) {
    SceneObject* o = SceneObject::Create("Aid");
    o->SetActive(false);
    o->AddComponent<PackedStackSettings>()._max = {2, 5, 2};
    auto& stack = o->AddComponent<VaultVisualStack>();
    stack._currencies = {gem};
    stack._testWithDummyAccount = true;
    stack._testAmount = 30;
    o->SetActive(true);
    Frames(1);
    ASSERT_NE(stack.LinkedAccount(), nullptr);
    EXPECT_EQ(stack.LinkedAccount()->id, "stack_test");
    EXPECT_EQ(stack.Items().size(), 20u);
    EXPECT_EQ(stack.Ghost(), 10);
    // The account is not registered with the vault, so looking it up by id fails.
    Account* found = nullptr;
    EXPECT_FALSE(Vault::TryGetAccount("stack_test", found));
}

// --- collectible stacks ----------------------------------------------------------------

// Slots 10 units apart along x, so that a character picks one object at a time.
class CollectibleStackTest : public StackTestBase {
protected:
    // The stack moves to the origin so that Slot() can give world positions directly. A pick-up
    // radius of 1 against slots 10 apart keeps a character in one slot from reaching the next.
    void SetUp() override {
        StackTestBase::SetUp();
        stackPosition = Vec3(0);
        MakeCollectibleTemplate(gold, Collectible::Mode::Instant)._radius = 1;
        account = Vault::OpenAccount("converter");
    }
    VaultCollectibleStack& MakeMoneyStack(int slots, float itemValue = 10) {
        return MakeStack<VaultCollectibleStack>("Money", {slots, 1, 1}, itemValue, {10, 1, 1});
    }
    // The centre of cell i in world space. Slot 2, for example, is at x = 10 * 2 + 5 = 25. It
    // depends on the 10 x 1 x 1 cell of MakeMoneyStack.
    Vec3 Slot(int i) const { return {10.0f * float(i) + 5, 0.5f, 0.5f}; }

    Account* account = nullptr;
};

// Of the 35 gold, three objects carry 10 each, and the remaining 5 stay in the account without an
// object.
TEST_F(CollectibleStackTest, BalanceAppearsOneFrameAfterLinkAsPickableCollectibles) {
    VaultCollectibleStack& stack = MakeMoneyStack(5);
    account->Gain(gold, 35);
    stack.Link(account);
    EXPECT_TRUE(stack.Items().empty());
    Frames(1);
    EXPECT_EQ(Names(stack), (Strings{"Gold_0", "Gold_1", "Gold_2"}));
    for (size_t i = 0; i < 3; ++i) {
        auto* c = stack.Items()[i]->GetComponent<CurrencyCollectible>();
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->Amount, 10);
        EXPECT_TRUE(c->Collider().IsEnabled());
        EXPECT_EQ(stack.Slots()[i].index, int(i));
        EXPECT_LT(glm::distance(Where(*c), Slot(int(i))), 1e-5f);
    }
    // Unlike a visual stack, which names the place for the next object, this one answers with an
    // occupied slot.
    EXPECT_EQ(stack.GetNextExistingPosition(), Slot(2));  // the newest object's slot
}

// 1e9 gold at 10 per object makes 100000000 items, of which five are shown and the rest only
// counted.
TEST_F(CollectibleStackTest, AHugeBalanceFillsTheSlotsAndCountsTheRestAsGhosts) {
    VaultCollectibleStack& stack = MakeMoneyStack(5);
    account->Store(0, 1e9f);
    stack.Link(account);
    Frames(1);
    EXPECT_EQ(stack.Items().size(), 5u);
    EXPECT_EQ(stack.Ghost(), 100000000 - 5);
}

// The fill reads the balance of 30 and makes three objects. If the gain of 10 were also handled as
// a change, a fourth would appear.
TEST_F(CollectibleStackTest, ChangesBeforeTheFirstFillAreShownOnce) {
    VaultCollectibleStack& stack = MakeMoneyStack(5);
    account->Gain(gold, 20);
    stack.Link(account);
    account->Gain(gold, 10, {0, 10, 0});  // before the fill: part of the balance it reads
    Frames(1);
    EXPECT_EQ(stack.Items().size(), 3u);
    account->Gain(gold, 10);  // followed from the fill on
    EXPECT_EQ(stack.Items().size(), 4u);
}

// 50 gold is five items, so three slots leave two ghosts. The first object taken pays its own 10
// plus 20 for the ghosts, and the stack's account drops from 50 to 20, exactly what the two
// remaining objects are worth.
TEST_F(CollectibleStackTest, FirstPickUpAfterAnOverflowPaysEveryGhost) {
    VaultCollectibleStack& stack = MakeMoneyStack(3);
    account->Gain(gold, 50);
    stack.Link(account);
    Frames(1);
    ASSERT_EQ(stack.Items().size(), 3u);
    ASSERT_EQ(stack.Ghost(), 2);
    int stackEvents = 0;
    Subscription watch =
        account->Changed.Subscribe([&stackEvents](const Currency*, float, Vec3) { ++stackEvents; });

    TestCollecter& hero = MakeCollecter("Hero", Slot(0), "player");
    Frames(1);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 30);  // the object's 10 and the ghosts' 20
    EXPECT_FLOAT_EQ(account->Get(gold), 20);
    EXPECT_EQ(stack.Ghost(), 0);
    EXPECT_EQ(stackEvents, 0);  // the stack's own bookkeeping raises nothing
    // The block on events must be lifted again after the payment, or listeners would miss later
    // changes.
    EXPECT_FALSE(account->BlockEvents());
    EXPECT_EQ(Names(stack), (Strings{"Gold_1", "Gold_2"}));
    ASSERT_EQ(stack.Slots().size(), 2u);
    // The remaining objects keep their slots: the first one left is in slot 1, and slot 0 stays
    // free.
    EXPECT_EQ(stack.Slots()[0].index, 1);
}

// The first pick-up takes 10 of the 25. The second takes the last object and also clears the 5
// that had no object of its own, so the character ends with 20 and the stack's account with 0.
TEST_F(CollectibleStackTest, TakingTheLastObjectLeavesTheAccountAtZero) {
    VaultCollectibleStack& stack = MakeMoneyStack(3);
    account->Gain(gold, 25);  // two objects and half of one
    stack.Link(account);
    Frames(1);
    TestCollecter& hero = MakeCollecter("Hero", Slot(0), "player");
    Frames(1);
    EXPECT_FLOAT_EQ(account->Get(gold), 15);
    hero.GetTransform().SetPosition(Slot(1));
    Frames(1);
    EXPECT_TRUE(stack.Items().empty());
    EXPECT_FLOAT_EQ(account->Get(gold), 0);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 20);
}

// The collider stays off during the flight. The character already stands in the target slot, so
// only the end of the tween decides when the pick-up happens.
TEST_F(CollectibleStackTest, NewObjectCannotBePickedUpWhileItTweensIntoItsSlot) {
    VaultCollectibleStack& stack = MakeMoneyStack(3);
    stack._duration = 0.5f;
    stack.Link(account);
    Frames(1);
    TestCollecter& hero = MakeCollecter("Hero", Slot(0), "player");
    account->Gain(gold, 10, {-30, 0, 0});
    ASSERT_EQ(stack.Items().size(), 1u);
    auto* item = stack.Items()[0]->GetComponent<CurrencyCollectible>();
    EXPECT_EQ(Where(*item), Vec3(-30, 0, 0));
    EXPECT_FALSE(item->Collider().IsEnabled());
    Frames(24);  // in the slot, on the character, but the tween has not ended
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 0);
    Frames(3);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 10);
    EXPECT_FLOAT_EQ(account->Get(gold), 0);
}

// Two slots and a gain of three items give two objects and one decoy, so three pooled objects are
// in use. The decoy becomes a ghost only on landing, after 0.3 seconds, and then returns to the
// pool.
TEST_F(CollectibleStackTest, GainsBeyondAFullStackFlyInAsDecoysAndLandAsGhosts) {
    VaultCollectibleStack& stack = MakeMoneyStack(2);
    stack._duration = 0.3f;
    stack.Link(account);
    Frames(1);
    account->Gain(gold, 30, {0, 10, 0});
    EXPECT_EQ(stack.Items().size(), 2u);
    EXPECT_EQ(stack.Ghost(), 0);  // the decoy is still flying
    EXPECT_EQ(ObjectPooler::InUseCount(*gold->collectible), 3u);
    FramesFor(0.4);
    EXPECT_EQ(stack.Ghost(), 1);
    EXPECT_EQ(ObjectPooler::InUseCount(*gold->collectible), 2u);
    EXPECT_EQ(stack.Items().size(), 2u);
}

// A decoy still flying when the stack is cleared (relinked) lands on a stack that no longer
// owes it: it must not become a ghost that a pick-up pays out of nothing.
TEST_F(CollectibleStackTest, ADecoyLandingAfterARelinkAddsNoGhost) {
    // Unlinking and linking again while the decoy flies makes the stack fill itself afresh from
    // the balance of 30. The wait of 0.4 seconds covers both that fill and the old landing. A
    // decoy that still counted would make the ghosts 2.
    VaultCollectibleStack& stack = MakeMoneyStack(2);
    stack._duration = 0.3f;
    stack.Link(account);
    Frames(1);
    account->Gain(gold, 30, {0, 10, 0});  // two objects and a decoy in the air
    Frames(2);
    stack.Unlink();
    stack.Link(account);
    FramesFor(0.4);
    EXPECT_EQ(stack.Ghost(), 1);  // the relink's own fill: 30 is two objects and one ghost
    EXPECT_EQ(stack.Items().size(), 2u);
}

TEST_F(CollectibleStackTest, FreedSlotsAreFilledFirstAndSpendsRemoveTheNewestObject) {
    VaultCollectibleStack& stack = MakeMoneyStack(4);
    account->Gain(gold, 30);
    stack.Link(account);
    Frames(1);
    TestCollecter& hero = MakeCollecter("Hero", Slot(1), "player");
    Frames(1);
    // Out of reach, or the character would also take the object that refills slot 1.
    hero.GetTransform().SetPosition({0, 50, 0});
    Frames(1);
    ASSERT_EQ(Names(stack), (Strings{"Gold_0", "Gold_2"}));

    // Slots 1 and 3 are free, and the lower one is used.
    account->Gain(gold, 10);
    EXPECT_EQ(stack.LastCreationIndex(), 1);
    // Items() lists objects by creation, so the refill comes last, while Slots() is ordered by
    // slot index.
    EXPECT_EQ(Names(stack), (Strings{"Gold_0", "Gold_2", "Gold_1"}));
    EXPECT_EQ(stack.GetNextExistingPosition(), Slot(1));
    std::vector<int> slots;
    for (const auto& s : stack.Slots())
        slots.push_back(s.index);
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2}));

    FramesFor(1.0);
    const Vec3 firstAt = Where(stack.Items()[0]->GetTransform());
    // Gold_1 was created last and goes first, although Gold_2 sits in a higher slot. This frees
    // slot 1 again for the next gain.
    account->Spend(gold, 10);  // the newest object of that currency goes; the others stay
    EXPECT_EQ(Names(stack), (Strings{"Gold_0", "Gold_2"}));
    EXPECT_EQ(Where(stack.Items()[0]->GetTransform()), firstAt);
    account->Gain(gold, 10);
    EXPECT_EQ(stack.LastCreationIndex(), 1);
}

}  // namespace
}  // namespace ih::test
