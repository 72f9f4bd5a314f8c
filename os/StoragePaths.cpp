#include "os/StoragePaths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/Char.h"
#include "base/Exception.h"
#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"

namespace Veltrane::Storage {

namespace StoragePathsDetail {

bool IsSpace(char16_t unit) { return Char::IsWhiteSpace(unit); }

std::u16string TrimUnits(const std::u16string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool IsReservedDeviceName(const std::u16string& name) {
    const std::u16string upper = Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), true);
    if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
    if (upper.size() != 4) return false;
    const std::u16string head = upper.substr(0, 3);
    return (head == u"COM" || head == u"LPT") && upper[3] >= u'0' && upper[3] <= u'9';
}

}  // namespace StoragePathsDetail

std::string CombinePath(const std::string& a, const std::string& b) {
    if (b.empty()) return a;
    if (a.empty()) return b;
    if (b.front() == '/') return b;
    if (a.back() == '/' || a.back() == '\\') return a + b;
    return a + "/" + b;
}

std::string GetFullPath(const std::string& path) {
    if (path.empty()) throw ArgumentException("The path is empty. (Parameter 'path')");
    std::string absolute = path;
    if (path.front() != '/') {
        std::vector<char> buffer(4096);
        while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE || buffer.size() > (1u << 20)) throw IOException(std::strerror(errno));
            buffer.resize(buffer.size() * 2);
        }
        absolute = CombinePath(buffer.data(), path);
    }
    const bool trailingSlash = absolute.size() > 1 && absolute.back() == '/';
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        std::size_t end = absolute.find('/', start);
        if (end == std::string::npos) end = absolute.size();
        const std::string segment = absolute.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& segment : segments) result += "/" + segment;
    if (result.empty()) return "/";
    if (trailingSlash) result += "/";
    return result;
}

bool IsNullOrWhiteSpace(const std::optional<std::string>& value) {
    if (!value) return true;
    const std::u16string units = TextEncoding::Utf8ToUtf16(*value);
    for (char16_t unit : units) {
        if (!StoragePathsDetail::IsSpace(unit)) return false;
    }
    return true;
}

std::string Trim(const std::string& text) {
    return TextEncoding::Utf16ToUtf8(StoragePathsDetail::TrimUnits(TextEncoding::Utf8ToUtf16(text)));
}

std::string MakeSafeFileName(const std::optional<std::string>& name, const std::string& fallback) {
    const std::u16string working =
        StoragePathsDetail::TrimUnits(TextEncoding::Utf8ToUtf16(IsNullOrWhiteSpace(name) ? fallback : *name));
    std::u16string output;
    bool lastWasSpace = false;
    for (char16_t unit : working) {
        if (unit == 0 || unit == u'/' || unit == u'\\') continue;
        if (StoragePathsDetail::IsSpace(unit)) {
            if (!output.empty() && !lastWasSpace) {
                output.push_back(u' ');
                lastWasSpace = true;
            }
            continue;
        }
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) continue;
        output.push_back(unit);
        lastWasSpace = false;
    }
    output = StoragePathsDetail::TrimUnits(output);
    while (!output.empty() && output.back() == u'.') output.pop_back();
    if (output.empty()) return fallback;
    if (StoragePathsDetail::IsReservedDeviceName(output)) output.insert(output.begin(), u'_');
    return TextEncoding::Utf16ToUtf8(output);
}

}  // namespace Veltrane::Storage
