// Path and file-name helpers of the storage layer: joining, making a path
// absolute and normal, blank tests and trimming, and turning a name that a
// game or a setting chose into one safe path segment. Paths are UTF-8; the
// character tests work on UTF-16 units, so ill-formed UTF-8 comes out as
// U+FFFD.
#pragma once

#include <optional>
#include <string>

namespace Veltrane::Storage {

// `a` and `b` joined with one "/" unless either is empty, `b` starts with
// "/" (then `b` alone) or `a` already ends with a separator.
std::string CombinePath(const std::string& a, const std::string& b);

// The absolute, lexically normal path ("." gone, ".." folded, "//" made one,
// a trailing "/" kept); links are not followed. Throws ArgumentException for
// an empty path and IOException when the working folder cannot be read.
std::string GetFullPath(const std::string& path);

// No value, empty, or only white space.
bool IsNullOrWhiteSpace(const std::optional<std::string>& value);
std::string Trim(const std::string& text);

// One safe path segment: separators, NUL and control units dropped, white
// space runs made one space, trimmed, trailing dots removed, reserved device
// names prefixed with "_"; `fallback` when nothing is left.
std::string MakeSafeFileName(const std::optional<std::string>& name, const std::string& fallback);

}  // namespace Veltrane::Storage
