#include "platform/HttpTransfer.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Log.h"

namespace Veltrane::Platform {

std::string HttpProxy;
const char* const HttpLibraryMissingText = "The network library (libcurl) is not installed.";

HttpTransfer::~HttpTransfer() = default;

namespace HttpTransferDetail {

// The few libcurl declarations used here, so that no development package is needed.
struct CurlList;
using CurlOffT = int64_t;
using CurlGlobalInitFn = int (*)(long flags);
using CurlEasyInitFn = void* (*)();
using CurlEasySetoptFn = int (*)(void* handle, int option, ...);
using CurlEasyPerformFn = int (*)(void* handle);
using CurlEasyGetinfoFn = int (*)(void* handle, int info, ...);
using CurlEasyCleanupFn = void (*)(void* handle);
using CurlEasyStrerrorFn = const char* (*)(int code);
using CurlSlistAppendFn = CurlList* (*)(CurlList* list, const char* line);
using CurlSlistFreeAllFn = void (*)(CurlList* list);
using CurlDataFn = size_t (*)(char* data, size_t size, size_t count, void* user);
using CurlXferInfoFn = int (*)(void* user, CurlOffT, CurlOffT, CurlOffT, CurlOffT);

constexpr long CurlGlobalAll = 3;
constexpr size_t CurlErrorSize = 256;
constexpr int CurlInfoEffectiveUrl = 0x100000 + 1;
constexpr long CurlProtoHttp = 1;
constexpr long CurlProtoHttps = 2;

enum CurlOption : int {
    OptWriteData = 10001,
    OptUrl = 10002,
    OptProxy = 10004,
    OptErrorBuffer = 10010,
    OptWriteFunction = 20011,
    OptPostFields = 10015,
    OptUserAgent = 10018,
    OptHttpHeader = 10023,
    OptHeaderData = 10029,
    OptCustomRequest = 10036,
    OptNoProgress = 43,
    OptNoBody = 44,
    OptPost = 47,
    OptFollowLocation = 52,
    OptXferInfoData = 10057,
    OptMaxRedirs = 68,
    OptHeaderFunction = 20079,
    OptHttpGet = 80,
    OptNoSignal = 99,
    OptPostFieldSizeLarge = 30120,
    OptTimeoutMs = 155,
    OptProtocols = 181,
    OptRedirProtocols = 182,
    OptXferInfoFunction = 20219,
    OptProtocolsStr = 10318,
    OptRedirProtocolsStr = 10319,
};

struct CurlBinding {
    CurlGlobalInitFn globalInit = nullptr;
    CurlEasyInitFn easyInit = nullptr;
    CurlEasySetoptFn easySetopt = nullptr;
    CurlEasyPerformFn easyPerform = nullptr;
    CurlEasyGetinfoFn easyGetinfo = nullptr;
    CurlEasyCleanupFn easyCleanup = nullptr;
    CurlEasyStrerrorFn easyStrerror = nullptr;
    CurlSlistAppendFn slistAppend = nullptr;
    CurlSlistFreeAllFn slistFreeAll = nullptr;
    bool available = false;
};

std::mutex libraryNamesMutex;
bool libraryBound = false;
std::vector<std::string>& LibraryNames() {
    static std::vector<std::string> names = {"libcurl.so.4", "libcurl.so"};
    return names;
}

CurlBinding curlBinding;
std::once_flag curlBindOnce;

template <typename Fn>
bool LookUpCurlSymbol(void* library, const char* name, Fn& slot) {
    void* symbol = dlsym(library, name);
    slot = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
}

void LoadCurl() {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> guard(libraryNamesMutex);
        libraryBound = true;
        names = LibraryNames();
    }
    CurlBinding binding;
    void* library = nullptr;
    for (const std::string& name : names) {
        library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) break;
    }
    if (library == nullptr) return;
    bool all = true;
    all &= LookUpCurlSymbol(library, "curl_global_init", binding.globalInit);
    all &= LookUpCurlSymbol(library, "curl_easy_init", binding.easyInit);
    all &= LookUpCurlSymbol(library, "curl_easy_setopt", binding.easySetopt);
    all &= LookUpCurlSymbol(library, "curl_easy_perform", binding.easyPerform);
    all &= LookUpCurlSymbol(library, "curl_easy_getinfo", binding.easyGetinfo);
    all &= LookUpCurlSymbol(library, "curl_easy_cleanup", binding.easyCleanup);
    all &= LookUpCurlSymbol(library, "curl_easy_strerror", binding.easyStrerror);
    all &= LookUpCurlSymbol(library, "curl_slist_append", binding.slistAppend);
    all &= LookUpCurlSymbol(library, "curl_slist_free_all", binding.slistFreeAll);
    if (!all) return;
    // The library stays loaded and initialised for the life of the process.
    binding.available = binding.globalInit(CurlGlobalAll) == 0;
    if (binding.available) curlBinding = binding;
}

