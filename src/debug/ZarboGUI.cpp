/*
 * Runs an in-app debug panel that inspects live components. Awake removes the panel's object
 * unless the configuration flag or a development build allows it, and Start leaves the rest closed
 * on the agents tab. Each Show calls Refresh, which scans the registered components and builds one
 * folded Minion group per component, holding Agent widgets for its methods and fields. Heights are
 * computed by hand: each group measures itself in Relayout, and LateUpdate sums the groups into
 * the scroll content after dropping widgets whose component is gone. Show and Hide share the
 * _frozen flag, so the debug pause is taken and released in pairs.
 */
#include "debug/ZarboGUI.hpp"

#include "framework/BuildSetting.hpp"
#include "platform/app/AppInfo.hpp"
#include "platform/app/AppState.hpp"
#include "platform/app/Application.hpp"
#include "platform/app/Display.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Layout.hpp"
#include "platform/ui/Widgets.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace PallimorTools::Zarbo;
using ih::CommandMarker;

// Each member is reflected under a string name. Lookups such as FindField and FindMethod further
// down go by these strings, so changing one changes what a lookup must ask for, even if the member
// stays the same.
IH_TYPE(PallimorTools::Zarbo::Settings) {
    t.Field("logReceiver", &Settings::logReceiver);
    t.Field("hideButton", &Settings::hideButton);
    t.Field("freezeTime", &Settings::freezeTime);
    t.Field("severity", &Settings::severity);
    t.Field("showTime", &Settings::showTime);
    t.Field("showTrace", &Settings::showTrace);
    t.Field("palettes", &Settings::palettes);
    t.Field("front", &Settings::front);
    t.Field("back", &Settings::back);
    t.Field("dark", &Settings::dark);
    t.Field("basic", &Settings::basic);
    t.Field("size", &Settings::size);
    t.Field("headerFontSize", &Settings::headerFontSize);
    t.Field("parapgraphFontSize", &Settings::parapgraphFontSize);
}

IH_TYPE(PallimorTools::Zarbo::Minion) {
    t.Field("title", &Minion::title);
    t.Field("self", &Minion::self);
    t.Field("fieldHolder", &Minion::fieldHolder);
    t.Field("fieldLayout", &Minion::fieldLayout);
    t.Field("foldIconRT", &Minion::foldIconRT);
    t.Field("foldIconImage", &Minion::foldIconImage);
    t.Callable("ToggleFold", &Minion::ToggleFold);
}

IH_TYPE(PallimorTools::Zarbo::Infos::InfoGroupUI) {
    t.Field("infoNameText", &InfoGroupUI::infoNameText);
    t.Field("infoValueText", &InfoGroupUI::infoValueText);
    t.Field("barImage", &InfoGroupUI::barImage);
}

IH_TYPE(PallimorTools::Zarbo::Infos) {
    t.Field("prefab", &Infos::prefab);
    t.Field("font", &Infos::font);
}

IH_TYPE(PallimorTools::Zarbo::ZarboGUI) {
    t.Field("toggleAgent", &ZarboGUI::toggleAgent);
    t.Field("fieldAgent", &ZarboGUI::fieldAgent);
    t.Field("dropAgent", &ZarboGUI::dropAgent);
    t.Field("sliderAgent", &ZarboGUI::sliderAgent);
    t.Field("counterAgent", &ZarboGUI::counterAgent);
    t.Field("minionAgent", &ZarboGUI::minionAgent);
    t.Field("vectorAgent", &ZarboGUI::vectorAgent);
    t.Field("colorAgent", &ZarboGUI::colorAgent);
    t.Field("methodAgent", &ZarboGUI::methodAgent);
    t.Field("logsPanel", &ZarboGUI::logsPanel);
    t.Field("self", &ZarboGUI::self);
    t.Field("content", &ZarboGUI::content);
    t.Field("agentsPanel", &ZarboGUI::agentsPanel);
    t.Field("header", &ZarboGUI::header);
    t.Field("background", &ZarboGUI::background);
    t.Field("logs", &ZarboGUI::logs);
    t.Field("infos", &ZarboGUI::infos);
    t.Field("colorPicker", &ZarboGUI::colorPicker);
    t.Field("agentsButtonImage", &ZarboGUI::agentsButtonImage);
    t.Field("logsButtonImage", &ZarboGUI::logsButtonImage);
    t.Field("infosButtonImage", &ZarboGUI::infosButtonImage);
    t.Field("infosText", &ZarboGUI::infosText);
    t.Field("sendButton", &ZarboGUI::sendButton);
    t.Field("sendButtonText", &ZarboGUI::sendButtonText);
    t.Field("closeButtonImage", &ZarboGUI::closeButtonImage);
    t.Field("closeButtonText", &ZarboGUI::closeButtonText);
    t.Field("settings", &ZarboGUI::settings);
    t.Field("sendWithScreenshot", &ZarboGUI::sendWithScreenshot);
    t.Field("lineBreak", &ZarboGUI::lineBreak);
    t.Field("email", &ZarboGUI::email);
    t.Method("ToggleHideButton", &ZarboGUI::ToggleHideButton);
    t.Callable("Toggle", &ZarboGUI::Toggle);
    t.Callable("OpenAgents", &ZarboGUI::OpenAgents);
    t.Callable("OpenLogs", &ZarboGUI::OpenLogs);
    t.Callable("OpenInfos", &ZarboGUI::OpenInfos);
    t.Callable("SendLogs", &ZarboGUI::SendLogs);
}

