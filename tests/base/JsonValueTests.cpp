#include "base/JsonValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/Exception.h"

namespace Veltrane {
namespace {

using Kind = JsonValue::Kind;

std::string JsonNestedArrays(int count, const std::string& inner) {
    return std::string(static_cast<size_t>(count), '[') + inner + std::string(static_cast<size_t>(count), ']');
}

std::string JsonWriteText(const JsonValue& value, int level = 0) {
    std::string out;
    JsonValue::ToText(out, value, level);
    return out;
}

JsonValue JsonMakeNumber(double number) { return JsonValue::MakeNumber(number); }

JsonValue JsonMakeString(const std::string& text) { return JsonValue::MakeString(text); }

uint64_t JsonBitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every rejected text fails with the one message, as an ArgumentException.
TEST(JsonValueParseTest, RejectsInvalidTextsWithTheOneMessage) {
    const std::vector<std::string> texts = {
        "",
        "   ",
        "\t\r\n",
        "nul",
        "null x",
        "true false",
        "[1,]",
        "{\"a\":1,}",
        "[1 2]",
        "{1:2}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{\"a\"}",
        "{,}",
        "[,]",
        "[",
        "{",
        "]",
        "}",
        "[1,",
        "{\"a\":1",
        "01",
        "-01",
        "[01]",
        "-",
        "1.",
        ".5",
        "+1",
        "1e",
        "1e+",
        "1E-",
        "-a",
        "1.e5",
        "0x10",
        "Infinity",
        "-Infinity",
        "NaN",
        "\"abc",
        "\"\\",
        "\"\t\"",
        "\"a\nb\"",
        "\"\x1f\"",
        "\"\\u12\"",
        "\"\\u12zz\"",
        "\"\\a\"",
        "\"\\x41\"",
        "\"\\U0041\"",
        "\"\\ud83d\\u12zz\"",
        "'a'",
        "tru",
        "True",
        "NULL",
        "[]]",
        "{}}",
        "{\"a\":1 \"b\":2}",
        "[\"a\" \"b\"]",
        "\xEF\xBB\xBF{}",
        "{} {}",
        "[]x",
        "/*c*/1",
        "1 // c",
        "\v1",
        "\f1",
        std::string("1\0", 2),
    };
    for (const std::string& text : texts) {
        try {
            JsonValue::Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ArgumentException& error) {
            EXPECT_STREQ("JSON parse error: Invalid value.", error.what()) << text;
            EXPECT_STREQ("ArgumentException", error.TypeName());
        }
    }
}

TEST(JsonValueParseTest, Scalars) {
    JsonValue value = JsonValue::Parse(" null ");
    EXPECT_EQ(Kind::Null, value.GetKind());

    value = JsonValue::Parse("\t\r\ntrue\n");
    EXPECT_EQ(Kind::Bool, value.GetKind());
    EXPECT_EQ(1, value.Boolean());

    value = JsonValue::Parse("false");
    EXPECT_EQ(Kind::Bool, value.GetKind());
    EXPECT_EQ(0, value.Boolean());

    value = JsonValue::Parse("-0");
    EXPECT_EQ(Kind::Number, value.GetKind());
    EXPECT_EQ(0.0, value.Number());
    EXPECT_TRUE(std::signbit(value.Number()));

    EXPECT_EQ(100.0, JsonValue::Parse("1E+2").Number());
    EXPECT_EQ(-0.25, JsonValue::Parse("-25e-2").Number());
    EXPECT_EQ(0.0, JsonValue::Parse("0.0e0").Number());

    value = JsonValue::Parse("\"hi\"");
    EXPECT_EQ(Kind::String, value.GetKind());
    EXPECT_EQ("hi", value.Text());
    EXPECT_TRUE(value.Items().empty());
    EXPECT_TRUE(value.Members().empty());
}

// The nearest double, as strtod gives it, including the cases that leave
// the exact fast path.
TEST(JsonValueParseTest, NumbersAreTheNearestDouble) {
    const std::vector<std::string> texts = {
        "0",
        "1",
        "-1",
        "0.1",
        "0.2",
        "0.3",
        "0.30000000000000004",
        "3.141592653589793",
        "9007199254740992",
        "9007199254740993",
        "9007199254740995",
        "18446744073709551615",
        "18446744073709551616",
        "1234567890123456789",
        "12345678901234567890123",
        "123456789012345678901234567890",
        "1e22",
        "1e23",
        "7e23",
        "1e-22",
        "1e-23",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9e-324",
        "5e-324",
        "2e-324",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "0.000000000000000000000000001",
        "100000000000000000000000000000000000000000000000000000000000e-60",
        "123.456e5",
        "-0.0000123",
        "8.98846567431158e307",
        "1e-400",
        "-1e-400",
        "1e400",
        "-1e400",
        "1e99999999999",
        "1e-99999999999",
        "0e999999",
        "4503599627370496.5",
        "4503599627370497.5",
        "2.00000000000000011102230246251565404236316680908203125",
        "2.00000000000000011102230246251565404236316680908203124",
    };
    for (const std::string& text : texts) {
        double expected = std::strtod(text.c_str(), nullptr);
        JsonValue value = JsonValue::Parse(text);
        ASSERT_EQ(Kind::Number, value.GetKind()) << text;
        EXPECT_EQ(JsonBitsOf(expected), JsonBitsOf(value.Number())) << text;
    }
    EXPECT_EQ(0x000FFFFFFFFFFFFFull, JsonBitsOf(JsonValue::Parse("2.2250738585072011e-308").Number()));
    EXPECT_EQ(9007199254740992.0, JsonValue::Parse("9007199254740993").Number());
    EXPECT_TRUE(std::isinf(JsonValue::Parse("1e400").Number()));
}

TEST(JsonValueParseTest, RandomNumbersMatchStrtod) {
    std::mt19937_64 random(12345);
    const char* formats[] = {"%.17g", "%.15g", "%.6g", "%.3f", "%.0f", "%.12e"};
    char buffer[512];
    for (int i = 0; i < 20000; ++i) {
        double number;
        switch (i % 3) {
        case 0: {
            uint64_t bits = random();
            std::memcpy(&number, &bits, sizeof number);
            if (!std::isfinite(number)) continue;
            break;
        }
        case 1: number = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 60); break;
        default: number = static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 1000.0; break;
        }
        std::snprintf(buffer, sizeof buffer, formats[i % 6], number);
        double expected = std::strtod(buffer, nullptr);
        JsonValue value = JsonValue::Parse(buffer);
        ASSERT_EQ(JsonBitsOf(expected), JsonBitsOf(value.Number())) << buffer;
    }
}

TEST(JsonValueParseTest, StringEscapes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"\"\"", ""},
        {"\"\\\" \\/ \\\\ \\b \\f \\n \\r \\t\"", "\" / \\ \b \f \n \r \t"},
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\u00E9\"", "\xC3\xA9"},
        {"\"\\u0041\\u07FF\\u0800\\uFFFF\"", "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        {"\"\\ud83d\"", "\xEF\xBF\xBD"},
        {"\"\\ud83dx\"",
         "\xEF\xBF\xBD"
         "x"},
        {"\"\\ud83d\\u0041\"",
         "\xEF\xBF\xBD"
         "A"},
        {"\"\\ud83d\\n\"", "\xEF\xBF\xBD\n"},
        {"\"\\ud83d\\ud83d\\ude00\"", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"\"\\ude00\"", "\xEF\xBF\xBD"},
        {"\"\\ude00\\ud83d\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\"a\\u0000b\"", std::string("a\0b", 3)},
        {"\"\x7F\xFF\xC3\"", "\x7F\xFF\xC3"},  // bytes above 0x7F are not checked
        {"\"/\"", "/"},
    };
    for (const Case& c : cases) {
        JsonValue value = JsonValue::Parse(c.text);
        ASSERT_EQ(Kind::String, value.GetKind()) << c.text;
        EXPECT_EQ(c.expected, value.Text()) << c.text;
    }
    // A high surrogate whose next escape is too short is kept as U+FFFD and
    // the short escape then fails on its own.
    EXPECT_THROW(JsonValue::Parse("\"\\ud83d\\u12\""), ArgumentException);
}

