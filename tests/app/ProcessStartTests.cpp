// Start-up helpers of the process entry: the packaged game's folders and the
// wallpaper switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ProcessStart.h"

namespace {

// Sets variables for one test and puts the old values back afterwards.
class EnvironmentScope {
public:
    void Set(const char* name, const char* value) {
        Remember(name);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->present) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };
    void Remember(const char* name) {
        const char* value = std::getenv(name);
        saved_.push_back({name, value != nullptr, value ? value : ""});
    }
    std::vector<Saved> saved_;
};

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