namespace {
// Centre of the component's world rectangle, rounded to whole units: a centre of (100.6, 40.2)
// gives [101, 40]. A null component, or one without a RectTransform, gives JSON null instead of a
// point.
ih::Json ScreenPoint(const ih::Component* c) {
    const auto* rt = c ? c->GetComponent<ih::RectTransform>() : nullptr;
    if (!rt) return nullptr;
    const ih::Vec2 p = rt->WorldRect().Center();
    return ih::Json::array({std::lround(p.x), std::lround(p.y)});
}
}  // namespace

// The kept panel as --state-out reports it: whether it is open and, per group in screen
// order, the screen points of its title and of its method buttons (scripts tap them).
IH_STATE_REPORT(95, "debugPanel", []() -> ih::Json {
    const ZarboGUI* gui = ih::FindObjectOfType<ZarboGUI>(false);
    // Without a panel, for instance after Awake has destroyed it, the whole report is null rather
    // than an object with "shown" set to false.
    if (!gui) return nullptr;
    ih::Json j = ih::Json::object();
    j["shown"] = gui->shown;
    ih::Json groups = ih::Json::array();
    for (const ih::Ref<Minion>& m : gui->minions) {
        const Minion* group = m.Get();
        if (!group) continue;
        ih::Json g = ih::Json::object();
        std::string name;
        ih::Json methods = ih::Json::array();
        for (const ih::Ref<Agent>& a : group->agents) {
            const Agent* agent = a.Get();
            if (!agent) continue;
            // A group does not store its component's name, so it is read from the widgets'
            // targets. Refresh builds all the widgets of a group for one component, so it does not
            // matter that the last live target wins. With no live target the name stays empty.
            if (const ih::Component* target = agent->target.Get()) name = target->GetType().name;
            const auto* method = dynamic_cast<const MethodAgent*>(agent);
            // Fold deactivates the widgets of a folded group, so its buttons are left out here. As
            // Refresh folds each new group, a script has to tap the title point first and read the
            // report again to get button points.
            if (method && method->Owner().ActiveInHierarchy())
                methods.push_back({{"name", method->field},
                                   {"button", ScreenPoint(method->executeButton.Get())}});
        }
        g["name"] = name;
        g["folded"] = group->folded;
        g["title"] = ScreenPoint(group->title.Get());
        g["methods"] = methods;
        groups.push_back(g);
    }
    j["groups"] = groups;
    return j;
})

namespace PallimorTools::Zarbo {

namespace {

std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Switches the whole owning object, not just the component. Null is accepted, so callers can pass
// the result of Get() on an unassigned reference directly.
void SetActive(const ih::Component* c, bool active) {
    if (c) c->Owner().SetActive(active);
}

ih::Transform* TransformOf(const ih::Component* c) {
    return c ? &c->Owner().GetTransform() : nullptr;
}

// Month comes first, and the time is UTC whatever the device's zone. gmtime_r fills the local
// struct instead of the shared static one gmtime uses. With a four-digit year the text is 23
// characters, within the 40-byte buffer.
std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S UTC", &utc);
    return buffer;
}

}  // namespace

// --- build facts ---------------------------------------------------------------------------

std::string BuildInfo::ProductName() {
    return "Infernal Harvest";
}
std::string BuildInfo::ProductVersion() {
    using PallimorTools::Core::BuildHelpers::BuildSetting;
    const BuildSetting* b = BuildSetting::Instance();
    // The build settings win. The application's own version is used only when no BuildSetting
    // instance exists, in which case this equals EngineVersion().
    return b ? b->VersionNumber() : ih::App::Version();
}
std::string BuildInfo::ProductID() {
    return "com.Pallimor.InfernalHarvest";
}
std::string BuildInfo::Company() {
    return "Pallimor";
}
std::string BuildInfo::BuildGUID() {
    using PallimorTools::Core::BuildHelpers::BuildSetting;
    const BuildSetting* b = BuildSetting::Instance();
    return b ? b->BuildNumber() : "0";
}
std::string BuildInfo::Platform() {
#if defined(__linux__)
    return "LinuxPlayer";
#else
    return "Unknown";
#endif
}
std::string BuildInfo::DeviceID() {
    std::string id;
    if (ih::Storage::ReadFile("/etc/machine-id", id)) {
        // The id file normally ends in a newline, which would otherwise break the line in the
        // report: "abc\r\n" is trimmed in two passes to "abc". A file holding nothing but line
        // ends counts as having no id and falls through to "unknown".
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
            id.pop_back();
        if (!id.empty()) return id;
    }
    return "unknown";
}
std::string BuildInfo::EngineVersion() {
    return ih::App::Version();
}

