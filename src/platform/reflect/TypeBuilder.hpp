// Describing classes: include this in the .cpp that holds a class's IH_TYPE block.
//
//   IH_TYPE(Mover) {
//       t.Field("_speed", &Mover::_speed);
//       t.Field("_target", &Mover::_target);                 // Ref<T>: "#id" in content
//       t.Field("index", &Mover::index, ih::CommandMarker::IntRange(-10, 10));
//       t.Method("GiveMoney", &Mover::GiveMoney);            // debug command
//       t.Method("Jump", &Mover::Jump).Params({"height", {"twice", false}});
//       t.Callable("Jump", &Mover::Jump);                    // authored events only
//   }
//
// A method with no parameter, or one bool, integer, float, string or object parameter
// (Ref<T>, T*), can also be called by authored events (AuthoredEvent.hpp).
//
// Supported field types: bool, integers, float, double, std::string, described enums,
// Vec2/3/4, Quat, Color, described records, std::vector of any of these, Ref<T>, pointers
// to settings assets, and any type with `static const ih::Codec& JsonCodec()`.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/reflect/JsonIO.hpp"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace ih {

class SettingsAsset;
class Component;

// The general template has no definition, so describing a field of an unsupported type stops at
// compile time. Enable gives the specialisations below a place for their enable_if conditions.
template <class T, class Enable = void>
struct CodecOf;  // static const Codec& Get();

