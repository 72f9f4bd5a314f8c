#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Shape.h"
#include "base/Exception.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1ObjectTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1ObjectTest : public ScriptTest {
protected:
    Avm1Object* NewObject() { return Keep(Avm1Object::Create()); }
    std::string Names(const std::vector<std::u16string>& names) {
        std::string joined;
        for (const std::u16string& name : names) joined += (joined.empty() ? "" : ",") + Narrow(name);
        return joined;
    }
    Avm1Function* Native(Avm1NativeMethod method) { return Keep(Avm1Function::CreateNative(true, std::move(method))); }
};

TEST_F(Avm1ObjectTest, NamesIgnoreCaseBelowSwf7AndKeepTheFirstSpelling) {
    Avm1Context* six = Context(6);
    Avm1Object* object = NewObject();
    object->PutMember(u"Foo", six, Avm1Value::Number(1));
    object->PutMember(u"FOO", six, Avm1Value::Number(2));
    EXPECT_EQ(Names(object->GetOwnMemberNames(six)), "Foo");
    EXPECT_EQ(object->GetMember(u"foo", six)._number, 2);

    Avm1Context* seven = Context(7);
    Avm1Object* exact = NewObject();
    for (const char16_t* name : {u"Foo", u"FOO", u"foo"}) exact->PutMember(name, seven, Avm1Value::Number(1));
    EXPECT_EQ(exact->GetOwnMemberNames(seven).size(), 3u);
}

TEST_F(Avm1ObjectTest, ProtoAssignmentsThatCloseALoopKeepTheValueButNoLink) {
    Avm1Context* seven = Context(7);
    Avm1Object* a = NewObject();
    Avm1Object* b = NewObject();
    b->PutMember(u"__proto__", seven, Avm1Value::Object(a));
    a->PutMember(u"__proto__", seven, Avm1Value::Object(b));
    EXPECT_EQ(a->GetMember(u"__proto__", seven).AsObject(), b);
    EXPECT_EQ(a->prototype, nullptr);
    EXPECT_EQ(a->protoCycle, 1);
    // A failed lookup ending at the object whose assignment was refused halts.
    EXPECT_TRUE(a->GetMember(u"missing", seven).IsUndefined());
    ASSERT_FALSE(guards.back()->halts.empty());
    EXPECT_EQ(guards.back()->halts.back(),
              "A property lookup looped through a __proto__ chain that leads back to itself. AVM1 was halted.");

    a->PutMember(u"__proto__", seven, Avm1Value::Number(5));
    EXPECT_EQ(a->GetMember(u"__proto__", seven)._number, 5);
    EXPECT_EQ(a->prototype, nullptr);
    EXPECT_EQ(a->protoCycle, 0);
}

TEST_F(Avm1ObjectTest, PrototypeWalkStopsAtTheBudget) {
    Avm1Context* seven = Context(7);
    auto chainOf = [&](int length) {
        std::vector<Avm1Object*> chain;
        for (int i = 0; i < length; ++i) chain.push_back(NewObject());
        for (int i = 0; i + 1 < length; ++i)
            chain[static_cast<std::size_t>(i)]->SetPrototype(chain[static_cast<std::size_t>(i) + 1]);
        chain.back()->SetMember(u"deep", Avm1Value::Number(7), nullptr);
        return chain.front();
    };
    EXPECT_EQ(chainOf(257)->GetMember(u"deep", seven)._number, 7);
    EXPECT_TRUE(guards.back()->halts.empty());
    EXPECT_TRUE(chainOf(258)->GetMember(u"deep", seven).IsUndefined());
    EXPECT_EQ(guards.back()->halts.size(), 1u);
}

