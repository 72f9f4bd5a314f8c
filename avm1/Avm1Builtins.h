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
    static Avm1Value SortOnArrayLike(Avm1Object* object, const std::vector<Avm1Value>& arguments, Avm1Context* context);
    static int32_t CompareSortValues(const Avm1Value& a, const Avm1Value& b, int32_t options, Avm1Context* context);
    static Avm1Value SortArrayLike(Avm1Object* object, const std::vector<Avm1Value>& arguments, Avm1Context* context);

    // --- Install helpers ---
    // A native function named `name` whose __proto__ is the set's Function.prototype.
    static Avm1Function* CreateNativeFunction(const std::u16string& name, Avm1NativeMethod native,
                                              Avm1Context* context);
    // AddNativeMethod with a version gate (6 and above; smaller numbers give none).
    static Avm1Function* AddNativeMethod(Avm1Object* target, const std::u16string& name, Avm1NativeMethod native,
                                         Avm1Context* context, int32_t minVersion);
    // The owner's own object member `name`, or a new hidden plain object stored there.
    static Avm1Object* EnsureObjectMember(Avm1Object* owner, const std::u16string& name, Avm1Context* context);
    // A plain object below `parent` holding `function` as its hidden
    // constructor, stored as the function's hidden prototype.
    static Avm1Object* AttachPrototype(Avm1Function* function, Avm1Object* parent, Avm1Context* context);
    // A new object whose __proto__ is the set's Object.prototype.
    static Avm1Object* CreatePlainObject(Avm1Context* context);
    // Exactly a function object (not a subclass such as a display wrapper).
    static Avm1Function* AsExactFunction(const Avm1Value& value);
    // The text of a value: strings as they are, others through ToString.
    static std::u16string Text(const Avm1Value& value, Avm1Context* context);
    // A boolean or number as stored, others through ToNumber.
    static double NumberOf(const Avm1Value& value, Avm1Context* context);
    // The truth of an assigned value by the running SWF version.
    static bool ToBoolean(const Avm1Value& value, int32_t swfVersion);

    // --- Object ---
    static void InstallObject(Avm1Context* context);
    // True when `new Object(v)` yields undefined (older players with the
    // global wrapper class of v's type replaced).
    static bool ObjectConstructFilter(Avm1Context* context, const std::vector<Avm1Value>& arguments);
    static const char16_t* const ObjectMethodNames[10];

    // --- AsBroadcaster ---
    // Listeners one broadcast or removeListener reads at most: a script-set
    // _listeners.length near 2^31 ends there instead of allocating gigabytes
    // inside native event dispatch.
    static constexpr int32_t MaxBroadcastListeners = 1 << 16;
    static void InstallAsBroadcaster(Avm1Context* context);
    static void EnsureBroadcasterFunctions(Avm1Context* context);
    static void InitializeBroadcaster(Avm1Object* object, Avm1Context* context, bool force);
    static void GateBroadcasterMembers(Avm1Object* object, Avm1Context* context);
    // Makes the object its own first listener.
    static void EnsureSelfListener(Avm1Object* object, Avm1Context* context);
    // False for an empty name; otherwise BroadcastToListeners.
    static bool BroadcastMessage(Avm1Object* broadcaster, const std::u16string& eventName, Avm1Context* context,
                                 const std::vector<Avm1Value>& arguments);
    static bool BroadcastToListeners(Avm1Object* broadcaster, const std::u16string& eventName, Avm1Context* context,
                                     Avm1Object* excluded, const std::vector<Avm1Value>& arguments);
    static Avm1Object* PrimitiveToObject(const Avm1Value& value, Avm1Context* context);
    // "length" through the prototype chain, truncated, 0..2147483647.
    static int32_t ArrayLikeLength(Avm1Object* object, Avm1Context* context);

    // --- Global functions ---
    static void InstallGlobalFunctions(Avm1Context* context);
    static const char16_t* const GlobalHiddenNames[7];
    static const char16_t* const GlobalFunctionNames[15];
    static Avm1Value ParseInt(const std::vector<Avm1Value>& arguments, Avm1Context* context);
    static double ParseFloatText(const std::u16string& text);
    static std::u16string EscapeText(const std::u16string& text);
    static std::u16string UnescapeText(const std::u16string& text);
    static void SetPropFlags(const std::vector<Avm1Value>& arguments, Avm1Context* context);
    // Closes the set: constructor links between every global class and its prototype.
    static void LinkConstructors(Avm1Context* context);

    // --- System, Accessibility, ExternalInterface ---
    static void InstallSystem(Avm1Context* context);
    static void InstallAccessibility(Avm1Context* context);
    static void InstallExternalInterface(Avm1Context* context);
    static void InstallExternalInterfaceHelpers(Avm1Function* externalInterface, Avm1Context* context);
    static Avm1Object* CreateIme(Avm1Context* context);
    static Avm1Function* CreateSystemProduct(Avm1Context* context);
    static std::u16string GetPlayerType(Avm1Context* context);
    static std::u16string GetSandboxTypeName(Avm1Context* context);
    static std::u16string BuildServerString(Avm1Context* context);
    static std::u16string LanguageOf(const std::string& cultureName);
    static const char16_t* const ImeConversionModes[8];
    // ExternalInterface's XML form. Nesting deeper than MaxXmlDepth, and
    // anything past MaxXmlValues values, is written as <null/>: a structure
    // that contains itself ends there.
    static constexpr int32_t MaxXmlDepth = 63;
    static constexpr int64_t MaxXmlValues = 1 << 20;
    static std::u16string XmlEscape(const std::u16string& text);
    static std::u16string ValueToXml(const Avm1Value& value, Avm1Context* context);

    // --- Late globals and the member tables ---
    static void InstallLateGlobals(Avm1Context* context);
    static void EnsureMethodPrototypes(Avm1Context* context);
    static void ApplyMemberLayout(Avm1Context* context);
    static Avm1Object* ResolveGlobalPath(Avm1Context* context, const std::u16string& path);
    static bool CopyInheritedConstructor(Avm1Object* object, const std::u16string& name, Avm1Context* context);
    static bool FindDeletableMembers(const std::u16string& path, std::vector<std::u16string>& members);
    static const std::vector<std::u16string>& MemberLayoutRows();
    static const std::vector<std::u16string>& MethodPrototypePaths();
    static const char16_t* const FlashPackageMembers[7];

    // Connects the installers of this library to the root installer's slots
    // (and the runtime builtins' broadcaster and native-table hooks).
    static void ConnectInstallerSlots();

    // "<platform> <player version>,0,0,0": getVersion, $version and
    // System.capabilities.version.
    static std::u16string GetVersionString(const Avm1Context* context);
    // The capability services' three-letter platform code; "LNX" until the
    // runtime installs its own.
    static inline const char16_t* (*platformCode)() = nullptr;

    // The runtime's Flash-compatible random source (31-bit results); a
    // per-context generator until the runtime installs it.
    static inline uint32_t (*nextRandom)(Avm1Context* context) = nullptr;
};

}  // namespace Veltrane::Avm1
