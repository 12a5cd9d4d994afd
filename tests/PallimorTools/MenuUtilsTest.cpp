/*
 * Checks the helpers around the menus: the icon count and the rich text markup as plain values,
 * then the object pool, the flying icons of the collect effect, the safe area and the animated
 * button in a running UI. The collect effect takes its icons from a pool and gives them back when
 * they land, so its tests read the pool's numbers as well as its own. A pooled object is listed as
 * Alive or Destroyed, and NextIndex counts the copies made so far. Time is stepped by hand and
 * pointer input goes straight to Ui.
 */
#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "PallimorTools/MenuManager/UiCollect.hpp"
#include "PallimorTools/MenuTestSupport.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Ui.hpp"

#include <cmath>

namespace ih::test {
namespace {

using namespace PallimorTools::Menus;
using namespace PallimorTools::Menus::Animations;
using namespace PallimorTools::Menus::Utils;

TEST(UiCollectData, ObjectsCountMapsTheCurrencyRangeOntoTheIconRange) {
    UiCollectData data;
    // By default 10 to 1000 of currency maps onto 10 to 100 icons and is held at both ends. 505 is
    // halfway, so 10 + 0.5 * 90 = 55. 109 is a tenth of the way and gives 10 + 9 = 19. 257.5 is a
    // quarter of the way and gives 32.5, which rounds to the even 32.
    const std::pair<float, int> cases[] = {{5, 10},     {10, 10}, {505, 55},    {1000, 100},
                                           {5000, 100}, {-3, 10}, {257.5f, 32}, {109, 19}};
    for (auto [currency, icons] : cases)
        EXPECT_EQ(data.GetObjectsCount(currency), icons) << currency;
    data._collectObjectsAmount = MinMaxInt(1, 2);
    data._currencyAmount = MinMaxFloat(0, 2);
    EXPECT_EQ(data.GetObjectsCount(1), 2);  // 1.5 rounds to even
    EXPECT_EQ(data.GetObjectsCount(0), 1);
}

// FontSize takes a percentage as an int and a factor as a float, so 150 and 1.5f give the same
// tag. Colours are written with their alpha: 0.5 * 255 = 127.5 becomes 128, or 80 in hex.
TEST(RichTextBuilders, Markup) {
    struct Case {
        std::string got, expected;
    };
    // Times round up to a whole second, so 61.2 becomes 62 s and reads 1:02, and minutes run past
    // 59 without turning into hours. Currency is cut, not rounded: 9999.9 reads 9999. From 10000
    // on it is shortened to thousands unless the second argument is false. A negative time or a
    // NaN reads as zero. -1e30 doesn't fit a 64-bit integer, where a plain cast would be
    // undefined, so it is held at a bound.
    const Case cases[] = {
        {RichText::GetTimeString(61.2f), "1:02"},
        {RichText::GetTimeString(61.2f, RichText::TimeFormats::FourDigits), "01:02"},
        {RichText::GetTimeString(0), "0:00"},
        {RichText::GetTimeString(59.01f), "1:00"},
        {RichText::GetTimeString(3600), "60:00"},
        {RichText::GetCurrencyString(9999.9f), "9999"},
        {RichText::GetCurrencyString(10000), "10.0 K"},
        {RichText::GetCurrencyString(12345), "12.3 K"},
        {RichText::GetCurrencyString(12345, false), "12345"},
        {RichText::GetCurrencyString(0.99f), "0"},
        {RichText::GetTimeString(-5), "0:00"},
        {RichText::GetTimeString(std::nanf("")), "0:00"},
        {RichText::GetCurrencyString(std::nanf("")), "0"},
        {RichText::GetCurrencyString(-1e30f), "-9000000000000000000"},
        {RichText::Align(RichText::TextAligns::Center), "<align=\"center\">"},
        {RichText::Align(RichText::TextAligns::BackToDefault), "</align>"},
        {RichText::Color(Color(1, 0, 0, 1)), "<color=#FF0000FF>"},
        {RichText::Color("hot", Color::Hex(0xF5C542, 0.5f)), "<color=#F5C54280>hot</color>"},
        {RichText::Bold("b"), "<b>b</b>"},
        {RichText::Italic("i"), "<i>i</i>"},
        {RichText::Strikethrough("s"), "<s>s</s>"},
        {RichText::Underline("u"), "<u>u</u>"},
        {RichText::Subscript("2"), "<sub>2</sub>"},
        {RichText::Superscript("2"), "<sup>2</sup>"},
        {RichText::Font("x", "Title"), "<font=\"Title\">x</font>"},
        {RichText::Mark("m", Color(0, 0, 0, 0)), "<mark=#00000000>m</mark>"},
        {RichText::FontSize(150), "<size=150%>"},
        {RichText::FontSize(1.5f), "<size=150%>"},
        {RichText::VerticalOffset(0.25f), "<voffset=0.25em>"},
        {RichText::GetTmpIcon("Money"), "<sprite name=\"Money\">"},
        {RichText::GetTmpIcon(3), "<sprite index=\"3\">"},
        {RichText::GetLeftIconedValue("120", 3),
         "<size=150%><sprite index=\"3\"><size=100%><voffset=0.25em> 120"},
        {RichText::GetLeftIconedValue("120", "Money"),
         "<size=150%><sprite name=\"Money\"><size=100%><voffset=0.25em> 120"},
        {RichText::GetRightIconedValue("120", 3, 0.5f),
         "<voffset=0.50em>120</voffset> <size=150%><sprite index=\"3\"><size=100%>"},
        {RichText::GetRightIconedValue("120", "Money"),
         "<voffset=0.25em>120</voffset> <size=150%><sprite name=\"Money\"><size=100%>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

class MenuUtilsTest : public MenuTest {
protected:
    void SetUp() override {
        // Has to come first, since WriteTemplate writes below the content root that it sets up.
        MenuTest::SetUp();
        WriteTemplate("Icon", R"({ "objects": [ { "name": "Icon", "components": [
            { "type": "RectTransform", "sizeDelta": [40, 40] }, { "type": "Image", "sprite": "Money" },
            { "type": "UiCollectObject" } ] } ] })");
        WriteTemplate("Collect", R"({ "objects": [ { "name": "Collect", "components": [
            { "type": "Canvas", "sortingOrder": 500 }, { "type": "RectTransform" }, { "type": "UiPool" },
            { "type": "UiCollect" } ] } ] })");
    }
};

