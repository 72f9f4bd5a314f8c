// HTTP and HTTPS requests on a worker thread, through a libcurl opened at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Veltrane::Platform {

struct HttpRequest {
    std::string method;  // empty means "GET"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<uint8_t> body;
    bool hasBody = false;   // the body is sent, also when empty
    int32_t timeoutMs = 0;  // 0 or less: no limit
};

// The final response's status line and headers.
struct HttpResponseHead {
    int32_t status = 0;
    std::string statusText;
    std::string url;  // the address after redirects
    std::vector<std::pair<std::string, std::string>> headers;
    int64_t contentLength = -1;
    std::string location;
};

enum class HttpOutcome : int32_t {
    Completed = 0,  // the exchange ran to its end, whatever the HTTP status
    Failed = 1,
    TimedOut = 2,
    Cancelled = 3,
};

// All callbacks run on the transfer's worker thread; an empty one is skipped.
struct HttpCallbacks {
    // At most once, before any body byte; false stops the transfer.
    std::function<bool(const HttpResponseHead&)> onHead;
    // Each body chunk in order; the bytes are valid only during the call.
    std::function<bool(const uint8_t* data, size_t count)> onData;
    // Carried with the record; the transfer does not report progress.
    std::function<void(int64_t received, int64_t expected)> onProgress;
    // Exactly once, last.
    std::function<void(HttpOutcome outcome, const std::string& text)> onDone;
};

class HttpTransfer {
public:
    virtual ~HttpTransfer();
    // Any thread, any time, any number of times; does not wait.
    virtual void Cancel() = 0;
};

// Starts the request on a detached worker that keeps the transfer alive until
// onDone has returned, so dropping the result neither stops nor frees it.
// Throws std::system_error when the thread cannot be started; then no callback runs.
std::shared_ptr<HttpTransfer> StartHttpTransfer(HttpRequest request, HttpCallbacks callbacks);

// The proxy for every transfer ("host:port" or a URL); empty means none.
// Set at start-up before the first transfer; workers only read it.
extern std::string HttpProxy;

// Text of every transfer's failure when libcurl cannot be used.
extern const char* const HttpLibraryMissingText;

// Replaces the file names tried, in order, when libcurl is first needed.
// Has an effect only before the first transfer binds the library; returns
// false when the binding already ran.
bool SetHttpLibraryNames(std::vector<std::string> names);

}  // namespace Veltrane::Platform