// --- groups --------------------------------------------------------------------------------

void Minion::Fold(bool _value) {
    // Applies the state even when it equals the current one, because Refresh relies on Fold(true)
    // to bring a new group's widgets, icon and height into line. Relayout has to come last, as it
    // counts the widgets just switched on or off.
    folded = _value;
    for (const ih::Ref<Agent>& a : agents)
        if (Agent* agent = a.Get()) agent->Owner().SetActive(!folded);
    if (ih::RectTransform* icon = foldIconRT.Get())
        icon->Owner().GetTransform().SetLocalEulerAngles({0, 0, folded ? 90.0f : 0.0f});
    Relayout();  // the field grid shows again at once
}

// Fold already resizes this group. The rebuild scheduled on the panel then brings the scroll
// content's total height up to date on the next frame. A group without a manager still folds.
void Minion::ToggleFold() {
    Fold(!folded);
    if (ZarboGUI* panel = manager.Get()) panel->CallRebuild();
}

// Measures the group from its active widgets, writes the sizes and returns the total height, which
// LateUpdate adds up. ActiveSelf is used on purpose: the field holder is itself deactivated below
// when it has no height, and a test of the whole hierarchy would then keep counting zero fields
// and never bring it back.
float Minion::Relayout() {
    float fieldsHeight = 0;
    size_t fieldCount = 0;
    for (const ih::Ref<Agent>& a : agents)
        if (Agent* agent = a.Get();
            agent && agent->Owner().ActiveSelf() && !dynamic_cast<MethodAgent*>(agent))
            ++fieldCount;
    ih::RectTransform* holder = fieldHolder.Get();
    ih::GridLayoutGroup* grid = fieldLayout.Get();
    if (holder && grid && fieldCount > 0) {
        int columns = 1, rows = 1;
        // Works on a copy of the rectangle with a huge height, so that the holder's present
        // height, which is about to be replaced, does not limit the grid. The width is left as it
        // is.
        ih::UiRect r = holder->rect();
        r.height = 1e6f;
        grid->GridSize(r, int(fieldCount), columns, rows);
        // Rows of cells, the gaps between them and the padding. With 3 rows of 200, spacing 10 and
        // padding 5 above and below, that is 600 + 20 + 10 = 630.
        fieldsHeight = float(rows) * grid->cellSize.y +
                       float(std::max(0, rows - 1)) * grid->spacing.y + grid->padding.top +
                       grid->padding.bottom;
    }
    if (holder) {
        // With no active fields the height is 0, so the holder collapses and is switched off, and
        // the method widgets follow the title directly.
        holder->sizeDelta.y = fieldsHeight;
        holder->Owner().SetActive(fieldsHeight > 0);
    }
    // The title is counted in every case, so a folded group, whose widgets are all inactive, is
    // exactly TITLE_HEIGHT tall.
    float height = TITLE_HEIGHT + fieldsHeight;
    for (const ih::Ref<Agent>& a : agents) {
        auto* method = dynamic_cast<MethodAgent*>(a.Get());
        if (!method || !method->Owner().ActiveSelf()) continue;
        // Method widgets sit outside the grid, and each states its own height. It is stored in the
        // widget and added to the group, so the two stay equal.
        const float h = method->Height();
        if (ih::RectTransform* rt = method->self.Get()) rt->sizeDelta.y = h;
        height += h;
    }
    if (ih::RectTransform* rt = self.Get()) rt->sizeDelta.y = height;
    return height;
}

// --- information tab -----------------------------------------------------------------------

void Infos::Clear() {
    // The row object is not stored; it is reached as the parent of the name text. The prefab must
    // therefore keep that text as a direct child of the row, or only an inner object would be
    // destroyed.
    for (const InfoGroupUI& g : groups)
        if (ih::Text* name = g.infoNameText.Get())
            if (ih::Transform* row = name->Owner().GetTransform().Parent())
                ih::Destroy(&row->Owner());
    groups.clear();
}

void Infos::Add(const std::string& name, const std::string& value) {
    ih::RectTransform* source = prefab.Get();
    if (!source) return;
    ih::RectTransform* row = ih::Instantiate(*source, &GetTransform());
    row->Owner().SetActive(true);
    std::vector<ih::Text*> texts;
    row->Owner().GetComponentsInChildren(texts, true);
    InfoGroupUI g;
    // The texts are told apart by order alone: the first one found is the name and the second the
    // value. Reordering them in the prefab would swap the two columns.
    if (texts.size() >= 2) {
        texts[0]->text = name;
        texts[1]->text = value;
        texts[0]->font = texts[1]->font = font;
        g.infoNameText = ih::Ref<ih::Text>(texts[0]);
        g.infoValueText = ih::Ref<ih::Text>(texts[1]);
    }
    g.barImage = ih::Ref<ih::Image>(row->GetComponent<ih::Image>());
    groups.push_back(g);
}

// --- the panel -----------------------------------------------------------------------------