TEST(JsonValueParseTest, ContainersKeepOrderAndDuplicates) {
    JsonValue value = JsonValue::Parse(" { \"b\" : [ 1 , \"x\" , [ ] , { } ] , \"a\" : 1 , \"a\" : 2 } ");
    ASSERT_EQ(Kind::Object, value.GetKind());
    ASSERT_EQ(3u, value.Members().size());
    EXPECT_EQ("b", value.Members()[0].Key());
    EXPECT_EQ("a", value.Members()[1].Key());
    EXPECT_EQ("a", value.Members()[2].Key());
    EXPECT_EQ(1.0, value.Members()[1].Value().Number());
    EXPECT_EQ(2.0, value.Members()[2].Value().Number());

    const JsonValue& array = value.Members()[0].Value();
    ASSERT_EQ(Kind::Array, array.GetKind());
    ASSERT_EQ(4u, array.Items().size());
    EXPECT_EQ(1.0, array.Items()[0].Number());
    EXPECT_EQ("x", array.Items()[1].Text());
    EXPECT_EQ(Kind::Array, array.Items()[2].GetKind());
    EXPECT_TRUE(array.Items()[2].Items().empty());
    EXPECT_EQ(Kind::Object, array.Items()[3].GetKind());
    EXPECT_TRUE(array.Items()[3].Members().empty());

    JsonValue::Set(value, "a", JsonMakeNumber(7));
    ASSERT_EQ(3u, value.Members().size());
    EXPECT_EQ(7.0, value.Members()[1].Value().Number());
    EXPECT_EQ(2.0, value.Members()[2].Value().Number());

    JsonValue::SetString(value, "c", "new");
    ASSERT_EQ(4u, value.Members().size());
    EXPECT_EQ("c", value.Members()[3].Key());
    EXPECT_EQ(Kind::String, value.Members()[3].Value().GetKind());
    EXPECT_EQ("new", value.Members()[3].Value().Text());
}

