// The debug panel built from its shipped template: which widget each marked member gets and
// what editing it writes, method buttons with their parameter inputs, the time freeze, the
// hidden button, the report's text, and the panel's removal in the shipped configuration.
#include "debug/ZarboGUI.hpp"

#include "debug/ZarboSamples.hpp"
#include "platform/app/AppState.hpp"
#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Layout.hpp"
#include "platform/ui/UiTestSupport.hpp"
#include "platform/ui/Widgets.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace PallimorTools::Zarbo {

// Members the samples do not have: a marked float with both a range and a step, a plain
// int, a reference (no widget), and a method with a declared default.
class PanelProbe : public ih::Component {
    IH_CLASS(PanelProbe, ih::Component)

public:
    float both = 2;
    int plain = 5;
    ih::Ref<ih::Component> other;
    int calledWith = -1;

    void Jump(int height) { calledWith = height; }
    void Fall(int depth) { calledWith = -depth; }
    void Awake() override { Zarbo::Subscribe(this); }
};

}  // namespace PallimorTools::Zarbo

IH_TYPE(PallimorTools::Zarbo::PanelProbe) {
    ih::CommandMarker both = ih::CommandMarker::FloatRange(0, 10);
    both.stepFloat = 1;
    t.Field("both", &PanelProbe::both, both);
    t.Field("plain", &PanelProbe::plain, ih::CommandMarker{});
    t.Field("other", &PanelProbe::other, ih::CommandMarker{});
    t.Method("Jump", &PanelProbe::Jump).Params({{"height", 7}});
    t.Callable("Fall", &PanelProbe::Fall);
}

namespace ih::test {
namespace {

using namespace PallimorTools::Zarbo;
using PallimorTools::Zarbo::Minion;
using PallimorTools::Zarbo::Settings;
using PallimorTools::Zarbo::Zarbo;

class ZarboGUITest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        _savedConfig = App::Config();
        AppConfig config = _savedConfig;
        config.debugPanel = true;
        App::SetConfig(config);
    }
    void TearDown() override {
        App::SetConfig(_savedConfig);
        UiTest::TearDown();
    }

    // The shipped panel with test-owned settings, started.
    ZarboGUI& MakePanel() {
        SceneObject* o = Assets::InstantiateTemplate("ZarboGUI");
        EXPECT_NE(o, nullptr);
        ZarboGUI* gui = o->GetComponent<ZarboGUI>();
        EXPECT_NE(gui, nullptr);
        gui->settings = &settings;
        Step();
        return *gui;
    }

    // The shown group of `c`.
    static Minion* GroupOf(ZarboGUI& gui, const Component& c) {
        for (const Ref<Minion>& m : gui.minions)
            if (Minion* group = m.Get())
                for (const Ref<Agent>& a : group->agents)
                    if (Agent* agent = a.Get(); agent && agent->target.Get() == &c) return group;
        return nullptr;
    }

    // The widget of `field` of `c`, its group unfolded so that it ticks.
    template <class T>
    static T* AgentFor(ZarboGUI& gui, const Component& c, std::string_view field) {
        Minion* group = GroupOf(gui, c);
        if (!group) return nullptr;
        if (group->folded) group->Fold(false);
        for (const Ref<Agent>& a : group->agents)
            if (Agent* agent = a.Get(); agent && agent->field == field)
                return dynamic_cast<T*>(agent);
        return nullptr;
    }

    Settings settings;
    AppConfig _savedConfig;
};

TEST_F(ZarboGUITest, TheShippedConfigurationRemovesThePanelBeforeItsFirstFrame) {
    AppConfig config = _savedConfig;
    config.debugPanel = false;
    App::SetConfig(config);
    ASSERT_FALSE(ZarboGUI::Enabled());  // the content's build is a soft launch
    SceneObject* o = Assets::InstantiateTemplate("ZarboGUI");
    ASSERT_NE(o, nullptr);
    Ref<ZarboGUI> gui(o->GetComponent<ZarboGUI>());
    Ref<Logs> logs(o->GetComponentInChildren<Logs>(true));
    Step();
    EXPECT_EQ(gui.Get(), nullptr);
    EXPECT_EQ(logs.Get(), nullptr);
    // The registry still takes registrations.
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    EXPECT_TRUE(Zarbo::IsSubscribed(&dummy));
}