namespace detail {

// A class that inherits StaticType from its base without declaring its own also passes, and then
// stands under the base's description.
template <class T>
concept HasStaticType = requires {
    T::StaticType();
};
// A type with JsonCodec chooses its own JSON form, even when it is a described record: the record
// specialisation below excludes such types so that the two do not compete.
template <class T>
concept HasCustomCodec = requires {
    { T::JsonCodec() } -> std::same_as<const Codec&>;
};

inline bool ReadNumber(const Json& in, double& out) {
    if (!in.is_number()) return false;
    out = in.get<double>();
    return true;
}

// Shortest decimal that reads back as the same float, so 0.1f is written as 0.1.
inline double FloatForJson(float f) {
    // to_chars would print "inf" or "nan" here; the value is passed on as it is, and nlohmann/json
    // prints it as null.
    if (!std::isfinite(f)) return double(f);
    char buf[32];
    // to_chars without a precision gives the shortest text for a float. Widening 0.1f directly
    // would give 0.10000000149..., while "0.1" read as a double prints as 0.1 again. The longest
    // such text is about 15 characters, so 32 bytes leave room for the terminator.
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

// Takes an array of exactly N numbers or an object naming some of the components. In the object
// form absent keys leave their component alone, so {"y": 2} on (1, 1, 1) gives (1, 2, 1).
// Components are stored as they are read: if [5, "a", 0] fails at the second, x is already 5.
template <class V, int N>
bool ReadVec(const Json& in, V& v, JsonReader& r) {
    static constexpr const char* names[] = {"x", "y", "z", "w"};
    if (in.is_array()) {
        if (in.size() != size_t(N))
            return r.Fail("an array of " + std::to_string(N) + " numbers", in);
        for (int i = 0; i < N; ++i) {
            if (!in[i].is_number())
                return r.Fail("an array of " + std::to_string(N) + " numbers", in);
            v[i] = in[i].get<float>();
        }
        return true;
    }
    if (in.is_object()) {
        // The accepted names depend on N, so a strict reader refuses "z" for a Vec2; a lenient one
        // ignores it.
        if (N == 2 && !CheckKeys(in, r, {"x", "y"})) return false;
        if (N == 3 && !CheckKeys(in, r, {"x", "y", "z"})) return false;
        if (N == 4 && !CheckKeys(in, r, {"x", "y", "z", "w"})) return false;
        for (int i = 0; i < N; ++i) {
            auto it = in.find(names[i]);
            if (it == in.end()) continue;
            if (!it->is_number())
                return r.Fail("an array of " + std::to_string(N) + " numbers", in);
            v[i] = it->template get<float>();
        }
        return true;
    }
    return r.Fail("an array of " + std::to_string(N) + " numbers", in);
}

template <class V, int N>
void WriteVec(const V& v, Json& out) {
    out = Json::array();
    for (int i = 0; i < N; ++i)
        out.push_back(FloatForJson(v[i]));
}

bool ReadColor(const Json& in, Color& c, JsonReader& r);

EngineObject* ReadObjectReference(const Json& in, JsonReader& r, bool& ok);
void WriteObjectReference(const EngineObject* o, Json& out, JsonWriter& w);
// Ref<Component type> read from a scene object ("#objectId") takes that object's component.
EngineObject* ComponentOnObject(EngineObject* o, const std::function<bool(EngineObject*)>& isT);

// `o`, or the transform or component on its object, as a T.
template <class T>
T* ObjectAs(EngineObject* o) {
    // Tries the object itself, then what ComponentOnObject finds with the test below; an object
    // with nothing that fits gives null, as null does.
    if (!o) return nullptr;
    if (T* t = dynamic_cast<T*>(o)) return t;
    // The lambda carries the type test, so ComponentOnObject can be an ordinary function. It
    // returns an EngineObject*, which has to be cast once more to reach the T.
    EngineObject* c =
        ComponentOnObject(o, [](EngineObject* x) { return dynamic_cast<T*>(x) != nullptr; });
    return c ? dynamic_cast<T*>(c) : nullptr;
}

// How a parameter type takes an authored call's argument.
template <class P, class Enable = void>
struct CallParam {
    // A parameter type without a specialisation, a described enum for example, leaves the method
    // out of authored events; invoke can still call it with JSON arguments.
    static constexpr bool ok = false;
};
template <>
struct CallParam<bool> {
    static constexpr bool ok = true;
    static constexpr CallArgKind kind = CallArgKind::Bool;
    static bool Get(const CallArg& a) { return a.b; }
};
template <class P>
struct CallParam<P, std::enable_if_t<std::is_integral_v<P> && !std::is_same_v<P, bool>>> {
    static constexpr bool ok = true;
    static constexpr CallArgKind kind = CallArgKind::Int;
    // A plain cast with no range check: 300 for a uint8_t parameter arrives as 44.
    static P Get(const CallArg& a) { return P(a.i); }
};
template <class P>
struct CallParam<P, std::enable_if_t<std::is_floating_point_v<P>>> {
    static constexpr bool ok = true;
    static constexpr CallArgKind kind = CallArgKind::Float;
    static P Get(const CallArg& a) { return P(a.f); }
};
template <>
struct CallParam<std::string> {
    static constexpr bool ok = true;
    static constexpr CallArgKind kind = CallArgKind::String;
    // The caller must have set s when the kind is String, as it is dereferenced here.
    static const std::string& Get(const CallArg& a) { return *a.s; }
};
template <>
struct CallParam<std::string_view> {
    static constexpr bool ok = true;
    static constexpr CallArgKind kind = CallArgKind::String;
    // The view points into the caller's string, so a method that wants to keep the text must copy
    // it.
    static std::string_view Get(const CallArg& a) { return *a.s; }
};
template <class T>
struct CallParam<Ref<T>> {
    static constexpr bool ok = true;
    static constexpr CallArgKind kind = CallArgKind::Object;
    // If nothing on the object fits, ObjectAs gives null and the Ref is made from that; Accepts
    // answers the same question beforehand without a call.
    static Ref<T> Get(const CallArg& a) { return Ref<T>(ObjectAs<T>(a.object)); }
    static bool Accepts(EngineObject* o) { return ObjectAs<T>(o) != nullptr; }
};
template <class T>
struct CallParam<T*, std::enable_if_t<std::is_polymorphic_v<T> && !std::is_const_v<T> &&
                                      !std::is_base_of_v<SettingsAsset, T>>> {
    static constexpr bool ok = true;
    static constexpr CallArgKind kind = CallArgKind::Object;
    static T* Get(const CallArg& a) { return ObjectAs<T>(a.object); }
    static bool Accepts(EngineObject* o) { return ObjectAs<T>(o) != nullptr; }
};

// Fills the authored-call part of `m` for a method of T with parameters A...
template <class T, class... A, class Fn>
void SetCallable(MethodInfo& m, Fn fn) {
    // Decides at compile time from the parameter count: none is callable, one is callable if
    // CallParam knows its type, and with two or more m keeps callable false and an empty call.
    if constexpr (sizeof...(A) == 0) {
        m.callable = true;
        m.argKind = CallArgKind::None;
        m.call = [fn](void* obj, const CallArg&) { fn(static_cast<T*>(obj)); };
    } else if constexpr (sizeof...(A) == 1) {
        using P = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
        if constexpr (CallParam<P>::ok) {
            m.callable = true;
            m.argKind = CallParam<P>::kind;
            // Other kinds have no Accepts, so this must be an if constexpr; for them acceptsObject
            // stays empty.
            if constexpr (CallParam<P>::kind == CallArgKind::Object)
                m.acceptsObject = [](EngineObject* o) { return CallParam<P>::Accepts(o); };
            // obj must be the address of a T, since a cast from void* adjusts nothing; InheritBase
            // supplies the shift when a derived object calls this.
            m.call = [fn](void* obj, const CallArg& a) {
                fn(static_cast<T*>(obj), CallParam<P>::Get(a));
            };
        }
    }
}

}  // namespace detail

// --- scalars ---------------------------------------------------------------------------

template <>
struct CodecOf<bool> {
    // One static Codec per type, built on first use. FieldInfo and MethodInfo keep its address, so
    // it must not be a temporary; the same pattern serves the codecs below. Its members are filled
    // in order: kind, name, write, read, and then the optional links.
    static const Codec& Get() {
        static const Codec c{
            FieldKind::Bool, "bool",
            [](const void* v, Json& out, JsonWriter&) { out = *static_cast<const bool*>(v); },
            [](void* v, const Json& in, JsonReader& r) {
                // 0 and 1 are refused, so a number put in the place of a flag is reported instead
                // of converted.
                if (!in.is_boolean()) return r.Fail("true or false", in);
                *static_cast<bool*>(v) = in.get<bool>();
                return true;
            }};
        return c;
    }
};

template <class T>
struct CodecOf<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    // Reads whole numbers in the range of T; 3.0 is accepted, 3.5 is not, and 300 for a uint8_t is
    // an error that leaves the field unchanged.
    static const Codec& Get() {
        static const Codec c{
            FieldKind::Int, "int",
            [](const void* v, Json& out, JsonWriter&) { out = *static_cast<const T*>(v); },
            [](void* v, const Json& in, JsonReader& r) {
                double d;
                if (!detail::ReadNumber(in, d) || d != std::floor(d) ||
                    d < double(std::numeric_limits<T>::lowest()) ||
                    d > double(std::numeric_limits<T>::max()))
                    return r.Fail("an integer", in);
                // Stored integers are read again from the JSON value, because d may have lost
                // digits: 9007199254740993 would come back as 9007199254740992 through double.
                if (in.is_number_integer())
                    *static_cast<T*>(v) = T(in.get<int64_t>());
                else if (in.is_number_unsigned())
                    *static_cast<T*>(v) = T(in.get<uint64_t>());
                else
                    *static_cast<T*>(v) = T(d);
                return true;
            }};
        return c;
    }
};

