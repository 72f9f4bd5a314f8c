#include <gtest/gtest.h>

#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "avm2/runtime/Avm2ActivationObject.h"
#include "avm2/runtime/Avm2Array.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Exception.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2RuntimeObject.h"
#include "avm2/runtime/Avm2Trait.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {
namespace {

std::string Utf8(const std::u16string& text) { return TextEncoding::Utf16ToUtf8(text); }

// A script-defined class (it has an ABC class record) in the runtime.
Avm2Class* ScriptClass(Avm2Runtime& runtime, const char16_t* name, bool sealed) {
    Avm2Class* cls = Avm2Class::New();
    cls->name = name;
    cls->isSealed = sealed;
    cls->abcClass = std::make_shared<AbcClass>();
    cls->abcInstance = std::make_shared<AbcInstance>();
    runtime.RegisterClass(cls);
    cls->SetPrototypeObject(Avm2Object::New());
    return cls;
}

Avm2Trait* AddTrait(Avm2Class* cls, const char16_t* name, AbcTraitKind kind) {
    Avm2Trait* trait = Avm2Trait::New();
    trait->name = name;
    trait->ns = AbcNamespace::Public();
    trait->kind = static_cast<std::uint8_t>(kind);
    trait->declaringClass = cls;
    return trait;
}

Avm2Function* Returning(const Avm2Value& value) {
    return Avm2Function::NewNative(
        [value](Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value>) { return value; }, u"f");
}

std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Avm2Exception& error) {
        return Utf8(error.Text());
    }
    return "no error";
}

TEST(Avm2ObjectTest, PropertyErrorsHaveTheirExactTexts) {
    Core::SwfDiagnostics diagnostics;
    Avm2Runtime runtime(Avm2ExecutionOptions::Default(), &diagnostics);
    Avm2Class* bar = ScriptClass(runtime, u"Bar", true);
    Avm2Trait* method = AddTrait(bar, u"run", AbcTraitKind::Method);
    method->method = Returning(Avm2Value::Undefined());
    bar->AddInstanceTrait(method);
    Avm2Trait* getter = AddTrait(bar, u"size", AbcTraitKind::Getter);
    getter->getter = Returning(Avm2Value::FromInt(3));
    bar->AddInstanceTrait(getter);
    Avm2Object* instance = bar->NewInstance(&runtime);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ErrorText([&] { instance->SetPropertyByName(u"foo", Avm2Value::FromInt(1), &runtime); }),
                  "Error #1056: Cannot create property foo on Bar.");
    EXPECT_EQ(
        diagnostics.IssueCount(Core::SwfDiagnosticCategory::Avm2, "Cannot create property 'foo' on sealed class Bar."),
        1);
    EXPECT_EQ(ErrorText([&] { instance->SetPropertyByName(u"run", Avm2Value::FromInt(1), &runtime); }),
              "Error #1037: Cannot assign to a method run on Bar.");
    EXPECT_EQ(ErrorText([&] { instance->SetPropertyByName(u"size", Avm2Value::FromInt(1), &runtime); }),
              "Error #1074: Illegal write to read-only property size on Bar.");
    EXPECT_EQ(Avm2Value::ToInt32(instance->GetPropertyByName(u"size", &runtime)), 3);
    // A name of three or more characters beginning with "__" is stored even on a sealed object.
    instance->SetPropertyByName(u"__x", Avm2Value::FromInt(2), &runtime);
    EXPECT_EQ(Avm2Value::ToInt32(instance->GetPropertyByName(u"__x", &runtime)), 2);

    Avm2Array* sealed = Avm2Array::New();
    sealed->Sealed = true;
    EXPECT_EQ(ErrorText([&] { sealed->GetIndex(0, &runtime); }),
              "Error #1069: Property 0 not found on Array and there is no default value.");

    // The error object carries its class name, id and message.
    try {
        instance->SetPropertyByName(u"foo", Avm2Value::FromInt(1), &runtime);
    } catch (const Avm2Exception& error) {
        Avm2Object* object = error.Value().AsObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Avm2Value::ToString(object->GetPropertyByName(u"__name", nullptr)), u"ReferenceError");
        EXPECT_EQ(Avm2Value::ToInt32(object->GetPropertyByName(u"__errorID", nullptr)), 1056);
    }
}

