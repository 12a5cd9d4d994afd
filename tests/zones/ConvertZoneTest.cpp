// The converter with the shipped vault and devil: a code-built cauldron (AngelHuman → Eye,
// 1 for 1, 2 s per unit) with its feeding spot, output stack and queue visuals. Frames are
// one physics step (0.02 s).
#include "economy/VaultFixture.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/ui/Graphics.hpp"
#include "player/Player.hpp"
#include "zones/ConvertZone.hpp"

#include <cmath>

namespace ih::test {
namespace {

using PallimorTools::Vault::VaultCollectibleStack;

// Feeds a converting machine and follows the units from the player's account through the queue
// account to the output stack, checking timing, display and balances. SetUp loads the save and
// both currencies; MakeCauldron builds the machine with its feeding spot, and MakeDevil places a
// player with input. Standing on the spot feeds the queue, and the machine converts queued units
// by itself as frames pass. The fixture's pointers refer to the machine built last. Accounts
// filled before MakeCauldron act as the leftovers of a previous run.
class ConvertZoneTest : public ContentVaultTest {
protected:
    static constexpr Vec3 AT{6, 0, 0};      // the machine
    static constexpr Vec3 SPOT{6, 0, -2};   // its feeding spot
    static constexpr Vec3 AWAY{-6, 0, -6};  // anywhere else

    void SetUp() override {
        ContentVaultTest::SetUp();
        if (HasFatalFailure()) return;
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::LoadAll();
        angel = Assets::Settings<Currency>("AngelHuman");
        eye = Assets::Settings<Currency>("Eye");
        ASSERT_NE(angel, nullptr);
        ASSERT_NE(eye, nullptr);
        SceneObject* ground = SceneObject::Create("Ground");
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>().size = {200, 1, 200};
    }

    SceneObject* Child(SceneObject* parent, const std::string& name, Vec3 local = {}) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetParent(&parent->GetTransform(), false);
        o->GetTransform().SetLocalPosition(local);
        return o;
    }

    // Builds the machine switched off and activates it last, so that its components start with
    // their fields set. Two accounts follow from accountId: the output account has that name and
    // the queue account adds _Buffer to it. Feeding waits for 0.5 s of standing still and then
    // takes a unit each 0.25 s, much faster than the 2 s of a conversion, so a queue builds up.
    ConvertZone& MakeCauldron(int visuals, const std::string& accountId = "ConvertZone") {
        SceneObject* root = SceneObject::Create("Cauldron");
        root->SetActive(false);
        root->GetTransform().SetPosition(AT);
        auto& z = root->AddComponent<ConvertZone>();
        z._accountId = accountId;
        z._moneyToConvert = {angel, 1};
        z._moneyToStack = {eye, 1};
        z._convertTimer = 2;
        // The generator is 1.4 above the machine and the stack 2 to its side; the first test uses
        // that gap to tell where a new eye appears.
        generator = Child(root, "Generator", {0, 1.4f, 0});
        z._generatorLocation = &generator->GetTransform();
        SceneObject* stackObject = Assets::InstantiateTemplate("EyeStack", &root->GetTransform());
        EXPECT_NE(stackObject, nullptr);
        stackObject->GetTransform().SetLocalPosition({-2, 0, 0});
        stack = stackObject->GetComponent<VaultCollectibleStack>();
        z._moneyStack = stack;
        canvas = Child(root, "Canvas");
        z._convertCanvas = canvas;
        fill = &Child(canvas, "Fill")->AddComponent<Image>();
        z._convertFillAmount = fill;
        queueLabel = &Child(canvas, "Queue")->AddComponent<Text>();
        z._stackText = queueLabel;
        rateLabel = &Child(canvas, "Rate")->AddComponent<Text>();
        z._convertText = rateLabel;
        z._convertImg = &Child(canvas, "Icon")->AddComponent<Image>();
        // Emptied because a test may build more than one machine, and the list must match the
        // newest.
        angels.clear();
        for (int i = 0; i < visuals; ++i) {
            SceneObject* a = Child(root, "Angel " + std::to_string(i));
            a->SetActive(false);
            angels.push_back(a);
            z._angelVisuals.emplace_back(a);
        }
        SceneObject* spot = Child(root, "FeedSpot", SPOT - AT);
        auto& box = spot->AddComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = {1.6f, 2, 1.6f};
        box.center = {0, 1, 0};
        feeder = &spot->AddComponent<ConvertInteractZone>();
        feeder->_interactStopTimer = 0.5f;
        feeder->_interactTimer = 0.25f;
        root->SetActive(true);
        return z;
    }