template <>
struct CodecOf<float> {
    static const Codec& Get() {
        static const Codec c{FieldKind::Float, "float",
                             [](const void* v, Json& out, JsonWriter&) {
                                 out = detail::FloatForJson(*static_cast<const float*>(v));
                             },
                             [](void* v, const Json& in, JsonReader& r) {
                                 double d;
                                 if (!detail::ReadNumber(in, d)) return r.Fail("a number", in);
                                 *static_cast<float*>(v) = float(d);
                                 return true;
                             }};
        return c;
    }
};

template <>
struct CodecOf<double> {
    static const Codec& Get() {
        static const Codec c{
            FieldKind::Float, "double",
            [](const void* v, Json& out, JsonWriter&) { out = *static_cast<const double*>(v); },
            [](void* v, const Json& in, JsonReader& r) {
                double d;
                if (!detail::ReadNumber(in, d)) return r.Fail("a number", in);
                *static_cast<double*>(v) = d;
                return true;
            }};
        return c;
    }
};

template <>
struct CodecOf<std::string> {
    static const Codec& Get() {
        static const Codec c{FieldKind::String, "string",
                             [](const void* v, Json& out, JsonWriter&) {
                                 out = *static_cast<const std::string*>(v);
                             },
                             [](void* v, const Json& in, JsonReader& r) {
                                 if (!in.is_string()) return r.Fail("a string", in);
                                 *static_cast<std::string*>(v) = in.get<std::string>();
                                 return true;
                             }};
        return c;
    }
};

template <DescribedEnum E>
struct CodecOf<E> {
    // Written as the number, read as a name or a number. Renaming an enumerator therefore leaves
    // saved values readable, while changing its value changes what they mean.
    static const Codec& Get() {
        static const Codec c{
            FieldKind::Enum,
            "enum",
            [](const void* v, Json& out, JsonWriter&) { out = int64_t(*static_cast<const E*>(v)); },
            [](void* v, const Json& in, JsonReader& r) {
                const EnumInfo& info = EnumTraits<E>::Info();
                if (in.is_string()) {
                    const auto* e = info.FindName(in.get_ref<const std::string&>());
                    if (!e) return r.Fail(ExpectedNames(info), in);
                    *static_cast<E*>(v) = E(e->value);
                    return true;
                }
                double d;
                // Below 1e15 a double still holds whole numbers exactly and the cast to int64_t
                // cannot overflow.
                if (detail::ReadNumber(in, d) && d == std::floor(d) && std::fabs(d) < 1e15) {
                    *static_cast<E*>(v) =
                        E(int64_t(d));  // values outside the names are kept, as saves may hold them
                    return true;
                }
                return r.Fail(ExpectedNames(info), in);
            },
            nullptr,
            []() { return &EnumTraits<E>::Info(); }};
        return c;
    }
    static std::string ExpectedNames(const EnumInfo& info) {
        std::string s = "one of";
        for (size_t i = 0; i < info.entries.size(); ++i) {
            s += i ? ", " : " ";
            s += info.entries[i].name;
        }
        return s;
    }
};