TEST_F(MenuUtilsTest, PoolReusesObjectsAndNamesThem) {
    SceneObject* host = MakeCanvas("Host");
    UiPool& pool = host->AddComponent<UiPool>();
    SceneObject* icon = Assets::Template("Icon");
    // Asking about a pool doesn't create one; the first Create does.
    EXPECT_FALSE(pool.PoolExists(icon));
    SceneObject* a = pool.Create(icon);
    SceneObject* b = pool.Create(icon);
    ASSERT_TRUE(a && b);
    // A copy is named after its template, then a space, a bar and its index. GetPrefabName gets
    // the template's name back from that and returns an empty string when there is no bar.
    EXPECT_EQ(a->Name(), "Icon |0");
    EXPECT_EQ(b->Name(), "Icon |1");
    EXPECT_TRUE(pool.PoolExists(icon));
    EXPECT_EQ(a->GetTransform().Parent()->Owner().Name(), "Pool Icon");
    EXPECT_EQ(UiPool::GetPrefabName("Icon |12"), "Icon");
    EXPECT_EQ(UiPool::GetPrefabName("NoBar"), "");

    EXPECT_TRUE(pool.Remove(a));
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_TRUE(pool.Remove(a));  // twice: still queued once
    EXPECT_EQ(pool.Pool(icon)->Destroyed.size(), 1u);
    EXPECT_EQ(pool.Create(icon), a);  // the oldest inactive one comes back
    EXPECT_TRUE(a->ActiveSelf());
    // Both earlier copies are in use again, so a new one is made. It gets index 2 because reusing
    // a copy doesn't use up an index.
    EXPECT_EQ(pool.Create(icon)->Name(), "Icon |2");

    SceneObject* stranger = SceneObject::Create("Stranger |1");
    // The name has the form of a pooled copy, but there is no pool for it, so the object is
    // refused and stays active.
    EXPECT_FALSE(pool.Remove(stranger));
    EXPECT_TRUE(stranger->ActiveSelf());
    EXPECT_FALSE(pool.Remove(b, Assets::Template("Collect")));  // no pool for that template

    // Parent form reparents a reused object.
    pool.Remove(b);
    SceneObject* other = MakeRect(host, "Other");
    EXPECT_EQ(pool.Create(icon, &other->GetTransform()), b);
    EXPECT_EQ(b->GetTransform().Parent(), &other->GetTransform());

    // The number is a total, not an amount to add. Three copies exist and all are in use, so three
    // more are made: NextIndex becomes 6 and the new ones wait in Destroyed.
    pool.PrewarmPool(icon, 6);
    EXPECT_EQ(pool.Pool(icon)->NextIndex(), 6);
    EXPECT_EQ(pool.Pool(icon)->Destroyed.size(), 3u);

    // Looked at after 0.4 s and 0.6 s, on either side of the half-second delay.
    pool.RemoveIn(a, 0.5f);
    StepSeconds(0.4);
    EXPECT_TRUE(a->ActiveSelf());
    StepSeconds(0.2);
    EXPECT_FALSE(a->ActiveSelf());
}