const CurlBinding& Curl() {
    std::call_once(curlBindOnce, LoadCurl);
    return curlBinding;
}

bool IsTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimHeaderText(const char* begin, const char* end) {
    while (begin < end && IsTrimmedSpace(*begin)) ++begin;
    while (end > begin && IsTrimmedSpace(end[-1])) --end;
    return std::string(begin, end);
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A non-negative base-10 integer, digits after an optional '+' (as libcurl
// reads it); false otherwise or on overflow.
bool ParseContentLength(const std::string& text, int64_t& value) {
    const size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
    if (text.size() <= start) return false;
    int64_t result = 0;
    for (char c : text.substr(start)) {
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        if (result > (INT64_MAX - digit) / 10) return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

// The status code after the version, read as strtol reads leading digits.
int32_t ParseStatusCode(const std::string& text) {
    const long code = std::strtol(text.c_str(), nullptr, 10);
    if (code > INT32_MAX) return INT32_MAX;
    if (code < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(code);
}

// CR and LF would let a caller's text start new header lines or a second
// request on the wire, and NUL would cut it short unseen.
bool HasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool RequestIsWellFormed(const HttpRequest& request) {
    if (HasLineBreakOrNul(request.method) || HasLineBreakOrNul(request.url)) return false;
    for (const auto& [name, value] : request.headers) {
        if (HasLineBreakOrNul(name) || HasLineBreakOrNul(value)) return false;
    }
    return true;
}

const char* const RequestNotCreatedText = "The network request could not be created.";
const char* const TimedOutText = "The request timed out before the server answered.";

class LinuxHttpTransfer final : public HttpTransfer, public std::enable_shared_from_this<LinuxHttpTransfer> {
public:
    LinuxHttpTransfer(HttpRequest request, HttpCallbacks callbacks)
        : request_(std::move(request)), callbacks_(std::move(callbacks)) {}

    void Cancel() override { cancelRequested_.exchange(true); }

    void Run();

private:
    static size_t OnHeaderLine(char* data, size_t size, size_t count, void* user);
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static int OnTransferInfo(void* user, CurlOffT, CurlOffT, CurlOffT, CurlOffT);

    size_t HandleHeaderLine(const char* data, size_t length);
    size_t HandleBody(const char* data, size_t length);
    int HandleTransferInfo();
    void DeliverHead();
    void Finish(HttpOutcome outcome, const std::string& text);
    bool Stopping() const { return cancelRequested_.load() || aborted_; }
    // Sets up the handle; false when an option that keeps the request safe was refused.
    bool SetOptions(const CurlBinding& curl, char* errorBuffer, CurlList* headerList);

    HttpRequest request_;
    HttpCallbacks callbacks_;
    std::atomic<bool> cancelRequested_{false};
    bool timedOut_ = false;
    bool aborted_ = false;
    bool headDelivered_ = false;
    std::chrono::steady_clock::time_point startTime_{};
    void* handle_ = nullptr;
    const CurlBinding* curl_ = nullptr;
    HttpResponseHead head_;
};

void LinuxHttpTransfer::Finish(HttpOutcome outcome, const std::string& text) {
    if (!callbacks_.onDone) return;
    try {
        callbacks_.onDone(outcome, text);
    } catch (const std::exception& error) {
        // Nothing above the worker could catch it.
        Log::Error("HTTP completion handler threw: %s", error.what());
    } catch (...) {
        Log::Error("HTTP completion handler threw");
    }
}

bool LinuxHttpTransfer::SetOptions(const CurlBinding& curl, char* errorBuffer, CurlList* headerList) {
    void* h = handle_;
    const CurlEasySetoptFn set = curl.easySetopt;
    const std::string& url = request_.url;
    const bool httpsOnly = url.size() >= 8 && EqualsNoCase(url.substr(0, 8), "https://");

    set(h, OptUrl, url.c_str());
    set(h, OptErrorBuffer, errorBuffer);
    set(h, OptNoSignal, 1L);
    set(h, OptUserAgent, "Veltrane");
    if (!HttpProxy.empty()) set(h, OptProxy, HttpProxy.c_str());
    set(h, OptHttpHeader, headerList);
    set(h, OptFollowLocation, 1L);
    set(h, OptMaxRedirs, 50L);
    // Only HTTP and HTTPS, for the first request as for redirects: a movie's
    // URL must never read local files or reach other protocols' servers.
    // Older libraries know only the bit masks.
    const bool allowed =
        set(h, OptProtocolsStr, "http,https") == 0 || set(h, OptProtocols, CurlProtoHttp | CurlProtoHttps) == 0;
    const bool redirectsAllowed =
        set(h, OptRedirProtocolsStr, httpsOnly ? "https" : "http,https") == 0 ||
        set(h, OptRedirProtocols, httpsOnly ? CurlProtoHttps : CurlProtoHttp | CurlProtoHttps) == 0;
    if (!allowed || !redirectsAllowed) return false;
    set(h, OptHeaderFunction, static_cast<CurlDataFn>(&LinuxHttpTransfer::OnHeaderLine));
    set(h, OptHeaderData, static_cast<void*>(this));
    set(h, OptWriteFunction, static_cast<CurlDataFn>(&LinuxHttpTransfer::OnBody));
    set(h, OptWriteData, static_cast<void*>(this));
    set(h, OptNoProgress, 0L);
    set(h, OptXferInfoFunction, static_cast<CurlXferInfoFn>(&LinuxHttpTransfer::OnTransferInfo));
    set(h, OptXferInfoData, static_cast<void*>(this));
    if (request_.timeoutMs > 0) set(h, OptTimeoutMs, static_cast<long>(request_.timeoutMs));

    const std::string method = request_.method.empty() ? std::string("GET") : request_.method;
    if (request_.hasBody) {
        static const char emptyBody[] = "";
        set(h, OptPost, 1L);
        set(h, OptPostFieldSizeLarge, static_cast<CurlOffT>(request_.body.size()));
        const void* bytes = request_.body.empty() ? static_cast<const void*>(emptyBody)
                                                  : static_cast<const void*>(request_.body.data());
        set(h, OptPostFields, bytes);
        if (method != "POST") set(h, OptCustomRequest, method.c_str());
    } else if (method == "GET") {
        set(h, OptHttpGet, 1L);
    } else if (method == "HEAD") {
        set(h, OptNoBody, 1L);
    } else {
        set(h, OptCustomRequest, method.c_str());
    }
    // libcurl copies string options, so the local method text may go.
    return true;
}

void LinuxHttpTransfer::Run() {
    const CurlBinding& curl = Curl();
    curl_ = &curl;
    if (!curl.available) {
        Finish(HttpOutcome::Failed, HttpLibraryMissingText);
        return;
    }
    if (cancelRequested_.load()) {
        Finish(HttpOutcome::Cancelled, std::string());
        return;
    }
    if (!RequestIsWellFormed(request_)) {
        Finish(HttpOutcome::Failed, RequestNotCreatedText);
        return;
    }
    handle_ = curl.easyInit();
    if (handle_ == nullptr) {
        Finish(HttpOutcome::Failed, RequestNotCreatedText);
        return;
    }
    char errorBuffer[CurlErrorSize] = {};

    // An empty Expect header: no waiting for a 100-continue before the body.
    CurlList* headerList = curl.slistAppend(nullptr, "Expect:");
    bool listComplete = headerList != nullptr;
    for (const auto& [name, value] : request_.headers) {
        if (!listComplete) break;
        const std::string line = name + ": " + value;
        CurlList* longer = curl.slistAppend(headerList, line.c_str());
        if (longer == nullptr)
            listComplete = false;
        else
            headerList = longer;
    }

    if (!listComplete || !SetOptions(curl, errorBuffer, headerList)) {
        curl.easyCleanup(handle_);
        handle_ = nullptr;
        if (headerList != nullptr) curl.slistFreeAll(headerList);
        Finish(HttpOutcome::Failed, RequestNotCreatedText);
        return;
    }

    startTime_ = std::chrono::steady_clock::now();
    const int result = curl.easyPerform(handle_);
    curl.easyCleanup(handle_);
    handle_ = nullptr;
    curl.slistFreeAll(headerList);

    if (result == 0 && !headDelivered_ && !Stopping()) DeliverHead();

    if (Stopping()) {
        Finish(HttpOutcome::Cancelled, std::string());
    } else if (timedOut_) {
        Finish(HttpOutcome::TimedOut, TimedOutText);
    } else if (result != 0) {
        errorBuffer[CurlErrorSize - 1] = '\0';
        const char* text = errorBuffer[0] != '\0' ? errorBuffer : curl.easyStrerror(result);
        Finish(HttpOutcome::Failed, text != nullptr ? std::string(text) : std::string());
    } else {
        Finish(HttpOutcome::Completed, std::string());
    }
}

void LinuxHttpTransfer::DeliverHead() {
    headDelivered_ = true;
    char* effective = nullptr;
    if (handle_ != nullptr && curl_->easyGetinfo(handle_, CurlInfoEffectiveUrl, &effective) == 0 &&
        effective != nullptr) {
        head_.url = effective;
    } else {
        head_.url = request_.url;
    }
    if (!callbacks_.onHead) return;
    bool goOn = false;
    try {
        goOn = callbacks_.onHead(head_);
    } catch (const std::exception& error) {
        // It must not unwind through libcurl; the transfer stops instead.
        Log::Error("HTTP head handler threw: %s", error.what());
    } catch (...) {
        Log::Error("HTTP head handler threw");
    }
    if (!goOn) aborted_ = true;
}

size_t LinuxHttpTransfer::OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    return static_cast<LinuxHttpTransfer*>(user)->HandleHeaderLine(data, size * count);
}

size_t LinuxHttpTransfer::HandleHeaderLine(const char* data, size_t length) {
    if (Stopping()) return 0;
    if (headDelivered_) return length;

    if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        head_ = HttpResponseHead();
        const std::string line = TrimHeaderText(data, data + length);
        const size_t firstSpace = line.find(' ');
        if (firstSpace != std::string::npos) {
            head_.status = ParseStatusCode(line.substr(firstSpace + 1));
            const size_t secondSpace = line.find(' ', firstSpace + 1);
            if (secondSpace != std::string::npos) {
                head_.statusText = TrimHeaderText(line.data() + secondSpace + 1, line.data() + line.size());
            }
        }
        return length;
    }

    const std::string line = TrimHeaderText(data, data + length);
    if (!line.empty()) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return length;
        std::string name = TrimHeaderText(line.data(), line.data() + colon);
        std::string value = TrimHeaderText(line.data() + colon + 1, line.data() + line.size());
        if (EqualsNoCase(name, "Location")) head_.location = value;
        if (EqualsNoCase(name, "Content-Length")) {
            int64_t parsed = 0;
            if (ParseContentLength(value, parsed)) head_.contentLength = parsed;
        }
        head_.headers.emplace_back(std::move(name), std::move(value));
        return length;
    }

    // End of a header block: interim answers and followed redirects are not the final head.
    const int32_t status = head_.status;
    const bool interim = status >= 100 && status <= 199;
    const bool followed =
        (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !head_.location.empty();
    if (interim || followed) return length;
    DeliverHead();
    return aborted_ ? 0 : length;
}

size_t LinuxHttpTransfer::OnBody(char* data, size_t size, size_t count, void* user) {
    return static_cast<LinuxHttpTransfer*>(user)->HandleBody(data, size * count);
}

size_t LinuxHttpTransfer::HandleBody(const char* data, size_t length) {
    if (Stopping()) return 0;
    if (!headDelivered_) {
        DeliverHead();
        if (length == 0 || aborted_) return 0;
    }
    if (!callbacks_.onData) return length;
    bool goOn = false;
    try {
        goOn = callbacks_.onData(reinterpret_cast<const uint8_t*>(data), length);
    } catch (const std::exception& error) {
        Log::Error("HTTP data handler threw: %s", error.what());
    } catch (...) {
        Log::Error("HTTP data handler threw");
    }
    if (!goOn) {
        aborted_ = true;
        return 0;
    }
    return length;
}

int LinuxHttpTransfer::OnTransferInfo(void* user, CurlOffT, CurlOffT, CurlOffT, CurlOffT) {
    return static_cast<LinuxHttpTransfer*>(user)->HandleTransferInfo();
}

int LinuxHttpTransfer::HandleTransferInfo() {
    if (Stopping()) return 1;
    if (headDelivered_ || request_.timeoutMs <= 0) return 0;
    const auto elapsed = std::chrono::steady_clock::now() - startTime_;
    const int64_t elapsedMs = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
    if (elapsedMs >= request_.timeoutMs) {
        timedOut_ = true;
        return 1;
    }
    return 0;
}

}  // namespace HttpTransferDetail

bool SetHttpLibraryNames(std::vector<std::string> names) {
    std::lock_guard<std::mutex> guard(HttpTransferDetail::libraryNamesMutex);
    if (HttpTransferDetail::libraryBound) return false;
    HttpTransferDetail::LibraryNames() = std::move(names);
    return true;
}

std::shared_ptr<HttpTransfer> StartHttpTransfer(HttpRequest request, HttpCallbacks callbacks) {
    auto transfer = std::make_shared<HttpTransferDetail::LinuxHttpTransfer>(std::move(request), std::move(callbacks));
    std::shared_ptr<HttpTransferDetail::LinuxHttpTransfer> strong = transfer->shared_from_this();
    std::thread worker;
    try {
        worker = std::thread([strong = std::move(strong)]() mutable {
            strong->Run();
            // The callbacks and what they captured die here when the caller let go.
            strong.reset();
        });
    } catch (const std::system_error& error) {
        // The same text on every standard library.
        throw std::system_error(error.code(), "thread constructor failed");
    }
    worker.detach();
    return transfer;
}

}  // namespace Veltrane::Platform