TEST_F(ZarboGUITest, OpeningListsEachRegisteredComponentOnceAndDropsOnesThatLeft) {
    ZarboGUI& gui = MakePanel();
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    Zarbo::Subscribe(&dummy);  // a second time
    gui.Show();
    EXPECT_TRUE(gui.shown);
    int groups = 0;
    for (const Ref<Minion>& m : gui.minions)
        if (Minion* group = m.Get(); group && group->title.Get() &&
                                     group->title.Get()->text.find(">Dummy<") != std::string::npos)
            ++groups;
    EXPECT_EQ(groups, 1);
    Minion* group = GroupOf(gui, dummy);
    ASSERT_NE(group, nullptr);
    // Five fields and eight methods, folded at first.
    EXPECT_EQ(group->agents.size(), 13u);
    EXPECT_TRUE(group->folded);
    for (const Ref<Agent>& a : group->agents)
        EXPECT_FALSE(a.Get()->Owner().ActiveSelf()) << a.Get()->field;
    group->ToggleFold();
    EXPECT_FALSE(group->folded);
    for (const Ref<Agent>& a : group->agents)
        EXPECT_TRUE(a.Get()->Owner().ActiveSelf()) << a.Get()->field;

    gui.Hide();
    Zarbo::UnSubscribe(&dummy);
    gui.Show();
    EXPECT_EQ(GroupOf(gui, dummy), nullptr);
}

TEST_F(ZarboGUITest, RangesGiveSlidersStepsGiveCountersAndEditsWriteTheFields) {
    ZarboGUI& gui = MakePanel();
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    auto& probe = SceneObject::Create("Probe")->AddComponent<PanelProbe>();
    gui.Show();

    // int range -10..10: the middle of the slider writes 0, its ends the range's ends.
    auto* index = AgentFor<SliderAgent>(gui, dummy, "index");
    ASSERT_NE(index, nullptr);
    dummy.index = 4;
    index->Slide(0.5f);
    EXPECT_EQ(dummy.index, 0);
    index->Slide(0.76f);  // 5.2: the int field takes the nearest whole number
    EXPECT_EQ(dummy.index, 5);
    index->Slide(1);
    EXPECT_EQ(dummy.index, 10);
    // Moving the real slider does the same; between moves it follows the field.
    ASSERT_NE(index->slider.Get(), nullptr);
    Step();
    EXPECT_FLOAT_EQ(index->slider.Get()->value, 1);
    EXPECT_EQ(index->currentText.Get()->text, "10");
    index->slider.Get()->SetValue(0);
    EXPECT_EQ(dummy.index, -10);
    EXPECT_EQ(index->minText.Get()->text, "-10");
    EXPECT_EQ(index->maxText.Get()->text, "10");

    // float step 1: a counter whose plus adds 1.0 and minus takes it away.
    auto* health = AgentFor<CounterAgent>(gui, dummy, "health");
    ASSERT_NE(health, nullptr);
    dummy.health = 2.5f;
    health->forwardButton.Get()->Click();
    EXPECT_FLOAT_EQ(dummy.health, 3.5f);
    health->Backward();
    health->Backward();
    EXPECT_FLOAT_EQ(dummy.health, 1.5f);
    EXPECT_EQ(health->forwardText.Get()->text, "+1");
    EXPECT_EQ(health->backwardText.Get()->text, "-1");

    // A range and a step: the range wins.
    auto* both = AgentFor<SliderAgent>(gui, probe, "both");
    ASSERT_NE(both, nullptr);
    both->Slide(0.25f);
    EXPECT_FLOAT_EQ(probe.both, 2.5f);
    Step();
    EXPECT_EQ(both->currentText.Get()->text, "2.5");
    EXPECT_FLOAT_EQ(both->slider.Get()->value, 0.25f);
}

