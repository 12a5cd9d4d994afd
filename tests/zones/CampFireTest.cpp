// Campfires with the shipped vault, devil and Shaft_1 prices: a code-built shaft with a
// bubble, the camera manager with "VCam_main" and the shaft's camera. Frames are one
// physics step (0.02 s).
#include "camera/CameraManager.hpp"
#include "economy/VaultFixture.hpp"
#include "persistence/SaveMaster.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/render/Camera.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "player/Player.hpp"
#include "zones/CampFire.hpp"
#include "zones/HellZone.hpp"

#include <fstream>

namespace ih::test {
namespace {

using namespace PallimorTools::CameraManager;
using PallimorTools::UnlockZone::UnlockConditionsData;

// Takes a campfire zone through its level-ups and checks the bubble's growth, the switch of the
// live camera to the shaft and back, the freeze of the player and what is saved or reported. SetUp
// builds the camera rig and the ground; the tests then build the zone, and the devil where one is
// needed, and call CompleteLevel directly, with no payment involved. A level-up is a timed
// sequence of about three seconds, so the checks are made after set numbers of frames. Saved zone
// records must be written before MakeFire, because it loads them.
class CampFireTest : public ContentVaultTest {
protected:
    void SetUp() override {
        ContentVaultTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so its failure has to be
        // checked here.
        if (HasFatalFailure()) return;
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::LoadAll();
        transition = Transition::Create(0.5f, BlendStyle::EaseInOut);
        SceneObject* o = SceneObject::Create("Main Camera");
        o->AddComponent<Camera>().isMain = true;
        o->AddComponent<CameraBrain>();
        manager = &o->AddComponent<CameraManager>();
        manager->defaultTransition = transition.get();
        mainCam = Managed("VCam_main", true);
        shaftCam = Managed("VCam_shaft1", false);
        SceneObject* ground = SceneObject::Create("Ground");
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>().size = {200, 1, 200};
    }

    ManagedCamera* Managed(const std::string& name, bool current) {
        SceneObject* o = SceneObject::Create(name);
        o->AddComponent<VirtualCamera>();
        // The object is off while the component is added, so setCurrentAtAwake has its value by
        // the time the camera wakes.
        o->SetActive(false);
        o->AddComponent<ManagedVirtualCamera>().setCurrentAtAwake = current;
        o->SetActive(true);
        return o->GetComponent<ManagedCamera>();
    }

    // Zone records as the last run left them, read by this run.
    void WriteZones(const std::string& json) { std::ofstream(data->File("SaveZone.save")) << json; }

    // Builds the zone switched off and activates it last, so that it starts with its id, prices,
    // scales and camera in place. available sets both the availability and the visibility of a
    // zone without a record; a saved record can override them. The bubble pointer is replaced on
    // each call, so Scale() reads the newest zone.
    CampFire& MakeFire(std::vector<float> scales, SceneObject* camera, bool available = true) {
        ZoneMaster::LoadAllZoneData(false);
        SceneObject* o = SceneObject::Create("Shaft_T");
        o->SetActive(false);
        o->GetTransform().SetPosition({10, 0, 0});
        auto& box = o->AddComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = {3, 2, 3};
        auto& fire = o->AddComponent<CampFire>();
        fire.SetId("Shaft_T");
        fire._unlockConditionsData = Assets::Settings<UnlockConditionsData>("Shaft1Prices");
        EXPECT_NE(fire._unlockConditionsData, nullptr);
        fire._paymentCurve = AnimationCurve::Constant(0, 1, 0.1f);
        fire._isAvailable = available;
        fire._isVisible = available;
        bubble = SceneObject::Create("Bubble");
        bubble->GetTransform().SetParent(&o->GetTransform(), false);
        bubble->SetActive(false);
        fire._bubbleScale = &bubble->GetTransform();
        fire._bubbleScaleByLevel = std::move(scales);
        fire._objCam = camera;
        o->SetActive(true);
        return fire;
    }