bool ZarboGUI::Enabled() {
    using PallimorTools::Core::BuildHelpers::BuildSetting;
    // The configuration flag is enough on its own. Otherwise the panel needs a BuildSetting
    // instance whose type is Development, so a missing instance means disabled.
    if (ih::App::Config().debugPanel) return true;
    const BuildSetting* build = BuildSetting::Instance();
    return build && build->BuildType() == ::BuildTypes::Development;
}

// Falls back to _defaults when no settings object is assigned. The result is a reference, so a
// change made to the settings object is seen by a caller already holding it.
const PanelSettings& ZarboGUI::CurrentSettings() const {
    return settings ? *settings : _defaults;
}

void ZarboGUI::Awake() {
    // The shipped configuration keeps the registry but never shows the panel.
    if (!Enabled()) {
        // Destroys the whole owning object, not just this component, so whatever sits on or below
        // it goes too.
        ih::Destroy(&Owner());
        return;
    }
}

void ZarboGUI::Start() {
    // Capture starts with a kept panel (the shipped build never gets here).
    if (::Logs* l = logs.Get()) l->Initialize();
    // The tab is chosen before the panel is hidden, so the first Show opens on the agents tab.
    // Hide also gives the close button its closed label and colour.
    OpenAgents();
    Hide();
}

void ZarboGUI::OnDestroy() {
    // If the panel is destroyed while open, its pause reason would otherwise stay set with nothing
    // left to clear it.
    if (_frozen) ih::App::SetPaused(ih::App::PauseReason::Debug, false);
    _frozen = false;
}

// An empty string means that sending is possible. Any other text is the reason it is not; Show
// puts it on the button and SendLogs writes it to the log.
std::string ZarboGUI::SendUnavailable() const {
    const ::Email* mail = email.Get();
    if (!mail) return "no mail component";
    return mail->Unavailable();
}

void ZarboGUI::Show() {
    // The groups are rebuilt from scratch on each opening, so they match the components alive now,
    // and each one starts folded again.
    Refresh();
    SetActive(header.Get(), true);
    SetActive(background.Get(), true);
    shown = true;
    ShowCloseButton();
    if (ih::Text* t = closeButtonText.Get()) t->text = "Close";
    if (ih::Image* i = closeButtonImage.Get()) i->color = CurrentSettings().back;
    // A pause reason of its own, so that the pause menu or a lost focus meanwhile neither
    // restart the clock under the panel nor leave it stopped after both closed.
    if (CurrentSettings().freezeTime && !_frozen) {
        perviousTimeScale = ih::Time::TimeScale();
        ih::App::SetPaused(ih::App::PauseReason::Debug, true);
        // Records that this panel holds the pause. A second Show then does not take it again, and
        // Hide releases it even if freezeTime was switched off while the panel was open.
        _frozen = true;
    }
    if (ih::Button* b = sendButton.Get()) {
        const std::string why = SendUnavailable();
        b->interactable = why.empty();
        if (ih::Text* t = sendButtonText.Get())
            t->text = why.empty() ? "Send logs" : "Can't send: " + why;
    }
}

// May be called on a closed panel: Start and ToggleHideButton use it just to apply the closed
// look, so each step must stay harmless when repeated.
void ZarboGUI::Hide() {
    SetActive(header.Get(), false);
    SetActive(background.Get(), false);
    if (ColorPicker* picker = colorPicker.Get()) picker->Hide();
    shown = false;
    ShowCloseButton();
    // A hidden button is made transparent and left without text, but its object stays active, as
    // ShowCloseButton has just ensured.
    const bool hidden = CurrentSettings().hideButton;
    if (ih::Text* t = closeButtonText.Get()) t->text = hidden ? "" : "Zarbo";
    if (ih::Image* i = closeButtonImage.Get())
        i->color = hidden ? ih::Color(0, 0, 0, 0) : CurrentSettings().front;
    // Only a freeze this panel made is undone: a panel that never opened leaves the clock.
    if (_frozen) {
        ih::App::SetPaused(ih::App::PauseReason::Debug, false);
        _frozen = false;
    }
}

void ZarboGUI::ShowCloseButton() {
    if (ih::Image* i = closeButtonImage.Get()) i->Owner().SetActive(true);
}

void ZarboGUI::Toggle() {
    // Focus has closed the panel around a widget it moved out, and UnFocus will open it again.
    // Toggling in between would run Refresh and destroy the groups while that widget is detached.
    if (Focusing()) return;
    if (shown)
        Hide();
    else
        Show();
}

void ZarboGUI::ToggleHideButton() {
    // Only an assigned settings object is changed, not the defaults. A closed panel takes the new
    // look at once through Hide; an open one takes it when it is next closed.
    if (settings) settings->hideButton = !settings->hideButton;
    if (!shown) Hide();
}

// Null tabs are skipped before the comparison, so passing a null selection simply turns each
// existing tab dark.
void ZarboGUI::SelectTab(ih::Image* selected) {
    const PanelSettings& s = CurrentSettings();
    for (ih::Image* tab : {agentsButtonImage.Get(), logsButtonImage.Get(), infosButtonImage.Get()})
        if (tab) tab->color = tab == selected ? s.front : s.dark;
}

