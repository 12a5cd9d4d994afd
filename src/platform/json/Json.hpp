// JSON text in and out (nlohmann::ordered_json underneath).
//
// Parsing never throws and never recurses without bound: nesting deeper than the limit is
// an error like any other syntax error.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ih {

using Json = nlohmann::ordered_json;

inline constexpr int JSON_MAX_DEPTH = 64;

// Parses `text` into `out`. On failure returns false and sets `error` to a one-line reason.
bool ParseJson(std::string_view text, Json& out, std::string& error, int maxDepth = JSON_MAX_DEPTH);

// Compact text, no whitespace between tokens, keys in insertion order. Invalid UTF-8 in
// strings is replaced rather than thrown on.
std::string DumpJson(const Json& value);
std::string DumpJsonPretty(const Json& value);

// Binary form (CBOR), with the same nesting limit and no exceptions.
bool ParseCbor(std::string_view bytes, Json& out, std::string& error,
               int maxDepth = JSON_MAX_DEPTH);
std::string DumpCbor(const Json& value);

// "string", "number", "object", ... for error messages.
const char* JsonKindName(const Json& value);

}  // namespace ih
