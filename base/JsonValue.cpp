#include "base/JsonValue.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Exception.h"
#include "base/TextEncoding.h"

namespace Veltrane {

// The storage of one tree: chunks taken from the heap and freed together
// when the root dies. Chunks double from a size that fits the expected tree,
// so a small document takes one small chunk and a large one few calls.
class JsonArena {
public:
    explicit JsonArena(size_t firstChunk) : nextChunk_(firstChunk) {}
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;
    ~JsonArena() {
        while (head_ != nullptr) {
            Chunk* next = head_->next;
            std::free(head_);
            head_ = next;
        }
    }

    // `bytes` bytes aligned for any value or member.
    void* Allocate(size_t bytes) {
        auto at = (reinterpret_cast<uintptr_t>(cursor_) + 7) & ~uintptr_t{7};
        auto end = reinterpret_cast<uintptr_t>(end_);
        if (at > end || bytes > end - at) {
            Grow(bytes);
            at = reinterpret_cast<uintptr_t>(cursor_);
        }
        cursor_ = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

    // Unaligned bytes, for texts.
    char* AllocateText(size_t bytes) {
        if (bytes > static_cast<size_t>(end_ - cursor_)) Grow(bytes);
        char* at = cursor_;
        cursor_ += bytes;
        return at;
    }

private:
    struct alignas(16) Chunk {
        Chunk* next;
    };
    // Past this, doubling would only round the last chunk up further; RapidJSON
    // takes 64 KB steps, larger ones cost nothing extra in page faults.
    static constexpr size_t kMaxChunk = size_t{1} << 20;

    void Grow(size_t bytes) {
        size_t size = nextChunk_;
        if (bytes > size - sizeof(Chunk)) size = (bytes + sizeof(Chunk) + 15) & ~size_t{15};
        nextChunk_ = nextChunk_ >= kMaxChunk / 2 ? kMaxChunk : nextChunk_ * 2;
        auto* chunk = static_cast<Chunk*>(std::malloc(size));
        if (chunk == nullptr) throw std::bad_alloc();
        chunk->next = head_;
        head_ = chunk;
        cursor_ = reinterpret_cast<char*>(chunk + 1);
        end_ = reinterpret_cast<char*>(chunk) + size;
    }

    Chunk* head_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    size_t nextChunk_;
};

// Children of the containers being read are gathered on these stacks and
// copied into an exactly sized block of the arena when their container
// closes. Texts with escapes are decoded in `scratch` first.
struct JsonParseCursor {
    struct MemberSlot {
        uint32_t keySize;
        JsonValue::Payload key;
        JsonValue::Node value;
    };