TEST_F(ZarboGUITest, OtherKindsEditTheirFieldsAndBadInputChangesNothing) {
    ZarboGUI& gui = MakePanel();
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    auto& dummy2 = SceneObject::Create("Dummy2")->AddComponent<Dummy2>();
    auto& probe = SceneObject::Create("Probe")->AddComponent<PanelProbe>();
    Step();  // Dummy2 registers before its first frame
    log.Clear();
    gui.Show();
    // A reference has no widget.
    EXPECT_TRUE(
        log.ContainsSubstring(LogLevel::Warning, " isn't supported (yet) in the Zarbo inspector."));
    EXPECT_EQ(AgentFor<Agent>(gui, probe, "other"), nullptr);

    auto* dead = AgentFor<ToggleAgent>(gui, dummy, "dead");
    ASSERT_NE(dead, nullptr);
    dead->niceToggle.Get()->Press();
    EXPECT_TRUE(dummy.dead);

    auto* plain = AgentFor<InputFieldAgent>(gui, probe, "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->Submit("42"));
    EXPECT_EQ(probe.plain, 42);
    for (const char* bad : {"abc", "4.5", "", "99999999999"}) {
        EXPECT_FALSE(plain->Submit(bad)) << bad;
        EXPECT_EQ(probe.plain, 42) << bad;
    }

    // Text is held to the input's limit and to valid UTF-8.
    auto* message = AgentFor<InputFieldAgent>(gui, dummy, "message");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->Submit(std::string(10000, 'x')));
    EXPECT_EQ(dummy.message.size(), size_t(InputField::MAX_LENGTH));
    EXPECT_TRUE(message->Submit("ok\xFF\xC3"));
    EXPECT_EQ(dummy.message, "ok");
    Step();
    EXPECT_EQ(message->input.Get()->text, "ok");

    // The enum's options by name; a choice with a description calls that method.
    auto* animal = AgentFor<DropAgent>(gui, dummy, "animal");
    ASSERT_NE(animal, nullptr);
    EXPECT_EQ(animal->dropdown.Get()->options, (std::vector<std::string>{"DOG", "CAT", "HORSE"}));
    EXPECT_EQ(animal->dropdown.Get()->value, 1);
    log.Clear();
    animal->dropdown.Get()->SetValue(2);
    EXPECT_EQ(dummy.animal, Dummy::Animal::HORSE);
    ASSERT_EQ(log.Count(LogLevel::Info), 1u);  // LogTime
    char now[32];
    std::snprintf(now, sizeof now, "%g", double(Time::GetTime()));
    EXPECT_EQ(log.Lines()[0].text, now);

    // Vectors: one input per component; editing one rebuilds the vector.
    auto* coord = AgentFor<VectorAgent>(gui, dummy2, "coord");
    ASSERT_NE(coord, nullptr);
    EXPECT_EQ(coord->count, 2);
    EXPECT_FALSE(coord->inputs[2].Get()->Owner().ActiveSelf());
    auto* pos = AgentFor<VectorAgent>(gui, dummy2, "pos");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->count, 3);
    dummy2.coord = {1, 2};
    EXPECT_TRUE(coord->inputs[1].Get()->Submit("-3.5"));
    EXPECT_EQ(dummy2.coord, Vec2(1, -3.5f));

    // Colours show their hex; the picker's validation edits the field, then Test logs it.
    auto* color = AgentFor<ColorAgent>(gui, dummy2, "color");
    ASSERT_NE(color, nullptr);
    Step();
    EXPECT_EQ(color->text.Get()->text, "#FFFFFFFF");
    color->Open();
    ColorPicker* picker = gui.colorPicker.Get();
    ASSERT_TRUE(picker && picker->Owner().ActiveSelf());
    ASSERT_TRUE(picker->TrySetColor("#FF8000"));
    EXPECT_FALSE(picker->TrySetColor("#GG0000"));
    log.Clear();
    picker->Validate();
    EXPECT_FALSE(picker->Owner().ActiveSelf());
    EXPECT_EQ(dummy2.color, Color(1, 128 / 255.0f, 0, 1));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Info, "RGBA(1, 0.50"));
}

