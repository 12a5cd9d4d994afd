// Zone visuals: one price label per currency of the level, updated at every payment and
// rebuilt after a level-up; canvas and labels follow visibility and availability; the
// payment effect and punch.
#include "zones/VisualZone.hpp"

#include "ZoneFixture.hpp"
#include "platform/tween/Tween.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"

namespace ih::test {
namespace {

using PallimorTools::UnlockZone::VisualZone;
using PallimorTools::Vault::PriceRender;

// Builds a zone's visuals by hand, without content files; the tests then read label texts, active
// flags and effect counts. Label texts carry the currency's icon, so gold reads as Money and gem
// as Eye.
class VisualZoneTest : public ZoneTest {
protected:
    // The label template: a rectangle with a PriceRender and its text.
    PriceRender& LabelTemplate() {
        // Kept under the prototypes and not under the price parent, so the children counted there
        // are the visual's own labels.
        SceneObject* o = SceneObject::Create("Label", &engine->Scenes().Prototypes());
        o->AddComponent<RectTransform>();
        SceneObject* t = SceneObject::Create("Text", o->GetTransform());
        t->AddComponent<RectTransform>();
        auto& text = t->AddComponent<Text>();
        auto& p = o->AddComponent<PriceRender>();
        p._priceText = &text;
        return p;
    }

    // Visuals for `zone`: canvas with a label parent, a model, two effects.
    VisualZone& Dress(CurrencyUnlockZone& zone) {
        Transform& root = zone.GetTransform();
        model = SceneObject::Create("Model", root);
        canvas = SceneObject::Create("Canvas", root);
        canvas->AddComponent<Canvas>().renderMode = RenderMode::WorldSpace;
        canvas->AddComponent<RectTransform>();
        prices = SceneObject::Create("Prices", canvas->GetTransform());
        prices->AddComponent<RectTransform>();
        paidFx = &SceneObject::Create("Paid", root)->AddComponent<ParticleSystem>();
        unlockFx = &SceneObject::Create("Unlock", root)->AddComponent<ParticleSystem>();
        PriceRender& label = LabelTemplate();
        // A separate object, so a test can destroy the visual and keep the zone. It stays inactive
        // until the references are set; activated earlier, it would start without a zone or a
        // label template.
        SceneObject* v = SceneObject::Create("Visual");
        v->SetActive(false);
        auto& visual = v->AddComponent<VisualZone>();
        visual._unlockZone = &zone;
        visual._fireCampScale = &model->GetTransform();
        visual._canvas = canvas;
        visual._paidFX = paidFx;
        visual._unlockFx = unlockFx;
        visual._priceRenderer = &label;
        visual._priceParent = &prices->GetTransform();
        visual._visibleLook = {model};
        v->SetActive(true);
        return visual;
    }

    // A label that is gone or has no text still gives an entry, so positions match the prices and
    // a mismatch shows which label is missing.
    static std::vector<std::string> Labels(const VisualZone& v) {
        std::vector<std::string> out;
        for (const auto& ref : v.PriceDisplays()) {
            const PriceRender* p = ref.Get();
            out.push_back(p && p->_priceText ? p->_priceText->text : "<none>");
        }
        return out;
    }
    using Strings = std::vector<std::string>;