void ZarboGUI::OpenAgents() {
    ih::RectTransform* logsRt = logsPanel.Get();
    // The active state has to be read before the logs panel is switched off below, because it
    // tells whether the logs tab was the open one and needs its Close().
    if (logsRt && logsRt->Owner().ActiveSelf())
        if (::Logs* l = logs.Get()) l->Close();
    SetActive(agentsPanel.Get(), true);
    SetActive(logsRt, false);
    SetActive(sendButton.Get(), false);
    SetActive(infos.Get(), false);
    SelectTab(agentsButtonImage.Get());
}

void ZarboGUI::OpenLogs() {
    SetActive(agentsPanel.Get(), false);
    SetActive(infos.Get(), false);
    // The logs panel is activated before Open(), so the log view opens on active objects. The send
    // button belongs to this tab alone; the other two tabs switch it off.
    SetActive(logsPanel.Get(), true);
    SetActive(sendButton.Get(), true);
    if (::Logs* l = logs.Get()) l->Open();
    SelectTab(logsButtonImage.Get());
}

void ZarboGUI::OpenInfos() {
    ih::RectTransform* logsRt = logsPanel.Get();
    if (logsRt && logsRt->Owner().ActiveSelf())
        if (::Logs* l = logs.Get()) l->Close();
    SetActive(agentsPanel.Get(), false);
    SetActive(logsRt, false);
    SetActive(sendButton.Get(), false);
    SelectTab(infosButtonImage.Get());
    Infos* tab = infos.Get();
    if (!tab) return;
    tab->Owner().SetActive(true);
    // The rows are rebuilt on each visit, so changing values such as the target frame rate are
    // current. Without the Clear, a second visit would list each fact twice.
    tab->Clear();
    tab->Add("ProductName", BuildInfo::ProductName());
    tab->Add("ProductVersion", BuildInfo::ProductVersion());
    tab->Add("ProductID", BuildInfo::ProductID());
    tab->Add("BuildGUID", BuildInfo::BuildGUID());
    tab->Add("Company", BuildInfo::Company());
    tab->Add("Target Frame Rate", std::to_string(ih::App::TargetFrameRate()));
    // This row and the PALLIMORBUILD row are fixed text, not values read from the device or the
    // build settings.
    tab->Add("Internet Reachability", "Unknown");
    tab->Add("DeviceID", BuildInfo::DeviceID());
    tab->Add("Platform", BuildInfo::Platform());
    tab->Add("EngineVersion", BuildInfo::EngineVersion());
    tab->Add("PALLIMORBUILD", "Softlaunch");
}

std::string ZarboGUI::BuildReport() const {
    // Line ends come from a reflected field, not a fixed "\n", so the same report can be laid out
    // for different mail formats.
    const std::string& b = lineBreak;
    std::string body = "<b>ZARBO LOGS REPORT \xF0\x9F\x96\xA8</b>" + b + b + "INFORMATION" + b;
    const std::pair<const char*, std::string> facts[] = {
        {"ProductName", BuildInfo::ProductName()}, {"ProductVersion", BuildInfo::ProductVersion()},
        {"ProductID", BuildInfo::ProductID()},     {"Platform", BuildInfo::Platform()},
        {"DeviceID", BuildInfo::DeviceID()},       {"EngineVersion", BuildInfo::EngineVersion()}};
    for (const auto& [heading, value] : facts)
        body += std::string("<b>") + heading + "</b>" + value + b;
    body += "Sent at " + UtcNow() + b + b + " LOGS" + b + "====================" + b;
    // Log entries are joined with nothing between them, so any separator has to come from
    // entry.Build() itself. Without a log component the section is empty, but its frame stays.
    if (const ::Logs* l = logs.Get())
        for (const ::Logs::Log& entry : l->Items())
            body += entry.Build();
    body += "====================" + b + b + "Thanks for using Zarbo beep boop.. \xE2\x9D\xA4";
    return body;
}

void ZarboGUI::SendLogs() {
    ::Email* mail = email.Get();
    const std::string why = SendUnavailable();
    // Checked again here and not left to the button's interactable state, since this method is
    // also reflected as callable and can be reached without the button.
    if (!mail || !why.empty()) {
        ih::Log::Warning("Logs report not sent: " + why);
        return;
    }
    std::string receiver = CurrentSettings().logReceiver;
    // The receiver in the panel settings takes precedence; the mail component's own recipient is
    // used only when that one is empty.
    if (receiver.empty()) receiver = mail->Config().recipient;
    const std::string body = BuildReport();
    // The panel is closed before sending, so that it does not cover the application in the
    // screenshot. This also releases the debug pause if the panel held it.
    if (sendWithScreenshot) Hide();
    mail->Send(receiver, "Zarbo logs report from " + BuildInfo::ProductName(), body,
               sendWithScreenshot);
    // Reports an attempt, not a delivery. The body was built earlier, so this line is not part of
    // the report being sent.
    ih::Log::Info("Trying to send logs sent to " + receiver + "...");
}

