#include "tests/base/JsonOracleValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Exception.h"
#include "base/TextEncoding.h"

namespace Veltrane {

// Children of the containers being read are gathered on these stacks and
// moved into an exactly sized vector when their container closes, so a
// container's vector is allocated once.
struct JsonOracleCursor {
    const std::string* text = nullptr;
    size_t position = 0;
    const char* data = nullptr;
    size_t size = 0;
    std::vector<JsonOracleValue> itemStack;
    std::vector<std::pair<std::string, JsonOracleValue>> memberStack;
};

namespace JsonOracleDetail {

constexpr int kMaxDepth = 512;

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void ThrowInvalid() {
    throw ArgumentException("JSON parse error: Invalid value.");
}

inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

[[gnu::always_inline]] inline void SkipSpace(JsonOracleCursor& cursor) {
    size_t pos = cursor.position;
    // Most values follow their separator at once.
    if (pos<cursor.size&& static_cast<unsigned char>(cursor.data[pos])> ' ') return;
    while (pos < cursor.size && IsSpace(static_cast<unsigned char>(cursor.data[pos]))) ++pos;
    cursor.position = pos;
}

inline bool IsContainerStart(char c) { return c == '[' || c == '{'; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end a plain run inside a string: quotation mark, backslash and
// the control bytes.
struct StringStopTable {
    bool stop[256];
    constexpr StringStopTable() : stop() {
        for (int i = 0; i < 0x20; ++i) stop[i] = true;
        stop[static_cast<unsigned char>('"')] = true;
        stop[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr StringStopTable kStringStop;

// Index of the first byte at or after `pos` that ends a plain run, or `size`.
inline size_t FindStringStop(const char* data, size_t pos, size_t size) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (size - pos >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(_mm_max_epu8(chunk, lastControl), lastControl));
        int mask = _mm_movemask_epi8(stops);
        if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        pos += 16;
    }
#endif
    while (pos < size && !kStringStop.stop[static_cast<unsigned char>(data[pos])]) ++pos;
    return pos;
}

constexpr double kExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// The nearest double to the decimal text [begin, end), which matches the
// JSON number grammar. Like strtod, out-of-range magnitudes become infinity
// or zero.
double ConvertNumberText(const char* begin, const char* end) {
    double value = 0.0;
    auto result = std::from_chars(begin, end, value);
    if (result.ec == std::errc() && result.ptr == end) return value;
    // Overflow and underflow: let strtod give its infinity, zero or subnormal.
    std::string copy(begin, end);
    return std::strtod(copy.c_str(), nullptr);
}

void AppendIndent(std::string& out, int level) {
    if (level > 0) out.append(static_cast<size_t>(level) * 2, ' ');
}

void AppendNumberText(std::string& out, double value) {
    char buffer[40];
    int length;
    if (!std::isfinite(value)) {
        out.push_back('0');
        return;
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        if (value == 0.0) {
            out.append(std::signbit(value) ? "-0" : "0");
            return;
        }
        // Same text as "%.0f" for these values, without printf.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        out.append(buffer, result.ptr);
        return;
    }
    length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
    out.append(buffer, static_cast<size_t>(length));
}

void AppendStringText(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    const char* data = text.data();
    size_t size = text.size();
    size_t runStart = 0;
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(data + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        default: {
            char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(escape, 6);
            break;
        }
        }
    }
    out.append(data + runStart, size - runStart);
    out.push_back('"');
}

}  // namespace JsonOracleDetail

JsonOracleValue JsonOracleValue::Parse(const std::string& text) {
    JsonOracleCursor cursor;
    cursor.text = &text;
    cursor.data = text.data();
    cursor.size = text.size();
    JsonOracleValue result;
    JsonOracleDetail::SkipSpace(cursor);
    ParseValue(cursor, result, 0);
    JsonOracleDetail::SkipSpace(cursor);
    if (cursor.position != cursor.size) JsonOracleDetail::ThrowInvalid();
    return result;
}

void JsonOracleValue::ParseValue(JsonOracleCursor& cursor, JsonOracleValue& out, int depth) {
    using namespace JsonOracleDetail;
    if (depth > kMaxDepth || cursor.position >= cursor.size) ThrowInvalid();
    const char* data = cursor.data;
    char first = data[cursor.position];
    switch (first) {
    case '"':
        ++cursor.position;
        out.kind = Kind::String;
        ParseString(cursor, out.text);
        return;
    case '[': {
        ++cursor.position;
        out.kind = Kind::Array;
        SkipSpace(cursor);
        if (cursor.position < cursor.size && data[cursor.position] == ']') {
            ++cursor.position;
            return;
        }
        size_t base = cursor.itemStack.size();
        for (;;) {
            SkipSpace(cursor);
            if (cursor.position < cursor.size && IsContainerStart(data[cursor.position])) {
                // Its children go on the stack too, so it is read aside.
                JsonOracleValue item;
                ParseValue(cursor, item, depth + 1);
                cursor.itemStack.push_back(std::move(item));
            } else {
                ParseValue(cursor, cursor.itemStack.emplace_back(), depth + 1);
            }
            SkipSpace(cursor);
            if (cursor.position >= cursor.size) ThrowInvalid();
            char c = data[cursor.position++];
            if (c == ',') continue;
            if (c == ']') break;
            ThrowInvalid();
        }
        auto begin = cursor.itemStack.begin() + static_cast<std::ptrdiff_t>(base);
        out.items.reserve(cursor.itemStack.size() - base);
        out.items.insert(out.items.end(), std::make_move_iterator(begin),
                         std::make_move_iterator(cursor.itemStack.end()));
        cursor.itemStack.erase(begin, cursor.itemStack.end());
        return;
    }
    case '{': {
        ++cursor.position;
        out.kind = Kind::Object;
        SkipSpace(cursor);
        if (cursor.position < cursor.size && data[cursor.position] == '}') {
            ++cursor.position;
            return;
        }
        size_t base = cursor.memberStack.size();
        for (;;) {
            SkipSpace(cursor);
            if (cursor.position >= cursor.size || data[cursor.position] != '"') ThrowInvalid();
            ++cursor.position;
            size_t index = cursor.memberStack.size();
            ParseString(cursor, cursor.memberStack.emplace_back().first);
            SkipSpace(cursor);
            if (cursor.position >= cursor.size || data[cursor.position] != ':') ThrowInvalid();
            ++cursor.position;
            SkipSpace(cursor);
            if (cursor.position < cursor.size && IsContainerStart(data[cursor.position])) {
                JsonOracleValue value;
                ParseValue(cursor, value, depth + 1);
                cursor.memberStack[index].second = std::move(value);
            } else {
                ParseValue(cursor, cursor.memberStack[index].second, depth + 1);
            }
            SkipSpace(cursor);
            if (cursor.position >= cursor.size) ThrowInvalid();
            char c = data[cursor.position++];
            if (c == ',') continue;
            if (c == '}') break;
            ThrowInvalid();
        }
        auto begin = cursor.memberStack.begin() + static_cast<std::ptrdiff_t>(base);
        out.members.reserve(cursor.memberStack.size() - base);
        out.members.insert(out.members.end(), std::make_move_iterator(begin),
                           std::make_move_iterator(cursor.memberStack.end()));
        cursor.memberStack.erase(begin, cursor.memberStack.end());
        return;
    }
    default: break;
    }
    if (first == '-' || IsDigit(first)) {
        ParseNumber(cursor, out);
        return;
    }
    size_t left = cursor.size - cursor.position;
    const char* at = data + cursor.position;
    if (left >= 4 && std::memcmp(at, "true", 4) == 0) {
        out.kind = Kind::Bool;
        out.boolean = 1;
        cursor.position += 4;
    } else if (left >= 5 && std::memcmp(at, "false", 5) == 0) {
        out.kind = Kind::Bool;
        out.boolean = 0;
        cursor.position += 5;
    } else if (left >= 4 && std::memcmp(at, "null", 4) == 0) {
        out.kind = Kind::Null;
        cursor.position += 4;
    } else {
        ThrowInvalid();
    }
}

uint32_t JsonOracleValue::ReadHex4(JsonOracleCursor& cursor) {
    if (cursor.size - cursor.position < 4) JsonOracleDetail::ThrowInvalid();
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        char c = cursor.data[cursor.position++];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            JsonOracleDetail::ThrowInvalid();
        }
        value = (value << 4) | digit;
    }
    return value;
}

