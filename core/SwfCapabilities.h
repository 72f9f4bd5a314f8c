// Platform-dependent values that movies read through System.capabilities and
// flash.system.Capabilities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Veltrane::Core {

enum class BuildPlatform : int32_t {
    OSXEditor = 0,
    OSXPlayer = 1,
    WindowsPlayer = 2,
    WindowsEditor = 7,
    IPhonePlayer = 8,
    Android = 11,
    LinuxPlayer = 13,
    LinuxEditor = 16,
    WebGLPlayer = 17,
};

class SwfCapabilities {
public:
    // The platform this program was built for.
    static constexpr BuildPlatform kBuildPlatform = BuildPlatform::LinuxPlayer;

    static std::string PlatformCode();
    static std::string Manufacturer();
    static std::string OperatingSystem();
    // "StandAlone" or "PlugIn" for a movie loaded from |movieUrl|.
    static std::string PlayerType(std::u16string_view movieUrl);
    static std::string Language();

    // The same answers for any platform, version text and culture (the build's values above).
    static std::string PlatformCodeFor(int32_t platform);
    static std::string ManufacturerFor(int32_t platform);
    static std::string OperatingSystemFor(int32_t platform, std::string_view versionText);
    // The dotted version inside a host version text, or the platform's default.
    static std::string OsVersion(std::string_view versionText, std::string_view fallback);
    static std::string LanguageFor(std::string_view cultureName);

    // Set by the player shell when it loads a movie.
    static void SetStandAlone(bool desktop, std::string_view shellSetting);
    static bool IsStandAlone();
};

}  // namespace Veltrane::Core
