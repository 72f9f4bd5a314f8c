#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Veltrane {

// 64-bit hash of UTF-16 text, over its bytes in little-endian order.
std::uint64_t HashUtf16(const char16_t* text, std::size_t length) noexcept;

// The 64-bit hash the program's hash containers use by default. A type with a
// Hash() member uses that; other types fall back to std::hash.
template <typename K, typename = void>
struct DefaultHash {
    std::uint64_t operator()(const K& key) const {
        if constexpr (requires {
                          { key.Hash() } -> std::convertible_to<std::uint64_t>;
                      })
            return static_cast<std::uint64_t>(key.Hash());
        else
            return static_cast<std::uint64_t>(std::hash<K>{}(key));
    }
};

// Integers: signed ones sign-extended, unsigned ones (char16_t among them) zero-extended.
template <typename K>
struct DefaultHash<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
    std::uint64_t operator()(K key) const noexcept {
        if constexpr (std::is_enum_v<K>)
            return DefaultHash<std::underlying_type_t<K>>{}(static_cast<std::underlying_type_t<K>>(key));
        else if constexpr (std::is_signed_v<K>)
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(key));
        else
            return static_cast<std::uint64_t>(key);
    }
};

template <>
struct DefaultHash<std::u16string> {
    std::uint64_t operator()(std::u16string_view key) const noexcept { return HashUtf16(key.data(), key.size()); }
};

template <>
struct DefaultHash<std::u16string_view> {
    std::uint64_t operator()(std::u16string_view key) const noexcept { return HashUtf16(key.data(), key.size()); }
};

}  // namespace Veltrane