// --- vectors and colour ----------------------------------------------------------------

#define IH_DETAIL_VEC_CODEC(Type, Kind, N)                                                         \
    template <>                                                                                    \
    struct CodecOf<Type> {                                                                         \
        static const Codec& Get() {                                                                \
            static const Codec c{Kind, #Type,                                                      \
                                 [](const void* v, Json& out, JsonWriter&) {                       \
                                     detail::WriteVec<Type, N>(*static_cast<const Type*>(v), out); \
                                 },                                                                \
                                 [](void* v, const Json& in, JsonReader& r) {                      \
                                     return detail::ReadVec<Type, N>(in, *static_cast<Type*>(v),   \
                                                                     r);                           \
                                 }};                                                               \
            return c;                                                                              \
        }                                                                                          \
    };
// The last argument must equal the component count of the type, as ReadVec and WriteVec index v up
// to N - 1. The type's own spelling becomes typeName.
IH_DETAIL_VEC_CODEC(Vec2, FieldKind::Vec2, 2)
IH_DETAIL_VEC_CODEC(Vec3, FieldKind::Vec3, 3)
IH_DETAIL_VEC_CODEC(Vec4, FieldKind::Vec4, 4)
#undef IH_DETAIL_VEC_CODEC

// Integer vectors (grid sizes, cells): [x, y(, z)] of whole numbers.
template <class V>
requires(std::is_same_v<V, IVec2> || std::is_same_v<V, IVec3>) struct CodecOf<V> {
    static constexpr int N = V::length();
    static const Codec& Get() {
        static const Codec c{FieldKind::Other, N == 2 ? "IVec2" : "IVec3",
                             [](const void* v, Json& out, JsonWriter&) {
                                 out = Json::array();
                                 for (int i = 0; i < N; ++i)
                                     out.push_back((*static_cast<const V*>(v))[i]);
                             },
                             [](void* v, const Json& in, JsonReader& r) {
                                 const std::string expected =
                                     "an array of " + std::to_string(N) + " whole numbers";
                                 if (!in.is_array() || in.size() != size_t(N))
                                     return r.Fail(expected, in);
                                 // Elements are gathered here first, so a bad one leaves the field
                                 // untouched.
                                 V out;
                                 for (int i = 0; i < N; ++i) {
                                     double d;
                                     // The bound is symmetric: -2147483647 to 2147483647 passes,
                                     // which keeps the cast to int in range.
                                     if (!detail::ReadNumber(in[i], d) || d != std::floor(d) ||
                                         std::fabs(d) > double(std::numeric_limits<int>::max()))
                                         return r.Fail(expected, in);
                                     out[i] = int(d);
                                 }
                                 *static_cast<V*>(v) = out;
                                 return true;
                             }};
        return c;
    }
};

// Quaternions: [x, y, z, w], or Euler degrees [x, y, z].
template <>
struct CodecOf<Quat> {
    static const Codec& Get() {
        static const Codec c{
            FieldKind::Quat, "Quat",
            [](const void* v, Json& out, JsonWriter&) {
                const Quat& q = *static_cast<const Quat*>(v);
                // This is the order the reader takes; with four numbers the value cannot be
                // mistaken for Euler angles.
                out = Json::array({detail::FloatForJson(q.x), detail::FloatForJson(q.y),
                                   detail::FloatForJson(q.z), detail::FloatForJson(q.w)});
            },
            [](void* v, const Json& in, JsonReader& r) {
                Quat& q = *static_cast<Quat*>(v);
                // The array length picks the form. Euler angles are turned into a quaternion at
                // once, so a later write gives four numbers, not the three that were read.
                if (in.is_array() && in.size() == 3) {
                    Vec3 e;
                    if (!detail::ReadVec<Vec3, 3>(in, e, r)) return false;
                    q = math::EulerDegrees(e);
                    return true;
                }
                Vec4 x;
                if (!in.is_array() || in.size() != 4)
                    return r.Fail("Euler degrees [x, y, z] or a quaternion [x, y, z, w]", in);
                if (!detail::ReadVec<Vec4, 4>(in, x, r)) return false;
                // The constructor takes w first, JSON has it last. Normalising means the four
                // numbers need not have unit length: [0, 0, 0, 2] becomes [0, 0, 0, 1].
                q = glm::normalize(Quat(x.w, x.x, x.y, x.z));
                return true;
            }};
        return c;
    }
};

