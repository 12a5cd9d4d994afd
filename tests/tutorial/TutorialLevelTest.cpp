// The tutorial in the shipped game: the start-up chain up to ready to play, then the
// shipped level's tutorial against its real clouds, shop and shafts.
#include "_Game/Menus/InGame.hpp"
#include "camera/CameraManager.hpp"
#include "economy/Vault.hpp"
#include "persistence/SaveMaster.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/input/Input.hpp"
#include "player/Player.hpp"
#include "startup/StartupTestSupport.hpp"
#include "tutorial/FTUEManager.hpp"
#include "zones/CampFire.hpp"
#include "zones/RessourceZone.hpp"
#include "zones/Sellzone.hpp"

#include <glm/geometric.hpp>

namespace ih::test {
namespace {

// Boots the real game for each test, then pushes the tutorial to a chosen step and checks what it
// shows the player. ReadyToPlay must run first, since it fills the tuto and save pointers that
// Target, Banner and the test bodies use unchecked. Tests past the first instruction write a step
// number into the save and call StepCompleted, so the tutorial reacts to the change of step as it
// would in play. Results are read back from the banner, the target's name, the pointing hands, the
// cameras and the save itself.
class TutorialLevelTest : public StartupTest {
protected:
    // Returns void because the ASSERT macros leave the function they stand in with a bare return.
    void ReadyToPlay() {
        Boot();
        ASSERT_TRUE(StepUntilStage("Ready to play"));
        tuto = FTUEManager::Registered();
        ASSERT_NE(tuto, nullptr);
        save = SaveMaster::PlayerSave();
        ASSERT_NE(save, nullptr);
    }
    std::string Target() const {
        // With no target the name is empty, so a comparison fails with a readable message and not
        // on a null pointer.
        const Transform* t = tuto->CurrentLookAt();
        return t ? t->Owner().Name() : "";
    }
    std::optional<std::string> Banner() const { return tuto->Banner(); }

    FTUEManager* tuto = nullptr;
    PlayerSave* save = nullptr;
};

TEST_F(TutorialLevelTest, EveryReferenceOfTheShippedTutorialIsSet) {
    ReadyToPlay();
    EXPECT_TRUE(tuto->_player);
    EXPECT_TRUE(tuto->_arrow);
    EXPECT_TRUE(tuto->_arrowVisual);
    EXPECT_TRUE(tuto->_firstShaft);
    EXPECT_TRUE(tuto->_campFire);
    EXPECT_TRUE(tuto->_shop);
    EXPECT_TRUE(tuto->_anvil);
    EXPECT_TRUE(tuto->_converter);
    EXPECT_TRUE(tuto->_secondShaft);
    EXPECT_TRUE(tuto->_shopHand);
    EXPECT_TRUE(tuto->_anvilHand);
    ASSERT_EQ(tuto->_cloudlist.size(), 4u);
    for (const auto& cloud : tuto->_cloudlist) {
        // Stops the test here, since the next line dereferences the cloud.
        ASSERT_TRUE(cloud);
        EXPECT_NE(cloud->Owner().GetComponent<RessourceZone>(), nullptr) << cloud->Owner().Name();
    }
    EXPECT_EQ(tuto->_shopCamera->Name(), "VCam_shop");
    EXPECT_EQ(tuto->_anvilCam->Name(), "VCam_anvil");
    EXPECT_EQ(tuto->_cauldronCam->Name(), "VCam_cauldron");
    EXPECT_EQ(tuto->_firstShaft->Owner().Name(), "Shaft_1");
    EXPECT_EQ(tuto->_secondShaft->Owner().Name(), "Shaft_2");
}

// Nothing else opens the second shaft: the step that sends the player there does, and the
// opening is kept for the next run.
TEST_F(TutorialLevelTest, TheStepThatPointsAtTheSecondShaftOpensIt) {
    ReadyToPlay();
    CampFire* second = tuto->_secondShaft->Owner().GetComponent<CampFire>();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsAvailable());
    EXPECT_FALSE(second->IsVisible());
    // Writing the step alone shows nothing; NextStep(8) then plays that step, and StepCompleted
    // moves on from it to the one that points at the shaft.
    save->Ftue.TutoStep = 8;
    tuto->NextStep(8);
    EXPECT_FALSE(second->IsAvailable()) << "still closed while the cauldron is the target";
    save->Ftue.StepCompleted();
    EXPECT_EQ(Target(), "Shaft_2");
    EXPECT_TRUE(second->IsAvailable());
    EXPECT_TRUE(second->IsVisible());
    // The saved record is looked up by the object's name and checked apart from the live zone,
    // because only the record survives into the next run.
    const ZoneMaster::ZoneSaveData* saved = ZoneMaster::GetZoneData("Shaft_2");
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->IsAvailable);
}

