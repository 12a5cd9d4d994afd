/*
 * Places images and buttons on canvases of a 1080 × 1920 screen and checks which element a screen
 * point reaches, and then what presses, releases and injected touches do to buttons. The hit-test
 * cases ask by object name; the button cases feed pointer events or Input touches and count
 * clicks. UiButtonTest builds on UiHitTest and so shares its screen centre and helpers. Points are
 * in pixels with y growing upwards, and a button's outcome depends on the order of the down, move,
 * up and cancel events of one finger.
 */
#include "platform/input/Input.hpp"
#include "platform/render/Camera.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/ui/UiTestSupport.hpp"

namespace ih::test {
namespace {

class UiHitTest : public UiTest {
protected:
    // A miss is a null object; it becomes "none" here, so that a table of expected names can also
    // hold misses and no test dereferences null.
    static std::string NameUnder(Vec2 p) {
        SceneObject* o = Ui::ObjectUnder(p);
        return o ? o->Name() : "none";
    }

    // Back (the whole screen) and Front (200 × 200 in the middle) on one canvas, Popup
    // (100 × 100 in the middle) on a canvas above it.
    void BuildLayers() {
        // The layer pointers stay null until this runs, so a test that uses them calls it first.
        // The orders 0 and 5 put Popup above both images of Low.
        low = MakeCanvas("Low", 0);
        back = &MakeImage(low, "Back", Stretch());
        front = &MakeImage(low, "Front", At({0.5f, 0.5f}, {200, 200}));
        high = MakeCanvas("High", 5);
        popup = &MakeImage(high, "Popup", At({0.5f, 0.5f}, {100, 100}));
    }

