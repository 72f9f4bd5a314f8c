// Start-up helpers of the process entry: the packaged game's folders and the
// wallpaper switch.
#include <gtest/gtest.h>

#include "tests/support/EnvironmentScope.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ProcessStart.h"

namespace {

using Veltrane::Testing::EnvironmentScope;

TEST(ProcessStart, PackagedGameSaveFolderUnderTheDataHome) {
    EnvironmentScope env;
    env.Set("HOME", "/home/u");
    env.Set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(Veltrane::Platform::PackagedGameSaveFolder("s"), "/home/u/.local/share/Veltrane/Exported Games/s");
}

TEST(ProcessStart, PackagedGameSaveFolderWithoutAHomeFolder) {
    EnvironmentScope env;
    env.Set("HOME", nullptr);
    env.Set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(Veltrane::Platform::PackagedGameSaveFolder("s"), "/tmp/Veltrane/Exported Games/s");
}

TEST(ProcessStart, PackagedGamePathAndWallpaperSwitch) {
    EXPECT_EQ(Veltrane::Platform::PackagedGamePath("/opt/V.app/Contents/MacOS/veltrane"),
              "/opt/V.app/Contents/Resources/Game.veltrane");
    EXPECT_TRUE(Veltrane::Platform::HasWallpaperSwitch({"a", "-veltrane-desktop-wallpaper"}));
    EXPECT_FALSE(Veltrane::Platform::HasWallpaperSwitch({"-VELTRANE-DESKTOP-WALLPAPER"}));
}

}  // namespace
