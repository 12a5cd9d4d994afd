// Authored content: settings assets, templates and scenes under the content folder.
//
//   content/settings/<resource name>.json   {"type": "FrameworkSettings", ...fields}
//   content/templates/<name>.json           {"objects": [ one root object ]}
//   content/scenes/<build index>_<name>.json {"objects": [ root objects ]}
//
// Objects: "id", "name", "active", "layer", "position", "rotation" (Euler degrees or a
// quaternion), "scale", "components" ([{"type": ..., fields}]), "children", "template"
// ("@templates/X": start from a copy of that template) and "override" ([{"path": "A/B",
// "type": ..., fields}] applied onto a template copy's components). Field values may
// refer to "#id" (an object or component of the same file), "@templates/X" and
// "@settings/X".
//
// Content is read strictly: an unknown key, a wrong type, an unknown class or a bad
// authored-event binding (AuthoredEvent.hpp) stops the load with one error naming the
// file, the JSON path and what was expected; the error is also recorded
// (Content::FatalError, per engine) so the program can exit with code 2.
#pragma once

#include "platform/reflect/Reflect.hpp"
#include "platform/scene/Engine.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ih {

class SettingsAsset : public Reflectable {
    IH_ABSTRACT_CLASS(SettingsAsset, Reflectable)

public:
    const std::string& ResourceName() const { return _resourceName; }
    // After the fields are read from the file.
    virtual void OnLoaded() {}

private:
    friend class AssetStore;
    std::string _resourceName;
};

namespace Content {
void SetRoot(std::string dir);
const std::string& Root();
// The content folder next to the program (build/<preset>/bin → content), or ./content.
std::string FindDefaultRoot(const std::string& executablePath);

std::string SettingsPath(std::string_view name);
std::string TemplatePath(std::string_view name);
// The scene file of a build index, "" when there is none.
std::string ScenePath(int buildIndex, std::string* sceneName = nullptr);

// Logs `message` as an error and remembers the first one: content the game cannot run with.
void ReportFatal(const std::string& message);
const std::string& FatalError();
bool HasFatalError();
void ClearFatalError();
}  // namespace Content

class AssetStore final : public EngineService {
public:
    // Loaded once per engine; nullptr (and `error`) when missing or malformed.
    SettingsAsset* Settings(std::string_view name, std::string& error);
    // True when a settings file of that name exists.
    bool SettingsExist(std::string_view name) const;
    // The prototype root of a template.
    SceneObject* Template(std::string_view name, std::string& error);
    // An asset given inline in content; owned by the store.
    SettingsAsset* Adopt(std::unique_ptr<SettingsAsset> asset);
    // Registers an asset under a resource name (tests, code-built content).
    SettingsAsset* Register(std::string name, std::unique_ptr<SettingsAsset> asset);

private:
    std::map<std::string, std::unique_ptr<SettingsAsset>, std::less<>> _settings;
    std::vector<std::unique_ptr<SettingsAsset>> _inline;
    std::map<std::string, Handle, std::less<>> _templates;
    std::vector<std::string> _loading;  // cycle detection
};

namespace Assets {
// Settings asset by resource name, of class T; logs and returns nullptr when missing,
// malformed or of another class.
template <class T>
T* Settings(std::string_view name);
SettingsAsset* SettingsUntyped(std::string_view name, bool reportMissing = true);
// Template prototype by name (logs and records a fatal content error when bad).
SceneObject* Template(std::string_view name);
// Instantiate a template by name.
SceneObject* InstantiateTemplate(std::string_view name, Transform* parent = nullptr);

// Reads an object tree file into `scene` (roots appended, then activated together).
bool LoadObjectsInto(const std::string& path, Scene& scene, std::string& error);
// Parses the object tree of `json` (a file's contents) into detached roots.
bool BuildObjects(const Json& json, const std::string& source,
                  std::vector<std::unique_ptr<SceneObject>>& roots, std::string& error);
// Places detached roots in a scene and runs Awake / OnEnable over all of them by
// execution order.
void PlaceAndActivate(Scene& scene, std::vector<std::unique_ptr<SceneObject>> roots);

enum class LoadSceneMode { Single, Additive };
// Synchronous load of a build index's scene file. Single unloads the other loaded scenes
// (not the persistent one) and makes the new scene active.
Scene* LoadScene(int buildIndex, LoadSceneMode mode, std::string& error);

// Reads and parses a JSON file with the nesting limit; error names the file.
bool ReadJsonFile(const std::string& path, Json& out, std::string& error);
}  // namespace Assets

template <class T>
T* Assets::Settings(std::string_view name) {
    SettingsAsset* a = SettingsUntyped(name);
    if (!a) return nullptr;
    T* t = dynamic_cast<T*>(a);
    if (!t)
        Content::ReportFatal("Settings asset " + std::string(name) + " is not a " +
                             T::StaticType().name);
    return t;
}

}  // namespace ih
