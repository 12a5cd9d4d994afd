/*
 * Pins down the results of small helpers for indices, numbers, time, lists, weighted draws, text,
 * scene objects and colours, with their edge cases. Plain tests cover functions that work on their
 * arguments alone, while those that need game time, random draws, the error log or a scene use the
 * engine fixture. Unseeded random helpers are drawn many times and judged by the set or the counts
 * they give; seeded ones must repeat exactly.
 */
#include "core/Extensions.hpp"
#include "core/MinMax.hpp"
#include "support/EngineFixture.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace ih::test {
namespace {

using namespace PallimorTools::Core::Extensions;

class ExtensionsTest : public EngineTest {};

TEST(ExtensionsIndex, InsideCountsFromZeroToCountExcluded) {
    const std::vector<int> list{1, 2, 3};
    const int array[4] = {};
    EXPECT_FALSE(::Extensions::Inside(-1, list));
    EXPECT_FALSE(::Extensions::Inside(3, list));
    EXPECT_TRUE(::Extensions::Inside(0, list));
    // Index and container may come in either order, and plain arrays work like vectors.
    EXPECT_TRUE(::Extensions::Inside(list, 2));
    EXPECT_TRUE(::Extensions::Inside(3, array));
    EXPECT_FALSE(::Extensions::Inside(array, 4));
    // Unlike the index check, this range includes both of its ends.
    EXPECT_TRUE(MathX::Inside(1, 1, 2));
    EXPECT_TRUE(MathX::Inside(2, 1, 2));
    EXPECT_FALSE(MathX::Inside(2.001f, 1, 2));
}

TEST(MathX, EuclidianDivisionTruncatesTowardZero) {
    struct Case {
        int p, d, q, r;
    };
    // Quotient times divisor plus remainder gives the dividend back, and the remainder takes the
    // dividend's sign: -7 / 2 is -3, remainder -1. A divisor of 0 does not trap but gives quotient
    // 0 and the whole dividend as remainder, as 9 / 0 shows.
    const Case cases[] = {{7, 2, 3, 1},    {-7, 2, -3, -1}, {7, -2, -3, 1},
                          {-7, -2, 3, -1}, {0, 5, 0, 0},    {9, 0, 0, 9}};
    for (const Case& c : cases) {
        // No case expects 99, so a remainder left unwritten would show.
        int r = 99;
        EXPECT_EQ(MathX::EuclidianDivision(c.p, c.d, r), c.q) << c.p << " / " << c.d;
        EXPECT_EQ(r, c.r) << c.p << " / " << c.d;
    }
}

TEST(MathX, GreatestCommonDivisor) {
    struct Case {
        int a, b, gcd;
    };
    // The result is not negative even for -12, a zero gives the other number, and two zeros give
    // 0.
    const Case cases[] = {{12, 18, 6}, {18, 12, 6},  {0, 0, 0}, {0, 5, 5},
                          {17, 5, 1},  {-12, 18, 6}, {7, 7, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(MathX::PGCD(c.a, c.b), c.gcd) << c.a << ", " << c.b;
}

TEST(MathX, RemapNeverLeavesTheOutputRange) {
    struct Case {
        float v, iMin, iMax, fMin, fMax, expected;
    };
    // Values outside the input range are clamped: 2 in 0..1 gives 20, not 30. Either range may run
    // backwards: 0.25 over 20..10 is 20 - 2.5 = 17.5, and 5 in 10..0 is halfway. An input range of
    // no width can't be divided by, so 3 in 3..3 gives the upper output and 2 the lower.
    const Case cases[] = {
        {2, 0, 1, 10, 20, 20},        {0.5f, 0, 1, 10, 20, 15}, {-1, 0, 1, 10, 20, 10},
        {0.25f, 0, 1, 20, 10, 17.5f}, {5, 10, 0, 0, 1, 0.5f},   {3, 3, 3, 0, 1, 1},
        {2, 3, 3, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MathX::Remap(c.v, c.iMin, c.iMax, c.fMin, c.fMax), c.expected) << c.v;
}

TEST_F(ExtensionsTest, TimeHelpersUseGameTime) {
    const float start = Time::GetTime();
    EXPECT_FALSE(TimeX::IsTimeUp(start, 1));
    EXPECT_FLOAT_EQ(TimeX::TimeProgression(start, 1), 0);
    StepSeconds(0.5);
    // Time moves in whole frames, so the progress is only near one half.
    EXPECT_NEAR(TimeX::TimeProgression(start, 1), 0.5f, 0.02f);
    EXPECT_FALSE(TimeX::IsTimeUp(start, 1));
    StepSeconds(0.6);
    EXPECT_TRUE(TimeX::IsTimeUp(start, 1));
    // About 1.1 s have passed, but the progress stops at 1.
    EXPECT_FLOAT_EQ(TimeX::TimeProgression(start, 1), 1);
    // A duration of zero counts as finished instead of dividing by zero.
    EXPECT_FLOAT_EQ(TimeX::TimeProgression(start, 0), 1);
}

TEST_F(ExtensionsTest, RangesDrawInsideThemselves) {
    // The upper end is left out for ints, so 2 to 5 draws 2, 3 or 4. With 500 draws, missing one
    // of them is practically impossible.
    MinMaxInt ints(2, 5);
    std::set<int> seen;
    for (int i = 0; i < 500; ++i)
        seen.insert(ints.value());
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4}));
    // Equal ends would leave nothing to draw from, so the shared value itself is returned.
    EXPECT_EQ(MinMaxInt(3, 3).value(), 3);
    MinMaxFloat floats(-1.5f, 2.5f);
    for (int i = 0; i < 500; ++i) {
        const float v = floats.value();
        EXPECT_GE(v, -1.5f);
        EXPECT_LE(v, 2.5f);
    }
}

TEST_F(ExtensionsTest, FirstLastAndRandomItems) {
    const std::vector<std::string> list{"a", "b", "c", "d"};
    EXPECT_EQ(ListX::FirstItem(list), "a");
    EXPECT_EQ(ListX::LastItem(list), "d");
    std::set<int> indices;
    for (int i = 0; i < 400; ++i)
        indices.insert(ListX::RandomIndex(list));
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2, 3}));
    // Zero and negative seeds must give a valid index as well, since the index is used on the list
    // here.
    for (int seed : {0, 1, 77, -5}) {
        EXPECT_EQ(ListX::RandomIndex(list, seed), ListX::RandomIndex(list, seed));
        // For the same seed, the item is the one at the index RandomIndex gives.
        EXPECT_EQ(ListX::RandomItem(list, seed), list[size_t(ListX::RandomIndex(list, seed))]);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    const std::vector<std::string> empty;
    EXPECT_EQ(ListX::RandomIndex(empty), -1);
    EXPECT_EQ(ListX::RandomItem(empty, 3), "");
    EXPECT_EQ(ListX::ShuffleRandomItem(empty, 3), "");
    // Three calls on an empty list, three errors: the helpers log and return a fallback instead of
    // reading out of bounds.
    EXPECT_EQ(log.Count(LogLevel::Error), 3u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Can't get a random item from an empty list !"));
    EXPECT_EQ(ListX::FirstItem(empty), "");
    EXPECT_EQ(::Extensions::PickRandom(empty), "");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "The provided array is of zero size."));
}

