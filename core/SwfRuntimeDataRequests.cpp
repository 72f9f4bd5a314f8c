// The runtime's transport for ActionScript 1/2 data requests: local files
// (and the site folder) read on the runtime's thread, http(s) through the
// platform's transfers. Every result is posted to the network-result queue,
// so requesters always hear back in a later drain, and nothing reaches a
// runtime that is gone or a request that was cancelled.
#include <memory>
#include <string>
#include <system_error>

#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/LocalFiles.h"
#include "core/SwfRuntime.h"
#include "net/Uri.h"
#include "platform/HttpTransfer.h"

namespace Veltrane::Core {

void SwfDataTransfer::Cancel() {
    cancelled_.store(true);
    std::shared_ptr<Platform::HttpTransfer> http;
    {
        std::lock_guard<std::mutex> guard(lock_);
        http = http_;
    }
    if (http) http->Cancel();
}

namespace {

std::string RequestUtf8(const std::u16string& text) { return TextEncoding::Utf16ToUtf8(text); }

// Hands a result to the runtime's thread; dropped when the runtime or the request is gone.
void PostDataResult(const std::shared_ptr<SwfRuntime::NetworkOwner>& owner,
                    const std::shared_ptr<SwfDataTransfer>& transfer,
                    std::function<void(const SwfDataResult&)> complete, SwfDataResult result) {
    owner->Post([transfer, complete = std::move(complete), result = std::move(result)](SwfRuntime&) {
        if (!transfer->Cancelled() && complete) complete(result);
    });
}

SwfDataResult DataFailure(std::string error) {
    SwfDataResult result;
    result.error = std::move(error);
    return result;
}

}  // namespace

std::shared_ptr<SwfDataTransfer> SwfRuntime::QueueAvm1DataRequest(SwfDataRequest request) {
    if (!request.onComplete) return nullptr;
    auto transfer = std::make_shared<SwfDataTransfer>();
    std::shared_ptr<NetworkOwner> owner = networkOwner;
    const std::u16string base = request.baseClip != nullptr ? GetAvm1MovieUrl(request.baseClip) : movieUrl;
    const std::u16string resolved = ResolveUrl(base, request.url);
    if (resolved.empty()) {
        PostDataResult(owner, transfer, std::move(request.onComplete), DataFailure("The request URL is empty."));
        return transfer;
    }

    Uri uri;
    const bool absolute = Uri::TryCreate(resolved, UriKind::Absolute, uri);
    const bool http = absolute && (uri.Scheme() == u"http" || uri.Scheme() == u"https");
    const bool file = absolute && uri.IsFile();
    // What a movie may read: the network always, local files only from a local movie.
    std::string refusal;
    const std::string shown = RequestUtf8(request.url.substr(0, 200));
    if (!http && !file) {
        refusal = "AVM1 request '" + shown + "' was refused: the URL scheme is not loaded.";
    } else if (file && IsHttpUrl(base)) {
        refusal = "AVM1 request '" + shown + "' was refused: a remote movie cannot read local files.";
    } else if (file && uri.IsUnc()) {
        refusal = "AVM1 request '" + shown + "' was refused: network file paths are not read.";
    }
    if (!refusal.empty()) {
        diagnostics->Warn(SwfDiagnosticCategories::Network, refusal);
        PostDataResult(owner, transfer, std::move(request.onComplete), DataFailure(refusal));
        return transfer;
    }
    diagnostics->Info(SwfDiagnosticCategories::Network,
                      std::string("AVM1 ") + (request.post ? "POST" : "GET") + " '" + RequestUtf8(resolved) + "'");

    // A site folder serves the movie's web addresses from disk.
    std::string path;
    if (http && (!siteFolder.empty() || siteFolderMapper))
        path = siteFolderMapper ? siteFolderMapper(resolved) : MapUrlIntoSiteFolder(siteFolder, resolved);
    if (file) path = ToNarrowPath(uri.LocalPath());
    if (!path.empty()) {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        std::string error;
        SwfDataResult result;
        if (ReadLocalFile(path, *bytes, error)) {
            result.success = true;
            result.bytesTotal = static_cast<std::int64_t>(bytes->size());
            result.data = std::move(bytes);
        } else {
            result.error = "local file '" + path + "' could not be read (" + error + ")";
        }
        PostDataResult(owner, transfer, std::move(request.onComplete), std::move(result));
        return transfer;
    }

    Platform::HttpRequest http_request;
    http_request.method = request.post ? "POST" : "GET";
    http_request.url = RequestUtf8(resolved);
    if (request.post) {
        http_request.hasBody = true;
        if (request.body) http_request.body = *request.body;
        if (!request.contentType.empty())
            http_request.headers.emplace_back("Content-Type", RequestUtf8(request.contentType));
    }
    for (const auto& [name, value] : request.headers)
        http_request.headers.emplace_back(RequestUtf8(name), RequestUtf8(value));

    // Shared by the worker's callbacks; only the worker touches the buffer.
    struct Received {
        std::shared_ptr<std::vector<std::uint8_t>> bytes = std::make_shared<std::vector<std::uint8_t>>();
        std::int64_t expected = -1;
        std::int32_t status = 0;
        bool tooLarge = false;
        bool finished = false;  // under the transfer's lock
    };
    auto received = std::make_shared<Received>();
    auto complete = std::make_shared<std::function<void(const SwfDataResult&)>>(std::move(request.onComplete));
    auto progress = std::make_shared<std::function<void(std::int64_t, std::int64_t)>>(std::move(request.onProgress));
    Platform::HttpCallbacks callbacks;
    callbacks.onHead = [received, transfer](const Platform::HttpResponseHead& head) {
        received->expected = head.contentLength;
        received->status = head.status;
        return !transfer->Cancelled();
    };
    callbacks.onData = [received, transfer, owner, progress](const std::uint8_t* data, std::size_t count) {
        if (transfer->Cancelled()) return false;
        if (received->bytes->size() + static_cast<std::uint64_t>(count) > kMaxDataResponseBytes) {
            received->tooLarge = true;
            return false;
        }
        received->bytes->insert(received->bytes->end(), data, data + count);
        if (*progress) {
            const std::int64_t loaded = static_cast<std::int64_t>(received->bytes->size());
            const std::int64_t total = received->expected;
            owner->Post([transfer, progress, loaded, total](SwfRuntime&) {
                if (!transfer->Cancelled() && *progress) (*progress)(loaded, total);
            });
        }
        return true;
    };
    callbacks.onDone = [received, transfer, owner, complete](Platform::HttpOutcome outcome, const std::string& text) {
        SwfDataResult result;
        if (received->tooLarge) {
            result.error = "the response is larger than the player keeps";
        } else if (outcome == Platform::HttpOutcome::Completed && received->status >= 400) {
            result.error = "HTTP status " + std::to_string(received->status);
        } else if (outcome == Platform::HttpOutcome::Completed) {
            result.success = true;
            result.data = received->bytes;
            result.bytesTotal = received->expected;
        } else {
            result.error = text.empty() ? "the request failed" : text;
        }
        PostDataResult(owner, transfer, std::move(*complete), std::move(result));
        // The transfer holds the worker's request, whose callbacks hold the
        // transfer: let go once done, or every finished load stays in memory.
        // The worker keeps the request alive until this callback returns.
        std::lock_guard<std::mutex> guard(transfer->lock_);
        received->finished = true;
        transfer->http_.reset();
    };
    try {
        std::shared_ptr<Platform::HttpTransfer> started =
            Platform::StartHttpTransfer(std::move(http_request), std::move(callbacks));
        std::lock_guard<std::mutex> guard(transfer->lock_);
        if (!received->finished) transfer->http_ = std::move(started);
    } catch (const std::system_error& error) {
        PostDataResult(owner, transfer, std::move(*complete), DataFailure(error.what()));
    }
    return transfer;
}

}  // namespace Veltrane::Core
