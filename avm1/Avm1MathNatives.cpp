#include <chrono>
#include <cmath>
#include <limits>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Math.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

const char16_t* const Avm1Builtins::MathFunctionNames[MathFunctionCount] = {
    u"abs",  u"min",   u"max",    u"sin",   u"cos",  u"atan2", u"tan",  u"exp",  u"log",
    u"sqrt", u"round", u"random", u"floor", u"ceil", u"atan",  u"asin", u"acos", u"pow",
};
const char16_t* const Avm1Builtins::MathConstantNames[8] = {u"PI",    u"E",      u"LN2",   u"LN10",
                                                            u"LOG2E", u"LOG10E", u"SQRT2", u"SQRT1_2"};
const double Avm1Builtins::MathConstantValues[8] = {3.141592653589793,  2.718281828459045,  0.6931471805599453,
                                                    2.302585092994046,  1.4426950408889634, 0.4342944819032518,
                                                    1.4142135623730951, 0.7071067811865476};

namespace Avm1MathDetail {

double Operand(const std::vector<Avm1Value>& arguments, std::size_t index, Avm1Context* context) {
    if (index >= arguments.size()) return std::numeric_limits<double>::quiet_NaN();
    const Avm1Value& value = arguments[index];
    if (value.Type == Avm1ValueType::Boolean || value.IsNumber()) return value._number;
    return Avm1Value::ToNumber(value, context);
}

// splitmix64 over a per-context state, seeded once from the clock; 31-bit results.
uint32_t FallbackRandom(Avm1Context* context) {
    uint64_t& state = context->fallbackRandomState;
    if (state == 0) {
        state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1u;
    }
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z & 0x7FFFFFFFu);
}

double CompatiblePow(double x, double y) { return Avm1Math::LegacyPow(x, y); }

}  // namespace Avm1MathDetail

double Avm1Builtins::EvaluateMath(int32_t index, Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double x = Avm1MathDetail::Operand(arguments, 0, context);
    const double y = Avm1MathDetail::Operand(arguments, 1, context);
    const std::size_t count = arguments.size();
    const auto function = static_cast<MathFunction>(index);
    const int32_t swfVersion = context != nullptr ? context->RunningSwfVersion() : 7;
    const int32_t playerVersion = context != nullptr ? context->playerVersion : 32;
    if (swfVersion <= 6 && function != MathFunction::Random) {
        const bool twoOperands = function == MathFunction::Min || function == MathFunction::Max ||
                                 function == MathFunction::Atan2 || function == MathFunction::Pow;
        if (function == MathFunction::Pow && count == 1 && x == 1.0 && playerVersion > 10) return std::pow(x, nan);
        const bool bareMinMax = count == 0 && (function == MathFunction::Min || function == MathFunction::Max);
        if (!bareMinMax && (twoOperands ? count < 2 : count == 0)) return nan;
    }
    switch (function) {
    case MathFunction::Abs: return std::fabs(x);
    case MathFunction::Min:
        if (count == 0) return std::numeric_limits<double>::infinity();
        if (std::isnan(x) || std::isnan(y)) return nan;
        if (x < y || (x == y && std::signbit(x))) return x;
        return y;
    case MathFunction::Max:
        if (count == 0) return -std::numeric_limits<double>::infinity();
        if (std::isnan(x) || std::isnan(y)) return nan;
        if (x > y || (x == y && !std::signbit(x))) return x;
        return y;
    case MathFunction::Sin: return std::sin(x);
    case MathFunction::Cos: return std::cos(x);
    case MathFunction::Atan2: return std::atan2(x, y);
    case MathFunction::Tan: return std::tan(x);
    case MathFunction::Exp: return std::exp(x);
    case MathFunction::Log: return std::log(x);
    case MathFunction::Sqrt: return std::sqrt(x);
    case MathFunction::Round: return std::floor(x + 0.5);
    case MathFunction::Random: {
        const uint32_t bits = context == nullptr      ? 0u
                              : nextRandom != nullptr ? nextRandom(context)
                                                      : Avm1MathDetail::FallbackRandom(context);
        return static_cast<double>(bits & 0x7FFFFFFFu) * 4.656612873077393e-10;
    }
    case MathFunction::Floor: return std::floor(x);
    case MathFunction::Ceil: return std::ceil(x);
    case MathFunction::Atan: return std::atan(x);
    case MathFunction::Asin: return std::atan2(x, std::sqrt(1.0 - x * x));
    case MathFunction::Acos: return std::acos(x);
    case MathFunction::Pow:
        if (playerVersion > 10) return std::pow(x, y);
        if (std::isnan(y)) return nan;
        if (playerVersion < 10 && std::isinf(x) && y != 0.0) return nan;
        return Avm1MathDetail::CompatiblePow(x, y);
    }
    return nan;
}

Avm1Object* Avm1Builtins::InstallMath(Avm1Context* context) {
    Avm1Object* math = Avm1Object::Create();
    math->SetPrototype(context->GetObjectPrototype());
    for (int i = 0; i < 8; ++i) {
        math->SetMember(MathConstantNames[i], Avm1Value::Number(MathConstantValues[i]), context);
        math->SetMemberFlags(MathConstantNames[i], DontEnum, 0, context);
    }
    for (int32_t index = 0; index < MathFunctionCount; ++index) {
        AddNativeMethod(
            math, MathFunctionNames[index],
            [index](Avm1Context* callContext, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
                return Avm1Value::Number(EvaluateMath(index, callContext, arguments));
            },
            context);
    }
    math->SetMemberFlags(u"__proto__", ReadOnly, 0, context);
    context->GetGlobal()->SetMember(u"Math", Avm1Value::Object(math), context);
    return math;
}

}  // namespace Veltrane::Avm1