TEST_F(MenuUtilsTest, PrewarmingAfterItsHolderIsGoneKeepsCopiesUnderThePool) {
    SceneObject* host = MakeCanvas("Host");
    UiPool& pool = host->AddComponent<UiPool>();
    SceneObject* icon = Assets::Template("Icon");
    ASSERT_NE(pool.CreatePool(icon), nullptr);
    // The destruction has taken effect after the next step. The pool's data outlives its holder,
    // and its Parent reference then reads as empty.
    Destroy(pool.Pool(icon)->Parent.Get());
    Step();
    ASSERT_FALSE(pool.Pool(icon)->Parent);

    pool.PrewarmPool(icon, 3);
    const UiPool::PoolData* data = pool.Pool(icon);
    EXPECT_EQ(data->NextIndex(), 3);
    ASSERT_EQ(data->Destroyed.size(), 3u);
    for (const Ref<SceneObject>& o : data->Destroyed) {
        ASSERT_TRUE(o);
        // Without a holder, the copies are placed directly under the object that carries the pool.
        EXPECT_EQ(o->GetTransform().Parent(), &host->GetTransform());
        EXPECT_FALSE(o->ActiveSelf());
    }
    EXPECT_EQ(data->Destroyed.back()->Name(), "Icon |2");
}

class CollectTest : public MenuUtilsTest {
protected:
    void SetUp() override {
        MenuUtilsTest::SetUp();
        // The prefab is set in the configure step, so it is in place before the manager becomes
        // active. No menu templates are needed here.
        MakeManager({}, [](MenuManager& m) { m._uiCollectPrefab = Assets::Template("Collect"); });
        hud = MakeCanvas("Hud");
        // From lies 100 above the bottom edge and To 100 below the top edge, both centred, so the
        // icons fly straight up apart from their shifts.
        from =
            MakeRect(hud, "From", At({0.5f, 0}, {10, 10}, {0, 100}))->GetComponent<RectTransform>();
        to = MakeRect(hud, "To", At({0.5f, 1}, {10, 10}, {0, -100}))->GetComponent<RectTransform>();
        data = &MakeAsset<UiCollectData>("Coins");
        data->_prefab = Assets::Template("Icon");
        collect = manager->GetUiCollect();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use collect
        // without checking it for null.
        ASSERT_NE(collect, nullptr);
        Step();
    }
    SceneObject* hud = nullptr;
    RectTransform* from = nullptr;
    RectTransform* to = nullptr;
    UiCollectData* data = nullptr;
    UiCollect* collect = nullptr;
};

