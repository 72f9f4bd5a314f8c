#include "core/shell/LaunchOptions.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <sstream>

#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"

namespace Veltrane::Core {

namespace {

constexpr std::array<const char*, 6> kValueOptions = {
    "-swf", "-flashvars", "-veltrane-movie-url", "-veltrane-bench", "-veltrane-bench-record", "-veltrane-soak"};
constexpr const char* kSoakMovieOption = "-veltrane-soak-swf";
constexpr std::array<const char*, 5> kFlagOptions = {"-veltrane-native-smoke", "-veltrane-screensaver",
                                                     "-veltrane-screensaver-settings", "-veltrane-wallpaper",
                                                     "-veltrane-dream"};
// Options read elsewhere (the application, the record player, the projector source) that take a value.
constexpr std::array<const char*, 5> kOtherValueOptions = {"-veltrane-embedded-source", "-veltrane-save-id",
                                                           "-veltrane-play-record", "-veltrane-open-game",
                                                           "-veltrane-host-input"};

bool IsLaunchWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string TrimLaunchText(const std::string& text) {
    std::u16string wide = TextEncoding::Utf8ToUtf16(text);
    std::size_t start = 0;
    std::size_t end = wide.size();
    while (start < end && IsLaunchWhiteSpace(wide[start])) ++start;
    while (end > start && IsLaunchWhiteSpace(wide[end - 1])) --end;
    return TextEncoding::Utf16ToUtf8(std::u16string_view(wide).substr(start, end - start));
}

bool AnyEquals(const std::vector<std::string>& arguments, const char* name) {
    for (const std::string& argument : arguments) {
        if (LaunchOptionEquals(argument, name)) return true;
    }
    return false;
}

bool IsKnownOption(const std::string& argument) {
    for (const char* name : kValueOptions) {
        if (LaunchOptionEquals(argument, name)) return true;
    }
    for (const char* name : kFlagOptions) {
        if (LaunchOptionEquals(argument, name)) return true;
    }
    for (const char* name : kOtherValueOptions) {
        if (LaunchOptionEquals(argument, name)) return true;
    }
    return LaunchOptionEquals(argument, kSoakMovieOption) ||
           LaunchOptionEquals(argument, "-veltrane-desktop-wallpaper") ||
           LaunchOptionEquals(argument, "-veltrane-direct-game") ||
           LaunchOptionEquals(argument, "-veltrane-crash-test");
}

bool TakesValue(const std::string& argument) {
    for (const char* name : kValueOptions) {
        if (LaunchOptionEquals(argument, name)) return true;
    }
    for (const char* name : kOtherValueOptions) {
        if (LaunchOptionEquals(argument, name)) return true;
    }
    return LaunchOptionEquals(argument, kSoakMovieOption);
}

void ReadSeconds(const std::vector<std::string>& arguments, const char* name, float& seconds,
                 std::vector<std::string>& problems) {
    std::optional<std::string> text = FindLaunchOptionValue(arguments, name);
    float parsed = 0.0f;
    if (TryParseLaunchSeconds(text, parsed))
        seconds = parsed;
    else if (text)
        problems.push_back(std::string("The value of ") + name + " is not a number of seconds: '" + *text + "'.");
}

}  // namespace

std::optional<std::string> ReadProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool LaunchOptionEquals(const std::string& argument, const std::string& name) {
    std::u16string a = TextEncoding::Utf8ToUtf16(argument);
    std::u16string b = TextEncoding::Utf8ToUtf16(name);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && Types::SwfCaseMapping::UpperCaseUnit(a[i]) != Types::SwfCaseMapping::UpperCaseUnit(b[i]))
            return false;
    }
    return true;
}

std::optional<std::string> FindLaunchOptionValue(const std::vector<std::string>& arguments, const std::string& name) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (LaunchOptionEquals(arguments[i], name)) return arguments[i + 1];
    }
    return std::nullopt;
}

bool TryParseLaunchSeconds(const std::optional<std::string>& text, float& seconds) {
    seconds = 0.0f;
    if (!text) return false;
    std::string trimmed = TrimLaunchText(*text);
    if (trimmed == "NaN") {
        seconds = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (trimmed == "Infinity" || trimmed == "+Infinity") {
        seconds = std::numeric_limits<float>::infinity();
        return true;
    }
    if (trimmed == "-Infinity") {
        seconds = -std::numeric_limits<float>::infinity();
        return true;
    }
    if (trimmed.empty()) return false;
    for (char c : trimmed) {
        bool allowed = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
        if (!allowed) return false;
    }
    std::istringstream stream(trimmed);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof()) return false;
    seconds = static_cast<float>(value);
    return true;
}

std::string MovieNameFromPath(const std::string& path) { return std::filesystem::path(path).stem().string(); }

LaunchOptions ReadLaunchOptions(const std::vector<std::string>& arguments, const EnvironmentReader& environment,
                                std::vector<std::string>& problems) {
    LaunchOptions options;
    if (std::optional<std::string> flashVars = FindLaunchOptionValue(arguments, "-flashvars"))
        options.flashVars = *flashVars;
    ReadSeconds(arguments, "-veltrane-bench", options.benchmarkSeconds, problems);
    if (std::optional<std::string> record = FindLaunchOptionValue(arguments, "-veltrane-bench-record"))
        options.benchmarkRecordPath = *record;
    else if (environment) {
        if (std::optional<std::string> fromEnvironment = environment("VELTRANE_BENCH_RECORD"))
            options.benchmarkRecordPath = *fromEnvironment;
    }
    ReadSeconds(arguments, "-veltrane-soak", options.soakSeconds, problems);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (LaunchOptionEquals(arguments[i - 1], kSoakMovieOption)) {
            // An empty path names no file; it is reported, not resolved.
            if (TrimLaunchText(arguments[i]).empty())
                problems.push_back("The value of -veltrane-soak-swf is empty.");
            else
                options.soakMovies.push_back(arguments[i]);
        }
    }
    if (std::optional<std::string> url = FindLaunchOptionValue(arguments, "-veltrane-movie-url"))
        options.movieUrl = *url;
    options.nativeSmoke = AnyEquals(arguments, "-veltrane-native-smoke");
    options.screensaverMode = AnyEquals(arguments, "-veltrane-screensaver");
    options.screensaverSettingsMode = AnyEquals(arguments, "-veltrane-screensaver-settings");
    options.wallpaperMode = AnyEquals(arguments, "-veltrane-wallpaper");
    if (AnyEquals(arguments, "-veltrane-dream")) options.wallpaperFill = false;
    if (std::optional<std::string> swf = FindLaunchOptionValue(arguments, "-swf")) {
        std::string trimmed = TrimLaunchText(*swf);
        if (!trimmed.empty()) {
            std::error_code error;
            std::filesystem::path absolute = std::filesystem::absolute(trimmed, error);
            options.commandLineMoviePath = error ? trimmed : absolute.lexically_normal().string();
        } else {
            problems.push_back("The value of -swf is empty.");
        }
    }

    // Unknown options of our own prefix, and options of ours left without a value.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i >= 2 && TakesValue(arguments[i - 1])) continue;
        if (TakesValue(argument) && i + 1 == arguments.size()) {
            problems.push_back("The option " + argument + " needs a value.");
            continue;
        }
        std::u16string wide = TextEncoding::Utf8ToUtf16(argument);
        bool ours = wide.size() > 10 && LaunchOptionEquals(argument.substr(0, 10), "-veltrane-");
        if (ours && !IsKnownOption(argument)) problems.push_back("Unknown option: " + argument);
    }
    return options;
}

}  // namespace Veltrane::Core
