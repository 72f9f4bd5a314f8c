// Host files, resources and folders.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/LinuxHost.h"

namespace Veltrane::Platform {

namespace LinuxHostFilesDetail {

// Resource names stay inside the resources folder: no absolute names and no
// ".." components.
bool IsSafeResourceName(const std::string& name) {
    if (!name.empty() && name[0] == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace LinuxHostFilesDetail

bool LinuxHost::ReadResource(const std::string& name, std::vector<uint8_t>& out) {
    if (!packagedGamePath.empty() && name == "Standalone/Movie" && packagedMovieReader) return packagedMovieReader(out);
    if (!LinuxHostFilesDetail::IsSafeResourceName(name)) return false;
    return ReadFile(LinuxHostFilesDetail::JoinPath(resourcesPath, name), out);
}

std::vector<DirectoryEntry> LinuxHost::ListResources(const std::string& folder) {
    if (!LinuxHostFilesDetail::IsSafeResourceName(folder)) return {};
    std::vector<DirectoryEntry> entries = ListDirectory(LinuxHostFilesDetail::JoinPath(resourcesPath, folder));
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (DirectoryEntry& entry : entries) entry.path = prefix + entry.name;
    return entries;
}

std::string LinuxHost::GetDocumentsPath() { return gameSaveFolder.empty() ? documentsPath : gameSaveFolder; }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    out.assign(size, 0);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, out.data() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    return done == size;
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    return AtomicFile::Write(path, data, size);
}

bool LinuxHost::ReadFile(const std::string& path, std::vector<uint8_t>& out) { return ReadWholeFile(path, out); }

bool LinuxHost::WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    return WriteWholeFile(path, data, size);
}

bool LinuxHost::FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool LinuxHost::CreateDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

bool LinuxHost::DeleteFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::vector<DirectoryEntry> LinuxHost::ListDirectory(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<DirectoryEntry> result;
    std::error_code error;
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
    if (error) return result;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        DirectoryEntry entry;
        entry.name = it->path().filename().string();
        entry.path = it->path().string();
        std::error_code kindError;
        entry.isDirectory = it->is_directory(kindError);
        struct stat info {};
        if (stat(entry.path.c_str(), &info) == 0) {
            if (!entry.isDirectory) entry.size = static_cast<uint64_t>(info.st_size);
            entry.modifiedMs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

std::string LinuxHost::GetUserDataPath() { return GetDocumentsPath(); }

std::string LinuxHost::GetCachePath() { return cachePath; }

std::string LinuxHost::GetDataPath() { return {}; }

}  // namespace Veltrane::Platform
