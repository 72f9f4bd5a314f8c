// The program's door to files: whole-file reads and writes, folders and
// listings. Failures come back as results (false, no value, an empty list,
// an error text), never as exceptions. Paths are UTF-8 and used as passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Storage {

// A listed file.
struct FileEntry {
    std::string path;                // the listed folder as passed, "/", the names below it
    std::uint64_t size = 0;          // 0 when it could not be read
    std::int64_t lastWriteTime = 0;  // milliseconds since 1970-01-01 UTC; 0 when unknown
};

// No limit for TryReadAllBytes.
inline constexpr std::uint64_t NoSizeLimit = UINT64_MAX;

// A regular file (symbolic links followed).
bool FileExists(const std::string& path);
// A folder (symbolic links followed).
bool DirectoryExists(const std::string& path);

std::optional<std::uint64_t> TryGetFileSize(const std::string& path);
// Milliseconds since 1970-01-01 UTC.
std::optional<std::int64_t> TryGetLastWriteTime(const std::string& path);

// The whole file when it can be opened and holds at most maxBytes bytes;
// otherwise false with out empty.
bool TryReadAllBytes(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t maxBytes);

// Creates or truncates the file and writes the bytes. The parent folder must exist.
bool TryWriteAllBytes(const std::string& path, const std::uint8_t* data, std::int64_t length, std::string& error);

// Removes a file or an empty folder; a missing path is success.
bool TryDeleteFile(const std::string& path, std::string& error);

// Renames `from` to `to`, replacing a file there; fails across devices.
bool TryMove(const std::string& from, const std::string& to, std::string& error);

// Creates the folder and any missing parents; an existing folder is success.
bool TryCreateDirectory(const std::string& path, std::string& error);

// Removes the folder with everything below it; a missing path is success.
bool TryDeleteDirectory(const std::string& path, std::string& error);

// Names of the entries directly in the folder, in listing order.
std::vector<std::string> GetFileNames(const std::string& path);

// Regular files under the folder (below subfolders too when recursive), in
// listing order.
std::vector<FileEntry> ListFiles(const std::string& path, bool recursive);

}  // namespace Veltrane::Storage