void JsonOracleValue::ParseString(JsonOracleCursor& cursor, std::string& out) {
    using namespace JsonOracleDetail;
    const char* data = cursor.data;
    const size_t size = cursor.size;
    size_t pos = cursor.position;
    for (;;) {
        // Copy the run of plain bytes at once.
        size_t runStart = pos;
        pos = FindStringStop(data, pos, size);
        if (pos != runStart) out.append(data + runStart, pos - runStart);
        if (pos >= size) ThrowInvalid();
        char c = data[pos++];
        if (c == '"') break;
        if (c != '\\') ThrowInvalid();  // a raw control byte
        if (pos >= size) ThrowInvalid();
        char escape = data[pos++];
        switch (escape) {
        case '"': out.push_back('"'); break;
        case '/': out.push_back('/'); break;
        case '\\': out.push_back('\\'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            cursor.position = pos;
            uint32_t unit = ReadHex4(cursor);
            uint32_t codePoint = unit;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                codePoint = 0xFFFD;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                codePoint = 0xFFFD;
                size_t second = cursor.position;
                if (size - second >= 6 && data[second] == '\\' && data[second + 1] == 'u') {
                    cursor.position = second + 2;
                    uint32_t low = ReadHex4(cursor);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        codePoint = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
                    } else {
                        // Read the second escape again on its own.
                        cursor.position = second;
                    }
                }
            }
            TextEncoding::AppendUtf8CodePoint(out, codePoint);
            pos = cursor.position;
            break;
        }
        default: ThrowInvalid();
        }
    }
    cursor.position = pos;
}

