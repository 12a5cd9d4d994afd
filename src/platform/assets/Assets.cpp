/*
 * Turns JSON files under one content root into settings assets, templates and scenes. AssetStore
 * caches named assets and lists the files being loaded in _loading, so a cycle ends in an error
 * instead of endless recursion. Object files go through TreeBuilder, which creates the whole tree
 * before it reads component fields. The finished roots stay detached until Template or
 * PlaceAndActivate puts them in a scene. Errors travel up as text that starts with the file;
 * Assets::SettingsUntyped and Assets::Template make them the engine's fatal error.
 */
#include "platform/assets/Assets.hpp"

#include "platform/json/Json.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/SceneInternal.hpp"
#include "platform/storage/Storage.hpp"

#include <filesystem>
#include <unordered_map>

IH_TYPE(ih::SettingsAsset) {}

namespace fs = std::filesystem;

namespace ih {

// --- content folder --------------------------------------------------------------------

namespace Content {
namespace {
std::string g_root;  // the run's content folder, set before its engine
// The first fatal content error of the running engine.
struct FatalState final : EngineService {
    std::string message;
};
// A static empty string, so FatalError can return a reference even when no state exists.
const std::string NO_FATAL;
}  // namespace

void SetRoot(std::string dir) {
    // Strips trailing slashes but keeps a lone one: "/data//" becomes "/data", while "/" stays as
    // it is.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    g_root = std::move(dir);
}

const std::string& Root() {
    // If no root was set, the first use searches from the working directory alone and keeps the
    // result for later calls.
    if (g_root.empty()) g_root = FindDefaultRoot("");
    return g_root;
}

// Tries "content" beside the executable, then three levels up, then in the working directory. A
// candidate counts only if it holds a "settings" or "scenes" folder. If none does, the relative
// name "content" is returned, and a later file read reports the problem.
std::string FindDefaultRoot(const std::string& executablePath) {
    std::error_code ec;
    std::vector<fs::path> candidates;
    if (!executablePath.empty()) {
        fs::path exe = fs::weakly_canonical(fs::path(executablePath), ec);
        fs::path dir = exe.parent_path();
        candidates.push_back(dir / "content");
        candidates.push_back(dir / ".." / ".." / ".." / "content");  // build/<preset>/bin
    }
    candidates.push_back(fs::current_path(ec) / "content");
    for (auto& c : candidates)
        if (fs::is_directory(c / "settings", ec) || fs::is_directory(c / "scenes", ec))
            return fs::weakly_canonical(c, ec).string();
    return "content";
}

std::string SettingsPath(std::string_view name) {
    return Storage::JoinPath(Root(), "settings/" + std::string(name) + ".json");
}

std::string TemplatePath(std::string_view name) {
    return Storage::JoinPath(Root(), "templates/" + std::string(name) + ".json");
}

std::string ScenePath(int buildIndex, std::string* sceneName) {
    // The underscore is part of the match, so index 1 does not pick up "10_Name.json".
    const std::string prefix = std::to_string(buildIndex) + "_";
    for (const std::string& f : Storage::ListFiles(Storage::JoinPath(Root(), "scenes"), ".json")) {
        const std::string name = fs::path(f).filename().string();
        if (name.rfind(prefix, 0) == 0) {
            // Cuts off the prefix and the five characters of ".json": for "3_Farm.json" that is 11
            // - 2 - 5 = 4 characters, "Farm".
            if (sceneName) *sceneName = name.substr(prefix.size(), name.size() - prefix.size() - 5);
            return f;
        }
    }
    return {};
}

// Every message is logged, but only the first is kept, since later errors often follow from it.
// Without an engine the message is just logged.
void ReportFatal(const std::string& message) {
    Log::Error(message);
    if (Engine* e = Engine::TryCurrent()) {
        std::string& fatal = e->GetService<FatalState>().message;
        if (fatal.empty()) fatal = message;
    }
}
const std::string& FatalError() {
    const FatalState* s = Engine::FindCurrentService<FatalState>();
    return s ? s->message : NO_FATAL;
}
bool HasFatalError() {
    return !FatalError().empty();
}
void ClearFatalError() {
    if (FatalState* s = Engine::FindCurrentService<FatalState>()) s->message.clear();
}
}  // namespace Content

// Names in content must not leave their folder.
static bool SafeName(std::string_view name) {
    // Accepts "Big_Barn-2" and "a.b"; rejects "a/b", because a slash is not in the allowed set,
    // and "a..b", because of the double dot.
    if (name.empty() || name.size() > 128) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
              c == ' '))
            return false;
    return name.find("..") == std::string_view::npos;
}

