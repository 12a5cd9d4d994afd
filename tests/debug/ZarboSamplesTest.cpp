// The registry's sample components: when they register, how their members are marked, and
// what their commands log when the panel calls them by their descriptions.
#include "debug/ZarboSamples.hpp"

#include "platform/reflect/JsonIO.hpp"
#include "platform/scene/SceneObject.hpp"
#include "support/EngineFixture.hpp"

#include <gtest/gtest.h>

namespace ih::test {
namespace {

using PallimorTools::Zarbo::Dummy;
using PallimorTools::Zarbo::Dummy2;
using PallimorTools::Zarbo::Zarbo;

// Commands are looked up by method name on the component's own TypeInfo and run through the
// reflected invoke, so these tests cover argument conversion as well as the command bodies.
class ZarboSamplesTest : public EngineTest {
protected:
    // Calls a described method as the panel does, with JSON arguments.
    void Call(Component& c, std::string_view method, const Json& args) {
        const MethodInfo* m = c.GetType().FindMethod(method);
        // A fatal assertion returns only from this helper, not from the test that called it. It
        // keeps a null m from being dereferenced below, but the caller carries on with its next
        // line.
        ASSERT_NE(m, nullptr) << method;
        JsonReader r;
        m->invoke(MostDerived(&c), args, r);
        // Conversion problems are read from the reader after the invoke, so a bad argument shows
        // up here with its error text.
        EXPECT_FALSE(r.Failed()) << r.Error();
    }
};

TEST_F(ZarboSamplesTest, DummyRegistersOnCreationAndDummy2BeforeItsFirstFrame) {
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    auto& dummy2 = SceneObject::Create("Dummy2")->AddComponent<Dummy2>();
    EXPECT_TRUE(Zarbo::IsSubscribed(&dummy));
    // Dummy2 is still absent right after AddComponent; the Step below is what brings it in.
    EXPECT_FALSE(Zarbo::IsSubscribed(&dummy2));
    Step();
    // The comparison covers order too: dummy comes first because it subscribed on creation, dummy2
    // second because it waited for the frame.
    EXPECT_EQ(Zarbo::Monos(), (std::vector<Component*>{&dummy, &dummy2}));
    // Subscribing a component that is already registered must not add a second entry, so the count
    // stays at 2.
    Zarbo::Subscribe(&dummy);
    EXPECT_EQ(Zarbo::Monos().size(), 2u);
    EXPECT_EQ(dummy.animal, Dummy::Animal::CAT);
}

TEST_F(ZarboSamplesTest, MembersCarryTheirMarkers) {
    const TypeInfo& type = Dummy::StaticType();
    struct Case {
        const char* field;
        std::string description;
        int rangeMin, rangeMax;
        float step;
    };
    // Every row checks all four marker values, including those left at their defaults. For
    // example, index must have range -10 to 10 and step 0, while health must have step 1 and an
    // empty 0 to 0 range.
    for (const Case& c : {Case{"index", "", -10, 10, 0}, Case{"health", "", 0, 0, 1},
                          Case{"animal", "LogTime", 0, 0, 0}, Case{"dead", "", 0, 0, 0}}) {
        const FieldInfo* f = type.FindField(c.field);
        // Stops before the marker is read if the field is unknown or carries no marker.
        ASSERT_TRUE(f && f->command) << c.field;
        EXPECT_EQ(f->command->description, c.description);
        EXPECT_EQ(f->command->rangeIntMin, c.rangeMin);
        EXPECT_EQ(f->command->rangeIntMax, c.rangeMax);
        EXPECT_EQ(f->command->stepFloat, c.step);
    }
    EXPECT_EQ(type.FindMethod("LogTime")->command->description, "Log the current Time.time");
    EXPECT_EQ(type.FindMethod("Restart")->command->description, "Allow you to restart the game");
    EXPECT_EQ(type.FindMethod("TeleportPos")->command->description, "Teleport player on grid");
    EXPECT_TRUE(type.FindMethod("GoTo")->command.has_value());
    // Dummy2's Test is called through the colour field's description, not offered itself.
    EXPECT_FALSE(Dummy2::StaticType().FindMethod("Test")->command.has_value());
    EXPECT_EQ(Dummy2::StaticType().FindField("color")->command->description, "Test");
}

TEST_F(ZarboSamplesTest, CommandsLogWhatTheySay) {
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    auto& dummy2 = SceneObject::Create("Dummy2")->AddComponent<Dummy2>();
    // Moves game time on before LogTime's output is compared with the clock.
    StepSeconds(1.5);
    struct Case {
        const char* method;
        Json args;
        LogLevel level;
        const char* line;
    };
    // The outer array is the argument list, so a single vector argument is nested: TeleportCoord
    // receives [[1, 2]], one coordinate rather than two numbers. Enum arguments are passed by
    // name, as with "HORSE". LogMessage's flag upper-cases the text and is itself printed, giving
    // "HELLO true".
    const std::vector<Case> cases = {
        {"LogMessage", Json::array({"hello", true}), LogLevel::Info, "HELLO true"},
        {"LogMessage", Json::array({"Hello", false}), LogLevel::Info, "Hello false"},
        {"Restart", Json::array(), LogLevel::Info, "Restart()"},
        {"Log", Json::array({"Error"}), LogLevel::Error, "Error something..."},
        {"Log", Json::array({"Warning"}), LogLevel::Warning, "Warning something..."},
        {"Log", Json::array({"Log"}), LogLevel::Info, "Logging something..."},
        {"GoTo", Json::array({3}), LogLevel::Info, "Going to level 3"},
        {"TeleportCoord", Json::array({Json::array({1, 2})}), LogLevel::Info,
         "Teleport player at (1, 2)"},
        {"TeleportPos", Json::array({Json::array({1, 2.5, -3})}), LogLevel::Info,
         "Teleport player at (1, 2.5, -3)"},
        {"LogAnimal", Json::array({"HORSE"}), LogLevel::Info, "HORSE"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that a line logged by an earlier command cannot satisfy this
        // one's check.
        log.Clear();
        Call(dummy, c.method, c.args);
        EXPECT_TRUE(log.Contains(c.level, c.line)) << c.method << " " << c.args.dump();
    }
    log.Clear();
    Call(dummy, "Log", Json::array({"Assert"}));  // other types: nothing
    Call(dummy, "LogTime", Json::array());
    // One line after two calls shows that Assert logged nothing and LogTime logged once. The check
    // is fatal because the next line indexes the log.
    ASSERT_EQ(log.Lines().size(), 1u);
    // No frame is stepped between the call and this comparison, so the clock still holds the value
    // that was logged.
    EXPECT_EQ(std::stof(log.Lines()[0].text), Time::GetTime());

    dummy2.color = Color(1, 0.5f, 0, 1);
    log.Clear();
    // Test carries no command marker, yet FindMethod still finds it, so it can be invoked by name.
    Call(dummy2, "Test", Json::array());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "RGBA(1, 0.5, 0, 1)"));
}

}  // namespace
}  // namespace ih::test

