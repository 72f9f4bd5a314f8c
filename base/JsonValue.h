#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Veltrane {

struct JsonParseCursor;
class JsonArena;
class JsonMember;

// A plain JSON value tree. A value holds one kind; the accessors of the other
// kinds give empty results (false, 0, an empty text, no items, no members).
// Object members keep their order and duplicate keys stay separate members.
// Strings and keys are byte strings.
//
// Storage: a tree lives in one arena owned by its root value, 24 bytes a
// value and 40 a member, short texts inside the value. Ownership:
// - A value made by Parse, by a factory or by copying is a root: it owns its
//   arena and frees the whole tree when it dies.
// - Values reached through Items() and Members() are nodes of that tree. They
//   live as long as the root; they are never roots.
// - Copying any value (root or node) into a new variable makes a deep copy
//   that owns its own arena, so it outlives the document it came from.
//   Moving a root hands its arena over and leaves it Null; moving out of a
//   node copies (so it may throw std::bad_alloc) and leaves the node Null.
// - Assigning to a node stores the new value in the node's own tree. A tree
//   keeps what an assignment replaced until the root dies (no per-node frees).
class JsonValue {
public:
    enum class Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    JsonValue() noexcept = default;
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other);
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other);
    ~JsonValue();

    static JsonValue MakeBool(bool value);
    static JsonValue MakeNumber(double value);
    static JsonValue MakeString(std::string_view text);
    static JsonValue MakeArray();
    static JsonValue MakeObject();

    Kind GetKind() const { return node_.kind; }
    // 1 for Bool true, else 0.
    uint8_t Boolean() const { return node_.kind == Kind::Bool ? node_.boolean : 0; }
    // The value of a Number, else 0.
    double Number() const { return node_.kind == Kind::Number ? node_.payload.number : 0.0; }
    // The bytes of a String, else empty. Valid while this value keeps its text.
    std::string_view Text() const;
    // The elements of an Array, else empty.
    std::span<const JsonValue> Items() const;
    std::span<JsonValue> MutableItems();
    // The members of an Object in order, else empty.
    std::span<const JsonMember> Members() const;
    std::span<JsonMember> MutableMembers();
    // False for a node of a tree (see above).
    bool IsRoot() const { return !IsNode(); }

    // Strict standard JSON with at most 512 enclosing containers around a
    // scalar. Any failure throws ArgumentException "JSON parse error: Invalid value.".
    static JsonValue Parse(const std::string& text);

    // Appends the indented text form (two spaces a level) without a final
    // line feed; level is 0 for a whole document.
    static void ToText(std::string& out, const JsonValue& value, int level);

    // Replaces the value of the first member keyed `key`, or appends the pair.
    // Meant for Objects: any other value first becomes an empty Object, as a
    // value holds one kind only.
    static void Set(JsonValue& object, std::string_view key, JsonValue value);
    static void SetString(JsonValue& object, std::string_view key, std::string_view text);
    // Appends an element; a value that is not an Array becomes one.
    static void Append(JsonValue& array, JsonValue item);

private:
    friend class JsonMember;
    friend struct JsonParseCursor;

    // Texts up to this many bytes are kept inside the value.
    static constexpr uint32_t kInlineText = 8;
    static constexpr uint8_t kOwnsArena = 1;
    // Set when the element or member block was sized by the growth rule
    // (Capacity) rather than exactly.
    static constexpr uint8_t kGrowable = 2;

    union Payload {
        double number;
        const char* chars;
        char inlineChars[kInlineText];
        JsonValue* items;
        JsonMember* members;
    };

    // The bits of a value. A node of a tree has `arena` set and kOwnsArena
    // clear; a root has both; a value without storage has neither.
    struct Node {
        Kind kind = Kind::Null;
        uint8_t boolean = 0;
        uint8_t flags = 0;
        uint32_t size = 0;  // bytes of a String, elements or members of a container
        Payload payload{.number = 0.0};
        JsonArena* arena = nullptr;
    };

    explicit JsonValue(const Node& node) noexcept : node_(node) {}

    bool IsNode() const { return node_.arena != nullptr && (node_.flags & kOwnsArena) == 0; }
    static uint32_t Capacity(uint32_t size);
    static bool NeedsStorage(const Node& node);
    static void StoreText(std::string_view text, JsonArena& arena, Payload& payload);
    // Deep copy of `source` as a node of `arena`'s tree.
    static Node CopyInto(const Node& source, JsonArena& arena);
    // Deep copy of `source` as a root of its own.
    static Node CopyRoot(const Node& source);
    JsonArena& EnsureArena();
    // Empties this value: a root frees its tree, a node stays in its tree as Null.
    void Clear() noexcept;
    // Turns this value into an empty container of `kind` unless it is one.
    void BecomeContainer(Kind kind);

    static void ParseValue(JsonParseCursor& cursor, Node& out, int depth);
    static void ParseString(JsonParseCursor& cursor, std::string_view& out);
    static void ParseNumber(JsonParseCursor& cursor, Node& out);
    static uint32_t ReadHex4(JsonParseCursor& cursor);

    Node node_;
};

// One member of an Object: its key (inline up to 8 bytes, like texts) and its
// value, a node of the object's tree.
class JsonMember {
public:
    // Members are reached by reference only: a copy would hold a key of the
    // tree without owning it.
    JsonMember(const JsonMember&) = delete;
    JsonMember& operator=(const JsonMember&) = delete;

    std::string_view Key() const {
        return std::string_view(keySize_ <= JsonValue::kInlineText ? key_.inlineChars : key_.chars, keySize_);
    }
    const JsonValue& Value() const { return value_; }
    JsonValue& Value() { return value_; }

private:
    friend class JsonValue;
    friend struct JsonParseCursor;

    JsonMember(uint32_t keySize, JsonValue::Payload key, const JsonValue::Node& value) noexcept
        : keySize_(keySize), key_(key), value_(value) {}

    uint32_t keySize_;
    JsonValue::Payload key_;
    JsonValue value_;
};

static_assert(sizeof(JsonValue) == 24, "a value is 24 bytes");
static_assert(sizeof(JsonMember) == 40, "a member is 40 bytes");

}  // namespace Veltrane
