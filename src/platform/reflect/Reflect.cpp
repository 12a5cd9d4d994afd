/*
 * Turns class descriptions into working JSON reads and writes, and keeps the table that finds a
 * description by name. A read starts in ReadFields, which matches JSON keys to fields and hands
 * the value to that field's codec; the codec may come back here through ReadColor,
 * ReadObjectReference or a nested ReadFields. JsonReader travels along as shared state: it holds
 * the current path and the first error, and a false result unwinds the whole read. WriteFields is
 * the mirror image, filling a JSON object from the same field list.
 */
#include "platform/reflect/Reflect.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>
#include <map>

namespace ih {

// Compares addresses, not names, which works because TypeAccess::Build makes one TypeInfo per
// class. The walk begins at the type itself, so a type IsA itself.
bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
        if (t == &other) return true;
    return false;
}

// A linear search in list order. Inherited fields stand first in the list, so a base field is
// found before a derived one of the same name.
const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
    for (const FieldInfo& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view methodName) const {
    for (const MethodInfo& m : methods)
        if (m.name == methodName) return &m;
    return nullptr;
}

namespace TypeRegistry {
namespace {
struct Registry {
    std::map<std::string, const TypeInfo*, std::less<>> byName;  // null: ambiguous
    std::map<std::string, const TypeInfo*, std::less<>> byFullName;
    std::vector<const TypeInfo*> all;
};
// A static inside the function is built on the first call, so Register works from static
// initialisers of other source files, whose order is not fixed.
Registry& R() {
    static Registry r;
    return r;
}
}  // namespace

void Register(const TypeInfo& type) {
    Registry& r = R();
    auto [full, added] = r.byFullName.emplace(type.fullName, &type);
    if (!added) {
        // The same pointer again is a quiet repeat; a different one is logged and dropped, so the
        // first class keeps the name and the second reaches neither byName nor All.
        if (full->second != &type)
            Log::Error("Two described classes share the name " + type.fullName);
        return;
    }
    // Two classes of one short name (in different namespaces): content names them in full.
    auto [it, inserted] = r.byName.emplace(type.name, &type);
    // The entry stays as null instead of being erased, so a third class of that name cannot slip
    // in as the sole owner.
    if (!inserted) it->second = nullptr;
    r.all.push_back(&type);
}

const TypeInfo* Find(std::string_view name) {
    Registry& r = R();
    // Full names go first: a class whose full name has no dot, such as one directly in ih, is
    // still found when its short name has become ambiguous.
    if (auto it = r.byFullName.find(name); it != r.byFullName.end()) return it->second;
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

const std::vector<const TypeInfo*>& All() {
    return R().all;
}
}  // namespace TypeRegistry

// --- reader ----------------------------------------------------------------------------

std::string JsonReader::Path() const {
    std::string p = _base;
    for (const Segment& s : _path) {
        if (s.index >= 0) {
            p += "[" + std::to_string(s.index) + "]";
        } else {
            if (!p.empty()) p += ".";
            p += s.key;
        }
    }
    return p.empty() ? "(top level)" : p;
}

bool JsonReader::Fail(std::string_view expected, const Json& found) {
    return FailMessage("expected " + std::string(expected) + ", found " + JsonKindName(found));
}

bool JsonReader::FailMessage(std::string message) {
    // A later failure must not replace the first, whose path was taken at the moment it happened.
    if (!_error.empty()) return false;
    _error = (_source.empty() ? std::string() : _source + ": ") + "at " + Path() + ": " + message;
    return false;
}

// Counts the insertions, deletions and replacements that turn one name into the other, keeping a
// single row of the usual table: "sped" to "speed" gives 1.
static size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] must be saved before it is overwritten, because the next column needs
            // it as its diagonal.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// `candidates`: the names the key may have meant; the nearest is suggested.