TEST_F(ZarboGUITest, MethodButtonsCallWithTheirParametersValues) {
    ZarboGUI& gui = MakePanel();
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    auto& probe = SceneObject::Create("Probe")->AddComponent<PanelProbe>();
    gui.Show();

    // A string parameter without a default offers "string", a bool false.
    auto* logMessage = AgentFor<MethodAgent>(gui, dummy, "LogMessage");
    ASSERT_NE(logMessage, nullptr);
    ASSERT_EQ(logMessage->Parameters().size(), 2u);
    auto* text = dynamic_cast<InputFieldAgent*>(logMessage->Parameters()[0].Get());
    auto* caps = dynamic_cast<ToggleAgent*>(logMessage->Parameters()[1].Get());
    ASSERT_TRUE(text && caps);
    EXPECT_EQ(text->field, "message");
    EXPECT_EQ(caps->field, "capslock");
    EXPECT_EQ(text->input.Get()->text, "string");
    Step();
    EXPECT_EQ(text->input.Get()->text, "string");  // a parameter keeps its widget
    log.Clear();
    logMessage->executeButton.Get()->Click();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "string false"));
    text->Submit("hi");
    caps->niceToggle.Get()->Press();
    log.Clear();
    logMessage->Execute();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "HI true"));

    // The execute button comes after the parameters; the label shows name and description.
    const Transform& widget = logMessage->Owner().GetTransform();
    EXPECT_TRUE(logMessage->executeButton.Get()->Owner().GetTransform().IsChildOf(
        widget.GetChild(widget.ChildCount() - 1)));
    Step();
    EXPECT_NE(logMessage->noon.Get()->text.find("LogMessage</size>\n"), std::string::npos);
    EXPECT_NE(logMessage->noon.Get()->text.find("Allow you to restart the game"),
              std::string::npos);

    // An enum parameter starts at its first value; a declared default is used.
    auto* logType = AgentFor<MethodAgent>(gui, dummy, "Log");
    ASSERT_NE(logType, nullptr);
    EXPECT_EQ(logType->parametorObjects, (std::vector<Json>{Json(0)}));  // Error
    auto* jump = AgentFor<MethodAgent>(gui, probe, "Jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->Parameters()[0].Get()->field, "height");
    jump->Execute();
    EXPECT_EQ(probe.calledWith, 7);
    dynamic_cast<InputFieldAgent*>(jump->Parameters()[0].Get())->Submit("12");
    jump->Execute();
    EXPECT_EQ(probe.calledWith, 12);
}

TEST_F(ZarboGUITest, AWidgetOfADestroyedComponentGoesAndItsGroupWithIt) {
    ZarboGUI& gui = MakePanel();
    SceneObject* o = SceneObject::Create("Dummy");
    auto& dummy = o->AddComponent<Dummy>();
    gui.Show();
    ASSERT_NE(GroupOf(gui, dummy), nullptr);
    const size_t before = gui.minions.size();
    Destroy(o);  // its group folded: no widget of it ticks
    Step(2);
    size_t live = 0;
    for (const Ref<Minion>& m : gui.minions)
        if (m.Get()) ++live;
    EXPECT_EQ(live, before - 1);
}

TEST_F(ZarboGUITest, OpeningFreezesTimeAndClosingRestoresTheScaleItHad) {
    Time::SetTimeScale(0.5f);
    ZarboGUI& gui = MakePanel();
    // Starting closed leaves the clock alone.
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
    gui.Toggle();
    EXPECT_TRUE(gui.shown);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0);
    const double frozenAt = Time::GetTimeDouble();
    Step(10);
    EXPECT_DOUBLE_EQ(Time::GetTimeDouble(), frozenAt);
    gui.Toggle();
    EXPECT_FALSE(gui.shown);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
    gui.Hide();  // again: nothing to restore
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);

    settings.freezeTime = false;
    gui.Show();
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
}

