#include "platform/expr/Formula.hpp"

#include "platform/math/Random.hpp"
#include "platform/scene/Engine.hpp"

#include <muParserBase.h>

#include <charconv>
#include <cmath>
#include <deque>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace ih {
namespace {

// --- the language's functions ------------------------------------------------------------

double First(const double* a, int n) {
    return n > 0 ? a[0] : 0.0;
}
double Second(const double* a, int n) {
    return n > 1 ? a[1] : 0.0;
}

double Sqrt(const double* a, int n) {
    return std::sqrt(First(a, n));
}
double Abs(const double* a, int n) {
    return std::fabs(First(a, n));
}
double Ln(const double* a, int n) {
    return std::log(First(a, n));
}
double Floor(const double* a, int n) {
    return std::floor(First(a, n));
}
double Ceiling(const double* a, int n) {
    return std::ceil(First(a, n));
}
double Round(const double* a, int n) {
    const double x = First(a, n);
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);  // halves to even
    return std::round(x);
}
double Sin(const double* a, int n) {
    return std::sin(First(a, n));
}
double Cos(const double* a, int n) {
    return std::cos(First(a, n));
}
double Tan(const double* a, int n) {
    return std::tan(First(a, n));
}
double Asin(const double* a, int n) {
    return std::asin(First(a, n));
}
double Acos(const double* a, int n) {
    return std::acos(First(a, n));
}
double Atan(const double* a, int n) {
    return std::atan(First(a, n));
}
double Atan2(const double* a, int n) {
    return std::atan2(First(a, n), Second(a, n));
}
double Min(const double* a, int n) {
    return std::min(First(a, n), Second(a, n));
}
double Max(const double* a, int n) {
    return std::max(First(a, n), Second(a, n));
}

// [0, 1) from the shared generator (whose draws include 1).
double Uniform01() {
    float v;
    do
        v = Random::Value();
    while (v >= 1.0f);
    return double(v);
}
double Rnd(const double* a, int n) {
    const double u = Uniform01();
    if (n == 1) return a[0] * u;
    if (n == 2) return a[0] + (a[1] - a[0]) * u;
    return u;
}

struct FunctionDef {
    const char* name;
    mu::multfun_type fn;
};
constexpr FunctionDef FUNCTIONS[] = {
    {"sqrt", Sqrt},   {"abs", Abs},   {"ln", Ln},       {"floor", Floor}, {"ceiling", Ceiling},
    {"round", Round}, {"sin", Sin},   {"cos", Cos},     {"tan", Tan},     {"asin", Asin},
    {"acos", Acos},   {"atan", Atan}, {"atan2", Atan2}, {"min", Min},     {"max", Max},
};
constexpr const char* RANDOM_FUNCTION = "rnd";

double Add(double a, double b) {
    return a + b;
}
double Subtract(double a, double b) {
    return a - b;
}
double Multiply(double a, double b) {
    return a * b;
}
double Divide(double a, double b) {
    return a / b;
}
double Power(double a, double b) {
    return std::pow(a, b);
}
double Negate(double a) {
    return -a;
}

// Decimal notation only: digits with an optional fraction, or a fraction alone.
int ReadDecimal(const char* s, int* pos, double* value) {
    const char* p = s;
    while (*p >= '0' && *p <= '9')
        ++p;
    bool digits = p != s;
    if (*p == '.') {
        const char* f = ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        digits = digits || p != f;
    }
    if (!digits) return 0;
    double v = 0;
    auto res = std::from_chars(s, p, v);
    if (res.ec != std::errc() || res.ptr != p) return 0;
    *value = v;
    *pos += int(p - s);
    return 1;
}

