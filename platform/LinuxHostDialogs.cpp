// File dialogs: SDL shows them; the outcome reaches the caller on the main
// thread through the task queue.
#include <SDL3/SDL.h>

#include "platform/LinuxHost.h"
#include "platform/Log.h"

namespace Veltrane::Platform {

// The host a pending dialog reports to. The host clears it when it goes away,
// so a dialog that completes after a quit drops its outcome instead of using a
// destroyed host.
struct DialogLink {
    std::mutex mutex;
    LinuxHost* host = nullptr;
};

namespace LinuxHostDialogsDetail {

struct DialogRequest {
    std::shared_ptr<DialogLink> link;
    std::function<void(const std::string&, std::vector<uint8_t>)> openCallback;
    std::function<void(bool, const std::string&)> saveCallback;
    std::vector<uint8_t> bytes;
    std::vector<std::string> filterNames;
    std::vector<std::string> filterPatterns;
    std::vector<SDL_DialogFileFilter> sdlFilters;
};

void Post(DialogRequest& request, std::function<void()> task) {
    std::lock_guard<std::mutex> guard(request.link->mutex);
    if (request.link->host) request.link->host->PostToMainThread(std::move(task));
}

}  // namespace LinuxHostDialogsDetail

std::string DialogFilterPattern(const FileDialogFilter& filter) {
    if (filter.extensions.empty()) return "*";
    std::string pattern;
    for (size_t i = 0; i < filter.extensions.size(); ++i) {
        if (i > 0) pattern += ';';
        pattern += filter.extensions[i];
    }
    return pattern;
}

std::shared_ptr<DialogLink> LinuxHost::LinkForDialogs() {
    if (!dialogLink) {
        dialogLink = std::make_shared<DialogLink>();
        dialogLink->host = this;
    }
    return dialogLink;
}

void LinuxHost::DialogDone(void* userdata, const char* const* paths, int) {
    std::unique_ptr<LinuxHostDialogsDetail::DialogRequest> request(
        static_cast<LinuxHostDialogsDetail::DialogRequest*>(userdata));
    std::string path;
    if (!paths) {
        Log::Warning("The file dialog failed: %s", SDL_GetError());
    } else if (paths[0]) {
        path = paths[0];
    }
    // File access needs no host state, so it runs here, on the dialog's thread.
    if (request->openCallback) {
        std::vector<uint8_t> bytes;
        if (!path.empty() && !ReadWholeFile(path, bytes)) path.clear();
        auto callback = std::move(request->openCallback);
        LinuxHostDialogsDetail::Post(*request,
                                     [callback = std::move(callback), path, bytes = std::move(bytes)]() mutable {
                                         callback(path, std::move(bytes));
                                     });
    } else if (request->saveCallback) {
        const bool saved = !path.empty() && WriteWholeFile(path, request->bytes.data(), request->bytes.size());
        auto callback = std::move(request->saveCallback);
        LinuxHostDialogsDetail::Post(*request,
                                     [callback = std::move(callback), saved, path]() { callback(saved, path); });
    }
}

void LinuxHost::ShowOpenFileDialog(const std::vector<FileDialogFilter>& filters,
                                   std::function<void(const std::string&, std::vector<uint8_t>)> done) {
    auto request = std::make_unique<LinuxHostDialogsDetail::DialogRequest>();
    request->link = LinkForDialogs();
    request->openCallback = std::move(done);
    for (const FileDialogFilter& filter : filters) {
        request->filterNames.push_back(filter.name);
        request->filterPatterns.push_back(DialogFilterPattern(filter));
    }
    for (size_t i = 0; i < filters.size(); ++i) {
        request->sdlFilters.push_back({request->filterNames[i].c_str(), request->filterPatterns[i].c_str()});
    }
    auto* raw = request.release();
    SDL_ShowOpenFileDialog(&LinuxHost::DialogDone, raw, window, raw->sdlFilters.data(),
                           static_cast<int>(raw->sdlFilters.size()),
                           documentsPath.empty() ? nullptr : documentsPath.c_str(), false);
}

void LinuxHost::ShowSaveFileDialog(const std::string& suggestedName, std::vector<uint8_t> bytes,
                                   std::function<void(bool, const std::string&)> done) {
    auto request = std::make_unique<LinuxHostDialogsDetail::DialogRequest>();
    request->link = LinkForDialogs();
    request->saveCallback = std::move(done);
    request->bytes = std::move(bytes);
    const std::string location = documentsPath.empty() ? suggestedName : documentsPath + "/" + suggestedName;
    SDL_ShowSaveFileDialog(&LinuxHost::DialogDone, request.release(), window, nullptr, 0,
                           location.empty() ? nullptr : location.c_str());
}

LinuxHost::~LinuxHost() {
    if (dialogLink) {
        std::lock_guard<std::mutex> guard(dialogLink->mutex);
        dialogLink->host = nullptr;
    }
}

}  // namespace Veltrane::Platform
