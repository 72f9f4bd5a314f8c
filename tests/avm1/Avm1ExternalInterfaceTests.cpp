#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1ExternalInterfaceTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1ExternalInterfaceTest : public ScriptTest {
protected:
    int DepthOf(const SwfExternalValue& value) {
        int depth = 0;
        const SwfExternalValue* current = &value;
        while (true) {
            if (current->kind == SwfExternalKind::Array && current->array && !current->array->empty()) {
                current = &current->array->front();
            } else if (current->kind == SwfExternalKind::Object && current->object && current->object->Count() > 0) {
                current = &current->object->begin()->value;
            } else {
                return depth;
            }
            ++depth;
        }
    }
    int64_t CountValues(const SwfExternalValue& value) {
        int64_t count = 1;
        if (value.array) {
            for (const SwfExternalValue& element : *value.array) count += CountValues(element);
        }
        if (value.object) {
            for (const auto& [name, member] : *value.object) count += CountValues(member);
        }
        return count;
    }
};

TEST_F(Avm1ExternalInterfaceTest, CallbacksNeedAHostHandler) {
    Avm1Context* context = Context(8);
    Avm1Function* method = Keep(Avm1Testing::ReturnsThis());
    EXPECT_FALSE(context->AddExternalCallback(u"cb", method, Avm1Value()));
    EXPECT_TRUE(context->CallExternal(u"f", {}).IsNull());
    std::vector<std::string> called;
    context->externalCallHandler = [&](const std::u16string& name, const std::vector<SwfExternalValue>&) {
        called.push_back(Narrow(name));
        SwfExternalValue answer;
        answer.kind = SwfExternalKind::Number;
        answer.number = std::nan("");
        return answer;
    };
    EXPECT_FALSE(context->AddExternalCallback(u"", method, Avm1Value()));
    EXPECT_FALSE(context->AddExternalCallback(u"cb", nullptr, Avm1Value()));
    EXPECT_TRUE(context->AddExternalCallback(u"cb", method, Avm1Value::Number(1)));
    EXPECT_TRUE(context->AddExternalCallback(u"cb", method, Avm1Value::Number(2)));
    EXPECT_EQ(context->externalCallbacks.At(u"cb").instance._number, 2);
    EXPECT_TRUE(std::isnan(context->CallExternal(u"f", {}).ToDouble(context->CallExternal(u"f", {}), context)));
    ASSERT_EQ(called.size(), 2u);
}

TEST_F(Avm1ExternalInterfaceTest, InternalNamesNeedThePrefix) {
    Avm1Context* context = Context(8);
    std::vector<std::string> seen;
    context->internalCallHandler = [&](const std::u16string& name, const std::vector<SwfExternalValue>&,
                                       SwfExternalValue& result) {
        seen.push_back(Narrow(name));
        result.kind = SwfExternalKind::Boolean;
        result.boolean = 1;
        return name == u"Veltrane.stick";
    };
    Avm1Value result = Avm1Value::Number(7);
    EXPECT_TRUE(context->TryCallInternal(u"Veltrane.stick", {}, result));
    EXPECT_TRUE(Avm1Value::StrictEquals(result, Avm1Value::Boolean(true)));
    result = Avm1Value::Number(7);
    EXPECT_FALSE(context->TryCallInternal(u"Veltrane.other", {}, result));
    EXPECT_EQ(result._number, 7);
    EXPECT_FALSE(context->TryCallInternal(u"x.Veltrane.stick", {}, result));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Avm1ExternalInterfaceTest, ValuesTowardsTheHost) {
    Avm1Context* context = Context(8);
    EXPECT_EQ(context->ToExternalValue(Avm1Value::Object(Keep(Avm1Testing::ReturnsThis())), 0).kind,
              SwfExternalKind::Null);
    Avm1Array* holey = Keep(Avm1Array::Create(0));
    holey->SetElement(2, nullptr, Avm1Value::Number(3));
    const SwfExternalValue converted = context->ToExternalValue(Avm1Value::Object(holey), 0);
    ASSERT_EQ(converted.kind, SwfExternalKind::Array);
    ASSERT_EQ(converted.array->size(), 3u);
    EXPECT_EQ((*converted.array)[0].kind, SwfExternalKind::Undefined);
    EXPECT_EQ((*converted.array)[2].number, 3);

    // Seventy nested arrays: arrays to depth 63, null at 64.
    Avm1Array* outer = Keep(Avm1Array::Create(0));
    Avm1Array* current = outer;
    for (int i = 0; i < 70; ++i) {
        Avm1Array* inner = Avm1Array::Create(0);
        current->Push(Avm1Value::Object(inner));
        current = inner;
    }
    EXPECT_EQ(DepthOf(context->ToExternalValue(Avm1Value::Object(outer), 0)), 64);

    // An object holding itself: 64 levels, then null.
    Avm1Object* self = Keep(Avm1Object::Create());
    self->SetMember(u"me", Avm1Value::Object(self), nullptr);
    EXPECT_EQ(DepthOf(context->ToExternalValue(Avm1Value::Object(self), 0)), 64);
}

