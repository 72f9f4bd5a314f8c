// Local files and the application folders of AIR movies: whole-file reads
// with a size cap, "app:" and "app-storage:" URL mapping, folder paths to
// file URLs, and the small URL helpers the runtime's loaders share.
// Failures come back as results and error texts, never as exceptions
// (allocation failures aside).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Veltrane {
class Uri;
}

namespace Veltrane::Core {

// Largest local file the runtime reads: the largest SWF body the reader believes.
inline constexpr std::uint64_t kMaxLocalFileBytes = 512ull * 1024 * 1024;

// Reads a whole regular file (directories, FIFOs and devices are refused, so
// a read can neither hang nor produce a bogus size). True only when every byte
// was read; |error| is set only on failure.
bool ReadLocalFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// UTF-16 path to its UTF-8 form.
std::string ToNarrowPath(std::u16string_view path);

// Sets both AIR roots from two folder paths (UTF-8); empty paths clear them.
void SetAirStorageRoots(const std::string& applicationFolder, const std::string& storageFolder);
// Current roots ("file:///.../" or empty); for tests and diagnostics.
std::u16string AirApplicationRoot();
std::u16string AirStorageRoot();

// The file URL of a folder path, ending in "/"; empty for an empty or relative path.
std::u16string DirectoryToFileUrl(const std::string& folder);

// Maps "app:" and "app-storage:" URLs onto their root; false when the URL uses
// neither scheme, the root is not set, or the path would leave the root.
bool MapAirSchemeUrl(std::u16string_view url, std::u16string& mapped);

// The file a web address names inside a local site folder (folder/host/path,
// UTF-8): empty for URLs that are not http or https, and for paths that would
// leave the folder (dot-dot segments, escaped or not, backslashes, NULs).
std::string MapUrlIntoSiteFolder(const std::string& siteFolder, std::u16string_view url);

// Canonical text of an absolute URI: no fragment, and no "localhost" host in a file URL.
std::u16string NormalizeFileUrl(const Uri& uri);
// Path followed by query.
std::u16string UrlPathAndQuery(const Uri& uri);

// Prefix test ignoring case (ASCII folded directly, other units through the upper-case mapping).
bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix);
std::u16string TrimWhitespace(std::u16string_view text);

}  // namespace Veltrane::Core
