/*
 * Pins down the formula language and the evaluator's cache of parsed formulas. A table of formulas
 * runs through one evaluator that keeps nothing and one that keeps its parses, and both must
 * agree. Further tests repeat at several cache capacities to show that the cache holds only the
 * parse: names are resolved and random numbers drawn at each evaluation. Variables come from a
 * resolver passed to Evaluate, and a formula that fails gives 0.
 */
#include "platform/expr/Formula.hpp"
#include "platform/scene/Engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace ih::test {
namespace {

constexpr double PI = std::numbers::pi;

// Level is 3; a few names with the language's other name characters.
double Lookup(std::string_view name) {
    if (name == "Level") return 3;
    if (name == "\xC2\xA7x") return 2;  // §x
    if (name == "$y") return 5;
    if (name == "Stat_1") return 7;
    // Unknown names count as 0 and are no failure: "unknown + 1" gives 1, where a failed formula
    // would give 0.
    return 0;
}

struct Case {
    const char* formula;
    double expected;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its formula.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << '"' << c.formula << '"';
}

// Some rows rest on rules that are easy to miss. The leading minus applies after the power, so "-2
// ^ 2" is -(2 ^ 2) = -4. A missing argument counts as 0, so "min(5)" is min(5, 0) = 0 and
// "atan2(1)" is atan2(1, 0) = PI / 2. Extra arguments are ignored, so "min(1, 2, -7)" is 1. Halves
// round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Results that are not finite become 0.
const Case CASES[] = {
    // precedence
    {"1 + 2 * 3", 7},
    {"(1 + 2) * 3", 9},
    {"2 * 3 ^ 2", 18},
    {"10 - 4 / 2", 8},
    {"2 ^ 2 * 3", 12},
    // grouping: left to right, ^ right to left
    {"8 - 3 - 2", 3},
    {"8 / 4 / 2", 1},
    {"2 ^ 3 ^ 2", 512},
    {"(2 ^ 3) ^ 2", 64},
    // the leading minus binds like subtraction
    {"-2 ^ 2", -4},
    {"(-2) ^ 2", 4},
    {"-3 * 2 ^ 2", -12},
    {"-Level", -3},
    {"2 * -3", -6},
    {"2 - -2", 4},
    {"2 ^ -1", 0.5},
    // numbers and white space
    {"1.5 * 2", 3},
    {".5 + 1", 1.5},
    {"Level^2", 9},
    {" Level\t^ 2 \n", 9},
    {"Level ^ 2", 9},
    // constants, case-sensitive
    {"PI", PI},
    {"2 * PI", 2 * PI},
    {"e", std::numbers::e},
    {"pi", 0},
    {"E + 1", 1},
    // functions
    {"sqrt(16)", 4},
    {"sqrt()", 0},
    {"sqrt( )", 0},
    {"sqrt(16, 4)", 4},
    {"sqrt (16)", 4},
    {"abs(-3)", 3},
    {"ln(e)", 1},
    {"floor(2.7)", 2},
    {"floor(-2.5)", -3},
    {"ceiling(2.1)", 3},
    {"round(2.5)", 2},
    {"round(3.5)", 4},
    {"round(-2.5)", -2},
    {"round(2.6)", 3},
    {"round(-0.4)", 0},
    {"sin(0)", 0},
    {"cos(0)", 1},
    {"tan(0)", 0},
    {"asin(1)", PI / 2},
    {"acos(1)", 0},
    {"atan(1)", PI / 4},
    {"atan2(1, 1)", PI / 4},
    {"atan2(1)", PI / 2},
    {"min(3, 5)", 3},
    {"max(3, 5)", 5},
    {"min(5)", 0},
    {"max(-5)", 0},
    {"max()", 0},
    {"min(1, 2, -7)", 1},
    {"max(Level, 10) + min(Level, 10)", 13},
    {"2 * sqrt(Level + 1) ^ 2", 8},
    // variables
    {"Level * 2", 6},
    {"unknown + 1", 1},
    {"\xC2\xA7x * $y", 10},
    {"Stat_1 - Level", 4},
    {"sqrt", 0},  // a function's name alone is a variable nobody knows
    // failures give 0
    {"", 0},
    {"   ", 0},
    {"(1 + 2", 0},
    {"1 + 2)", 0},
    {"()", 0},
    {"1 +", 0},
    {"* 2", 0},
    {"2 3", 0},
    {"1, 2", 0},
    {"1e3", 0},
    {"2x", 0},
    {"_x + 1", 0},
    {"1 < 2", 0},
    {"1 ? 2 : 3", 0},
    {"Level = 3", 0},
    {"1 # 2", 0},
    {"\"a\"", 0},
    {"\xC3\xA9 + 1", 0},  // é
    {"ceil(2.1)", 0},     // not one of the functions
    {"Level(2)", 0},
    {"1 / 0", 0},  // not a finite number
    {"sqrt(-1)", 0},
    {"--2", 0},
};

class FormulaLanguage : public ::testing::TestWithParam<Case> {};

TEST_P(FormulaLanguage, ParsedEveryTimeAndKeptGiveTheSameValue) {
    const Case& c = GetParam();
    // A capacity of 0 makes this evaluator parse the text at each call.
    FormulaEvaluator once(0);
    FormulaEvaluator kept;
    const double fresh = once.Evaluate(c.formula, Lookup);
    EXPECT_NEAR(fresh, c.expected, 1e-12);
    // Compared exactly, unlike the table value: the same formula must run the same arithmetic
    // whether its parse is kept or not.
    EXPECT_EQ(kept.Evaluate(c.formula, Lookup), fresh);
    EXPECT_EQ(kept.Evaluate(c.formula, Lookup), fresh);  // from the kept parse
}

INSTANTIATE_TEST_SUITE_P(Cases, FormulaLanguage, ::testing::ValuesIn(CASES));

// The parameter is the cache capacity, so each of these tests runs without a cache, with a tiny
// one and with a roomy one.
class FormulaEvaluation : public ::testing::TestWithParam<size_t> {
protected:
    FormulaEvaluator evaluator{GetParam()};
};

TEST_P(FormulaEvaluation, AsksForEachNameOnceInOrderOfFirstAppearance) {
    std::vector<std::string> asked;
    auto record = [&](std::string_view name) {
        asked.emplace_back(name);
        return 1.0;
    };
    // With each name at 1 the sum is 1 + 1 - PI + 1 + e. Constants and function names never reach
    // the resolver, and b is asked for once though it appears twice.
    EXPECT_EQ(evaluator.Evaluate("b + a * b - PI + sqrt(c) + e", record), 3 - PI + std::numbers::e);
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a", "c"}));
    asked.clear();
    // The second run may use the kept parse but must ask for the names again.
    EXPECT_EQ(evaluator.Evaluate("b + a * b - PI + sqrt(c) + e", record), 3 - PI + std::numbers::e);
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_P(FormulaEvaluation, TakesFreshValuesEveryTime) {
    for (double level : {1.0, 2.0, 5.0, 100.0})
        EXPECT_EQ(evaluator.Evaluate("Level ^ 2", [&](std::string_view) { return level; }),
                  level * level);
}

TEST_P(FormulaEvaluation, AResolverMayEvaluateFormulasItself) {
    // "x" of depth n is the same formula one level down: 1 + 1 + ... + 1.
    std::function<double(int)> depth = [&](int n) -> double {
        // The resolver calls the same evaluator while the outer evaluation is still under way, so
        // an inner call must not disturb its values or drop a parse in use. The term "y * 0" adds
        // nothing to the sum; it is there to make the resolver evaluate a different formula as
        // well.
        return evaluator.Evaluate("x + 1 + y * 0", [&, n](std::string_view name) {
            if (name == "x") return n > 0 ? depth(n - 1) : 0.0;
            return evaluator.Evaluate("Level * 0 + 5", {});
        });
    };
    // Depth 0 gives 0 + 1 = 1 and each level adds 1, so depth 5 gives 6.
    EXPECT_EQ(depth(5), 6.0);
}

TEST_P(FormulaEvaluation, RndDrawsFromTheSharedGeneratorInItsRanges) {
    Engine engine(EngineConfig{42});
    std::vector<double> first;
    for (int i = 0; i < 200; ++i) {
        const double a = evaluator.Evaluate("rnd()");
        const double b = evaluator.Evaluate("rnd(10)");
        const double c = evaluator.Evaluate("rnd(5, 6)");
        // Three arguments match no range form and behave like none: the result lies from 0 up to,
        // but not including, 1.
        const double d = evaluator.Evaluate("rnd(1, 2, 3)");
        EXPECT_GE(a, 0);
        EXPECT_LT(a, 1);
        EXPECT_GE(b, 0);
        EXPECT_LT(b, 10);
        EXPECT_GE(c, 5);
        EXPECT_LT(c, 6);
        EXPECT_GE(d, 0);
        EXPECT_LT(d, 1);
        first.push_back(a);
    }
    EXPECT_NE(first[0], first[1]);  // drawn at every evaluation, never folded
    engine.Random().seed(42);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(evaluator.Evaluate("rnd()"), first[i]);
        // These results are not needed, but the draws are: they keep the generator in step with
        // the first loop, so that the next "rnd()" repeats its value.
        evaluator.Evaluate("rnd(10)");
        evaluator.Evaluate("rnd(5, 6)");
        evaluator.Evaluate("rnd(1, 2, 3)");
    }
}

INSTANTIATE_TEST_SUITE_P(CacheCapacity, FormulaEvaluation,
                         ::testing::Values(size_t(0), size_t(2), size_t(256)),
                         [](const auto& info) { return "Capacity" + std::to_string(info.param); });

TEST(FormulaCache, KeepsAtMostItsCapacity) {
    FormulaEvaluator evaluator(2);
    EXPECT_EQ(evaluator.Evaluate("1 + 1"), 2);
    EXPECT_EQ(evaluator.Evaluate("2 + 2"), 4);
    EXPECT_EQ(evaluator.CachedCount(), 2u);
    // A third formula exceeds the capacity of 2. Only the upper bound is checked afterwards, which
    // leaves open how many entries are dropped.
    EXPECT_EQ(evaluator.Evaluate("3 + 3"), 6);
    EXPECT_LE(evaluator.CachedCount(), 2u);
    EXPECT_EQ(evaluator.Evaluate("1 + 1"), 2);
    // Lowering the capacity empties the cache at once, and later evaluations store nothing.
    evaluator.SetCacheCapacity(0);
    EXPECT_EQ(evaluator.CachedCount(), 0u);
    EXPECT_EQ(evaluator.Evaluate("1 + 1"), 2);
    EXPECT_EQ(evaluator.CachedCount(), 0u);
}

}  // namespace
}  // namespace ih::test