    Player& MakeDevil() {
        SceneObject* o = Assets::InstantiateTemplate("Devil");
        EXPECT_NE(o, nullptr);
        o->GetTransform().SetPosition({0, 0, 0});
        return *o->GetComponent<Player>();
    }

    std::string Live() const {
        ManagedCamera* c = manager->CurrentManagedCamera();
        return c ? c->Owner().Name() : "";
    }
    float Scale() const { return bubble->GetTransform().LocalScale().x; }
    size_t ErrorsNaming(const std::string& part) const {
        size_t n = 0;
        for (const auto& line : log.Lines())
            if (line.level == LogLevel::Error && line.text.find(part) != std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<Transition> transition;
    CameraManager* manager = nullptr;
    ManagedCamera* mainCam = nullptr;
    ManagedCamera* shaftCam = nullptr;
    SceneObject* bubble = nullptr;
};

// Four scales serve three level-ups, because the first is the starting size: 6 to 9 to 12 to 15.
// After CompleteLevel the checks fall at about 0.02 s (shaft camera live), 0.92 s (old size held),
// 1.52 s (between two sizes), 2.12 s (full size) and 3.12 s (main camera back, devil free). A
// change to the sequence's timing means moving these waits.
TEST_F(CampFireTest, FourScalesGrowTheBubbleThreeTimesThenTheZoneStaysHidden) {
    Player& devil = MakeDevil();
    CampFire& fire = MakeFire({6, 9, 12, 15}, &shaftCam->Owner());
    FramesFor(0.2);
    ASSERT_TRUE(fire.IsLoaded());
    EXPECT_EQ(ErrorsNaming("Shaft_T"), 0u);
    EXPECT_TRUE(bubble->ActiveSelf());
    EXPECT_FLOAT_EQ(Scale(), 6);
    EXPECT_EQ(Live(), "VCam_main");

    const float grown[] = {9, 12, 15};
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        const float before = Scale();
        fire.CompleteLevel(&devil);
        EXPECT_EQ(fire.currentLevel, level + 1);
        EXPECT_FALSE(fire.IsVisible());
        Frames(1);
        EXPECT_EQ(Live(), "VCam_shaft1");
        FramesFor(0.9);
        EXPECT_FLOAT_EQ(Scale(), before);  // held on the shaft before the growth
        FramesFor(0.6);
        EXPECT_GT(Scale(), before);
        EXPECT_LT(Scale(), grown[level]);
        FramesFor(0.6);
        EXPECT_FLOAT_EQ(Scale(), grown[level]);
        EXPECT_EQ(Live(), "VCam_shaft1");
        FramesFor(1.0);
        EXPECT_EQ(Live(), "VCam_main");
        EXPECT_TRUE(devil.CanMove());
        // After the first two level-ups there is another one to buy, so the zone reopens; after
        // the third it stays closed.
        EXPECT_EQ(fire.IsVisible(), level < 2);
        EXPECT_EQ(fire.IsAvailable(), level < 2);
    }
    EXPECT_FALSE(fire.Collider()->IsEnabled());
}

TEST_F(CampFireTest, TheGrowingBubbleTurnsTheDualElementsItReachesToHell) {
    Player& devil = MakeDevil();
    CampFire& fire = MakeFire({6, 9, 12, 15}, &shaftCam->Owner());
    auto& sphere = bubble->AddComponent<SphereCollider>();
    sphere.isTrigger = true;
    // With radius 0.5 the world radius is half the bubble's scale: 3 at scale 6 and 4.5 at scale
    // 9, which takes in the bush at distance 4.
    sphere.radius = 0.5f;
    bubble->AddComponent<HellZone>();
    // 4 from the shaft: outside the dome of 6 (radius 3), inside the dome of 9.
    SceneObject* bush = Assets::InstantiateTemplate("DualBush");
    ASSERT_NE(bush, nullptr);
    bush->GetTransform().SetPosition({14, 0, 0});
    auto* dual = bush->GetComponent<DualElement>();
    FramesFor(0.2);
    EXPECT_FALSE(dual->IsHell());
    fire.CompleteLevel(&devil);
    FramesFor(3.1);
    EXPECT_FLOAT_EQ(Scale(), 9);
    EXPECT_TRUE(dual->IsHell());
}

TEST_F(CampFireTest, TheDevilCannotMoveForTheThreeSecondsOfALevelUp) {
    Player& devil = MakeDevil();
    CampFire& fire = MakeFire({6, 9, 12, 15}, &shaftCam->Owner());
    FramesFor(0.2);
    fire.CompleteLevel(&devil);
    // The check comes before the step, so the first one is made right after CompleteLevel. The
    // loop makes 148 passes of 0.02 s and ends at 2.96 s; the 0.1 s after it goes past the three
    // seconds.
    for (double t = 0; t < 2.95; t += 0.02) {
        ASSERT_FALSE(devil.CanMove()) << "at " << t << " s";
        Frames(1);
    }
    FramesFor(0.1);
    EXPECT_TRUE(devil.CanMove());
    EXPECT_FALSE(fire.InSequence());
}

// The bubble carries no HellZone here, so the count comes from the box alone, which reaches 5 from
// the origin on each side. The 150 frames make up the full 3 s, and the count is checked on each
// of them because a brief drop to 0 would not show at the end.
TEST_F(CampFireTest, TheFrozenDevilStaysInTheHellZoneHeStandsIn) {
    SceneObject* hell = SceneObject::Create("Hell");
    auto& box = hell->AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {10, 4, 10};
    hell->AddComponent<HellZone>();
    Player& devil = MakeDevil();
    CampFire& fire = MakeFire({6, 9, 12, 15}, &shaftCam->Owner());
    FramesFor(0.2);
    ASSERT_EQ(devil.InHellCom(), 1);
    fire.CompleteLevel(&devil);
    for (int i = 0; i < 150; ++i) {
        Frames(1);
        ASSERT_EQ(devil.InHellCom(), 1) << "frame " << i;
        ASSERT_FALSE(devil.InCountdown());
    }
    ASSERT_TRUE(devil.CanMove());
    FramesFor(0.2);
    EXPECT_EQ(devil.InHellCom(), 1);  // switched on again: not counted twice
    devil.GetTransform().SetPosition({0, 0, 30});
    FramesFor(0.1);
    EXPECT_EQ(devil.InHellCom(), 0);
}

TEST_F(CampFireTest, ALevelUpReportsTheProgressionAndTheCampfireTutorialSteps) {
    PlayerSave* save = SaveMaster::PlayerSave();
    ASSERT_NE(save, nullptr);
    Player& devil = MakeDevil();
    CampFire& fire = MakeFire({6, 9, 12, 15}, &shaftCam->Owner());
    FramesFor(0.2);
    const int bought = save->upgradeBought;
    // Step 2 is a campfire step, step 3 is not.
    for (int step : {2, 3}) {
        save->Ftue.TutoStep = step;
        fire.CompleteLevel(&devil);
        FramesFor(3.1);
        EXPECT_EQ(save->Ftue.TutoStep, step == 2 ? 3 : step) << step;
    }
    EXPECT_EQ(save->upgradeBought, bought + 2);
    const std::vector<Json> lines = sdk::ReadJsonLines(data->File("progression.jsonl"));
    std::vector<std::pair<std::string, int>> got;
    for (const Json& l : lines)
        got.emplace_back(l["status"].get<std::string>(), l["level"].get<int>());
    // Each level-up completes the current number and starts the next: from a count of 0 the file
    // reads complete 0, start 1, complete 1, start 2.
    const std::vector<std::pair<std::string, int>> want = {{"complete", bought},
                                                           {"start", bought + 1},
                                                           {"complete", bought + 1},
                                                           {"start", bought + 2}};
    EXPECT_EQ(got, want);
}

// Each case must log one error naming the zone when it starts and none during the level-up. The
// sequence still runs its time without a usable table or camera, so the devil is freed and the
// main camera is live at the end.
TEST_F(CampFireTest, BadContentGivesOneErrorAndTheLevelUpStillFreesTheDevil) {
    struct Case {
        const char* name;
        std::vector<float> scales;
        bool camera;
        float grownTo;  // the bubble after the first level-up
    };
    const Case cases[] = {{"empty table", {}, true, 0},
                          {"fewer scales than levels", {6, 9}, true, 9},
                          {"no managed camera", {6, 9, 12, 15}, false, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        SceneObject* notACamera = SceneObject::Create("VCam_nowhere");
        Player& devil = MakeDevil();
        CampFire& fire = MakeFire(c.scales, c.camera ? &shaftCam->Owner() : notACamera);
        FramesFor(0.2);
        EXPECT_EQ(ErrorsNaming("Shaft_T"), 1u);
        fire.CompleteLevel(&devil);
        FramesFor(3.1);
        EXPECT_TRUE(devil.CanMove());
        EXPECT_EQ(Live(), "VCam_main");
        EXPECT_EQ(ErrorsNaming("Shaft_T"), 1u);
        EXPECT_EQ(ErrorsNaming("Unable to find camera"), 0u);
        // 0 marks the case with no table, where there is no size to compare.
        if (c.grownTo > 0) {
            EXPECT_FLOAT_EQ(Scale(), c.grownTo);
        }
        Destroy(&fire.Owner());
        Destroy(&devil.Owner());
        Destroy(notACamera);
        // The next case uses the id Shaft_T again, so this one's objects and zone records are
        // removed first.
        ZoneMaster::RemoveAllZones();
        Frames(1);
    }
}

// Level 3 is the last index of a table of four, so the scale is 15, and with all levels bought the
// zone closes although its record says available. BubbleScaleFor limits its argument at both ends:
// 7 gives the last entry and -1 the first.
TEST_F(CampFireTest, ASavedLevelPastTheTableShowsTheLastScale) {
    WriteZones(R"({"zoneSaveDatas":[{"Id":"Shaft_T","IsAvailable":true,"Level":3}]})");
    CampFire& fire = MakeFire({6, 9, 12, 15}, &shaftCam->Owner());
    FramesFor(0.2);
    EXPECT_FLOAT_EQ(Scale(), 15);
    EXPECT_FALSE(fire.IsVisible());
    EXPECT_FALSE(fire.IsAvailable());
    EXPECT_FLOAT_EQ(fire.BubbleScaleFor(7), 15);
    EXPECT_FLOAT_EQ(fire.BubbleScaleFor(-1), 6);
}

TEST_F(CampFireTest, AnUnavailableShaftHasNoVolumeAndNoBubbleUntilShown) {
    CampFire& fire = MakeFire({6, 9, 12}, &shaftCam->Owner(), false);
    FramesFor(0.2);
    EXPECT_FALSE(fire.Collider()->IsEnabled());
    EXPECT_FALSE(bubble->ActiveSelf());
    EXPECT_FALSE(fire.IsVisible());
    fire.ShowVisualZoneFTUE(true);
    EXPECT_TRUE(fire.Collider()->IsEnabled());
    EXPECT_TRUE(bubble->ActiveSelf());
    EXPECT_FLOAT_EQ(Scale(), 6);
}

// The zone is set up as unavailable, but the record read by MakeFire says available, and the
// record wins.
TEST_F(CampFireTest, AShaftOpenedInAnEarlierRunIsShownAgain) {
    WriteZones(R"({"zoneSaveDatas":[{"Id":"Shaft_T","IsAvailable":true,"Level":0}]})");
    CampFire& fire = MakeFire({6, 9, 12}, &shaftCam->Owner(), false);
    FramesFor(0.2);
    EXPECT_TRUE(fire.IsAvailable());
    EXPECT_TRUE(fire.IsVisible());
    EXPECT_TRUE(fire.Collider()->IsEnabled());
    EXPECT_TRUE(bubble->ActiveSelf());
}

}  // namespace
}  // namespace ih::test