// Colours: "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)] in [0, 1].
template <>
struct CodecOf<Color> {
    static const Codec& Get() {
        static const Codec c{
            FieldKind::Color, "Color",
            [](const void* v, Json& out, JsonWriter&) {
                const Color& k = *static_cast<const Color*>(v);
                // Numbers, unlike "#RRGGBB", keep channel values that lie between the 1/255 steps
                // or outside 0 to 1.
                out = Json::array({detail::FloatForJson(k.r), detail::FloatForJson(k.g),
                                   detail::FloatForJson(k.b), detail::FloatForJson(k.a)});
            },
            [](void* v, const Json& in, JsonReader& r) {
                return detail::ReadColor(in, *static_cast<Color*>(v), r);
            }};
        return c;
    }
};

// --- records, lists, references, assets ------------------------------------------------

template <class T>
requires(detail::HasStaticType<T> && !std::is_polymorphic_v<T> &&
         !detail::HasCustomCodec<T>) struct CodecOf<T> {
    // A record is read in place, so fields absent from the JSON keep their values. The class
    // description is fetched inside the lambdas, not while the codec is built: a record may hold a
    // list of its own type, and asking for StaticType during its own Build would re-enter the
    // static it is initialising.
    static const Codec& Get() {
        static const Codec c{FieldKind::Record, "record",
                             [](const void* v, Json& out, JsonWriter& w) {
                                 out = Json::object();
                                 WriteFields(T::StaticType(), v, out, w);
                             },
                             [](void* v, const Json& in, JsonReader& r) {
                                 if (!in.is_object()) return r.Fail("an object", in);
                                 return ReadFields(T::StaticType(), v, in, r);
                             },
                             []() { return &T::StaticType(); }};
        return c;
    }
};

template <class T>
requires detail::HasCustomCodec<T>
struct CodecOf<T> {
    // FieldInfo keeps a pointer to the result, so JsonCodec must return an object with static
    // lifetime.
    static const Codec& Get() { return T::JsonCodec(); }
};

template <class T>
struct CodecOf<std::vector<T>> {
    // A list is replaced as a whole. The elements start from default values, not from the old
    // list, so a key missing in an element gives the default; T must be default-constructible.
    static const Codec& Get() {
        static const Codec c{FieldKind::List,
                             "list",
                             [](const void* v, Json& out, JsonWriter& w) {
                                 const auto& list = *static_cast<const std::vector<T>*>(v);
                                 const Codec& e = CodecOf<T>::Get();
                                 out = Json::array();
                                 for (const T& item : list) {
                                     Json j;
                                     // std::vector<bool> packs its elements into bits, so there is
                                     // no bool to point at; the value goes through a local
                                     // instead.
                                     if constexpr (std::is_same_v<T, bool>) {
                                         bool b = item;
                                         e.write(&b, j, w);
                                     } else {
                                         e.write(&item, j, w);
                                     }
                                     out.push_back(std::move(j));
                                 }
                             },
                             [](void* v, const Json& in, JsonReader& r) {
                                 if (!in.is_array()) return r.Fail("an array", in);
                                 auto& list = *static_cast<std::vector<T>*>(v);
                                 const Codec& e = CodecOf<T>::Get();
                                 // Filled apart from the field, so a failure at element 3 leaves
                                 // the old list whole.
                                 std::vector<T> result(in.size());
                                 for (size_t i = 0; i < in.size(); ++i) {
                                     JsonPathIndex p(r, int(i));
                                     bool ok;
                                     if constexpr (std::is_same_v<T, bool>) {
                                         bool b = false;
                                         ok = e.read(&b, in[i], r);
                                         result[i] = b;
                                     } else {
                                         ok = e.read(&result[i], in[i], r);
                                     }
                                     if (!ok) return false;
                                 }
                                 list = std::move(result);
                                 return true;
                             },
                             nullptr,
                             nullptr,
                             &CodecOf<T>::Get()};
        return c;
    }
};

namespace detail {
// A Ref may point to an interface without a description; recordType then returns null, which its
// users have to expect.
template <class T>
const TypeInfo* TypeOfOrNull() {
    if constexpr (HasStaticType<T>)
        return &T::StaticType();
    else
        return nullptr;
}
}  // namespace detail