TEST_F(Avm1ExternalInterfaceTest, SelfReferencesAndHugeLengthsEndAtTheValueCap) {
    Avm1Context* context = Context(8);
    // Two references to itself would expand to 2^64 values without a cap.
    Avm1Object* twice = Keep(Avm1Object::Create());
    twice->SetMember(u"a", Avm1Value::Object(twice), nullptr);
    twice->SetMember(u"b", Avm1Value::Object(twice), nullptr);
    const SwfExternalValue expanded = context->ToExternalValue(Avm1Value::Object(twice), 0);
    EXPECT_LE(CountValues(expanded), context->maxExternalValues + 64);

    Avm1Array* huge = Keep(Avm1Array::Create(0));
    huge->PutMember(u"length", context, Avm1Value::Number(2147483647));
    const SwfExternalValue array = context->ToExternalValue(Avm1Value::Object(huge), 0);
    EXPECT_LE(static_cast<int64_t>(array.array->size()), context->maxExternalValues);

    // The same towards the script: a shared part seen 2^60 times.
    SwfExternalValue node;
    node.kind = SwfExternalKind::Array;
    node.array = std::make_shared<std::vector<SwfExternalValue>>();
    for (int level = 0; level < 60; ++level) {
        SwfExternalValue parent;
        parent.kind = SwfExternalKind::Array;
        parent.array = std::make_shared<std::vector<SwfExternalValue>>(2, node);
        node = parent;
    }
    const Avm1Value back = context->FromExternalValue(node, 0);
    EXPECT_TRUE(back.IsObject());
    // A second conversion starts with a fresh budget.
    EXPECT_EQ(context->ToExternalValue(Avm1Value::Number(1), 0).kind, SwfExternalKind::Number);
}

TEST_F(Avm1ExternalInterfaceTest, ValuesFromTheHost) {
    Avm1Context* context = Context(8);
    Avm1Object* objectPrototype = Keep(Avm1Object::Create());
    context->SetObjectPrototype(objectPrototype);
    SwfExternalValue object;
    object.kind = SwfExternalKind::Object;
    object.object = std::make_shared<Dictionary<std::u16string, SwfExternalValue>>();
    SwfExternalValue flag;
    flag.kind = SwfExternalKind::Boolean;
    flag.boolean = 1;
    object.object->Set(u"z", flag);
    object.object->Set(u"a", SwfExternalValue());
    const Avm1Value made = context->FromExternalValue(object, 0);
    ASSERT_NE(made.AsObject(), nullptr);
    EXPECT_EQ(made.AsObject()->prototype, objectPrototype);
    EXPECT_TRUE(Avm1Value::StrictEquals(made.AsObject()->GetMember(u"z", context), Avm1Value::Boolean(true)));
    EXPECT_EQ(Narrow(made.AsObject()->dataNames[0]), "z");

    SwfExternalValue partless;
    partless.kind = SwfExternalKind::String;
    EXPECT_EQ(Avm1Value::AsString(context->FromExternalValue(partless, 0)), u"");
    partless.kind = SwfExternalKind::Array;
    EXPECT_TRUE(context->FromExternalValue(partless, 0).IsNull());
    partless.kind = static_cast<SwfExternalKind>(9);
    EXPECT_TRUE(context->FromExternalValue(partless, 0).IsNull());
}

}  // namespace Avm1ExternalInterfaceTestsDetail
}  // namespace Veltrane::Avm1