TEST(Avm2ObjectTest, NonPublicNamesOnDynamicObjects) {
    Avm2Runtime runtime;
    Avm2Object* object = Avm2Object::New();
    const Avm2Multiname qualified(AbcNamespace(AbcNamespaceKind::Package, u"pkg"), u"secret", false);
    EXPECT_EQ(ErrorText([&] { object->SetPropertyByMultiname(qualified, Avm2Value::FromInt(1), &runtime); }),
              "Error #1056: Cannot create property pkg::secret on Object.");
    const Avm2Multiname attribute(AbcNamespace::Public(), u"a", true);
    object->SetPropertyByMultiname(attribute, Avm2Value::FromInt(1), &runtime);
    EXPECT_FALSE(object->HasOwnPropertyByName(u"a"));
    EXPECT_FALSE(object->HasPropertyByMultiname(Avm2Multiname::FromName(std::nullopt)));
}

TEST(Avm2ObjectTest, ForInOrderAfterDeletes) {
    Avm2Object* object = Avm2Object::New();
    for (const char16_t* name : {u"p1", u"p2", u"p3"}) object->SetPropertyByName(name, Avm2Value::FromInt(1), nullptr);
    EXPECT_TRUE(object->DeletePropertyByName(u"p2"));
    object->SetPropertyByName(u"p4", Avm2Value::FromInt(1), nullptr);
    EXPECT_EQ(object->GetEnumerableNames(), (std::vector<std::u16string>{u"p1", u"p4", u"p3"}));

    Avm2Object* ordered = Avm2Object::New();
    for (const char16_t* name : {u"b", u"10", u"2", u"a"}) ordered->SetPropertyByName(name, Avm2Value::Null(), nullptr);
    EXPECT_EQ(ordered->GetEnumerableNamesOrdered(), (std::vector<std::u16string>{u"2", u"10", u"b", u"a"}));
    EXPECT_EQ(ordered->NameToKey(u"10").Type, Avm2ValueType::Int);
    EXPECT_EQ(ordered->NameToKey(u"010").Type, Avm2ValueType::String);
    EXPECT_EQ(ordered->NameToKey(u"268435456").Type, Avm2ValueType::String);

    // Hidden and non-enumerable names.
    Avm2Object* plain = Avm2Object::New();
    plain->SetPropertyByName(u"__hidden", Avm2Value::Null(), nullptr);
    plain->SetPropertyByName(u"__", Avm2Value::Null(), nullptr);
    plain->SetDynamicProperty(u"quiet", Avm2Value::Null());
    EXPECT_EQ(plain->GetEnumerableNames(), (std::vector<std::u16string>{u"__"}));
}

TEST(Avm2ObjectTest, ForInOverAnArrayYieldsItsIndexes) {
    Avm2Array* array = Avm2Array::New();
    for (int i = 1; i <= 3; ++i) array->Storage().Push(Avm2Value::FromInt(i));
    array->Storage().PushHole();
    array->SetPropertyByName(u"tag", Avm2Value::FromInt(9), nullptr);
    EXPECT_TRUE(array->HasEnumerableNames());
    EXPECT_EQ(array->GetEnumerableNames(), (std::vector<std::u16string>{u"0", u"1", u"2", u"tag"}));
    EXPECT_EQ(array->NameToKey(u"1").Type, Avm2ValueType::Int);
}

TEST(Avm2ObjectTest, OneAllocationPerClassInstance) {
    Avm2Runtime runtime;
    Avm2Class* point = ScriptClass(runtime, u"Point", false);
    point->instanceSlotCount = 3;
    Avm2Object* instance = point->NewInstance(&runtime);
    EXPECT_TRUE(instance->HasInlineSlots());
    EXPECT_EQ(instance->SlotCount(), 3);
    Avm2Value* first = &instance->Slot(0);
    for (int i = 0; i < 3; ++i) instance->Slot(i) = Avm2Value::FromInt(i);
    EXPECT_EQ(&instance->Slot(0), first);
    instance->EnsureSlotCount(4);
    EXPECT_FALSE(instance->HasInlineSlots());
    EXPECT_EQ(instance->SlotCapacity(), 4);
    EXPECT_EQ(Avm2Value::ToInt32(instance->Slot(2)), 2);

    // One reservation serves one object.
    Avm2Object::ReserveInlineSlots(2);
    Avm2Object* reserved = Avm2Object::New();
    Avm2Object* next = Avm2Object::New();
    EXPECT_TRUE(reserved->HasInlineSlots());
    EXPECT_FALSE(next->HasInlineSlots());
    EXPECT_EQ(reserved->SlotCapacity(), 2);
    reserved->EnsureSlotCount(0);
    reserved->EnsureSlotCount(-1);
    EXPECT_EQ(reserved->SlotCount(), 0);
}