template <class T>
struct CodecOf<Ref<T>> {
    static const Codec& Get() {
        static const Codec c{
            FieldKind::Ref, "Ref",
            [](const void* v, Json& out, JsonWriter& w) {
                detail::WriteObjectReference(static_cast<const Ref<T>*>(v)->Get()
                                                 ? AsObject(static_cast<const Ref<T>*>(v)->Get())
                                                 : nullptr,
                                             out, w);
            },
            [](void* v, const Json& in, JsonReader& r) {
                // A null object has two meanings: with ok true the JSON gave no object and the
                // field is cleared, with ok false the read has failed and the field stays as it
                // was.
                bool ok = true;
                EngineObject* o = detail::ReadObjectReference(in, r, ok);
                if (!ok) return false;
                auto& ref = *static_cast<Ref<T>*>(v);
                if (!o) {
                    ref.Reset();
                    return true;
                }
                // The object may be the scene object that carries the wanted component, so a plain
                // cast would not be enough.
                T* t = detail::ObjectAs<T>(o);
                if (!t) return r.Fail("a reference to an object with the right component", in);
                ref = Ref<T>(t);
                return true;
            },
            []() { return detail::TypeOfOrNull<T>(); }};
        return c;
    }
    // For an interface outside EngineObject the cast has to be a dynamic one, across to the other
    // base, so T must be polymorphic.
    static const EngineObject* AsObject(const T* p) {
        if constexpr (std::is_base_of_v<EngineObject, T>)
            return p;
        else
            return dynamic_cast<const EngineObject*>(p);
    }
};

template <class T>
requires std::is_base_of_v<SettingsAsset, T>
struct CodecOf<T*> {
    static const Codec& Get() {
        static const Codec c{FieldKind::Asset, "asset",
                             [](const void* v, Json& out, JsonWriter& w) {
                                 WriteSettingsAssetReference(*static_cast<T* const*>(v), out, w);
                             },
                             [](void* v, const Json& in, JsonReader& r) {
                                 // Null clears the field here, before the asset store is asked, so
                                 // that a null from ReadSettingsAssetReference can mean failure.
                                 if (in.is_null()) {
                                     *static_cast<T**>(v) = nullptr;
                                     return true;
                                 }
                                 SettingsAsset* a =
                                     ReadSettingsAssetReference(in, T::StaticType(), r);
                                 if (!a) return false;
                                 *static_cast<T**>(v) = dynamic_cast<T*>(a);
                                 return true;
                             },
                             []() { return &T::StaticType(); }};
        return c;
    }
};

// --- the builder -----------------------------------------------------------------------

template <class T>
class TypeBuilder {
public:
    // Entries are appended to info, which Build has already given the inherited ones, so the order
    // of calls in Describe is the order of the class's own fields.
    explicit TypeBuilder(TypeInfo& info) : _info(info) {}

    // C is deduced from the member pointer and may be a base of T: naming an inherited field
    // through the derived class still gives a pointer to a member of the base.
    template <class C, class M>
    requires std::is_base_of_v<C, T> TypeBuilder& Field(std::string name, M C::*member) {
        return AddField(std::move(name), member, std::nullopt, true);
    }
    template <class C, class M>
    requires std::is_base_of_v<C, T> TypeBuilder& Field(std::string name, M C::*member,
                                                        CommandMarker marker) {
        return AddField(std::move(name), member, std::move(marker), true);
    }
    // Set by content, never written to save files.
    template <class C, class M>
    requires std::is_base_of_v<C, T> TypeBuilder& ContentField(std::string name, M C::*member) {
        return AddField(std::move(name), member, std::nullopt, false);
    }

    // A method the debug panel can call; arguments are read from JSON.
    template <class C, class R, class... A>
    requires std::is_base_of_v<C, T> TypeBuilder& Method(
        std::string name, R (C::*method)(A...),
        std::optional<CommandMarker> marker = CommandMarker{}) {
        // Fills two separate ways to call the method: invoke takes a JSON array for the panel, and
        // call takes one CallArg for authored events. The return value is dropped in both.
        MethodInfo m;
        m.name = std::move(name);
        m.params = {&CodecOf<std::decay_t<A>>::Get()...};
        m.paramInfo = DefaultParams(sizeof...(A));
        // Left out, the marker is an empty CommandMarker, which still makes the method a command;
        // std::nullopt, as Callable passes, does not.
        m.command = std::move(marker);
        m.invoke = [method](void* obj, const Json& args, JsonReader& r) {
            Call(static_cast<T*>(obj), method, args, r, std::index_sequence_for<A...>{});
        };
        detail::SetCallable<T, A...>(
            m, [method](T* o, auto&&... a) { (o->*method)(std::forward<decltype(a)>(a)...); });
        _info.methods.push_back(std::move(m));
        return *this;
    }