TEST_F(Avm1ObjectTest, LinksMadeAroundTheCycleRuleNeverSpin) {
    // Native set-up (or a super reference) can link objects without the
    // cycle test; every walk is bounded all the same.
    Avm1Context* seven = Context(7);
    Avm1Object* a = NewObject();
    Avm1Object* b = NewObject();
    a->prototype = b;
    b->prototype = a;
    Avm1Value value;
    EXPECT_TRUE(a->GetMember(u"x", seven).IsUndefined());
    EXPECT_FALSE(a->TryGetMember(u"x", seven, value));
    EXPECT_FALSE(a->HasMember(u"x", seven));
    EXPECT_FALSE(a->TryGetMemberDataFirst(u"x", seven, value));
    EXPECT_FALSE(a->TryGetInheritedMember(u"x", seven, value));
    EXPECT_TRUE(a->GetValueForWatch(u"x", seven).IsUndefined());
    EXPECT_EQ(a->FindAccessorInChain(u"x"), nullptr);
    a->PutMember(u"x", seven, Avm1Value::Number(1));
    EXPECT_EQ(a->GetMember(u"x", seven)._number, 1);
    Avm1Object* c = NewObject();
    c->PutMember(u"__proto__", seven, Avm1Value::Object(a));
    EXPECT_EQ(c->protoCycle, 1);
}

TEST_F(Avm1ObjectTest, ResolveIsCalledForMissingNamesOnce) {
    Avm1Context* seven = Context(7);
    Avm1Object* proto = NewObject();
    Avm1Object* object = NewObject();
    object->SetPrototype(proto);
    std::vector<std::string> asked;
    Avm1Object* seenThis = nullptr;
    proto->SetMember(
        u"__resolve",
        Avm1Value::Object(Native([&](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& args) {
            asked.push_back(Narrow(Avm1Value::AsString(args.at(0))));
            seenThis = self.AsObject();
            // Reading the same missing name again gets undefined.
            EXPECT_TRUE(self.AsObject()->GetMember(Avm1Value::AsString(args[0]), context).IsUndefined());
            return Avm1Value::FromString(u"resolved");
        })),
        nullptr);
    EXPECT_EQ(Narrow(Avm1Value::AsString(object->GetMember(u"ghost", seven))), "resolved");
    EXPECT_EQ(seenThis, object);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "ghost");
    EXPECT_TRUE(object->GetMember(u"__resolve", seven).IsObject());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(object->GetMember(u"ghost", nullptr).IsUndefined());
}

TEST_F(Avm1ObjectTest, InheritedAccessorsSeeTheReceiverAndWithoutSetterSwallowStores) {
    Avm1Context* seven = Context(7);
    Avm1Object* proto = NewObject();
    Avm1Object* object = NewObject();
    object->SetPrototype(proto);
    Avm1Object* seen = nullptr;
    proto->DefineNativeAccessor(
        u"p",
        [&](Avm1Object* self) {
            seen = self;
            return Avm1Value::Number(3);
        },
        {}, seven);
    EXPECT_EQ(object->GetMember(u"p", seven)._number, 3);
    EXPECT_EQ(seen, object);
    object->PutMember(u"p", seven, Avm1Value::Number(9));
    EXPECT_FALSE(object->HasOwnMember(u"p", seven));
    EXPECT_EQ(object->GetMember(u"p", seven)._number, 3);
}

TEST_F(Avm1ObjectTest, StoresClearGatesExceptTheSwf6Bit) {
    for (int version : {6, 7}) {
        Avm1Context* context = Context(version);
        Avm1Object* object = NewObject();
        object->SetMember(u"g", Avm1Value::Number(1), nullptr);
        object->SetVersionGateBits(u"g", 0x0400, 0);
        object->PutMember(u"g", context, Avm1Value::Number(2));
        const uint16_t* gate = object->versionGates ? object->versionGates->Find(u"g") : nullptr;
        if (version == 6) {
            ASSERT_NE(gate, nullptr);
            EXPECT_EQ(*gate, 0x0400);
        } else {
            EXPECT_EQ(gate, nullptr);
        }
    }
}

TEST_F(Avm1ObjectTest, DeletionRespectsDontDelete) {
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    object->SetMember(u"kept", Avm1Value::Number(1), nullptr);
    object->SetMemberFlags(u"kept", DontDelete, 0, seven);
    EXPECT_FALSE(object->DeleteMember(u"kept", seven));
    object->SetPrototype(NewObject());
    EXPECT_FALSE(object->DeleteMember(u"__proto__", seven));
    Avm1Object* fresh = NewObject();
    fresh->PutMember(u"__proto__", seven, Avm1Value::Object(NewObject()));
    EXPECT_FALSE(fresh->DeleteMember(u"__proto__", seven));
    object->SetMember(u"gone", Avm1Value::Number(1), nullptr);
    const uint32_t before = object->layoutVersion;
    EXPECT_TRUE(object->DeleteMember(u"gone", seven));
    EXPECT_GT(object->layoutVersion, before);
    EXPECT_FALSE(object->DeleteMember(u"gone", seven));
}

