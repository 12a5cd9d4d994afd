// Small helpers: index and range checks, remapping, game-time checks, safe destruction,
// random picks and shuffles over lists, weighted loot draws, and number text with
// magnitude suffixes (1500 → "1.50K").
//
// "Random" is the shared generator (platform/math/Random.hpp) unless a seed is given; a
// seed makes a generator of its own for that call only.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/log/Log.hpp"
#include "platform/math/Random.hpp"
#include "platform/scene/SceneObject.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The root helpers.
class Extensions {
public:
    // 0 <= index < element count.
    template <class L>
    static bool Inside(int index, const L& list) {
        return index >= 0 && size_t(index) < std::size(list);
    }
    template <class L>
    static bool Inside(const L& list, int index) {
        return Inside(index, list);
    }

    // Reseeds the shared generator with the clock's current millisecond, then a uniform
    // element. Empty: the error "The provided array is of zero size." and a default value.
    template <class T>
    static T PickRandom(const std::vector<T>& list);
    // In place: i = 0 ... count − 1 swaps with a uniform j in [i, count).
    template <class T>
    static void Shuffle(std::vector<T>& list);

    // r uniform in [0, total weight]; the first index whose running sum exceeds r; −1 when
    // none does (no weights, or all zero).
    static int Loot(const std::vector<float>& weights);
    // `count` draws without replacement (a drawn index and its weight leave before the next
    // draw); indices of the original list. Stops early when nothing is left to draw.
    static std::vector<int> Loot(const std::vector<float>& weights, int count);

    // `thing` is `transform` itself or one of its descendants.
    static bool IsYourself(const ih::Transform& transform, const ih::Transform* thing);
    // Parents it, then local scale one, position zero, rotation identity.
    static void SetParentAndReset(ih::Transform& transform, ih::Transform* parent);
    // Index of the first occurrence of `chars` in `str`; 0 for empty `chars`; −1 when absent.
    static int Find(std::string_view str, std::string_view chars);
    // Keeps letters, digits and other numbers, punctuation, symbols and separators (UTF-8);
    // drops the rest (controls, format characters, marks, unassigned and invalid bytes).
    static std::string Clean(std::string_view str);

private:
    static int MillisecondOfClock();
};

namespace PallimorTools::Core::Extensions {

class MathX {
public:
    // min <= value <= max.
    static bool Inside(float value, float min, float max) { return min <= value && value <= max; }
    // Quotient truncated toward zero; r = p − quotient·d (sign of p). d = 0 gives 0 and r = p.
    static int EuclidianDivision(int p, int d, int& r);
    // Greatest common divisor (of the magnitudes); 0 when both are 0.
    static int PGCD(int A, int B);
    // fMin + (fMax − fMin)·t with t = (value − iMin)/(iMax − iMin) clamped to [0, 1]; the
    // result never leaves [fMin, fMax] (an empty input range is a step at iMin).
    static float Remap(float value, float iMin, float iMax, float fMin, float fMax);
};

class TimeX {
public:
    // (game time − startTime) >= duration.
    static bool IsTimeUp(float startTime, float duration);
    // (game time − startTime) / duration clamped to [0, 1]; a duration of 0 is a step.
    static float TimeProgression(float startTime, float duration);
};

class ObjectX {
public:
    // Destroys the scene object or component at the end of the frame (also when
    // forceImmediate is set) and returns none: `x = ObjectX::SafeDestroy(x);`.
    template <class T>
    static T* SafeDestroy(T* obj, bool forceImmediate = false) {
        (void)forceImmediate;
        if (obj) ih::Destroy(obj);
        return nullptr;
    }
};

class TransformX {
public:
    // The direct children, in child order.
    static std::vector<ih::Transform*> GetOnlyChildren(const ih::Transform& container);
    static void SafeDestroyChildren(ih::Transform& container, bool forceImmediate = false);
};

class SceneObjectX {
public:
    static void SetLayer(ih::SceneObject& object, int layer, bool recursively);
};

class ColorX {
public:
    // All four components times ratio.
    static ih::Color Darken(const ih::Color& color, float ratio) {
        return {color.r * ratio, color.g * ratio, color.b * ratio, color.a * ratio};
    }
    static ih::Color SetOpacity(const ih::Color& color, float opacity) {
        return {color.r, color.g, color.b, opacity};
    }
};

class ListX {
public:
    static constexpr const char* EMPTY_LIST_ERROR = "Can't get a random item from an empty list !";

    // Element 0 / the last element; an empty list logs an error and gives a default value.
    template <class T>
    static T FirstItem(const std::vector<T>& list) {
        if (list.empty()) return Empty<T>("FirstItem");
        return list.front();
    }
    template <class T>
    static T LastItem(const std::vector<T>& list) {
        if (list.empty()) return Empty<T>("LastItem");
        return list.back();
    }

