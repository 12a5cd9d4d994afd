/*
 * Wraps nlohmann's parser and writer so that JSON text and CBOR share one guarded way in.
 * ParseJson and ParseCbor both go through ParseLimited, which drives LimitedSax; that builder
 * counts open objects and arrays, stops at the limit and keeps the reason for the failure. The
 * dump functions hand over to the library directly.
 */
#include "platform/json/Json.hpp"

namespace ih {
namespace {

// The DOM builder with a depth limit; returning false from a SAX callback stops parsing.
class LimitedSax : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    // Passing false makes the base class report parse errors through its result instead of
    // throwing them.
    LimitedSax(Json& result, int maxDepth) : Base(result, false), _maxDepth(maxDepth) {}

    bool start_object(std::size_t n) {
        // With a limit of 64, the 64th nested container is accepted and the 65th stops the parse.
        // Objects and arrays share the counter.
        if (++_depth > _maxDepth) return TooDeep();
        return Base::start_object(n);
    }
    bool end_object() {
        --_depth;
        return Base::end_object();
    }
    bool start_array(std::size_t n) {
        if (++_depth > _maxDepth) return TooDeep();
        return Base::start_array(n);
    }
    bool end_array() {
        --_depth;
        return Base::end_array();
    }
    bool parse_error(std::size_t position, const std::string& /*token*/,
                     const nlohmann::detail::exception& ex) {
        // The first reason is kept. The base class version is not called, so ParseLimited has to
        // look at the parser's result and not at is_errored() alone.
        if (_error.empty()) {
            _error = ex.what();
            // nlohmann's texts start with "[json.exception.parse_error.101] "; keep the reason.
            if (auto p = _error.find("] "); p != std::string::npos) _error = _error.substr(p + 2);
            (void)position;
        }
        return false;
    }

    const std::string& Error() const { return _error; }

private:
    bool TooDeep() {
        _error = "nesting deeper than " + std::to_string(_maxDepth) + " levels";
        return false;
    }
    int _depth = 0;
    int _maxDepth;
    std::string _error;
};

}  // namespace

// Builds into a local value and moves it to `out` only on success, so a failed parse leaves `out`
// as it was.
static bool ParseLimited(std::string_view text, Json& out, std::string& error, int maxDepth,
                         nlohmann::detail::input_format_t format) {
    Json result;
    LimitedSax sax(result, maxDepth);
    bool ok = false;
    try {
        // The final true makes trailing input an error: "1 2" fails instead of yielding 1.
        ok = Json::sax_parse(text.begin(), text.end(), &sax, format, true);
    } catch (const std::exception& e) {
        // Only allocation failures can reach here; keep the promise of no exceptions.
        error = e.what();
        return false;
    }
    if (!ok || sax.is_errored()) {
        error = sax.Error().empty() ? "invalid JSON" : sax.Error();
        return false;
    }
    out = std::move(result);
    return true;
}

bool ParseJson(std::string_view text, Json& out, std::string& error, int maxDepth) {
    return ParseLimited(text, out, error, maxDepth, nlohmann::detail::input_format_t::json);
}

bool ParseCbor(std::string_view bytes, Json& out, std::string& error, int maxDepth) {
    return ParseLimited(bytes, out, error, maxDepth, nlohmann::detail::input_format_t::cbor);
}

std::string DumpCbor(const Json& value) {
    std::string out;
    Json::to_cbor(value, nlohmann::detail::output_adapter<char>(out));
    return out;
}

std::string DumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string DumpJsonPretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// The article is part of the name, so it fits straight into a sentence. A parsed 3 is "an
// integer", 3.0 is "a number".
const char* JsonKindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::binary:
            return "binary data";
        case Json::value_t::discarded:
            return "nothing";
    }
    return "nothing";
}

}  // namespace ih