// muparser with the language's operator table: its built-in operators (comparisons,
// logic, assignment) are off and the five arithmetic operators are defined here, with
// ^ grouping to the right and the sign binding looser than ^.
class FormulaParser final : public mu::ParserBase {
public:
    FormulaParser() {
        AddValIdent(ReadDecimal);
        InitCharSets();
        InitFun();
        InitConst();
        InitOprt();
    }

protected:
    void InitCharSets() override {
        DefineNameChars(
            "0123456789_$\xC2\xA7"
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        DefineOprtChars("+-*/^");
        DefineInfixOprtChars("-");
    }
    void InitFun() override {
        for (const FunctionDef& f : FUNCTIONS)
            DefineFun(f.name, f.fn);
        DefineFun(RANDOM_FUNCTION, Rnd, false);  // never folded into a constant
    }
    void InitConst() override {
        DefineConst("PI", std::numbers::pi);
        DefineConst("e", std::numbers::e);
    }
    void InitOprt() override {
        EnableBuiltInOprt(false);
        DefineOprt("+", Add, mu::prADD_SUB, mu::oaLEFT, true);
        DefineOprt("-", Subtract, mu::prADD_SUB, mu::oaLEFT, true);
        DefineOprt("*", Multiply, mu::prMUL_DIV, mu::oaLEFT, true);
        DefineOprt("/", Divide, mu::prMUL_DIV, mu::oaLEFT, true);
        DefineOprt("^", Power, mu::prPOW, mu::oaRIGHT, true);
        DefineInfixOprt("-", Negate, mu::prINFIX);
    }
};

// --- rewriting into what muparser reads --------------------------------------------------

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Length of a name character at s[i] ("§" is two bytes), 0 when there is none.
size_t NameCharAt(std::string_view s, size_t i, bool first) {
    const char c = s[i];
    if (IsLetter(c) || c == '$') return 1;
    if (!first && (IsDigit(c) || c == '_')) return 1;
    if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA7') return 2;
    return 0;
}
bool IsFunctionName(std::string_view name) {
    if (name == RANDOM_FUNCTION) return true;
    for (const FunctionDef& f : FUNCTIONS)
        if (name == f.name) return true;
    return false;
}

// Checks the characters and rewrites what muparser cannot read as the language means it:
// white space between a function's name and its bracket is dropped, and an empty argument
// list gets its meaning spelled out ("sqrt()" → "sqrt(0)"; "rnd()" → "rnd(0,0,0)", which
// draws from [0, 1) as every call with more than two arguments does). False: the formula
// holds a character outside the language.
bool Rewrite(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size() + 8);
    size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (size_t len = NameCharAt(in, i, true)) {
            const size_t start = i;
            i += len;
            while (i < in.size() && (len = NameCharAt(in, i, false)))
                i += len;
            const std::string_view name = in.substr(start, i - start);
            out.append(name);
            if (!IsFunctionName(name)) continue;
            size_t j = i;
            while (j < in.size() && IsSpace(in[j]))
                ++j;
            if (j == in.size() || in[j] != '(') continue;
            out.push_back('(');
            i = j + 1;
            size_t k = i;
            while (k < in.size() && IsSpace(in[k]))
                ++k;
            if (k < in.size() && in[k] == ')') out.append(name == RANDOM_FUNCTION ? "0,0,0" : "0");
            continue;
        }
        if (IsDigit(c) || c == '.' || c == '+' || c == '-' || c == '*' || c == '/' || c == '^' ||
            c == '(' || c == ')' || c == ',') {
            out.push_back(c);
        } else if (IsSpace(c)) {
            out.push_back(' ');
        } else {
            return false;  // includes "_" at the start of a name and every other character
        }
        ++i;
    }
    return true;
}

// --- compiled formulas -------------------------------------------------------------------

struct Compiled {
    std::unique_ptr<FormulaParser> parser;  // none: the formula does not parse
    std::vector<std::string> names;         // variables in order of first appearance
    std::deque<double> slots;               // their values; addresses stay put
};

struct FactoryContext {
    Compiled* target;
    const FormulaVariables* resolve;  // none: variables start at 0
};

double* CreateVariable(const char* name, void* data) {
    auto* ctx = static_cast<FactoryContext*>(data);
    ctx->target->names.emplace_back(name);
    ctx->target->slots.push_back(ctx->resolve ? (*ctx->resolve)(name) : 0.0);
    return &ctx->target->slots.back();
}

double Checked(const FormulaParser& parser, double value) {
    if (parser.GetNumResults() != 1 || !std::isfinite(value))
        return 0.0;  // "1, 2" is not a formula
    return value;
}

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

struct FormulaEvaluator::Impl {
    std::unordered_map<std::string, std::shared_ptr<Compiled>, StringHash, std::equal_to<>> cache;
    std::vector<std::unique_ptr<FormulaParser>> spare;  // parsers for one-off evaluations