TEST(JsonValueParseTest, SiblingContainersDoNotShareChildren) {
    JsonValue value = JsonValue::Parse("[[1,[2,3]],{\"k\":[4]},[],[5,{\"m\":{\"n\":6}}]]");
    ASSERT_EQ(4u, value.Items().size());
    ASSERT_EQ(2u, value.Items()[0].Items().size());
    EXPECT_EQ(1.0, value.Items()[0].Items()[0].Number());
    ASSERT_EQ(2u, value.Items()[0].Items()[1].Items().size());
    EXPECT_EQ(3.0, value.Items()[0].Items()[1].Items()[1].Number());
    ASSERT_EQ(1u, value.Items()[1].Members().size());
    ASSERT_EQ(1u, value.Items()[1].Members()[0].Value().Items().size());
    EXPECT_EQ(4.0, value.Items()[1].Members()[0].Value().Items()[0].Number());
    EXPECT_TRUE(value.Items()[2].Items().empty());
    ASSERT_EQ(2u, value.Items()[3].Items().size());
    EXPECT_EQ(6.0, value.Items()[3].Items()[1].Members()[0].Value().Members()[0].Value().Number());
}

TEST(JsonValueParseTest, NestingLimit) {
    JsonValue value = JsonValue::Parse(JsonNestedArrays(512, "1"));
    const JsonValue* inner = &value;
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(Kind::Array, inner->GetKind());
        ASSERT_EQ(1u, inner->Items().size());
        inner = &inner->Items()[0];
    }
    EXPECT_EQ(1.0, inner->Number());

    EXPECT_THROW(JsonValue::Parse(JsonNestedArrays(513, "1")), ArgumentException);
    EXPECT_NO_THROW(JsonValue::Parse(JsonNestedArrays(513, "")));
    EXPECT_THROW(JsonValue::Parse(JsonNestedArrays(514, "")), ArgumentException);

    std::string objects;
    for (int i = 0; i < 512; ++i) objects += "{\"a\":";
    EXPECT_NO_THROW(JsonValue::Parse(objects + "null" + std::string(512, '}')));
    EXPECT_THROW(JsonValue::Parse(objects + "{\"a\":null}" + std::string(512, '}')), ArgumentException);

    // Far beyond the limit, unbalanced: fails without exhausting the stack.
    EXPECT_THROW(JsonValue::Parse(std::string(1000000, '[')), ArgumentException);
}