    // Half of the 1080 × 1920 screen that UiTest sets; it has to follow if that size changes.
    const Vec2 center{540, 960};
    SceneObject *low = nullptr, *high = nullptr;
    Image *back = nullptr, *front = nullptr, *popup = nullptr;
};

TEST_F(UiHitTest, TopmostElementWinsByCanvasOrderThenHierarchy) {
    BuildLayers();
    struct Case {
        Vec2 point;
        const char* expected;
    };
    // Popup reaches 50 px from the centre and Front 100 px. So 80 to the right is past Popup but
    // on Front, and 99 down is just inside Front's lower edge. Back fills the screen up to its
    // last whole pixel, while x = -5 is off it.
    const Case cases[] = {
        {center, "Popup"},  {center + Vec2(80, 0), "Front"}, {center + Vec2(0, -99), "Front"},
        {{10, 10}, "Back"}, {{1079, 1919}, "Back"},          {{-5, 10}, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameUnder(c.point), c.expected) << c.point.x << ", " << c.point.y;

    // A lower sorting order puts the popup's canvas below.
    high->GetComponent<Canvas>()->sortingOrder = -5;
    // Low (0) now ranks above High (-5). Within Low, Front comes after Back in the hierarchy and
    // so wins over it.
    EXPECT_EQ(NameUnder(center), "Front");
}

TEST_F(UiHitTest, GroupsThatDoNotBlockAndNonTargetsAreSkipped) {
    BuildLayers();
    // An invisible group still blocks; one that does not block touches lets them through.
    auto& group = high->AddComponent<CanvasGroup>();
    group.alpha = 0;
    EXPECT_EQ(NameUnder(center), "Popup");
    group.blocksRaycasts = false;
    EXPECT_EQ(NameUnder(center), "Front");

    // Popup still lets touches through, so with Front no longer a target the next element down is
    // Back.
    front->raycastTarget = false;
    EXPECT_EQ(NameUnder(center), "Back");

    // A child group ignoring its parents blocks again under a non-blocking parent.
    auto& lowGroup = low->AddComponent<CanvasGroup>();
    lowGroup.blocksRaycasts = false;
    EXPECT_EQ(NameUnder(center), "none");
    auto& frontGroup = front->Owner().AddComponent<CanvasGroup>();
    frontGroup.ignoreParentGroups = true;
    // Front was taken out of the hit test above. Unless it is a target again, it would be skipped
    // whatever its group says.
    front->raycastTarget = true;
    EXPECT_EQ(NameUnder(center), "Front");

    // Back is still under the non-blocking group of Low and Popup under that of High, so without
    // Front nothing is left to hit.
    front->Owner().SetActive(false);
    EXPECT_EQ(NameUnder(center), "none");
    EXPECT_FALSE(Ui::IsPointerOverUi(center));
}

TEST_F(UiHitTest, RotatedAndScaledElementsAreHitOnTheirShape) {
    SceneObject* canvas = MakeCanvas("Menu");
    Image& diamond = MakeImage(canvas, "Diamond", At({0.5f, 0.5f}, {100, 100}));
    EXPECT_EQ(NameUnder(center + Vec2(45, 45)), "Diamond");
    // The half side is 50. After the turn, the edge facing (45, 45) is still 50 from the centre,
    // but that point is about 63.6 away. The corner on the x axis reaches about 70.7, so 65 along
    // it is inside.
    diamond.GetTransform().SetLocalEulerAngles(Vec3(0, 0, 45));
    EXPECT_EQ(NameUnder(center + Vec2(45, 45)), "none");    // outside the diamond's edge
    EXPECT_EQ(NameUnder(center + Vec2(65, 0)), "Diamond");  // inside its corner
    // Scaled to zero the image has no area, and even its own centre has to be a miss.
    diamond.GetTransform().SetLocalScale(Vec3(0));
    EXPECT_EQ(NameUnder(center), "none");
}

TEST_F(UiHitTest, WorldCanvasesAndCameraCanvasesWithoutTheirCameraAreNotHit) {
    // Order 100 and a size of 5000 would make Sign win at the centre if its units were taken for
    // pixels, so the miss comes from the render mode.
    SceneObject* world = MakeCanvas("World", 100, RenderMode::WorldSpace);
    world->GetComponent<RectTransform>()->sizeDelta = Vec2(5000, 5000);
    MakeImage(world, "Sign", Stretch());
    EXPECT_EQ(NameUnder(center), "none");

    SceneObject* camObject = SceneObject::Create("UiCamera");
    Camera& cam = camObject->AddComponent<Camera>();
    // World stays in the scene with its higher order, so hitting Panel also shows that world
    // canvases are skipped and not merely outranked.
    SceneObject* viaCamera = MakeCanvas("ViaCamera", 0, RenderMode::ScreenSpaceCamera);
    viaCamera->GetComponent<Canvas>()->worldCamera = &cam;
    MakeImage(viaCamera, "Panel", Stretch());
    EXPECT_EQ(NameUnder(center), "Panel");
    cam.SetEnabled(false);
    EXPECT_EQ(NameUnder(center), "none");
}

class UiButtonTest : public UiHitTest {
protected:
    // The handler keeps a reference to `clicks`, so the caller's counter must live as long as the
    // button can be clicked. The image gives the hit test something to find, 200 × 100 around the
    // canvas centre plus `position`.
    Button& MakeButton(SceneObject* parent, const std::string& name, Vec2 position, int& clicks) {
        Image& img = MakeImage(parent, name, At({0.5f, 0.5f}, {200, 100}, position));
        Button& b = img.Owner().AddComponent<Button>();
        b.onClick.Add([&clicks] { ++clicks; });
        return b;
    }
};

TEST_F(UiButtonTest, PressAndReleaseOverTheSameButtonClicksOnce) {
    SceneObject* canvas = MakeCanvas("Menu");
    int clicks = 0;
    Button& ok = MakeButton(canvas, "Ok", {0, 0}, clicks);
    // A label inside the button passes its touches to the button.
    Text& label = *[&] {
        // Stretched over its parent, the label covers the whole button, so the presses at the
        // centre land on it first.
        SceneObject* o = MakeRect(&ok.Owner(), "Label", Stretch());
        return &o->AddComponent<Text>();
    }();
    label.text = "OK";

    Ui::PointerDown(0, center);
    EXPECT_TRUE(ok.IsPressed());
    // The button reaches 100 px to each side, so a finger that slid 50 px is still over it and the
    // click counts.
    Ui::PointerUp(0, center + Vec2(50, 0));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(ok.IsPressed());

    // Released away from the button: no click.
    Ui::PointerDown(0, center);
    Ui::PointerUp(0, center + Vec2(400, 0));
    EXPECT_EQ(clicks, 1);
    // A release without a press, and a cancelled press, click nothing.
    Ui::PointerUp(3, center);
    Ui::PointerDown(1, center);
    Ui::PointerCancel(1);
    // The cancel has already dropped finger 1's press, so this release finds nothing to complete.
    Ui::PointerUp(1, center);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(ok.IsPressed());
}

TEST_F(UiButtonTest, FingersPressTheirOwnButtons) {
    SceneObject* canvas = MakeCanvas("Menu");
    int left = 0, right = 0;
    MakeButton(canvas, "Left", {-300, 0}, left);
    MakeButton(canvas, "Right", {300, 0}, right);
    // Left spans x 140–340 and Right 740–940. The fingers lift in a different order than a single
    // shared press could follow, so each press must be kept per finger.
    Ui::PointerDown(0, center + Vec2(-300, 0));
    Ui::PointerDown(1, center + Vec2(300, 0));
    Ui::PointerUp(1, center + Vec2(300, 0));
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 0);
    // Finger 0 released over the other button: its press was on Left.
    Ui::PointerUp(0, center + Vec2(300, 0));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 1);
}

TEST_F(UiButtonTest, DisabledButtonsAndBlockedTouchesDoNotClick) {
    SceneObject* canvas = MakeCanvas("Menu");
    int clicks = 0;
    Button& b = MakeButton(canvas, "Ok", {0, 0}, clicks);
    auto press = [&] {
        Ui::PointerDown(0, center);
        Ui::PointerUp(0, center);
    };
    b.interactable = false;
    press();
    EXPECT_EQ(clicks, 0);
    b.interactable = true;
    auto& group = canvas->AddComponent<CanvasGroup>();
    // The group is on the canvas, not on the button, so the button has to respect the groups of
    // its parents. Its own flag is on again, which leaves the group as the sole reason for the
    // missing click.
    group.interactable = false;
    press();
    EXPECT_EQ(clicks, 0);
    group.interactable = true;
    press();
    EXPECT_EQ(clicks, 1);

    // A full-screen invisible image on a canvas above takes every touch.
    SceneObject* blocker = MakeCanvas("Blocker", 999999);
    MakeImage(blocker, "Image", Stretch()).color = Color(0, 0, 0, 0);
    press();
    EXPECT_EQ(clicks, 1);
    blocker->SetActive(false);
    press();
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiButtonTest, TheInputLayerAsksTheHitTestAndItsTouchesClick) {
    SceneObject* canvas = MakeCanvas("Menu");
    int clicks = 0;
    MakeButton(canvas, "Ok", {0, 0}, clicks);
    EXPECT_TRUE(Input::IsOverUi(center));
    ASSERT_NE(Input::UiElementAt(center), nullptr);
    EXPECT_EQ(Input::UiElementAt(center)->Name(), "Ok");
    EXPECT_FALSE(Input::IsOverUi({5, 5}));
    Input::InjectTouch(0, TouchPhase::Began, center);
    Step();
    EXPECT_EQ(clicks, 0);
    // The lift is 20 px from the press and still on the button. The count was 0 after the first
    // step, so it is the lift that clicks, not the touch-down.
    Input::InjectTouch(0, TouchPhase::Ended, center + Vec2(20, 0));
    Step(2);
    EXPECT_EQ(clicks, 1);
    // A finger that slides off the button before lifting does not click.
    Input::InjectTouch(0, TouchPhase::Began, center);
    Step();
    Input::InjectTouch(0, TouchPhase::Moved, center + Vec2(0, 400));
    Step();
    Input::InjectTouch(0, TouchPhase::Ended, center + Vec2(0, 400));
    Step(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiButtonTest, StateTintsTheTargetGraphic) {
    SceneObject* canvas = MakeCanvas("Menu");
    int clicks = 0;
    Button& b = MakeButton(canvas, "Ok", {0, 0}, clicks);
    Graphic* g = b.TargetGraphic();
    ASSERT_NE(g, nullptr);
    // `Ui()` calls the fixture's method, while `Ui::` names the class: a name before `::` is
    // looked up among types and namespaces, not functions. The layout runs after each state
    // change, before the tint is read.
    Ui().Layout();
    EXPECT_EQ(g->Tint(), b.normalColor);
    Ui::PointerDown(0, center);
    Ui().Layout();
    EXPECT_EQ(g->Tint(), b.pressedColor);
    Ui::PointerUp(0, center);
    b.interactable = false;
    Ui().Layout();
    EXPECT_EQ(g->Tint(), b.disabledColor);
}

}  // namespace
}  // namespace ih::test