    // Uniform index in [0, count) / that element. Empty: an error, −1 / a default value.
    template <class T>
    static int RandomIndex(const std::vector<T>& list) {
        if (list.empty()) return EmptyIndex();
        return ih::Random::Range(0, int(list.size()));
    }
    template <class T>
    static int RandomIndex(const std::vector<T>& list, int seed) {
        if (list.empty()) return EmptyIndex();
        ih::SeededRandom g(Seed(seed));
        return g.Range(0, int(list.size()));
    }
    template <class T>
    static T RandomItem(const std::vector<T>& list) {
        const int i = RandomIndex(list);
        return i < 0 ? T{} : list[size_t(i)];
    }
    template <class T>
    static T RandomItem(const std::vector<T>& list, int seed) {
        const int i = RandomIndex(list, seed);
        return i < 0 ? T{} : list[size_t(i)];
    }

    // In place: for i = count down to 2, swap element i − 1 with a uniform j in [0, i).
    template <class T>
    static void Shuffle(std::vector<T>& list) {
        for (size_t i = list.size(); i >= 2; --i)
            std::swap(list[size_t(ih::Random::Range(0, int(i)))], list[i - 1]);
    }
    template <class T>
    static void Shuffle(std::vector<T>& list, int seed) {
        ih::SeededRandom g(Seed(seed));
        for (size_t i = list.size(); i >= 2; --i)
            std::swap(list[size_t(g.Range(0, int(i)))], list[i - 1]);
    }
    // A copy shuffled with seed ⌊seed / count⌋, at index seed mod count: consecutive seeds
    // walk through one shuffled order. Empty: an error and a default value.
    template <class T>
    static T ShuffleRandomItem(const std::vector<T>& list, int seed) {
        if (list.empty()) {
            EmptyIndex();
            return T{};
        }
        const int64_t n = int64_t(list.size());
        int64_t q = int64_t(seed) / n, r = int64_t(seed) % n;
        if (r < 0) {  // floor division: negative seeds keep walking backwards
            r += n;
            --q;
        }
        std::vector<T> copy = list;
        Shuffle(copy, int(q));
        return copy[size_t(r)];
    }

    // Each item not yet present is added / each present one removed (first occurrence).
    template <class T>
    static void AddIfNotContains(std::vector<T>& list, const T& item) {
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    }
    template <class T>
    static void AddIfNotContains(std::vector<T>& list, const std::vector<T>& items) {
        for (const T& item : items)
            AddIfNotContains(list, item);
    }
    template <class T>
    static void RemoveIfContains(std::vector<T>& list, const T& item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end()) list.erase(it);
    }
    template <class T>
    static void RemoveIfContains(std::vector<T>& list, const std::vector<T>& items) {
        for (const T& item : items)
            RemoveIfContains(list, item);
    }

private:
    static uint64_t Seed(int seed) { return uint64_t(uint32_t(seed)); }
    static int EmptyIndex() {
        ih::Log::Error(EMPTY_LIST_ERROR);
        return -1;
    }
    template <class T>
    static T Empty(const char* what) {
        ih::Log::Error(std::string(what) + " of an empty list");
        return T{};
    }
};

class StringX {
public:
    // `number` is decimal text with "." as the decimal point. Four or more integer digits:
    // the leading group, "." and the next two digits unless they are "00", and the suffix
    // ("1234567" → "1.23M", "2000" → "2K"). Otherwise the integer part ("0" when empty) and
    // ", fraction" when there is one ("12.5" → "12,5").
    static std::string Format(std::string_view number);
    // 1 K, 2 M, 3 B, 4 T, 5 Q; above 5 the suffix of n − 5 followed by "Q" (6 → "KQ").
    static std::string GetSuffix(int n);
    // At most two decimals (halves away from zero), no trailing zeros, zero as the empty
    // text, then Format: 1500 → "1.50K", 12.5 → "12,5", 0 → "0".
    static std::string ToStringFormated(float value);
    static std::string ToStringFormated(double value);
    static std::string ToStringFormated(int value);
    static std::string ToStringFormated(int64_t value);
    // Digits grouped by three from the right: (1234567, " ") → "1 234 567".
    static std::string SeparateThousands(int64_t value, std::string_view separator);
};

}  // namespace PallimorTools::Core::Extensions

template <class T>
T Extensions::PickRandom(const std::vector<T>& list) {
    if (list.empty()) {
        ih::Log::Error("The provided array is of zero size.");
        return T{};
    }
    ih::Random::InitState(uint32_t(MillisecondOfClock()));
    return list[size_t(ih::Random::Range(0, int(list.size())))];
}

template <class T>
void Extensions::Shuffle(std::vector<T>& list) {
    const int n = int(list.size());
    for (int i = 0; i < n; ++i)
        std::swap(list[size_t(i)], list[size_t(ih::Random::Range(i, n))]);
}