TEST_F(ZarboGUITest, TheFreezeAndThePauseMenuReleaseTheClockOnlyWhenBothAreDone) {
    Time::SetTimeScale(0.5f);
    ZarboGUI& gui = MakePanel();
    // Panel first, pause menu second, panel closed first.
    gui.Show();
    App::SetPaused(App::PauseReason::Menu, true);
    gui.Hide();
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0);  // still paused by the menu
    App::SetPaused(App::PauseReason::Menu, false);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
    // Pause menu first: closing it under the open panel keeps the game frozen.
    App::SetPaused(App::PauseReason::Menu, true);
    gui.Show();
    App::SetPaused(App::PauseReason::Menu, false);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0);
    gui.Hide();
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
    // A panel removed while open lets the clock go.
    gui.Show();
    Destroy(&gui.Owner());
    Step();
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
}

TEST_F(ZarboGUITest, TheClosedPanelsButtonIsInvisibleWithHideButton) {
    ZarboGUI& gui = MakePanel();
    Text* text = gui.closeButtonText.Get();
    Image* image = gui.closeButtonImage.Get();
    ASSERT_TRUE(text && image);
    EXPECT_EQ(text->text, "Zarbo");
    EXPECT_EQ(image->color, settings.front);
    gui.Show();
    EXPECT_EQ(text->text, "Close");
    EXPECT_EQ(image->color, settings.back);
    gui.ToggleHideButton();
    EXPECT_TRUE(settings.hideButton);
    gui.Hide();
    EXPECT_EQ(text->text, "");
    EXPECT_EQ(image->color.a, 0);
    EXPECT_TRUE(image->Owner().ActiveInHierarchy());  // still there to be tapped
}

TEST_F(ZarboGUITest, TheReportHasItsHeaderAndClosingLinesEvenWithoutEntries) {
    ZarboGUI& gui = MakePanel();
    const std::string empty = gui.BuildReport();
    const std::string b = "<br/>";
    const std::string head = "<b>ZARBO LOGS REPORT \xF0\x9F\x96\xA8</b>" + b + b + "INFORMATION" +
                             b + "<b>ProductName</b>Infernal Harvest" + b +
                             "<b>ProductVersion</b>0.1.0" + b;
    EXPECT_EQ(empty.substr(0, head.size()), head);
    const std::string tail = " LOGS" + b + "====================" + b + "====================" + b +
                             b + "Thanks for using Zarbo beep boop.. \xE2\x9D\xA4";
    ASSERT_GE(empty.size(), tail.size());
    EXPECT_EQ(empty.substr(empty.size() - tail.size()), tail);
    EXPECT_TRUE(std::regex_search(
        empty, std::regex("<br/>Sent at \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d UTC<br/><br/>")))
        << empty;
    for (const char* heading :
         {"ProductID", "Platform", "DeviceID", "EngineVersion", "ProductVersion"})
        EXPECT_NE(empty.find(std::string("<b>") + heading + "</b>"), std::string::npos) << heading;

    // Captured entries go between the bars, oldest first, as each entry builds itself.
    Log::Error("first");
    Log::Error("second");
    Log::Warning("not captured");
    const std::vector<Logs::Log>& items = gui.logs.Get()->Items();
    ASSERT_EQ(items.size(), 2u);
    const std::string full = gui.BuildReport();
    const std::string between =
        "====================" + b + items[0].Build() + items[1].Build() + "====================";
    EXPECT_NE(full.find(between), std::string::npos) << full;
}

TEST_F(ZarboGUITest, WithoutMailConfigurationTheSendButtonSaysWhyAndNothingIsSent) {
    ZarboGUI& gui = MakePanel();
    ASSERT_NE(gui.email.Get(), nullptr);
    gui.email.Get()->Config() = net::MailConfig{};
    gui.Show();
    gui.OpenLogs();
    Button* send = gui.sendButton.Get();
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->Owner().ActiveInHierarchy());
    EXPECT_FALSE(send->interactable);
    const std::string shown = gui.sendButtonText.Get()->text;
    EXPECT_EQ(shown.rfind("Can't send: ", 0), 0u) << shown;
    EXPECT_GT(shown.size(), std::string("Can't send: ").size());
    log.Clear();
    gui.SendLogs();
    EXPECT_EQ(gui.email.Get()->Pending(), 0u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "Logs report not sent: "));
    EXPECT_TRUE(gui.shown);  // not hidden for a screenshot that never comes
    gui.OpenAgents();
    EXPECT_FALSE(send->Owner().ActiveInHierarchy());
}