void ZarboGUI::Clear() {
    // Destroying the objects is only half the work: Refresh appends to minions, so the list must
    // be emptied as well, or stale references would pile up and be counted in the content spacing.
    for (const ih::Ref<Minion>& m : minions)
        if (Minion* group = m.Get()) ih::Destroy(&group->Owner());
    minions.clear();
}

// Rebuilds the group list: clear, scan, then one group per record with method widgets first and
// field widgets after. If the group template or the content holder is missing, it stops after the
// clearing and the panel stays empty.
void ZarboGUI::Refresh() {
    Clear();
    const PanelSettings& s = CurrentSettings();
    if (ih::RectTransform* rt = self.Get()) {
        // Zero offsets put the panel's edges on its anchors. As the last sibling it is drawn over
        // the other children of its parent.
        rt->SetOffsetMin({0, 0});
        rt->SetOffsetMax({0, 0});
        rt->Owner().GetTransform().SetAsLastSibling();
    }
    // Title size after scaling: a header size of 30 at scale 1.5 gives 45, written as "<size=45>".
    const float h = s.headerFontSize * s.size;
    // The scan has to come before the loop, which reads its records through Zarbo::Minions().
    Zarbo::Scan(Zarbo::Monos());
    Minion* groupTemplate = minionAgent.Get();
    ih::Transform* holder = TransformOf(content.Get());
    if (!groupTemplate || !holder) return;
    for (const Zarbo::Minion& record : Zarbo::Minions()) {
        ih::Component* component = record.mono.Get();
        // A record can outlive its component, in which case there is nothing to show for it.
        if (!component) continue;
        Minion* group = ih::Instantiate(*groupTemplate, holder);
        // The link back to the panel is what lets ToggleFold ask for a rebuild of the content
        // height.
        group->manager = ih::Ref<ZarboGUI>(this);
        if (ih::Text* title = group->title.Get())
            title->text = "<size=" + Number(h) + "><b>" + component->GetType().name + "</b></size>";
        for (const Zarbo::Zarbo::MethodReference& ref : record.methods) {
            // The cast also catches a template of another widget type. Both that and a missing
            // template are logged for each method, and the loop carries on, so the group still
            // gets its fields.
            auto* source = dynamic_cast<MethodAgent*>(methodAgent.Get());
            MethodAgent* agent =
                source ? ih::Instantiate(*source, &group->Owner().GetTransform()) : nullptr;
            if (!agent) {
                ih::Log::Error("Something went wrong when referencing " +
                               (ref.info ? ref.info->name : std::string("a method")));
                continue;
            }
            agent->Owner().SetActive(true);
            agent->manager = ih::Ref<Minion>(group);
            agent->Load(*ref.info, component, ref.attribute);
            agent->Settings(s);
            group->agents.emplace_back(agent);
        }
        for (const Zarbo::Zarbo::FieldReference& ref : record.fields) {
            Agent* agent = MakeAgent(component, ref.field, ref.attribute);
            // Null covers an unsupported field type as well as a missing widget template. The
            // field is skipped with a warning, and the others still appear.
            if (!agent) {
                const ih::FieldInfo* f = component->GetType().FindField(ref.field);
                ih::Log::Warning(std::string(f && f->codec ? f->codec->typeName : "null") +
                                 " isn't supported (yet) in the Zarbo inspector.");
                continue;
            }
            agent->Owner().SetActive(true);
            agent->manager = ih::Ref<Minion>(group);
            agent->Settings(s);
            // Create makes the widget without a parent, so it is moved into the group's grid here.
            // Method widgets are created directly under the group instead.
            if (ih::Transform* fields = TransformOf(group->fieldHolder.Get()))
                agent->Owner().GetTransform().SetParent(fields, false);
            group->agents.emplace_back(agent);
        }
        if (ih::GridLayoutGroup* grid = group->fieldLayout.Get())
            grid->cellSize = {400 * s.size, 200 * s.size};
        group->Owner().SetActive(true);
        // Folding comes after all the widgets have been added, because Fold only reaches those
        // already in the group's list.
        group->Fold(true);
        minions.emplace_back(group);
    }
    CallRebuild();
}

Agent* ZarboGUI::Create(const Agent& _template) {
    Agent* agent = ih::Instantiate(_template);
    if (agent) agent->Owner().SetActive(true);
    return agent;
}

