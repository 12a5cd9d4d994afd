/*
 * Implements the non-template helpers: weighted draws, transform and layer changes, integer and
 * range arithmetic, game-time checks and number text. Nothing is stored here between calls; the
 * draws advance the shared random generator and the time checks read the game clock.
 * Floating-point text passes through three steps: FormatFloating writes plain decimal digits,
 * TwoDecimals rounds them as text, and StringX::Format shortens the result and adds the suffix.
 * Integers skip the rounding and go straight to Format.
 */
#include "core/Extensions.hpp"

#include "platform/scene/Time.hpp"
#include "platform/scene/Transform.hpp"
#include "platform/text/Utf8.hpp"

#include <charconv>
#include <chrono>
#include <cmath>

// --- root helpers --------------------------------------------------------------------------

int Extensions::Loot(const std::vector<float>& weights) {
    float total = 0;
    for (float w : weights)
        total += w;
    const float r = ih::Random::Range(0.0f, total);
    float running = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        running += weights[i];
        // The strict comparison passes over entries of weight zero: with {0, 2, 3}, a draw of 0
        // gives index 1 and a draw of 2 gives index 2.
        if (running > r) return int(i);
    }
    // The draw includes its upper end: r == total falls past every weight. It belongs to
    // the last entry that has a chance at all.
    for (size_t i = weights.size(); i-- > 0;)
        if (weights[i] > 0) return int(i);
    return -1;
}

std::vector<int> Extensions::Loot(const std::vector<float>& weights, int count) {
    // left and original shrink together, so a position means the same entry in both. With {5, 1,
    // 1}, drawing index 0 leaves weights {1, 1} and indices {1, 2}; a second draw of 0 then
    // records 1.
    std::vector<float> left = weights;
    std::vector<int> original(weights.size());
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = int(i);
    std::vector<int> drawn;
    for (int n = 0; n < count; ++n) {
        const int i = Loot(left);
        // A count larger than the list ends here, since an empty weight list gives −1.
        if (i < 0) break;
        drawn.push_back(original[size_t(i)]);
        left.erase(left.begin() + i);
        original.erase(original.begin() + i);
    }
    return drawn;
}

bool Extensions::IsYourself(const ih::Transform& transform, const ih::Transform* thing) {
    return thing && thing->IsChildOf(transform);
}

void Extensions::SetParentAndReset(ih::Transform& transform, ih::Transform* parent) {
    // The parent comes first because the local values set below are relative to it.
    transform.SetParent(parent);
    transform.SetLocalScale(ih::Vec3(1));
    transform.SetLocalPositionAndRotation(ih::Vec3(0), ih::Quat(1, 0, 0, 0));
}

int Extensions::Find(std::string_view str, std::string_view chars) {
    const size_t at = str.find(chars);
    return at == std::string_view::npos ? -1 : int(at);
}

std::string Extensions::Clean(std::string_view str) {
    return ih::text::KeepPrintable(str);
}

int Extensions::MillisecondOfClock() {
    using namespace std::chrono;
    // The result is 0 to 999, which PickRandom uses as its seed.
    return int(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 1000);
}

