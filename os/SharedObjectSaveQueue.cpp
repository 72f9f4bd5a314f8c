// The background writer of SharedObject saves. One process-wide queue keeps
// at most one pending image per file (a burst of flushes writes the newest
// once); one detached writer thread commits images through a temporary file
// and a rename. The queue mutex and the hash registry's mutex are never held
// together.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/Log.h"
#include "base/SwfCaseMapping.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "os/SaveStorage.h"
#include "os/SharedObjectStore.h"
#include "os/StorageFiles.h"

namespace Veltrane::Script {

namespace SharedObjectSaveQueueDetail {

struct PendingSave {
    std::vector<std::uint8_t> bytes;
    std::u16string name;
    std::int64_t size = 0;
};

struct SaveQueue {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::string> order;
    std::unordered_map<std::string, PendingSave> pending;
    bool busy = false;
    bool threadStarted = false;
};

struct SaveHashRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, std::uint64_t> hashes;
};

// Made on first use and never destroyed: the detached writer may still run
// while static destructors do.
SaveQueue& Queue() {
    static SaveQueue* queue = new SaveQueue();
    return *queue;
}

SaveHashRegistry& Registry() {
    static SaveHashRegistry* registry = new SaveHashRegistry();
    return *registry;
}

void WriteQueuedSave(const std::string& path, const std::u16string& name, const std::vector<std::uint8_t>& image,
                     std::int64_t size) {
    if (!SharedObjectStore::CommitFile(path, image, size)) {
        Log::Warning("SharedObject '%s' could not be saved to '%s'.", TextEncoding::Utf16ToUtf8(name).c_str(),
                     path.c_str());
    }
}

void WriterThread() {
    SaveQueue& queue = Queue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    for (;;) {
        queue.work.wait(lock, [&queue] { return !queue.order.empty(); });
        const std::string path = queue.order.front();
        queue.order.pop_front();
        PendingSave job;
        auto found = queue.pending.find(path);
        if (found != queue.pending.end()) {
            job = std::move(found->second);
            queue.pending.erase(found);
        }
        queue.busy = true;
        lock.unlock();
        try {
            WriteQueuedSave(path, job.name, job.bytes, job.size);
        } catch (...) {
            // The writer must outlive any one failure (memory included).
        }
        lock.lock();
        queue.busy = false;
        if (queue.order.empty()) queue.idle.notify_all();
    }
}

std::u16string UpperPath(const std::string& path) {
    const std::u16string units = TextEncoding::Utf8ToUtf16(path);
    return Types::SwfCaseMapping::ChangeCase(units.data(), units.size(), true);
}

bool HasStoredExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::u16string extension = UpperPath(name.substr(dot));
    return extension == u".SOL" || extension == u".VNLSO";
}

}  // namespace SharedObjectSaveQueueDetail

std::uint64_t SharedObjectStore::Fnv1a64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool SharedObjectStore::WriteToFile(const std::optional<std::string>& path, const std::u16string& key,
                                    const PersistedValuePtr& value, const DiagnosticsPtr& diagnostics,
                                    bool onlyIfChanged) {
    namespace Detail = SharedObjectSaveQueueDetail;
    if (!path || !value) return false;
    const std::int32_t size = GetEncodedSize(value);
    if (size > PerObjectQuota) {
        if (diagnostics) {
            diagnostics->Warn(Core::SwfDiagnosticCategory::Network,
                              "SharedObject '" + TextEncoding::Utf16ToUtf8(key) + "' exceeds the " +
                                  std::to_string(PerObjectQuota) + " byte per-object quota (" + std::to_string(size) +
                                  " bytes); it was not saved.");
        }
        return false;
    }
    std::vector<std::uint8_t> image = EncodeFile(value);
    const std::uint64_t hash = Fnv1a64(image);
    {
        Detail::SaveHashRegistry& registry = Detail::Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto [entry, inserted] = registry.hashes.try_emplace(*path, hash);
        if (!inserted) {
            if (onlyIfChanged && entry->second == hash) return true;
            entry->second = hash;
        }
    }
    Detail::SaveQueue& queue = Detail::Queue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    auto found = queue.pending.find(*path);
    if (found != queue.pending.end()) {
        found->second = Detail::PendingSave{std::move(image), key, size};
    } else {
        queue.pending.emplace(*path, Detail::PendingSave{std::move(image), key, size});
        queue.order.push_back(*path);
    }
    if (!queue.threadStarted) {
        queue.threadStarted = true;
        std::thread(Detail::WriterThread).detach();
    }
    queue.work.notify_one();
    return true;
}

void SharedObjectStore::WaitForPendingSaves() {
    SharedObjectSaveQueueDetail::SaveQueue& queue = SharedObjectSaveQueueDetail::Queue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    queue.idle.wait(lock, [&queue] { return queue.order.empty() && !queue.busy; });
}

void SharedObjectStore::ForgetSavedHash(const std::string& path) {
    SharedObjectSaveQueueDetail::SaveHashRegistry& registry = SharedObjectSaveQueueDetail::Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.hashes.erase(path);
}

bool SharedObjectStore::CommitFile(const std::string& path, const std::vector<std::uint8_t>& image, std::int64_t size) {
    const std::string temp = path + ".tmp";
    const std::size_t separator = path.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator);
    std::string error;
    bool ok = folder.empty() || Storage::TryCreateDirectory(folder, error);
    if (ok) {
        EnforceStorageLimit(folder, path, size);
        ok = Storage::TryWriteAllBytes(temp, image.data(), static_cast<std::int64_t>(image.size()), error);
    }
    // The rename replaces the old file in one step, so no moment exists in
    // which only the temporary file holds the save.
    if (ok) ok = Storage::TryMove(temp, path, error);
    if (ok) {
        SaveStorage::SyncFileSystem();
        return true;
    }
    ForgetSavedHash(path);
    // Without a target the temporary file may be the only copy; Load restores it then.
    if (Storage::FileExists(temp) && Storage::FileExists(path)) Storage::TryDeleteFile(temp, error);
    return false;
}

void SharedObjectStore::EnforceStorageLimit(const std::string& folder, const std::string& path, std::int64_t size) {
    namespace Detail = SharedObjectSaveQueueDetail;
    if (folder.empty() || !Storage::DirectoryExists(folder)) return;
    std::vector<Storage::FileEntry> candidates;
    try {
        const std::u16string target = Detail::UpperPath(path);
        for (Storage::FileEntry& entry : Storage::ListFiles(folder, true)) {
            if (!Detail::HasStoredExtension(entry.path) || Detail::UpperPath(entry.path) == target) continue;
            candidates.push_back(std::move(entry));
        }
    } catch (...) {
        return;
    }
    std::int64_t total = size;
    for (const Storage::FileEntry& entry : candidates) total += static_cast<std::int64_t>(entry.size);
    if (total <= StorageLimit) return;
    std::sort(candidates.begin(), candidates.end(), [](const Storage::FileEntry& a, const Storage::FileEntry& b) {
        if (a.lastWriteTime != b.lastWriteTime) return a.lastWriteTime < b.lastWriteTime;
        return TextEncoding::Utf8ToUtf16(a.path) < TextEncoding::Utf8ToUtf16(b.path);
    });
    std::string error;
    for (const Storage::FileEntry& entry : candidates) {
        if (total <= StorageLimit) break;
        if (Storage::TryDeleteFile(entry.path, error)) total -= static_cast<std::int64_t>(entry.size);
    }
}

}  // namespace Veltrane::Script
