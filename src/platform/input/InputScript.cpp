/*
 * Reads an input script from JSON and checks it thoroughly before anything plays. Load reads the
 * file and hands it to Parse, which runs ParseEvents and makes any error printable. ParseEvents
 * has EventReader check each event by itself, then checks what depends on earlier events: which
 * fingers are held. Times must not run backwards, which the player relies on. The first error
 * stops the parse, and the output script is replaced only when every event has passed.
 */
#include "platform/input/InputScript.hpp"

#include "platform/assets/Assets.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/JsonIO.hpp"

#include <array>
#include <initializer_list>
#include <string_view>

namespace ih {
namespace {

// ParseEvents keeps one bit per finger in a 64-bit mask, so this limit must stay below 64.
constexpr int MAX_FINGER = 31;
// Names are matched through TouchPhaseName, so the spelling a script uses has a single source.
constexpr std::array<TouchPhase, 5> PHASES{TouchPhase::Began, TouchPhase::Moved,
                                           TouchPhase::Stationary, TouchPhase::Ended,
                                           TouchPhase::Cancelled};

// Shows a string by its value and anything else by its kind, since only a string could be a
// misspelt phase name.
std::string Quoted(const Json& v) {
    return v.is_string() ? "\"" + v.get<std::string>() + "\"" : std::string(JsonKindName(v));
}

// Checks one event at a time and keeps no memory of earlier ones; the caller passes in the
// previous time. It holds a reference to the JsonReader, which must outlive it.
class EventReader {
public:
    explicit EventReader(JsonReader& r) : _r(r) {}

    // On false the reason is in the reader and `ev` may be half filled, so the caller must discard
    // it.
    bool Read(const Json& in, double previousT, InputScriptEvent& ev) {
        using Kind = InputScriptEvent::Kind;
        if (!in.is_object()) return _r.Fail("an input event object", in);
        // A misspelt key is named before anything else: "tapp" would otherwise read as
        // an event of no kind.
        if (!OnlyKeys(in, {"t", "finger", "phase", "x", "y", "tap", "drag", "stick", "duration"},
                      "an event takes"))
            return false;
        int kinds = 0;
        for (const char* k : {"phase", "tap", "drag", "stick"})
            if (in.contains(k)) ++kinds;
        // The count is 0 for an event with just a time, and 2 for one with both "tap" and "drag".
        // Past this check, the chain below can treat whatever is left as a phase event.
        if (kinds != 1)
            return _r.FailMessage(
                "expected exactly one of \"phase\", \"tap\", \"drag\", \"stick\"");
        if (in.contains("tap"))
            ev.kind = Kind::Tap;
        else if (in.contains("drag"))
            ev.kind = Kind::Drag;
        else if (in.contains("stick"))
            ev.kind = Kind::Stick;
        else
            ev.kind = Kind::Phase;

        // The first key check accepts every key some event takes; this one narrows it to the kind
        // at hand. A "duration" beside "tap" passes the first and is refused here, instead of
        // being silently ignored.
        switch (ev.kind) {
            case Kind::Phase:
                if (!OnlyKeys(in, {"t", "finger", "phase", "x", "y"})) return false;
                break;
            case Kind::Tap:
                if (!OnlyKeys(in, {"t", "finger", "tap"})) return false;
                break;
            case Kind::Drag:
                if (!OnlyKeys(in, {"t", "finger", "drag"})) return false;
                break;
            case Kind::Stick:
                if (!OnlyKeys(in, {"t", "finger", "stick", "duration"})) return false;
                break;
        }

        auto t = in.find("t");
        if (t == in.end()) return _r.FailMessage("missing \"t\" (game seconds from the start)");
        {
            JsonPathKey k(_r, "t");
            if (!t->is_number() || t->get<double>() < 0)
                return _r.Fail("a time in seconds, 0 or more", *t);
            ev.t = t->get<double>();
            // Equal times are allowed, so several fingers can act in the same frame: 0.5 may
            // follow 0.5, but 0.4 may not. The player stops at the first event not yet due, so an
            // earlier time further on would be held up.
            if (ev.t < previousT)
                return _r.FailMessage("expected a time no earlier than the previous event's (" +
                                      std::to_string(previousT) + "), found " +
                                      std::to_string(ev.t));
        }
        if (auto f = in.find("finger"); f != in.end()) {
            JsonPathKey k(_r, "finger");
            // The range is checked on the 64-bit value before it is narrowed to int, so a huge
            // number cannot wrap round to a valid finger. A number written as 1.0 is refused as
            // well.
            if (!f->is_number_integer() || f->get<int64_t>() < 0 || f->get<int64_t>() > MAX_FINGER)
                return _r.Fail("a finger id from 0 to " + std::to_string(MAX_FINGER), *f);
            ev.finger = int(f->get<int64_t>());
        }

        switch (ev.kind) {
            case Kind::Phase:
                return ReadPhase(in, ev);
            case Kind::Tap: {
                JsonPathKey k(_r, "tap");
                return Point(in["tap"], ev.position);
            }
            case Kind::Drag:
                return ReadDrag(in["drag"], ev);
            case Kind::Stick: {
                {
                    JsonPathKey k(_r, "stick");
                    // The vector is in units of the stick radius, not pixels; the player
                    // multiplies it by the radius when the stick is moved.
                    if (!Point(in["stick"], ev.stick)) return false;
                }
                auto d = in.find("duration");
                if (d == in.end())
                    return _r.FailMessage("missing \"duration\" (seconds to hold the stick)");
                JsonPathKey k(_r, "duration");
                return Duration(*d, ev.duration);
            }
        }
        return true;
    }

private:
    // Stops at the first key not in the list and names it along with the allowed ones, as in:
    // unknown key "tapp" (an event takes t, finger, ...).
    bool OnlyKeys(const Json& in, std::initializer_list<std::string_view> allowed,
                  const char* takes = "this event takes") {
        for (auto it = in.begin(); it != in.end(); ++it) {
            if (std::find(allowed.begin(), allowed.end(), it.key()) != allowed.end()) continue;
            std::string list;
            for (auto a : allowed)
                list += (list.empty() ? "" : ", ") + std::string(a);
            return _r.FailMessage("unknown key \"" + it.key() + "\" (" + takes + " " + list + ")");
        }
        return true;
    }

