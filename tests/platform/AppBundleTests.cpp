// The enclosing application bundle and the relaunch after an update.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/AppBundle.h"

namespace {

namespace fs = std::filesystem;

class AppBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    std::string root;
};

TEST_F(AppBundleTest, FindsTheBundleOnlyInItsLayout) {
    fs::create_directories(root + "/Veltrane.app/Contents/MacOS");
    const std::string executable = root + "/Veltrane.app/Contents/MacOS/veltrane";
    EXPECT_EQ(Veltrane::AppBundle::FindEnclosing(executable), "");
    std::ofstream(root + "/Veltrane.app/Contents/Info.plist") << "<plist/>";
    EXPECT_EQ(Veltrane::AppBundle::FindEnclosing(executable), root + "/Veltrane.app");
    EXPECT_EQ(Veltrane::AppBundle::FindEnclosing(root + "/Veltrane.app/Contents/veltrane"), "");
    EXPECT_EQ(Veltrane::AppBundle::FindEnclosing("/usr/bin/veltrane"), "");
}

TEST_F(AppBundleTest, RelaunchStartsTheProgramOnce) {
    const std::string script = root + "/relaunched.sh";
    const std::string marker = root + "/marker";
    std::ofstream(script) << "#!/bin/sh\necho started >> '" << marker << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    Veltrane::Platform::Relaunch(script);
    for (int i = 0; i < 300 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(marker);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "started\n");
}

}  // namespace