TEST_F(Avm1ObjectTest, EnumerationOrderAndProtoPlacement) {
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    for (const char16_t* name : {u"a", u"b", u"c"}) object->PutMember(name, seven, Avm1Value::Number(1));
    EXPECT_EQ(Names(object->GetEnumerableNames(seven)), "c,b,a");

    Avm1Object* withProto = NewObject();
    withProto->SetMember(u"constructor", Avm1Value::Number(1), nullptr);
    withProto->SetMember(u"z", Avm1Value::Number(1), nullptr);
    withProto->SetPrototypeValue(false, seven, Avm1Value::Object(NewObject()));
    EXPECT_EQ(Names(withProto->GetEnumerableNames(seven)), "z,__proto__,constructor");
    Avm1Object* noConstructor = NewObject();
    noConstructor->SetMember(u"z", Avm1Value::Number(1), nullptr);
    noConstructor->SetPrototypeValue(false, seven, Avm1Value::Object(NewObject()));
    EXPECT_EQ(Names(noConstructor->GetEnumerableNames(seven)), "z,__proto__");

    Avm1Object* ordered = NewObject();
    for (const char16_t* name : {u"x", u"a", u"y", u"b"}) ordered->SetMember(name, Avm1Value::Number(1), nullptr);
    ordered->ApplyMemberOrder({u"x", u"y"});
    EXPECT_EQ(Names(ordered->memberOrder), "a,b,x,y");
    EXPECT_EQ(Names(ordered->GetEnumerableNames(seven)), "y,x,b,a");

    // An object that contributed nothing is skipped until its layout changes.
    Avm1Object* empty = NewObject();
    EXPECT_TRUE(empty->GetEnumerableNames(seven).empty());
    EXPECT_NE(empty->enumCacheKey, 0u);
    empty->SetMember(u"n", Avm1Value::Number(1), nullptr);
    EXPECT_EQ(Names(empty->GetEnumerableNames(seven)), "n");
}

TEST_F(Avm1ObjectTest, HiddenMembersExistButReadUndefined) {
    Avm1Context* six = Context(6);
    Avm1Object* object = NewObject();
    object->SetMember(u"late", Avm1Value::Number(1), nullptr);
    object->SetMemberMinVersion(u"late", 7, six);
    Avm1Value value = Avm1Value::Number(5);
    EXPECT_TRUE(object->TryGetMember(u"late", six, value));
    EXPECT_TRUE(value.IsUndefined());
    EXPECT_TRUE(object->HasMember(u"late", six));
    EXPECT_TRUE(object->GetMember(u"late", six).IsUndefined());
    EXPECT_EQ(object->GetMember(u"late", Context(7))._number, 1);
    object->SetMemberMinVersion(u"late", 4, six);
    EXPECT_EQ(object->GetMember(u"late", six)._number, 1);
    object->SetMemberMinVersion(u"absent", 7, six);
    EXPECT_FALSE(object->HasOwnMember(u"absent", six));
}

TEST_F(Avm1ObjectTest, VisibilityMasksByVersion) {
    Avm1Object* object = NewObject();
    object->SetMember(u"g", Avm1Value::Number(1), nullptr);
    object->SetMemberFlags(u"g", 0x0100, 0, nullptr);
    struct Case {
        int version;
        bool visible;
    };
    for (const Case& c : {Case{4, false}, Case{5, true}, Case{6, false}, Case{7, true}, Case{10, true}}) {
        EXPECT_EQ(object->IsMemberVisible(u"g", Context(c.version)), c.visible) << c.version;
    }
    Avm1Function* function =
        Native([](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); });
    function->SetPrototype(NewObject());
    EXPECT_FALSE(function->IsMemberVisible(u"__proto__", Context(5)));
    EXPECT_TRUE(function->IsMemberVisible(u"__proto__", Context(6)));
    function->SetMemberFlags(u"__proto__", 0, 0x0080, nullptr);
    EXPECT_TRUE(function->IsMemberVisible(u"__proto__", Context(5)));
    function->SetMemberFlags(u"__proto__", 0x0080, 0, nullptr);
    EXPECT_FALSE(function->IsMemberVisible(u"__proto__", Context(5)));
}