TEST_F(ZarboGUITest, TheInformationTabListsTheBuildAndDevice) {
    ZarboGUI& gui = MakePanel();
    gui.Show();
    gui.OpenInfos();
    Infos* infos = gui.infos.Get();
    ASSERT_TRUE(infos && infos->Owner().ActiveInHierarchy());
    std::vector<std::string> names;
    for (const Infos::InfoGroupUI& g : infos->groups)
        names.push_back(g.infoNameText.Get()->text);
    EXPECT_EQ(names,
              (std::vector<std::string>{"ProductName", "ProductVersion", "ProductID", "BuildGUID",
                                        "Company", "Target Frame Rate", "Internet Reachability",
                                        "DeviceID", "Platform", "EngineVersion", "PALLIMORBUILD"}));
    EXPECT_EQ(infos->groups.back().infoValueText.Get()->text, "Softlaunch");
    gui.OpenInfos();  // rows are rebuilt, not added
    EXPECT_EQ(infos->groups.size(), names.size());
    EXPECT_EQ(gui.infosButtonImage.Get()->color, settings.front);
    EXPECT_EQ(gui.agentsButtonImage.Get()->color, settings.dark);
}

TEST_F(ZarboGUITest, ResizingScalesTheGroupsAndTheLogLines) {
    ZarboGUI& gui = MakePanel();
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    gui.Show();
    gui.Resize(2);
    EXPECT_FLOAT_EQ(settings.size, 2);
    Minion* group = GroupOf(gui, dummy);
    ASSERT_TRUE(group && group->fieldLayout.Get());
    EXPECT_EQ(group->fieldLayout.Get()->cellSize, Vec2(800, 400));
    EXPECT_EQ(group->title.Get()->text,
              "<size=" + std::to_string(int(settings.headerFontSize * 2)) + "><b>Dummy</b></size>");
    EXPECT_FLOAT_EQ(gui.logs.Get()->size, settings.headerFontSize * 2);
}

TEST_F(ZarboGUITest, AFocusedWidgetHidesThePanelAndGoesBackWhereItWas) {
    ZarboGUI& gui = MakePanel();
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    gui.Show();
    auto* message = AgentFor<InputFieldAgent>(gui, dummy, "message");
    ASSERT_NE(message, nullptr);
    RectTransform* rt = message->self.Get();
    Transform* home = rt->Owner().GetTransform().Parent();
    const int at = rt->Owner().GetTransform().GetSiblingIndex();
    gui.Focus(rt);
    EXPECT_TRUE(gui.Focusing());
    EXPECT_FALSE(gui.shown);
    EXPECT_EQ(rt->Owner().GetTransform().Parent(), &gui.self.Get()->Owner().GetTransform());
    gui.Toggle();  // ignored while a widget is focused
    EXPECT_FALSE(gui.shown);
    gui.UnFocus();
    EXPECT_FALSE(gui.Focusing());
    EXPECT_TRUE(gui.shown);
    // Showing rebuilds the groups; the widget was back in its place first.
    EXPECT_EQ(rt->Owner().GetTransform().Parent(), home);
    EXPECT_EQ(rt->Owner().GetTransform().GetSiblingIndex(), at);
}

