#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "core/shell/Screenshot.h"
#include "tests/support/ImageTestCodecs.h"

namespace Veltrane::Core {
namespace {

TEST(Screenshot, NameCarriesTheGameAndTheLocalTime) {
    EXPECT_TRUE(std::regex_match(ScreenshotFileName("", 0), std::regex(R"(Game \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.png)")));
    EXPECT_EQ(ScreenshotFileName("night.sky", 0).rfind("night.sky ", 0), 0u);
}

TEST(Screenshot, WritesThePresentedPixelsAndKeepsSameSecondShots) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "veltrane-shots" / "Screenshots";
    std::filesystem::remove_all(folder.parent_path());
    // 2x2, bottom row first: red, green / blue, white.
    const std::vector<std::uint32_t> pixels = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    std::string error;
    const std::string first = SaveScreenshot(folder.string(), "Movie", pixels, 2, 2, 1000, error);
    ASSERT_FALSE(first.empty()) << error;
    const std::string second = SaveScreenshot(folder.string(), "Movie", pixels, 2, 2, 1000, error);
    ASSERT_FALSE(second.empty()) << error;
    EXPECT_NE(first, second);
    EXPECT_NE(second.find(" (2).png"), std::string::npos) << second;

    std::ifstream file(first, std::ios::binary);
    ImageTestCodecs::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int width = 0;
    int height = 0;
    ImageTestCodecs::Bytes rgba;
    ASSERT_TRUE(ImageTestCodecs::DecodePng(bytes, width, height, rgba));
    ASSERT_EQ(width, 2);
    ASSERT_EQ(height, 2);
    // Top-left is the first pixel of the top row (the second row given).
    EXPECT_EQ(rgba[0], 0x00);
    EXPECT_EQ(rgba[2], 0xFF);  // blue
    EXPECT_EQ(rgba[8], 0xFF);  // bottom-left red
    EXPECT_EQ(rgba[9], 0x00);

    EXPECT_TRUE(SaveScreenshot(folder.string(), "Movie", {}, 0, 0, 1000, error).empty());
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace Veltrane::Core