TEST_F(Avm1ObjectTest, FlagSetsAreSharedUntilTheyDiverge) {
    Avm1Object* object = NewObject();
    object->SetMember(u"constructor", Avm1Value::Number(1), nullptr);
    object->SetMember(u"prototype", Avm1Value::Number(1), nullptr);
    object->SetMemberFlags(u"constructor", DontEnum, 0, nullptr);
    object->SetMemberFlags(u"prototype", DontEnum, 0, nullptr);
    EXPECT_TRUE(Avm1Object::IsSharedAttributeSet(object->dontEnumNames));
    Avm1Object* other = NewObject();
    other->SetMember(u"prototype", Avm1Value::Number(1), nullptr);
    other->SetMember(u"constructor", Avm1Value::Number(1), nullptr);
    other->SetMemberFlags(u"prototype", DontEnum, 0, nullptr);
    other->SetMemberFlags(u"constructor", DontEnum, 0, nullptr);
    EXPECT_EQ(other->dontEnumNames, object->dontEnumNames);

    Avm1Object* p1 = NewObject();
    Avm1Object* p2 = NewObject();
    p1->SetPrototype(NewObject());
    p2->SetPrototype(NewObject());
    ASSERT_EQ(p1->dontEnumNames, p2->dontEnumNames);
    p1->SetMemberFlags(u"__proto__", 0, DontEnum, nullptr);
    EXPECT_FALSE(Avm1Object::IsSharedAttributeSet(p1->dontEnumNames));
    EXPECT_TRUE(p1->dontEnumNames->Empty());
    EXPECT_TRUE(p2->dontEnumNames->Contains(u"__proto__"));

    // ReadOnly or DontDelete alone leave the layout version; DontEnum bumps it.
    const uint32_t before = object->layoutVersion;
    object->SetMemberFlags(u"constructor", ReadOnly | DontDelete, 0, nullptr);
    EXPECT_EQ(object->layoutVersion, before);
    object->SetMemberFlags(u"constructor", 0, DontEnum, nullptr);
    EXPECT_GT(object->layoutVersion, before);
    // Set and clear together: set wins.
    object->SetMemberFlags(u"constructor", DontEnum, DontEnum, nullptr);
    EXPECT_TRUE(object->HasAttribute(object->dontEnumNames, u"constructor", nullptr));
    // Not a member: nothing; HideMember adds it anyway.
    object->SetMemberFlags(u"ghost", DontEnum, 0, nullptr);
    EXPECT_FALSE(Avm1Object::AttributeSetContains(object->dontEnumNames, u"ghost", nullptr));
    object->HideMember(u"ghost", nullptr);
    EXPECT_TRUE(Avm1Object::AttributeSetContains(object->dontEnumNames, u"ghost", nullptr));
}

TEST_F(Avm1ObjectTest, ReadOnlyMembersIgnoreStores) {
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    object->SetMember(u"r", Avm1Value::Number(1), nullptr);
    object->SetMemberFlags(u"r", ReadOnly, 0, seven);
    object->PutMember(u"r", seven, Avm1Value::Number(2));
    object->SetOwnValue(u"r", Avm1Value::Number(3), seven);
    EXPECT_EQ(object->GetMember(u"r", seven)._number, 1);
    object->SetMember(u"r", Avm1Value::Number(4), seven);
    EXPECT_EQ(object->GetMember(u"r", seven)._number, 4);
}