    const std::string* text = nullptr;
    size_t position = 0;
    const char* data = nullptr;
    size_t size = 0;
    JsonArena* arena = nullptr;
    std::vector<JsonValue::Node> itemStack;
    std::vector<MemberSlot> memberStack;
    std::string scratch;
};

namespace JsonDetail {

constexpr int kMaxDepth = 512;

// First chunk of a parsed tree: a parsed tree takes about twice the bytes of
// its text, so the first chunk holds a small document whole.
constexpr size_t kMinFirstChunk = 256;
constexpr size_t kMaxFirstChunk = 64 * 1024;
// First chunk of a tree built by copies, Set and Append.
constexpr size_t kBuiltFirstChunk = 1024;

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void ThrowInvalid() {
    throw ArgumentException("JSON parse error: Invalid value.");
}

inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

[[gnu::always_inline]] inline void SkipSpace(JsonParseCursor& cursor) {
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

void AppendStringText(std::string& out, std::string_view text) {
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

}  // namespace JsonDetail

// Value storage and ownership.

uint32_t JsonValue::Capacity(uint32_t size) {
    if (size <= 4) return 4;
    return static_cast<uint32_t>(std::bit_ceil(size));
}

bool JsonValue::NeedsStorage(const Node& node) {
    switch (node.kind) {
    case Kind::String: return node.size > kInlineText;
    case Kind::Array:
    case Kind::Object: return node.size > 0;
    default: return false;
    }
}

void JsonValue::StoreText(std::string_view text, JsonArena& arena, Payload& payload) {
    if (text.size() <= kInlineText) {
        payload.chars = nullptr;
        if (!text.empty()) std::memcpy(payload.inlineChars, text.data(), text.size());
        return;
    }
    char* chars = arena.AllocateText(text.size());
    std::memcpy(chars, text.data(), text.size());
    payload.chars = chars;
}

JsonValue::Node JsonValue::CopyInto(const Node& source, JsonArena& arena) {
    Node copy = source;
    copy.flags = 0;
    copy.arena = &arena;
    switch (source.kind) {
    case Kind::String:
        if (source.size > kInlineText)
            StoreText(std::string_view(source.payload.chars, source.size), arena, copy.payload);
        break;
    case Kind::Array: {
        copy.payload.items = nullptr;
        if (source.size == 0) break;
        auto* items = static_cast<JsonValue*>(arena.Allocate(source.size * sizeof(JsonValue)));
        for (uint32_t i = 0; i < source.size; ++i) {
            new (items + i) JsonValue(CopyInto(source.payload.items[i].node_, arena));
        }
        copy.payload.items = items;
        break;
    }
    case Kind::Object: {
        copy.payload.members = nullptr;
        if (source.size == 0) break;
        auto* members = static_cast<JsonMember*>(arena.Allocate(source.size * sizeof(JsonMember)));
        for (uint32_t i = 0; i < source.size; ++i) {
            const JsonMember& from = source.payload.members[i];
            Payload key = from.key_;
            if (from.keySize_ > kInlineText) StoreText(from.Key(), arena, key);
            new (members + i) JsonMember(from.keySize_, key, CopyInto(from.value_.node_, arena));
        }
        copy.payload.members = members;
        break;
    }
    default: break;
    }
    return copy;
}

JsonArena& JsonValue::EnsureArena() {
    if (node_.arena == nullptr) {
        node_.arena = new JsonArena(JsonDetail::kBuiltFirstChunk);
        node_.flags = static_cast<uint8_t>(node_.flags | kOwnsArena);
    }
    return *node_.arena;
}

void JsonValue::Clear() noexcept {
    if (IsNode()) {
        node_ = Node{.arena = node_.arena};
        return;
    }
    if ((node_.flags & kOwnsArena) != 0) delete node_.arena;
    node_ = Node{};
}

void JsonValue::BecomeContainer(Kind kind) {
    if (node_.kind == kind) return;
    // A root keeps its arena; what the old value used stays there unused.
    node_.kind = kind;
    node_.boolean = 0;
    node_.size = 0;
    node_.payload.items = nullptr;
    node_.flags = static_cast<uint8_t>(node_.flags & kOwnsArena);
}

JsonValue::Node JsonValue::CopyRoot(const Node& source) {
    if (!NeedsStorage(source)) {
        Node copy = source;
        copy.flags = 0;
        copy.arena = nullptr;
        return copy;
    }
    auto* arena = new JsonArena(JsonDetail::kBuiltFirstChunk);
    Node copy;
    try {
        copy = CopyInto(source, *arena);
    } catch (...) {
        delete arena;
        throw;
    }
    copy.flags = kOwnsArena;
    return copy;
}

JsonValue::JsonValue(const JsonValue& other) : node_(CopyRoot(other.node_)) {}

JsonValue::JsonValue(JsonValue&& other) {
    if (other.IsNode()) {
        // A node's storage belongs to its tree: copy it out.
        node_ = CopyRoot(other.node_);
        other.Clear();
        return;
    }
    node_ = other.node_;
    other.node_ = Node{};
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
    if (this == &other) return *this;
    if (IsNode()) {
        // The tree never frees, so `other` may even lie inside this value.
        node_ = CopyInto(other.node_, *node_.arena);
        return *this;
    }
    JsonValue copy(other);
    Clear();
    node_ = copy.node_;
    copy.node_ = Node{};
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) {
    if (this == &other) return *this;
    if (IsNode()) {
        JsonArena* arena = node_.arena;
        if (other.IsNode() && other.node_.arena == arena) {
            node_ = other.node_;
            other.Clear();
            return *this;
        }
        Node copy = CopyInto(other.node_, *arena);
        // A root that owns this tree must keep it.
        if (other.node_.arena != arena) other.Clear();
        node_ = copy;
        return *this;
    }
    if (!other.IsNode()) {
        Node taken = other.node_;
        other.node_ = Node{};
        Clear();
        node_ = taken;
        return *this;
    }
    JsonValue copy(static_cast<const JsonValue&>(other));
    // A node of this value's own tree goes with the tree.
    if (other.node_.arena != node_.arena) other.Clear();
    Clear();
    node_ = copy.node_;
    copy.node_ = Node{};
    return *this;
}

JsonValue::~JsonValue() {
    if ((node_.flags & kOwnsArena) != 0) delete node_.arena;
}

JsonValue JsonValue::MakeBool(bool value) {
    return JsonValue(Node{.kind = Kind::Bool, .boolean = static_cast<uint8_t>(value ? 1 : 0)});
}

JsonValue JsonValue::MakeNumber(double value) {
    return JsonValue(Node{.kind = Kind::Number, .payload = {.number = value}});
}

JsonValue JsonValue::MakeString(std::string_view text) {
    if (text.size() > UINT32_MAX) throw std::length_error("JSON text too long");
    JsonValue value(Node{.kind = Kind::String, .size = static_cast<uint32_t>(text.size())});
    if (text.size() > kInlineText) {
        StoreText(text, value.EnsureArena(), value.node_.payload);
    } else if (!text.empty()) {
        std::memcpy(value.node_.payload.inlineChars, text.data(), text.size());
    }
    return value;
}

JsonValue JsonValue::MakeArray() { return JsonValue(Node{.kind = Kind::Array, .payload = {.items = nullptr}}); }

JsonValue JsonValue::MakeObject() { return JsonValue(Node{.kind = Kind::Object, .payload = {.members = nullptr}}); }

std::string_view JsonValue::Text() const {
    if (node_.kind != Kind::String) return {};
    return std::string_view(node_.size <= kInlineText ? node_.payload.inlineChars : node_.payload.chars, node_.size);
}

std::span<const JsonValue> JsonValue::Items() const {
    if (node_.kind != Kind::Array || node_.size == 0) return {};
    return std::span<const JsonValue>(node_.payload.items, node_.size);
}

std::span<JsonValue> JsonValue::MutableItems() {
    if (node_.kind != Kind::Array || node_.size == 0) return {};
    return std::span<JsonValue>(node_.payload.items, node_.size);
}

std::span<const JsonMember> JsonValue::Members() const {
    if (node_.kind != Kind::Object || node_.size == 0) return {};
    return std::span<const JsonMember>(node_.payload.members, node_.size);
}

std::span<JsonMember> JsonValue::MutableMembers() {
    if (node_.kind != Kind::Object || node_.size == 0) return {};
    return std::span<JsonMember>(node_.payload.members, node_.size);
}

// Parsing.

JsonValue JsonValue::Parse(const std::string& text) {
    size_t firstChunk = std::clamp(text.size() * 2, JsonDetail::kMinFirstChunk, JsonDetail::kMaxFirstChunk);
    auto* arena = new JsonArena(firstChunk);
    Node root;
    try {
        JsonParseCursor cursor;
        cursor.text = &text;
        cursor.data = text.data();
        cursor.size = text.size();
        cursor.arena = arena;
        JsonDetail::SkipSpace(cursor);
        ParseValue(cursor, root, 0);
        JsonDetail::SkipSpace(cursor);
        if (cursor.position != cursor.size) JsonDetail::ThrowInvalid();
    } catch (...) {
        delete arena;
        throw;
    }
    root.flags = kOwnsArena;
    return JsonValue(root);
}

void JsonValue::ParseValue(JsonParseCursor& cursor, Node& out, int depth) {
    using namespace JsonDetail;
    if (depth > kMaxDepth || cursor.position >= cursor.size) ThrowInvalid();
    out.arena = cursor.arena;
    const char* data = cursor.data;
    char first = data[cursor.position];
    switch (first) {
    case '"': {
        ++cursor.position;
        out.kind = Kind::String;
        std::string_view text;
        ParseString(cursor, text);
        out.size = static_cast<uint32_t>(text.size());
        StoreText(text, *cursor.arena, out.payload);
        return;
    }
    case '[': {
        ++cursor.position;
        out.kind = Kind::Array;
        out.payload.items = nullptr;
        SkipSpace(cursor);
        if (cursor.position < cursor.size && data[cursor.position] == ']') {
            ++cursor.position;
            return;
        }
        size_t base = cursor.itemStack.size();
        for (;;) {
            SkipSpace(cursor);
            Node item;
            ParseValue(cursor, item, depth + 1);
            cursor.itemStack.push_back(item);
            SkipSpace(cursor);
            if (cursor.position >= cursor.size) ThrowInvalid();
            char c = data[cursor.position++];
            if (c == ',') continue;
            if (c == ']') break;
            ThrowInvalid();
        }
        size_t count = cursor.itemStack.size() - base;
        if (count > UINT32_MAX) ThrowInvalid();
        auto* items = static_cast<JsonValue*>(cursor.arena->Allocate(count * sizeof(JsonValue)));
        const Node* from = cursor.itemStack.data() + base;
        for (size_t i = 0; i < count; ++i) new (items + i) JsonValue(from[i]);
        cursor.itemStack.resize(base);
        out.size = static_cast<uint32_t>(count);
        out.payload.items = items;
        return;
    }
    case '{': {
        ++cursor.position;
        out.kind = Kind::Object;
        out.payload.members = nullptr;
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
            JsonParseCursor::MemberSlot slot;
            std::string_view key;
            ParseString(cursor, key);
            slot.keySize = static_cast<uint32_t>(key.size());
            StoreText(key, *cursor.arena, slot.key);
            SkipSpace(cursor);
            if (cursor.position >= cursor.size || data[cursor.position] != ':') ThrowInvalid();
            ++cursor.position;
            SkipSpace(cursor);
            ParseValue(cursor, slot.value, depth + 1);
            cursor.memberStack.push_back(slot);
            SkipSpace(cursor);
            if (cursor.position >= cursor.size) ThrowInvalid();
            char c = data[cursor.position++];
            if (c == ',') continue;
            if (c == '}') break;
            ThrowInvalid();
        }
        size_t count = cursor.memberStack.size() - base;
        if (count > UINT32_MAX) ThrowInvalid();
        auto* members = static_cast<JsonMember*>(cursor.arena->Allocate(count * sizeof(JsonMember)));
        const JsonParseCursor::MemberSlot* from = cursor.memberStack.data() + base;
        for (size_t i = 0; i < count; ++i) new (members + i) JsonMember(from[i].keySize, from[i].key, from[i].value);
        cursor.memberStack.resize(base);
        out.size = static_cast<uint32_t>(count);
        out.payload.members = members;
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

uint32_t JsonValue::ReadHex4(JsonParseCursor& cursor) {
    if (cursor.size - cursor.position < 4) JsonDetail::ThrowInvalid();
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
            JsonDetail::ThrowInvalid();
        }
        value = (value << 4) | digit;
    }
    return value;
}

void JsonValue::ParseString(JsonParseCursor& cursor, std::string_view& text) {
    using namespace JsonDetail;
    const char* data = cursor.data;
    const size_t size = cursor.size;
    size_t pos = cursor.position;
    // Most texts have no escape: they are used where they stand.
    size_t stop = FindStringStop(data, pos, size);
    if (stop < size && data[stop] == '"') {
        if (stop - pos > UINT32_MAX) ThrowInvalid();
        text = std::string_view(data + pos, stop - pos);
        cursor.position = stop + 1;
        return;
    }
    std::string& out = cursor.scratch;
    out.clear();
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
    if (out.size() > UINT32_MAX) ThrowInvalid();
    text = out;
}

void JsonValue::ParseNumber(JsonParseCursor& cursor, Node& out) {
    using namespace JsonDetail;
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
        out.payload.number = negative ? -value : value;
        return;
    }
    out.payload.number = ConvertNumberText(data + start, data + pos);
}

// Writing and editing.

void JsonValue::ToText(std::string& out, const JsonValue& value, int level) {
    using namespace JsonDetail;
    switch (value.GetKind()) {
    case Kind::Null: out.append("null"); return;
    case Kind::Bool: out.append(value.Boolean() ? "true" : "false"); return;
    case Kind::Number: AppendNumberText(out, value.Number()); return;
    case Kind::String: AppendStringText(out, value.Text()); return;
    case Kind::Array: {
        std::span<const JsonValue> items = value.Items();
        if (items.empty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        bool first = true;
        for (const JsonValue& item : items) {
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
        std::span<const JsonMember> members = value.Members();
        if (members.empty()) {
            out.append("{}");
            return;
        }
        out.append("{\n");
        bool first = true;
        for (const JsonMember& member : members) {
            if (!first) out.append(",\n");
            first = false;
            AppendIndent(out, level + 1);
            AppendStringText(out, member.Key());
            out.append(": ");
            ToText(out, member.Value(), level + 1);
        }
        out.push_back('\n');
        AppendIndent(out, level);
        out.push_back('}');
        return;
    }
    }
}

void JsonValue::Set(JsonValue& object, std::string_view key, JsonValue value) {
    if (key.size() > UINT32_MAX) throw std::length_error("JSON key too long");
    object.BecomeContainer(Kind::Object);
    for (JsonMember& member : object.MutableMembers()) {
        if (member.Key() == key) {
            member.value_ = std::move(value);
            return;
        }
    }
    JsonArena& arena = object.EnsureArena();
    Node& node = object.node_;
    // Everything that can fail comes before the member count changes.
    Node stored = CopyInto(value.node_, arena);
    Payload storedKey{.chars = nullptr};
    StoreText(key, arena, storedKey);
    if ((node.flags & kGrowable) == 0 || node.size == Capacity(node.size)) {
        if (node.size == UINT32_MAX) throw std::length_error("JSON object too large");
        uint32_t capacity = Capacity(node.size + 1);
        auto* members = static_cast<JsonMember*>(arena.Allocate(size_t{capacity} * sizeof(JsonMember)));
        for (uint32_t i = 0; i < node.size; ++i) {
            const JsonMember& from = node.payload.members[i];
            new (members + i) JsonMember(from.keySize_, from.key_, from.value_.node_);
        }
        node.payload.members = members;
        node.flags = static_cast<uint8_t>(node.flags | kGrowable);
    }
    new (node.payload.members + node.size) JsonMember(static_cast<uint32_t>(key.size()), storedKey, stored);
    ++node.size;
}

void JsonValue::SetString(JsonValue& object, std::string_view key, std::string_view text) {
    Set(object, key, MakeString(text));
}

void JsonValue::Append(JsonValue& array, JsonValue item) {
    array.BecomeContainer(Kind::Array);
    JsonArena& arena = array.EnsureArena();
    Node& node = array.node_;
    Node stored = CopyInto(item.node_, arena);
    if ((node.flags & kGrowable) == 0 || node.size == Capacity(node.size)) {
        if (node.size == UINT32_MAX) throw std::length_error("JSON array too large");
        uint32_t capacity = Capacity(node.size + 1);
        auto* items = static_cast<JsonValue*>(arena.Allocate(size_t{capacity} * sizeof(JsonValue)));
        for (uint32_t i = 0; i < node.size; ++i) new (items + i) JsonValue(node.payload.items[i].node_);
        node.payload.items = items;
        node.flags = static_cast<uint8_t>(node.flags | kGrowable);
    }
    new (node.payload.items + node.size) JsonValue(stored);
    ++node.size;
}

}  // namespace Veltrane