    // Requires exactly two numbers, so a third coordinate is an error, and `out` is untouched on
    // failure.
    bool Point(const Json& v, Vec2& out) {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            return _r.Fail("[x, y], two numbers", v);
        out = {v[0].get<float>(), v[1].get<float>()};
        return true;
    }

    // Zero is accepted: a drag then reaches its end in the first step after the finger goes down.
    bool Duration(const Json& v, double& out) {
        if (!v.is_number() || v.get<double>() < 0)
            return _r.Fail("a duration in seconds, 0 or more", v);
        out = v.get<double>();
        return true;
    }

    bool ReadPhase(const Json& in, InputScriptEvent& ev) {
        {
            JsonPathKey k(_r, "phase");
            const Json& p = in["phase"];
            bool found = false;
            if (p.is_string())
                for (TouchPhase phase : PHASES)
                    if (p.get<std::string>() == TouchPhaseName(phase)) {
                        ev.phase = phase;
                        found = true;
                    }
            if (!found)
                return _r.FailMessage(
                    "expected one of began, moved, stationary, ended, cancelled, found " +
                    Quoted(p));
        }
        const bool hasX = in.contains("x"), hasY = in.contains("y");
        // One coordinate alone is refused, so from here on testing for "x" answers for both.
        if (hasX != hasY)
            return _r.FailMessage(std::string("\"") + (hasX ? "x" : "y") + "\" without \"" +
                                  (hasX ? "y" : "x") + "\"");
        // Stationary, ended and cancelled events may leave the position out, and the touch then
        // stays where it was. A finger going down or moving has no such place to fall back on.
        if (!hasX) {
            if (ev.phase == TouchPhase::Began || ev.phase == TouchPhase::Moved)
                return _r.FailMessage(std::string("missing \"x\" and \"y\" (a ") +
                                      TouchPhaseName(ev.phase) + " event needs a position)");
            return true;
        }
        for (const char* axis : {"x", "y"}) {
            JsonPathKey k(_r, axis);
            if (!in[axis].is_number()) return _r.Fail("a number of pixels", in[axis]);
        }
        ev.hasPosition = true;
        ev.position = {in["x"].get<float>(), in["y"].get<float>()};
        return true;
    }

