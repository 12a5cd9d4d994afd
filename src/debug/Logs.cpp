/*
 * Captures log lines into a list, shows them as text objects, and mails reports. A line from the
 * stream passes the severity threshold, is stored, drawn at once if its type is shown, and counted
 * on its filter. When the shown types change, the text objects are destroyed and a routine draws
 * them again from the stored entries; the `drawn` flag keeps that routine and live capture from
 * drawing an entry twice. Initialize must run before the stream is captured. A mail goes from Send
 * through a routine, which may wait for a screenshot, to a job that Update polls.
 */
#include "debug/Logs.hpp"

#include "platform/app/Screenshot.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"

#include <algorithm>
#include <cstdio>

IH_TYPE(Logs::Filter) {
    t.Field("type", &Logs::Filter::type);
    t.Field("text", &Logs::Filter::text);
    t.Field("image", &Logs::Filter::image);
    t.Field("count", &Logs::Filter::count);
    t.Field("active", &Logs::Filter::active);
}

IH_TYPE(Logs) {
    t.Field("prefab", &Logs::prefab);
    t.Field("panel", &Logs::panel);
    t.Field("holder", &Logs::holder);
    t.Field("font", &Logs::font);
    t.Field("activeColor", &Logs::activeColor);
    t.Field("inactiveColor", &Logs::inactiveColor);
    t.Field("size", &Logs::size);
    t.Field("severity", &Logs::severity);
    t.Field("type", &Logs::type);
    t.Field("date", &Logs::date);
    t.Field("trace", &Logs::trace);
    t.Field("filters", &Logs::filters);
    t.Field("types", &Logs::types);
    // ToggleFilter has two overloads; the cast picks the one that takes an index.
    t.Callable("ToggleFilter", static_cast<void (Logs::*)(int)>(&Logs::ToggleFilter));
}

IH_TYPE(Email) {}

// --- entries and filters -------------------------------------------------------------------

std::string Logs::Log::Date() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "[%d:%d:%d]", date.Hour(), date.Minute(), date.Second());
    return buffer;
}

std::string Logs::Log::Type() const {
    switch (type) {
        case ih::LogType::Error:
            return "<sprite name=error>";
        case ih::LogType::Assert:
            return "";
        case ih::LogType::Warning:
            return "<sprite name=warning>";
        case ih::LogType::Log:
            return "<sprite name=log>";
        case ih::LogType::Exception:
            return "<sprite name=error>";
    }
    return "";
}

std::string Logs::Log::Build() const {
    return Type() + " " + Date() + " " + message + "<br/>" + trace;
}

void Logs::Filter::Add() {
    ++count;
    if (ih::Text* label = text.Get()) label->text = std::to_string(count);
}

void Logs::Filter::Clear() {
    count = 0;
    if (ih::Text* label = text.Get()) label->text = "0";
}

void Logs::Filter::Toggle() {
    active = !active;
    toggle.Invoke(active);
}

// --- capture -------------------------------------------------------------------------------

void Logs::Initialize() {
    if (_hooked) return;
    _hooked = true;
    ih::Ref<Logs> self(this);
    _stream = ih::Log::Stream().Subscribe([self](ih::LogLevel level, std::string_view line) {
        // Two frames: this lambda and the stream's invocation.
        if (Logs* logs = self.Get())
            logs->HandleLog(line, ih::Log::CurrentStackTrace(2), ih::LogTypeOf(level));
    });
    _filterReactions.clear();
    for (size_t i = 0; i < filters.size(); ++i) {
        // The index is captured rather than the filter's address, because `filters` is a public
        // vector that may be reallocated; the bound is checked on each call.
        _filterReactions.push_back(filters[i].toggle.Subscribe([self, i](bool active) {
            Logs* logs = self.Get();
            if (!logs || i >= logs->filters.size()) return;
            Filter& filter = logs->filters[i];
            if (ih::Image* image = filter.image.Get())
                image->color = active ? logs->activeColor : logs->inactiveColor;
            if (active)
                logs->AddFilter(filter.type);
            else
                logs->RemoveFilter(filter.type);
        }));
        // Toggle flips the flag before it tells the subscriber, so the stored value is the
        // opposite of the starting state: a filter stored with false starts shown and in
        // activeColor. It must come after the subscription, which does the colouring and updates
        // `types`.
        filters[i].Toggle();
    }
}

