#pragma once

// The shell's launch options, read once from the argument list (program path first).

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Core {

struct LaunchOptions {
    std::string flashVars;
    float benchmarkSeconds = 0.0f;
    std::string benchmarkRecordPath;
    float soakSeconds = 0.0f;
    std::vector<std::string> soakMovies;
    std::string commandLineMoviePath;
    std::string movieUrl;
    bool nativeSmoke = false;
    bool screensaverMode = false;
    bool screensaverSettingsMode = false;
    bool wallpaperMode = false;
    bool wallpaperFill = true;
};

// Reads environment variables; replaceable in tests.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> ReadProcessEnvironment(const char* name);

// Case-insensitive comparison of an argument with an option name (UTF-16 units, upper-case folding).
bool LaunchOptionEquals(const std::string& argument, const std::string& name);
// The argument after the first one equal to the name; an option in the last position has no value.
std::optional<std::string> FindLaunchOptionValue(const std::vector<std::string>& arguments, const std::string& name);
// True with the seconds set when the text holds a number; false with 0 otherwise.
bool TryParseLaunchSeconds(const std::optional<std::string>& text, float& seconds);
// The file name of a path without its folder and extension.
std::string MovieNameFromPath(const std::string& path);

// Parses the options into settings. Every problem (an unknown "-veltrane-" option, an option
// missing its value, a value that is not a number) adds one line to problems.
LaunchOptions ReadLaunchOptions(const std::vector<std::string>& arguments, const EnvironmentReader& environment,
                                std::vector<std::string>& problems);

}  // namespace Veltrane::Core
