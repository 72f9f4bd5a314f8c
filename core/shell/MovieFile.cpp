#include "core/shell/MovieFile.h"

#include <filesystem>
#include <fstream>

#include "parsing/SwfParser.h"

namespace Veltrane::Core {

namespace {

MovieFileResult Fail(const std::string& path, MovieFileError error, const std::string& cause) {
    MovieFileResult result;
    result.error = error;
    result.message = "Could not open '" + path + "': " + cause;
    return result;
}

}  // namespace

MovieFileError CheckMovieBytes(const std::vector<std::uint8_t>& bytes, std::string& cause) {
    if (bytes.empty()) {
        cause = "the file is empty.";
        return MovieFileError::Empty;
    }
    if (bytes.size() < 3 || bytes[1] != 'W' || bytes[2] != 'S' ||
        (bytes[0] != 'F' && bytes[0] != 'C' && bytes[0] != 'Z')) {
        cause = "the file is not a SWF movie (it does not start with FWS, CWS or ZWS).";
        return MovieFileError::NotSwf;
    }
    if (bytes.size() < 8) {
        cause = "the file is truncated (" + std::to_string(bytes.size()) + " bytes, shorter than a SWF header).";
        return MovieFileError::Truncated;
    }
    const std::uint64_t declared = static_cast<std::uint64_t>(bytes[4]) | (static_cast<std::uint64_t>(bytes[5]) << 8) |
                                   (static_cast<std::uint64_t>(bytes[6]) << 16) |
                                   (static_cast<std::uint64_t>(bytes[7]) << 24);
    // Only an uncompressed file can be measured against its header before inflating.
    if (bytes[0] == 'F' && declared > bytes.size()) {
        cause =
            "the file is truncated (" + std::to_string(bytes.size()) + " of " + std::to_string(declared) + " bytes).";
        return MovieFileError::Truncated;
    }
    cause.clear();
    return MovieFileError::None;
}

MovieFileResult ReadMovieFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return Fail(path, MovieFileError::Missing, "the file does not exist.");
    if (fs::is_directory(status)) return Fail(path, MovieFileError::Directory, "it is a folder, not a movie file.");
    std::uintmax_t size = fs::file_size(path, error);
    if (error) return Fail(path, MovieFileError::Unreadable, "the file cannot be read (" + error.message() + ").");
    if (size > kMaxMovieFileBytes)
        return Fail(path, MovieFileError::TooLarge, "the file is too large for a SWF movie.");

    std::ifstream stream(path, std::ios::binary);
    if (!stream) return Fail(path, MovieFileError::Unreadable, "the file cannot be read.");
    MovieFileResult result;
    result.bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !stream.read(reinterpret_cast<char*>(result.bytes.data()), static_cast<std::streamsize>(size)))
        return Fail(path, MovieFileError::Unreadable, "the file cannot be read.");

    std::string cause;
    MovieFileError check = CheckMovieBytes(result.bytes, cause);
    // A projector executable or stand-alone application carries its movie inside.
    if (check == MovieFileError::NotSwf && Parsing::SwfParser::ExtractEmbeddedSwf(result.bytes)) {
        result.fromProjector = true;
        check = CheckMovieBytes(result.bytes, cause);
    }
    if (check != MovieFileError::None) return Fail(path, check, cause);
    return result;
}

}  // namespace Veltrane::Core
