#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Veltrane {

struct JsonParseCursor;

// A plain JSON value tree. Every value has all members; its kind uses at most
// one of them and the others stay empty. Object members keep their order and
// duplicate keys stay separate members. Strings and keys are byte strings.
class JsonValue {
public:
    enum class Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Kind::Null;
    uint8_t boolean = 0;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // Declared here and defaulted below the class, where the member types
    // that hold JsonValue itself are complete.
    JsonValue();
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();

    // Strict standard JSON with at most 512 enclosing containers around a
    // scalar. Any failure throws ArgumentException "JSON parse error: Invalid value.".
    static JsonValue Parse(const std::string& text);

    // Appends the indented text form (two spaces a level) without a final
    // line feed; level is 0 for a whole document.
    static void ToText(std::string& out, const JsonValue& value, int level);

    // Replaces the value of the first member keyed `key`, or appends the pair.
    static void Set(JsonValue& object, const std::string& key, JsonValue value);
    static void SetString(JsonValue& object, const std::string& key, const std::string& text);

private:
    static void ParseValue(JsonParseCursor& cursor, JsonValue& out, int depth);
    static void ParseString(JsonParseCursor& cursor, std::string& out);
    static void ParseNumber(JsonParseCursor& cursor, JsonValue& out);
    static uint32_t ReadHex4(JsonParseCursor& cursor);
};

inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(const JsonValue& other) = default;
inline JsonValue::JsonValue(JsonValue&& other) noexcept = default;
inline JsonValue& JsonValue::operator=(const JsonValue& other) = default;
inline JsonValue& JsonValue::operator=(JsonValue&& other) noexcept = default;
inline JsonValue::~JsonValue() = default;

}  // namespace Veltrane
