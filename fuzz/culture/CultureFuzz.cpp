// Date patterns and compared strings come from movie scripts. The first byte
// picks a culture, the next eight the ticks and kind, the next four the
// comparison flags; the rest, as UTF-16, is split into a pattern and two
// strings. Formatting may fail only with the family's exceptions; comparison
// never fails and is antisymmetric.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/CompareInfo.h"
#include "base/CultureInfo.h"
#include "base/DateTime.h"
#include "base/DateTimeFormat.h"
#include "base/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::DotNet;
    if (size < 13) return 0;
    const auto cultures = CultureInfo::GetCultures();
    const CultureInfo& culture = *cultures[data[0] * cultures.size() / 256];
    uint64_t raw;
    std::memcpy(&raw, data + 1, sizeof raw);
    const int64_t ticks = static_cast<int64_t>(raw % static_cast<uint64_t>(DateTime::MaxTicks + 1));
    const auto kind = static_cast<DateTimeKind>(data[8] % 3);
    int32_t flags;
    std::memcpy(&flags, data + 9, sizeof flags);

    std::u16string text;
    for (size_t i = 13; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    const size_t third = text.size() / 3;
    const std::u16string pattern = text.substr(0, third);
    const std::u16string a = text.substr(third, third);
    const std::u16string b = text.substr(2 * third);

    try {
        DateTimeFormat::Format(ticks, kind, pattern, culture);
    } catch (const Veltrane::Exception&) {}
    const int32_t ab = CompareInfo::Compare(culture.Comparison, a, b, flags);
    const int32_t ba = CompareInfo::Compare(culture.Comparison, b, a, flags);
    if (ab != -ba || ab < -1 || ab > 1) {
        std::fprintf(stderr, "comparison is not antisymmetric: %d and %d\n", ab, ba);
        std::abort();
    }
    if (CompareInfo::Compare(culture.Comparison, a, a, flags) != 0) {
        std::fprintf(stderr, "a string differs from itself\n");
        std::abort();
    }
    return 0;
}
