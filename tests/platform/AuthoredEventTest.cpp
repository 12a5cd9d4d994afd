/*
 * Checks events whose calls are written in content: each names a target by id, a method and at
 * most one argument. A probe component registers its methods under text names and logs each call
 * it receives, so a test loads JSON, invokes an event and compares the log. Bindings are resolved
 * during the load, and a bad one fails the load with a message giving its path. Other tests cover
 * copies, destroyed targets and calls added from code. The last ones load whole scene files and
 * click buttons through the UI's hit test.
 */
#include "platform/assets/Assets.hpp"
#include "platform/reflect/AuthoredEvent.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/UiTestSupport.hpp"
#include "platform/ui/Widgets.hpp"
#include "support/EngineFixture.hpp"

#include <filesystem>

namespace ih::test {
namespace {

// A scene component whose methods content binds to.
class EventProbe : public Component {
    IH_CLASS(EventProbe, Component)

public:
    std::vector<std::string> calls;  // what was called, in order, with its argument

    // The three events differ in what they pass: nothing, a float or a bool. A binding with
    // "value" is accepted only where the event's type suits the method.
    AuthoredEvent<> onPing;
    AuthoredEvent<float> onValue;
    AuthoredEvent<bool> onToggle;

    void Close() { calls.push_back("Close"); }
    void Buy(int n) { calls.push_back("Buy " + std::to_string(n)); }
    // std::to_string prints six decimals, so 0.5 is logged as "SetVolume 0.500000". The tests use
    // values such as 0.25 and 0.75 that a float holds exactly.
    void SetVolume(float v) { calls.push_back("SetVolume " + std::to_string(v)); }
    void SetFlag(bool b) { calls.push_back(std::string("SetFlag ") + (b ? "true" : "false")); }
    void Rename(const std::string& s) { calls.push_back("Rename " + s); }
    // The reference may be empty, which is logged as "none" instead of being followed.
    void Link(Ref<EventProbe> other) {
        calls.push_back("Link " + (other ? other->Owner().Name() : std::string("none")));
    }
    // Takes two arguments where a content call carries at most one. It is registered all the same,
    // so that the refusal of such a method can be tested.
    void Pair(int, int) {}
};

}  // namespace
}  // namespace ih::test

// Registration stands at global scope with the full type name, which is why the namespaces are
// closed above and opened again below. The strings are the names content uses. Their order matters
// to a test: the error for an unknown method lists the callable ones in the order given here.
IH_TYPE(ih::test::EventProbe) {
    using P = ih::test::EventProbe;
    t.ContentField("onPing", &P::onPing);
    t.ContentField("onValue", &P::onValue);
    t.ContentField("onToggle", &P::onToggle);
    t.Callable("Close", &P::Close);
    t.Callable("Buy", &P::Buy);
    t.Callable("SetVolume", &P::SetVolume);
    t.Callable("SetFlag", &P::SetFlag);
    t.Callable("Rename", &P::Rename);
    t.Callable("Link", &P::Link);
    t.Callable("Pair", &P::Pair);
}

