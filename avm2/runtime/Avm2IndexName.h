// Decimal index names: "0", or up to maxDigits digits without a leading
// zero, whose value is at most maxValue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Veltrane::Avm2 {

inline bool ParseIndexName(const std::u16string& name, std::size_t maxDigits, std::uint64_t maxValue,
                           std::uint64_t& value) noexcept {
    if (name.empty() || name.size() > maxDigits || (name.size() > 1 && name[0] == u'0')) return false;
    std::uint64_t result = 0;
    for (char16_t unit : name) {
        if (unit < u'0' || unit > u'9') return false;
        result = result * 10 + static_cast<std::uint64_t>(unit - u'0');
    }
    if (result > maxValue) return false;
    value = result;
    return true;
}

}  // namespace Veltrane::Avm2