// The class named by the object's "type", or nullptr once `expected` is reported.
static const std::string* TypeName(const Json& j, JsonReader& r, std::string_view expected) {
    auto type = j.find("type");
    if (type != j.end() && type->is_string()) return &type->get_ref<const std::string&>();
    // The guard adds "type" to the reported path for as long as it is in scope.
    JsonPathKey k(r, "type");
    r.Fail(expected, type == j.end() ? Json() : *type);
    return nullptr;
}

// On failure `error` begins with the path, so callers can pass it on unchanged.
bool Assets::ReadJsonFile(const std::string& path, Json& out, std::string& error) {
    std::string text;
    if (!Storage::ReadFile(path, text)) {
        error = path + ": cannot read the file";
        return false;
    }
    std::string why;
    if (!ParseJson(text, out, why)) {
        error = path + ": not valid JSON (" + why + ")";
        return false;
    }
    return true;
}

// --- settings assets -------------------------------------------------------------------

bool AssetStore::SettingsExist(std::string_view name) const {
    // A cached asset counts even when it has no file, as with one added through Register.
    return _settings.count(name) > 0 ||
           (SafeName(name) && Storage::FileExists(Content::SettingsPath(name)));
}

// Returns the cached asset, or reads, builds and caches it. The store keeps ownership, and a
// failed load caches nothing under this name, so the next call tries the file again.
SettingsAsset* AssetStore::Settings(std::string_view name, std::string& error) {
    if (auto it = _settings.find(name); it != _settings.end()) return it->second.get();
    if (!SafeName(name)) {
        error = "invalid settings asset name \"" + std::string(name) + "\"";
        return nullptr;
    }
    const std::string path = Content::SettingsPath(name);
    // A path is in this list while its fields are being read. If A refers to B and B refers back
    // to A, the second request for A finds its path here and fails.
    for (auto& l : _loading)
        if (l == path) {
            error = path + ": refers to itself";
            return nullptr;
        }
    Json json;
    if (!Storage::FileExists(path)) {
        error = "settings asset \"" + std::string(name) + "\" not found (" + path + ")";
        return nullptr;
    }
    if (!Assets::ReadJsonFile(path, json, error)) return nullptr;
    JsonReader r(path);
    r.strict = true;
    if (!json.is_object()) {
        r.Fail("an object", json);
        error = r.Error();
        return nullptr;
    }
    const std::string* typeName = TypeName(json, r, "the name of a settings class");
    if (!typeName) {
        error = r.Error();
        return nullptr;
    }
    const TypeInfo* type = TypeRegistry::Find(*typeName);
    // A class without `create` cannot be instantiated, so it is refused like an unknown name.
    if (!type || !type->isSettingsAsset || !type->create) {
        JsonPathKey k(r, "type");
        r.FailMessage("unknown settings class \"" + *typeName + "\"");
        error = r.Error();
        return nullptr;
    }
    std::unique_ptr<Reflectable> made = type->create();
    std::unique_ptr<SettingsAsset> asset(dynamic_cast<SettingsAsset*>(made.release()));
    asset->_resourceName = std::string(name);
    // Reading fields can load further assets through ReadSettingsAssetReference, so the path must
    // be listed before and removed straight after, whether or not the read worked.
    _loading.push_back(path);
    const bool ok = ReadFields(*type, MostDerived(asset.get()), json, r, {"type"});
    _loading.pop_back();
    if (!ok) {
        error = r.Error();
        return nullptr;
    }
    SettingsAsset* raw = asset.get();
    // Cached before OnLoaded runs, so a lookup of the same name from there finds this asset and
    // does not load it again.
    _settings.emplace(std::string(name), std::move(asset));
    raw->OnLoaded();
    return raw;
}

