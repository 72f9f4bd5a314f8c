// The projector's waiting source: a file path opened in the next tick, or an
// http(s) URL downloaded on the transfer's worker thread and loaded once done.
#include <algorithm>
#include <cctype>

#include "base/Log.h"
#include "core/shell/SWFPlayer.h"
#include "os/StorageFiles.h"
#include "os/StoragePaths.h"
#include "parsing/SwfParser.h"
#include "platform/HttpTransfer.h"
#include "platform/Wallpaper.h"

namespace Veltrane::Core {

namespace {

bool StartsIgnoringCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The text after the last "/" or "\", a URL first cut at "#" or "?".
std::string LastSourceElement(const std::string& source) {
    std::string text = source;
    if (SWFPlayer::IsHttpUrl(text)) text = text.substr(0, text.find_first_of("#?"));
    const std::size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The most bytes reserved up front from a declared length; the rest grows as it comes.
constexpr std::size_t kInitialReserve = 16u << 20;

}  // namespace

bool SWFPlayer::IsHttpUrl(const std::string& source) {
    return (StartsIgnoringCase(source, "http://") && source.size() >= 7) ||
           (StartsIgnoringCase(source, "https://") && source.size() >= 8);
}

std::string SWFPlayer::MovieTitleFromSource(const std::string& source) {
    std::string name = LastSourceElement(source);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    return name.empty() ? std::string("Movie") : name;
}

std::string SWFPlayer::MovieFileNameFromSource(const std::string& source) {
    const std::string name = LastSourceElement(source);
    return name.empty() ? std::string("movie.swf") : name;
}

void SWFPlayer::OpenSource(const std::string& source) {
    if (projectorDownload) {
        std::shared_ptr<Platform::HttpTransfer> transfer;
        {
            std::lock_guard<std::mutex> lock(projectorDownload->guard);
            transfer = std::move(projectorDownload->transfer);
        }
        if (transfer) transfer->Cancel();
        projectorDownload.reset();
    }
    projectorSource.clear();
    if (source.empty()) return;
    if (runtime_) CloseMovie();
    if (IsHttpUrl(source)) {
        projectorSource = source;
        projectorSourceIsUrl = true;
        SetWindowTitleForSource(source);
        StartProjectorDownload(source);
        return;
    }
    try {
        projectorSource = Storage::GetFullPath(source);
    } catch (...) {
        projectorSource = source;
    }
    projectorSourceIsUrl = false;
    SetWindowTitleForSource(projectorSource);
}

void SWFPlayer::SetWindowTitleForSource(const std::string& source) {
    if (setWindowTitle) setWindowTitle(MovieTitleFromSource(source) + " - " + Platform::ProductName());
}

void SWFPlayer::StartProjectorDownload(const std::string& url) {
    auto download = std::make_shared<ProjectorDownload>();
    download->url = url;
    projectorDownload = download;
    Platform::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeoutMs = 30000;
    Platform::HttpCallbacks callbacks;
    callbacks.onHead = [download](const Platform::HttpResponseHead& head) {
        std::lock_guard<std::mutex> lock(download->guard);
        download->status = head.status;
        if (head.status < 200 || head.status > 299) return false;
        if (head.contentLength > static_cast<std::int64_t>(kMaxDownloadBytes)) {
            download->tooLarge = true;
            return false;
        }
        // A header cannot make the player set aside more than a little ahead of the body.
        if (head.contentLength > 0) {
            download->bytes.reserve(std::min(static_cast<std::size_t>(head.contentLength), kInitialReserve));
        }
        return true;
    };
    callbacks.onData = [download](const std::uint8_t* data, std::size_t count) {
        std::lock_guard<std::mutex> lock(download->guard);
        if (download->bytes.size() + count > kMaxDownloadBytes) {
            download->tooLarge = true;
            return false;
        }
        download->bytes.insert(download->bytes.end(), data, data + count);
        return true;
    };
    callbacks.onDone = [download](Platform::HttpOutcome outcome, const std::string& text) {
        std::lock_guard<std::mutex> lock(download->guard);
        download->finished = true;
        download->succeeded = outcome == Platform::HttpOutcome::Completed && !download->tooLarge &&
                              download->status >= 200 && download->status <= 299;
        if (outcome == Platform::HttpOutcome::TimedOut) {
            download->failure = "the server did not answer";
        } else if (download->status != 0 && (download->status < 200 || download->status > 299)) {
            download->failure = "the server answered " + std::to_string(download->status);
        } else if (download->tooLarge) {
            download->failure = "the movie is larger than " + std::to_string(kMaxDownloadBytes) + " bytes";
        } else {
            download->failure = text.empty() ? std::string("the download stopped") : text;
        }
    };
    std::shared_ptr<Platform::HttpTransfer> transfer;
    try {
        transfer = Platform::StartHttpTransfer(std::move(request), std::move(callbacks));
    } catch (const std::exception& error) {
        std::lock_guard<std::mutex> lock(download->guard);
        download->finished = true;
        download->failure = error.what();
        return;
    }
    std::lock_guard<std::mutex> lock(download->guard);
    if (!download->finished) download->transfer = std::move(transfer);
}

void SWFPlayer::TakeUpProjectorSource() {
    if (projectorSourceIsUrl) {
        if (!projectorDownload) return;
        bool succeeded = false;
        std::string failure;
        std::vector<std::uint8_t> bytes;
        {
            std::lock_guard<std::mutex> lock(projectorDownload->guard);
            if (!projectorDownload->finished) return;
            succeeded = projectorDownload->succeeded;
            failure = projectorDownload->failure;
            bytes = std::move(projectorDownload->bytes);
            projectorDownload->transfer.reset();
        }
        const std::string url = std::move(projectorSource);
        projectorSource.clear();
        projectorDownload.reset();
        const std::string fileName = MovieFileNameFromSource(url);
        if (succeeded && !bytes.empty()) {
            Parsing::SwfParser::ExtractEmbeddedSwf(bytes);
            if (OpenBytes(bytes, url, fileName)) {
                currentSource = url;
                gameId = Storage::MakeSafeFileName(MovieTitleFromSource(url), "Game");
            } else if (showNotice) {
                showNotice(lastOpenError_);
            }
            return;
        }
        if (succeeded) failure = "the download stopped";
        Log::Error("Could not open %s: %s", url.c_str(), failure.c_str());
        if (showNotice) showNotice("Could not open " + fileName + ": " + failure + ".");
        return;
    }
    const std::string path = std::move(projectorSource);
    projectorSource.clear();
    if (!Storage::FileExists(path) && !Storage::DirectoryExists(path)) {
        const std::string text = "Could not open " + MovieFileNameFromSource(path) + ": the file is not there.";
        Log::Error("%s", text.c_str());
        if (showNotice) showNotice(text);
        return;
    }
    if (OpenFile(path)) {
        currentSource = path;
        gameId = Storage::MakeSafeFileName(MovieTitleFromSource(path), "Game");
    } else if (showNotice) {
        showNotice(lastOpenError_);
    }
}

}  // namespace Veltrane::Core