TEST_F(CollectTest, TwentyIconsLaunchOverHalfASecondAndEndASecondAfterTheFirst) {
    EXPECT_EQ(collect->Owner().Name(), "UiCollect");
    EXPECT_EQ(collect->GetTransform().Parent(), &manager->GetTransform());
    // Asking again returns the same overlay, so it isn't created twice.
    EXPECT_EQ(manager->GetUiCollect(), collect);
    int ends = 0, arrived = 0;
    double endedAt = -1;
    // Taken from the unscaled clock, because the scaled one stands still during this test.
    const double start = engine->GetTime().unscaledTime;
    Time::SetTimeScale(0);  // menus' animations run in real time
    collect->Play(
        data, 20, from, to,
        [&] {
            ++ends;
            endedAt = engine->GetTime().unscaledTime - start;
        },
        [&] { ++arrived; });
    EXPECT_EQ(collect->MovingCount(), 1u);  // the first icon leaves at once
    Step(15);                               // 0.25 s: about ten launched
    EXPECT_GE(collect->MovingCount(), 10u);
    EXPECT_LE(collect->MovingCount(), 11u);
    Step(60);
    Time::SetTimeScale(1);
    EXPECT_EQ(ends, 1);
    // Half a second of launching plus half a second of flight for the last icon makes 1 s. The
    // tolerance is one and a half frames, 0.025 s.
    EXPECT_NEAR(endedAt, 1.0, 1.5 / 60);
    EXPECT_EQ(arrived, 20);
    EXPECT_EQ(collect->MovingCount(), 0u);
    const UiPool::PoolData* pool = collect->Pool()->Pool(data->Prefab());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->Alive.size(), 0u);
    // A copy is in one list or the other, so the two sizes add up to the number of copies made.
    EXPECT_EQ(pool->Destroyed.size() + pool->Alive.size(), size_t(pool->NextIndex()));
    // It can be fewer than 20, because an icon that has landed can be launched again for a later
    // one.
    EXPECT_LE(pool->NextIndex(), 20);

    // A second burst reuses the pooled icons.
    collect->Play(data, 5, from, to);
    StepSeconds(1.1);
    EXPECT_EQ(collect->Pool()->Pool(data->Prefab())->NextIndex(), pool->NextIndex());
}

TEST_F(CollectTest, IconsFlyToTheirTargetAndStartFromTheSource) {
    // With no sideways or vertical shift and a straight curve, the icon's place follows from the
    // time alone.
    data->_horizontalShiftBounds = MinMaxFloat(0, 0);
    data->_verticalShiftBounds = MinMaxFloat(0, 0);
    data->_moveCurve = AnimationCurve::Linear(0, 0, 1, 1);
    Vec3 first{0};
    collect->Play(data, 1, from, to, {}, [] {});
    Ui::HitTest({0, 0});  // lays out
    const UiPool::PoolData* pool = collect->Pool()->Pool(data->Prefab());
    // A single icon leaves during Play, so it is already listed as Alive without a frame having
    // passed.
    ASSERT_EQ(pool->Alive.size(), 1u);
    SceneObject* icon = pool->Alive[0].Get();
    first = icon->GetTransform().Position();
    EXPECT_NEAR(first.x, from->GetTransform().Position().x, 1e-3f);
    EXPECT_NEAR(first.y, from->GetTransform().Position().y, 1e-3f);
    StepSeconds(0.25);
    // After 0.25 s of a half-second flight on a straight curve the icon should be midway between
    // the two rects.
    const float halfway = (from->GetTransform().Position().y + to->GetTransform().Position().y) / 2;
    EXPECT_NEAR(icon->GetTransform().Position().y, halfway, 40.0f);
    StepSeconds(0.3);
    EXPECT_FALSE(icon->ActiveSelf());  // back in the pool
}

TEST_F(CollectTest, NothingToCollectDoesNothing) {
    int ends = 0;
    // The type of the zero picks the overload: an int is a number of icons, a float an amount of
    // currency. Zero icons launch nothing and the end callback isn't called, so just the second
    // call adds to ends.
    collect->Play(data, 0, from, to, [&] { ++ends; });
    collect->Play(data, 0.0f, from, to, [&] { ++ends; });  // below the range: still 10 icons
    StepSeconds(1.2);
    EXPECT_EQ(ends, 1);
}

