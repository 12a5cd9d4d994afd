// Log capture (thresholds, lines, filters) and the report mail's screenshot and sending.
#include "debug/Logs.hpp"

#include "platform/app/Screenshot.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

namespace ih::test {
namespace {

using LT = LogType;

// Fixture for a log panel built by hand. MakeLogs sets _holder, which Lines reads, so Lines needs
// a MakeLogs call before it; after a second call it reads the newer panel.
class LogsTest : public UiTest {
protected:
    // A panel with a line template and, by default, one filter per type showing it.
    Logs& MakeLogs(bool withFilters = true) {
        SceneObject* canvas = MakeCanvas("Debug");
        SceneObject* panel = MakeRect(canvas, "Panel", Stretch());
        SceneObject* holder = MakeRect(panel, "Holder", Stretch());
        // The template hangs under the canvas, not the holder, so Lines does not count it.
        SceneObject* line = MakeRect(canvas, "Line", At({0.5f, 0.5f}, {900, 40}));
        line->AddComponent<Text>();
        line->SetActive(false);
        // The references are filled in after AddComponent, and the tests call Initialize
        // themselves once their options are set.
        auto& logs = panel->AddComponent<Logs>();
        logs.prefab = Ref<Text>(line->GetComponent<Text>());
        logs.panel = Ref<RectTransform>(panel->GetComponent<RectTransform>());
        logs.holder = Ref<RectTransform>(holder->GetComponent<RectTransform>());
        if (withFilters) {
            for (LT type : {LT::Error, LT::Assert, LT::Warning, LT::Log, LT::Exception}) {
                Logs::Filter filter;
                filter.type = type;
                filter.image = Ref<Image>(&MakeImage(panel, "Filter"));
                // Inactive as authored: Initialize toggles each filter once, to shown.
                filter.active = false;
                logs.filters.push_back(std::move(filter));
            }
        }
        _holder = holder;
        return logs;
    }

    // The lines under the holder, top (first child) to bottom.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        Transform& t = _holder->GetTransform();
        for (size_t i = 0; i < t.ChildCount(); ++i) {
            SceneObject& child = t.GetChild(i).Owner();
            // A destroyed line remains a child until its destruction takes effect; skipping it
            // lets a test check the lines without stepping first.
            if (child.IsDestroyPending()) continue;
            out.push_back(child.GetComponent<Text>()->text);
        }
        return out;
    }