    bool ReadDrag(const Json& d, InputScriptEvent& ev) {
        JsonPathKey k(_r, "drag");
        if (!d.is_object())
            return _r.Fail("{\"from\": [x, y], \"to\": [x, y], \"duration\": seconds}", d);
        if (!OnlyKeys(d, {"from", "to", "duration"})) return false;
        // All three keys are confirmed before any is read, because the lookups below are on a
        // const object and cannot cope with a missing key.
        for (const char* key : {"from", "to", "duration"})
            if (!d.contains(key)) return _r.FailMessage(std::string("missing \"") + key + "\"");
        {
            JsonPathKey f(_r, "from");
            if (!Point(d["from"], ev.from)) return false;
        }
        {
            JsonPathKey f(_r, "to");
            if (!Point(d["to"], ev.to)) return false;
        }
        JsonPathKey f(_r, "duration");
        return Duration(d["duration"], ev.duration);
    }

    JsonReader& _r;
};

}  // namespace

bool InputScript::Parse(const Json& json, const std::string& source, InputScript& out,
                        std::string& error) {
    // Keys and values come from the file: the error line never carries its raw bytes.
    const bool ok = ParseEvents(json, source, out, error);
    if (!ok) error = Log::Printable(error);
    return ok;
}

// Events are gathered in a local list, so a script that fails halfway leaves `out` as it was.
bool InputScript::ParseEvents(const Json& json, const std::string& source, InputScript& out,
                              std::string& error) {
    using Kind = InputScriptEvent::Kind;
    JsonReader r(source);
    if (!json.is_array()) {
        r.Fail("an array of input events", json);
        error = r.Error();
        return false;
    }
    EventReader reader(r);
    std::vector<InputScriptEvent> events;
    events.reserve(json.size());
    uint64_t down = 0;  // fingers held by explicit phase events, to catch impossible sequences
    double previousT = 0;
    for (size_t i = 0; i < json.size(); ++i) {
        JsonPathIndex at(r, int(i));
        InputScriptEvent ev;
        if (!reader.Read(json[i], previousT, ev)) {
            error = r.Error();
            return false;
        }
        previousT = ev.t;
        // Finger 3 uses the bit with value 8: its began sets the bit, its ended or cancelled
        // clears it.
        const uint64_t bit = uint64_t(1) << ev.finger;
        const std::string finger = "finger " + std::to_string(ev.finger);
        if (ev.kind != Kind::Phase) {
            // A tap, drag or stick sends its own down and up, which would clash with a finger
            // already held. These kinds do not set the bit themselves, since the player lifts the
            // finger without a further event in the script.
            if (down & bit) {
                r.FailMessage(finger + " is down: end it before a tap, drag or stick on it");
                error = r.Error();
                return false;
            }
        } else if (ev.phase == TouchPhase::Began) {
            if (down & bit) {
                JsonPathKey k(r, "phase");
                r.FailMessage(finger + " is already down");
                error = r.Error();
                return false;
            }
            down |= bit;
        } else {
            // During play, an event for a finger that is not down is dropped without a word; here
            // the mistake is reported along with its place in the script.
            if (!(down & bit)) {
                JsonPathKey k(r, "phase");
                r.FailMessage(std::string(TouchPhaseName(ev.phase)) + " for " + finger +
                              ", which is not down");
                error = r.Error();
                return false;
            }
            // Moved and stationary leave the finger held. One still held when the script ends is
            // not an error.
            if (ev.phase == TouchPhase::Ended || ev.phase == TouchPhase::Cancelled) down &= ~bit;
        }
        events.push_back(ev);
    }
    out._events = std::move(events);
    return true;
}

bool InputScript::Load(const std::string& path, InputScript& out, std::string& error) {
    Json json;
    if (!Assets::ReadJsonFile(path, json, error)) {
        // A read failure never reaches Parse, so its message is made printable here.
        error = Log::Printable(error);
        return false;
    }
    // The path doubles as the source name given to the reader for its messages.
    return Parse(json, path, out, error);
}

}  // namespace ih
