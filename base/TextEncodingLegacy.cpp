// Windows-1252 and code page 932 (Shift-JIS) text of old movies.
#include <array>
#include <mutex>
#include <vector>

#include "base/TextEncoding.h"
#include "base/tables/Cp932Table.h"

namespace Veltrane::TextEncoding {

namespace LegacyTextDetail {

// WHATWG windows-1252 index for 0x80-0x9F; unassigned bytes keep their value.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Cell of a lead/trail pair, 0 when the pair has no mapping.
inline char16_t ShiftJisCell(std::uint8_t lead, std::uint8_t trail) {
    const int row = Cp932::RowOf(lead);
    const int cell = Cp932::CellOf(trail);
    if (row < 0 || cell < 0) return 0;
    return Cp932::kDoubleByteTable[row * Cp932::kCellCount + cell];
}

inline bool IsShiftJisLead(std::uint8_t b) { return b >= 0x80 && !(b >= 0xA1 && b <= 0xDF); }

// UTF-16 unit -> two-byte code (lead high), 0 when none.
const std::vector<std::uint16_t>& ShiftJisReverseTable() {
    static std::vector<std::uint16_t> table;
    static std::once_flag once;
    std::call_once(once, [] {
        table.assign(0x10000, 0);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (Cp932::RowOf(lead) < 0) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const char16_t unit = ShiftJisCell(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
                if (unit != 0 && table[unit] == 0) table[unit] = static_cast<std::uint16_t>((lead << 8) | trail);
            }
        }
    });
    return table;
}

}  // namespace LegacyTextDetail

std::u16string Windows1252ToUtf16(const std::uint8_t* bytes, std::size_t start, std::size_t count) {
    std::u16string out(count, u'\0');
    const std::uint8_t* s = bytes + start;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = s[i];
        out[i] = (b >= 0x80 && b <= 0x9F) ? LegacyTextDetail::kWindows1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

std::u16string DecodeWindows1252(const std::uint8_t* bytes, std::size_t start, std::size_t count) {
    if (count != 0 && IsLikelyShiftJis(bytes + start, count)) return DecodeShiftJis(bytes + start, count);
    return Windows1252ToUtf16(bytes, start, count);
}

bool IsLikelyShiftJis(const std::uint8_t* bytes, std::size_t length) {
    bool sawKanaRow = false;
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = bytes[i];
        if (!LegacyTextDetail::IsShiftJisLead(b)) {
            ++i;
            continue;
        }
        if (i + 1 >= length) return false;
        if (LegacyTextDetail::ShiftJisCell(b, bytes[i + 1]) == 0) return false;
        if (b >= 0x81 && b <= 0x83) sawKanaRow = true;
        i += 2;
    }
    return sawKanaRow;
}

std::u16string DecodeShiftJis(const std::uint8_t* bytes, std::size_t length) {
    std::u16string out;
    out.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            out.push_back(static_cast<char16_t>(b + 0xFEC0));
            ++i;
        } else {
            const char16_t unit = i + 1 < length ? LegacyTextDetail::ShiftJisCell(b, bytes[i + 1]) : 0;
            if (unit != 0) {
                out.push_back(unit);
                i += 2;
            } else {
                out.push_back(u'\uFFFD');
                ++i;
            }
        }
    }
    return out;
}

std::string EncodeShiftJis(const char16_t* units, std::size_t count) {
    std::string out;
    out.reserve(count * 2);
    const std::vector<std::uint16_t>* reverse = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u >= 0xFF61 && u <= 0xFF9F) {
            out.push_back(static_cast<char>(u - 0xFEC0));
        } else {
            if (!reverse) reverse = &LegacyTextDetail::ShiftJisReverseTable();
            const std::uint16_t code = (*reverse)[u];
            if (code != 0) {
                out.push_back(static_cast<char>(code >> 8));
                out.push_back(static_cast<char>(code & 0xFF));
            } else {
                out.push_back('?');
            }
        }
    }
    return out;
}

}  // namespace Veltrane::TextEncoding
