#include "os/StorageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Veltrane::Storage {

namespace fs = std::filesystem;

namespace StorageFilesDetail {

// Converted by the clocks' fixed relation rather than through two readings of
// "now", which would let the same file time come out a millisecond apart.
std::int64_t ToUnixMilliseconds(fs::file_time_type time) {
    using namespace std::chrono;
    const auto system = file_clock::to_sys(time);
    return static_cast<std::int64_t>(floor<milliseconds>(system).time_since_epoch().count());
}

// Closes the descriptor on every way out.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads from the current position to the end; false on a read error or when
// more than maxBytes would be held.
bool ReadStream(int fd, std::vector<std::uint8_t>& out, std::uint64_t maxBytes) {
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        if (static_cast<std::uint64_t>(got) > maxBytes - out.size()) return false;
        out.insert(out.end(), chunk, chunk + got);
    }
}

}  // namespace StorageFilesDetail

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

bool DirectoryExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

std::optional<std::uint64_t> TryGetFileSize(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(fs::path(path), ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

std::optional<std::int64_t> TryGetLastWriteTime(const std::string& path) {
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(fs::path(path), ec);
    if (ec) return std::nullopt;
    return StorageFilesDetail::ToUnixMilliseconds(time);
}

bool TryReadAllBytes(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t maxBytes) {
    out.clear();
    StorageFilesDetail::FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return false;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || S_ISDIR(status.st_mode)) return false;
    if (S_ISREG(status.st_mode) && status.st_size >= 0) {
        const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
        if (size > maxBytes) return false;
        out.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        bool failed = false;
        while (done < out.size()) {
            const ssize_t got = ::read(file.fd, out.data() + done, out.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                failed = true;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        if (!failed) return true;
        // The file changed under us: read it again as a stream.
        out.clear();
        if (::lseek(file.fd, 0, SEEK_SET) != 0) return false;
    }
    if (!StorageFilesDetail::ReadStream(file.fd, out, maxBytes)) {
        out.clear();
        return false;
    }
    return true;
}

bool TryWriteAllBytes(const std::string& path, const std::uint8_t* data, std::int64_t length, std::string& error) {
    error.clear();
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream.is_open()) {
        error = "Access to the path '" + path + "' is denied.";
        return false;
    }
    if (length > 0) stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    stream.flush();
    if (!stream) {
        error = "The file '" + path + "' could not be written.";
        return false;
    }
    stream.close();
    if (stream.fail()) {
        error = "The file '" + path + "' could not be written.";
        return false;
    }
    return true;
}

bool TryDeleteFile(const std::string& path, std::string& error) {
    error.clear();
    std::error_code ec;
    fs::remove(fs::path(path), ec);
    if (!ec) return true;
    error = ec.message();
    return false;
}

bool TryMove(const std::string& from, const std::string& to, std::string& error) {
    error.clear();
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

bool TryCreateDirectory(const std::string& path, std::string& error) {
    error.clear();
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    if (!ec) return true;
    std::error_code statusError;
    if (fs::is_directory(fs::path(path), statusError)) return true;
    error = ec.message();
    return false;
}

bool TryDeleteDirectory(const std::string& path, std::string& error) {
    error.clear();
    std::error_code ec;
    fs::remove_all(fs::path(path), ec);
    if (!ec) return true;
    error = ec.message();
    return false;
}

std::vector<std::string> GetFileNames(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(fs::path(path), ec);
    if (ec) return names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::vector<FileEntry> ListFiles(const std::string& path, bool recursive) {
    std::vector<FileEntry> files;
    std::error_code ec;
    if (!fs::is_directory(fs::path(path), ec)) return files;
    auto add = [&files](const fs::directory_entry& entry) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError)) return;
        FileEntry file;
        file.path = entry.path().string();
        const std::uintmax_t size = entry.file_size(entryError);
        file.size = entryError ? 0 : static_cast<std::uint64_t>(size);
        const fs::file_time_type time = entry.last_write_time(entryError);
        file.lastWriteTime = entryError ? 0 : StorageFilesDetail::ToUnixMilliseconds(time);
        files.push_back(std::move(file));
    };
    if (recursive) {
        fs::recursive_directory_iterator it(fs::path(path), fs::directory_options::skip_permission_denied, ec);
        if (ec) return files;
        for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            add(*it);
        }
    } else {
        fs::directory_iterator it(fs::path(path), ec);
        if (ec) return files;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            add(*it);
        }
    }
    return files;
}

}  // namespace Veltrane::Storage