// Keeps an asset that has no name to look it up by. It lives in _inline, and the returned pointer
// stays valid when that vector grows because the vector holds owning pointers.
SettingsAsset* AssetStore::Adopt(std::unique_ptr<SettingsAsset> asset) {
    _inline.push_back(std::move(asset));
    return _inline.back().get();
}

// Adds an asset built in code under a name, without calling OnLoaded. If the name is taken, the
// previous asset is destroyed, so pointers to it must no longer be in use.
SettingsAsset* AssetStore::Register(std::string name, std::unique_ptr<SettingsAsset> asset) {
    asset->_resourceName = name;
    SettingsAsset* raw = asset.get();
    _settings[name] = std::move(asset);
    return raw;
}

SettingsAsset* Assets::SettingsUntyped(std::string_view name, bool reportMissing) {
    std::string error;
    auto& store = Engine::Current().GetService<AssetStore>();
    // With reportMissing off, an absent asset is a plain nullptr. One that exists but cannot be
    // loaded still becomes a fatal error below.
    if (!reportMissing && !store.SettingsExist(name)) return nullptr;
    SettingsAsset* a = store.Settings(name, error);
    if (!a) Content::ReportFatal(error);
    return a;
}

// Accepts two forms. A string such as "@settings/Barn" yields the shared asset from the cache; an
// object builds a separate asset for this one reference. In both cases the class must be
// `expected` or derived from it.
SettingsAsset* ReadSettingsAssetReference(const Json& in, const TypeInfo& expected, JsonReader& r) {
    auto& store = Engine::Current().GetService<AssetStore>();
    static constexpr std::string_view prefix = "@settings/";
    if (in.is_string()) {
        const std::string& s = in.get_ref<const std::string&>();
        if (s.rfind(prefix, 0) != 0) {
            r.Fail("\"@settings/Name\", an inline object with a \"type\", or null", in);
            return nullptr;
        }
        std::string error;
        SettingsAsset* a = store.Settings(std::string_view(s).substr(prefix.size()), error);
        if (!a) {
            r.FailMessage(error);
            return nullptr;
        }
        if (!a->GetType().IsA(expected)) {
            r.FailMessage("\"" + s + "\" is a " + a->GetType().name + ", expected a " +
                          expected.name);
            return nullptr;
        }
        return a;
    }
    if (in.is_object()) {
        // Without a "type" key the expected class itself is built, which works only if it can be
        // created.
        const TypeInfo* type = &expected;
        if (auto t = in.find("type"); t != in.end()) {
            if (!t->is_string()) {
                r.Fail("a class name", *t);
                return nullptr;
            }
            type = TypeRegistry::Find(t->get<std::string>());
            if (!type || !type->IsA(expected)) {
                JsonPathKey k(r, "type");
                r.FailMessage("\"" + t->get<std::string>() + "\" is not a kind of " +
                              expected.name);
                return nullptr;
            }
        }
        if (!type->create) {
            r.FailMessage(type->name + " is abstract: give a \"type\"");
            return nullptr;
        }
        std::unique_ptr<Reflectable> made = type->create();
        std::unique_ptr<SettingsAsset> asset(dynamic_cast<SettingsAsset*>(made.release()));
        if (!asset) {
            r.FailMessage(type->name + " is not a settings class");
            return nullptr;
        }
        if (!ReadFields(*type, MostDerived(asset.get()), in, r, {"type"})) return nullptr;
        // The store takes ownership only after the fields were read; a failed read destroys the
        // asset on return.
        SettingsAsset* raw = store.Adopt(std::move(asset));
        raw->OnLoaded();
        return raw;
    }
    r.Fail("\"@settings/Name\", an inline object with a \"type\", or null", in);
    return nullptr;
}

void WriteSettingsAssetReference(const SettingsAsset* asset, Json& out, JsonWriter& w) {
    if (!asset) {
        out = nullptr;
        return;
    }
    // A named asset is written as a reference, so its fields stay in its own file. An unnamed one
    // is written in full, with the "type" that ReadSettingsAssetReference needs to rebuild it.
    if (!asset->ResourceName().empty()) {
        out = "@settings/" + asset->ResourceName();
        return;
    }
    out = Json::object();
    out["type"] = asset->GetType().name;
    WriteFields(asset->GetType(), MostDerived(asset), out, w);
}

