#include "avm2/values/AbcNamespace.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "base/Exception.h"

namespace Veltrane::Avm2 {

namespace {

// The builtin URIs are never written out here: they are recognised by their
// length and their FNV-1a-64 over UTF-16 units (taken from the string pools
// of compiled blocks), in the order of Avm2BuiltinUri.
struct BuiltinUriPrint {
    std::size_t length;
    std::uint64_t hash;
};
constexpr std::array<BuiltinUriPrint, 2> kBuiltinUriPrints{{
    {33, 0x8C23359DFFB923D0ull},
    {50, 0x3782008B6E939355ull},
}};

std::array<std::atomic<const std::u16string*>, 2> builtinUris{};

struct UriTable {
    std::mutex mutex;
    // Node-based: a stored string never moves, so its address is the URI's
    // identity for the rest of the process.
    std::unordered_set<std::u16string> uris;
    std::uint64_t bytes = 0;
};

UriTable& InternTable() {
    // Never destroyed: interned pointers must outlive every static user.
    static UriTable* const table = new UriTable();
    return *table;
}

std::atomic<std::uint32_t> nextPrivateId{1};

std::int32_t TakePrivateId() noexcept {
    std::uint32_t id = nextPrivateId.fetch_add(1, std::memory_order_relaxed);
    // After a wrap an id of 0 would make the namespace equal to nothing.
    if (id == 0) id = nextPrivateId.fetch_add(1, std::memory_order_relaxed);
    return static_cast<std::int32_t>(id);
}

std::uint8_t FoldKind(std::uint8_t kind) noexcept {
    return kind == static_cast<std::uint8_t>(AbcNamespaceKind::Package)
               ? static_cast<std::uint8_t>(AbcNamespaceKind::Namespace)
               : kind;
}

}  // namespace

std::uint32_t Fnv1a32(const char16_t* units, std::size_t count) noexcept {
    std::uint32_t hash = AbcNamespace::kFnvOffset32;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= units[i];
        hash *= 16777619u;
    }
    return hash;
}

std::uint64_t Fnv1a64Units(const char16_t* units, std::size_t count) noexcept {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= units[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::uint64_t Fnv1a64Bytes(const std::uint8_t* bytes, std::size_t count) noexcept {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

const std::u16string& AbcNamespace::EmptyUri() noexcept {
    static const std::u16string empty;
    return empty;
}

const std::u16string* AbcNamespace::InternUri(const char16_t* chars, std::size_t length) {
    const std::u16string* stored = TryInternUri(chars, length);
    if (stored == nullptr) throw OutOfMemoryException("The namespace URI table is full.");
    return stored;
}

std::uint64_t AbcNamespace::UriTableBytes() {
    UriTable& table = InternTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.bytes;
}

const std::u16string* AbcNamespace::TryInternUri(const char16_t* chars, std::size_t length) {
    if (length == 0) return &EmptyUri();
    UriTable& table = InternTable();
    const std::u16string* stored;
    bool inserted = false;
    {
        const std::u16string_view text(chars, length);
        std::lock_guard<std::mutex> lock(table.mutex);
        // A lookup first: a URI already held is found however full the table is.
        auto found = table.uris.find(std::u16string(text));
        if (found != table.uris.end()) {
            stored = &*found;
        } else {
            const std::uint64_t cost = static_cast<std::uint64_t>(length) * sizeof(char16_t) + kUriEntryOverhead;
            if (cost > kUriTableCapacity - table.bytes) return nullptr;
            stored = &*table.uris.emplace(text).first;
            table.bytes += cost;
            inserted = true;
        }
    }
    if (inserted) {
        for (std::size_t i = 0; i < kBuiltinUriPrints.size(); ++i) {
            const BuiltinUriPrint& print = kBuiltinUriPrints[i];
            if (length == print.length && Fnv1a64Units(chars, length) == print.hash)
                builtinUris[i].store(stored, std::memory_order_release);
        }
    }
    return stored;
}

const std::u16string* AbcNamespace::BuiltinUri(Avm2BuiltinUri which) noexcept {
    return builtinUris[static_cast<std::size_t>(which)].load(std::memory_order_acquire);
}

AbcNamespace::AbcNamespace(std::uint8_t kind, const char16_t* uri, std::size_t length)
    : _kind(kind), _uri(InternUri(uri, length)) {
    if (kind == static_cast<std::uint8_t>(AbcNamespaceKind::Private)) {
        _privateId = TakePrivateId();
        _hash = static_cast<std::uint32_t>(_privateId) ^ 1985u;
    } else {
        _hash = (static_cast<std::uint32_t>(FoldKind(kind)) * 397u) ^ Fnv1a32(_uri->data(), _uri->size());
    }
}

AbcNamespace AbcNamespace::Public() noexcept {
    AbcNamespace ns;
    ns._kind = static_cast<std::uint8_t>(AbcNamespaceKind::Namespace);
    ns._uri = &EmptyUri();
    ns._hash = kPublicHash;
    return ns;
}

bool AbcNamespace::IsPublic() const noexcept {
    if (_uri == nullptr) return true;
    const std::uint8_t kind = FoldKind(_kind);
    return kind == static_cast<std::uint8_t>(AbcNamespaceKind::Namespace) && _uri->empty();
}

namespace {
const AbcNamespace& PublicConstant() noexcept {
    static const AbcNamespace publicNamespace = AbcNamespace::Public();
    return publicNamespace;
}
}  // namespace

bool AbcNamespace::Equals(const AbcNamespace& a, const AbcNamespace& b) noexcept {
    const AbcNamespace& left = a._uri != nullptr ? a : PublicConstant();
    const AbcNamespace& right = b._uri != nullptr ? b : PublicConstant();
    const bool leftPrivate = left._kind == static_cast<std::uint8_t>(AbcNamespaceKind::Private);
    const bool rightPrivate = right._kind == static_cast<std::uint8_t>(AbcNamespaceKind::Private);
    if (leftPrivate || rightPrivate)
        return leftPrivate && rightPrivate && left._privateId == right._privateId && left._privateId != 0;
    return left._uri == right._uri && FoldKind(left._kind) == FoldKind(right._kind);
}

}  // namespace Veltrane::Avm2
