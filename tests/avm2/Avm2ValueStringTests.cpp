#include <gtest/gtest.h>

#include <string>

#include "avm2/values/Avm2Rope.h"
#include "avm2/values/Avm2Value.h"
#include "base/Exception.h"
#include "base/GcString.h"

namespace Veltrane::Avm2 {
namespace {

Avm2Value Text(std::size_t length, char16_t unit) { return Avm2Value::FromString(std::u16string(length, unit)); }

TEST(Avm2ValueStringTest, LongConcatenationIsARopeFlattenedOnceOnRead) {
    const Avm2Value a = Text(600, u'a');
    const Avm2Value b = Text(600, u'b');
    const Avm2Value joined = Avm2Value::Concat(a, b);
    ASSERT_EQ(joined._reference->stringKind, 2);
    auto* rope = static_cast<Avm2Rope*>(joined._reference);
    EXPECT_EQ(Avm2Value::StringLength(joined), 1200);
    EXPECT_FALSE(rope->IsFlattened());
    const std::u16string& text = Avm2Value::StringRef(joined);
    EXPECT_EQ(text, std::u16string(600, u'a') + std::u16string(600, u'b'));
    EXPECT_TRUE(rope->IsFlattened());
    EXPECT_EQ(rope->left, nullptr);
    EXPECT_EQ(rope->right, nullptr);
}

TEST(Avm2ValueStringTest, RopeThresholdIsOneThousandTwentyFourUnits) {
    EXPECT_EQ(Avm2Value::Concat(Text(1000, u'x'), Text(23, u'y'))._reference->stringKind, 1);
    EXPECT_EQ(Avm2Value::Concat(Text(1000, u'x'), Text(24, u'y'))._reference->stringKind, 2);
    const char16_t tail[] = u"yyyyyyyyyyyyyyyyyyyyyyyy";
    EXPECT_EQ(Avm2Value::ConcatText(Text(1000, u'x'), tail, 23)._reference->stringKind, 1);
    EXPECT_EQ(Avm2Value::ConcatText(Text(1000, u'x'), tail, 24)._reference->stringKind, 2);
    const Avm2Value first = Avm2Value::ConcatTextFirst(tail, 3, Text(2, u'x'));
    EXPECT_EQ(Avm2Value::StringRef(first), u"yyyxx");
}

TEST(Avm2ValueStringTest, EmptySidesReturnTheOtherValueItself) {
    const Avm2Value s = Avm2Value::FromString(u"abc");
    const Avm2Value empty = Avm2Value::FromString(u"");
    EXPECT_EQ(Avm2Value::Concat(empty, s)._reference, s._reference);
    EXPECT_EQ(Avm2Value::Concat(s, empty)._reference, s._reference);
    const Avm2Value none = Avm2Value::Concat(empty, empty);
    EXPECT_EQ(none.Type, Avm2ValueType::String);
    EXPECT_EQ(none._reference, nullptr);
}

TEST(Avm2ValueStringTest, NestedRopesFlattenWithoutFlatteningTheInnerOnes) {
    const Avm2Value left = Avm2Value::Concat(Text(700, u'a'), Text(700, u'b'));
    const Avm2Value right = Avm2Value::Concat(Text(700, u'c'), Text(700, u'd'));
    const Avm2Value outer = Avm2Value::Concat(left, right);
    EXPECT_EQ(Avm2Value::StringRef(outer), std::u16string(700, u'a') + std::u16string(700, u'b') +
                                               std::u16string(700, u'c') + std::u16string(700, u'd'));
    EXPECT_FALSE(static_cast<Avm2Rope*>(left._reference)->IsFlattened());
    EXPECT_FALSE(static_cast<Avm2Rope*>(right._reference)->IsFlattened());
}

TEST(Avm2ValueStringTest, DeepRopeChainsFlattenWithoutRecursion) {
    Avm2Value s = Text(1024, u'z');
    for (int i = 0; i < 200000; ++i) s = Avm2Value::Concat(s, Avm2Value::FromString(u"q"));
    EXPECT_EQ(Avm2Value::StringLength(s), 1024 + 200000);
    const std::u16string& text = Avm2Value::StringRef(s);
    EXPECT_EQ(text.back(), u'q');
    EXPECT_EQ(text.front(), u'z');
}

TEST(Avm2ValueStringTest, DoublingPastTheLengthCapFailsBeforeAllocating) {
    // Twenty doublings of 1024 units would ask for 2 GiB on the first read.
    Avm2Value s = Text(1024, u'w');
    bool refused = false;
    for (int i = 0; i < 22 && !refused; ++i) {
        try {
            s = Avm2Value::Concat(s, s);
        } catch (const OutOfMemoryException&) {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(Avm2Value::StringLength(s), 1 << 30);
}

TEST(Avm2ValueStringTest, FactoriesOfEmptyAndNullTexts) {
    EXPECT_EQ(Avm2Value::FromChars(nullptr).Type, Avm2ValueType::Null);
    const Avm2Value fromChars = Avm2Value::FromChars(u"");
    EXPECT_EQ(fromChars.Type, Avm2ValueType::String);
    EXPECT_EQ(fromChars._reference, nullptr);
    EXPECT_EQ(Avm2Value::StringLength(Avm2Value::FromString(u"")), 0);
    EXPECT_EQ(Avm2Value::FromOptionalString(std::nullopt).Type, Avm2ValueType::Null);
}

TEST(Avm2ValueStringTest, NamespaceBoxesAndTheirImpostors) {
    AbcNamespace ns;
    EXPECT_FALSE(Avm2Value::TryGetNamespace(Avm2Value::FromObject(nullptr), ns));
    Avm2Value impostor = Avm2Value::FromString(u"x");
    impostor.Type = Avm2ValueType::Namespace;
    ns = AbcNamespace(AbcNamespaceKind::Package, u"a.b");
    EXPECT_FALSE(Avm2Value::TryGetNamespace(impostor, ns));
    EXPECT_FALSE(ns.IsSet());
    const Avm2Value boxed = Avm2Value::FromNamespace(AbcNamespace(AbcNamespaceKind::Package, u"a.b"));
    ASSERT_TRUE(Avm2Value::TryGetNamespace(boxed, ns));
    EXPECT_EQ(ns.GetUri(), u"a.b");
}

TEST(Avm2ValueStringTest, OneUnitStringsBelow256AreShared) {
    EXPECT_EQ(Avm2Value::CharString(65), Avm2Value::CharString(65));
    GcString* first = Avm2Value::CharString(0x263A);
    GcString* second = Avm2Value::CharString(0x263A);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Text, second->Text);
}

TEST(Avm2ValueStringTest, TypeNames) {
    EXPECT_STREQ(Avm2Value::TypeName(Avm2ValueType::Undefined), "Undefined");
    EXPECT_STREQ(Avm2Value::TypeName(static_cast<Avm2ValueType>(200)), "Undefined");
    EXPECT_STREQ(Avm2Value::TypeName(Avm2ValueType::UInt), "UInt");
    EXPECT_STREQ(Avm2Value::TypeName(Avm2ValueType::Namespace), "Namespace");
}

}  // namespace
}  // namespace Veltrane::Avm2