TEST(Avm2ObjectTest, ConversionToPrimitives) {
    Avm2Runtime runtime;
    Avm2Class* foo = ScriptClass(runtime, u"Foo", false);
    foo->package = u"game";
    const Avm2Value object = Avm2Value::FromObject(Returning(Avm2Value::FromObject(Avm2Object::New())));
    // Instances of script classes are default instances with their own rule.
    Avm2Object* both = foo->NewInstance(&runtime);
    both->SetPropertyByName(u"valueOf", object, &runtime);
    both->SetPropertyByName(u"toString", object, &runtime);
    EXPECT_EQ(ErrorText([&] { Avm2Value::ToNumber(Avm2Value::FromObject(both)); }),
              "Error #1050: Cannot convert Object to primitive.");
    Avm2Object* onlyValueOf = foo->NewInstance(&runtime);
    onlyValueOf->SetPropertyByName(u"valueOf", object, &runtime);
    EXPECT_EQ(ErrorText([&] { Avm2Value::ToString(Avm2Value::FromObject(onlyValueOf)); }),
              "Error #1006: value is not a function.");
    Avm2Object* numberToString = foo->NewInstance(&runtime);
    numberToString->SetPropertyByName(u"toString", Avm2Value::FromInt(5), &runtime);
    EXPECT_EQ(ErrorText([&] { Avm2Value::ToString(Avm2Value::FromObject(numberToString)); }),
              "Error #1006: value is not a function.");
    Avm2Object* classValueOf = foo->NewInstance(&runtime);
    classValueOf->SetPropertyByName(u"valueOf", Avm2Value::FromObject(foo), &runtime);
    classValueOf->SetPropertyByName(u"toString", Avm2Value::FromObject(Returning(Avm2Value::FromString(u"t"))),
                                    &runtime);
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(classValueOf)), u"t");
    Avm2Object* seven = foo->NewInstance(&runtime);
    seven->SetPropertyByName(u"valueOf", Avm2Value::FromObject(Returning(Avm2Value::FromInt(7))), &runtime);
    EXPECT_EQ(Avm2Value::ToNumber(Avm2Value::FromObject(seven)), 7);
    EXPECT_TRUE(Avm2Value::LooseEquals(Avm2Value::FromObject(seven), Avm2Value::FromString(u"7")));

    // The base rule names the class and falls back to "[object Name]".
    Avm2Object* plain = Avm2Object::New();
    plain->SetClass(foo);
    plain->SetPropertyByName(u"valueOf", object, &runtime);
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(plain)), u"[object Foo]");
    plain->SetPropertyByName(u"toString", object, &runtime);
    EXPECT_EQ(ErrorText([&] { Avm2Value::ToNumber(Avm2Value::FromObject(plain)); }),
              "Error #1050: Cannot convert game.Foo to primitive.");
    EXPECT_EQ(Avm2Value::TypeOf(Avm2Value::FromObject(Returning(Avm2Value::Null()))), u"function");
}

TEST(Avm2ObjectTest, ErrorObjectsReadAsNameAndMessage) {
    Avm2Runtime runtime;
    Avm2Class* rangeError = ScriptClass(runtime, u"RangeError", false);
    Avm2ErrorObject* error = Avm2ErrorObject::New(&runtime);
    error->SetClass(rangeError);
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(error)), u"RangeError");
    error->SetPropertyByName(u"__message", Avm2Value::FromString(u"T"), &runtime);
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(error)), u"RangeError: T");
    error->SetPropertyByName(u"toString", Avm2Value::FromObject(Returning(Avm2Value::FromString(u"own"))), &runtime);
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(error)), u"own");
    // Errors raised without a runtime carry the same hidden fields.
    try {
        Avm2Runtime::Raise(nullptr, u"ReferenceError", Avm2ErrorId::CannotCreateProperty, {u"x", u"Y"});
    } catch (const Avm2Exception& raised) {
        EXPECT_EQ(Avm2Value::ToString(raised.Value()), u"ReferenceError: Error #1056: Cannot create property x on Y.");
    }
}