TEST(JsonValueTest, CopiesAreDeep) {
    JsonValue original = JsonValue::Parse("{\"a\":[1,{\"b\":\"c\"}]}");
    JsonValue copy = original;
    copy.MutableMembers()[0].Value().MutableItems()[1].MutableMembers()[0].Value() = JsonValue::MakeString("changed");
    EXPECT_EQ("c", original.Members()[0].Value().Items()[1].Members()[0].Value().Text());
    JsonValue moved = std::move(copy);
    EXPECT_EQ("changed", moved.Members()[0].Value().Items()[1].Members()[0].Value().Text());
}

TEST(JsonValueWriteTest, DocumentLayout) {
    JsonValue document = JsonValue::Parse("{\"a\":[1,2],\"b\":{}}");
    EXPECT_EQ("{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}", JsonWriteText(document));

    JsonValue array = JsonValue::Parse("[true,null,[\"x\"]]");
    EXPECT_EQ("[\n      true,\n      null,\n      [\n        \"x\"\n      ]\n    ]", JsonWriteText(array, 2));

    EXPECT_EQ("[]", JsonWriteText(JsonValue::Parse("[]"), 3));
    EXPECT_EQ("{}", JsonWriteText(JsonValue::Parse("{}"), 3));
    EXPECT_EQ("null", JsonWriteText(JsonValue()));

    std::string out = "prefix ";
    JsonValue::ToText(out, JsonValue::Parse("false"), 0);
    EXPECT_EQ("prefix false", out);
}

TEST(JsonValueWriteTest, Numbers) {
    struct Case {
        double number;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {2.0, "2"},
        {3, "3"},
        {-3, "-3"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.5, "0.5"},
        {0.1, "0.10000000000000001"},
        {1e15, "1000000000000000"},  // "%.17g" keeps it positional
        {-1e15, "-1000000000000000"},
        {1e17, "1e+17"},
        {2251799813685248.5, "2251799813685248.5"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {123456789012345.0, "123456789012345"},
        {1e300, "1.0000000000000001e+300"},
        {-2.5e-7, "-2.4999999999999999e-07"},
        {nan, "0"},
        {inf, "0"},
        {-inf, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, JsonWriteText(JsonMakeNumber(c.number))) << c.number;
    }
}

TEST(JsonValueWriteTest, StringEscapes) {
    EXPECT_EQ("\"\\t\\u0001\"", JsonWriteText(JsonMakeString("\t\x01")));
    EXPECT_EQ("\"a/b\"", JsonWriteText(JsonMakeString("a/b")));
    EXPECT_EQ("\"\\\"\\\\\\n\\r\"", JsonWriteText(JsonMakeString("\"\\\n\r")));
    EXPECT_EQ("\"\\u0008\\u000c\\u001f\x7F\xC3\xA9\xFF\"", JsonWriteText(JsonMakeString("\b\f\x1f\x7F\xC3\xA9\xFF")));
    EXPECT_EQ("\"\\u0000\"", JsonWriteText(JsonMakeString(std::string(1, '\0'))));

    JsonValue object = JsonValue::MakeObject();
    JsonValue::SetString(object, "k\"ey", "v");
    EXPECT_EQ("{\n  \"k\\\"ey\": \"v\"\n}", JsonWriteText(object));
}

// What the writer produces reads back as the same tree.
TEST(JsonValueWriteTest, WrittenTextReadsBack) {
    const std::string text =
        "{\"name\":\"caf\\u00e9 \\\"q\\\" \\\\ \\u0001\",\"list\":[0.1,-0,1e300,12345,-7.25,true,false,null],"
        "\"empty\":[],\"nested\":{\"deep\":[[{}]]},\"dup\":1,\"dup\":2}";
    JsonValue first = JsonValue::Parse(text);
    std::string written = JsonWriteText(first);
    JsonValue second = JsonValue::Parse(written);
    EXPECT_EQ(written, JsonWriteText(second));
    ASSERT_EQ(first.Members().size(), second.Members().size());
    EXPECT_EQ(first.Members()[0].Value().Text(), second.Members()[0].Value().Text());
    auto a = first.Members()[1].Value().Items();
    auto b = second.Members()[1].Value().Items();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].GetKind(), b[i].GetKind());
        EXPECT_EQ(JsonBitsOf(a[i].Number()), JsonBitsOf(b[i].Number())) << i;
    }
}

