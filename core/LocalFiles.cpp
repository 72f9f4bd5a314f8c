#include "core/LocalFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/Char.h"
#include "base/Exception.h"
#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"
#include "net/Uri.h"

namespace Veltrane::Core {

namespace {

// The two AIR roots are process-wide: the application folder of the one AIR
// movie a player window runs. Guarded because loader threads map URLs too.
struct AirRoots {
    std::mutex lock;
    std::u16string application;
    std::u16string storage;
};

AirRoots& Roots() {
    static AirRoots* roots = new AirRoots();  // never destroyed: loader threads may outlive exit
    return *roots;
}

char16_t FoldForCompare(char16_t c) {
    if (c < 128) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return Types::SwfCaseMapping::ToUpper(c);
}

// True when a root-relative path (escapes decoded, backslashes as slashes)
// never climbs above its root.
bool StaysBelowRoot(std::u16string_view rest) {
    std::u16string decoded = Uri::UnescapeDataString(rest);
    for (char16_t& c : decoded) {
        if (c == u'\\') c = u'/';
    }
    std::int64_t depth = 0;
    std::size_t start = 0;
    while (start <= decoded.size()) {
        std::size_t end = decoded.find(u'/', start);
        if (end == std::u16string::npos) end = decoded.size();
        const std::u16string_view segment(decoded.data() + start, end - start);
        if (segment == u"..") {
            if (depth == 0) return false;
            --depth;
        } else if (!segment.empty() && segment != u".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

bool ReadLocalFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // Non-blocking open so that a FIFO cannot hang the thread; the type is
    // checked on the open descriptor, so a file swapped after a name check
    // cannot slip through.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "Could not open the file.";
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = "Could not read the file.";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "Not a regular file.";
        return false;
    }
    if (info.st_size < 0) {
        error = "Could not read the file.";
        return false;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxLocalFileBytes) {
        error = "The file is larger than " + std::to_string(kMaxLocalFileBytes) + " bytes.";
        return false;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A file that shrank while being read is not read whole.
            error = "Could not read the file.";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes = std::move(data);
    return true;
}

std::string ToNarrowPath(std::u16string_view path) { return TextEncoding::Utf16ToUtf8(path); }

std::u16string DirectoryToFileUrl(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return std::u16string();
    // Each segment is escaped, so '#', '?' and '%' in folder names stay part of the path.
    const std::u16string wide = TextEncoding::Utf8ToUtf16(folder);
    std::u16string text = u"file://";
    std::size_t start = 0;
    while (start < wide.size()) {
        std::size_t end = wide.find(u'/', start);
        if (end == std::u16string::npos) end = wide.size();
        text += Uri::EscapeDataString(std::u16string_view(wide).substr(start, end - start));
        if (end < wide.size()) text.push_back(u'/');
        start = end + 1;
    }
    Uri uri;
    if (!Uri::TryCreate(text, UriKind::Absolute, uri)) return std::u16string();
    std::u16string result = uri.AbsoluteUri();
    if (result.empty() || result.back() != u'/') result.push_back(u'/');
    return result;
}

void SetAirStorageRoots(const std::string& applicationFolder, const std::string& storageFolder) {
    std::u16string application = DirectoryToFileUrl(applicationFolder);
    std::u16string storage = DirectoryToFileUrl(storageFolder);
    AirRoots& roots = Roots();
    std::lock_guard<std::mutex> guard(roots.lock);
    roots.application = std::move(application);
    roots.storage = std::move(storage);
}

std::u16string AirApplicationRoot() {
    AirRoots& roots = Roots();
    std::lock_guard<std::mutex> guard(roots.lock);
    return roots.application;
}

std::u16string AirStorageRoot() {
    AirRoots& roots = Roots();
    std::lock_guard<std::mutex> guard(roots.lock);
    return roots.storage;
}

bool MapAirSchemeUrl(std::u16string_view url, std::u16string& mapped) {
    if (url.size() <= 3 || (url[0] != u'a' && url[0] != u'A')) return false;
    std::u16string root;
    std::size_t prefix = 0;
    {
        AirRoots& roots = Roots();
        std::lock_guard<std::mutex> guard(roots.lock);
        if (StartsWithIgnoreCase(url, u"app-storage:")) {
            root = roots.storage;
            prefix = 12;
        } else if (StartsWithIgnoreCase(url, u"app:")) {
            root = roots.application;
            prefix = 4;
        } else {
            return false;
        }
    }
    if (root.empty()) return false;
    std::size_t start = prefix;
    while (start < url.size() && url[start] == u'/') ++start;
    const std::u16string_view rest = url.substr(start);
    // The path part (before any query or fragment) must not climb out of the root.
    const std::size_t cut = rest.find_first_of(u"?#");
    if (!StaysBelowRoot(rest.substr(0, cut))) return false;
    mapped = root + std::u16string(rest);
    return true;
}

std::string MapUrlIntoSiteFolder(const std::string& siteFolder, std::u16string_view url) {
    Uri uri;
    if (siteFolder.empty() || !Uri::TryCreate(url, UriKind::Absolute, uri)) return std::string();
    if (uri.Scheme() != u"http" && uri.Scheme() != u"https") return std::string();
    const std::u16string path = Uri::UnescapeDataString(uri.AbsolutePath());
    if (path.find(u'\\') != std::u16string::npos || path.find(u'\0') != std::u16string::npos || !StaysBelowRoot(path))
        return std::string();
    // The host is a DNS name or literal: no separators or dot-dot can come from it.
    const std::u16string& host = uri.Host();
    if (host.empty() || host == u".." || host.find_first_of(u"/\\") != std::u16string::npos) return std::string();
    std::string folder = siteFolder;
    if (folder.back() == '/') folder.pop_back();
    return folder + "/" + ToNarrowPath(host) + ToNarrowPath(path);
}

std::u16string NormalizeFileUrl(const Uri& uri) {
    try {
        UriBuilder builder(uri);
        builder.Fragment.clear();
        if (uri.IsFile() && builder.Host.size() == 9 && StartsWithIgnoreCase(builder.Host, u"localhost"))
            builder.Host.clear();
        return Uri(builder).AbsoluteUri();
    } catch (const UriFormatException&) {
        return uri.AbsoluteUri();
    }
}

std::u16string UrlPathAndQuery(const Uri& uri) { return uri.AbsolutePath() + uri.Query(); }

bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (FoldForCompare(text[i]) != FoldForCompare(prefix[i])) return false;
    }
    return true;
}

std::u16string TrimWhitespace(std::u16string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && Char::IsWhiteSpace(text[start])) ++start;
    while (end > start && Char::IsWhiteSpace(text[end - 1])) --end;
    return std::u16string(text.substr(start, end - start));
}

}  // namespace Veltrane::Core
