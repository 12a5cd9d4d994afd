// Log capture for the debug panel's logs tab, and the mail that sends reports.
//
// `Logs` hooks the log stream once initialised, keeps every entry at or above its
// threshold (oldest first), and draws them as rich-text lines newest on top, one line per
// frame, for the types its filters show. `Email` sends an HTML report, optionally with a
// screenshot taken at the end of the frame, through the platform's mail client.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/event/Event.hpp"
#include "platform/log/LogType.hpp"
#include "platform/net/Mail.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"
#include "platform/time/DateTime.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ih {
class Image;
class RectTransform;
class Text;
}  // namespace ih

class Logs : public ih::Component {
    IH_CLASS(Logs, ih::Component)

public:
    // One captured entry.
    struct Log {
        ih::DateTime date;
        std::string message;
        std::string trace;
        ih::LogType type = ih::LogType::Log;
        bool drawn = false;  // a line shows it

        // "[h:m:s]" without leading zeros.
        std::string Date() const;
        // The sprite mark of the type ("" for asserts).
        std::string Type() const;
        // The entry as the report writes it: mark, time, message, "<br/>", trace.
        std::string Build() const;
    };

    // One filter button: shows whether a type is drawn and how many entries it has.
    struct Filter {
        IH_RECORD(Filter)
    public:
        ih::LogType type = ih::LogType::Log;
        ih::Ref<ih::Text> text;    // shows `count`
        ih::Ref<ih::Image> image;  // coloured by the state
        int count = 0;
        bool active = true;
        ih::Event<bool> toggle;  // the new state

        void Add();
        void Clear();
        void Toggle();
    };

    ih::Ref<ih::Text> prefab;  // one line, instantiated under `holder`
    ih::Ref<ih::RectTransform> panel;
    ih::Ref<ih::RectTransform> holder;
    std::string font = "DejaVuSans";
    ih::Color activeColor{1, 1, 1, 1};
    ih::Color inactiveColor{0.4f, 0.4f, 0.4f, 1};
    float size = 28;
    ih::LogType severity = ih::LogType::Error;  // entries of a greater number are ignored
    bool type = true;
    bool date = true;
    bool trace = true;
    std::vector<Filter> filters;
    std::vector<ih::LogType> types;  // the types drawn

    ih::Event<> onFilter;  // the drawn types changed
    ih::Event<> onDraw;    // a drawing pass ended

    void Initialize();
    void Open();
    void Close();
    void Refresh();
    void HandleLog(std::string_view logString, std::string_view stackTrace, ih::LogType logType);
    bool TryGetFilter(ih::LogType logType, Filter*& filter);
    void ToggleFilter(int index);
    bool ToggleFilter(ih::LogType logType);  // shown afterwards
    bool AddFilter(ih::LogType logType);     // changed
    bool RemoveFilter(ih::LogType logType);  // changed
    std::string Build(const Log& log) const;
    void TryDraw(Log& log);
    void DrawTexts();
    void ClearTexts();
    void ClearItems();
    void ClearFiltersCount();
    ih::Text* Create();
    void Resize(float newSize);

    const std::vector<Log>& Items() const { return items; }
    const std::vector<ih::Ref<ih::Text>>& Texts() const { return texts; }
    bool Initialized() const { return _hooked; }
    bool Drawing() const { return _draw.IsRunning(); }

    void OnEnable() override;
    void OnDestroy() override;

private:
    ih::Routine DrawCoroutine();
    ih::Routine ResizeCoroutine(float newSize);
    bool Shows(ih::LogType logType) const;

    std::vector<Log> items;
    std::vector<ih::Ref<ih::Text>> texts;
    ih::Subscription _stream;
    std::vector<ih::Subscription> _filterReactions;
    bool _hooked = false;
    ih::RoutineHandle _draw;
    ih::RoutineHandle _resize;
};

class Email : public ih::Component {
    IH_CLASS(Email, ih::Component)

public:
    // Sends through the configured account; one log line tells how it ended.
    void Send(const std::string& _receiver, const std::string& _subject, const std::string& _body,
              bool _withScreenshot);
    ih::net::MailMessage Build(const std::string& _receiver, const std::string& _subject,
                               const std::string& _body) const;
    // "screenshot__yyyy-MM-dd.png" in the data folder: the path, once the picture is asked for.
    std::string Screenshot();

    // The mail account; the environment's by default (INFERNAL_SMTP_*).
    ih::net::MailConfig& Config() { return _config; }
    // Why no report can be sent (configuration missing), or empty.
    std::string Unavailable() const { return _config.MissingReason(); }
    // Sends under way (their results are polled every frame).
    size_t Pending() const { return _jobs.size(); }
    // Blocks until every send under way has finished; the next Update logs how (tests,
    // shutdown).
    void WaitForSends();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    ih::Routine Throw(ih::net::MailMessage mail, bool _withScreenshot);

    ih::net::MailConfig _config;
    std::vector<std::unique_ptr<ih::net::MailJob>> _jobs;
};
