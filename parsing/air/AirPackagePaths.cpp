#include <cctype>

#include "parsing/air/AirPackage.h"

namespace Veltrane::Parsing {

namespace AirPackagePathsDetail {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace AirPackagePathsDetail

bool AirPackage::EndsWithIgnoreCase(std::string_view text, std::string_view lowerSuffix) {
    if (text.size() < lowerSuffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(tail[i]))) != lowerSuffix[i]) return false;
    }
    return true;
}

bool AirPackage::IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find(':') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string AirPackage::DecodePercentEscapes(std::string_view text) {
    using AirPackagePathsDetail::HexValue;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string AirPackage::JoinPath(const std::string& folder, std::string_view relative) {
    if (folder.empty()) return std::string(relative);
    std::string path = folder;
    path += '/';
    path += relative;
    return path;
}

std::string AirPackage::NormalizePath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string AirPackage::ParentPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return {};
    return std::string(path.substr(0, slash));
}

std::string AirPackage::ResolveAppPath(const std::string& root, const std::string& name) {
    if (root.empty()) return {};
    return NormalizePath(root) + "/AIR/" + name;
}

}  // namespace Veltrane::Parsing
