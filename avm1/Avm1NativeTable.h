// The ASnative registry of one builtin set: builtin natives numbered by
// (category, index), so a movie can fetch a builtin function by number
// (ASnative, ASconstructor) and attach it to its own objects (ASSetNative,
// ASSetNativeAccessor). Entries wrap members the installers already made;
// the registry is filled by name lookups after the classes exist (Install
// near the end of the root installation, AddLateEntries with the late
// globals, AddSharedObjectEntries by the SharedObject installer).
//
// Entries never assume the class of their receiver: they call the wrapped
// member, which checks `this` itself, or look an accessor up on `this`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"

namespace Veltrane {
class GcObject;
class GcTracer;
}  // namespace Veltrane

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

struct Avm1NativeCategory {
    // Index -1 is the category's default entry.
    std::unordered_map<int32_t, Avm1NativeMethod> entries;
    // Objects entries capture; every function made from the category keeps a copy.
    std::vector<GcObject*> retained;
};

class Avm1NativeTable {
public:
    std::unordered_map<int32_t, std::shared_ptr<Avm1NativeCategory>> categories;

    // Pairs registered in all categories.
    int32_t PairCount() const;
    bool Has(int32_t category, int32_t index) const;

    // A new table for the current builtin set, the fixed categories, and the
    // five globals (ASnative, enableDebugConsole, ASconstructor, ASSetNative,
    // ASSetNativeAccessor).
    static void Install(Avm1Context* context);
    static Avm1NativeCategory& EnsureCategory(Avm1NativeTable& table, int32_t category);
    static void AddFunction(Avm1NativeCategory& category, int32_t index, Avm1Object* holder, const std::u16string& name,
                            Avm1Context* context);
    static void AddConstructor(Avm1NativeCategory& category, int32_t index, Avm1Object* constructor);
    static void AddFilter(Avm1NativeTable& table, int32_t category, Avm1Object* package,
                          const std::u16string& className, const std::vector<std::u16string>& properties,
                          Avm1Context* context);
    static void AddReceiverAccessor(Avm1NativeCategory& category, int32_t index, const std::u16string& name);
    // The late rows (members of classes installed after the table) and (100, 5).
    static void AddLateEntries(Avm1Context* context);
    static void AddSharedObjectEntries(Avm1Context* context, Avm1Object* sharedObjectClass, Avm1Object* prototype,
                                       Avm1NativeMethod find, Avm1NativeMethod attach, GcObject* retain);
    // A new function object for the pair; undefined for a missing category.
    static Avm1Value Create(Avm1Context* context, uint32_t category, uint32_t index);
    static void DefineGlobalFunction(Avm1Context* context, const std::u16string& name, Avm1NativeMethod native,
                                     bool withoutPrototype);
    // ASSetNative (accessors false) and ASSetNativeAccessor (true).
    static Avm1Value SetNativeMembers(Avm1Context* context, const std::vector<Avm1Value>& arguments, bool accessors);
    static void Trace(const Avm1NativeTable& table, GcTracer& tracer);

    static const char16_t* const LateRows[239];
};

}  // namespace Veltrane::Avm1
