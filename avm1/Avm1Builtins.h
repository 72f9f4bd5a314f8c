// Installers and natives of the ActionScript 1/2 core classes. Every native
// reads its receiver through a type check first: ASnative can put any native
// on any object, so a foreign receiver gets the class's "no value" answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

using Avm1Conversion = std::function<Avm1Value(Avm1Context*, const std::vector<Avm1Value>&)>;

class Avm1Builtins {
public:
    // Function indices of the Math evaluator, in installation order.
    enum class MathFunction : int32_t {
        Abs,
        Min,
        Max,
        Sin,
        Cos,
        Atan2,
        Tan,
        Exp,
        Log,
        Sqrt,
        Round,
        Random,
        Floor,
        Ceil,
        Atan,
        Asin,
        Acos,
        Pow,
    };
    static constexpr int32_t MathFunctionCount = 18;
    static const char16_t* const MathFunctionNames[MathFunctionCount];
    static const char16_t* const MathConstantNames[8];
    static const double MathConstantValues[8];

    // A native method visible in every SWF version and hidden from for-in.
    static Avm1Function* AddNativeMethod(Avm1Object* target, const std::u16string& name, Avm1NativeMethod native,
                                         Avm1Context* context);
    // The super-constructor native of a primitive class: converts, then
    // stores the result as the primitive value of the object being built.
    static Avm1NativeMethod SuperPrimitive(Avm1Conversion convert);

    static double EvaluateMath(int32_t index, Avm1Context* context, const std::vector<Avm1Value>& arguments);
    static Avm1Object* InstallMath(Avm1Context* context);
    static Avm1Function* InstallNumber(Avm1Context* context);
    static Avm1Function* InstallBoolean(Avm1Context* context);
    static Avm1Function* InstallString(Avm1Context* context);
    static const char16_t* const StringMethodNames[13];

    static Avm1Value NumberConversion(Avm1Context* context, const std::vector<Avm1Value>& arguments);
    static Avm1Value BooleanConversion(Avm1Context* context, const std::vector<Avm1Value>& arguments);
    static bool Truth(const Avm1Value& value, Avm1Context* context);
    // The primitive of `self` when it has type `type` (directly or through a wrapper).
    static bool TryGetPrimitive(const Avm1Value& self, Avm1ValueType type, Avm1Value& primitive);
    static std::u16string NumberToText(double number, Avm1Context* context, const std::vector<Avm1Value>& arguments);
    static std::u16string IntegerToRadixText(double number, int32_t radix);
    static Avm1Value StringConversion(Avm1Context* context, const std::vector<Avm1Value>& arguments);
    static Avm1Value FromCharCode(const std::vector<Avm1Value>& arguments, Avm1Context* context);
    // The String.prototype native of that name; lengths and indices are
    // worked in 64 bits, so texts near 2^31 units cannot overflow them.
    static Avm1Value StringMethod(int32_t index, Avm1Context* context, const Avm1Value& self,
                                  const std::vector<Avm1Value>& arguments);

    // --- Function ---
    // Most arguments apply passes; a longer array-like is refused with
    // InvalidOperationException instead of a 48 GiB argument vector.
    static constexpr int64_t MaxApplyArguments = int64_t{1} << 20;
    static Avm1Function* InstallFunction(Avm1Context* context);
    // Objects as they are; primitives wrapped through _global's Number,
    // String or Boolean; null when there is nothing to wrap with.
    static Avm1Object* ToObject(const Avm1Value& value, Avm1Context* context);
    static Avm1Value CallNative(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments);
    static Avm1Value ApplyNative(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments);

    // --- Array ---
    static constexpr int32_t CaseInsensitive = 1, Descending = 2, UniqueSort = 4, ReturnIndexedArray = 8, Numeric = 16;
    // Most elements one array-like native reads, copies or writes; a script
    // setting "length" near 2^31 gets InvalidOperationException instead of a
    // multi-gigabyte buffer or a loop that outlives the script time-out.
    static constexpr int64_t MaxArrayLikeWork = int64_t{1} << 24;
    // The same for objects other than arrays, whose elements are named
    // members (a lookup and a name each).
    static constexpr int64_t MaxObjectArrayLikeWork = int64_t{1} << 20;
    // Throws InvalidOperationException when `count` elements of `object` exceed the cap.
    static void CheckArrayLikeWork(const Avm1Object* object, int64_t count);
    // Comparisons the comparator-less sort makes with the player's quicksort
    // before it finishes the remaining ranges with a merge sort.
    static constexpr int64_t MinSortComparisonBudget = 1 << 20;
    static const char16_t* const ArrayMethodNames[12];
    static Avm1Function* InstallArray(Avm1Context* context);
    static int32_t ArrayLikeGetLength(Avm1Object* object, Avm1Context* context);
    static void ArrayLikeSetLength(Avm1Object* object, int32_t length, Avm1Context* context);
    static Avm1Value ArrayLikeElement(Avm1Object* object, int32_t index, Avm1Context* context);
    static void ArrayLikeSetElement(Avm1Object* object, int32_t index, const Avm1Value& value, Avm1Context* context);
    static void ArrayLikeDeleteElement(Avm1Object* object, int32_t index, Avm1Context* context);
    static std::u16string ArrayLikeJoin(Avm1Object* object, const std::u16string& separator, Avm1Context* context);
    static Avm1Value ArrayMethod(int32_t index, Avm1Context* context, const Avm1Value& self,
                                 const std::vector<Avm1Value>& arguments);
    static int32_t CompareSortValues(const Avm1Value& a, const Avm1Value& b, int32_t options, Avm1Context* context);
    static Avm1Value SortArrayLike(Avm1Object* object, const std::vector<Avm1Value>& arguments, Avm1Context* context);

    // "<platform> <player version>,0,0,0": getVersion, $version and
    // System.capabilities.version.
    static std::u16string GetVersionString(const Avm1Context* context);
    // The capability services' three-letter platform code; "LNX" until the
    // runtime installs its own.
    static inline const char16_t* (*platformCode)() = nullptr;

    // The interpreter's compatible power function for player versions 10 and
    // below; std::pow until the interpreter installs it.
    static inline double (*powCompat)(double base, double exponent) = nullptr;
    // The runtime's Flash-compatible random source (31-bit results); a
    // per-context generator until the runtime installs it.
    static inline uint32_t (*nextRandom)(Avm1Context* context) = nullptr;
};

}  // namespace Veltrane::Avm1