// Ownership: copies and moves out of a document stay valid after it dies.
TEST(JsonValueOwnershipTest, CopyOfANodeOutlivesTheDocument) {
    JsonValue copy;
    JsonValue moved;
    {
        JsonValue document = JsonValue::Parse(
            "{\"a long key of the object\":[\"a text longer than eight\",{\"k\":\"short\"}],"
            "\"second key here\":[1,\"another long text\"]}");
        const JsonValue& node = document.Members()[0].Value();
        EXPECT_TRUE(document.IsRoot());
        EXPECT_FALSE(node.IsRoot());
        copy = node;
        moved = std::move(document.MutableMembers()[1].Value());
        EXPECT_TRUE(copy.IsRoot());
        EXPECT_TRUE(moved.IsRoot());
        // Moving out of a node leaves it Null in its tree.
        EXPECT_EQ(Kind::Null, document.Members()[1].Value().GetKind());
        EXPECT_EQ(
            "{\n  \"a long key of the object\": [\n    \"a text longer than eight\",\n    {\n      \"k\": "
            "\"short\"\n    }\n  ],\n  \"second key here\": null\n}",
            JsonWriteText(document));
    }
    EXPECT_EQ("[\n  \"a text longer than eight\",\n  {\n    \"k\": \"short\"\n  }\n]", JsonWriteText(copy));
    EXPECT_EQ("[\n  1,\n  \"another long text\"\n]", JsonWriteText(moved));
    JsonValue second(copy.Items()[1]);
    copy = JsonValue();
    EXPECT_EQ("short", second.Members()[0].Value().Text());
}

TEST(JsonValueOwnershipTest, MovingARootKeepsItsNodesInPlace) {
    JsonValue document = JsonValue::Parse("[[\"a text longer than eight\"],2]");
    const JsonValue* inner = &document.Items()[0];
    JsonValue moved = std::move(document);
    EXPECT_EQ(Kind::Null, document.GetKind());
    EXPECT_TRUE(document.Items().empty());
    EXPECT_EQ(inner, &moved.Items()[0]);
    EXPECT_EQ("a text longer than eight", inner->Items()[0].Text());
    JsonValue assigned;
    assigned = std::move(moved);
    EXPECT_EQ(inner, &assigned.Items()[0]);
    assigned = assigned;  // self-assignment keeps the value
    EXPECT_EQ(2.0, assigned.Items()[1].Number());
}

