#include "base/Char.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Veltrane {
namespace {

TEST(CharTest, IsWhiteSpace) {
    std::vector<std::uint16_t> spaces = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                         0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (std::uint16_t unit = 0x2000; unit <= 0x200A; ++unit) spaces.push_back(unit);
    int count = 0;
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const bool expected = std::find(spaces.begin(), spaces.end(), unit) != spaces.end();
        EXPECT_EQ(expected, Char::IsWhiteSpace(static_cast<std::uint16_t>(unit))) << std::hex << unit;
        count += Char::IsWhiteSpace(static_cast<std::uint16_t>(unit));
    }
    EXPECT_EQ(25, count);  // the list with 2000-200A in full
    EXPECT_FALSE(Char::IsWhiteSpace(0x180E));
    EXPECT_FALSE(Char::IsWhiteSpace(0x200B));
    EXPECT_FALSE(Char::IsWhiteSpace(0xFEFF));
    EXPECT_FALSE(Char::IsWhiteSpace(0x08));
    EXPECT_FALSE(Char::IsWhiteSpace(0x1F));
}

}  // namespace
}  // namespace Veltrane