// --- object trees ----------------------------------------------------------------------

namespace {

// A component whose fields wait for the second pass. `json` points into the document given to
// Build and `component` into the new tree, so both must outlive that pass. `path` is stored
// because the reader has moved on by then.
struct FieldWork {
    Component* component;
    const Json* json;
    std::string path;
    bool isOverride;  // "path" names the child, not a field
};

// Builds the objects of one file in two passes. BuildNode creates objects and components, records
// ids and queues FieldWork; Build then reads the queued fields. One builder serves one file, so
// ids are unique per file, and those inside a template are not visible to the file that uses it.
class TreeBuilder {
public:
    TreeBuilder(std::string source) : _r(source), _source(std::move(source)) {
        _r.strict = true;
        // The lambda captures `this` and is copied into the readers of the second pass, so the
        // builder must stay at one address.
        _r.resolveId = [this](std::string_view id) -> EngineObject* {
            auto it = _ids.find(std::string(id));
            return it == _ids.end() ? nullptr : EngineObject::Resolve(it->second);
        };
    }

    bool Build(const Json& json, std::vector<std::unique_ptr<SceneObject>>& roots) {
        if (!json.is_object()) return _r.Fail("an object with \"objects\"", json);
        if (!CheckKeys(json, _r, {"objects"})) return false;
        auto objects = json.find("objects");
        if (objects == json.end() || !objects->is_array()) {
            JsonPathKey k(_r, "objects");
            return _r.Fail("an array of objects", objects == json.end() ? Json() : *objects);
        }
        JsonPathKey k(_r, "objects");
        for (size_t i = 0; i < objects->size(); ++i) {
            JsonPathIndex p(_r, int(i));
            auto o = BuildNode((*objects)[i]);
            if (!o) return false;
            roots.push_back(std::move(o));
        }
        // Fields last, so references may point anywhere in the file.
        for (FieldWork& w : _work) {
            // A separate reader per component, started at the stored path, makes an error name the
            // place in the file where that component stands.
            JsonReader r(_source);
            r.strict = true;
            r.resolveId = _r.resolveId;
            r.SetBasePath(w.path);
            // The listed keys belong to the entry itself and are not fields: an override has
            // "path" where a component has "enabled".
            const bool ok = w.isOverride
                                ? ReadFields(w.component->GetType(), MostDerived(w.component),
                                             *w.json, r, {"path", "type", "id"})
                                : ReadFields(w.component->GetType(), MostDerived(w.component),
                                             *w.json, r, {"type", "id", "enabled"});
            if (!ok) {
                _r.FailMessage("");
                _error = r.Error();
                return false;
            }
        }
        return true;
    }

    // Field errors come from a separate reader and are kept in _error; errors of the first pass
    // are still in _r.
    std::string Error() const { return _error.empty() ? _r.Error() : _error; }

private:
    // An id is optional, but if present it must be a non-empty string not yet used in this file.
    // The handle is stored rather than a pointer, and it is resolved when a field refers to the
    // id.
    bool Register(const Json& j, EngineObject& o) {
        auto id = j.find("id");
        if (id == j.end()) return true;
        JsonPathKey k(_r, "id");
        if (!id->is_string() || id->get_ref<const std::string&>().empty())
            return _r.Fail("a non-empty string", *id);
        if (!_ids.emplace(id->get<std::string>(), o.GetHandle()).second)
            return _r.FailMessage("the id \"" + id->get<std::string>() + "\" is used twice");
        return true;
    }

    template <class T>
    bool ReadProp(const Json& j, const char* key, T& value) {
        auto it = j.find(key);
        // A missing key leaves `value` untouched and counts as success, so the caller's starting
        // value acts as the default.
        if (it == j.end()) return true;
        JsonPathKey k(_r, key);
        return CodecOf<T>::Get().read(&value, *it, _r);
    }

