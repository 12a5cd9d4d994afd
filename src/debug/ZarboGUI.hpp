// The debug panel: one foldable group per registered component with an editing widget
// (agent) per marked field and a button per marked method, a logs tab with the report by
// mail, and an information tab. Removed before its first frame unless the build is a
// development one or the program runs with --debug-panel.
#pragma once

#include "debug/Logs.hpp"
#include "debug/Zarbo.hpp"
#include "debug/ZarboWidgets.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/log/LogType.hpp"
#include "platform/routine/Routine.hpp"

#include <string>
#include <vector>

namespace ih {
class Button;
class Dropdown;
class GridLayoutGroup;
class Image;
class InputField;
class RectTransform;
class Slider;
class Text;
}  // namespace ih

namespace PallimorTools::Zarbo {

class ZarboGUI;
class Minion;

class Settings : public ih::SettingsAsset {
    IH_CLASS(Settings, ih::SettingsAsset)

public:
    std::string logReceiver;  // the mail configuration's recipient when empty
    bool hideButton = false;  // the closed panel's button is invisible
    bool freezeTime = true;   // the open panel stops game time
    ih::LogType severity = ih::LogType::Error;
    bool showTime = true;
    bool showTrace = true;
    std::vector<std::string> palettes;
    ih::Color front{0.86f, 0.27f, 0.18f, 1};
    ih::Color back{0.25f, 0.25f, 0.3f, 1};
    ih::Color dark{0.12f, 0.12f, 0.15f, 1};
    std::string basic = "DejaVuSans";
    float size = 0.75f;
    float headerFontSize = 21;
    float parapgraphFontSize = 12;
};

// The agents' own `Settings(...)` hides the class name inside them.
using PanelSettings = Settings;

// Base of every editing widget. With a target it edits the target's field by name; without
// one (a method parameter) it keeps its value itself.
class Agent : public ih::Component {
    IH_CLASS(Agent, ih::Component)

public:
    ih::Ref<ih::RectTransform> self;
    ih::Ref<ih::Text> noon;  // the label
    ih::Ref<Minion> manager;
    ih::Ref<ih::Component> target;
    bool linked = false;  // a part of another widget: never removes itself
    std::string field;
    ih::Json value;  // the last value, as the field's JSON
    ih::Event<> onEdit;
    ih::Vec2 pOffsetMin{0.0f}, pOffsetMax{0.0f}, pAnchorMin{0.0f}, pAnchorMax{0.0f}, pPivot{0.0f},
        pSize{0.0f};

    virtual void Load();
    virtual void Settings(const PanelSettings& s);
    virtual void Watch();
    virtual void UnWatch();
    virtual void Write(const ih::Json& v);
    virtual void Edit(const ih::Json& v);
    virtual ih::Json Value() const;
    virtual void Tick();
    // The panel's height for this widget (method widgets grow with their parameters).
    virtual float Height() const;

    // The target's field this widget edits; none for parameters.
    const ih::FieldInfo* TargetField() const;
    ZarboGUI* Panel() const;

    void Update() override { Tick(); }
};

class ToggleAgent : public Agent {
    IH_CLASS(ToggleAgent, Agent)

public:
    ih::Ref<ih::Image> back;
    ih::Ref<NiceToggle> niceToggle;

    void Load() override;

private:
    ih::Subscription _pressed;
};

class InputFieldAgent : public Agent {
    IH_CLASS(InputFieldAgent, Agent)

public:
    ih::Ref<ih::InputField> input;
    bool selected = false;
    ih::Json link;  // the value at load: its type decides how text is read

    void Load() override;
    void Tick() override;
    // Reads `typed` (held to the input's limit, valid UTF-8) by the type of `link` and
    // edits with it; false changes nothing.
    bool Submit(const std::string& typed);

private:
    ih::Subscription _end;
};

class SliderAgent : public Agent {
    IH_CLASS(SliderAgent, Agent)

public:
    ih::Ref<ih::Text> currentText, minText, maxText;
    ih::Ref<ih::Slider> slider;
    ih::Ref<ih::Image> handle, bar;
    ih::Vec2 range{0.0f};
    bool pointed = false;

    void Load(float min, float max);
    void Settings(const PanelSettings& s) override;
    void Tick() override;
    // What the slider at `t` (0 … 1) writes.
    void Slide(float t);

private:
    ih::Subscription _moved;
};

class CounterAgent : public Agent {
    IH_CLASS(CounterAgent, Agent)

public:
    ih::Ref<ih::Image> backwardImage, forwardImage;
    ih::Ref<ih::Button> backwardButton, forwardButton;
    ih::Ref<ih::Text> backwardText, forwardText, currentText;
    float step = 1;

    void Load(float _step);
    void Settings(const PanelSettings& s) override;
    void Tick() override;
    void Backward();
    void Forward();

private:
    void Move(float by);
    std::vector<ih::Subscription> _clicks;
};

class DropAgent : public Agent {
    IH_CLASS(DropAgent, Agent)

public:
    ih::Ref<ih::Dropdown> dropdown;
    ih::Ref<ih::RectTransform> content;
    const ih::EnumInfo* type = nullptr;
    std::vector<int64_t> values;

    // The enum's values from `enumType`; the option of the current value is chosen.
    void Load(const ih::EnumInfo& enumType);
    void Tick() override;
    void Choose(int index);

private:
    ih::Subscription _chosen;
};

class VectorAgent : public Agent {
    IH_CLASS(VectorAgent, Agent)

public:
    std::vector<ih::Ref<InputFieldAgent>> inputs;  // x, y, z
    float x = 0, y = 0, z = 0;
    int count = 2;