    Player& MakeDevil(Vec3 at, float angels0) {
        SceneObject* o = Assets::InstantiateTemplate("Devil");
        EXPECT_NE(o, nullptr);
        o->GetTransform().SetPosition(at);
        Player& p = *o->GetComponent<Player>();
        Frames(1);
        if (angels0 > 0) p.Account()->Gain(angel, angels0);
        return p;
    }

    float Now() const { return float(engine->GetTime().time); }
    int ActiveAngels() const {
        int n = 0;
        for (SceneObject* a : angels)
            n += a->ActiveSelf() ? 1 : 0;
        return n;
    }

    Currency* angel = nullptr;
    Currency* eye = nullptr;
    SceneObject* generator = nullptr;
    SceneObject* canvas = nullptr;
    VaultCollectibleStack* stack = nullptr;
    Image* fill = nullptr;
    Text* queueLabel = nullptr;
    Text* rateLabel = nullptr;
    ConvertInteractZone* feeder = nullptr;
    std::vector<SceneObject*> angels;
};

// Two frames run before the loop (0.04 s), so units are fed at about 0.79, 1.04 and 1.29 s and
// converted at about 2.79, 4.79 and 6.79 s: the queue reads 1, 2, 3, 2, 1, 0. Feeding ends well
// before the first conversion, so no frame holds a feed and a conversion that would cancel out.
// The 500 frames cover 10 s, leaving time after the last unit for an unexpected change to show.
TEST_F(ConvertZoneTest, ThreeUnitsFedConvertOneEveryTwoSecondsOntoTheStack) {
    ConvertZone& zone = MakeCauldron(5);
    Frames(1);
    EXPECT_EQ(rateLabel->text,
              "<sprite name=AngelHuman> 1 <sprite name=Arrow> <sprite name=Eye> 1");
    EXPECT_FALSE(canvas->ActiveSelf());
    Player& devil = MakeDevil(SPOT, 3);

    // Queue length at each change, with the game time of the change.
    std::vector<std::pair<int, float>> changes;
    int last = zone.currencyStackToConvert;
    bool sawItemAtGenerator = false;
    for (int i = 0; i < 500; ++i) {
        Frames(1);
        if (zone.currencyStackToConvert != last) {
            last = zone.currencyStackToConvert;
            changes.emplace_back(last, Now());
            EXPECT_EQ(queueLabel->text, std::to_string(last));
        }
        // The new eye leaves from the generator, not from the stack.
        for (const auto& slot : stack->Slots())
            if (auto* c = slot.collectible.Get())
                if (glm::distance(c->GetTransform().Position(),
                                  generator->GetTransform().Position()) < 0.3f)
                    sawItemAtGenerator = true;
    }
    // Fatal, since the checks below index all six entries.
    ASSERT_EQ(changes.size(), 6u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(changes[size_t(i)].first, i + 1);
    EXPECT_EQ(changes[3].first, 2);
    EXPECT_EQ(changes[4].first, 1);
    EXPECT_EQ(changes[5].first, 0);
    // The first unit is fed after the stand-still (0.5 s) and one feed interval (0.25 s).
    EXPECT_NEAR(changes[0].second, 0.5f + 0.25f + 0.04f, 0.1f);
    EXPECT_NEAR(changes[1].second - changes[0].second, 0.25f, 0.05f);
    // One unit converted every 2 s, the first 2 s after it was fed.
    EXPECT_NEAR(changes[3].second - changes[0].second, 2.0f, 0.05f);
    EXPECT_NEAR(changes[4].second - changes[3].second, 2.0f, 0.05f);
    EXPECT_NEAR(changes[5].second - changes[4].second, 2.0f, 0.05f);

    EXPECT_FLOAT_EQ(devil.Account()->Get(angel), 0);
    EXPECT_FLOAT_EQ(zone.OutputAccount()->Get(eye), 3);
    EXPECT_FLOAT_EQ(zone.QueueAccount()->Get(angel), 0);
    EXPECT_TRUE(sawItemAtGenerator);
    EXPECT_EQ(stack->Slots().size(), 3u);
    EXPECT_FALSE(zone.isConverting);
    EXPECT_FALSE(canvas->ActiveSelf());
    EXPECT_EQ(fill->fillAmount, 0);
    EXPECT_EQ(ActiveAngels(), 0);
}

// When the second unit arrives, the first has been converting for about 0.25 s. Half a second
// later it is at about 0.75 s of 2 s, so the fill must have grown without reaching 1. Visuals go
// out from the end of the list: with one unit left, the first one stays on.
TEST_F(ConvertZoneTest, TheFillRunsWhileAUnitConvertsAndTheVisualsFollowTheQueue) {
    ConvertZone& zone = MakeCauldron(5);
    MakeDevil(SPOT, 2);
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 2; }, 200));
    EXPECT_TRUE(zone.isConverting);
    EXPECT_TRUE(canvas->ActiveSelf());
    EXPECT_EQ(ActiveAngels(), 2);
    EXPECT_TRUE(angels[0]->ActiveSelf());
    EXPECT_TRUE(angels[1]->ActiveSelf());
    const float before = fill->fillAmount;
    FramesFor(0.5);
    EXPECT_GT(fill->fillAmount, before);
    EXPECT_LT(fill->fillAmount, 1);
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 1; }, 200));
    EXPECT_TRUE(angels[0]->ActiveSelf());
    EXPECT_FALSE(angels[1]->ActiveSelf());
}