// Compares contents regardless of order, with duplicates counted. It sorts its own copies, so the
// callers' lists keep their order.
bool SameElements(std::vector<int> a, std::vector<int> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

TEST_F(ExtensionsTest, ShufflesPermuteInPlace) {
    const std::vector<int> original{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<int> a = original, b = original, c = original, d = original;
    ListX::Shuffle(a);
    ListX::Shuffle(b, 12);
    ListX::Shuffle(c, 12);
    ::Extensions::Shuffle(d);
    EXPECT_TRUE(SameElements(a, original));
    EXPECT_TRUE(SameElements(b, original));
    EXPECT_TRUE(SameElements(d, original));
    EXPECT_EQ(b, c);  // a seed gives the same order every time
    // Holds for this fixed seed. The unseeded shuffles are not compared this way, as they may by
    // chance give the original order.
    EXPECT_NE(b, original);
    std::vector<int> one{4};
    ListX::Shuffle(one);
    ::Extensions::Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{4});

    // Consecutive seeds walk through one shuffled order.
    std::vector<int> walked;
    for (int seed = 20; seed < 30; ++seed)
        walked.push_back(ListX::ShuffleRandomItem(original, seed));
    EXPECT_TRUE(SameElements(walked, original));
    std::vector<int> expected = original;
    // With ten items, seeds 20 to 29 all divide to 2, which seeds the shuffle, and their
    // remainders 0 to 9 are the positions in it. The walk therefore equals the list shuffled with
    // seed 2 and visits each item once.
    ListX::Shuffle(expected, 2);
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(ListX::ShuffleRandomItem(original, -1), ListX::ShuffleRandomItem(original, -1));
}

TEST_F(ExtensionsTest, PickRandomGivesAnElement) {
    const std::vector<int> list{4, 8, 15};
    for (int i = 0; i < 20; ++i) {
        const int v = ::Extensions::PickRandom(list);
        EXPECT_TRUE(v == 4 || v == 8 || v == 15);
    }
}

TEST(ListX, AddAndRemoveOnlyWhatIsMissingOrPresent) {
    std::vector<int> list{1, 2, 2};
    ListX::AddIfNotContains(list, 2);
    // The 1 is already there and is skipped; 3 and 4 are appended in the order given.
    ListX::AddIfNotContains(list, std::vector<int>{3, 1, 4});
    EXPECT_EQ(list, (std::vector<int>{1, 2, 2, 3, 4}));
    // Takes out one occurrence only: of the two 2s, one is left in the result. The absent 9 on the
    // next line is ignored.
    ListX::RemoveIfContains(list, 2);
    ListX::RemoveIfContains(list, std::vector<int>{9, 4});
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
}

TEST_F(ExtensionsTest, LootNeverDrawsAZeroWeight) {
    // The weights add up to 4, so 2000 draws give about 500 and 1500. The bounds below leave wide
    // room for chance.
    const std::vector<float> weights{1, 0, 3};
    int counts[3] = {};
    for (int i = 0; i < 2000; ++i) {
        const int drawn = ::Extensions::Loot(weights);
        ASSERT_TRUE(drawn == 0 || drawn == 2 || drawn == -1) << drawn;
        // A draw may yield -1 for no item, which must not be used as an index.
        if (drawn >= 0) ++counts[drawn];
    }
    EXPECT_GT(counts[0], 250);   // about a quarter
    EXPECT_GT(counts[2], 1200);  // about three quarters
    EXPECT_EQ(::Extensions::Loot(std::vector<float>{}), -1);
    // With a total weight of zero there is nothing to draw, the same as for an empty list.
    EXPECT_EQ(::Extensions::Loot(std::vector<float>{0, 0}), -1);
}

TEST_F(ExtensionsTest, LootWithoutReplacementGivesOriginalIndices) {
    for (int i = 0; i < 50; ++i) {
        // Three draws without replacement from three non-zero weights must take them all, so the
        // set is certain though its order is not. The zero at index 1 is passed over without
        // shifting the indices after it.
        const std::vector<int> drawn = ::Extensions::Loot({5, 0, 1, 2}, 3);
        EXPECT_TRUE(SameElements(drawn, {0, 2, 3}));
        const std::vector<int> all = ::Extensions::Loot({1, 0, 3}, 5);  // only two can be drawn
        EXPECT_TRUE(SameElements(all, {0, 2}));
    }
    EXPECT_TRUE(::Extensions::Loot({1, 2}, 0).empty());
}

TEST(StringX, FormatAbbreviatesFourDigitsAndMore) {
    // Abbreviated values are cut, not rounded: 99999 is 99.999K and becomes 99.99K. Decimals that
    // are both zero are dropped, so 1001 gives 1K, while 1500 keeps 1.50K. Below a thousand the
    // decimal separator is a comma, above it a point.
    const std::pair<const char*, const char*> cases[] = {
        {"999", "999"},
        {"1000", "1K"},
        {"1001", "1K"},
        {"1010", "1.01K"},
        {"1500", "1.50K"},
        {"99999", "99.99K"},
        {"123456.78", "123.45K"},
        {"1234567", "1.23M"},
        {"1234567890", "1.23B"},
        {"1234567890123", "1.23T"},
        {"1000000000000000", "1Q"},
        {"1000000000000000000", "1KQ"},
        {"12.5", "12,5"},
        {"", "0"},
        {".5", "0,5"},
        {"-1500", "-1.50K"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(StringX::Format(in), out) << in;
}

TEST(StringX, SuffixesRepeatQ) {
    // The index counts groups of three digits. After Q at 5 the letters start over with a Q added:
    // 6 is KQ, 10 is QQ and 11 is KQQ.
    const char* expected[] = {"", "K", "M", "B", "T", "Q", "KQ", "MQ", "BQ", "TQ", "QQ", "KQQ"};
    for (int n = 0; n <= 11; ++n)
        EXPECT_EQ(StringX::GetSuffix(n), expected[n]) << n;
}

TEST(StringX, ToStringFormatedKeepsTwoDecimalsAtMost) {
    EXPECT_EQ(StringX::ToStringFormated(1500.0f), "1.50K");
    EXPECT_EQ(StringX::ToStringFormated(1234567), "1.23M");
    EXPECT_EQ(StringX::ToStringFormated(2000), "2K");
    EXPECT_EQ(StringX::ToStringFormated(12.5f), "12,5");
    EXPECT_EQ(StringX::ToStringFormated(0), "0");
    EXPECT_EQ(StringX::ToStringFormated(0.0f), "0");
    EXPECT_EQ(StringX::ToStringFormated(0.5), "0,5");
    // As a double, 1.005 lies slightly below its decimal value, so rounding the binary value
    // strictly would give 1 instead.
    EXPECT_EQ(StringX::ToStringFormated(1.005), "1,01");  // halves away from zero
    EXPECT_EQ(StringX::ToStringFormated(1.004f), "1");
    EXPECT_EQ(StringX::ToStringFormated(2.999), "3");
    // Rounding to two decimals comes first and gives 1000, which is then abbreviated.
    EXPECT_EQ(StringX::ToStringFormated(999.999), "1K");
    EXPECT_EQ(StringX::ToStringFormated(0.001f), "0");
    EXPECT_EQ(StringX::ToStringFormated(-1500.0), "-1.50K");
    EXPECT_EQ(StringX::ToStringFormated(int64_t(5000000000)), "5B");
    // 1e20 is 100 times 10^18, and 10^18 has six groups of three zeros, hence KQ.
    EXPECT_EQ(StringX::ToStringFormated(1e20), "100KQ");
}

TEST(StringX, SeparateThousandsGroupsByThree) {
    EXPECT_EQ(StringX::SeparateThousands(1234567, " "), "1 234 567");
    EXPECT_EQ(StringX::SeparateThousands(123456, ","), "123,456");
    EXPECT_EQ(StringX::SeparateThousands(12, " "), "12");
    EXPECT_EQ(StringX::SeparateThousands(0, " "), "0");
    // The minus sign does not count as a digit when grouping.
    EXPECT_EQ(StringX::SeparateThousands(-1234, "."), "-1.234");
}

TEST(ExtensionsText, FindAndClean) {
    EXPECT_EQ(::Extensions::Find("hello", "ll"), 2);
    EXPECT_EQ(::Extensions::Find("hello", ""), 0);
    EXPECT_EQ(::Extensions::Find("hello", "z"), -1);
    // The literal is split because a hex escape takes in every hex digit that follows, and c is
    // one. The same goes for the b further down.
    EXPECT_EQ(::Extensions::Clean("a\tb\x01"
                                  "c\n"),
              "abc");
    EXPECT_EQ(::Extensions::Clean("1 + 2 = 3 !"), "1 + 2 = 3 !");
    EXPECT_EQ(::Extensions::Clean("caf\xC3\xA9"), "caf\xC3\xA9");  // é is a letter
    EXPECT_EQ(::Extensions::Clean("e\xCC\x81"), "e");              // a combining mark
    EXPECT_EQ(::Extensions::Clean("a\xE2\x80\x8D"
                                  "b"),
              "ab");  // zero-width joiner
    EXPECT_EQ(::Extensions::Clean("\xF0\x9F\x98\x80\xFF"
                                  "x"),
              "\xF0\x9F\x98\x80x");  // a symbol; a bad byte
}

TEST_F(ExtensionsTest, HierarchyHelpers) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* a = SceneObject::Create("A", root->GetTransform());
    SceneObject* b = SceneObject::Create("B", root->GetTransform());
    SceneObject* deep = SceneObject::Create("Deep", a->GetTransform());
    SceneObject* other = SceneObject::Create("Other");
    // True when the second transform is the first or lies below it at any depth shown here;
    // siblings and null give false.
    EXPECT_TRUE(::Extensions::IsYourself(root->GetTransform(), &root->GetTransform()));
    EXPECT_TRUE(::Extensions::IsYourself(root->GetTransform(), &deep->GetTransform()));
    EXPECT_FALSE(::Extensions::IsYourself(a->GetTransform(), &b->GetTransform()));
    EXPECT_FALSE(::Extensions::IsYourself(root->GetTransform(), nullptr));

    // Direct children only: Deep sits under A and is not listed.
    EXPECT_EQ(TransformX::GetOnlyChildren(root->GetTransform()),
              (std::vector<Transform*>{&a->GetTransform(), &b->GetTransform()}));

    SceneObjectX::SetLayer(*root, 5, false);
    EXPECT_EQ(root->Layer(), 5);
    // Without the last argument set, the layer stays on the object itself; with it, the change
    // reaches grandchildren too.
    EXPECT_EQ(deep->Layer(), 0);
    SceneObjectX::SetLayer(*root, 7, true);
    EXPECT_EQ(deep->Layer(), 7);
    EXPECT_EQ(b->Layer(), 7);

    // Position and scale are set to other values first, so that the reset is visible.
    other->GetTransform().SetPosition(Vec3(5, 5, 5));
    other->GetTransform().SetLocalScale(Vec3(3));
    ::Extensions::SetParentAndReset(other->GetTransform(), &b->GetTransform());
    EXPECT_EQ(other->GetTransform().Parent(), &b->GetTransform());
    EXPECT_EQ(other->GetTransform().LocalPosition(), Vec3(0));
    EXPECT_EQ(other->GetTransform().LocalScale(), Vec3(1));

    // A Ref turns empty once its object is destroyed, where the plain pointers would dangle.
    Ref<SceneObject> refA = a, refB = b, refRoot = root;
    // The null result lets a caller assign it over its own pointer in the same statement.
    EXPECT_EQ(ObjectX::SafeDestroy(deep), nullptr);
    TransformX::SafeDestroyChildren(root->GetTransform(), true);
    EXPECT_TRUE(refA);  // at the end of the frame
    Step();
    EXPECT_FALSE(refA);
    EXPECT_FALSE(refB);
    EXPECT_TRUE(refRoot);
}

TEST(ColorX, DarkenAndOpacity) {
    const Color c(0.5f, 1.0f, 0.2f, 0.8f);
    // Darken scales alpha along with the colour, 0.8 to 0.4, whereas SetOpacity replaces alpha and
    // leaves the colour as it is.
    const Color d = ColorX::Darken(c, 0.5f);
    EXPECT_FLOAT_EQ(d.r, 0.25f);
    EXPECT_FLOAT_EQ(d.g, 0.5f);
    EXPECT_FLOAT_EQ(d.a, 0.4f);
    const Color o = ColorX::SetOpacity(c, 0.1f);
    EXPECT_FLOAT_EQ(o.r, 0.5f);
    EXPECT_FLOAT_EQ(o.a, 0.1f);
}

}  // namespace
}  // namespace ih::test
