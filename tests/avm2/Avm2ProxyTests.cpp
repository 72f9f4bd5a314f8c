#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>

#include "avm2/abc/AbcReader.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Exception.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2ProxyObject.h"
#include "avm2/runtime/Avm2QNameObject.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "tests/avm2/Avm2HaxeBlocks.h"

namespace Veltrane::Avm2 {
namespace {

// The flash_proxy namespace, known once a compiled block has named it.
const std::u16string* FlashProxyUri() {
    if (AbcNamespace::BuiltinUri(Avm2BuiltinUri::FlashProxy) == nullptr && Testing::HaxeAvailable()) {
        for (const auto& block : Testing::CompileHaxeAbc(Testing::SampleProgram())) AbcReader().Read(block, u"proxy");
    }
    return AbcNamespace::BuiltinUri(Avm2BuiltinUri::FlashProxy);
}

class Avm2ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        uri = FlashProxyUri();
        if (uri == nullptr) GTEST_SKIP() << "haxe is not installed: no block names the flash_proxy namespace";
        bag = Avm2Class::New();
        bag->name = u"Bag";
        bag->isSealed = true;
        bag->abcClass = std::make_shared<AbcClass>();
        bag->nativeFactory = [](Avm2Class*, Avm2Runtime* owner) { return Avm2ProxyObject::New(owner); };
        runtime.RegisterClass(bag);
        bag->SetPrototypeObject(Avm2Object::New());
        AddProxyMethod(u"getProperty", [this](std::span<const Avm2Value> args) {
            calls += "get ";
            return Avm2Value::FromString(u"got " + Avm2Value::ToString(args[0]));
        });
        AddProxyMethod(u"setProperty", [this](std::span<const Avm2Value> args) {
            calls += "set ";
            stored[Avm2Value::ToString(args[0])] = Avm2Value::ToInt32(args[1]);
            return Avm2Value::Undefined();
        });
        AddProxyMethod(u"hasProperty", [this](std::span<const Avm2Value> args) {
            calls += args[0].IsString() ? "has(string) " : "has ";
            return Avm2Value::FromBool(true);
        });
        AddProxyMethod(u"callProperty", [this](std::span<const Avm2Value> args) {
            const std::u16string name = Avm2Value::ToString(args[0]);
            calls += "call:" + std::string(name.begin(), name.end()) + " ";
            return callResult;
        });
        AddProxyMethod(u"nextNameIndex", [](std::span<const Avm2Value> args) {
            return Avm2Value::FromInt(Avm2Value::ToInt32(args[0]) < 2 ? Avm2Value::ToInt32(args[0]) + 1 : 0);
        });
        Avm2Trait* declared = Avm2Trait::New();
        declared->name = u"size";
        declared->ns = AbcNamespace::Public();
        declared->kind = static_cast<std::uint8_t>(AbcTraitKind::Slot);
        declared->slotIndex = 0;
        declared->declaringClass = bag;
        bag->AddInstanceTrait(declared);
        proxy = static_cast<Avm2ProxyObject*>(bag->NewInstance(&runtime));
    }

    void AddProxyMethod(const char16_t* name, std::function<Avm2Value(std::span<const Avm2Value>)> body) {
        Avm2Trait* trait = Avm2Trait::New();
        trait->name = name;
        trait->ns = AbcNamespace(AbcNamespaceKind::Namespace, *uri);
        trait->kind = static_cast<std::uint8_t>(AbcTraitKind::Method);
        trait->declaringClass = bag;
        trait->method = Avm2Function::NewNative(
            [body](Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value> args) { return body(args); }, name);
        bag->AddInstanceTrait(trait);
    }

    const std::u16string* uri = nullptr;
    Avm2Runtime runtime;
    Avm2Class* bag = nullptr;
    Avm2ProxyObject* proxy = nullptr;
    std::string calls;
    std::map<std::u16string, int> stored;
    Avm2Value callResult = Avm2Value::FromObject(nullptr);
};

TEST_F(Avm2ProxyTest, PropertyAccessIsRouted) {
    EXPECT_EQ(Avm2Value::ToString(proxy->GetPropertyByName(u"x", &runtime)), u"got x");
    const Avm2Multiname qualified(AbcNamespace(AbcNamespaceKind::Package, u"a.b"), u"y", false);
    EXPECT_EQ(Avm2Value::ToString(proxy->GetPropertyByMultiname(qualified, &runtime)), u"got a.b::y");
    EXPECT_EQ(Avm2Value::ToString(proxy->GetPropertyByMultiname(Avm2Multiname::AnyNamespace(u"z", false), &runtime)),
              u"got *::z");
    // A sealed subclass without its own slot for the name still routes the write.
    proxy->SetPropertyByName(u"count", Avm2Value::FromInt(4), &runtime);
    EXPECT_EQ(stored[u"count"], 4);
    EXPECT_EQ(calls, "get get get set ");
}

TEST_F(Avm2ProxyTest, ReservedAndDeclaredNamesAreNotRouted) {
    // "constructor" reads through the prototype chain: the class itself.
    EXPECT_EQ(proxy->GetPropertyByName(u"constructor", &runtime).AsObject(), bag);
    proxy->SetPropertyByName(u"prototype", Avm2Value::FromInt(1), &runtime);
    EXPECT_EQ(Avm2Value::ToInt32(proxy->GetPropertyByName(u"prototype", &runtime)), 1);
    proxy->SetPropertyByName(u"size", Avm2Value::FromInt(8), &runtime);
    EXPECT_EQ(Avm2Value::ToInt32(proxy->GetPropertyByName(u"size", &runtime)), 8);
    EXPECT_TRUE(proxy->GetPropertyByName(u"__x", &runtime).IsUndefined());
    EXPECT_EQ(calls, "");
}

TEST_F(Avm2ProxyTest, HasPropertyGetsAStringAndEnumerationEnds) {
    EXPECT_TRUE(proxy->HasProperty(Avm2Value::FromInt(3)));
    EXPECT_EQ(calls, "has(string) ");
    int steps = 0;
    for (std::int32_t index = proxy->NextNameIndex(0); index >= 1; index = proxy->NextNameIndex(index)) ++steps;
    EXPECT_EQ(steps, 2);
}

TEST_F(Avm2ProxyTest, ConversionCallsToStringThenValueOfThroughCallProperty) {
    try {
        Avm2Value::ToString(Avm2Value::FromObject(proxy));
        FAIL() << "converted";
    } catch (const Avm2Exception& error) {
        EXPECT_EQ(error.Text(), u"Error #1050: Cannot convert Bag to primitive.");
    }
    EXPECT_EQ(calls, "call:toString call:valueOf ");
    callResult = Avm2Value::FromString(u"bag");
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(proxy)), u"bag");
}

TEST(Avm2ProxyWithoutRuntimeTest, BehavesLikeAPlainObject) {
    Avm2ProxyObject* proxy = Avm2ProxyObject::New(nullptr);
    proxy->SetPropertyByName(u"x", Avm2Value::FromInt(2), nullptr);
    EXPECT_EQ(Avm2Value::ToInt32(proxy->GetPropertyByName(u"x", nullptr)), 2);
    EXPECT_EQ(proxy->NextNameIndex(0), 0);
    EXPECT_EQ(proxy->GetClassName(), u"Proxy");
}

}  // namespace
}  // namespace Veltrane::Avm2