// Picks the widget template for the field's kind, clones it, binds it to the component and then
// sets its range, step or choices. Returns null if the component or field does not exist, the kind
// is None or the template is not assigned.
Agent* ZarboGUI::MakeAgent(ih::Component* component, const std::string& fieldName,
                           const Command& attribute) {
    const ih::FieldInfo* f = component ? component->GetType().FindField(fieldName) : nullptr;
    if (!f) return nullptr;
    const Zarbo::AgentKind kind = Zarbo::AgentFor(*f, attribute);
    const Agent* source = nullptr;
    switch (kind) {
        case Zarbo::AgentKind::Slider:
            source = sliderAgent.Get();
            break;
        case Zarbo::AgentKind::Counter:
            source = counterAgent.Get();
            break;
        case Zarbo::AgentKind::InputField:
            source = fieldAgent.Get();
            break;
        case Zarbo::AgentKind::Toggle:
            source = toggleAgent.Get();
            break;
        case Zarbo::AgentKind::Drop:
            source = dropAgent.Get();
            break;
        case Zarbo::AgentKind::Vector:
            source = vectorAgent.Get();
            break;
        case Zarbo::AgentKind::Color:
            source = colorAgent.Get();
            break;
        case Zarbo::AgentKind::None:
            return nullptr;
    }
    if (!source) return nullptr;
    Agent* agent = Create(*source);
    if (!agent) return nullptr;
    agent->target = ih::Ref<ih::Component>(component);
    if (!attribute.description.empty()) {
        // The description, when present, is used as the name of a method to run after an edit. The
        // callback keeps copies of a reference and of the name and looks both up on each edit, so
        // a destroyed component or an unknown method makes it do nothing. The method gets an empty
        // argument array.
        ih::Ref<ih::Component> owner(component);
        const std::string method = attribute.description;
        agent->onEdit.Add([owner, method] {
            ih::Component* c = owner.Get();
            const ih::MethodInfo* m = c ? c->GetType().FindMethod(method) : nullptr;
            if (!m || !m->invoke) return;
            ih::JsonReader r("debug panel: " + method);
            m->invoke(ih::MostDerived(c), ih::Json::array(), r);
        });
    }
    // The target is already set above; with the field name the binding is complete, and it has to
    // be so before Load reads from it.
    agent->field = fieldName;
    agent->Load();
    if (auto* slider = dynamic_cast<SliderAgent*>(agent)) {
        // Float fields take the attribute's float limits. Other kinds take the integer limits,
        // converted because the slider works in float.
        if (f->codec->kind == ih::FieldKind::Float)
            slider->Load(attribute.rangeFloatMin, attribute.rangeFloatMax);
        else
            slider->Load(float(attribute.rangeIntMin), float(attribute.rangeIntMax));
    } else if (auto* counter = dynamic_cast<CounterAgent*>(agent)) {
        counter->Load(f->codec->kind == ih::FieldKind::Float ? attribute.stepFloat
                                                             : float(attribute.stepInt));
    } else if (auto* drop = dynamic_cast<DropAgent*>(agent)) {
        // Two things can be absent: the enumInfo function itself and the description it returns.
        // In either case the widget is still returned, just without choices loaded.
        if (f->codec->enumInfo)
            if (const ih::EnumInfo* e = f->codec->enumInfo()) drop->Load(*e);
    }
    return agent;
}

// Makes an input widget that is not bound to a component field. Only toggles, input fields, drops
// and vectors are offered here; any other kind returns null, so the caller must check.
Agent* ZarboGUI::CreateParameter(Zarbo::AgentKind kind, ih::RectTransform& holder) {
    const Agent* source = nullptr;
    switch (kind) {
        case Zarbo::AgentKind::Toggle:
            source = toggleAgent.Get();
            break;
        case Zarbo::AgentKind::InputField:
            source = fieldAgent.Get();
            break;
        case Zarbo::AgentKind::Drop:
            source = dropAgent.Get();
            break;
        case Zarbo::AgentKind::Vector:
            source = vectorAgent.Get();
            break;
        default:
            return nullptr;
    }
    if (!source) return nullptr;
    Agent* agent = ih::Instantiate(*source, &holder.Owner().GetTransform());
    agent->Owner().SetActive(true);
    // Such a widget has no target, and LateUpdate would destroy it as an orphan if this flag did
    // not exempt it.
    agent->linked = true;
    const PanelSettings& s = CurrentSettings();
    // Seven tenths of the field cell height: at scale 1 that is 140, at scale 1.5 it is 210.
    if (ih::RectTransform* rt = agent->self.Get()) rt->sizeDelta.y = 200 * s.size * 0.7f;
    return agent;
}

void ZarboGUI::CallRebuild() {
    // Stopping the pending routine first merges several requests in one frame, such as quick folds
    // of different groups, into a single rebuild.
    StopRoutine(_rebuild);
    _rebuild = StartRoutine(Rebuild());
}

ih::Routine ZarboGUI::Rebuild() {
    // Waiting a frame puts the work after whatever the calling frame still creates or destroys.
    co_await ih::NextFrame{};
    RebuildContent();
}

void ZarboGUI::RebuildContent() {
    std::vector<ih::Text*> texts;
    if (ih::RectTransform* holder = content.Get())
        holder->Owner().GetComponentsInChildren(texts, true);
    for (ih::Text* t : texts)
        t->font = CurrentSettings().basic;
    // Called directly so that the heights are updated in the same step as the fonts.
    LateUpdate();
}