    SceneObject* _holder = nullptr;
};

TEST_F(LogsTest, TheThresholdDecidesWhatIsCaptured) {
    struct Case {
        LT severity;
        std::vector<LT> captured;
    };
    // The threshold follows the order of the types and not how grave they sound: Exception is left
    // out even when severity is Log.
    const std::vector<Case> cases = {
        {LT::Error, {LT::Error}},
        {LT::Log, {LT::Error, LT::Assert, LT::Warning, LT::Log}},
    };
    for (const Case& c : cases) {
        // A fresh panel for each case, so entries from the case before are not counted.
        Logs& logs = MakeLogs(false);
        logs.severity = c.severity;
        for (LT type : {LT::Error, LT::Assert, LT::Warning, LT::Log, LT::Exception})
            logs.HandleLog(std::string(EnumName(type)), "", type);
        std::vector<LT> got;
        for (const Logs::Log& log : logs.Items())
            got.push_back(log.type);
        EXPECT_EQ(got, c.captured) << "severity " << EnumName(c.severity);
    }
}

TEST_F(LogsTest, EntriesReadAsThePanelAndTheReportWriteThem) {
    Logs::Log log;
    // The fields have to form a valid date, as the result is dereferenced unchecked. Single digits
    // are chosen because Date does not pad them: 9:05:07 reads "[9:5:7]".
    log.date = *DateTime::FromFields(2026, 12, 25, 9, 5, 7);
    log.message = "boom";
    log.trace = "at main";
    EXPECT_EQ(log.Date(), "[9:5:7]");

    struct Case {
        LT type;
        const char* mark;
    };
    for (const Case& c :
         {Case{LT::Error, "<sprite name=error>"}, Case{LT::Assert, ""},
          Case{LT::Warning, "<sprite name=warning>"}, Case{LT::Log, "<sprite name=log>"},
          Case{LT::Exception, "<sprite name=error>"}}) {
        log.type = c.type;
        EXPECT_EQ(log.Type(), c.mark);
        // An entry's own Build has no options and joins the trace with <br/>. An Assert has no
        // mark but keeps the space after it, giving " [9:5:7] boom<br/>at main".
        EXPECT_EQ(log.Build(), std::string(c.mark) + " [9:5:7] boom<br/>at main");
    }

    Logs& logs = MakeLogs(false);
    log.type = LT::Warning;
    // The panel's Build differs from the entry's: message in bold, and the trace on a new line
    // outside the bold part.
    EXPECT_EQ(logs.Build(log), "<b><sprite name=warning> [9:5:7] boom</b>\nat main");
    log.type = LT::Assert;
    logs.trace = false;
    logs.date = false;
    // The type is still switched on, so the empty mark of Assert leaves its space before "boom".
    // Switching the type off below removes the space too.
    EXPECT_EQ(logs.Build(log), "<b> boom</b>");
    logs.type = false;
    EXPECT_EQ(logs.Build(log), "<b>boom</b>");
}

TEST_F(LogsTest, CapturesTheLogStreamWithATraceAndCountsPerFilter) {
    Logs& logs = MakeLogs();
    // Lets the warning and the info line through as well as the error.
    logs.severity = LT::Log;
    logs.date = false;
    logs.trace = false;
    logs.Initialize();
    Step();
    // Every filter was toggled to shown once, and coloured so.
    for (const Logs::Filter& filter : logs.filters) {
        EXPECT_TRUE(filter.active);
        EXPECT_EQ(filter.image.Get()->color.r, logs.activeColor.r);
    }
    // types holds the types being shown, one for each of the five filters.
    ASSERT_EQ(logs.types.size(), 5u);

    Log::Error("disk full");
    Log::Warning("slow frame");
    Log::Info("hello");
    ASSERT_EQ(logs.Items().size(), 3u);
    EXPECT_EQ(logs.Items()[0].message, "disk full");
    // The caller passed no trace, so the capture supplied it.
    EXPECT_FALSE(logs.Items()[0].trace.empty());
    Logs::Filter* error = nullptr;
    // Points into logs.filters, which must not be resized while error is in use. ClearItems resets
    // the counts but keeps the filters, so the pointer still holds further down.
    ASSERT_TRUE(logs.TryGetFilter(LT::Error, error));
    EXPECT_EQ(error->count, 1);
    // The newest line is on top: "hello" was logged last and comes first.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"<b><sprite name=log> hello</b>",
                                                 "<b><sprite name=warning> slow frame</b>",
                                                 "<b><sprite name=error> disk full</b>"}));

    logs.ClearItems();
    EXPECT_TRUE(logs.Items().empty());
    EXPECT_EQ(error->count, 0);

    // Destroyed, it hears nothing more.
    Destroy(&logs.Owner());
    Step();
    Log::Error("after");
}

TEST_F(LogsTest, HidingATypeKeepsItsEntriesAndShowingItRedrawsOnePerFrame) {
    Logs& logs = MakeLogs();
    logs.severity = LT::Log;
    logs.date = false;
    logs.trace = false;
    logs.Initialize();
    Step(2);
    // HandleLog is called directly, so these entries skip the log stream and have an empty trace.
    logs.HandleLog("one", "", LT::Log);
    logs.HandleLog("boom", "", LT::Error);
    logs.HandleLog("two", "", LT::Log);
    ASSERT_EQ(Lines().size(), 3u);

    // ToggleFilter returns the new state: false for now hidden, true for now shown.
    EXPECT_FALSE(logs.ToggleFilter(LT::Log));
    Step(4);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"<b><sprite name=error> boom</b>"}));
    // Hiding removes lines, not entries; the redraw below depends on these three still being
    // there.
    EXPECT_EQ(logs.Items().size(), 3u);

    int draws = 0;
    // Counts redraws, not lines: the three entries come back over several frames, but draws ends
    // at 1.
    Subscription sub = logs.onDraw.Subscribe([&] { ++draws; });
    EXPECT_TRUE(logs.ToggleFilter(LT::Log));
    // Redrawn oldest first, one entry a frame.
    Step();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"<b><sprite name=log> one</b>"}));
    Step();
    EXPECT_EQ(Lines().size(), 2u);
    Step(2);
    // Each redrawn line goes in above the earlier ones, so drawing oldest first ends with the
    // newest on top again.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"<b><sprite name=log> two</b>",
                                                 "<b><sprite name=error> boom</b>",
                                                 "<b><sprite name=log> one</b>"}));
    EXPECT_EQ(draws, 1);

    logs.ToggleFilter(99);  // out of range: ignored
    logs.ToggleFilter(-1);
    // Neither bad index added or removed a shown type.
    EXPECT_EQ(logs.types.size(), 5u);
}

