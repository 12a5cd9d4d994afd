// Reading JSON onto described objects and writing them out.
//
// A reader applies JSON onto an existing object: keys that name a field replace it, fields
// without a key keep their values. A lenient reader (save files, which older and newer
// versions share) ignores other keys; a strict one (content) fails on them. The first
// failure stops the read with one error naming the source, the JSON path and what was
// expected.
#pragma once

#include "platform/json/Json.hpp"
#include "platform/reflect/Reflect.hpp"
#include "platform/scene/Object.hpp"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ih {

class SettingsAsset;

class JsonReader {
public:
    explicit JsonReader(std::string source = "") : _source(std::move(source)) {}

    // Records the first failure; always returns false so callers can `return r.Fail(...)`.
    bool Fail(std::string_view expected, const Json& found);
    bool FailMessage(std::string message);
    bool Failed() const { return !_error.empty(); }
    const std::string& Error() const { return _error; }
    const std::string& Source() const { return _source; }

    // JSON path of the value being read, e.g. "objects[2].components[0]._speed".
    std::string Path() const;
    // Prefix of every path (a value read on its own, later than the file around it).
    void SetBasePath(std::string base) { _base = std::move(base); }
    void PushKey(std::string_view key) { _path.push_back({std::string(key), -1}); }
    void PushIndex(int index) { _path.push_back({{}, index}); }
    void Pop() { _path.pop_back(); }

    // Content: a key that names no field is an error. Saves read leniently.
    bool strict = false;

    // "#id" references within the file being loaded.
    std::function<EngineObject*(std::string_view id)> resolveId;
    // Raw handles written by a JsonWriter with `handles` set (copies between live objects)
    // are read only with `handles` set: in a file a number would bind whatever object
    // happens to hold that handle. `remapHandle`, when set, maps them (and allows them).
    bool handles = false;
    std::function<Handle(Handle)> remapHandle;

private:
    struct Segment {
        std::string key;
        int index;
    };
    std::string _source;
    std::string _base;
    std::string _error;
    std::vector<Segment> _path;
};

class JsonWriter {
public:
    // Write references as raw handles (for copying between live objects) instead of null.
    bool handles = false;
    // Also write fields that only content sets (copies between objects).
    bool includeContentFields = false;
    // Content export: the id to write for a referenced object, empty for none.
    std::function<std::string(const EngineObject*)> idOf;
};

// Applies the object `in` onto the fields of `object` (a most-derived pointer of `type`).
// `ownKeys` are keys the caller reads itself ("type", "id"), never unknown.
bool ReadFields(const TypeInfo& type, void* object, const Json& in, JsonReader& r,
                std::initializer_list<std::string_view> ownKeys = {});
// A strict reader fails on the first key of the object `in` that is not in `known`.
bool CheckKeys(const Json& in, JsonReader& r, std::initializer_list<std::string_view> known);
// Writes the saved fields of `object` in declaration order.
void WriteFields(const TypeInfo& type, const void* object, Json& out, JsonWriter& w);

template <class T>
Json ToJson(const T& object) {
    JsonWriter w;
    Json out = Json::object();
    if constexpr (std::is_polymorphic_v<T>)
        WriteFields(object.GetType(), MostDerived(&object), out, w);
    else
        WriteFields(T::StaticType(), &object, out, w);
    return out;
}

template <class T>
bool FromJson(T& object, const Json& in, JsonReader& r) {
    if constexpr (std::is_polymorphic_v<T>)
        return ReadFields(object.GetType(), MostDerived(&object), in, r);
    else
        return ReadFields(T::StaticType(), &object, in, r);
}

// Scoped path segment.
struct JsonPathKey {
    JsonPathKey(JsonReader& r, std::string_view key) : _r(r) { r.PushKey(key); }
    ~JsonPathKey() { _r.Pop(); }
    JsonReader& _r;
};
struct JsonPathIndex {
    JsonPathIndex(JsonReader& r, int index) : _r(r) { r.PushIndex(index); }
    ~JsonPathIndex() { _r.Pop(); }
    JsonReader& _r;
};

// Settings assets referenced as "@settings/Name" or given inline with a "type".
// Implemented by the asset store.
SettingsAsset* ReadSettingsAssetReference(const Json& in, const TypeInfo& expected, JsonReader& r);
void WriteSettingsAssetReference(const SettingsAsset* asset, Json& out, JsonWriter& w);
// "@templates/Name": the root object of a loaded template. Implemented by the asset store.
EngineObject* ReadTemplateReference(std::string_view name, JsonReader& r);

}  // namespace ih
