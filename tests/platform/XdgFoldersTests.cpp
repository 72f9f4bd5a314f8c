// Folders from the XDG base directories, with and without a home folder.
#include <gtest/gtest.h>

#include "tests/support/EnvironmentScope.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Wallpaper.h"
#include "platform/XdgFolders.h"

namespace {

using Veltrane::Testing::EnvironmentScope;

TEST(XdgFolders, HomeDefaultsAndAbsoluteOverrides) {
    EnvironmentScope env;
    env.Set("HOME", "/home/u");
    env.Set("XDG_DATA_HOME", nullptr);
    env.Set("XDG_CACHE_HOME", "relative/cache");
    env.Set("XDG_CONFIG_HOME", "/etc/u");
    EXPECT_EQ(Veltrane::Platform::XdgFolders::DataHome(), "/home/u/.local/share");
    EXPECT_EQ(Veltrane::Platform::XdgFolders::CacheHome(), "/home/u/.cache");
    EXPECT_EQ(Veltrane::Platform::XdgFolders::ConfigHome(), "/etc/u");
    EXPECT_EQ(Veltrane::Platform::Wallpaper::StoredMoviePath(),
              "/home/u/.local/share/Veltrane/Wallpaper/wallpaper.swf");
    EXPECT_EQ(Veltrane::Platform::Wallpaper::LockPath(), "/home/u/.local/share/Veltrane/Wallpaper/wallpaper.lock");
}

TEST(XdgFolders, WithoutAHomeFolder) {
    EnvironmentScope env;
    env.Set("HOME", nullptr);
    env.Set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(Veltrane::Platform::XdgFolders::DataHome(), "");
    EXPECT_EQ(Veltrane::Platform::Wallpaper::StoredMoviePath(), "");
    EXPECT_EQ(Veltrane::Platform::Wallpaper::AcquireLock(), -1);
    EXPECT_FALSE(Veltrane::Platform::Wallpaper::HasStoredMovie());
    Veltrane::Platform::Wallpaper::Remove();
}

}  // namespace