TEST(Avm2ObjectTest, AccessorsMergeAndTraitsReadThroughTheChain) {
    Avm2Runtime runtime;
    Avm2Class* base = ScriptClass(runtime, u"Base", false);
    Avm2Class* derived = ScriptClass(runtime, u"Derived", false);
    ASSERT_TRUE(derived->SetBaseClass(base));
    int written = 0;
    Avm2Trait* setter = AddTrait(base, u"value", AbcTraitKind::Setter);
    setter->setter = Avm2Function::NewNative(
        [&written](Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value> args) {
            written = Avm2Value::ToInt32(args[0]);
            return Avm2Value::Undefined();
        },
        u"set value");
    base->AddInstanceTrait(setter);
    Avm2Trait* getter = AddTrait(derived, u"value", AbcTraitKind::Getter);
    getter->getter = Returning(Avm2Value::FromInt(5));
    derived->AddInstanceTrait(getter);
    Avm2Object* instance = derived->NewInstance(&runtime);
    instance->SetPropertyByName(u"value", Avm2Value::FromInt(11), &runtime);
    EXPECT_EQ(written, 11);
    EXPECT_EQ(Avm2Value::ToInt32(instance->GetPropertyByName(u"value", &runtime)), 5);

    // Base-class cycles are refused.
    EXPECT_FALSE(base->SetBaseClass(derived));
    EXPECT_FALSE(base->SetBaseClass(base));
    EXPECT_TRUE(derived->IsSubclassOf(base));
    EXPECT_FALSE(base->IsSubclassOf(derived));
}

TEST(Avm2ObjectTest, InterfaceWalksVisitEachInterfaceOnce) {
    // I0 lists I1 twice, I1 lists I2 twice, ... : without a visited set the
    // walk doubles at every level.
    std::vector<Avm2Class*> interfaces;
    for (int i = 0; i < 64; ++i) interfaces.push_back(Avm2Class::New());
    for (int i = 0; i + 1 < 64; ++i) interfaces[i]->interfaces = {interfaces[i + 1], interfaces[i + 1]};
    Avm2Class* cls = Avm2Class::New();
    cls->interfaces = {interfaces[0]};
    EXPECT_TRUE(cls->ImplementsInterface(interfaces[63]));
    EXPECT_FALSE(cls->ImplementsInterface(Avm2Class::New()));
}

TEST(Avm2ObjectTest, HasPropertyStaysLinearOnChainsOfArrays) {
    // A chain of 40 non-plain prototypes: asking each of them to re-walk the
    // rest would cost 2^40 steps.
    Avm2Object* object = Avm2Object::New();
    Avm2Object* link = object;
    for (int i = 0; i < 40; ++i) {
        Avm2Array* prototype = Avm2Array::New();
        link->SetPrototype(prototype);
        link = prototype;
    }
    link->SetPropertyByName(u"deep", Avm2Value::FromInt(1), nullptr);
    EXPECT_TRUE(object->HasPropertyByName(u"deep"));
    EXPECT_FALSE(object->HasPropertyByName(u"missing"));
    EXPECT_EQ(Avm2Value::ToInt32(object->GetPropertyByName(u"deep", nullptr)), 1);
    // A prototype cycle is refused.
    link->SetPrototype(object);
    EXPECT_EQ(link->GetPrototype(), nullptr);
}

TEST(Avm2ObjectTest, MissingNamesReadThroughTheRuntimesObjectPrototype) {
    Avm2Runtime runtime;
    Avm2Class* objectClass = ScriptClass(runtime, u"Object", false);
    objectClass->PrototypeObject()->SetPropertyByName(u"shared", Avm2Value::FromInt(4), &runtime);
    Avm2Object* bare = Avm2Object::New();
    EXPECT_EQ(Avm2Value::ToInt32(bare->GetPropertyByName(u"shared", &runtime)), 4);
    EXPECT_TRUE(bare->GetPropertyByName(u"nothing", &runtime).IsUndefined());
    EXPECT_TRUE(bare->GetPropertyByName(u"shared", nullptr).IsUndefined());
}