static bool UnknownKey(JsonReader& r, const std::string& key,
                       const std::vector<std::string_view>& candidates = {}) {
    std::string_view best;
    // Near enough to be a slip, and never a guess at a one-letter key.
    size_t bestDistance = std::min(key.size(), std::max<size_t>(2, key.size() / 3) + 1);
    for (std::string_view c : candidates) {
        const size_t d = EditDistance(key, c);
        // The limit is exclusive: a key of 5 letters starts at min(5, 2 + 1) = 3 and accepts a
        // distance of 2, one of 12 starts at 5 and accepts 4. On a tie the earlier candidate
        // stays.
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return r.FailMessage("unknown key \"" + key + "\"" +
                         (best.empty() ? "" : " (did you mean \"" + std::string(best) + "\"?)"));
}

bool ReadFields(const TypeInfo& type, void* object, const Json& in, JsonReader& r,
                std::initializer_list<std::string_view> ownKeys) {
    // Fields read before a failure keep their new values, so after false the object may be partly
    // updated.
    if (!in.is_object()) return r.Fail("an object", in);
    for (auto it = in.begin(); it != in.end(); ++it) {
        // The caller's keys win over a field of the same name (a component's "type" names
        // its class even when the class has a `type` field).
        bool own = false;
        for (std::string_view k : ownKeys)
            own = own || k == it.key();
        if (own) continue;
        const FieldInfo* f = type.FindField(it.key());
        if (!f) {
            // Older and newer save files carry keys this version does not know.
            if (!r.strict) continue;
            // The key is not on the path yet, so the error names the object that holds it.
            std::vector<std::string_view> names;
            for (const FieldInfo& field : type.fields)
                names.push_back(field.name);
            return UnknownKey(r, it.key(), names);
        }
        // The segment must be on the path while the codec runs, as the error text takes the path
        // at the moment of failure; the destructor removes it on both exits.
        JsonPathKey p(r, it.key());
        if (!f->codec->read(f->Address(object), it.value(), r)) return false;
    }
    return true;
}

bool CheckKeys(const Json& in, JsonReader& r, std::initializer_list<std::string_view> known) {
    if (!r.strict || !in.is_object()) return true;
    for (auto it = in.begin(); it != in.end(); ++it) {
        bool found = false;
        for (std::string_view k : known)
            found = found || k == it.key();
        if (!found) return UnknownKey(r, it.key(), std::vector<std::string_view>(known));
    }
    return true;
}

const char* CallArgKindName(CallArgKind kind) {
    switch (kind) {
        case CallArgKind::None:
            return "none";
        case CallArgKind::Bool:
            return "bool";
        case CallArgKind::Int:
            return "int";
        case CallArgKind::Float:
            return "float";
        case CallArgKind::String:
            return "string";
        case CallArgKind::Object:
            return "object";
    }
    return "none";
}

void WriteFields(const TypeInfo& type, const void* object, Json& out, JsonWriter& w) {
    // Keys already in an object are kept, so a caller can put its own, such as "type", in front of
    // the fields.
    if (!out.is_object()) out = Json::object();
    for (const FieldInfo& f : type.fields) {
        if (!f.saved && !w.includeContentFields) continue;
        Json value;
        f.codec->write(f.Address(const_cast<void*>(object)), value, w);
        out[f.name] = std::move(value);
    }
}

namespace detail {

// The macro's stringified argument may carry spaces where a line was broken.
static std::string WithoutSpaces(const char* qualified) {
    std::string s;
    for (const char* c = qualified; *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n') s += *c;
    return s;
}

std::string ShortTypeName(const char* qualified) {
    std::string s = WithoutSpaces(qualified);
    auto p = s.rfind("::");
    return p == std::string::npos ? s : s.substr(p + 2);
}

std::string DottedTypeName(const char* qualified) {
    std::string s = WithoutSpaces(qualified);
    // rfind with position 0 tests for a prefix. "ih::Nav::Agent" becomes "Nav.Agent", while an ih
    // deeper in the name stays.
    if (s.rfind("ih::", 0) == 0) s = s.substr(4);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The string and array forms replace the whole colour, with alpha 1 if it is left out; the object
// form changes just the channels it names. c is assigned at the end of a form, so a failed read
// leaves it as it was.
bool ReadColor(const Json& in, Color& c, JsonReader& r) {
    static constexpr const char* expected = "a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]";
    if (in.is_string()) {
        const std::string& s = in.get_ref<const std::string&>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return r.Fail(expected, in);
        float v[4] = {0, 0, 0, 1};
        // "#FF8000" runs i = 0 to 2 and gives 1, 128/255 and 0. The length check above keeps both
        // digits inside the string.
        for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
            const int hi = HexDigit(s[1 + i * 2]), lo = HexDigit(s[2 + i * 2]);
            if (hi < 0 || lo < 0) return r.Fail(expected, in);
            v[i] = float(hi * 16 + lo) / 255.0f;
        }
        c = {v[0], v[1], v[2], v[3]};
        return true;
    }
    if (in.is_array() && (in.size() == 3 || in.size() == 4)) {
        float v[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < in.size(); ++i) {
            if (!in[i].is_number()) return r.Fail(expected, in);
            v[i] = in[i].get<float>();
        }
        c = {v[0], v[1], v[2], v[3]};
        return true;
    }
    if (in.is_object()) {
        if (!CheckKeys(in, r, {"r", "g", "b", "a"})) return false;
        float v[4] = {c.r, c.g, c.b, c.a};
        const char* keys[] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i) {
            auto it = in.find(keys[i]);
            if (it == in.end()) continue;
            if (!it->is_number()) return r.Fail(expected, in);
            v[i] = it->get<float>();
        }
        c = {v[0], v[1], v[2], v[3]};
        return true;
    }
    return r.Fail(expected, in);
}

EngineObject* ReadObjectReference(const Json& in, JsonReader& r, bool& ok) {
    // Null is a valid reference, so the result alone cannot show failure; callers must look at ok.
    ok = true;
    if (in.is_null()) return nullptr;
    if (in.is_string()) {
        const std::string& s = in.get_ref<const std::string&>();
        if (s.size() > 1 && s[0] == '#') {
            EngineObject* o = r.resolveId ? r.resolveId(std::string_view(s).substr(1)) : nullptr;
            if (!o) {
                ok = r.FailMessage("no object or component with id \"" + s.substr(1) +
                                   "\" in this file");
                return nullptr;
            }
            return o;
        }
        static constexpr std::string_view templates = "@templates/";
        if (s.rfind(templates, 0) == 0) {
            EngineObject* o =
                ReadTemplateReference(std::string_view(s).substr(templates.size()), r);
            if (!o) ok = false;
            return o;
        }
    }
    // After remapping, whatever Resolve returns is passed on with ok still true, null included.
    if ((r.handles || r.remapHandle) && (in.is_number_unsigned() || in.is_number_integer())) {
        Handle h = Handle::Unpack(in.get<uint64_t>());
        if (r.remapHandle) h = r.remapHandle(h);
        return EngineObject::Resolve(h);
    }
    ok = r.Fail("a reference \"#id\", \"@templates/Name\" or null", in);
    return nullptr;
}

void WriteObjectReference(const EngineObject* o, Json& out, JsonWriter& w) {
    if (!o) {
        out = nullptr;
        return;
    }
    if (w.handles) {
        out = o->GetHandle().Packed();
        return;
    }
    if (w.idOf) {
        std::string id = w.idOf(o);
        if (!id.empty()) {
            // Stored exactly as idOf gives it, so the text must already have the form the reader
            // takes, such as "#id".
            out = id;
            return;
        }
    }
    out = nullptr;
}

}  // namespace detail
}  // namespace ih
