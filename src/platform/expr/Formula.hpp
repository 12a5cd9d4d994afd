// The stat formula language: arithmetic on 64-bit floats over named values.
//
//   ih::EvaluateFormula("Level ^ 2", [&](std::string_view name) { return name == "Level" ? 3.0 :
//   0.0; });
//
// Language:
//   numbers      decimal notation only ("12", "1.5", ".5"; no exponent: "1e3" does not parse)
//   operators    + - * / ^, loosest to tightest: + -, * /, ^. + - * / group left to right,
//                ^ right to left (2 ^ 3 ^ 2 is 512). A leading - negates the term after it,
//                binding like subtraction (-2 ^ 2 is -4). Parentheses group.
//   constants    PI, e (case-sensitive)
//   functions    sqrt abs ln floor ceiling round sin cos tan asin acos atan: their first
//                argument (0 when called with none; extra arguments are ignored); round
//                sends halves to the even neighbour. atan2(y, x), min(a, b), max(a, b):
//                a missing argument counts as 0. rnd(): [0, 1); rnd(m): [0, m);
//                rnd(a, b): [a, b); more than two arguments: [0, 1). rnd draws from the
//                shared random generator.
//   names        start with a letter, "§" or "$"; then letters, digits, "_", "§", "$".
//                Case-sensitive. Every name that is not a constant or a function is a
//                variable, resolved through the caller; names nobody knows are 0.
//   white space  ignored between tokens
//
// Any failure (a syntax error, an unclosed bracket, a character outside the language, a
// result that is not a finite number) gives 0 and logs nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>

namespace ih {

// A non-owning view of a callable `double(std::string_view name)` that gives each
// variable's value. Valid for the call it is passed to.
class FormulaVariables {
public:
    using Function = double (*)(std::string_view name);

    FormulaVariables() = default;
    FormulaVariables(Function f) : _function(f) {}
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FormulaVariables> && !std::is_function_v<F> &&
             std::is_invocable_r_v<double, const F&, std::string_view>) FormulaVariables(const F& f)
        : _target(&f), _call([](const void* t, std::string_view n) -> double {
              return (*static_cast<const F*>(t))(n);
          }) {}

    double operator()(std::string_view name) const {
        if (_call) return _call(_target, name);
        return _function ? _function(name) : 0.0;
    }

private:
    const void* _target = nullptr;
    double (*_call)(const void*, std::string_view) = nullptr;
    Function _function = nullptr;
};

// Parses and evaluates formulas. Parsed formulas are kept (up to the cache capacity) and
// re-evaluated with fresh variable values, which gives exactly the results of parsing
// again. Re-entrant: a variable's resolver may evaluate other formulas. Main thread only.
class FormulaEvaluator {
public:
    static constexpr size_t DEFAULT_CACHE_CAPACITY = 256;

    explicit FormulaEvaluator(size_t cacheCapacity = DEFAULT_CACHE_CAPACITY);
    ~FormulaEvaluator();
    FormulaEvaluator(const FormulaEvaluator&) = delete;
    FormulaEvaluator& operator=(const FormulaEvaluator&) = delete;

    // The evaluator the game shares (the stats use it): the running engine's, so a new
    // engine starts with an empty cache. Needs an engine.
    static FormulaEvaluator& Shared();

    // The value of `formula`, or 0 when it does not parse or does not give a finite number.
    // `variables` is asked once per distinct variable name, in order of first appearance,
    // before the formula is evaluated.
    double Evaluate(std::string_view formula, FormulaVariables variables = {});

    // 0: parse at every evaluation. Shrinking drops what is kept.
    void SetCacheCapacity(size_t capacity);
    size_t CacheCapacity() const { return _capacity; }
    size_t CachedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    size_t _capacity;
};

// FormulaEvaluator::Shared().Evaluate(formula, variables); without an engine, a parse kept
// for this call only.
double EvaluateFormula(std::string_view formula, FormulaVariables variables = {});

}  // namespace ih