TEST(Avm2ObjectTest, ArraysJoinAndGuardAgainstHoldingThemselves) {
    Avm2Array* array = Avm2Array::New();
    array->SetIndex(0, Avm2Value::FromInt(1));
    array->SetIndex(1, Avm2Value::Null());
    array->SetIndex(2, Avm2Value::Undefined());
    array->SetIndex(3, Avm2Value::FromInt(2));
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(array)), u"1,,,2");

    Avm2Array* far = Avm2Array::New();
    far->SetIndex(1048576, Avm2Value::FromInt(1));
    EXPECT_EQ(far->Storage().Count(), 0);
    EXPECT_EQ(far->ScriptLength(), 1048577u);
    far->SetPropertyByName(u"length", Avm2Value::FromInt(-1), nullptr);
    EXPECT_EQ(far->ScriptLength(), 4294967295u);

    Avm2Array* self = Avm2Array::New();
    self->SetIndex(0, Avm2Value::FromObject(self));
    self->SetIndex(1, Avm2Value::FromObject(self));
    EXPECT_EQ(ErrorText([&] { Avm2Value::ToString(Avm2Value::FromObject(self)); }),
              "Error #1023: Stack overflow occurred.");
}

TEST(Avm2ObjectTest, ArgumentCountMismatch) {
    Avm2Runtime runtime;
    Avm2Function* startDrag = Returning(Avm2Value::Undefined());
    startDrag->SetArgumentRange(0, 2, u"flash.display::Sprite/startDrag()");
    const Avm2Value three[3] = {};
    EXPECT_EQ(ErrorText([&] { startDrag->Call(&runtime, Avm2Value::Undefined(), three); }),
              "Error #1063: Argument count mismatch on flash.display::Sprite/startDrag(). Expected 2, got 3.");
    EXPECT_EQ(
        ErrorText([&] { startDrag->Call(&runtime, Avm2Value::Undefined(), std::span<const Avm2Value>(three, 2)); }),
        "no error");
    // Without a runtime nothing is checked.
    EXPECT_EQ(ErrorText([&] { startDrag->Call(nullptr, Avm2Value::Undefined(), three); }), "no error");
}

TEST(Avm2ObjectTest, ActivationObjectsAnswerMissingNamesWithErrors) {
    Avm2Runtime runtime;
    Avm2ActivationObject* activation = Avm2ActivationObject::New(&runtime);
    Avm2Trait* local = Avm2Trait::New();
    local->name = u"n";
    local->slotIndex = 0;
    activation->AddTrait(local);
    activation->EnsureSlotCount(1);
    activation->SetPropertyByName(u"n", Avm2Value::FromInt(5), &runtime);
    EXPECT_EQ(Avm2Value::ToInt32(activation->GetPropertyByName(u"n", &runtime)), 5);
    EXPECT_EQ(ErrorText([&] { activation->GetPropertyByName(u"x", &runtime); }),
              "Error #1069: Property x not found on activation object and there is no default value.");
    EXPECT_EQ(ErrorText([&] { activation->SetPropertyByName(u"x", Avm2Value::FromInt(1), &runtime); }),
              "Error #1056: Cannot create property x on activation object.");
    EXPECT_EQ(ErrorText([&] { Avm2Value::ToString(Avm2Value::FromObject(activation)); }),
              "Error #1069: Property toString not found on activation object and there is no default value.");
    EXPECT_FALSE(activation->DeletePropertyByName(u"n"));
}

