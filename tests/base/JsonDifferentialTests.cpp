// The compact JsonValue against the former model (JsonOracleValue): random
// documents, valid and damaged, must give the same values, the same errors
// and the same written text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "base/Exception.h"
#include "base/JsonValue.h"
#include "tests/base/JsonOracleValue.h"

namespace Veltrane {
namespace {

class JsonDocumentGenerator {
public:
    explicit JsonDocumentGenerator(uint64_t seed) : random_(seed) {}

    std::string Document() {
        std::string out;
        Space(out);
        Value(out, 0);
        Space(out);
        return out;
    }

private:
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(random_() % bound); }

    void Space(std::string& out) {
        static const char kSpaces[] = {' ', '\t', '\n', '\r'};
        if (Below(3) != 0) return;
        for (uint32_t n = Below(4); n > 0; --n) out.push_back(kSpaces[Below(4)]);
    }

    void Text(std::string& out) {
        out.push_back('"');
        // Lengths around the inline size and well past it.
        uint32_t length = Below(4) == 0 ? Below(80) : Below(12);
        for (uint32_t i = 0; i < length; ++i) {
            switch (Below(12)) {
            case 0: {
                static const char* const kEscapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"};
                out += kEscapes[Below(8)];
                break;
            }
            case 1: {
                // Any unit, surrogates alone and in pairs included.
                static const uint32_t kUnits[] = {0x0000, 0x001F, 0x00E9, 0x07FF, 0x0800,
                                                  0xD83D, 0xDE00, 0xDBFF, 0xDC00, 0xFFFF};
                uint32_t unit = Below(2) == 0 ? kUnits[Below(10)] : Below(0x10000);
                char escape[8];
                std::snprintf(escape, sizeof escape, Below(2) == 0 ? "\\u%04x" : "\\u%04X", unit);
                out += escape;
                break;
            }
            case 2: out.push_back(static_cast<char>(0x80 + Below(0x80))); break;
            default: {
                char c = static_cast<char>(0x20 + Below(0x5F));
                out.push_back(c == '"' || c == '\\' ? 'q' : c);
                break;
            }
            }
        }
        out.push_back('"');
    }

    void Number(std::string& out) {
        char buffer[64];
        switch (Below(6)) {
        case 0: std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(Below(2000000)) - 1000000); break;
        case 1: {
            uint64_t bits = random_();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) value = 0.5;
            std::snprintf(buffer, sizeof buffer, "%.17g", value);
            break;
        }
        case 2: std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(Below(100000)) / 7.0); break;
        case 3:
            std::snprintf(buffer, sizeof buffer, "%lluE%d", static_cast<unsigned long long>(random_() >> Below(64)),
                          static_cast<int>(Below(700)) - 350);
            break;
        case 4:
            std::snprintf(buffer, sizeof buffer, "-0.%llue-%u", static_cast<unsigned long long>(random_()), Below(30));
            break;
        default: std::snprintf(buffer, sizeof buffer, "%s", Below(2) == 0 ? "-0" : "0"); break;
        }
        out += buffer;
    }

    void Value(std::string& out, int depth) {
        uint32_t choice = depth > 6 ? Below(6) : Below(9);
        switch (choice) {
        case 0: out += "null"; return;
        case 1: out += Below(2) == 0 ? "true" : "false"; return;
        case 2:
        case 3: Number(out); return;
        case 4:
        case 5: Text(out); return;
        case 6:
        case 7: {
            out.push_back('[');
            Space(out);
            for (uint32_t n = Below(8), i = 0; i < n; ++i) {
                if (i > 0) out.push_back(',');
                Space(out);
                Value(out, depth + 1);
                Space(out);
            }
            out.push_back(']');
            return;
        }
        default: {
            out.push_back('{');
            Space(out);
            for (uint32_t n = Below(8), i = 0; i < n; ++i) {
                if (i > 0) out.push_back(',');
                Space(out);
                // Few distinct keys, so duplicates are common.
                if (Below(2) == 0) {
                    static const char* const kKeys[] = {"\"a\"", "\"id\"", "\"a key longer than eight\"", "\"\""};
                    out += kKeys[Below(4)];
                } else {
                    Text(out);
                }
                Space(out);
                out.push_back(':');
                Space(out);
                Value(out, depth + 1);
                Space(out);
            }
            out.push_back('}');
            return;
        }
        }
    }

    std::mt19937_64 random_;
};