    // A pointer to a const method has a different type, so it needs an overload of its own; the
    // steps are those of the one above.
    template <class C, class R, class... A>
    requires std::is_base_of_v<C, T> TypeBuilder& Method(
        std::string name, R (C::*method)(A...) const,
        std::optional<CommandMarker> marker = CommandMarker{}) {
        MethodInfo m;
        m.name = std::move(name);
        m.params = {&CodecOf<std::decay_t<A>>::Get()...};
        m.paramInfo = DefaultParams(sizeof...(A));
        m.command = std::move(marker);
        m.invoke = [method](void* obj, const Json& args, JsonReader& r) {
            CallConst(static_cast<const T*>(obj), method, args, r, std::index_sequence_for<A...>{});
        };
        detail::SetCallable<T, A...>(
            m, [method](T* o, auto&&... a) { (o->*method)(std::forward<decltype(a)>(a)...); });
        _info.methods.push_back(std::move(m));
        return *this;
    }

    // A parameter's name, and its default when a value follows it.
    struct Param {
        Param(const char* n) : name(n) {}  // NOLINT: names alone read best
        Param(const char* n, Json value)
            : name(n), defaultValue(std::make_shared<const Json>(std::move(value))) {}
        std::string name;
        std::shared_ptr<const Json> defaultValue;
    };
    // Names (and defaults) of the parameters of the method described last. Parameters
    // left out are called "arg" + their index.
    TypeBuilder& Params(std::initializer_list<Param> params) {
        // Params must follow its Method directly, as it works on the last entry of the list,
        // inherited entries included.
        if (_info.methods.empty()) return *this;
        MethodInfo& m = _info.methods.back();
        size_t i = 0;
        for (const Param& p : params) {
            // Names beyond the parameter count are dropped. With two parameters,
            // Params({"height"}) gives "height" and "arg1".
            if (i >= m.paramInfo.size()) break;
            m.paramInfo[i++] = MethodParam{p.name, p.defaultValue};
        }
        return *this;
    }

    // A method only authored events call (not a debug command).
    template <class M>
    TypeBuilder& Callable(std::string name, M method) {
        return Method(std::move(name), method, std::nullopt);
    }

private:
    static std::vector<MethodParam> DefaultParams(size_t count) {
        std::vector<MethodParam> out(count);
        for (size_t i = 0; i < count; ++i)
            out[i].name = "arg" + std::to_string(i);
        return out;
    }

    template <class C, class M>
    TypeBuilder& AddField(std::string name, M C::*member, std::optional<CommandMarker> marker,
                          bool saved) {
        FieldInfo f;
        f.name = std::move(name);
        f.codec = &CodecOf<M>::Get();
        // obj must be the address of a whole T. The cast from void* moves nothing, and the member
        // access then steps to C if the member lies in a base.
        f.address = [member](void* obj) -> void* { return &(static_cast<T*>(obj)->*member); };
        f.command = std::move(marker);
        // With false, WriteFields passes the field over unless includeContentFields is set;
        // reading takes it either way.
        f.saved = saved;
        _info.fields.push_back(std::move(f));
        return *this;
    }

    template <class C, class R, class... A, size_t... I>
    static void Call(T* obj, R (C::*method)(A...), const Json& args, JsonReader& r,
                     std::index_sequence<I...>) {
        // The braces set numbers to 0 and flags to false, and an argument missing from args keeps
        // that value. Defaults given with Params are not looked at here: whoever builds args has
        // to put them in. For a method taking a float and a bool, args [2] calls it with 2 and
        // false.
        std::tuple<std::decay_t<A>...> values{};
        // The arguments are read from left to right and reading stops at the first that fails,
        // since ok is tested before read; surplus arguments are ignored.
        bool ok = true;
        ((ok = ok && (I < args.size()
                          ? CodecOf<std::decay_t<A>>::Get().read(&std::get<I>(values), args[I], r)
                          : true)),
         ...);
        // The method does not run on a failed argument; the caller learns of it from r, as nothing
        // is returned.
        if (!ok) return;
        (obj->*method)(std::get<I>(values)...);
    }

    template <class C, class R, class... A, size_t... I>
    static void CallConst(const T* obj, R (C::*method)(A...) const, const Json& args, JsonReader& r,
                          std::index_sequence<I...>) {
        std::tuple<std::decay_t<A>...> values{};
        bool ok = true;
        ((ok = ok && (I < args.size()
                          ? CodecOf<std::decay_t<A>>::Get().read(&std::get<I>(values), args[I], r)
                          : true)),
         ...);
        if (!ok) return;
        (obj->*method)(std::get<I>(values)...);
    }

    TypeInfo& _info;
};