    bool AddComponents(SceneObject& o, const Json& j) {
        auto list = j.find("components");
        if (list == j.end()) return true;
        JsonPathKey k(_r, "components");
        if (!list->is_array()) return _r.Fail("an array of components", *list);
        for (size_t i = 0; i < list->size(); ++i) {
            JsonPathIndex p(_r, int(i));
            const Json& cj = (*list)[i];
            if (!cj.is_object()) return _r.Fail("a component object", cj);
            const std::string* type = TypeName(cj, _r, "the name of a component class");
            if (!type) return false;
            const TypeInfo* info = TypeRegistry::Find(*type);
            if (!info || !info->isComponent || !info->create) {
                JsonPathKey kt(_r, "type");
                return _r.FailMessage("unknown component class \"" + *type + "\"");
            }
            // The component is attached to a still detached object, and its fields are filled in
            // the second pass.
            Component* c = detail::AddComponentDetached(o, *info);
            if (!Register(cj, *c)) return false;
            // Read now rather than with the fields, so the component already has its enabled state
            // when the object is activated.
            bool enabled = true;
            if (!ReadProp(cj, "enabled", enabled)) return false;
            if (!enabled) c->SetEnabled(false);
            _work.push_back({c, &cj, _r.Path(), false});
        }
        return true;
    }

    // Changes components the object already has. It runs after AddComponents and before the
    // children listed in the file are attached, so a path can reach only children that came from
    // the template.
    bool ApplyOverrides(SceneObject& o, const Json& j) {
        auto list = j.find("override");
        if (list == j.end()) return true;
        JsonPathKey k(_r, "override");
        if (!list->is_array()) return _r.Fail("an array of overrides", *list);
        for (size_t i = 0; i < list->size(); ++i) {
            JsonPathIndex p(_r, int(i));
            const Json& oj = (*list)[i];
            if (!oj.is_object()) return _r.Fail("an object", oj);
            std::string path;
            if (!ReadProp(oj, "path", path)) return false;
            // An empty or missing path means the object itself.
            Transform* t = path.empty() ? &o.GetTransform() : o.GetTransform().Find(path);
            if (!t) return _r.FailMessage("no child \"" + path + "\" in the template");
            const std::string* type = TypeName(oj, _r, "the name of a component class");
            if (!type) return false;
            const TypeInfo* info = TypeRegistry::Find(*type);
            Component* target = nullptr;
            if (info)
                for (auto& c : t->Owner().Components())
                    if (c->GetType().IsA(*info)) {
                        // The first match wins, and a base class name matches a derived component.
                        // An unknown class finds nothing and ends in the error below.
                        target = c.get();
                        break;
                    }
            if (!target) return _r.FailMessage("no " + *type + " at \"" + path + "\"");
            // An override can give an id to a component from the template, so other fields in this
            // file can refer to it.
            if (!Register(oj, *target)) return false;
            _work.push_back({target, &oj, _r.Path(), true});
        }
        return true;
    }

    // Creates one object and, by recursion, its children. Any failure returns nullptr, and the
    // part built so far is destroyed with its owning pointer.
    std::unique_ptr<SceneObject> BuildNode(const Json& j) {
        if (!j.is_object()) {
            _r.Fail("an object", j);
            return nullptr;
        }
        if (!CheckKeys(j, _r,
                       {"id", "name", "active", "layer", "position", "rotation", "scale",
                        "components", "children", "template", "override"}))
            return nullptr;
        std::unique_ptr<SceneObject> o;
        if (auto t = j.find("template"); t != j.end()) {
            JsonPathKey k(_r, "template");
            static constexpr std::string_view prefix = "@templates/";
            if (!t->is_string() || t->get_ref<const std::string&>().rfind(prefix, 0) != 0) {
                _r.Fail("\"@templates/Name\"", *t);
                return nullptr;
            }
            const std::string name = t->get<std::string>().substr(prefix.size());
            std::string error;
            // This can load another template file with a builder of its own, nested inside the
            // current build.
            SceneObject* proto = Engine::Current().GetService<AssetStore>().Template(name, error);
            if (!proto) {
                _r.FailMessage(error);
                return nullptr;
            }
            detail::HandleMap map;
            // The object starts as a copy, so changes made here do not reach the shared prototype.
            o = detail::CloneDetached(*proto, map);
        } else {
            o = detail::NewDetachedObject("Object");
        }
        // Starting from the object's current values lets a template's settings survive: if its
        // layer is 5 and the file gives no "layer", the object keeps 5.
        std::string name = o->Name();
        bool active = o->ActiveSelf();
        int layer = o->Layer();
        Vec3 position = o->GetTransform().LocalPosition();
        Quat rotation = o->GetTransform().LocalRotation();
        Vec3 scale = o->GetTransform().LocalScale();
        if (!ReadProp(j, "name", name) || !ReadProp(j, "active", active) ||
            !ReadProp(j, "layer", layer) || !ReadProp(j, "position", position) ||
            !ReadProp(j, "rotation", rotation) || !ReadProp(j, "scale", scale))
            return nullptr;
        // The check covers the final value, before anything is written to the object.
        if (layer < 0 || layer > 31) {
            JsonPathKey k(_r, "layer");
            _r.FailMessage("expected a layer from 0 to 31");
            return nullptr;
        }
        o->SetName(name);
        o->SetLayer(layer);
        if (!active) o->SetActive(false);
        o->GetTransform().SetLocalPositionAndRotation(position, rotation);
        o->GetTransform().SetLocalScale(scale);
        if (!Register(j, *o)) return nullptr;
        if (!AddComponents(*o, j) || !ApplyOverrides(*o, j)) return nullptr;
        if (auto children = j.find("children"); children != j.end()) {
            JsonPathKey k(_r, "children");
            if (!children->is_array()) {
                _r.Fail("an array of objects", *children);
                return nullptr;
            }
            for (size_t i = 0; i < children->size(); ++i) {
                JsonPathIndex p(_r, int(i));
                auto child = BuildNode((*children)[i]);
                if (!child) return nullptr;
                // The child is complete, with its own children attached, before it joins its
                // parent.
                detail::PlaceChild(o->GetTransform(), std::move(child));
            }
        }
        return o;
    }

