#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/DateTime.h"

namespace Veltrane::DotNet {

class CultureInfo;
struct DateFormatData;

// Date and time text under standard formats (one letter) and custom patterns,
// with year, month and day taken from the culture's calendar.
class DateTimeFormat {
public:
    // FormatException for an unknown one-letter format or a bad pattern; the
    // calendar's and the offset's range errors pass through.
    static std::u16string Format(int64_t ticks, DateTimeKind kind, std::u16string_view format,
                                 const CultureInfo& culture);
    static std::u16string FormatCustom(int64_t ticks, DateTimeKind kind, std::u16string_view pattern,
                                       const DateFormatData& format);
    // "-" for a negative value, zeros up to the minimum count, then the digits.
    static void AppendDigits(std::u16string& output, int64_t value, int32_t minimumDigits);
};

}  // namespace Veltrane::DotNet