TEST_F(Avm1ObjectTest, AutomaticLengthFollowsIndexNames) {
    struct Case {
        int version;
        const char* name;
        int32_t length;
    };
    const Case cases[] = {
        {7, "7", 8},    {7, "2", 3},    {7, "-1", 3},         {7, "x", 3},           {7, "1e3", 3}, {7, "3 ", 3},
        {6, "5abc", 6}, {7, "5abc", 3}, {7, "2147483647", 3}, {7, "99999999999", 3}, {7, " +4", 5},
    };
    for (const Case& c : cases) {
        Avm1Context* context = Context(c.version);
        Avm1Object* object = NewObject();
        object->EnableAutoLength(context);
        object->PutMember(u"length", context, Avm1Value::Number(3));
        object->PutMember(Avm1Testing::Str(c.name), context, Avm1Value::Number(1));
        EXPECT_EQ(object->GetLength(context), c.length) << c.version << " " << c.name;
    }
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    object->EnableAutoLength(seven);
    for (const char* name : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "04", "+5", "x"}) {
        object->PutMember(Avm1Testing::Str(name), seven, Avm1Value::Number(1));
    }
    EXPECT_EQ(object->GetLength(seven), 10);
    object->PutMember(u"length", seven, Avm1Value::Number(4));
    EXPECT_EQ(Names(object->dataNames), "length,0,1,2,3,04,+5,x");
    EXPECT_TRUE(object->HasAttribute(object->dontEnumNames, u"length", seven));
}

TEST_F(Avm1ObjectTest, WatchersSeeStoresAndTheGuardBoundsRecursion) {
    for (int version : {6, 7}) {
        Avm1Context* context = Context(version);
        Avm1Object* object = NewObject();
        int calls = 0;
        std::vector<std::string> seenOld;
        Avm1Function* callback =
            Native([&](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>& args) {
                ++calls;
                seenOld.push_back(Narrow(Avm1Value::ToText(args.at(1), ctx)));
                // Re-assigning the watched member from inside its watcher.
                self.AsObject()->PutMember(u"w", ctx, Avm1Value::Number(args.at(2)._number + 1));
                return Avm1Value::Number(args.at(2)._number * 10);
            });
        EXPECT_TRUE(object->Watch(u"w", callback, context, Avm1Value::FromString(u"data")));
        object->PutMember(u"w", context, Avm1Value::Number(1));
        if (version == 6) {
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(seenOld[0], "");
            EXPECT_EQ(object->GetMember(u"w", context)._number, 10);
        } else {
            EXPECT_EQ(calls, 65);
        }
    }
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    Avm1Function* deleting = Native([](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>&) {
        self.AsObject()->DeleteMember(u"d", ctx);
        return Avm1Value::Number(5);
    });
    object->Watch(u"d", deleting, seven, Avm1Value());
    object->PutMember(u"d", seven, Avm1Value::Number(1));
    EXPECT_FALSE(object->HasOwnMember(u"d", seven));

    Avm1Function* getter =
        Native([](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Number(1); });
    object->DefineScriptAccessor(u"prop", getter, nullptr, seven);
    object->Watch(u"prop", deleting, seven, Avm1Value());
    EXPECT_FALSE(object->Unwatch(u"prop", seven));
    EXPECT_FALSE(object->Watch(u"", deleting, seven, Avm1Value()));
    EXPECT_FALSE(object->Watch(u"x", nullptr, seven, Avm1Value()));
}

TEST_F(Avm1ObjectTest, ScriptAccessorsKeepTheirIdAndStoredValue) {
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    object->SetMember(u"v", Avm1Value::Number(4), nullptr);
    Avm1Function* getter =
        Native([](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Number(8); });
    object->DefineScriptAccessor(u"v", getter, nullptr, seven);
    Avm1Accessor* first = object->FindAccessor(u"v", seven);
    EXPECT_EQ(first->storedValue._number, 4);
    EXPECT_EQ(object->GetMember(u"v", seven)._number, 8);
    EXPECT_TRUE(object->slots->ContainsKey(u"v"));
    object->DefineScriptAccessor(u"v", getter, nullptr, seven);
    EXPECT_EQ(object->FindAccessor(u"v", seven)->id, first->id);

    // A getter that reads itself: the guard stops it and the stored value answers.
    Avm1Object* selfish = NewObject();
    Avm1Function* recursive = Native([](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>&) {
        return Avm1Value::Number(self.AsObject()->GetMember(u"r", ctx)._number + 1);
    });
    selfish->DefineScriptAccessor(u"r", recursive, nullptr, seven);
    EXPECT_EQ(selfish->GetMember(u"r", seven)._number, 65);
}