TEST_F(TutorialLevelTest, ANewGameShowsCollectSixAngelsATenthOfASecondAfterReadyToPlay) {
    ReadyToPlay();
    EXPECT_FALSE(Banner());
    const Vec3 devil = tuto->_player->GetTransform().Position();
    std::string nearest;
    // Plain nearest search from the devil's position, so the expected target follows the level's
    // layout and not a fixed name.
    float best = 1e9f;
    for (const auto& cloud : tuto->_cloudlist)
        if (const float d = glm::distance(devil, cloud->Position()); d < best) {
            best = d;
            nearest = cloud->Owner().Name();
        }
    // The two waits bracket the tenth of a second: nothing at 0.05 s, the banner at 0.12 s.
    StepSeconds(0.05);
    EXPECT_FALSE(Banner());
    StepSeconds(0.07);
    ASSERT_TRUE(Banner());
    EXPECT_EQ(*Banner(), "COLLECT 6 ANGELS");
    EXPECT_EQ(Target(), nearest);
    EXPECT_TRUE(tuto->_arrow->Owner().ActiveSelf());
    EXPECT_EQ(Menus::InGame::Created(), nullptr) << "the HUD comes with play";
    // A tap: press, two frames for the game to see it, then release at the same point.
    Input::InjectTouch(0, TouchPhase::Began, {540, 900});
    Step(2);
    Input::InjectTouch(0, TouchPhase::Ended, {540, 900});
    ASSERT_TRUE(StepUntilStage("Start playing"));
    Step();
    Menus::InGame* hud = Menus::InGame::Created();
    ASSERT_NE(hud, nullptr);
    // The banner came up before the HUD existed, so the HUD has to pick up the current instruction
    // when it is created.
    EXPECT_TRUE(hud->_tutoInstruction->ActiveSelf());
    EXPECT_EQ(hud->_tutoText->text, "COLLECT 6 ANGELS");
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
}

TEST_F(TutorialLevelTest, TheSellAllOfTwoPanelsAtStepFourGoesOnAtStepSix) {
    ReadyToPlay();
    // Lets the delayed first instruction come up before the step is overwritten, so it can't
    // arrive later and replace the banner under test.
    StepSeconds(0.2);
    // StepCompleted advances by one from here, which gives step 4.
    save->Ftue.TutoStep = 3;
    save->Ftue.StepCompleted();
    ASSERT_EQ(*Banner(), "TRADE ANGELS FOR MONEY");
    EXPECT_TRUE(tuto->_shopHand->ActiveSelf());
    Player* devil = tuto->_player.Get();
    PallimorTools::Vault::Account* account = devil->Account();
    ASSERT_NE(account, nullptr);
    // Two different currencies, so the shop opens one panel for each.
    account->Gain(Assets::Settings<PallimorTools::Vault::Currency>("AngelHuman"), 3);
    account->Gain(Assets::Settings<PallimorTools::Vault::Currency>("AngelCat"), 2);
    Sellzone* shop = tuto->_shop->Owner().GetComponent<Sellzone>();
    ASSERT_NE(shop, nullptr);
    shop->PlayerInteractWithZone(devil);
    int open = 0;
    for (const auto& panel : shop->Panels())
        open += panel && panel->Owner().ActiveSelf();
    ASSERT_EQ(open, 2);
    // One press sells both kinds, and the step goes from 4 to 6 without resting on 5.
    shop->OnSellAllClickButton();
    EXPECT_EQ(save->Ftue.TutoStep, 6);
    EXPECT_EQ(*Banner(), "UPGRADE SHAFT");
    EXPECT_EQ(Target(), "Shaft_1");
    EXPECT_FALSE(tuto->_shopHand->ActiveSelf());
    EXPECT_FALSE(tuto->_anvilHand->ActiveSelf());
}

// Paying the first shaft at step 2: the shaft's own camera sequence, then the shop and
// anvil tour; the devil stays frozen from the payment to the end of the tour.
TEST_F(TutorialLevelTest, TheFirstShaftsUpgradeLeadsIntoTheShopTourWithTheDevilFrozenThroughout) {
    ReadyToPlay();
    StepSeconds(0.2);
    save->Ftue.TutoStep = 1;
    save->Ftue.StepCompleted();
    ASSERT_EQ(*Banner(), "UPGRADE SHAFT");
    Player* devil = tuto->_player.Get();
    auto* cameras = PallimorTools::CameraManager::CameraManager::Registered();
    ASSERT_NE(cameras, nullptr);
    // Gives the name of the camera in charge, or an empty string when there is none.
    auto live = [&] {
        auto* c = cameras->CurrentManagedCamera();
        return c ? c->Owner().Name() : std::string();
    };
    // Calls the upgrade handler directly, so the test needs no money in the devil's account.
    tuto->_campFire->OnUpgrade(1, devil);
    // Starts with the camera live right after the upgrade, so back() is valid in the loop and the
    // shaft's camera is the first entry.
    std::vector<std::string> seen{live()};
    // Runs all 600 frames without stopping at the end of the tour, so an extra camera change
    // afterwards would also show up in the list.
    for (int i = 0; i < 60 * 10; ++i) {
        Step();
        if (live() != seen.back()) seen.push_back(live());
        // Step 2 covers the shaft's own sequence and InTour the rest, so a single frame of freedom
        // in the handover between them fails.
        if (tuto->InTour() || save->Ftue.TutoStep == 2) {
            ASSERT_FALSE(devil->CanMove()) << "frame " << i << " on " << live();
        }
    }
    EXPECT_EQ(save->Ftue.TutoStep, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"VCam_shaft1", "VCam_main", "VCam_shop", "VCam_anvil",
                                              "VCam_main"}));
    EXPECT_FALSE(tuto->InTour());
    EXPECT_TRUE(devil->CanMove());
    EXPECT_EQ(*Banner(), "CAPTURE ANGELS & SELL THEM");
    // rfind from position 0 is a starts-with test; whichever human cloud is chosen will do.
    EXPECT_EQ(Target().rfind("Cloud_Human_", 0), 0u) << Target();
}

}  // namespace
}  // namespace ih::test