namespace ih::test {
namespace {

class AuthoredEventTest : public EngineTest {
protected:
    // Builds `objects` (the text of a file's "objects" array) into the active scene.
    bool Load(const std::string& objects, std::string& error) {
        Json json;
        // The array is wrapped in an object so that error paths begin with "objects[n]", as the
        // tests expect.
        if (!ParseJson("{\"objects\": " + objects + "}", json, error)) return false;
        std::vector<std::unique_ptr<SceneObject>> roots;
        // Returning here drops the roots that were built and leaves the scene as it was, so a
        // failed load can be followed by another that uses the same ids.
        if (!Assets::BuildObjects(json, "events.json", roots, error)) return false;
        // Ownership of the roots passes to the scene; the objects join it only after every one of
        // them has been built.
        Assets::PlaceAndActivate(*engine->Scenes().ActiveScene(), std::move(roots));
        return true;
    }
    // Gives null when the root is missing or has no probe. Several tests use the result at once,
    // so the names they pass must match the loaded text.
    EventProbe* Probe(std::string_view name) {
        SceneObject* o = engine->Scenes().ActiveScene()->FindRoot(name);
        return o ? o->GetComponent<EventProbe>() : nullptr;
    }
    // A "Sender" probe whose `field` is `calls`, and a "Shop" probe to call.
    std::string Objects(const std::string& field, const std::string& calls) {
        // Sender comes third, which puts "objects[2]" in the error paths. Shop has an id on the
        // object and another on its component, so a call can name either. The pieces join up as
        // "onPing": [...] inside Sender's component.
        return R"([{"name": "Shop", "id": "shop", "components": [{"type": "EventProbe", "id": "probe"}]},
                   {"name": "Other", "id": "other"},
                   {"name": "Sender", "components": [{"type": "EventProbe", ")" +
               field + "\": " + calls + "}]}]";
    }
};

TEST_F(AuthoredEventTest, EveryArgumentKindReachesTheMethod) {
    std::string error;
    // A target may be an object or a component. For an object the method is looked for on the
    // object itself as well as its components: Other has no components, yet SetActive works on it.
    ASSERT_TRUE(Load(Objects("onPing", R"([
        {"target": "#shop", "method": "Close"},
        {"target": "#shop", "method": "Buy", "arg": {"int": 3}},
        {"target": "#probe", "method": "SetVolume", "arg": {"float": 0.5}},
        {"target": "#shop", "method": "SetFlag", "arg": {"bool": true}},
        {"target": "#shop", "method": "Rename", "arg": {"string": "Bazaar"}},
        {"target": "#shop", "method": "Link", "arg": {"object": "#shop"}},
        {"target": "#other", "method": "SetActive", "arg": {"bool": false}}])"),
                     error))
        << error;
    EventProbe* sender = Probe("Sender");
    EventProbe* shop = Probe("Shop");
    ASSERT_TRUE(sender && shop);
    int code = 0;
    sender->onPing.Add([&] {
        ++code;
        // Six and not seven, because the last authored call goes to Other and leaves no entry in
        // the shop's log.
        EXPECT_EQ(shop->calls.size(), 6u) << "authored calls run before code subscribers";
    });
    sender->onPing.Invoke();
    EXPECT_EQ(shop->calls,
              (std::vector<std::string>{"Close", "Buy 3", "SetVolume 0.500000", "SetFlag true",
                                        "Rename Bazaar", "Link Shop"}));
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(engine->Scenes().ActiveScene()->FindRoot("Other")->ActiveSelf());
    // Sender has the same methods as Shop, so an empty log here proves that the calls went by
    // their target and not to the event's owner.
    EXPECT_TRUE(sender->calls.empty());
}

TEST_F(AuthoredEventTest, ValueCallsPassTheEventsOwnValue) {
    std::string error;
    ASSERT_TRUE(
        Load(Objects("onValue", R"([{"target": "#shop", "method": "SetVolume", "arg": "value"},
                                            {"target": "#shop", "method": "Buy", "arg": {"int": 1}}])"),
             error))
        << error;
    // The first call receives the event's 0.25, while the second keeps its written 1 whatever the
    // event passes.
    Probe("Sender")->onValue.Invoke(0.25f);
    EXPECT_EQ(Probe("Shop")->calls, (std::vector<std::string>{"SetVolume 0.250000", "Buy 1"}));
}

TEST_F(AuthoredEventTest, SlidersAndTogglesPassTheirValue) {
    std::string error;
    ASSERT_TRUE(Load(R"([{"name": "Shop", "id": "shop", "components": [{"type": "EventProbe"}]},
        {"name": "Volume", "components": [{"type": "Slider",
            "onValueChanged": [{"target": "#shop", "method": "SetVolume", "arg": "value"}]}]},
        {"name": "Music", "components": [{"type": "Toggle",
            "onValueChanged": [{"target": "#shop", "method": "SetFlag", "arg": "value"}]}]}])",
                     error))
        << error;
    Scene& scene = *engine->Scenes().ActiveScene();
    // Changing the value from code is enough to raise the event, so no pointer input is needed
    // here.
    scene.FindRoot("Volume")->GetComponent<Slider>()->SetValue(0.75f);
    scene.FindRoot("Music")->GetComponent<Toggle>()->SetIsOn(true);
    EXPECT_EQ(Probe("Shop")->calls,
              (std::vector<std::string>{"SetVolume 0.750000", "SetFlag true"}));
}

TEST_F(AuthoredEventTest, BadBindingsFailTheLoadWithTheirPath) {
    // Each case holds one mistake and a part of the message it must give. The first pins the file
    // name and full path, the rest mostly the end of the path. The list of methods in the second
    // leaves out Pair, which content can't call. An argument of the wrong kind and an int of 1.5
    // are separate errors: one concerns the method, the other the number.
    const struct {
        const char* field;
        const char* calls;
        const char* expected;  // in the error
    } cases[] = {
        {"onPing", R"([{"target": "#nobody", "method": "Close"}])",
         "events.json: at objects[2].components[0].onPing[0].target: no object or component "
         "with id \"nobody\""},
        {"onPing", R"([{"target": "#shop", "method": "Clsoe"}])",
         "at objects[2].components[0].onPing[0].method: no method \"Clsoe\" on object \"Shop\" "
         "(it has: SetActive, Close, Buy, SetVolume, SetFlag, Rename, Link)"},
        {"onPing", R"([{"target": "#shop", "method": "Close", "arg": {"int": 1}}])",
         "onPing[0].arg: method \"Close\" takes no argument: leave out \"arg\""},
        {"onPing", R"([{"target": "#shop", "method": "Buy"}])",
         "onPing[0]: method \"Buy\" takes an int: write \"arg\": {\"int\": ...}"},
        {"onPing", R"([{"target": "#shop", "method": "Buy", "arg": {"float": 1.5}}])",
         "onPing[0].arg: method \"Buy\" takes an int"},
        {"onPing", R"([{"target": "#shop", "method": "Buy", "arg": {"int": 1.5}}])",
         "onPing[0].arg.int: expected an integer"},
        {"onPing", R"([{"target": "#shop", "method": "Buy", "arg": {"long": 1}}])",
         "onPing[0].arg: expected \"value\" or one of"},
        {"onPing", R"([{"target": "#shop", "method": "Link", "arg": {"object": "#other"}}])",
         "onPing[0].arg: method \"Link\" takes an object of another kind"},
        {"onPing", R"([{"target": "#shop", "method": "SetVolume", "arg": "value"}])",
         "onPing[0].arg: this event passes no value"},
        {"onValue", R"([{"target": "#shop", "method": "Buy", "arg": "value"}])",
         "onValue[0].arg: method \"Buy\" takes an int, this event passes a float"},
        {"onPing", R"([{"target": "#shop", "method": "Pair"}])",
         "method \"Pair\" of EventProbe on object \"Shop\" takes arguments content cannot give"},
        {"onPing", R"([{"target": "#shop"}])", "onPing[0].method: expected a method name"},
        {"onPing", R"([{"method": "Close"}])", "onPing[0].target: a call needs a \"target\""},
        {"onPing", R"([{"target": null, "method": "Close"}])",
         "onPing[0].target: expected a target \"#id\", found null"},
        {"onPing", R"([{"target": "#shop", "method": "Close", "args": 1}])",
         "onPing[0]: unknown key \"args\""},
        {"onPing", R"({"target": "#shop"})", "onPing: expected a list of calls"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so that text left by an earlier one can't satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(Load(Objects(c.field, c.calls), error)) << c.calls;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.calls << "\n" << error;
    }
}

TEST_F(AuthoredEventTest, TwoComponentsWithTheMethodAskForTheComponentsId) {
    std::string error;
    // Both components have Close, so "#twice" does not settle which one is meant. The load is
    // refused and neither is picked, even though the binding sits on one of them.
    EXPECT_FALSE(Load(R"([{"name": "Twice", "id": "twice",
                           "components": [{"type": "EventProbe"}, {"type": "EventProbe",
                               "onPing": [{"target": "#twice", "method": "Close"}]}]}])",
                      error));
    EXPECT_NE(error.find("have a method \"Close\": give the component an \"id\""),
              std::string::npos)
        << error;
}

