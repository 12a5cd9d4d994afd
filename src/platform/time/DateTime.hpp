// Local date and time: the wall-clock reading of the device, as text in one fixed
// general format ("MM/dd/yyyy HH:mm:ss", the invariant culture's), so a save written on a
// device set to one language reads back on a device set to another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ih {

class DateTime {
public:
    DateTime() = default;  // 01/01/0001 00:00:00

    // The current local date and time (to the millisecond).
    static DateTime Now();
    // From calendar fields; nullopt when they name no real moment (31 February, 24:00...).
    static std::optional<DateTime> FromFields(int year, int month, int day, int hour = 0,
                                              int minute = 0, int second = 0, int millisecond = 0);
    // Reads the general format; one- or two-digit month, day and hour are accepted.
    static std::optional<DateTime> Parse(std::string_view text);

    // "MM/dd/yyyy HH:mm:ss".
    std::string ToText() const;

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;

    // Milliseconds of wall-clock time since 0001-01-01 00:00 (no time zone).
    int64_t Ticks() const { return _ms; }
    DateTime AddSeconds(double seconds) const;
    // Seconds from `earlier` to this (negative when this is earlier).
    double SecondsSince(const DateTime& earlier) const {
        return double(_ms - earlier._ms) / 1000.0;
    }

    bool operator==(const DateTime&) const = default;
    auto operator<=>(const DateTime&) const = default;

    // Tests: a fixed clock for Now() in the running engine (needs one); nullopt restores
    // the real one.
    static void SetNowForTests(std::optional<DateTime> now);

private:
    explicit DateTime(int64_t ms) : _ms(ms) {}
    int64_t _ms = 0;
};

}  // namespace ih
