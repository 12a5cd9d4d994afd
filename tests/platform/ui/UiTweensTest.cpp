/*
 * Runs one script of timed steps against several kinds of UI tween, to show that they treat delay,
 * loops and a destroyed target alike. Each parameter wraps one kind in functions that start the
 * tween and that set and read its value, so the test body never names a property. Time moves only
 * through Step, and the expected values follow from the number of steps taken.
 */
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/UiTweens.hpp"
#include "support/EngineFixture.hpp"

#include <functional>

namespace ih::test {
namespace {

// Eight steps add up to exactly 1 s, so no rounding builds up and a tween ends on the step it
// should.
constexpr double DT = 0.125;  // exact in binary

// One UI value kind: how to start a 1 s linear tween of it to 1 (or white), how to set and
// read the value (alpha for the colour).
struct UiTweenCase {
    const char* name;
    std::function<TweenHandle(SceneObject&)> start;
    std::function<void(SceneObject&, float)> set;
    std::function<float(SceneObject&)> read;
    // The component that owns the value; destroying it must end the tween.
    std::function<Component*(SceneObject&)> target;
};
// GoogleTest finds this by the argument's type and prints the name for a parameter instead of its
// raw bytes.
void PrintTo(const UiTweenCase& c, std::ostream* os) {
    *os << c.name;
}

class UiTweens : public EngineTest, public ::testing::WithParamInterface<UiTweenCase> {};

TEST_P(UiTweens, StartFromTheValueAtTheEndOfTheDelayAndDieWithTheComponent) {
    const UiTweenCase& c = GetParam();
    SceneObject* o = SceneObject::Create("Ui");
    o->AddComponent<CanvasGroup>();
    o->AddComponent<Image>();
    c.set(*o, 0.0f);
    TweenHandle h = c.start(*o).SetDelay(0.5f).SetEase(Ease::Linear);
    Step(2, DT);
    EXPECT_EQ(c.read(*o), 0.0f);  // waiting
    c.set(*o, 0.5f);              // changed by someone else during the delay
    // Eight steps make 1 s, of which 0.5 s was delay, so the tween is halfway. Had it taken its
    // start value when it was created, the result would be 0.5 and not 0.75.
    Step(6, DT);
    EXPECT_NEAR(c.read(*o), 0.75f, 1e-4f);  // halfway from 0.5
    Step(4, DT);
    EXPECT_FLOAT_EQ(c.read(*o), 1.0f);
    EXPECT_FALSE(h.IsActive());

    // Restarted and yoyo: back to the same start value.
    c.set(*o, 0.25f);
    h = c.start(*o).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
    Step(12, DT);  // out (1 s), then halfway back
    EXPECT_NEAR(c.read(*o), 0.625f, 1e-4f);
    // Four steps would finish the way back; the fifth makes sure that the end has been passed.
    Step(5, DT);
    EXPECT_NEAR(c.read(*o), 0.25f, 1e-4f);
    EXPECT_FALSE(h.IsActive());

    h = c.start(*o);
    // The tween must be running when its component goes, so that the next step meets a missing
    // target.
    Step(1, DT);
    Destroy(c.target(*o));
    Step(1, DT);
    EXPECT_FALSE(h.IsActive());
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UiTweens,
    ::testing::Values(
        UiTweenCase{
            "Fade",
            [](SceneObject& o) { return Tweens::Fade(*o.GetComponent<CanvasGroup>(), 1, 1); },
            [](SceneObject& o, float v) { o.GetComponent<CanvasGroup>()->alpha = v; },
            [](SceneObject& o) { return o.GetComponent<CanvasGroup>()->alpha; },
            [](SceneObject& o) -> Component* { return o.GetComponent<CanvasGroup>(); }},
        UiTweenCase{
            "FillAmount",
            [](SceneObject& o) { return Tweens::FillAmount(*o.GetComponent<Image>(), 1, 1); },
            [](SceneObject& o, float v) { o.GetComponent<Image>()->fillAmount = v; },
            [](SceneObject& o) { return o.GetComponent<Image>()->fillAmount; },
            [](SceneObject& o) -> Component* { return o.GetComponent<Image>(); }},
        UiTweenCase{
            "Color",
            [](SceneObject& o) {
                // The setter writes one number to all four channels and the reader returns alpha,
                // so going to opaque white gives the same numbers as the other kinds.
                return Tweens::Color(*o.GetComponent<Image>(), ih::Color(1, 1, 1, 1), 1);
            },
            [](SceneObject& o, float v) { o.GetComponent<Image>()->color = ih::Color(v, v, v, v); },
            [](SceneObject& o) { return o.GetComponent<Image>()->color.a; },
            [](SceneObject& o) -> Component* { return o.GetComponent<Image>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ih::test