namespace ih::test {
namespace {

using PallimorTools::Zarbo::Dummy;
using PallimorTools::Zarbo::Dummy2;
using PallimorTools::Zarbo::Zarbo;
using Kind = Zarbo::AgentKind;

class ZarboScanTest : public EngineTest {};

TEST_F(ZarboScanTest, AScanListsEachComponentsMarkedMethodsThenFields) {
    auto& dummy = SceneObject::Create("Dummy")->AddComponent<Dummy>();
    auto& dummy2 = SceneObject::Create("Dummy2")->AddComponent<Dummy2>();
    // Dummy2 subscribes only once a frame has run; without this step the scan would find one
    // component instead of two.
    Step();
    Zarbo::Scan(Zarbo::Monos());
    const auto& minions = Zarbo::Minions();
    // Fatal because both entries are indexed below.
    ASSERT_EQ(minions.size(), 2u);
    EXPECT_EQ(minions[0].mono.Get(), &dummy);
    std::vector<std::string> methods, fields;
    for (const auto& m : minions[0].methods)
        methods.push_back(m.info->name);
    for (const auto& f : minions[0].fields)
        fields.push_back(f.field);
    // Comparing whole vectors fixes the order as well as the contents, so reordering the
    // registered methods would fail here.
    EXPECT_EQ(methods, (std::vector<std::string>{"LogTime", "LogMessage", "Restart", "Log", "GoTo",
                                                 "TeleportCoord", "TeleportPos", "LogAnimal"}));
    EXPECT_EQ(fields, (std::vector<std::string>{"dead", "message", "index", "health", "animal"}));
    // Dummy2 offers its fields only: Test is reached through the colour's description.
    EXPECT_TRUE(minions[1].methods.empty());
    EXPECT_EQ(minions[1].fields.size(), 4u);

    // A component that left the registry is not offered at the next scan.
    Zarbo::UnSubscribe(&dummy);
    // The second scan replaces the earlier result rather than adding to it: one entry remains, and
    // dummy2 moves from index 1 to index 0.
    Zarbo::Scan(Zarbo::Monos());
    ASSERT_EQ(Zarbo::Minions().size(), 1u);
    EXPECT_EQ(Zarbo::Minions()[0].mono.Get(), &dummy2);
}

// Works on static type information alone, so it needs neither the engine fixture nor any live
// component.
TEST(ZarboAgentTest, TheFieldsTypeAndMarkerChooseTheWidget) {
    struct Case {
        const TypeInfo& type;
        const char* field;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {Dummy::StaticType(), "index", Kind::Slider},    // int range -10..10
        {Dummy::StaticType(), "health", Kind::Counter},  // float step 1
        {Dummy::StaticType(), "dead", Kind::Toggle},
        {Dummy::StaticType(), "message", Kind::InputField},
        {Dummy::StaticType(), "animal", Kind::Drop},
        {Dummy2::StaticType(), "coord", Kind::Vector},
        {Dummy2::StaticType(), "pos", Kind::Vector},
        {Dummy2::StaticType(), "color", Kind::Color},
    };
    for (const Case& c : cases) {
        const FieldInfo* f = c.type.FindField(c.field);
        ASSERT_TRUE(f && f->command) << c.field;
        // The marker is passed separately from the field, which lets the checks below pair the
        // same field with other markers.
        EXPECT_EQ(Zarbo::AgentFor(*f, *f->command), c.kind) << c.field;
    }
    // A float with both a range and a step gets the slider; a plain one an input field.
    const FieldInfo* health = Dummy::StaticType().FindField("health");
    // Combines a 0 to 5 range with a step of 1, so that both the slider and the counter rule could
    // apply and their precedence is tested.
    CommandMarker both = CommandMarker::FloatRange(0, 5);
    both.stepFloat = 1;
    EXPECT_EQ(Zarbo::AgentFor(*health, both), Kind::Slider);
    EXPECT_EQ(Zarbo::AgentFor(*health, CommandMarker{}), Kind::InputField);
    const FieldInfo* index = Dummy::StaticType().FindField("index");
    EXPECT_EQ(Zarbo::AgentFor(*index, CommandMarker::IntStep(2)), Kind::Counter);
    // A float range on an int field is ignored: the marker's limits must match the field's type,
    // so the choice falls back to the input field.
    EXPECT_EQ(Zarbo::AgentFor(*index, CommandMarker::FloatRange(1, 2)), Kind::InputField);
}

}  // namespace
}  // namespace ih::test