namespace detail {

std::string ShortTypeName(const char* qualified);
std::string DottedTypeName(const char* qualified);

// Builds descriptions. Described classes befriend it (IH_CLASS, IH_RECORD), so their
// Describe, Super and EXECUTION_ORDER may be private.
struct TypeAccess {
    // Copies the base's fields and methods into info, so later searches need no walk up the base
    // chain. It has to run before Describe to keep base fields in front.
    template <class T>
    static void InheritBase(TypeInfo& info) {
        if constexpr (requires { typename T::Super; }) {
            using Base = typename T::Super;
            if constexpr (HasStaticType<Base> && !std::is_same_v<Base, T>) {
                // Builds the base now if it has not been built yet, so start-up order between
                // source files does not matter.
                const TypeInfo& base = Base::StaticType();
                info.base = &base;
                for (const FieldInfo& bf : base.fields) {
                    FieldInfo f = bf;
                    // The inner accessor expects the address of a Base, while callers pass that of
                    // a T. The casts shift the pointer where the two differ, as can happen with
                    // several base classes; over three levels the wrappers nest.
                    f.address = [inner = bf.address](void* obj) -> void* {
                        return inner(static_cast<Base*>(static_cast<T*>(obj)));
                    };
                    info.fields.push_back(std::move(f));
                }
                for (const MethodInfo& bm : base.methods) {
                    MethodInfo m = bm;
                    // obj needs the same shift as for fields, so the copied functions are wrapped
                    // too. acceptsObject is copied unchanged, since it looks at the argument.
                    m.invoke = [inner = bm.invoke](void* obj, const Json& a, JsonReader& r) {
                        inner(static_cast<Base*>(static_cast<T*>(obj)), a, r);
                    };
                    // An empty call must stay empty: wrapped, it would look set and throw
                    // std::bad_function_call when used.
                    if (bm.call)
                        m.call = [inner = bm.call](void* obj, const CallArg& a) {
                            inner(static_cast<Base*>(static_cast<T*>(obj)), a);
                        };
                    info.methods.push_back(std::move(m));
                }
            }
        }
        // EXECUTION_ORDER is inherited through name lookup: the nearest declaration wins.
        if constexpr (requires { T::EXECUTION_ORDER; }) info.executionOrder = T::EXECUTION_ORDER;
    }

    template <class T>
    static const TypeInfo& Build(const char* name) {
        // The static makes one description per T, even if StaticType is called from several files;
        // the lambda runs on the first call.
        static const TypeInfo* built = [name] {
            // Not deleted here, because the registry and derived types keep pointers to it until
            // the program ends.
            auto* info = new TypeInfo();
            info->name = ShortTypeName(name);
            info->fullName = DottedTypeName(name);
            InheritBase<T>(*info);
            info->isComponent = std::is_base_of_v<Component, T>;
            if constexpr (requires { T::template TickPhasesOf<T>(); })
                info->tickPhases = T::template TickPhasesOf<T>();
            info->isSettingsAsset = std::is_base_of_v<SettingsAsset, T>;
            // Abstract classes and those without a default constructor get neither factory, so
            // both functions have to be tested before use.
            if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
                if constexpr (std::is_base_of_v<Reflectable, T>)
                    info->create = []() -> std::unique_ptr<Reflectable> {
                        return std::make_unique<T>();
                    };
                // The shared_ptr<void> remembers how to destroy a T, so its holder need not know
                // the type.
                info->createValue = []() -> std::shared_ptr<void> {
                    return std::static_pointer_cast<void>(std::make_shared<T>());
                };
            }
            TypeBuilder<T> builder(*info);
            // Runs after InheritBase and before Register: own entries follow the inherited ones,
            // and the registry receives a finished description.
            T::Describe(builder);
            TypeRegistry::Register(*info);
            return info;
        }();
        return *built;
    }
};

template <class T>
const TypeInfo& BuildType(const char* name) {
    return TypeAccess::Build<T>(name);
}

}  // namespace detail
}  // namespace ih

// Defines Self::StaticType() and registers the description at start-up; the block that
// follows is the body of Self::Describe(TypeBuilder<Self>& t).
#define IH_TYPE(Self)                                                                    \
    const ::ih::TypeInfo& Self::StaticType() {                                           \
        return ::ih::detail::BuildType<Self>(#Self);                                     \
    }                                                                                    \
    namespace {                                                                          \
    [[maybe_unused]] const ::ih::TypeInfo& IH_DETAIL_CAT(ih_type_registration_,          \
                                                         __LINE__) = Self::StaticType(); \
    }                                                                                    \
    void Self::Describe([[maybe_unused]] ::ih::TypeBuilder<Self>& t)

// Two steps are needed: ## does not expand its operands, so pasting directly would give a name
// ending in __LINE__ instead of the number. With the number, IH_TYPE blocks on different lines of
// one file get different variables.
#define IH_DETAIL_CAT(a, b) IH_DETAIL_CAT_(a, b)
#define IH_DETAIL_CAT_(a, b) a##b
