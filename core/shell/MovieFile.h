#pragma once

// Reading a movie file from disk before it is handed to a runtime. Every failure
// gives one message naming the file and the cause; nothing throws.

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Core {

enum class MovieFileError : std::int32_t {
    None = 0,
    Missing = 1,
    Directory = 2,
    Unreadable = 3,
    Empty = 4,
    TooLarge = 5,
    NotSwf = 6,
    Truncated = 7,
};

struct MovieFileResult {
    MovieFileError error = MovieFileError::None;
    std::string message;  // empty on success
    std::vector<std::uint8_t> bytes;
    // The movie was cut out of a projector executable.
    bool fromProjector = false;
    bool ok() const { return error == MovieFileError::None; }
};

// Files above this are refused before reading (no SWF body can exceed 4 GiB by its header).
constexpr std::uint64_t kMaxMovieFileBytes = 0x100000000ull;

// Reads the file and checks its signature ("FWS", "CWS", "ZWS") and, for an
// uncompressed movie, that the header's length fits in the file.
MovieFileResult ReadMovieFile(const std::string& path);
// The signature and header check alone, for bytes from any source.
MovieFileError CheckMovieBytes(const std::vector<std::uint8_t>& bytes, std::string& cause);

}  // namespace Veltrane::Core