namespace PallimorTools::Core::Extensions {

// --- MathX, TimeX --------------------------------------------------------------------------

int MathX::EuclidianDivision(int p, int d, int& r) {
    // Returning p as the remainder keeps p = q·d + r true without dividing by zero.
    if (d == 0) {
        r = p;
        return 0;
    }
    // Truncation makes the remainder follow p: −7 by 2 gives q = −3 and r = −1.
    const int64_t q = int64_t(p) / int64_t(d);  // 64 bits: INT_MIN / −1 does not overflow here
    r = int(int64_t(p) - q * int64_t(d));
    return int(q);
}

int MathX::PGCD(int A, int B) {
    // The magnitudes are taken in 64 bits because that of INT_MIN does not fit an int. For 12 and
    // 18, b becomes 6, then a becomes 0, and 6 is returned.
    int64_t a = std::llabs(int64_t(A)), b = std::llabs(int64_t(B));
    while (a != 0 && b != 0) {
        if (a > b)
            a %= b;
        else
            b %= a;
    }
    return int(a == 0 ? b : a);
}

float MathX::Remap(float value, float iMin, float iMax, float fMin, float fMax) {
    // The equality test avoids a division by zero. A reversed input range still works: 5 in 10 to
    // 0 gives t = −5 / −10 = 0.5.
    float t;
    if (iMax == iMin)
        t = value < iMin ? 0.0f : 1.0f;
    else
        t = std::clamp((value - iMin) / (iMax - iMin), 0.0f, 1.0f);
    return fMin + (fMax - fMin) * t;
}

bool TimeX::IsTimeUp(float startTime, float duration) {
    return ih::Time::GetTime() - startTime >= duration;
}

float TimeX::TimeProgression(float startTime, float duration) {
    const float elapsed = ih::Time::GetTime() - startTime;
    // Handled apart because 0 / 0 would give NaN at the very start.
    if (duration == 0) return elapsed >= 0 ? 1.0f : 0.0f;
    return std::clamp(elapsed / duration, 0.0f, 1.0f);
}

// --- TransformX, SceneObjectX --------------------------------------------------------------

std::vector<ih::Transform*> TransformX::GetOnlyChildren(const ih::Transform& container) {
    std::vector<ih::Transform*> children;
    children.reserve(container.ChildCount());
    for (size_t i = 0; i < container.ChildCount(); ++i)
        children.push_back(&container.GetChild(i));
    return children;
}

void TransformX::SafeDestroyChildren(ih::Transform& container, bool forceImmediate) {
    // The loop walks a list made beforehand, so destroying a child cannot disturb the iteration.
    for (ih::Transform* child : GetOnlyChildren(container))
        ObjectX::SafeDestroy(&child->Owner(), forceImmediate);
}

void SceneObjectX::SetLayer(ih::SceneObject& object, int layer, bool recursively) {
    object.SetLayer(layer);
    if (!recursively) return;
    ih::Transform& t = object.GetTransform();
    for (size_t i = 0; i < t.ChildCount(); ++i)
        SetLayer(t.GetChild(i).Owner(), layer, true);
}

// --- StringX -------------------------------------------------------------------------------

namespace {

// Decimal text (no exponent) rounded to two decimals, halves away from zero, without
// trailing zeros or a leading "0" before the point; zero is the empty text.
std::string TwoDecimals(std::string_view text) {
    // The sign is set aside so that rounding works on the magnitude, which sends halves away from
    // zero on both sides.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    const size_t dot = text.find('.');
    std::string whole(text.substr(0, dot));
    std::string fraction(dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1));
    // The third decimal alone decides: 4 or less cuts, 5 or more rounds up.
    const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
    fraction.resize(std::min<size_t>(fraction.size(), 2));
    if (roundUp) {
        fraction.resize(2, '0');
        std::string digits = whole + fraction;
        // The carry runs from the right over the digits without their point. 9.996 gives "999",
        // which turns into "000" and gains a leading 1; the last two digits of "1000" are the
        // fraction, so the value is 10.
        size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0) digits.insert(digits.begin(), '1');
        }
        whole = digits.substr(0, digits.size() - 2);
        fraction = digits.substr(digits.size() - 2);
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    const size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? std::string() : whole.substr(firstNonZero);
    // Returning before the sign is added keeps −0.001 from becoming "-".
    if (whole.empty() && fraction.empty()) return {};
    std::string out = negative ? "-" : "";
    out += whole;
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

template <class F>
std::string FormatFloating(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "\xE2\x88\x9E" : "-\xE2\x88\x9E";  // ∞
    char buf[400];
    // Working from the shortest text rounds the number as a reader sees it: 1.005 becomes 1.01,
    // although the nearest double lies slightly below 1.005. The buffer holds the longest fixed
    // text of a double, so the error code is not checked.
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);  // shortest
    return StringX::Format(TwoDecimals(std::string_view(buf, size_t(res.ptr - buf))));
}

}  // namespace

std::string StringX::Format(std::string_view number) {
    const bool negative = !number.empty() && number[0] == '-';
    if (negative) number.remove_prefix(1);
    const size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    std::string out = negative ? "-" : "";
    const size_t length = whole.size();
    if (length >= 4) {
        // The leading group has one to three digits: 7 digits give 1, 6 digits give 3. At least
        // three digits follow it, so two are there to show. They are cut, not rounded: "1999"
        // gives "1.99K".
        const size_t lead = (length - 1) % 3 + 1;
        out.append(whole.substr(0, lead));
        const std::string_view next = whole.substr(lead, 2);
        if (next != "00") {
            out += '.';
            out.append(next);
        }
        out += GetSuffix(int((length - 1) / 3));
        return out;
    }
    out.append(whole.empty() ? std::string_view("0") : whole);
    if (!fraction.empty()) {
        out += ',';
        out.append(fraction);
    }
    return out;
}

std::string StringX::GetSuffix(int n) {
    static constexpr const char* SUFFIXES[] = {"", "K", "M", "B", "T", "Q"};
    if (n <= 0) return {};
    // Each further five levels add one "Q": 7 gives "MQ" and 11 gives "KQQ".
    if (n > 5) return GetSuffix(n - 5) + "Q";
    return SUFFIXES[n];
}

std::string StringX::ToStringFormated(float value) {
    return FormatFloating(value);
}
std::string StringX::ToStringFormated(double value) {
    return FormatFloating(value);
}
std::string StringX::ToStringFormated(int value) {
    return ToStringFormated(int64_t(value));
}
std::string StringX::ToStringFormated(int64_t value) {
    return Format(value == 0 ? "" : std::to_string(value));
}

std::string StringX::SeparateThousands(int64_t value, std::string_view separator) {
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude has no
    // signed form.
    const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    const std::string digits = std::to_string(magnitude);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where a multiple of three digits remains; i > 0 keeps "123456" from
        // starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(separator);
        out += digits[i];
    }
    return out;
}

}  // namespace PallimorTools::Core::Extensions