// Assigning to a node stores into that node's tree, also when the source is
// part of the same tree or its root, or belongs to a tree that dies next.
TEST(JsonValueOwnershipTest, AssignmentsIntoANode) {
    JsonValue document = JsonValue::Parse("[[1,[\"nested text is long\",2]],\"x\",null]");
    document.MutableItems()[0] = document.Items()[0].Items()[1];
    EXPECT_EQ("[\n  [\n    \"nested text is long\",\n    2\n  ],\n  \"x\",\n  null\n]", JsonWriteText(document));

    document.MutableItems()[0] = std::move(document.MutableItems()[0].MutableItems()[0]);
    EXPECT_EQ("nested text is long", document.Items()[0].Text());

    document.MutableItems()[1] = document;
    EXPECT_EQ(JsonWriteText(JsonValue::Parse("[\"nested text is long\",\"x\",null]")),
              JsonWriteText(document.Items()[1]));
    document.MutableItems()[2] = std::move(document);
    EXPECT_EQ(Kind::Array, document.GetKind());  // a root cannot give its own tree away
    EXPECT_EQ(3u, document.Items()[2].Items().size());

    {
        JsonValue other = JsonValue::Parse("{\"other document key\":\"other document text\"}");
        document.MutableItems()[0] = other;
        document.MutableItems()[1] = std::move(other);
        EXPECT_EQ(Kind::Null, other.GetKind());
    }
    EXPECT_EQ("other document text", document.Items()[0].Members()[0].Value().Text());
    EXPECT_EQ("other document key", document.Items()[1].Members()[0].Key());
    document.MutableItems()[1].MutableMembers()[0].Value() = JsonValue::MakeNumber(5);
    EXPECT_EQ("other document text", document.Items()[0].Members()[0].Value().Text());
    EXPECT_EQ(5.0, document.Items()[1].Members()[0].Value().Number());
}

TEST(JsonValueOwnershipTest, BuildingWithSetAndAppend) {
    JsonValue object;
    for (int i = 0; i < 40; ++i) JsonValue::Set(object, "key number " + std::to_string(i % 20), JsonMakeNumber(i));
    ASSERT_EQ(Kind::Object, object.GetKind());
    ASSERT_EQ(20u, object.Members().size());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ("key number " + std::to_string(i), object.Members()[static_cast<size_t>(i)].Key());
        EXPECT_EQ(i + 20, object.Members()[static_cast<size_t>(i)].Value().Number());
    }

    JsonValue list = JsonValue::MakeArray();
    EXPECT_EQ("[]", JsonWriteText(list));
    for (int i = 0; i < 33; ++i) JsonValue::Append(list, JsonMakeString(std::string(static_cast<size_t>(i), 'a')));
    JsonValue::Append(list, list);  // appends a copy of the 33 texts
    ASSERT_EQ(34u, list.Items().size());
    for (size_t i = 0; i < 33; ++i) {
        EXPECT_EQ(std::string(i, 'a'), list.Items()[i].Text());
        EXPECT_EQ(std::string(i, 'a'), list.Items()[33].Items()[i].Text());
    }
    JsonValue::Set(object, "list", std::move(list));
    JsonValue::SetString(object.MutableMembers()[20].Value().MutableItems()[33], "inner", "set in a nested node");
    JsonValue copy = object;
    object = JsonValue();
    const JsonValue& inner = copy.Members()[20].Value().Items()[33];
    EXPECT_EQ(Kind::Object, inner.GetKind());  // Set made the array an object
    EXPECT_EQ("{\n  \"inner\": \"set in a nested node\"\n}", JsonWriteText(inner));

    // Texts and keys on both sides of the inline size.
    for (size_t size : {0u, 1u, 7u, 8u, 9u, 16u}) {
        std::string text(size, 'k');
        JsonValue one;
        JsonValue::SetString(one, text, text + "v");
        JsonValue parsed = JsonValue::Parse(JsonWriteText(one));
        EXPECT_EQ(text, parsed.Members()[0].Key());
        EXPECT_EQ(text + "v", parsed.Members()[0].Value().Text());
        JsonValue kept(parsed.Members()[0].Value());
        parsed = JsonValue();
        EXPECT_EQ(text + "v", kept.Text());
    }
}

// Accessors of other kinds give empty results.
TEST(JsonValueOwnershipTest, AccessorsOfOtherKinds) {
    JsonValue value = JsonValue::Parse("\"text\"");
    EXPECT_EQ(0.0, value.Number());
    EXPECT_EQ(0, value.Boolean());
    EXPECT_TRUE(value.Items().empty());
    EXPECT_TRUE(value.Members().empty());
    EXPECT_TRUE(JsonValue::Parse("7").Text().empty());
    EXPECT_EQ(1, JsonValue::MakeBool(true).Boolean());
}

}  // namespace
}  // namespace Veltrane
