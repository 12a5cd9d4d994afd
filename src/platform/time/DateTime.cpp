/*
 * Holds a moment as one signed count of milliseconds since 0001-01-01 and converts it to and from
 * calendar fields. Now and Parse both build their result through FromFields, which does the range
 * checks, and the getters work the fields out again from the count on each call. A clock fixed
 * through the current engine takes precedence over the system clock in Now.
 */
#include "platform/time/DateTime.hpp"

#include "platform/scene/Engine.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ih {
namespace {

namespace chr = std::chrono;

constexpr int64_t MS_PER_DAY = 86'400'000;
// 0001-01-01 in days since the Unix epoch.
constexpr int64_t FIRST_DAY = chr::sys_days{chr::year{1} / 1 / 1}.time_since_epoch().count();

// A fixed clock belongs to the engine that set it.
struct FixedClock final : EngineService {
    std::optional<DateTime> now;
};

// Empty both when no engine service holds a fixed clock and when the held clock has been cleared.
std::optional<DateTime> NowOverride() {
    const FixedClock* c = Engine::FindCurrentService<FixedClock>();
    return c ? c->now : std::nullopt;
}

// Days from 0001-01-01 to the given civil date.
int64_t DayNumber(const chr::year_month_day& ymd) {
    // 0001-01-01 is day 0, which makes 1970-01-01 day 719162.
    return chr::sys_days{ymd}.time_since_epoch().count() - FIRST_DAY;
}

chr::year_month_day CivilOf(int64_t ms) {
    // Integer division truncates toward zero, so a negative count with a remainder needs one day
    // less: -1 ms lies in day -1, not day 0. AddSeconds can produce such counts.
    int64_t days = ms / MS_PER_DAY;
    if (ms % MS_PER_DAY < 0) --days;
    return chr::year_month_day{chr::sys_days{chr::days{days + FIRST_DAY}}};
}

// Matches the rounding in CivilOf, so date and time agree below zero: -1 ms gives 86,399,999,
// which reads as 23:59:59.999.
int64_t MsOfDay(int64_t ms) {
    int64_t r = ms % MS_PER_DAY;
    return r < 0 ? r + MS_PER_DAY : r;
}

// Digits at `pos`, between minDigits and maxDigits of them; advances `pos`.
bool ReadInt(std::string_view s, size_t& pos, int minDigits, int maxDigits, int& out) {
    int n = 0, value = 0;
    // The digit limit also keeps the int from overflowing. On failure `pos` may already have
    // moved, but `out` is untouched.
    while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    if (n < minDigits) return false;
    out = value;
    return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

DateTime DateTime::Now() {
    if (const std::optional<DateTime> fixed = NowOverride()) return *fixed;
    const auto now = chr::system_clock::now();
    const std::time_t t = chr::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const int ms =
        int(chr::duration_cast<chr::milliseconds>(now.time_since_epoch()).count() % 1000);
    // tm counts years from 1900 and months from 0. Its seconds can reach 60 on a leap second,
    // which FromFields would reject, hence the cap at 59.
    auto d = FromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, std::min(local.tm_sec, 59), ms < 0 ? 0 : ms);
    return d ? *d : DateTime();
}

std::optional<DateTime> DateTime::FromFields(int year, int month, int day, int hour, int minute,
                                             int second, int millisecond) {
    // Four digits are what ToText pads the year to and what Parse demands.
    if (year < 1 || year > 9999) return std::nullopt;
    const chr::year_month_day ymd{chr::year{year}, chr::month{unsigned(month)},
                                  chr::day{unsigned(day)}};
    // ok() knows month lengths and leap years, so 29 February 2023 is refused and 29 February 2024
    // accepted.
    if (month < 1 || month > 12 || day < 1 || !ymd.ok()) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return std::nullopt;
    // The sum is done in 64 bits, since a day count times 86,400,000 overflows an int. 0001-01-02
    // 01:01:01 becomes 86,400,000 + 3,661,000 = 90,061,000.
    const int64_t ms = DayNumber(ymd) * MS_PER_DAY +
                       ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return DateTime(ms);
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    int month, day, year, hour, minute, second;
    // The chain runs left to right and stops at the first mismatch, each call starting where the
    // last one left `pos`. The fields are read only after all of them have been set.
    if (!ReadInt(text, pos, 1, 2, month) || !Expect(text, pos, '/') ||
        !ReadInt(text, pos, 1, 2, day) || !Expect(text, pos, '/') ||
        !ReadInt(text, pos, 4, 4, year) || !Expect(text, pos, ' ') ||
        !ReadInt(text, pos, 1, 2, hour) || !Expect(text, pos, ':') ||
        !ReadInt(text, pos, 2, 2, minute) || !Expect(text, pos, ':') ||
        !ReadInt(text, pos, 2, 2, second))
        return std::nullopt;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    // Anything left over, such as " PM", rejects the whole text.
    if (pos != text.size()) return std::nullopt;
    return FromFields(year, month, day, hour, minute, second);
}

std::string DateTime::ToText() const {
    char buf[32];
    // Milliseconds are not written, so a moment read back from its text is cut to the whole
    // second.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", Month(), Day(), Year(), Hour(),
                  Minute(), Second());
    return buf;
}

int DateTime::Year() const {
    return int(CivilOf(_ms).year());
}
int DateTime::Month() const {
    return int(unsigned(CivilOf(_ms).month()));
}
int DateTime::Day() const {
    return int(unsigned(CivilOf(_ms).day()));
}
int DateTime::Hour() const {
    return int(MsOfDay(_ms) / 3'600'000);
}
int DateTime::Minute() const {
    return int(MsOfDay(_ms) / 60'000 % 60);
}
int DateTime::Second() const {
    return int(MsOfDay(_ms) / 1000 % 60);
}
int DateTime::Millisecond() const {
    return int(MsOfDay(_ms) % 1000);
}

DateTime DateTime::AddSeconds(double seconds) const {
    // Adding half a millisecond away from zero turns the truncating cast into rounding. For -0.25
    // s, -250.5 becomes -250; adding +0.5 instead would give -249.
    return DateTime(_ms + int64_t(seconds * 1000.0 + (seconds < 0 ? -0.5 : 0.5)));
}

void DateTime::SetNowForTests(std::optional<DateTime> now) {
    // Without a running engine the call does nothing.
    if (Engine* e = Engine::TryCurrent()) e->GetService<FixedClock>().now = now;
}

}  // namespace ih