TEST_F(CollectTest, DisablingTheOverlayReturnsEveryIconAtOnce) {
    // All 30 icons leave within 0.1 s and fly for 2 s, so after 0.2 s the whole burst is in the
    // air and none has landed.
    data->_spawnDuration = 0.1f;
    data->_duration = 2;
    collect->Play(data, 30, from, to);
    StepSeconds(0.2);
    EXPECT_EQ(collect->MovingCount(), 30u);
    // The checks follow without a step, so the icons have to be returned inside this call and not
    // by a later update.
    collect->Owner().SetActive(false);
    EXPECT_EQ(collect->MovingCount(), 0u);
    const UiPool::PoolData* pool = collect->Pool()->Pool(data->Prefab());
    EXPECT_EQ(pool->Alive.size(), 0u);
    EXPECT_EQ(pool->Destroyed.size(), 30u);
    collect->Owner().SetActive(true);
    StepSeconds(2.5);
    EXPECT_EQ(pool->Alive.size(), 0u);
}

TEST_F(CollectTest, PrewarmingFillsThePoolAhead) {
    data->_prewarmObjectsCount = 12;
    EXPECT_FALSE(collect->CollectWasPrewarmed(data));
    collect->PrewarmCollect(data);
    EXPECT_TRUE(collect->CollectWasPrewarmed(data));
    // Prewarmed copies wait in Destroyed, the list that Create takes from before it makes a new
    // copy.
    EXPECT_EQ(collect->Pool()->Pool(data->Prefab())->Destroyed.size(), 12u);
}

TEST_F(MenuUtilsTest, SafeAreaRisesAboveTheAdvertBanner) {
    SceneObject* canvas = MakeCanvas("Menu", 0, RenderMode::ScreenSpaceOverlay, true);
    SceneObject* area = MakeRect(canvas, "SafeArea", Stretch());
    SafeArea& safe = area->AddComponent<SafeArea>();
    int changes = 0;
    SafeArea::OnSafeAreaChanged().Add([&] { ++changes; });
    Step();
    EXPECT_EQ(changes, 1);
    auto* rt = area->GetComponent<RectTransform>();
    EXPECT_NEAR(rt->WorldRect().y, 0, 1e-3f);
    // The height is set on the class and not on one area. The area takes it up on the next frame
    // and raises the change event once.
    SafeArea::AdsHeightChanged(270);
    EXPECT_FLOAT_EQ(SafeArea::AdsHeight(), 270);
    Step();
    EXPECT_EQ(changes, 2);
    // 270 screen pixels, whatever the canvas scale.
    EXPECT_NEAR(rt->WorldRect().y, 270, 1e-2f);
    // 1920 is the full screen height. The top edge stays put, so the area loses exactly what its
    // bottom edge has risen.
    EXPECT_NEAR(rt->WorldRect().height, 1920 - 270, 1e-2f);
    Step(3);
    EXPECT_EQ(changes, 2);  // nothing changed since
    // A plain field, so writing it doesn't tell the area anything; MarkForUpdate makes it work out
    // its rect again on the next frame.
    safe.usingAdsHeight = false;
    safe.MarkForUpdate();
    Step();
    EXPECT_NEAR(rt->WorldRect().y, 0, 1e-2f);
    EXPECT_EQ(SafeArea::SafeAreas().size(), 1u);
    // Leaving the list happens within this call, with no frame in between.
    area->SetActive(false);
    EXPECT_TRUE(SafeArea::SafeAreas().empty());
}