uint64_t JsonDiffBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Same kinds, booleans, number bits, texts, items and members in order.
void ExpectSameTree(const JsonOracleValue& expected, const JsonValue& actual, const std::string& where) {
    ASSERT_EQ(static_cast<int>(expected.kind), static_cast<int>(actual.GetKind())) << where;
    EXPECT_EQ(expected.boolean, actual.Boolean()) << where;
    EXPECT_EQ(JsonDiffBits(expected.number), JsonDiffBits(actual.Number())) << where;
    EXPECT_EQ(expected.text, actual.Text()) << where;
    ASSERT_EQ(expected.items.size(), actual.Items().size()) << where;
    for (size_t i = 0; i < expected.items.size(); ++i) {
        ExpectSameTree(expected.items[i], actual.Items()[i], where + "/" + std::to_string(i));
    }
    ASSERT_EQ(expected.members.size(), actual.Members().size()) << where;
    for (size_t i = 0; i < expected.members.size(); ++i) {
        EXPECT_EQ(expected.members[i].first, actual.Members()[i].Key()) << where;
        ExpectSameTree(expected.members[i].second, actual.Members()[i].Value(),
                       where + "." + expected.members[i].first);
    }
}

// Parses with both models: both fail with the same error, or both give the
// same tree and the same text. Returns whether the text was accepted.
bool ExpectSameParse(const std::string& text) {
    std::string expectedError;
    std::string actualError;
    JsonOracleValue expected;
    JsonValue actual;
    try {
        expected = JsonOracleValue::Parse(text);
    } catch (const ArgumentException& error) {
        expectedError = error.what();
    }
    try {
        actual = JsonValue::Parse(text);
    } catch (const ArgumentException& error) {
        actualError = error.what();
    }
    EXPECT_EQ(expectedError, actualError) << text;
    if (!expectedError.empty() || !actualError.empty()) return false;
    ExpectSameTree(expected, actual, text);
    std::string expectedText;
    std::string actualText;
    JsonOracleValue::ToText(expectedText, expected, 1);
    JsonValue::ToText(actualText, actual, 1);
    EXPECT_EQ(expectedText, actualText);
    return true;
}

TEST(JsonDifferentialTest, RandomDocuments) {
    JsonDocumentGenerator generator(0x5EED1234u);
    for (int i = 0; i < 4000; ++i) {
        std::string text = generator.Document();
        ASSERT_TRUE(ExpectSameParse(text)) << text;
        if (HasFailure()) return;
    }
}

// Cut short, a byte changed, a byte dropped: mostly errors, which must agree.
TEST(JsonDifferentialTest, DamagedDocuments) {
    JsonDocumentGenerator generator(0xDA3A6Eu);
    std::mt19937_64 random(99);
    static const char kBytes[] = "[]{},:\"\\ 0-1e.tfnu\t\x01\xC3";
    int accepted = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string text = generator.Document();
        if (text.empty()) continue;
        size_t at = static_cast<size_t>(random() % text.size());
        switch (i % 3) {
        case 0: text.resize(at); break;
        case 1: text[at] = kBytes[random() % (sizeof kBytes - 1)]; break;
        default: text.erase(at, 1); break;
        }
        if (ExpectSameParse(text)) ++accepted;
        if (HasFailure()) return;
    }
    EXPECT_GT(accepted, 0);
}

// Trees built with Set and SetString write the same text in both models.
TEST(JsonDifferentialTest, BuiltTrees) {
    JsonDocumentGenerator generator(0xB11D);
    std::mt19937_64 random(7);
    for (int round = 0; round < 300; ++round) {
        JsonOracleValue expected;
        expected.kind = JsonOracleValue::Kind::Object;
        JsonValue actual = JsonValue::MakeObject();
        for (int i = 0; i < 30; ++i) {
            std::string key = "k" + std::to_string(random() % 12) + std::string(random() % 10, 'x');
            if (random() % 3 == 0) {
                std::string text = std::string(random() % 20, 't');
                JsonOracleValue::SetString(expected, key, text);
                JsonValue::SetString(actual, key, text);
            } else {
                std::string text = generator.Document();
                JsonOracleValue::Set(expected, key, JsonOracleValue::Parse(text));
                JsonValue::Set(actual, key, JsonValue::Parse(text));
            }
        }
        ExpectSameTree(expected, actual, "built");
        std::string expectedText;
        std::string actualText;
        JsonOracleValue::ToText(expectedText, expected, 0);
        JsonValue::ToText(actualText, actual, 0);
        ASSERT_EQ(expectedText, actualText);
    }
}

}  // namespace
}  // namespace Veltrane
