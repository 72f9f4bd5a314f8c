// ABC namespaces and the process-wide table of interned namespace URIs.
//
// URIs are interned once per process so that equal URIs are the same
// pointer: namespace equality and hashing never compare text. The table is
// guarded by one mutex; entries never move or die, so a stored URI is read
// without a lock. The empty URI is one static string and never stored.
// Since ABC blocks can name any number of URIs and none is ever freed, the
// table holds a bounded number of bytes: once full, URIs already in it are
// still found, and a new one is refused (the reader fails the block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Veltrane::Avm2 {

// ABC namespace kind bytes.
enum class AbcNamespaceKind : std::uint8_t {
    Private = 0x05,
    Namespace = 0x08,
    Package = 0x16,
    PackageInternal = 0x17,
    Protected = 0x18,
    Explicit = 0x19,
    StaticProtected = 0x1A,
};

// The builtin namespaces whose URIs the name layer recognises when it first
// interns them (by length and a 64-bit FNV-1a hash of the UTF-16 units).
enum class Avm2BuiltinUri : std::uint8_t {
    As3 = 0,         // the namespace of the builtin classes' typed methods
    FlashProxy = 1,  // the namespace of the Proxy class's hooks
};

// FNV-1a over UTF-16 units, 32 and 64 bits.
std::uint32_t Fnv1a32(const char16_t* units, std::size_t count) noexcept;
std::uint64_t Fnv1a64Units(const char16_t* units, std::size_t count) noexcept;
std::uint64_t Fnv1a64Bytes(const std::uint8_t* bytes, std::size_t count) noexcept;

class AbcNamespace {
public:
    static constexpr std::uint32_t kFnvOffset32 = 0x811C9DC5u;
    static constexpr std::uint32_t kPublicHash = 0x811C91ADu;

    // An unset namespace (no URI): behaves as the public namespace.
    constexpr AbcNamespace() noexcept = default;
    // Interns the URI; a private kind takes the next process-wide id.
    AbcNamespace(std::uint8_t kind, const char16_t* uri, std::size_t length);
    AbcNamespace(AbcNamespaceKind kind, const std::u16string& uri)
        : AbcNamespace(static_cast<std::uint8_t>(kind), uri.data(), uri.size()) {}

    // The public namespace {0x08, empty URI, id 0}.
    static AbcNamespace Public() noexcept;

    // Bytes the table may hold, counting each entry's text and node.
    static constexpr std::uint64_t kUriTableCapacity = std::uint64_t{64} << 20;
    static constexpr std::uint64_t kUriEntryOverhead = 64;

    // The interned copy of the text; the empty URI for length 0. Throws
    // OutOfMemoryException for a new URI once the table is full.
    static const std::u16string* InternUri(const char16_t* chars, std::size_t length);
    // The same, but null for a new URI once the table is full.
    static const std::u16string* TryInternUri(const char16_t* chars, std::size_t length);
    // Bytes the table holds now.
    static std::uint64_t UriTableBytes();
    // The interned URI of a builtin namespace once some ABC block or script
    // has interned it, else null.
    static const std::u16string* BuiltinUri(Avm2BuiltinUri which) noexcept;
    static const std::u16string& EmptyUri() noexcept;

    const std::u16string& GetUri() const noexcept { return _uri != nullptr ? *_uri : EmptyUri(); }
    bool IsSet() const noexcept { return _uri != nullptr; }
    bool IsPublic() const noexcept;
    bool IsPrivate() const noexcept {
        return _uri != nullptr && _kind == static_cast<std::uint8_t>(AbcNamespaceKind::Private);
    }
    std::uint8_t Kind() const noexcept { return _kind; }
    std::int32_t PrivateId() const noexcept { return _privateId; }
    // The hash; an unset namespace hashes as the public one.
    std::uint32_t Hash() const noexcept { return _uri != nullptr ? _hash : kPublicHash; }
    const std::u16string* UriPointer() const noexcept { return _uri; }

    static bool Equals(const AbcNamespace& a, const AbcNamespace& b) noexcept;
    friend bool operator==(const AbcNamespace& a, const AbcNamespace& b) noexcept { return Equals(a, b); }

    std::uint8_t _kind = 0;
    const std::u16string* _uri = nullptr;
    std::int32_t _privateId = 0;
    std::uint32_t _hash = 0;
};

}  // namespace Veltrane::Avm2