TEST_F(AuthoredEventTest, InstantiateBindsTheCopyToItsOwnTargets) {
    std::string error;
    // One call aims inside the panel. The other aims outside it but passes the panel as its
    // argument, so target and argument are followed separately when the panel is copied.
    ASSERT_TRUE(
        Load(R"([{"name": "Outside", "id": "outside", "components": [{"type": "EventProbe"}]},
        {"name": "Panel", "id": "panel", "components": [{"type": "EventProbe",
            "onPing": [{"target": "#panel", "method": "Close"},
                       {"target": "#outside", "method": "Link", "arg": {"object": "#panel"}}]}]}])",
             error))
        << error;
    SceneObject* panel = engine->Scenes().ActiveScene()->FindRoot("Panel");
    SceneObject* copy = Instantiate(*panel);
    // Link logs the name its argument has at the time of the call, so the copy needs its own name
    // before the event is invoked.
    copy->SetName("Copy");
    auto* copied = copy->GetComponent<EventProbe>();
    // Both calls must have come along; a lost one would otherwise show only as a missing log entry
    // further down.
    ASSERT_EQ(copied->onPing.Calls().Size(), 2u);
    copied->onPing.Invoke();
    EXPECT_EQ(copied->calls, (std::vector<std::string>{"Close"}));
    // If the copy still pointed at the original, Close would be logged here.
    EXPECT_TRUE(panel->GetComponent<EventProbe>()->calls.empty());
    // A target outside the copied tree stays; the argument inside it is the copy.
    EXPECT_EQ(Probe("Outside")->calls, (std::vector<std::string>{"Link Copy"}));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(AuthoredEventTest, ADestroyedTargetIsSkippedAndCodeBindingsAreChecked) {
    std::string error;
    ASSERT_TRUE(Load(Objects("onPing", R"([{"target": "#shop", "method": "Close"}])"), error))
        << error;
    EventProbe* sender = Probe("Sender");
    SceneObject* shop = engine->Scenes().ActiveScene()->FindRoot("Shop");
    int code = 0;
    sender->onPing.Add([&] { ++code; });
    Destroy(shop);
    // The frame lets the destruction take effect before the event is invoked.
    Step();
    // The authored call is still in the list but its target is gone. It is passed over, and the
    // code subscriber after it runs as usual.
    sender->onPing.Invoke();
    EXPECT_EQ(code, 1);

    // Binding in code runs the checks of a load.
    CallArg three;
    three.kind = CallArgKind::Int;
    three.i = 3;
    // Close takes no argument, so the call is refused with the message a load would give, and
    // nothing is added to the list.
    EXPECT_FALSE(sender->onPing.Calls().AddCall(*sender, "Close", three, error));
    EXPECT_NE(error.find("takes no argument"), std::string::npos) << error;
    ASSERT_TRUE(sender->onPing.Calls().AddCall(*sender, "Buy", three, error)) << error;
    // This second round skips the dead shop again, calls Buy on the sender and raises the code
    // counter to 2.
    sender->onPing.Invoke();
    EXPECT_EQ(sender->calls, (std::vector<std::string>{"Buy 3"}));
    // Clear removes the code subscribers only.
    sender->onPing.Clear();
    // The authored calls remain and count as subscribers, even with no code subscriber left.
    EXPECT_TRUE(sender->onPing.HasSubscribers());
    sender->onPing.Invoke();
    // Still 2 after a third round, so the cleared subscriber did not run.
    EXPECT_EQ(code, 2);
}

// The canvas of a content-authored shop: its buttons call a scene component's methods
// when the UI's hit test clicks them.
class AuthoredCanvasTest : public UiTest {
protected:
    // The fixture's scenes with the repository's fonts and sprites.
    void UseFixture(const std::string& name) {
        namespace fs = std::filesystem;
        // Held in a member because the content root goes on pointing to this folder after the
        // method returns.
        _root = std::make_unique<TempDir>();
        // Links join the fixture's scenes and the repository's own fonts and sprites under one
        // root without copying them. RepoPath supplies the start of each link's target, so the
        // links don't depend on where the temporary folder lies.
        fs::create_directory_symlink(RepoPath("tests/fixtures/events/" + name + "/scenes"),
                                     _root->File("scenes"));
        fs::create_directory_symlink(RepoPath("content/fonts"), _root->File("fonts"));
        fs::create_directory_symlink(RepoPath("content/sprites"), _root->File("sprites"));
        // Set last, when the folders are in place; a test must call this method before it loads a
        // scene.
        Content::SetRoot(_root->Path());
    }

private:
    std::unique_ptr<TempDir> _root;
};

TEST_F(AuthoredCanvasTest, ButtonsCallTheirBoundMethodsThroughTheHitTest) {
    UseFixture("good");
    std::string error;
    // Scene 0 is the fixture's scene file whose name starts with 0. On failure the result is null
    // and the error is printed with the check.
    ASSERT_NE(Assets::LoadScene(0, Assets::LoadSceneMode::Single, error), nullptr) << error;
    Step();
    auto* shop = engine->Scenes().ActiveScene()->FindRoot("Shop")->GetComponent<EventProbe>();
    ASSERT_NE(shop, nullptr);
    // The points share one column and lie 600 apart in height, each on a different button.
    const Vec2 buy{540, 1260}, close{540, 660};
    // Makes sure something is under the first point, so that a layout change fails here and not as
    // a puzzling empty log.
    ASSERT_NE(Ui::HitTest(buy), nullptr);
    // A press and a release on the same button make one click. The 3 that Buy logs comes from the
    // binding in the scene file, not from the pointer.
    Ui::PointerDown(0, buy);
    Ui::PointerUp(0, buy);
    Ui::PointerDown(0, close);
    Ui::PointerUp(0, close);
    Ui::PointerDown(0, buy);
    Ui::PointerUp(0, close);  // released over another button: no click
    // Three presses leave two entries: the last press began on one button and ended on the other,
    // and neither method was called.
    EXPECT_EQ(shop->calls, (std::vector<std::string>{"Buy 3", "Close"}));
}

TEST_F(AuthoredCanvasTest, AButtonBoundToAMissingMethodFailsTheLoad) {
    UseFixture("bad");
    std::string error;
    // One bad binding is enough to refuse the whole scene, so the mistake appears at load time and
    // not when a player clicks the button.
    EXPECT_EQ(Assets::LoadScene(0, Assets::LoadSceneMode::Single, error), nullptr);
    // The path leads through nested children to the button's own component and its first call, and
    // the message starts from the name of the scene file.
    EXPECT_NE(error.find("0_Shop.json: at objects[1].children[2].components[2].onClick[0].method: "
                         "no method \"Refund\" on object \"Shop\""),
              std::string::npos)
        << error;
}

}  // namespace
}  // namespace ih::test