    // Must be declared before _source: members are initialised in declaration order, and the
    // constructor copies `source` into _r before moving it into _source.
    JsonReader _r;
    std::string _source;
    std::string _error;
    std::unordered_map<std::string, Handle> _ids;
    std::vector<FieldWork> _work;
};

}  // namespace

bool Assets::BuildObjects(const Json& json, const std::string& source,
                          std::vector<std::unique_ptr<SceneObject>>& roots, std::string& error) {
    TreeBuilder b(source);
    if (!b.Build(json, roots)) {
        error = b.Error();
        // Drops the roots finished before the error, so the caller does not receive half a file.
        roots.clear();
        return false;
    }
    return true;
}

// Places all roots first and activates them together, so that no object becomes active while other
// roots of the same file are still outside the scene.
void Assets::PlaceAndActivate(Scene& scene, std::vector<std::unique_ptr<SceneObject>> roots) {
    std::vector<SceneObject*> placed;
    for (auto& r : roots) {
        // The raw pointer is taken before ownership moves to the scene.
        placed.push_back(r.get());
        detail::PlaceRoot(scene, std::move(r));
    }
    detail::UpdateActivationMany(placed);
}

bool Assets::LoadObjectsInto(const std::string& path, Scene& scene, std::string& error) {
    Json json;
    if (!ReadJsonFile(path, json, error)) return false;
    std::vector<std::unique_ptr<SceneObject>> roots;
    if (!BuildObjects(json, path, roots, error)) return false;
    PlaceAndActivate(scene, std::move(roots));
    return true;
}

// Returns the shared prototype, building it on first use. The cache holds handles, so if a
// prototype no longer exists the lookup falls through and the file is built again.
SceneObject* AssetStore::Template(std::string_view name, std::string& error) {
    if (auto it = _templates.find(name); it != _templates.end())
        if (auto* o = static_cast<SceneObject*>(EngineObject::Resolve(it->second))) return o;
    if (!SafeName(name)) {
        error = "invalid template name \"" + std::string(name) + "\"";
        return nullptr;
    }
    const std::string path = Content::TemplatePath(name);
    // The path stays listed through both passes of BuildObjects, so a template is refused if it
    // nests itself, directly or through another, and also if one of its fields refers to it.
    for (auto& l : _loading)
        if (l == path) {
            error = path + ": the template contains itself";
            return nullptr;
        }
    if (!Storage::FileExists(path)) {
        error = "template \"" + std::string(name) + "\" not found (" + path + ")";
        return nullptr;
    }
    Json json;
    if (!Assets::ReadJsonFile(path, json, error)) return nullptr;
    std::vector<std::unique_ptr<SceneObject>> roots;
    _loading.push_back(path);
    const bool ok = Assets::BuildObjects(json, path, roots, error);
    _loading.pop_back();
    if (!ok) return nullptr;
    // A template stands for one object that can be cloned, so an empty list or several roots are
    // refused.
    if (roots.size() != 1) {
        error = path + ": at objects: expected exactly one root object, found " +
                std::to_string(roots.size());
        return nullptr;
    }
    SceneObject* root = roots.front().get();
    // The prototype is put in the prototypes scene without the activation step that
    // PlaceAndActivate performs.
    detail::PlaceRoot(Engine::Current().Scenes().Prototypes(), std::move(roots.front()));
    _templates[std::string(name)] = root->GetHandle();
    return root;
}