    // Set by Dress() and owned by the scene. They refer to the last dressed zone; a second call
    // overwrites them.
    SceneObject* model = nullptr;
    SceneObject* canvas = nullptr;
    SceneObject* prices = nullptr;
    ParticleSystem* paidFx = nullptr;
    ParticleSystem* unlockFx = nullptr;
};

TEST_F(VisualZoneTest, OneLabelPerPriceShowingWhatIsLeft) {
    auto& conditions = MakeConditions({{{gold, 50}, {gem, 5}}});
    // The account id is the zone's id, so the zone already holds this money. 12.5 counts as 12
    // when the labels are built, which gives 38 and not 37.5.
    Vault::OpenAccount("Two")->Gain(gold, 12.5f);  // paid earlier
    auto& zone = MakeZone("Two", &conditions);
    VisualZone& visual = Dress(zone);
    Frames(1);
    ASSERT_EQ(visual.PriceDisplays().size(), 2u);
    // Whole parts: 50 − 12.
    EXPECT_EQ(Labels(visual), (Strings{"38<sprite name=Money>", "5<sprite name=Eye>"}));
    EXPECT_EQ(visual.PriceDisplays()[0]->Currency(), gold);
    EXPECT_EQ(visual.PriceDisplays()[1]->Currency(), gem);
    for (const auto& l : visual.PriceDisplays()) {
        EXPECT_EQ(l->GetTransform().Parent(), &prices->GetTransform());
        EXPECT_TRUE(l->Owner().ActiveInHierarchy());
    }
    EXPECT_TRUE(canvas->ActiveSelf());
    EXPECT_TRUE(prices->ActiveSelf());
}

TEST_F(VisualZoneTest, APaymentUpdatesItsCurrencysLabelAndPunchesTheModel) {
    auto& conditions = MakeConditions({{{gold, 50}, {gem, 5}}});
    auto& zone = MakeZone("Pay", &conditions);
    VisualZone& visual = Dress(zone);
    // Starts outside, so the first labels show the full price and the later change comes from the
    // payment alone.
    SampleCharacter& devil = MakeCharacter("Devil", OUTSIDE, 10.5f);
    Frames(1);
    ASSERT_EQ(Labels(visual), (Strings{"50<sprite name=Money>", "5<sprite name=Eye>"}));
    devil.MoveTo({0, 0, 0});
    FramesFor(0.2);
    // 39.5 missing: the whole part shows; the other label is untouched.
    EXPECT_EQ(Labels(visual), (Strings{"39<sprite name=Money>", "5<sprite name=Eye>"}));
    // The whole 10.5 goes in as one payment, so the effect plays once.
    EXPECT_EQ(paidFx->PlayCount(), 1);
    EXPECT_GT(paidFx->ParticleCount() + size_t(paidFx->IsPlaying()), 0u);
    EXPECT_TRUE(Tweens::IsTweening(model->GetTransform()));
    FramesFor(0.5);  // punch and the way back are over
    EXPECT_FALSE(Tweens::IsTweening(model->GetTransform()));
    EXPECT_NEAR(model->GetTransform().LocalScale().x, 1.0f, 1e-4f);

    // The devil is still inside, so new gems are taken without a new entry: 5 − 2 = 3.
    devil.Account()->Gain(gem, 2);
    FramesFor(0.5);
    EXPECT_EQ(Labels(visual), (Strings{"39<sprite name=Money>", "3<sprite name=Eye>"}));
    EXPECT_EQ(paidFx->PlayCount(), 2);
}

TEST_F(VisualZoneTest, ALevelUpRebuildsTheLabelsForTheNextLevel) {
    auto& conditions = MakeConditions({{{gold, 10}}, {{gold, 30}, {gem, 4}}});
    auto& zone = MakeZone("Next", &conditions);
    VisualZone& visual = Dress(zone);
    // 25 gold pays the 10 of level 0 and leaves 15 towards the 30 of level 1.
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 25);
    Frames(1);
    ASSERT_EQ(Labels(visual), Strings{"10<sprite name=Money>"});
    int upgrades = 0;
    zone.UpgradeSuccess.Add([&](int, PallimorTools::Vault::ICollecter*) {
        ++upgrades;
        // The labels are rebuilt with the new level's full amounts.
    });
    // Steps frame by frame to stop right after the upgrade, before the next payment changes the
    // new labels. The 2-second limit ends the loop if no upgrade comes.
    while (upgrades == 0 && Now() < 2)
        Frames(1);
    ASSERT_EQ(upgrades, 1);
    EXPECT_EQ(Labels(visual), (Strings{"30<sprite name=Money>", "4<sprite name=Eye>"}));
    FramesFor(0.5);  // after the fresh delay the rest of the money goes in
    EXPECT_EQ(Labels(visual), (Strings{"15<sprite name=Money>", "4<sprite name=Eye>"}));
    Frames(1);  // the old labels are gone at the end of the frame
    EXPECT_EQ(prices->GetTransform().ChildCount(), 2u);
    (void)devil;
}

// ShowVisualZone(false) turns off more than SetIsVisible(true) brings back: the labels also need
// the zone to be available. The unlock effect follows availability too, with its count still 1
// when visible again and 2 once available.
TEST_F(VisualZoneTest, VisibilityAndAvailabilityShowTheCanvasAndTheLabels) {
    auto& conditions = MakeConditions({{{gold, 10}}});
    auto& zone = MakeZone("Show", &conditions);
    VisualZone& visual = Dress(zone);
    Frames(1);
    zone.ShowVisualZone(false);
    EXPECT_FALSE(canvas->ActiveSelf());
    EXPECT_FALSE(prices->ActiveSelf());
    EXPECT_FALSE(model->ActiveSelf()) << "a hidden zone draws nothing";
    EXPECT_EQ(unlockFx->PlayCount(), 1);
    zone.SetIsVisible(true);
    EXPECT_TRUE(canvas->ActiveSelf());
    EXPECT_TRUE(model->ActiveSelf());
    EXPECT_FALSE(prices->ActiveSelf());
    EXPECT_EQ(unlockFx->PlayCount(), 1);
    zone.SetIsAvailable(true);
    EXPECT_TRUE(prices->ActiveSelf());
    EXPECT_EQ(unlockFx->PlayCount(), 2);
    EXPECT_EQ(Labels(visual), Strings{"10<sprite name=Money>"});
}

TEST_F(VisualZoneTest, ACompleteZoneShowsNoLabel) {
    ASSERT_TRUE(Storage::WriteFileAtomic(
        data->File("SaveZone.save"),
        R"({"zoneSaveDatas":[{"Id":"Done","IsAvailable":true,"Level":2}]})"));
    // SetUp loaded the zone data before this file existed, so it is loaded again ahead of the
    // zone's start. Level 2 ends a two-level list, which leaves no price to label.
    ZoneMaster::LoadAllZoneData(false);
    auto& conditions = MakeConditions({{{gold, 10}}, {{gold, 20}}});
    auto& zone = MakeZone("Done", &conditions);
    VisualZone& visual = Dress(zone);
    Frames(2);
    EXPECT_TRUE(visual.PriceDisplays().empty());
    EXPECT_EQ(prices->GetTransform().ChildCount(), 0u);
    visual.SimpleRefresh();
    EXPECT_EQ(zone.Level(), 2);
}

TEST_F(VisualZoneTest, ADestroyedVisualLeavesTheZoneAlone) {
    auto& conditions = MakeConditions({{{gold, 50}}});
    auto& zone = MakeZone("Gone", &conditions);
    VisualZone& visual = Dress(zone);
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 20);
    Frames(1);
    const size_t subscribers = zone.CharacterPaid.Count();
    // The count is unsigned: with no subscriber, subscribers - 1 below would wrap to a huge value.
    ASSERT_GE(subscribers, 1u);
    Destroy(&visual.Owner());
    // Lets the removal finish before subscriptions are counted; a handler left behind would run
    // for a visual that no longer exists.
    Frames(1);
    EXPECT_EQ(zone.CharacterPaid.Count(), subscribers - 1);
    EXPECT_EQ(zone.SaveLoaded.Count(), 0u);
    // The zone takes all 20 gold towards its 50 with no visual attached.
    FramesFor(0.5);
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 0);
}

}  // namespace
}  // namespace ih::test
