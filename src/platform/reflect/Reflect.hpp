// Run-time descriptions of classes: their fields in declaration order (base classes
// first), their debug methods, their execution order and a factory.
//
// One description per class serves save files, content loading, Instantiate and the debug
// panel. A class declares itself with IH_CLASS (polymorphic: components, settings assets)
// or IH_RECORD (plain records) at the top of its body, and describes itself in its .cpp
// with IH_TYPE:
//
//   class Mover : public ih::Component {
//       IH_CLASS(Mover, ih::Component)
//       float _speed = 5;
//   };
//   IH_TYPE(Mover) { t.Field("_speed", &Mover::_speed); }
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ih {

using Json = nlohmann::ordered_json;

class TypeInfo;
struct EnumInfo;
class JsonReader;
class JsonWriter;
class EngineObject;

// Root of every class with a run-time description that is handled through a base pointer.
class Reflectable {
public:
    virtual ~Reflectable() = default;
    virtual const TypeInfo& GetType() const = 0;
};

enum class FieldKind {
    Bool,
    Int,
    Float,
    String,
    Enum,
    Vec2,
    Vec3,
    Vec4,
    Quat,
    Color,
    Ref,    // weak handle to a scene object or component
    Asset,  // settings asset
    Record,
    List,
    Event,  // authored callback list (AuthoredEvent)
    Other,
};

// The debug-command marker: which fields the debug panel may edit and how, and which
// methods it may call.
struct CommandMarker {
    std::string description;
    int stepInt = 0;
    int rangeIntMin = 0, rangeIntMax = 0;
    float stepFloat = 0;
    float rangeFloatMin = 0, rangeFloatMax = 0;

    static CommandMarker Described(std::string d) {
        CommandMarker m;
        m.description = std::move(d);
        return m;
    }
    static CommandMarker IntStep(int step) {
        CommandMarker m;
        m.stepInt = step;
        return m;
    }
    static CommandMarker IntRange(int min, int max) {
        CommandMarker m;
        m.rangeIntMin = min;
        m.rangeIntMax = max;
        return m;
    }
    static CommandMarker FloatStep(float step) {
        CommandMarker m;
        m.stepFloat = step;
        return m;
    }
    static CommandMarker FloatRange(float min, float max) {
        CommandMarker m;
        m.rangeFloatMin = min;
        m.rangeFloatMax = max;
        return m;
    }
};

// How values of one C++ type are read from and written to JSON.
struct Codec {
    FieldKind kind = FieldKind::Other;
    const char* typeName = "";
    void (*write)(const void* value, Json& out, JsonWriter& w) = nullptr;
    bool (*read)(void* value, const Json& in, JsonReader& r) = nullptr;
    const TypeInfo* (*recordType)() = nullptr;  // Record, Asset, Ref: the described class
    const EnumInfo* (*enumInfo)() = nullptr;    // Enum
    const Codec* element = nullptr;             // List
};

struct FieldInfo {
    std::string name;
    const Codec* codec = nullptr;
    std::function<void*(void*)> address;  // most-derived object -> field
    std::optional<CommandMarker> command;
    bool saved = true;  // false: content may set it, records never write it

    void* Address(void* object) const { return address(object); }
};

// The kinds of the one argument content may give a method (authored events).
enum class CallArgKind : uint8_t { None, Bool, Int, Float, String, Object };
const char* CallArgKindName(CallArgKind kind);  // "bool", "int", ..., "none"

// An argument on its way to a described method: the member of `kind` is set.
struct CallArg {
    CallArgKind kind = CallArgKind::None;
    bool b = false;
    int64_t i = 0;
    double f = 0;
    const std::string* s = nullptr;
    EngineObject* object = nullptr;
};

// A method parameter as the debug panel offers it: its name and, when declared, its
// default (JSON read through the parameter's codec).
struct MethodParam {
    std::string name;
    std::shared_ptr<const Json> defaultValue;  // none: the type's zero value
};

struct MethodInfo {
    std::string name;
    std::vector<const Codec*> params;
    std::vector<MethodParam> paramInfo;  // one per parameter, in order
    std::function<void(void*, const Json& args, JsonReader& r)> invoke;  // args: array
    std::optional<CommandMarker> command;
    // Set when content may call the method: no parameter, or one of a CallArgKind.
    bool callable = false;
    CallArgKind argKind = CallArgKind::None;
    // Object parameters: whether an object (or a component on it) fits.
    std::function<bool(EngineObject*)> acceptsObject;
    std::function<void(void*, const CallArg&)> call;  // most-derived object, argument
};

class TypeInfo {
public:
    std::string name;      // short class name, as content writes it
    std::string fullName;  // with its namespaces, dot-separated ("PallimorTools.Vault.Vault")
    const TypeInfo* base = nullptr;
    std::vector<FieldInfo> fields;  // base classes' fields first
    std::vector<MethodInfo> methods;
    int executionOrder = 0;
    uint8_t tickPhases = 0xFF;  // components: the frame hooks the class overrides (bits)
    bool isComponent = false;
    bool isSettingsAsset = false;
    std::function<std::unique_ptr<Reflectable>()> create;  // empty for abstract classes
    // A default-constructed value of any default-constructible described type (records
    // too), as its most-derived pointer.
    std::function<std::shared_ptr<void>()> createValue;

    bool IsA(const TypeInfo& other) const;
    const FieldInfo* FindField(std::string_view fieldName) const;
    const MethodInfo* FindMethod(std::string_view methodName) const;
};

namespace TypeRegistry {
void Register(const TypeInfo& type);
// By full dotted name ("PallimorTools.CameraManager.Transition") or by short name; a short
// name that two classes share finds neither (content then writes the full name).
const TypeInfo* Find(std::string_view name);
const std::vector<const TypeInfo*>& All();
}  // namespace TypeRegistry

template <class T>
class TypeBuilder;
namespace detail {
struct TypeAccess;
}

// Address of the most-derived object, which field accessors expect.
inline void* MostDerived(Reflectable* r) {
    return dynamic_cast<void*>(r);
}
inline const void* MostDerived(const Reflectable* r) {
    return dynamic_cast<const void*>(r);
}

}  // namespace ih

// StaticType, GetType and Super are public; Describe is private and the type builder
// (TypeAccess, TypeBuilder) a friend, so a description may name private fields. The
// macro ends private, as a class body begins: what follows has the access it is
// declared with, and `_private` fields are private.
#define IH_CLASS(Self, Base)                          \
public:                                               \
    using Super = Base;                               \
    static const ::ih::TypeInfo& StaticType();        \
    const ::ih::TypeInfo& GetType() const override {  \
        return Self::StaticType();                    \
    }                                                 \
                                                      \
private:                                              \
    friend struct ::ih::detail::TypeAccess;           \
    template <class>                                  \
    friend class ::ih::TypeBuilder;                   \
    static void Describe(::ih::TypeBuilder<Self>& t); \
                                                      \
private:

#define IH_RECORD(Self)                               \
public:                                               \
    static const ::ih::TypeInfo& StaticType();        \
                                                      \
private:                                              \
    friend struct ::ih::detail::TypeAccess;           \
    template <class>                                  \
    friend class ::ih::TypeBuilder;                   \
    static void Describe(::ih::TypeBuilder<Self>& t); \
                                                      \
private:

// Abstract polymorphic base with a description but no factory.
#define IH_ABSTRACT_CLASS(Self, Base) IH_CLASS(Self, Base)
