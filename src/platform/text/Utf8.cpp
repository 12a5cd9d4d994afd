/*
 * Walks the input one code point at a time and copies the original bytes of those whose Unicode
 * category is on an allow list, so kept text is neither normalised nor re-encoded.
 */
#include "platform/text/Utf8.hpp"

#include <utf8proc.h>

namespace ih::text {

std::string KeepPrintable(std::string_view str) {
    std::string out;
    // The output is never longer than the input, so this one reservation is enough.
    out.reserve(str.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(str.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(str.size());
    while (left > 0) {
        utf8proc_int32_t cp = -1;
        const utf8proc_ssize_t len = utf8proc_iterate(p, left, &cp);
        // Stepping by a single byte lets the scan find a valid character right behind a bad one:
        // bytes 41 FF 42 give "AB".
        if (len <= 0) {  // not UTF-8: drop the byte
            ++p;
            --left;
            continue;
        }
        switch (utf8proc_category(cp)) {
            case UTF8PROC_CATEGORY_LU:
            case UTF8PROC_CATEGORY_LL:
            case UTF8PROC_CATEGORY_LT:
            case UTF8PROC_CATEGORY_LM:
            case UTF8PROC_CATEGORY_LO:
            case UTF8PROC_CATEGORY_ND:
            case UTF8PROC_CATEGORY_NL:
            case UTF8PROC_CATEGORY_NO:
            case UTF8PROC_CATEGORY_PC:
            case UTF8PROC_CATEGORY_PD:
            case UTF8PROC_CATEGORY_PS:
            case UTF8PROC_CATEGORY_PE:
            case UTF8PROC_CATEGORY_PI:
            case UTF8PROC_CATEGORY_PF:
            case UTF8PROC_CATEGORY_PO:
            case UTF8PROC_CATEGORY_SM:
            case UTF8PROC_CATEGORY_SC:
            case UTF8PROC_CATEGORY_SK:
            case UTF8PROC_CATEGORY_SO:
            case UTF8PROC_CATEGORY_ZS:
            case UTF8PROC_CATEGORY_ZL:
            case UTF8PROC_CATEGORY_ZP:
                out.append(reinterpret_cast<const char*>(p), size_t(len));
                break;
            // Tabs and newlines end here as controls. So do combining marks: "e" followed by
            // U+0301 comes out as plain "e", while the single code point U+00E9 is kept as a
            // letter.
            default:
                break;
        }
        p += len;
        left -= len;
    }
    return out;
}

}  // namespace ih::text
