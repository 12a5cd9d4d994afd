// UTF-8 text helpers on utf8proc, which only the platform includes.
#pragma once

#include <string>
#include <string_view>

namespace ih::text {

// Keeps letters, digits and other numbers, punctuation, symbols and separators; drops the
// rest (controls, format characters, marks, private-use and unassigned code points, and
// bytes that are not UTF-8).
std::string KeepPrintable(std::string_view str);

}  // namespace ih::text
