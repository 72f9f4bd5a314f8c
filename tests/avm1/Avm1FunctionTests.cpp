#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "base/Exception.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1FunctionTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1FunctionTest : public ScriptTest {
protected:
    // A script function whose body the test supplies (the interpreter's role).
    Avm1Function* Script(std::function<Avm1Value(const Avm1Value&)> body) {
        Avm1Function* function = Keep(Avm1Testing::ReturnsThis());
        function->native = nullptr;
        function->scriptInvoker = [body](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&, int32_t) {
            return body(self);
        };
        return function;
    }
};

TEST_F(Avm1FunctionTest, NativesNeedABody) {
    try {
        Avm1Function::CreateNative(true, nullptr);
        FAIL();
    } catch (const ArgumentNullException& error) {
        EXPECT_STREQ(error.what(), "Value cannot be null. (Parameter 'native')");
    }
}

TEST_F(Avm1FunctionTest, ConstructionLinksAndResults) {
    Avm1Context* five = Context(5);
    Avm1Object* returned = Keep(Avm1Object::Create());
    Avm1Function* f = Script([returned](const Avm1Value&) { return Avm1Value::Object(returned); });
    Avm1Object* proto = Keep(Avm1Object::Create());
    f->SetMember(u"prototype", Avm1Value::Object(proto), five);
    EXPECT_TRUE(f->HasAttribute(f->dontEnumNames, u"prototype", five));
    EXPECT_FALSE(f->DeleteMember(u"prototype", five));
    const Avm1Value made = f->Construct(five, {});
    Avm1Object* instance = made.AsObject();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, returned);
    EXPECT_EQ(instance->prototype, proto);
    EXPECT_EQ(instance->retainedObject, f);
    // SWF 5: __constructor__ hidden from code below 6; constructor set.
    EXPECT_TRUE(instance->GetMember(u"__constructor__", five).IsUndefined());
    EXPECT_EQ(instance->GetMember(u"__constructor__", Context(6)).AsObject(), f);
    EXPECT_EQ(instance->GetMember(u"constructor", five).AsObject(), f);
    EXPECT_TRUE(instance->GetEnumerableNames(five).empty());

    // A prototype that is a number: kept as __proto__, no link.
    Avm1Function* odd = Script([](const Avm1Value&) { return Avm1Value(); });
    odd->SetMember(u"prototype", Avm1Value::Number(3), five);
    Avm1Object* oddInstance = odd->Construct(five, {}).AsObject();
    EXPECT_EQ(oddInstance->protoValue._number, 3);
    EXPECT_EQ(oddInstance->prototype, nullptr);

    // A native without a native constructor answers what it returned.
    Avm1Function* native = Keep(Avm1Testing::Returns(Avm1Value::Object(returned)));
    EXPECT_EQ(native->Construct(Context(7), {}).AsObject(), returned);
    EXPECT_TRUE(returned->HasOwnMember(u"__constructor__", nullptr));
}

TEST_F(Avm1FunctionTest, DisplayNamesAndSuper) {
    Avm1Function* anonymous = Script([](const Avm1Value&) { return Avm1Value(); });
    anonymous->codeStart = 120;
    EXPECT_EQ(Narrow(anonymous->GetDisplayName()), "<anon>@120");
    anonymous->name = u"later";
    EXPECT_EQ(Narrow(anonymous->GetDisplayName()), "<anon>@120");
    Avm1Function* native = Keep(Avm1Testing::ReturnsThis());
    native->name = u"f";
    EXPECT_EQ(Narrow(native->GetDisplayName()), "native f");
    EXPECT_FALSE(native->NeedsSuper());
    EXPECT_TRUE(anonymous->NeedsSuper());
    anonymous->isFunction2 = 1;
    anonymous->flags = 0x20;
    EXPECT_FALSE(anonymous->NeedsSuper());
    anonymous->flags = 0x30;
    EXPECT_TRUE(anonymous->NeedsSuper());
}

}  // namespace Avm1FunctionTestsDetail
}  // namespace Veltrane::Avm1
