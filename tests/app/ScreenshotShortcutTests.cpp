// The screenshot shortcut of the running program: an input script presses
// Ctrl+Shift+S over a writer-made movie, and the PNG holds the presented stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/PlayerProcess.h"
#include "tests/support/ImageTestCodecs.h"
#include "tests/support/SwfWriter.h"

namespace {

namespace fs = std::filesystem;
using Veltrane::Testing::SwfRect;
using Veltrane::Testing::SwfWriter;
namespace ImageTestCodecs = Veltrane::ImageTestCodecs;

class ScreenshotShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Veltrane::PlayerProcess::ProgramPath().empty()) GTEST_SKIP() << "run through ctest";
        char pattern[] = "/tmp/veltrane-shot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }
    std::string root;
};

// A 200 x 100 stage: blue background, a red square over the left quarter's top half.
std::vector<uint8_t> TwoColourMovie() {
    SwfWriter writer(10, SwfRect{0, 200 * 20, 0, 100 * 20}, 24.0);
    writer.SetBackgroundColor({20, 40, 200, 255});
    writer.DefineShape(1, SwfRect{0, 50 * 20, 0, 50 * 20}, {230, 30, 20, 255});
    Veltrane::Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    return writer.Build();
}

void ExpectNear(const ImageTestCodecs::Bytes& rgba, int width, int height, double fx, double fy, int r, int g, int b) {
    const int x = static_cast<int>(fx * width);
    const int y = static_cast<int>(fy * height);
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    ASSERT_LT(at + 3, rgba.size());
    EXPECT_NEAR(rgba[at], r, 4) << fx << "," << fy;
    EXPECT_NEAR(rgba[at + 1], g, 4) << fx << "," << fy;
    EXPECT_NEAR(rgba[at + 2], b, 4) << fx << "," << fy;
    EXPECT_EQ(rgba[at + 3], 255);
}

TEST_F(ScreenshotShortcutTest, CtrlShiftSWritesThePresentedStageAsPng) {
    const std::string movie = root + "/two colours.swf";
    const std::vector<uint8_t> bytes = TwoColourMovie();
    std::ofstream(movie, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string script =
        // Late enough that a loaded machine has started and played the first frame.
        "VELTRANE_INPUT_SCRIPT=2.5:down:ControlLeft;2.5:down:ShiftLeft;2.7:tap:KeyS;3.0:up:ShiftLeft;"
        "3.0:up:ControlLeft;3.8:quit:x";
    const Veltrane::PlayerProcess::Run run = Veltrane::PlayerProcess::Start(
        Veltrane::PlayerProcess::ProgramPath(), {movie},
        {"HOME=" + root, "XDG_CONFIG_HOME=" + root + "/config", "VELTRANE_CRASH_REPORT_URL=", script});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("[Veltrane tools] Screenshot saved in Documents/Veltrane/Screenshots"), std::string::npos)
        << run.log;

    const fs::path folder = fs::path(root) / "Documents" / "Veltrane" / "Screenshots";
    std::vector<fs::path> shots;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u) << run.log;
    const std::string name = shots[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(two colours \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.png)"))) << name;

    std::ifstream file(shots[0], std::ios::binary);
    const ImageTestCodecs::Bytes png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int width = 0;
    int height = 0;
    ImageTestCodecs::Bytes rgba;
    ASSERT_TRUE(ImageTestCodecs::DecodePng(png, width, height, rgba));
    // Cropped to the stage: its 2:1 shape whatever the window's size.
    ASSERT_GT(height, 10);
    EXPECT_NEAR(static_cast<double>(width) / height, 2.0, 0.05);
    ExpectNear(rgba, width, height, 0.05, 0.1, 230, 30, 20);  // the square, top left
    ExpectNear(rgba, width, height, 0.2, 0.4, 230, 30, 20);
    ExpectNear(rgba, width, height, 0.8, 0.2, 20, 40, 200);  // background, right
    ExpectNear(rgba, width, height, 0.1, 0.9, 20, 40, 200);  // background below the square
}

TEST_F(ScreenshotShortcutTest, WithoutTheChordNothingIsSaved) {
    const std::string movie = root + "/plain.swf";
    const std::vector<uint8_t> bytes = TwoColourMovie();
    std::ofstream(movie, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // S alone and Ctrl+Alt+Shift+S are the movie's keys.
    const std::string script =
        "VELTRANE_INPUT_SCRIPT=1.0:tap:KeyS;1.2:down:ControlLeft;1.2:down:AltLeft;1.2:down:ShiftLeft;"
        "1.4:tap:KeyS;1.8:quit:x";
    const Veltrane::PlayerProcess::Run run = Veltrane::PlayerProcess::Start(
        Veltrane::PlayerProcess::ProgramPath(), {movie},
        {"HOME=" + root, "XDG_CONFIG_HOME=" + root + "/config", "VELTRANE_CRASH_REPORT_URL=", script});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("[Veltrane tools]"), std::string::npos) << run.log;
    EXPECT_FALSE(fs::exists(fs::path(root) / "Documents" / "Veltrane" / "Screenshots"));
}

}  // namespace