    void Load() override;
    void Tick() override;

private:
    void Rebuild(size_t changed);
    std::vector<ih::Subscription> _edits;
};

class ColorAgent : public Agent {
    IH_CLASS(ColorAgent, Agent)

public:
    ih::Ref<ih::Button> button;
    ih::Ref<ih::Image> image;
    ih::Ref<ih::Text> text;

    void Load() override;
    void Tick() override;
    void Open();

private:
    ih::Subscription _click;
};

class MethodAgent : public Agent {
    IH_CLASS(MethodAgent, Agent)

public:
    ih::Ref<ih::Button> executeButton;
    std::vector<ih::Json> parametorObjects;
    std::string description;

    void Load(const ih::MethodInfo& method, ih::Component* component, const Command& marker);
    void Tick() override;
    float Height() const override;
    // Calls the method on the component with the parameters' values.
    void Execute();
    const std::vector<ih::Ref<Agent>>& Parameters() const { return _parameters; }

private:
    const ih::MethodInfo* _method = nullptr;
    std::vector<ih::Ref<Agent>> _parameters;
    std::vector<ih::Subscription> _edits;
    ih::Subscription _click;
};

// One group of the panel: a component's widgets under a title that folds them.
class Minion : public ih::Component {
    IH_CLASS(Minion, ih::Component)

public:
    static constexpr float TITLE_HEIGHT = 90;

    ih::Ref<ZarboGUI> manager;
    ih::Ref<ih::Text> title;
    ih::Ref<ih::RectTransform> self;
    ih::Ref<ih::RectTransform> fieldHolder;
    ih::Ref<ih::GridLayoutGroup> fieldLayout;
    std::vector<ih::Ref<Agent>> agents;
    ih::Ref<ih::RectTransform> foldIconRT;
    ih::Ref<ih::Image> foldIconImage;
    bool folded = false;

    void Fold(bool _value);
    void ToggleFold();
    // Sizes the field grid and the group to what they hold.
    float Relayout();
};

// The information tab: one row per fact about the build and the device.
class Infos : public ih::Component {
    IH_CLASS(Infos, ih::Component)

public:
    struct InfoGroupUI {
        IH_RECORD(InfoGroupUI)
    public:
        ih::Ref<ih::Text> infoNameText;
        ih::Ref<ih::Text> infoValueText;
        ih::Ref<ih::Image> barImage;
    };

    ih::Ref<ih::RectTransform> prefab;  // a row: two Text children (name, value)
    std::string font = "DejaVuSans";
    std::vector<InfoGroupUI> groups;

    void Clear();
    void Add(const std::string& name, const std::string& value);
};

// The facts the information tab and the report show.
struct BuildInfo {
    static std::string ProductName();
    static std::string ProductVersion();
    static std::string ProductID();
    static std::string Company();
    static std::string BuildGUID();
    static std::string Platform();
    static std::string DeviceID();
    static std::string EngineVersion();
};

class ZarboGUI : public ih::Component {
    IH_CLASS(ZarboGUI, ih::Component)

public:
    ih::Ref<Agent> toggleAgent, fieldAgent, dropAgent, sliderAgent, counterAgent;
    ih::Ref<Minion> minionAgent;
    ih::Ref<Agent> vectorAgent, colorAgent, methodAgent;
    ih::Ref<ih::RectTransform> logsPanel;
    ih::Ref<ih::RectTransform> self, content, agentsPanel, header;
    ih::Ref<ih::Image> background;
    ih::Ref<::Logs> logs;
    ih::Ref<Infos> infos;
    ih::Ref<ColorPicker> colorPicker;
    ih::Ref<ih::Image> agentsButtonImage, logsButtonImage, infosButtonImage;
    ih::Ref<ih::Text> infosText;
    ih::Ref<ih::Button> sendButton;
    ih::Ref<ih::Text> sendButtonText;
    ih::Ref<ih::Image> closeButtonImage;
    ih::Ref<ih::Text> closeButtonText;
    PanelSettings* settings = nullptr;
    bool sendWithScreenshot = true;
    std::string lineBreak = "<br/>";
    ih::Ref<::Email> email;
    bool shown = false;
    std::vector<ih::Ref<Minion>> minions;
    float perviousTimeScale = 1;
    ih::Ref<ih::RectTransform> focused;
    ih::Ref<ih::RectTransform> parent;
    float width = 0;
    int index = 0;

    // Whether this run keeps the panel: a development build or --debug-panel.
    static bool Enabled();

    void Show();
    void Hide();
    void Toggle();
    void OpenAgents();
    void OpenLogs();
    void OpenInfos();
    void SendLogs();
    // The report's text from the captured entries.
    std::string BuildReport() const;
    void Refresh();
    void CallRebuild();
    ih::Routine Rebuild();
    void RebuildContent();
    void Clear();
    Agent* MakeAgent(ih::Component* component, const std::string& fieldName,
                     const Command& attribute);
    Agent* Create(const Agent& _template);
    void ToggleHideButton();
    void Resize(float size);
    void Destroy(Minion* minion);
    void Destroy(Agent* agent);
    bool Focusing() const { return focused.Get() != nullptr; }
    void Focus(ih::RectTransform* rt);
    void UnFocus();
    // A parameter widget of `kind` under `holder`, linked, or none.
    Agent* CreateParameter(Zarbo::AgentKind kind, ih::RectTransform& holder);
    const PanelSettings& CurrentSettings() const;
    // Why the report cannot be sent (shown on the send button), or empty.
    std::string SendUnavailable() const;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void SelectTab(ih::Image* selected);
    void ShowCloseButton();
    ih::RoutineHandle _rebuild;
    bool _frozen = false;  // this panel set the time scale to 0
    PanelSettings _defaults;
};

}  // namespace PallimorTools::Zarbo