TEST_F(Avm1ObjectTest, ConversionsOfObjects) {
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    EXPECT_EQ(Narrow(object->ToStringValue(nullptr)), "[object Object]");
    EXPECT_EQ(Narrow(object->ToStringValue(seven)), "[type Object]");
    Avm1Function* function =
        Native([](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); });
    EXPECT_EQ(Narrow(function->ToStringValue(seven)), "[type Function]");
    EXPECT_EQ(Narrow(object->DescribeObject()), "[object Object]");
}

TEST_F(Avm1ObjectTest, ProtoHelpersAndLacksOwnMember) {
    Avm1Object* object = NewObject();
    object->SetPrototype(nullptr);
    EXPECT_EQ(object->hasProtoMember, 1);
    EXPECT_TRUE(object->protoValue.IsUndefined());
    EXPECT_TRUE(object->HasAttribute(object->dontEnumNames, u"__proto__", nullptr));
    EXPECT_TRUE(object->HasAttribute(object->dontDeleteNames, u"__proto__", nullptr));
    EXPECT_FALSE(object->LacksOwnMember(u"__proto__"));
    object->ClearPrototype();
    EXPECT_FALSE(object->HasOwnMember(u"__proto__", nullptr));
    EXPECT_FALSE(Avm1Object::AttributeSetContains(object->dontEnumNames, u"__proto__", nullptr));
    EXPECT_TRUE(object->LacksOwnMember(u"__proto__"));

    // A data member named like an accessor adds no second order entry.
    object->DefineNativeAccessor(u"both", {}, {}, nullptr);
    object->SetMember(u"both", Avm1Value::Number(1), nullptr);
    EXPECT_EQ(Names(object->memberOrder), "both");
}

}  // namespace Avm1ObjectTestsDetail
}  // namespace Veltrane::Avm1

#include "avm1/Avm1PrimitiveObject.h"