// The number of visuals shown is the smaller of the queue length and the list size. With two
// visuals, a queue of 4, 3, 2, 1, 0 shows 2, 2, 2, 1, 0. Units without a visual are still
// converted, so four eyes come out.
TEST_F(ConvertZoneTest, MoreUnitsThanVisualsAreQueuedAndConvertedWithoutAnObject) {
    ConvertZone& zone = MakeCauldron(2);
    MakeDevil(SPOT, 4);
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 4; }, 200));
    EXPECT_EQ(ActiveAngels(), 2);
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 3; }, 200));
    EXPECT_EQ(ActiveAngels(), 2);  // the third and fourth units had no object
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 2; }, 200));
    EXPECT_EQ(ActiveAngels(), 2);
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 1; }, 200));
    EXPECT_EQ(ActiveAngels(), 1);
    EXPECT_TRUE(angels[0]->ActiveSelf());
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 0; }, 200));
    EXPECT_EQ(ActiveAngels(), 0);
    EXPECT_FLOAT_EQ(zone.OutputAccount()->Get(eye), 4);
}

TEST_F(ConvertZoneTest, NothingIsFedWithoutInputOrWhileAwayFromTheSpot) {
    ConvertZone& zone = MakeCauldron(5);
    Player& poor = MakeDevil(SPOT, 0);
    FramesFor(2);
    EXPECT_EQ(zone.currencyStackToConvert, 0);
    EXPECT_FALSE(zone.isConverting);
    // Leaving: the spot forgets the stand-still; a devil elsewhere with angels feeds nothing.
    poor.GetTransform().SetPosition(AWAY);
    Frames(2);
    EXPECT_FALSE(feeder->IsTaken());
    // Place and currency are tested apart: before this the player stood on the spot without
    // angels, and now it has angels but is off the spot.
    poor.Account()->Gain(angel, 3);
    FramesFor(2);
    EXPECT_EQ(zone.currencyStackToConvert, 0);
    EXPECT_FLOAT_EQ(poor.Account()->Get(angel), 3);
    // Back on the spot: feeding starts again.
    poor.GetTransform().SetPosition(SPOT);
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 3; }, 200));
    EXPECT_FLOAT_EQ(poor.Account()->Get(angel), 0);
}