void ZarboGUI::LateUpdate() {
    // Widgets of destroyed components go even while their group is folded (and not ticking).
    std::vector<Agent*> orphans;
    for (const ih::Ref<Minion>& m : minions)
        if (Minion* group = m.Get())
            for (const ih::Ref<Agent>& a : group->agents)
                if (Agent* agent = a.Get(); agent && !agent->linked && !agent->target.Get())
                    orphans.push_back(agent);
    // The widgets are collected first and destroyed afterwards, because Destroy erases from the
    // group's agents and may erase the group from minions, which would invalidate the loops above.
    for (Agent* agent : orphans)
        Destroy(agent);
    // Groups and method widgets grow with what they hold; the scroll content with them.
    float total = 0;
    for (const ih::Ref<Minion>& m : minions)
        if (Minion* group = m.Get()) total += group->Relayout();
    if (ih::RectTransform* holder = content.Get()) {
        const auto* list = holder->GetComponent<ih::VerticalLayoutGroup>();
        const float spacing = list ? list->spacing : 0;
        // There is one gap fewer than there are groups. The minimum of 1 keeps the unsigned
        // subtraction from wrapping when the list is empty. Three groups totalling 300 with
        // spacing 10 and padding 5 + 5 give 300 + 20 + 10 = 330.
        holder->sizeDelta.y = total + spacing * float(std::max<size_t>(minions.size(), 1) - 1) +
                              (list ? list->padding.top + list->padding.bottom : 0);
    }
}

void ZarboGUI::Resize(float size) {
    // Without a settings object s refers to _defaults, whose size is not changed here. That is why
    // the lines below use the parameter and not s.size.
    if (settings) settings->size = size;
    const PanelSettings& s = CurrentSettings();
    for (const ih::Ref<Minion>& m : minions) {
        Minion* group = m.Get();
        if (!group) continue;
        if (ih::GridLayoutGroup* grid = group->fieldLayout.Get())
            grid->cellSize = {400 * size, 200 * size};
        if (ih::Text* title = group->title.Get()) {
            const ih::Component* c = nullptr;
            // The title is rewritten whole, since its size sits inside the text, so the type name
            // has to be found again from a widget's target. A group without a live target keeps
            // its old title.
            for (const ih::Ref<Agent>& a : group->agents)
                if (Agent* agent = a.Get(); agent && agent->target.Get()) c = agent->target.Get();
            if (c)
                title->text = "<size=" + Number(s.headerFontSize * size) + "><b>" +
                              c->GetType().name + "</b></size>";
        }
    }
    if (::Logs* l = logs.Get()) l->Resize(s.headerFontSize * size);
}

void ZarboGUI::Destroy(Agent* agent) {
    if (!agent) return;
    // The group is read before the widget's object is destroyed, since it is needed afterwards. A
    // group that loses its last widget is removed too, so no bare title remains.
    Minion* group = agent->manager.Get();
    ih::Destroy(&agent->Owner());
    if (!group) return;
    std::erase_if(group->agents, [&](const ih::Ref<Agent>& a) { return a.Get() == agent; });
    if (group->agents.empty()) Destroy(group);
}

void ZarboGUI::Destroy(Minion* minion) {
    if (!minion) return;
    std::erase_if(minions, [&](const ih::Ref<Minion>& m) { return m.Get() == minion; });
    ih::Destroy(&minion->Owner());
}

// Moves one widget out of its group to the panel's root and closes the panel around it. Only one
// set of return values is kept, so a second call is ignored until UnFocus.
void ZarboGUI::Focus(ih::RectTransform* rt) {
    if (!rt || Focusing()) return;
    ih::Transform& tr = rt->Owner().GetTransform();
    focused = ih::Ref<ih::RectTransform>(rt);
    // Sibling index, parent and width must be saved before the move, because SetParent changes the
    // first two and the width is overwritten below.
    index = tr.GetSiblingIndex();
    parent = ih::Ref<ih::RectTransform>(
        tr.Parent() ? tr.Parent()->Owner().GetComponent<ih::RectTransform>() : nullptr);
    width = rt->sizeDelta.x;
    if (ih::Transform* root = TransformOf(self.Get())) tr.SetParent(root, true);
    const int w = ih::App::ScreenWidth(), hgt = ih::App::ScreenHeight();
    // On a 1080 by 1920 screen the widget goes to (540, 480) with a width of 540. The divisions
    // are integer, so odd sizes round down.
    tr.SetPosition({float(w / 2), float(hgt / 4), 0});
    rt->sizeDelta.x = float(w / 2);
    // Hide switches off the header and background but not the root object, which is where the
    // widget now hangs. A freeze held by the panel ends here, so the application runs while the
    // widget is in use.
    Hide();
}

void ZarboGUI::UnFocus() {
    ih::RectTransform* rt = focused.Get();
    if (!rt) return;
    ih::Transform& tr = rt->Owner().GetTransform();
    if (ih::Transform* back = TransformOf(parent.Get())) {
        tr.SetParent(back, false);
        // The index counts positions under the old parent, so it can only be applied after the
        // widget is back there. If that parent has been destroyed meanwhile, both steps are
        // skipped.
        tr.SetSiblingIndex(index);
    }
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta.x = width;
    focused = {};
    parent = {};
    // Comes last because Show rebuilds the groups: the widget is back with its old parent by then,
    // and the focus is already cleared, so Toggle works again.
    Show();
}

}  // namespace PallimorTools::Zarbo