void JsonOracleValue::ParseNumber(JsonOracleCursor& cursor, JsonOracleValue& out) {
    using namespace JsonOracleDetail;
    const char* data = cursor.data;
    const size_t size = cursor.size;
    const size_t start = cursor.position;
    size_t pos = start;
    bool negative = false;
    if (data[pos] == '-') {
        negative = true;
        ++pos;
    }
    // Up to 19 digits fit the mantissa; more only leave the fast path.
    uint64_t mantissa = 0;
    int digitCount = 0;
    if (pos >= size || !IsDigit(data[pos])) ThrowInvalid();
    if (data[pos] == '0') {
        ++pos;
        digitCount = 1;
    } else {
        while (pos < size && IsDigit(data[pos])) {
            if (digitCount < 19) mantissa = mantissa * 10 + static_cast<uint64_t>(data[pos] - '0');
            ++digitCount;
            ++pos;
        }
    }
    int fractionDigits = 0;
    if (pos < size && data[pos] == '.') {
        ++pos;
        if (pos >= size || !IsDigit(data[pos])) ThrowInvalid();
        while (pos < size && IsDigit(data[pos])) {
            if (digitCount < 19) {
                mantissa = mantissa * 10 + static_cast<uint64_t>(data[pos] - '0');
                ++fractionDigits;
            }
            ++digitCount;
            ++pos;
        }
    }
    int exponent = 0;
    if (pos < size && (data[pos] == 'e' || data[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < size && (data[pos] == '+' || data[pos] == '-')) {
            negativeExponent = data[pos] == '-';
            ++pos;
        }
        if (pos >= size || !IsDigit(data[pos])) ThrowInvalid();
        while (pos < size && IsDigit(data[pos])) {
            if (exponent < 100000) exponent = exponent * 10 + (data[pos] - '0');
            ++pos;
        }
        if (negativeExponent) exponent = -exponent;
    }
    cursor.position = pos;
    out.kind = Kind::Number;

    // Exact mantissa and a power of ten that is exact as a double: one
    // correctly rounded operation gives the nearest double.
    int scale = exponent - fractionDigits;
    if (digitCount <= 19 && mantissa <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        double value = static_cast<double>(mantissa);
        value = scale >= 0 ? value * kExactPowersOfTen[scale] : value / kExactPowersOfTen[-scale];
        out.number = negative ? -value : value;
        return;
    }
    out.number = ConvertNumberText(data + start, data + pos);
}

void JsonOracleValue::ToText(std::string& out, const JsonOracleValue& value, int level) {
    using namespace JsonOracleDetail;
    switch (value.kind) {
    case Kind::Null: out.append("null"); return;
    case Kind::Bool: out.append(value.boolean ? "true" : "false"); return;
    case Kind::Number: AppendNumberText(out, value.number); return;
    case Kind::String: AppendStringText(out, value.text); return;
    case Kind::Array: {
        if (value.items.empty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        bool first = true;
        for (const JsonOracleValue& item : value.items) {
            if (!first) out.append(",\n");
            first = false;
            AppendIndent(out, level + 1);
            ToText(out, item, level + 1);
        }
        out.push_back('\n');
        AppendIndent(out, level);
        out.push_back(']');
        return;
    }
    case Kind::Object: {
        if (value.members.empty()) {
            out.append("{}");
            return;
        }
        out.append("{\n");
        bool first = true;
        for (const auto& member : value.members) {
            if (!first) out.append(",\n");
            first = false;
            AppendIndent(out, level + 1);
            AppendStringText(out, member.first);
            out.append(": ");
            ToText(out, member.second, level + 1);
        }
        out.push_back('\n');
        AppendIndent(out, level);
        out.push_back('}');
        return;
    }
    }
}

void JsonOracleValue::Set(JsonOracleValue& object, const std::string& key, JsonOracleValue value) {
    for (auto& member : object.members) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    object.members.emplace_back(key, std::move(value));
}

void JsonOracleValue::SetString(JsonOracleValue& object, const std::string& key, const std::string& text) {
    JsonOracleValue value;
    value.kind = Kind::String;
    value.text = text;
    Set(object, key, std::move(value));
}

}  // namespace Veltrane