TEST_F(ZarboGUITest, ThePickerTakesThePalettesPixelUnderTheFinger) {
    ZarboGUI& gui = MakePanel();
    gui.Show();
    ColorPicker* picker = gui.colorPicker.Get();
    ASSERT_NE(picker, nullptr);
    picker->Show();
    Step();  // laid out
    ASSERT_EQ(picker->paletteButtons.size(), 1u);
    EXPECT_EQ(picker->paletteButtons[0].text.Get()->text, "ZarboPalette");
    const UiRect r = picker->textureRectTransform.Get()->WorldRect();
    ASSERT_GT(r.width, 0);
    // The palette runs through the hues left to right, full colour across the middle.
    ASSERT_TRUE(picker->OnPointerDown(r.Center()));
    Color c = picker->GetColor();
    EXPECT_LT(c.r, 0.1f);  // cyan
    EXPECT_GT(c.g, 0.9f);
    EXPECT_GT(c.b, 0.9f);
    // Dragging moves the aim by the finger's movement; it stops at the picture's edge.
    picker->OnPointerDrag(r.Center() - Vec2(r.width, 0));
    EXPECT_FLOAT_EQ(picker->position.x, 0);
    c = picker->GetColor();
    EXPECT_GT(c.r, 0.9f);  // red at the left end
    EXPECT_LT(c.g, 0.1f);
    picker->OnPointerUp(r.Center(), true);
    picker->OnPointerDrag(r.Center());
    EXPECT_FLOAT_EQ(picker->position.x, 0);  // released: no more aiming
    // Outside the picture the press is not the picker's.
    EXPECT_FALSE(picker->OnPointerDown(r.Min() - Vec2(10, 10)));
    EXPECT_EQ(picker->inputfield.Get()->text, HexOf(c, false));
}

TEST_F(ZarboGUITest, TheLogsTabShowsCapturedErrorsNewestFirstWithTheirCounts) {
    ZarboGUI& gui = MakePanel();
    Logs* logs = gui.logs.Get();
    ASSERT_NE(logs, nullptr);
    Log::Error("first");
    Log::Error("second");
    Log::Info("not captured");
    gui.Show();
    gui.OpenLogs();
    const auto lines = [&] {
        std::vector<std::string> out;
        Transform& holder = logs->holder.Get()->Owner().GetTransform();
        for (size_t i = 0; i < holder.ChildCount(); ++i)
            if (SceneObject& o = holder.GetChild(i).Owner(); !o.IsDestroyPending())
                out.push_back(o.GetComponent<Text>()->text);
        return out;
    };
    Step(3);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[0].find("second"), std::string::npos);
    EXPECT_NE(lines()[1].find("first"), std::string::npos);
    Logs::Filter* errors = nullptr;
    ASSERT_TRUE(logs->TryGetFilter(LogType::Error, errors));
    EXPECT_EQ(errors->text.Get()->text, "2");
    EXPECT_EQ(errors->image.Get()->color, logs->activeColor);

    // The error filter's button hides them; again shows them, oldest first, one per frame.
    logs->ToggleFilter(0);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(errors->image.Get()->color, logs->inactiveColor);
    logs->ToggleFilter(0);
    Step();
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("first"), std::string::npos);
    Step();
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[0].find("second"), std::string::npos);

    // Leaving the tab closes the view.
    gui.OpenAgents();
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(logs->Items().size(), 2u);
}

TEST(ZarboMethodRecordTest, ParametersCarryTheirNamesAndDeclaredDefaults) {
    const MethodInfo* logMessage = Dummy::StaticType().FindMethod("LogMessage");
    ASSERT_NE(logMessage, nullptr);
    ASSERT_EQ(logMessage->paramInfo.size(), 2u);
    EXPECT_EQ(logMessage->paramInfo[0].name, "message");
    EXPECT_EQ(logMessage->paramInfo[1].name, "capslock");
    EXPECT_EQ(logMessage->paramInfo[0].defaultValue, nullptr);
    const MethodInfo* jump = PanelProbe::StaticType().FindMethod("Jump");
    ASSERT_TRUE(jump && jump->paramInfo.size() == 1 && jump->paramInfo[0].defaultValue);
    EXPECT_EQ(*jump->paramInfo[0].defaultValue, Json(7));
    // Unnamed parameters are numbered.
    const MethodInfo* fall = PanelProbe::StaticType().FindMethod("Fall");
    ASSERT_TRUE(fall && fall->paramInfo.size() == 1);
    EXPECT_EQ(fall->paramInfo[0].name, "arg0");
    EXPECT_EQ(fall->paramInfo[0].defaultValue, nullptr);
}

}  // namespace
}  // namespace ih::test
