// Sends a crash report the user agreed to send to the configured report
// service, as JSON over HTTPS, and tells the caller in one sentence whether it
// worked. The transfer runs on its own worker: sending never blocks.
#include <sys/utsname.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "VeltraneVersion.h"
#include "platform/CrashReporter.h"
#include "platform/Host.h"
#include "platform/HttpTransfer.h"
#include "platform/Log.h"

namespace Veltrane::CrashReporter {

namespace UploadDetail {

// Published by the application for its lifetime; results then reach the main thread.
std::atomic<Platform::Host*> resultHost{nullptr};

// Generous for one small POST, short enough that a silent server is reported.
constexpr int32_t kTimeoutMs = 20000;

struct State {
    int32_t status = 0;
    SendResult result;
};

void Deliver(const std::shared_ptr<State>& state, bool sent, std::string message) {
    Platform::Host* host = resultHost.load();
    if (host) {
        host->PostToMainThread([state, sent, message = std::move(message)] {
            if (state->result) state->result(sent, message);
        });
    } else if (state->result) {
        state->result(sent, message);
    }
}

bool IsHttps(const std::string& url) {
    if (url.size() < 9) return false;
    std::string scheme = url.substr(0, 8);
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "https://";
}

}  // namespace UploadDetail

void SetHost(Platform::Host* host) { UploadDetail::resultHost.store(host); }

std::string ReportEndpoint() {
    const char* value = std::getenv("VELTRANE_CRASH_REPORT_URL");
    return value ? std::string(value) : std::string();
}

void Send(const Report& report, SendResult result) { SendTo(ReportEndpoint(), report, std::move(result)); }

void SendTo(const std::string& endpoint, const Report& report, SendResult result) {
    auto state = std::make_shared<UploadDetail::State>();
    state->result = std::move(result);
    // Reports leave the machine only for a service the user set up, and only encrypted.
    if (!UploadDetail::IsHttps(endpoint)) {
        UploadDetail::Deliver(state, false, "No report service is set up.");
        return;
    }
    struct utsname uts {};
    const std::string machine = uname(&uts) == 0 ? uts.machine : "unknown";
    const std::string json =
        "{\"kind\":\"crash\",\"app\":" + JsonQuote(std::string("Veltrane ") + VELTRANE_VERSION_TEXT) +
        ",\"platform\":" + JsonQuote("Linux " + machine) + ",\"report\":" + JsonQuote(report.text) + "}";
    Platform::HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.headers.emplace_back("Content-Type", "application/json");
    request.body.assign(json.begin(), json.end());
    request.hasBody = true;
    request.timeoutMs = UploadDetail::kTimeoutMs;

    Platform::HttpCallbacks callbacks;
    callbacks.onHead = [state](const Platform::HttpResponseHead& head) {
        state->status = head.status;
        return true;
    };
    callbacks.onData = [](const uint8_t*, size_t) { return true; };
    callbacks.onDone = [state](Platform::HttpOutcome outcome, const std::string& text) {
        if (outcome == Platform::HttpOutcome::Completed) {
            const int32_t status = state->status;
            if (status >= 200 && status <= 299) return UploadDetail::Deliver(state, true, "");
            if (status == 404 || status == 503) {
                return UploadDetail::Deliver(state, false, "The report service is not ready yet.");
            }
            if (status == 429)
                return UploadDetail::Deliver(state, false, "Too many reports were sent from here just now.");
            Log::Warning("Crash report: the server answered %d", status);
            return UploadDetail::Deliver(state, false, "The report service could not deliver it right now.");
        }
        if (outcome == Platform::HttpOutcome::TimedOut) {
            return UploadDetail::Deliver(state, false, "The server did not answer in time.");
        }
        const std::string scrubbed = Scrub(text);
        UploadDetail::Deliver(state, false, scrubbed.empty() ? std::string("No connection.") : scrubbed);
    };
    // The upload runs to its end on its own; it cannot be cancelled.
    Platform::StartHttpTransfer(std::move(request), std::move(callbacks));
}

}  // namespace Veltrane::CrashReporter
