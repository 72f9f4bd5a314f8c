// Crash reports go only to the configured service, only over HTTPS, on a
// worker. The HTTPS cases run in their own process with the libcurl stand-in
// that trusts the tests' certificate authority (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/CrashReporter.h"
#include "platform/HttpTransfer.h"
#include "tests/platform/TlsTestKit.h"

namespace {

namespace Crash = Veltrane::CrashReporter;
using Veltrane::PlatformTests::OpenSslServer;
using Veltrane::PlatformTests::TlsTestCertificates;

struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool sent = false;
    std::string message;

    Crash::SendResult Callback() {
        return [this](bool ok, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            sent = ok;
            message = text;
            changed.notify_all();
        };
    }
    bool Wait(int seconds) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; });
    }
};

TEST(CrashUploadTest, NoEndpointOrPlainHttpContactsNothing) {
    unsetenv("VELTRANE_CRASH_REPORT_URL");
    EXPECT_EQ(Crash::ReportEndpoint(), "");
    for (const char* endpoint : {"", "http://127.0.0.1:1/api/report", "ftp://x/"}) {
        Outcome outcome;
        Crash::SendTo(endpoint, Crash::Report{}, outcome.Callback());
        // Answered at once, before returning: no transfer was started.
        EXPECT_TRUE(outcome.done) << endpoint;
        EXPECT_FALSE(outcome.sent);
        EXPECT_EQ(outcome.message, "No report service is set up.");
    }
}

class CrashUploadProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
        const char* shim = std::getenv("VELTRANE_TEST_CURL_SHIM");
        if (shim == nullptr || *shim == '\0') GTEST_SKIP() << "VELTRANE_TEST_CURL_SHIM is not set";
        Veltrane::Platform::SetHttpLibraryNames({shim});
        setenv("VELTRANE_TEST_CURL_CA_FILE", certificates.CaFile().c_str(), 1);
    }

    // Sends a report to an `openssl s_server` that answers with `answer` once the JSON arrived.
    void Exchange(const std::string& answer, Outcome& outcome, std::string& received) {
        OpenSslServer server(certificates.CertFile("good"), certificates.KeyFile("good"), {});
        const std::string endpoint = "https://localhost:" + std::to_string(server.Port()) + "/api/report";
        setenv("VELTRANE_CRASH_REPORT_URL", endpoint.c_str(), 1);
        Crash::Report report;
        report.text = "Veltrane crash report\nReason: \"x\"\n";
        Crash::Send(report, outcome.Callback());
        ASSERT_TRUE(server.WaitForOutput("crash report\\nReason: \\\"x\\\"\\n\"}", 15000)) << server.Output();
        received = server.Output();
        server.Send(answer);
        ASSERT_TRUE(outcome.Wait(25));
    }

    TlsTestCertificates certificates;
};

TEST_F(CrashUploadProcess, CreatedCountsAsSent) {
    Outcome outcome;
    std::string received;
    Exchange("HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", outcome, received);
    EXPECT_TRUE(outcome.sent) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    EXPECT_NE(received.find("POST /api/report HTTP/1.1"), std::string::npos) << received;
    EXPECT_NE(received.find("Content-Type: application/json"), std::string::npos) << received;
    EXPECT_NE(received.find("{\"kind\":\"crash\",\"app\":\"Veltrane 1.8.0\",\"platform\":\"Linux "), std::string::npos)
        << received;
}

TEST_F(CrashUploadProcess, TooManyReportsIsSaid) {
    Outcome outcome;
    std::string received;
    Exchange("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", outcome, received);
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.message, "Too many reports were sent from here just now.");
}

TEST_F(CrashUploadProcess, OtherAnswersAndFailures) {
    {
        Outcome outcome;
        std::string received;
        Exchange("HTTP/1.1 300 Multiple Choices\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", outcome, received);
        EXPECT_FALSE(outcome.sent);
        EXPECT_EQ(outcome.message, "The report service could not deliver it right now.");
    }
    {
        Outcome outcome;
        std::string received;
        Exchange("HTTP/1.1 503 Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", outcome, received);
        EXPECT_EQ(outcome.message, "The report service is not ready yet.");
    }
    // Nothing listens on port 1: the transfer's error text reaches the user
    // scrubbed of the address.
    Outcome refused;
    Crash::SendTo("https://127.0.0.1:1/api/report", Crash::Report{}, refused.Callback());
    ASSERT_TRUE(refused.Wait(25));
    EXPECT_FALSE(refused.sent);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_EQ(refused.message.find("127.0.0.1"), std::string::npos) << refused.message;
}

}  // namespace