TEST_F(LogsTest, ResizeChangesOneLinePerFrameFromTheBottom) {
    Logs& logs = MakeLogs();
    logs.Initialize();
    Step(2);
    logs.HandleLog("a", "", LT::Error);
    logs.HandleLog("b", "", LT::Error);
    // Only starts the change: each following step resizes one line, index 1 first and index 0 a
    // frame later.
    logs.Resize(40);
    Step();
    ASSERT_EQ(logs.Texts().size(), 2u);
    EXPECT_EQ(logs.Texts()[1].Get()->fontSize, 40);
    // Relies on the template's own font size not being 40.
    EXPECT_NE(logs.Texts()[0].Get()->fontSize, 40);
    Step();
    EXPECT_EQ(logs.Texts()[0].Get()->fontSize, 40);
}

class EmailTest : public EngineTest {};

TEST_F(EmailTest, ScreenshotsAreTakenAtTheEndOfTheFrameOrSayThereIsNoWindow) {
    std::vector<std::string> heard;
    Screenshots::Request(data->File("a.png"), [&](bool ok, const std::string& error) {
        heard.push_back(ok ? "ok" : error);
    });
    // Request has only queued the work; the callback runs during the next step, while heard, which
    // it captures by reference, is still in scope.
    EXPECT_TRUE(heard.empty());
    Step();
    EXPECT_EQ(heard, std::vector<std::string>{"no window"});

    // Stands in for the window by writing "png" to the requested path and returning whether that
    // worked.
    Screenshots::SetCapturer(*engine, [](const std::string& path, std::string&) {
        return Storage::WriteFileAtomic(path, "png");
    });
    Screenshots::Request(data->File("b.png"), [&](bool ok, const std::string&) {
        std::string bytes;
        // The file is read only if the capture succeeded, and its bytes are recorded, so "png"
        // shows that it was written before the callback ran.
        heard.push_back(ok && Storage::ReadFile(data->File("b.png"), bytes) ? bytes : "missing");
    });
    Step();
    EXPECT_EQ(heard.back(), "png");
}

TEST_F(EmailTest, AReportWithoutMailConfigurationFailsWithOneErrorAndGoesWithoutTheScreenshot) {
    auto& email = SceneObject::Create("Mail")->AddComponent<Email>();
    // An empty configuration replaces whatever the component started with, so the outcome does not
    // depend on the machine's settings.
    email.Config() = net::MailConfig{};
    EXPECT_NE(email.Unavailable(), "");
    const std::string shot = email.Screenshot();
    const DateTime now = DateTime::Now();
    char expected[64];
    // The month and day are padded to two digits, as in screenshot__2026-03-07.png. That is 26
    // characters plus the terminator, well within the buffer.
    std::snprintf(expected, sizeof expected, "screenshot__%04d-%02d-%02d.png", now.Year(),
                  now.Month(), now.Day());
    EXPECT_EQ(shot, Storage::JoinPath(Storage::DataDir(), expected));

    email.Send("qa@example.test", "Zarbo logs report from Infernal Harvest", "<b>x</b>", true);
    // The screenshot is asked for at once and answered at the end of the frame; the send
    // starts a frame later, on its own thread.
    ASSERT_TRUE(StepUntil([&] { return email.Pending() > 0; }, 10));
    // Waits for the sending thread; one more frame then passes before the log is read and Pending
    // is back to 0.
    email.WaitForSends();
    Step();
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "without a screenshot: no window"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Logs report not sent: no mail host"));
    // A missing screenshot is only a warning and does not stop the send, so the single error is
    // the missing mail host.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(email.Pending(), 0u);
}

}  // namespace
}  // namespace ih::test