// Reports a failure through the reader, which adds the place of the reference, and not as a fatal
// error directly.
EngineObject* ReadTemplateReference(std::string_view name, JsonReader& r) {
    std::string error;
    SceneObject* o = Engine::Current().GetService<AssetStore>().Template(name, error);
    if (!o) r.FailMessage(error);
    return o;
}

SceneObject* Assets::Template(std::string_view name) {
    std::string error;
    SceneObject* o = Engine::Current().GetService<AssetStore>().Template(name, error);
    if (!o) Content::ReportFatal(error);
    return o;
}

SceneObject* Assets::InstantiateTemplate(std::string_view name, Transform* parent) {
    SceneObject* proto = Template(name);
    return proto ? Instantiate(*proto, parent) : nullptr;
}

// Reads and builds the whole file before touching any scene, so a missing or broken file leaves
// the loaded scenes as they were.
Scene* Assets::LoadScene(int buildIndex, LoadSceneMode mode, std::string& error) {
    std::string sceneName;
    const std::string path = Content::ScenePath(buildIndex, &sceneName);
    if (path.empty()) {
        error = "no scene with build index " + std::to_string(buildIndex) + " in " +
                Storage::JoinPath(Content::Root(), "scenes");
        return nullptr;
    }
    Json json;
    if (!ReadJsonFile(path, json, error)) return nullptr;
    std::vector<std::unique_ptr<SceneObject>> roots;
    if (!BuildObjects(json, path, roots, error)) return nullptr;
    SceneManager& scenes = Engine::Current().Scenes();
    if (mode == LoadSceneMode::Single) {
        // The list is taken before the new scene exists, so it holds only scenes to remove, and
        // unloading does not disturb the indices being walked.
        std::vector<Scene*> old;
        for (size_t i = 0; i < scenes.SceneCount(); ++i)
            old.push_back(&scenes.GetScene(i));
        Scene& fresh = scenes.CreateScene(sceneName, buildIndex);
        // The new scene becomes active before the old ones are unloaded, and its objects are
        // placed only after that, so they do not activate beside the old scene's objects.
        scenes.SetActiveScene(fresh);
        for (Scene* s : old)
            scenes.UnloadScene(*s);
        PlaceAndActivate(fresh, std::move(roots));
        return &fresh;
    }
    // The additive case keeps the loaded scenes and does not call SetActiveScene.
    Scene& fresh = scenes.CreateScene(sceneName, buildIndex);
    PlaceAndActivate(fresh, std::move(roots));
    return &fresh;
}

namespace detail {
// Finds what a reference to `o` means for the wanted type. From an object, its transform or one of
// its components it goes to the owning object, then tests that object, its transform and its
// components in order. A null `o`, or one with no owning object, gives nullptr.
EngineObject* ComponentOnObject(EngineObject* o, const std::function<bool(EngineObject*)>& isT) {
    SceneObject* so = dynamic_cast<SceneObject*>(o);
    if (!so) {
        if (auto* t = dynamic_cast<Transform*>(o)) so = &t->Owner();
        if (auto* c = dynamic_cast<Component*>(o)) so = &c->Owner();
    }
    if (!so) return nullptr;
    if (isT(so)) return so;
    if (isT(&so->GetTransform())) return &so->GetTransform();
    for (auto& c : so->Components())
        if (isT(c.get())) return c.get();
    return nullptr;
}
}  // namespace detail

}  // namespace ih