// No player is present, so new eyes can only come from the queue left in the account. The accounts
// are filled before the machine is built because it takes its starting queue from them. The first
// unit is done within 2.1 s and the second within 4.1 s, and with the eye already stored the
// output reaches 3.
TEST_F(ConvertZoneTest, ARestartWithUnitsQueuedConvertsThemAtOnce) {
    // Left by the last run: two angels in the queue account, one eye on the stack.
    Vault::OpenAccount("ConvertZone_Buffer")->Gain(angel, 2);
    Vault::OpenAccount("ConvertZone")->Gain(eye, 1);
    ConvertZone& zone = MakeCauldron(5);
    Frames(1);
    EXPECT_EQ(zone.currencyStackToConvert, 2);
    EXPECT_TRUE(zone.isConverting);
    EXPECT_EQ(queueLabel->text, "2");
    EXPECT_EQ(ActiveAngels(), 2);
    FramesFor(2.1);
    EXPECT_EQ(zone.currencyStackToConvert, 1);
    FramesFor(2);
    EXPECT_EQ(zone.currencyStackToConvert, 0);
    EXPECT_FLOAT_EQ(zone.OutputAccount()->Get(eye), 3);
    EXPECT_FLOAT_EQ(zone.QueueAccount()->Get(angel), 0);
    EXPECT_FALSE(zone.isConverting);
}

// The 3 s spent switched off are longer than a conversion, yet isConverting is still set
// afterwards, so the flag alone does not show that a routine is running. Feeding must start a
// conversion in spite of it, and the flag must clear again once the work is done.
TEST_F(ConvertZoneTest, AMachineSwitchedOffMidConversionConvertsAgainWhenFed) {
    ConvertZone& zone = MakeCauldron(5);
    Player& devil = MakeDevil(SPOT, 1);
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 1; }, 200));
    zone.Owner().SetActive(false);  // its routines stop with it
    FramesFor(3);
    zone.Owner().SetActive(true);
    ASSERT_TRUE(zone.isConverting);  // the routine that would clear it is gone
    const float before = zone.OutputAccount()->Get(eye);
    devil.Account()->Gain(angel, 1);
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert >= 1; }, 200));
    ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 0; }, 150));
    EXPECT_FLOAT_EQ(zone.OutputAccount()->Get(eye), before + 1);
    FramesFor(2.1);
    EXPECT_FALSE(zone.isConverting);
}

// At step 7 feeding leaves the step alone. At step 8 the first unit moves it to 9 and the second
// changes nothing, so waiting for two units also shows that the step is not advanced twice. The
// account name differs per pass, so the second machine does not start with the first one's
// balances.
TEST_F(ConvertZoneTest, FeedingCompletesTheTutorialStepOfTheCauldronOnly) {
    PlayerSave* save = SaveMaster::PlayerSave();
    ASSERT_NE(save, nullptr);
    for (int step : {7, 8}) {
        save->Ftue.TutoStep = step;
        ConvertZone& zone = MakeCauldron(5, "Cauldron" + std::to_string(step));
        Player& devil = MakeDevil(SPOT, 2);
        ASSERT_TRUE(StepUntil([&] { return zone.currencyStackToConvert == 2; }, 200));
        // Step 8 is completed by the first unit only (the save then reads 9).
        EXPECT_EQ(save->Ftue.TutoStep, step == 8 ? 9 : 7) << step;
        Destroy(&zone.Owner());
        Destroy(&devil.Owner());
        Frames(1);
    }
}

}  // namespace
}  // namespace ih::test