TEST(Avm2ObjectTest, TypedSlotsCoerceWhatIsWritten) {
    Avm2Runtime runtime;
    Avm2Class* holder = ScriptClass(runtime, u"Holder", false);
    auto typed = [&](const char16_t* name, const char16_t* type, std::int32_t slot) {
        Avm2Trait* trait = AddTrait(holder, name, AbcTraitKind::Slot);
        trait->slotIndex = slot;
        trait->declaredType = std::make_shared<AbcMultiname>();
        trait->declaredType->_kind = static_cast<std::uint8_t>(AbcMultinameKind::QName);
        trait->declaredType->_localName = std::u16string(type);
        trait->declaredType->_namespace = AbcNamespace::Public();
        holder->AddInstanceTrait(trait);
    };
    typed(u"count", u"uint", 0);
    typed(u"whole", u"int", 1);
    typed(u"label", u"String", 2);
    Avm2Object* instance = holder->NewInstance(&runtime);
    instance->SetPropertyByName(u"count", Avm2Value::FromInt(-1), &runtime);
    instance->SetPropertyByName(u"whole", Avm2Value::FromNumber(3.7), &runtime);
    instance->SetPropertyByName(u"label", Avm2Value::FromNumber(1.5), &runtime);
    EXPECT_EQ(instance->Slot(0).Type, Avm2ValueType::UInt);
    EXPECT_EQ(instance->Slot(0)._number, 4294967295.0);
    EXPECT_EQ(instance->Slot(1).Type, Avm2ValueType::Int);
    EXPECT_EQ(instance->Slot(1)._number, 3.0);
    EXPECT_EQ(Avm2Value::StringRef(instance->Slot(2)), u"1.5");
}

TEST(Avm2ObjectTest, ExecutionOptions) {
    const Avm2ExecutionOptions& options = *Avm2ExecutionOptions::Default();
    for (std::size_t on : {0, 1, 3, 6, 7, 9, 10, 11, 12, 13, 14, 15, 17}) EXPECT_EQ(options.switches[on], 1) << on;
    for (std::size_t off : {2, 4, 5, 8, 16}) EXPECT_EQ(options.switches[off], 0) << off;
    try {
        Avm2Runtime runtime(nullptr);
        FAIL() << "constructed";
    } catch (const ArgumentNullException& error) {
        EXPECT_NE(std::string(error.what()).find("executionOptions"), std::string::npos);
    }
}

// Each runtime counts its own prototype changes: two runtimes on two
// threads never see each other's (and TSan sees no shared counter).
TEST(Avm2ObjectTest, TwoRuntimesOnTwoThreadsKeepTheirOwnCounters) {
    std::mutex heap;  // the collector's registry belongs to one thread at a time
    constexpr int kChanges = 2000;
    std::vector<std::uint64_t> counts(2);
    std::vector<std::uint64_t> generations(2);
    auto work = [&](int which) {
        std::unique_ptr<Avm2Runtime> runtime;
        Avm2Class* cls = nullptr;
        std::vector<Avm2Object*> prototypes;
        Avm2Object* object = nullptr;
        {
            std::lock_guard<std::mutex> lock(heap);
            runtime = std::make_unique<Avm2Runtime>();
            cls = ScriptClass(*runtime, u"Thing", false);
            object = cls->NewInstance(runtime.get());
            for (int i = 0; i < 2; ++i) {
                prototypes.push_back(Avm2Object::New());
                prototypes.back()->SetPrototype(cls->PrototypeObject());
            }
        }
        const std::uint64_t before = runtime->PrototypeChangeCount();
        for (int i = 0; i < kChanges; ++i) {
            // The class's prototype object is a prototype: a new name and a
            // deletion each move this runtime's counter once.
            cls->PrototypeObject()->SetPropertyByName(u"p", Avm2Value::FromInt(i), runtime.get());
            cls->PrototypeObject()->DeletePropertyByName(u"p");
            object->SetPropertyByName(u"own", Avm2Value::FromInt(i), runtime.get());
        }
        counts[which] = runtime->PrototypeChangeCount() - before;
        generations[which] = runtime->TraitGeneration();
        std::lock_guard<std::mutex> lock(heap);
        runtime.reset();
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(counts[0], 2u * kChanges);
    EXPECT_EQ(counts[1], 2u * kChanges);
    EXPECT_EQ(generations[0], generations[1]);
}

TEST(Avm2ObjectTest, SealedWarningsAreBoundedPerRuntime) {
    Avm2Runtime runtime;
    for (int i = 0; i < Avm2Runtime::kSealedWarningCap + 100; ++i)
        runtime.NoteSealedWrite(u"Bar", TextEncoding::Utf8ToUtf16(std::to_string(i)));
    EXPECT_FALSE(runtime.NoteSealedWrite(u"Bar", u"new"));
    Avm2Runtime other;
    EXPECT_TRUE(other.NoteSealedWrite(u"Bar", u"new"));
}

}  // namespace
}  // namespace Veltrane::Avm2
