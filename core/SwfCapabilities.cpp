#include "core/SwfCapabilities.h"

#include <atomic>

#include "base/AppServices.h"

namespace Veltrane::Core {

namespace {

std::atomic<bool> standAlone{true};

bool IsWhiteSpace(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i]) return false;
    return true;
}

}  // namespace

std::string SwfCapabilities::PlatformCodeFor(int32_t platform) {
    switch (platform) {
    case 0:
    case 1: return "MAC";
    case 2:
    case 7: return "WIN";
    case 8: return "IOS";
    case 11: return "AND";
    case 13:
    case 16: return "LNX";
    default: break;
    }
    std::string name = AppServices::PlatformName(static_cast<unsigned>(platform));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

std::string SwfCapabilities::ManufacturerFor(int32_t platform) {
    switch (platform) {
    case 0:
    case 1: return "Adobe Macintosh";
    case 8: return "Adobe iOS";
    case 11: return "Android Linux";
    case 13:
    case 16: return "Adobe Linux";
    default: return "Adobe Windows";
    }
}

std::string SwfCapabilities::OsVersion(std::string_view text, std::string_view fallback) {
    size_t start = 0;
    while (start < text.size() && !(text[start] >= '0' && text[start] <= '9')) ++start;
    if (start == text.size()) return std::string(fallback);
    size_t end = start;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    while (end > start && text[end - 1] == '.') --end;
    return std::string(text.substr(start, end - start));
}

std::string SwfCapabilities::OperatingSystemFor(int32_t platform, std::string_view versionText) {
    switch (platform) {
    case 0:
    case 1: return "Mac OS " + OsVersion(versionText, "10.15.7");
    case 8: return "iPhone OS " + OsVersion(versionText, "14.0");
    case 11:
    case 13:
    case 16: return "Linux";
    default: return "Windows 10";
    }
}

std::string SwfCapabilities::LanguageFor(std::string_view cultureName) {
    std::string language;
    for (char c : cultureName) {
        if (c == '-' || c == '_') break;
        language.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    if (language.empty() || language == "iv") return "en";
    return language;
}

std::string SwfCapabilities::PlatformCode() { return PlatformCodeFor(static_cast<int32_t>(kBuildPlatform)); }
std::string SwfCapabilities::Manufacturer() { return ManufacturerFor(static_cast<int32_t>(kBuildPlatform)); }
// Linux reports no version, so no host version text is needed.
std::string SwfCapabilities::OperatingSystem() { return OperatingSystemFor(static_cast<int32_t>(kBuildPlatform), ""); }
// The base library's process-wide culture name.
std::string SwfCapabilities::Language() { return LanguageFor("en-US"); }

void SwfCapabilities::SetStandAlone(bool desktop, std::string_view shellSetting) {
    bool hasText = false;
    for (char c : shellSetting)
        if (!IsWhiteSpace(c)) hasText = true;
    standAlone = desktop || hasText;
}

bool SwfCapabilities::IsStandAlone() { return standAlone; }

std::string SwfCapabilities::PlayerType(std::u16string_view url) {
    if (standAlone) return "StandAlone";
    if ((url.size() > 6 && StartsWithIgnoringCase(url, u"http://")) ||
        (url.size() > 7 && StartsWithIgnoringCase(url, u"https://")))
        return "PlugIn";
    return "StandAlone";
}

}  // namespace Veltrane::Core
