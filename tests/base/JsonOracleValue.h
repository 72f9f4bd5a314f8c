#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Veltrane {

struct JsonOracleCursor;

// The former JSON value model (a std::string and two vectors a value), kept
// as the oracle of the differential test of JsonValue.
//
// A plain JSON value tree. Every value has all members; its kind uses at most
// one of them and the others stay empty. Object members keep their order and
// duplicate keys stay separate members. Strings and keys are byte strings.
class JsonOracleValue {
public:
    enum class Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Kind::Null;
    uint8_t boolean = 0;
    double number = 0.0;
    std::string text;
    std::vector<JsonOracleValue> items;
    std::vector<std::pair<std::string, JsonOracleValue>> members;

    // Declared here and defaulted below the class, where the member types
    // that hold JsonOracleValue itself are complete.
    JsonOracleValue();
    JsonOracleValue(const JsonOracleValue& other);
    JsonOracleValue(JsonOracleValue&& other) noexcept;
    JsonOracleValue& operator=(const JsonOracleValue& other);
    JsonOracleValue& operator=(JsonOracleValue&& other) noexcept;
    ~JsonOracleValue();

    // Strict standard JSON with at most 512 enclosing containers around a
    // scalar. Any failure throws ArgumentException "JSON parse error: Invalid value.".
    static JsonOracleValue Parse(const std::string& text);

    // Appends the indented text form (two spaces a level) without a final
    // line feed; level is 0 for a whole document.
    static void ToText(std::string& out, const JsonOracleValue& value, int level);

    // Replaces the value of the first member keyed `key`, or appends the pair.
    static void Set(JsonOracleValue& object, const std::string& key, JsonOracleValue value);
    static void SetString(JsonOracleValue& object, const std::string& key, const std::string& text);

private:
    static void ParseValue(JsonOracleCursor& cursor, JsonOracleValue& out, int depth);
    static void ParseString(JsonOracleCursor& cursor, std::string& out);
    static void ParseNumber(JsonOracleCursor& cursor, JsonOracleValue& out);
    static uint32_t ReadHex4(JsonOracleCursor& cursor);
};

inline JsonOracleValue::JsonOracleValue() = default;
inline JsonOracleValue::JsonOracleValue(const JsonOracleValue& other) = default;
inline JsonOracleValue::JsonOracleValue(JsonOracleValue&& other) noexcept = default;
inline JsonOracleValue& JsonOracleValue::operator=(const JsonOracleValue& other) = default;
inline JsonOracleValue& JsonOracleValue::operator=(JsonOracleValue&& other) noexcept = default;
inline JsonOracleValue::~JsonOracleValue() = default;

}  // namespace Veltrane