namespace Veltrane::Avm1 {
namespace Avm1WrapperTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1WrapperTest : public ScriptTest {};

TEST_F(Avm1WrapperTest, StringObjectsHideLengthAndConvertWithoutScript) {
    Avm1Context* seven = Context(7);
    Avm1PrimitiveObject* text = Keep(Avm1PrimitiveObject::Create(nullptr, Avm1Value::FromString(u"abc")));
    text->SetMember(u"length", Avm1Value::Number(3), seven);
    text->SetMemberFlags(u"length", DontEnum | DontDelete, 0, seven);
    text->SetMember(u"other", Avm1Value::Number(1), seven);
    EXPECT_EQ(Narrow(text->GetClassName()), "String");
    EXPECT_EQ(text->GetMember(u"length", seven)._number, 3);
    text->SetMemberFlags(u"length", 0, DontEnum, seven);
    std::vector<std::u16string> names = text->GetEnumerableNames(seven);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(Narrow(names[0]), "other");
    text->SetMember(u"toString", Avm1Value::Object(Keep(Avm1Testing::Returns(Avm1Value::FromString(u"no")))), seven);
    EXPECT_EQ(Narrow(Avm1Value::ToString(Avm1Value::Object(text), seven)), "abc");

    Avm1PrimitiveObject* number = Keep(Avm1PrimitiveObject::Create(nullptr, Avm1Value::Number(2)));
    number->SetMember(u"toString", Avm1Value::Object(Keep(Avm1Testing::Returns(Avm1Value::FromString(u"two")))), seven);
    EXPECT_EQ(Narrow(Avm1Value::ToString(Avm1Value::Object(number), seven)), "two");
    Avm1PrimitiveObject* flag = Keep(Avm1PrimitiveObject::Create(nullptr, Avm1Value::Boolean(true)));
    EXPECT_EQ(Narrow(flag->GetClassName()), "Boolean");
    EXPECT_TRUE(flag->HasPrimitiveValue());
    Avm1Value inner;
    EXPECT_TRUE(flag->GetPrimitiveValue(inner));
    EXPECT_EQ(inner._number, 1);
}

TEST_F(Avm1WrapperTest, SuperFindsTheNextDefinitionUpTheChain) {
    Avm1Context* seven = Context(7);
    Avm1Object* aProto = Keep(Avm1Object::Create());
    Avm1Object* bProto = Keep(Avm1Object::Create());
    bProto->SetPrototype(aProto);
    aProto->SetMember(u"m", Avm1Value::FromString(u"A"), nullptr);
    bProto->SetMember(u"m", Avm1Value::FromString(u"B"), nullptr);
    Avm1Object* instance = Keep(Avm1Object::Create());
    instance->SetPrototype(bProto);
    Avm1SuperObject* super = Keep(Avm1SuperObject::Create(1, Avm1Value::Object(instance)));
    EXPECT_EQ(super->level, bProto);
    EXPECT_EQ(Narrow(Avm1Value::AsString(super->GetMember(u"m", seven))), "A");
    const uint32_t version = super->layoutVersion;
    super->GetMember(u"m", seven);
    EXPECT_EQ(super->layoutVersion, version);
    Avm1Object* other = Keep(Avm1Object::Create());
    other->SetMember(u"m", Avm1Value::FromString(u"O"), nullptr);
    bProto->SetPrototype(other);
    EXPECT_EQ(Narrow(Avm1Value::AsString(super->GetMember(u"m", seven))), "O");
    EXPECT_EQ(super->layoutVersion, version + 1);

    Avm1SuperObject* primitive = Keep(Avm1SuperObject::Create(1, Avm1Value::Number(1)));
    EXPECT_TRUE(primitive->GetMember(u"m", seven).IsUndefined());
    EXPECT_EQ(primitive->GetSuperConstructor(seven), nullptr);
    Avm1SuperObject* zero = Keep(Avm1SuperObject::Create(0, Avm1Value::Object(instance)));
    EXPECT_EQ(Narrow(Avm1Value::AsString(zero->GetMember(u"m", seven))), "B");

    // A loop closed through the super reference's link stays bounded.
    Avm1Object* looped = Keep(Avm1Object::Create());
    Avm1SuperObject* around = Keep(Avm1SuperObject::Create(0, Avm1Value::Object(looped)));
    looped->SetPrototype(around);
    looped->prototype = around;
    around->prototype = looped;
    EXPECT_TRUE(looped->GetMember(u"none", seven).IsUndefined());
    Avm1SuperObject* deep = Keep(Avm1SuperObject::Create(2147483647, Avm1Value::Object(looped)));
    EXPECT_EQ(deep->level, nullptr);
}

}  // namespace Avm1WrapperTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1NativeStateTestsDetail {

using Avm1Testing::ScriptTest;

class Avm1NativeStateTest : public ScriptTest {};

TEST_F(Avm1NativeStateTest, NativeKindsResetAndInterfacesAreSetOnce) {
    Avm1Object* object = Keep(Avm1Object::Create());
    object->SetPrimitiveValue(Avm1Value::Number(4));
    object->nativeKind = 3;
    object->ResetNativeKind();
    Avm1Value value;
    EXPECT_FALSE(object->GetPrimitiveValue(value));
    EXPECT_FALSE(object->HasPrimitiveValue());
    object->EnableAutoLength(nullptr);
    object->nativeKind = 1;
    object->ResetNativeKind();
    EXPECT_EQ(object->autoLength, 0);
    EXPECT_NE(object->GetNativeBlock(), nullptr);
    EXPECT_EQ(object->GetNativeBlock(), object->GetNativeBlock());

    Avm1Object* first = Keep(Avm1Object::Create());
    Avm1Object* second = Keep(Avm1Object::Create());
    object->SetInterfaces({first, nullptr, second});
    object->SetInterfaces({second});
    ASSERT_EQ(object->GetInterfaces().size(), 2u);
    EXPECT_EQ(object->GetInterfaces()[0], first);
    EXPECT_THROW(object->GetAccessorOrThrow(u"none"), ArgumentException);
}

}  // namespace Avm1NativeStateTestsDetail
}  // namespace Veltrane::Avm1