void Logs::HandleLog(std::string_view logString, std::string_view stackTrace, ih::LogType logType) {
    if (int(logType) > int(severity)) return;
    Log entry;
    entry.date = ih::DateTime::Now();
    entry.message = std::string(logString);
    entry.trace = std::string(stackTrace);
    entry.type = logType;
    // Stored before drawing, so that the `drawn` flag is set on the entry in the list and not on a
    // copy that the next pass could not see.
    items.push_back(std::move(entry));
    TryDraw(items.back());
    Filter* filter = nullptr;
    if (TryGetFilter(logType, filter)) filter->Add();
}

bool Logs::TryGetFilter(ih::LogType logType, Filter*& filter) {
    for (Filter& f : filters) {
        if (f.type == logType) {
            filter = &f;
            return true;
        }
    }
    filter = nullptr;
    return false;
}

// --- filters -------------------------------------------------------------------------------

bool Logs::Shows(ih::LogType logType) const {
    return std::find(types.begin(), types.end(), logType) != types.end();
}

bool Logs::AddFilter(ih::LogType logType) {
    if (Shows(logType)) return false;
    types.push_back(logType);
    // Everything is redrawn because Create puts each new line on top: adding only the newly shown
    // entries would place old ones above newer ones.
    ClearTexts();
    DrawTexts();
    onFilter.Invoke();
    return true;
}

bool Logs::RemoveFilter(ih::LogType logType) {
    if (!Shows(logType)) return false;
    types.erase(std::remove(types.begin(), types.end(), logType), types.end());
    ClearTexts();
    DrawTexts();
    onFilter.Invoke();
    return true;
}

bool Logs::ToggleFilter(ih::LogType logType) {
    if (Shows(logType)) {
        RemoveFilter(logType);
        return false;
    }
    AddFilter(logType);
    return true;
}

void Logs::ToggleFilter(int index) {
    if (index < 0 || size_t(index) >= filters.size()) return;
    // Goes through the filter's own event, so `active`, the button's colour and `types` change
    // together; the overload that takes a type changes `types` alone.
    filters[size_t(index)].Toggle();
}

// --- lines ---------------------------------------------------------------------------------

std::string Logs::Build(const Log& log) const {
    // The on-screen line, shaped by the three switches: with type and trace off and date on, a
    // message "x" logged at 9:05:03 gives "<b>[9:5:3] x</b>".
    std::string out = "<b>";
    if (type) out += log.Type() + " ";
    if (date) out += log.Date() + " ";
    out += log.message + "</b>";
    if (trace) out += "\n" + log.trace;
    return out;
}

void Logs::TryDraw(Log& log) {
    if (!Shows(log.type) || log.drawn) return;
    ih::Text* line = Create();
    // Without a prefab or a holder the entry stays undrawn, and a later pass tries it again.
    if (!line) return;
    line->text = Build(log);
    log.drawn = true;
}

ih::Text* Logs::Create() {
    ih::Text* source = prefab.Get();
    ih::RectTransform* parent = holder.Get();
    if (!source || !parent) return nullptr;
    ih::Text* line = ih::Instantiate(*source, &parent->Owner().GetTransform());
    line->Owner().GetTransform().SetAsFirstSibling();  // newest on top
    line->Owner().SetActive(true);
    line->font = font;
    line->fontSize = size;
    texts.emplace_back(line);
    return line;
}

void Logs::ClearTexts() {
    for (const ih::Ref<ih::Text>& line : texts)
        if (ih::Text* text = line.Get()) ih::Destroy(&text->Owner());
    texts.clear();
    // The entries stay; without this reset TryDraw would take them as shown and skip them in the
    // next pass.
    for (Log& log : items)
        log.drawn = false;
}

void Logs::ClearItems() {
    items.clear();
    ClearFiltersCount();
}

void Logs::ClearFiltersCount() {
    for (Filter& filter : filters)
        filter.Clear();
}

void Logs::DrawTexts() {
    // A disabled component starts no pass; OnEnable refreshes and catches up.
    if (!IsActiveAndEnabled()) return;
    // A running pass is replaced, so only one works through `items` at a time.
    StopRoutine(_draw);
    _draw = StartRoutine(DrawCoroutine());
}

ih::Routine Logs::DrawCoroutine() {
    // By index: entries captured while drawing are drawn at once by HandleLog.
    for (size_t i = 0; i < items.size(); ++i) {
        // Each entry costs one frame, hidden or not: 120 entries take 120 frames. The list may
        // have been cleared during the wait, hence the second bound check.
        co_await ih::NextFrame{};
        if (i < items.size()) TryDraw(items[i]);
    }
    onDraw.Invoke();
}

