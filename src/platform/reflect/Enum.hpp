// Names of enumeration values, for content (written by name) and the debug panel.
//
//   enum class GameState { MENU = 0, GAME = 1 };
//   IH_ENUM(GameState, MENU, GAME)        // at namespace scope, in a header
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ih {

// Name table of one enumeration, in the order the names were given to IH_ENUM. The views do not
// own their text: the macro fills them from string literals, which live as long as the program,
// and a table built by hand must keep its text alive too.
struct EnumInfo {
    // int64_t lets one entry type serve enumerations of any underlying type. An unsigned value too
    // large for it wraps to a negative number, but EnumName converts the same way, so the lookup
    // still matches.
    struct Entry {
        std::string_view name;
        int64_t value;
    };
    std::string_view typeName;
    std::vector<Entry> entries;

    // Exact and case-sensitive, so "menu" does not find MENU. The pointer leads into entries and
    // stays valid only while that vector is unchanged.
    const Entry* FindName(std::string_view name) const {
        for (auto& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }
    // When two enumerators share a value, the one listed first gives the name.
    const Entry* FindValue(int64_t value) const {
        for (auto& e : entries)
            if (e.value == value) return &e;
        return nullptr;
    }
};

// Left without a definition on purpose of the concept below: an enumeration with no IH_ENUM has an
// incomplete traits type and so does not satisfy DescribedEnum.
template <class E>
struct EnumTraits;  // specialised by IH_ENUM: static const EnumInfo& Info();

// IH_ENUM has to be seen before the first use with a given type, which is why it belongs in the
// header next to the enumeration.
template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires {
    EnumTraits<E>::Info();
};

// Returns an empty view for a value that has no entry, such as GameState(7) or a combination of
// flags.
template <DescribedEnum E>
std::string_view EnumName(E value) {
    const auto* e = EnumTraits<E>::Info().FindValue(int64_t(value));
    return e ? e->name : std::string_view{};
}

// On an unknown name it returns false and leaves out as it was, so a default set beforehand
// survives. "GAME" finds the value 1 and sets out to GameState::GAME.
template <DescribedEnum E>
bool EnumFromName(std::string_view name, E& out) {
    const auto* e = EnumTraits<E>::Info().FindName(name);
    if (!e) return false;
    out = E(e->value);
    return true;
}

}  // namespace ih

// The comma at the end lets entries simply follow one another, and the last one is allowed in a
// braced list. The name reaches # through other macros, so an enumerator that is also a macro name
// would be expanded before it is turned into text.
#define IH_ENUM_DETAIL_ENTRY(E, v) ::ih::EnumInfo::Entry{#v, int64_t(E::v)},
// Forces another scan of its argument. Microsoft's traditional preprocessor hands __VA_ARGS__ on
// as one argument, and this scan splits it at the commas again.
#define IH_ENUM_DETAIL_EXPAND(x) x
#define IH_ENUM_DETAIL_FE_1(E, a) IH_ENUM_DETAIL_ENTRY(E, a)
// Each step emits the first name and gives the rest to the step one lower. A macro cannot call
// itself, hence one macro per count. FE_2(GameState, MENU, GAME) emits the entry for MENU, then
// FE_1 emits the one for GAME and ends the chain.
#define IH_ENUM_DETAIL_FE_2(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_1(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_3(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_2(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_4(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_3(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_5(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_4(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_6(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_5(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_7(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_6(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_8(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_7(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_9(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_8(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_10(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_9(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_11(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_10(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_12(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_11(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_13(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_12(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_14(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_13(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_15(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_14(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_16(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_15(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_17(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_16(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_18(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_17(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_19(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_18(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_20(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_19(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_21(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_20(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_22(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_21(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_23(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_22(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_24(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_23(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_25(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_24(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_26(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_25(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_27(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_26(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_28(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_27(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_29(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_28(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_30(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_29(E, __VA_ARGS__))
#define IH_ENUM_DETAIL_FE_31(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_30(E, __VA_ARGS__))
// The longest chain sets the limit of 32 names. Raising it takes further steps here, plus more
// numbers in the count list and as many more parameters in the macro that reads it.
#define IH_ENUM_DETAIL_FE_32(E, a, ...) \
    IH_ENUM_DETAIL_ENTRY(E, a) IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_FE_31(E, __VA_ARGS__))
// The names push the descending numbers to the right, so the 33rd argument equals the number of
// names. For MENU, GAME the first 32 places hold the two names and 32 down to 3, which leaves 2
// for N. An empty list still counts as 1 and then fails to compile on the missing name.
#define IH_ENUM_DETAIL_COUNT(...)                                                                \
    IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_COUNT_(__VA_ARGS__, 32, 31, 30, 29, 28, 27, 26, 25, 24, \
                                                23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,  \
                                                11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1))
// With 33 names, N would be the last name instead of a number, and the pasted macro name would not
// exist, so too long a list stops the build.
#define IH_ENUM_DETAIL_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, \
                              _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28,  \
                              _29, _30, _31, _32, N, ...)                                       \
    N
// Two levels are needed because ## pastes its operands unexpanded. The outer macro lets the count
// become a number first, giving IH_ENUM_DETAIL_FE_2 for two names.
#define IH_ENUM_DETAIL_CAT(a, b) IH_ENUM_DETAIL_CAT_(a, b)
#define IH_ENUM_DETAIL_CAT_(a, b) a##b

// Up to 32 values; names must be the enumerators' own.
#define IH_ENUM(E, ...)                                                                        \
    template <>                                                                                \
    struct ih::EnumTraits<E> {                                                                 \
        static const ::ih::EnumInfo& Info() {                                                  \
            static const ::ih::EnumInfo info{                                                  \
                #E,                                                                            \
                {IH_ENUM_DETAIL_EXPAND(IH_ENUM_DETAIL_CAT(                                     \
                    IH_ENUM_DETAIL_FE_, IH_ENUM_DETAIL_COUNT(__VA_ARGS__))(E, __VA_ARGS__))}}; \
            return info;                                                                       \
        }                                                                                      \
    };
