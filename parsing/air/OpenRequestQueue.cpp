#include "parsing/air/OpenRequestQueue.h"

#include <mutex>
#include <vector>

#include "os/StorageFiles.h"
#include "parsing/SwfParser.h"
#include "parsing/air/AirPackage.h"

namespace Veltrane::Parsing {

namespace OpenRequestQueueDetail {

struct Queue {
    std::mutex mutex;
    std::vector<std::string> paths;
};

Queue& Instance() {
    static Queue queue;
    return queue;
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// From the last "." of the file name; empty when there is none or it ends the name.
std::string_view ExtensionOf(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

}  // namespace OpenRequestQueueDetail

bool OpenRequestQueue::HasPending() { return false; }

void OpenRequestQueue::Enqueue(const std::string& path) {
    OpenRequestQueueDetail::Queue& queue = OpenRequestQueueDetail::Instance();
    const std::lock_guard<std::mutex> lock(queue.mutex);
    queue.paths.push_back(path);
}

std::optional<std::string> OpenRequestQueue::TakeNext(std::string& rejected) {
    using namespace OpenRequestQueueDetail;
    rejected.clear();
    std::vector<std::string> paths;
    {
        Queue& queue = Instance();
        const std::lock_guard<std::mutex> lock(queue.mutex);
        paths.swap(queue.paths);
    }
    for (const std::string& path : paths) {
        const std::string_view extension = ExtensionOf(path);
        const bool qualifies = AirPackage::EndsWithIgnoreCase(extension, ".swf") && extension.size() == 4;
        if (!qualifies && !IsProjectorPath(path) && !AirPackage::IsPackagePath(path)) continue;
        const bool isBundle = extension.size() == 4 && AirPackage::EndsWithIgnoreCase(extension, ".app");
        if (isBundle ? Storage::DirectoryExists(path) : Storage::FileExists(path)) return path;
    }
    if (!paths.empty()) rejected = std::string(FileNameOf(paths.front()));
    return std::nullopt;
}

}  // namespace Veltrane::Parsing