TEST_F(MenuUtilsTest, MenuButtonAnimatesAndRaisesClicked) {
    SceneObject* canvas = MakeCanvas("Menu");
    SceneObject* o = MakeRect(canvas, "Play", At({0.5f, 0.5f}, {300, 120}));
    // Inactive until the three animations are assigned, because the enable animation starts when
    // the object becomes active.
    o->SetActive(false);
    o->AddComponent<Image>();
    o->AddComponent<Button>();
    auto& button = o->AddComponent<MenuButton>();
    auto& pop = MakeAsset<ScaleSettings>("Pop");
    pop._from = 0;
    pop._duration = 0.2f;
    auto& wobble = MakeAsset<BounceSettings>("Wobble");
    wobble._playBackType = AnimationPlayBackType::PingPong;
    wobble._duration = 0.3f;
    auto& press = MakeAsset<BounceSettings>("Press");
    press._duration = 0.1f;
    button._enableAnimation = &pop;
    button._activeAnimation = &wobble;
    button._clickAnimation = &press;
    o->SetActive(true);
    auto* rt = o->GetComponent<RectTransform>();
    EXPECT_EQ(AnimationService::InstancesPlayingSetting(&pop).size(), 1u);
    // Past the 0.2 s of the enable animation, after which the active one takes over.
    StepSeconds(0.25);
    EXPECT_EQ(AnimationService::InstancesPlayingSetting(&wobble).size(),
              1u);  // after the enable animation

    int clicked = 0;
    button.Clicked.Add([&] { ++clicked; });
    // This point lies in the middle of the screen, where the button is anchored. A click takes a
    // press and a release, and Clicked is raised within the release, before a frame is stepped.
    Ui::PointerDown(0, {540, 960});
    Ui::PointerUp(0, {540, 960});
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::LightImpact), 1);
    EXPECT_EQ(AnimationService::InstancesPlayingSetting(&press).size(), 1u);
    EXPECT_TRUE(AnimationService::IsAnimated(rt));
    // None switches off the haptic but not the click, so clicked goes to 2 while the total play
    // count stays at 1.
    button._clickHaptic = HapticPreset::None;
    Ui::PointerDown(0, {540, 960});
    Ui::PointerUp(0, {540, 960});
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(HapticFeedback::PlayCount(), 1);
    // The same press and release are now ignored, and clicked stays at 2.
    button.SetInteractable(false);
    EXPECT_FALSE(button.IsInteractable());
    Ui::PointerDown(0, {540, 960});
    Ui::PointerUp(0, {540, 960});
    EXPECT_EQ(clicked, 2);
}

TEST_F(MenuUtilsTest, MenuButtonPlaysItsParticleEffectBeforeRaisingClicked) {
    SceneObject* canvas = MakeCanvas("Menu");
    SceneObject* o = MakeRect(canvas, "Buy", At({0.5f, 0.5f}, {300, 120}));
    o->AddComponent<Image>();
    o->AddComponent<Button>();
    auto& button = o->AddComponent<MenuButton>();
    SceneObject* sparks = SceneObject::Create("Sparks", o->GetTransform());
    auto& fx = sparks->AddComponent<ParticleSystem>();
    // One burst of 8 particles at time 0, which is the count read after the click.
    fx.bursts = {{0, 8}};
    button._particleSystem = &fx;
    // A frame passes first, to show that the effect doesn't play before the button is clicked.
    Step();
    EXPECT_EQ(fx.PlayCount(), 0);

    // -1 means that the handler hasn't run. The handler notes the play count it finds, so a 1
    // shows that the effect was started before Clicked was raised.
    int clicked = 0, playsSeenByClicked = -1;
    // The handler runs again after the effect has been destroyed. The Ref is empty by then, so the
    // handler doesn't touch the dead object.
    Ref<ParticleSystem> effect(fx);
    button.Clicked.Add([&] {
        ++clicked;
        playsSeenByClicked = effect ? effect->PlayCount() : -1;
    });
    Ui::PointerDown(0, {540, 960});
    Ui::PointerUp(0, {540, 960});
    EXPECT_EQ(playsSeenByClicked, 1);
    EXPECT_TRUE(fx.IsPlaying());
    Step();
    EXPECT_EQ(fx.ParticleCount(), 8u);

    // Once the effect is gone the button still clicks.
    Destroy(sparks);
    Step();
    Ui::PointerDown(0, {540, 960});
    Ui::PointerUp(0, {540, 960});
    EXPECT_EQ(clicked, 2);
    // The button's reference empties itself when the effect is destroyed, so the click above had
    // nothing left to play and still went through.
    EXPECT_FALSE(button._particleSystem);
}

}  // namespace
}  // namespace ih::test