    std::unique_ptr<FormulaParser> Acquire() {
        if (spare.empty()) return std::make_unique<FormulaParser>();
        auto p = std::move(spare.back());
        spare.pop_back();
        p->ClearVar();
        return p;
    }

    // Parses once; variables are resolved while parsing when `resolve` is given.
    bool Parse(std::string_view formula, Compiled& c, FactoryContext& ctx) {
        std::string text;
        if (!Rewrite(formula, text)) return false;
        c.parser = Acquire();
        c.parser->SetVarFactory(CreateVariable, &ctx);
        c.parser->SetExpr(text);
        return true;
    }

    std::shared_ptr<Compiled> Compile(std::string_view formula) {
        auto c = std::make_shared<Compiled>();
        FactoryContext ctx{c.get(), nullptr};
        try {
            if (Parse(formula, *c, ctx)) {
                c->parser->GetUsedVar();  // parses and creates the variables
                c->parser->SetVarFactory(nullptr, nullptr);
            }
        } catch (...) {
            c->parser.reset();
            c->names.clear();
            c->slots.clear();
        }
        return c;
    }

    double EvaluateOnce(std::string_view formula, const FormulaVariables& variables) {
        Compiled c;
        FactoryContext ctx{&c, &variables};
        double result = 0.0;
        try {
            if (Parse(formula, c, ctx)) result = Checked(*c.parser, c.parser->Eval());
        } catch (...) {
            result = 0.0;
        }
        if (c.parser) {
            c.parser->SetVarFactory(nullptr, nullptr);
            spare.push_back(std::move(c.parser));
        }
        return result;
    }

    double EvaluateCompiled(Compiled& c, const FormulaVariables& variables) {
        if (!c.parser) return 0.0;
        // Resolve every value before writing any: a resolver may evaluate this same formula.
        constexpr size_t INLINE = 16;
        double inlineValues[INLINE];
        std::vector<double> heapValues;
        double* values = inlineValues;
        if (c.names.size() > INLINE) {
            heapValues.resize(c.names.size());
            values = heapValues.data();
        }
        for (size_t i = 0; i < c.names.size(); ++i)
            values[i] = variables(c.names[i]);
        for (size_t i = 0; i < c.names.size(); ++i)
            c.slots[i] = values[i];
        try {
            return Checked(*c.parser, c.parser->Eval());
        } catch (...) {
            return 0.0;
        }
    }
};

FormulaEvaluator::FormulaEvaluator(size_t cacheCapacity)
    : _impl(std::make_unique<Impl>()), _capacity(cacheCapacity) {}

FormulaEvaluator::~FormulaEvaluator() = default;

namespace {
// The shared evaluator and its cache belong to the running engine.
struct FormulaState final : EngineService {
    FormulaEvaluator evaluator;
};
}  // namespace

FormulaEvaluator& FormulaEvaluator::Shared() {
    return Engine::Current().GetService<FormulaState>().evaluator;
}

double FormulaEvaluator::Evaluate(std::string_view formula, FormulaVariables variables) {
    if (_capacity == 0) return _impl->EvaluateOnce(formula, variables);
    std::shared_ptr<Compiled> c;  // held: a nested evaluation may empty the cache
    if (auto it = _impl->cache.find(formula); it != _impl->cache.end()) {
        c = it->second;
    } else {
        c = _impl->Compile(formula);
        if (_impl->cache.size() >= _capacity) _impl->cache.clear();
        _impl->cache.emplace(std::string(formula), c);
    }
    return _impl->EvaluateCompiled(*c, variables);
}

void FormulaEvaluator::SetCacheCapacity(size_t capacity) {
    _capacity = capacity;
    if (_impl->cache.size() > capacity) _impl->cache.clear();
}

size_t FormulaEvaluator::CachedCount() const {
    return _impl->cache.size();
}

double EvaluateFormula(std::string_view formula, FormulaVariables variables) {
    if (Engine::TryCurrent()) return FormulaEvaluator::Shared().Evaluate(formula, variables);
    FormulaEvaluator once(0);  // no engine: nothing to keep the parse in
    return once.Evaluate(formula, variables);
}

}  // namespace ih
