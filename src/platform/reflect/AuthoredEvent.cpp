/*
 * Binds calls listed in JSON or made in code to described methods, runs them when the event fires
 * and writes them back. AddCall and Read both go through FindReceiver, which picks the object or
 * component that has the method, and then CheckArgument, so a call is stored only once its
 * receiver, method info and argument kind fit. Invoke relies on those checks and only resolves the
 * handles again, since the objects may have been destroyed in between. Write gives out the
 * authored target rather than the receiver found for it, so reading the result searches for the
 * receiver anew.
 */
#include "platform/reflect/AuthoredEvent.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"

namespace ih {

namespace {

// These phrases complete error texts such as "takes an int" or "passes a bool", so each brings its
// own article.
const char* WithArticle(CallArgKind kind) {
    switch (kind) {
        case CallArgKind::None:
            return "no argument";
        case CallArgKind::Bool:
            return "a bool";
        case CallArgKind::Int:
            return "an int";
        case CallArgKind::Float:
            return "a float";
        case CallArgKind::String:
            return "a string";
        case CallArgKind::Object:
            return "an object";
    }
    // Reached only by a value outside the listed kinds.
    return "no argument";
}

// Gives error messages a name the content's author can find: object "shop" for a scene object, the
// type name plus the owner's name for a component, and the bare type name for anything else.
std::string Described(const EngineObject& o) {
    if (auto* so = dynamic_cast<const SceneObject*>(&o)) return "object \"" + so->Name() + "\"";
    if (auto* c = dynamic_cast<const Component*>(&o))
        return c->GetType().name + " of \"" + c->Owner().Name() + "\"";
    return o.GetType().name;
}

// Appends each callable name as a space, the name and a comma, as in " Close, Sell,". Searching
// with both delimiters keeps "Set" from being taken as present because "SetActive" is, and a name
// shared by several components is listed once.
void AddCallableNames(const TypeInfo& type, std::string& list) {
    for (const MethodInfo& m : type.methods) {
        if (!m.callable || list.find(" " + m.name + ",") != std::string::npos) continue;
        list += " " + m.name + ",";
    }
}

// The receiver of `method` on `target` and its description; false with `error`.
bool FindReceiver(EngineObject& target, std::string_view method, EngineObject*& receiver,
                  const MethodInfo*& info, std::string& error) {
    // A method that is described but not callable from content counts as not found here; the note
    // lambda remembers it for a clearer error.
    auto callable = [&](EngineObject& o) -> const MethodInfo* {
        const MethodInfo* m = o.GetType().FindMethod(method);
        return m && m->callable ? m : nullptr;
    };
    receiver = nullptr;
    info = nullptr;
    std::string names;
    const TypeInfo* uncallable = nullptr;  // describes the method, with arguments content lacks
    // Keeps only the first such type. It matters only when the whole search finds nothing
    // callable, so it never hides a usable method elsewhere on the object.
    auto note = [&](const EngineObject& o) {
        const MethodInfo* m = o.GetType().FindMethod(method);
        if (m && !m->callable && !uncallable) uncallable = &o.GetType();
    };
    note(target);
    // The target's own method wins before its components are looked at, so a component method of
    // the same name neither shadows it nor makes the call ambiguous.
    if (const MethodInfo* m = callable(target)) {
        receiver = &target;
        info = m;
        return true;
    }
    AddCallableNames(target.GetType(), names);
    if (auto* so = dynamic_cast<SceneObject*>(&target)) {
        for (auto& c : so->Components()) {
            // A component about to be destroyed must neither become the receiver nor cause an
            // ambiguity with one that stays.
            if (c->IsDestroyPending()) continue;
            AddCallableNames(c->GetType(), names);
            note(*c);
            const MethodInfo* m = callable(*c);
            if (!m) continue;
            // The loop goes on after the first match just to detect a second one. On this failure
            // receiver and info still hold the first match, so callers must not use them when the
            // result is false.
            if (receiver) {
                error = "both " + receiver->GetType().name + " and " + c->GetType().name + " on " +
                        Described(target) + " have a method \"" + std::string(method) +
                        "\": give the component an \"id\" and target it";
                return false;
            }
            receiver = c.get();
            info = m;
        }
        if (receiver) return true;
    }
    if (uncallable) {
        error = "method \"" + std::string(method) + "\" of " + uncallable->name + " on " +
                Described(target) + " takes arguments content cannot give";
        return false;
    }
    // Drops the trailing comma, so " Close, Sell," ends up in the message as "(it has: Close,
    // Sell)".
    if (!names.empty()) names.pop_back();
    error = "no method \"" + std::string(method) + "\" on " + Described(target) +
            (names.empty() ? std::string(" (it has none to call)") : " (it has:" + names + ")");
    return false;
}

// Whether `call` fits `info`; false with `error`.
bool CheckArgument(const PersistentCall& call, CallArgKind valueKind, std::string& error) {
    // FindReceiver must have set call.info before this runs.
    const MethodInfo& m = *call.info;
    const std::string what = "method \"" + m.name + "\" takes " + WithArticle(m.argKind);
    if (call.dynamic) {
        // Tested before the kinds are compared: on an event without a value, a method without an
        // argument would otherwise match None with None and "value" would be accepted.
        if (valueKind == CallArgKind::None) {
            error = "this event passes no value: give a constant \"arg\"";
            return false;
        }
        // Kinds must be equal, with no conversion between int and float: an AuthoredEvent<int>
        // cannot drive a method that takes a float. An AuthoredEvent's value is never an object,
        // so object methods need a constant.
        if (m.argKind != valueKind) {
            error = what + ", this event passes " + WithArticle(valueKind);
            return false;
        }
        return true;
    }
    if (m.argKind == call.argKind) {
        // Equal kinds are not enough for objects, as the method may want a particular type. This
        // is checked at binding time and not again in Invoke.
        if (m.argKind == CallArgKind::Object &&
            !m.acceptsObject(EngineObject::Resolve(call.object))) {
            error = what + " of another kind than the one given";
            return false;
        }
        return true;
    }
    if (m.argKind == CallArgKind::None)
        error = what + ": leave out \"arg\"";
    else
        error = what + ": write \"arg\": {\"" + CallArgKindName(m.argKind) + "\": ...}";
    return false;
}

// `copying`: a live object's copy, whose argument object may be gone (read as none).
bool ReadArgument(const Json& in, PersistentCall& call, JsonReader& r, bool copying) {
    static constexpr const char* expected =
        "\"value\" or one of {\"bool\": b}, {\"int\": n}, {\"float\": x}, {\"string\": s}, "
        "{\"object\": \"#id\"}";
    // Only this exact string means the event's value. A constant text has to be wrapped, even
    // {"string": "value"}. argKind stays None, which is fine because CheckArgument looks at
    // dynamic first.
    if (in.is_string() && in.get_ref<const std::string&>() == "value") {
        call.dynamic = true;
        return true;
    }
    if (!in.is_object() || in.size() != 1) return r.Fail(expected, in);
    const std::string& key = in.begin().key();
    const Json& v = in.begin().value();
    // Unknown keys are refused before the key joins the JSON path, so the error points at "arg"
    // itself.
    if (key != "bool" && key != "int" && key != "float" && key != "string" && key != "object")
        return r.Fail(expected, in);
    JsonPathKey k(r, key);
    if (key == "bool") {
        call.argKind = CallArgKind::Bool;
        return CodecOf<bool>::Get().read(&call.b, v, r);
    }
    if (key == "int") {
        call.argKind = CallArgKind::Int;
        return CodecOf<int64_t>::Get().read(&call.i, v, r);
    }
    if (key == "float") {
        call.argKind = CallArgKind::Float;
        return CodecOf<double>::Get().read(&call.f, v, r);
    }
    if (key == "string") {
        call.argKind = CallArgKind::String;
        return CodecOf<std::string>::Get().read(&call.s, v, r);
    }
    call.argKind = CallArgKind::Object;
    bool ok = true;
    EngineObject* o = detail::ReadObjectReference(v, r, ok);
    if (!ok) return false;
    // With copying, a null reference passes and leaves call.object unset; Read then drops that
    // call.
    if (!o && !copying) return r.FailMessage("expected an object \"#id\", found null");
    if (o) call.object = o->GetHandle();
    return true;
}

}  // namespace

bool AuthoredCalls::AddCall(EngineObject& target, std::string_view method, const CallArg& arg,
                            std::string& error, bool dynamic, CallArgKind valueKind) {
    PersistentCall call;
    call.target = target.GetHandle();
    call.method = std::string(method);
    call.dynamic = dynamic;
    call.argKind = arg.kind;
    call.b = arg.b;
    call.i = arg.i;
    call.f = arg.f;
    // The text is copied, so the caller's string need not outlive this call.
    if (arg.s) call.s = *arg.s;
    if (arg.object) call.object = arg.object->GetHandle();
    EngineObject* receiver = nullptr;
    if (!FindReceiver(target, method, receiver, call.info, error)) return false;
    if (!CheckArgument(call, valueKind, error)) return false;
    call.receiver = receiver->GetHandle();
    // Reached only after both checks, so a failed AddCall leaves the list as it was.
    _calls.push_back(std::move(call));
    return true;
}

void AuthoredCalls::Invoke(const CallArg& value) const {
    // A call may destroy the receiver of a later one: each is resolved in its turn.
    for (size_t n = 0; n < _calls.size(); ++n) {
        const PersistentCall& c = _calls[n];
        EngineObject* o = EngineObject::Resolve(c.receiver);
        if (!o || !c.info) continue;  // destroyed since the load
        if (c.dynamic) {
            // The event's value goes through unchanged; its kind was matched to the method when
            // the call was bound.
            c.info->call(MostDerived(o), value);
            continue;
        }
        CallArg a;
        a.kind = c.argKind;
        a.b = c.b;
        a.i = c.i;
        a.f = c.f;
        // Points into the stored call instead of copying the text. It is set for every kind, and
        // a.kind tells the method which field counts.
        a.s = &c.s;
        // Unlike a lost receiver, a lost argument object does not skip the call: the method can be
        // handed null.
        a.object = c.argKind == CallArgKind::Object ? EngineObject::Resolve(c.object) : nullptr;
        c.info->call(MostDerived(o), a);
    }
}

bool AuthoredCalls::Read(AuthoredCalls& calls, const Json& in, JsonReader& r,
                         CallArgKind valueKind) {
    if (!in.is_array())
        return r.Fail("a list of calls [{\"target\": \"#id\", \"method\": \"Name\"}]", in);
    const bool copying = r.handles || bool(r.remapHandle);
    // Calls collect here and replace the old list only at the end, so a failure at any element
    // leaves the existing calls untouched, while an empty array clears them.
    std::vector<PersistentCall> result;
    result.reserve(in.size());
    for (size_t n = 0; n < in.size(); ++n) {
        JsonPathIndex p(r, int(n));
        const Json& j = in[n];
        if (!j.is_object()) return r.Fail("a call {\"target\": \"#id\", \"method\": \"Name\"}", j);
        if (!CheckKeys(j, r, {"target", "method", "arg"})) return false;
        PersistentCall call;
        EngineObject* target = nullptr;
        {
            JsonPathKey k(r, "target");
            auto t = j.find("target");
            if (t == j.end()) return r.FailMessage("a call needs a \"target\": \"#id\"");
            bool ok = true;
            target = detail::ReadObjectReference(*t, r, ok);
            if (!ok) return false;
            if (!target) {
                // Only this entry is dropped when copying; in a plain load a null target fails the
                // whole list.
                if (copying) continue;  // the copied call's target is gone
                return r.Fail("a target \"#id\"", *t);
            }
            call.target = target->GetHandle();
        }
        {
            JsonPathKey k(r, "method");
            auto m = j.find("method");
            if (m == j.end() || !m->is_string() || m->get_ref<const std::string&>().empty())
                return r.Fail("a method name", m == j.end() ? Json() : *m);
            call.method = m->get<std::string>();
            std::string error;
            EngineObject* receiver = nullptr;
            if (!FindReceiver(*target, call.method, receiver, call.info, error))
                return r.FailMessage(error);
            call.receiver = receiver->GetHandle();
        }
        std::string error;
        if (auto a = j.find("arg"); a != j.end()) {
            JsonPathKey k(r, "arg");
            if (!ReadArgument(*a, call, r, copying)) return false;
            // Must come before CheckArgument, which would otherwise test a null object against the
            // method's type and could fail the entire copy.
            if (copying && call.argKind == CallArgKind::Object &&
                !EngineObject::Resolve(call.object))
                continue;  // the copied call's argument is gone
            // Without "arg" the kind stays None, so the branch below accepts only methods that
            // take no argument.
            if (!CheckArgument(call, valueKind, error)) return r.FailMessage(error);
        } else if (!CheckArgument(call, valueKind, error)) {
            return r.FailMessage(error);
        }
        result.push_back(std::move(call));
    }
    calls._calls = std::move(result);
    return true;
}

void AuthoredCalls::Write(const AuthoredCalls& calls, Json& out, JsonWriter& w) {
    out = Json::array();
    for (const PersistentCall& c : calls._calls) {
        Json j = Json::object();
        // The target is written as authored, not the component that was found on it, so the "#id"
        // form survives a load and save.
        detail::WriteObjectReference(EngineObject::Resolve(c.target), j["target"], w);
        j["method"] = c.method;
        if (c.dynamic) {
            j["arg"] = "value";
        } else if (c.argKind != CallArgKind::None) {
            // Indexing the new "arg" value makes it an object with a single key, the form
            // ReadArgument demands: a constant int 3 becomes {"int": 3}.
            Json& v = j["arg"][CallArgKindName(c.argKind)];
            switch (c.argKind) {
                case CallArgKind::Bool:
                    v = c.b;
                    break;
                case CallArgKind::Int:
                    v = c.i;
                    break;
                case CallArgKind::Float:
                    v = c.f;
                    break;
                case CallArgKind::String:
                    v = c.s;
                    break;
                case CallArgKind::Object:
                    detail::WriteObjectReference(EngineObject::Resolve(c.object), v, w);
                    break;
                // Not reached, since the condition above excludes None; such calls get no "arg"
                // key at all.
                case CallArgKind::None:
                    break;
            }
        }
        out.push_back(std::move(j));
    }
}

}  // namespace ih
