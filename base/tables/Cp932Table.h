// Code page 932 (Windows-31J) double-byte table; generated data in Cp932Table.cpp.
#pragma once

namespace Veltrane::TextEncoding::Cp932 {

inline constexpr int kRowCount = 50;
inline constexpr int kCellCount = 188;

// Row of a lead byte (0x81-0x9F, 0xE0-0xEF, 0xFA-0xFC), or -1.
inline constexpr int RowOf(unsigned lead) {
  if (lead >= 0x81 && lead <= 0x9F) return static_cast<int>(lead - 0x81);
  if (lead >= 0xE0 && lead <= 0xEF) return static_cast<int>(lead - 0xE0 + 31);
  if (lead >= 0xFA && lead <= 0xFC) return static_cast<int>(lead - 0xFA + 47);
  return -1;
}

// Cell of a trail byte (0x40-0x7E, 0x80-0xFC), or -1.
inline constexpr int CellOf(unsigned trail) {
  if (trail >= 0x40 && trail <= 0x7E) return static_cast<int>(trail - 0x40);
  if (trail >= 0x80 && trail <= 0xFC) return static_cast<int>(trail - 0x80 + 63);
  return -1;
}

// One UTF-16 unit per cell, 0 where unmapped; row-major.
extern const char16_t kDoubleByteTable[kRowCount * kCellCount];

}  // namespace Veltrane::TextEncoding::Cp932
