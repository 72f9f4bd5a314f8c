#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Veltrane::Platform::AtomicFile {

namespace detail {
void (*beforeRename)(const std::string& temporaryPath) = nullptr;
}  // namespace detail

namespace AtomicFileDetail {

std::atomic<uint64_t> temporaryCounter{0};

std::string TemporaryName(const std::string& path) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t stamp = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d.%llx.%llx.tmp", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(temporaryCounter.fetch_add(1)),
                  static_cast<unsigned long long>(stamp));
    return path + suffix;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace AtomicFileDetail

bool Write(const std::string& path, const uint8_t* data, size_t size, mode_t mode, bool exactMode) {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = AtomicFileDetail::TemporaryName(path);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (exactMode) fchmod(fd, mode);

    bool ok = (size == 0 || data != nullptr) && AtomicFileDetail::WriteAll(fd, data, size);
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && detail::beforeRename) detail::beforeRename(temporary);
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the device with its folder.
    AtomicFileDetail::SyncFolderOf(path);
    return true;
}

}  // namespace Veltrane::Platform::AtomicFile