void Logs::Open() {
    DrawTexts();
    if (IsActiveAndEnabled()) {
        StopRoutine(_resize);
        _resize = StartRoutine(ResizeCoroutine(size));
    }
}

void Logs::Close() {
    ClearTexts();
}

void Logs::Refresh() {
    ClearTexts();
    DrawTexts();
}

void Logs::Resize(float newSize) {
    size = newSize;
    if (!IsActiveAndEnabled()) return;
    StopRoutine(_resize);
    _resize = StartRoutine(ResizeCoroutine(newSize));
}

ih::Routine Logs::ResizeCoroutine(float newSize) {
    // Runs from the last line created, which is the top one, down to the first. The decrement in
    // the condition makes 0 the final index and ends the loop at once on an empty list.
    for (size_t i = texts.size(); i-- > 0;) {
        co_await ih::NextFrame{};
        if (i < texts.size())
            if (ih::Text* line = texts[i].Get()) line->fontSize = newSize;
    }
}

void Logs::OnEnable() {
    Refresh();
}

void Logs::OnDestroy() {
    _stream = {};
    _filterReactions.clear();
}

// --- mail ----------------------------------------------------------------------------------

void Email::Awake() {
    _config = ih::net::MailConfig::FromEnvironment();
}

ih::net::MailMessage Email::Build(const std::string& _receiver, const std::string& _subject,
                                  const std::string& _body) const {
    ih::net::MailMessage mail;
    mail.from = _config.Sender();
    mail.to = {_receiver};
    mail.subject = _subject;
    mail.htmlBody = _body;
    return mail;
}

void Email::Send(const std::string& _receiver, const std::string& _subject,
                 const std::string& _body, bool _withScreenshot) {
    // The message is built now and passed by value, so the routine owns it and the caller's
    // strings need not outlive this call.
    StartRoutine(Throw(Build(_receiver, _subject, _body), _withScreenshot));
}

std::string Email::Screenshot() {
    const ih::DateTime now = ih::DateTime::Now();
    char name[64];
    std::snprintf(name, sizeof name, "screenshot__%04d-%02d-%02d.png", now.Year(), now.Month(),
                  now.Day());
    return ih::Storage::JoinPath(ih::Storage::DataDir(), name);
}

ih::Routine Email::Throw(ih::net::MailMessage mail, bool _withScreenshot) {
    if (_withScreenshot) {
        // The picture is taken at the end of this frame; it is attached once its file is
        // whole. Without a window the report goes without it.
        struct Shot {
            bool done = false;
            bool ok = false;
            std::string error;
        };
        // Shared with the callback, so the result has a place to go even if this routine is
        // destroyed before the picture is finished.
        auto shot = std::make_shared<Shot>();
        const std::string path = Screenshot();
        ih::Screenshots::Request(path, [shot](bool ok, const std::string& error) {
            shot->done = true;
            shot->ok = ok;
            shot->error = error;
        });
        // The frame owns `shot`; the predicate only looks at it (GCC's coroutines mishandle
        // owning captures in awaited temporaries).
        const Shot* waited = shot.get();
        co_await ih::WaitUntil{[waited] { return waited->done; }};
        if (shot->ok)
            mail.attachments.push_back({path, "", "image/png"});
        else
            ih::Log::Warning("The report goes without a screenshot: " + shot->error);
        co_await ih::NextFrame{};
    }
    // Until this line the report is not among the jobs: Pending does not count it and WaitForSends
    // does not wait for it while the screenshot is under way.
    _jobs.push_back(std::make_unique<ih::net::MailJob>(_config, std::move(mail)));
}

void Email::Update() {
    for (size_t i = 0; i < _jobs.size();) {
        if (auto result = _jobs[i]->Poll()) {
            if (result->sent)
                ih::Log::Info("Logs report sent");
            else
                ih::Log::Error("Logs report not sent: " + result->error);
            // The next job slides into slot i, so the index stays: when job 0 of two ends, the
            // other is polled in the same pass.
            _jobs.erase(_jobs.begin() + long(i));
        } else {
            ++i;
        }
    }
}

void Email::WaitForSends() {
    for (const auto& job : _jobs)
        job->Wait();
}

void Email::OnDestroy() {
    _jobs.clear();
}
