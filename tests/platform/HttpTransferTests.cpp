#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpTransfer.h"
#include "tests/platform/LoopbackHttpServer.h"
#include "tests/platform/TlsTestKit.h"

namespace Veltrane::PlatformTests {

using Platform::HttpCallbacks;
using Platform::HttpOutcome;
using Platform::HttpRequest;
using Platform::HttpResponseHead;

// What a transfer reported, gathered from its worker thread.
struct HttpTransferRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HttpResponseHead> heads;
    std::string body;
    int dataCalls = 0;
    bool dataBeforeHead = false;
    int doneCalls = 0;
    bool callbackAfterDone = false;
    HttpOutcome outcome = HttpOutcome::Completed;
    std::string text;
    std::thread::id callbackThread;

    bool WaitDone(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [this] { return doneCalls > 0; });
    }
};

HttpCallbacks RecordingCallbacks(const std::shared_ptr<HttpTransferRecord>& record, bool headResult = true,
                                 bool dataResult = true) {
    HttpCallbacks callbacks;
    callbacks.onHead = [record, headResult](const HttpResponseHead& head) {
        std::lock_guard<std::mutex> lock(record->mutex);
        if (record->doneCalls > 0) record->callbackAfterDone = true;
        record->heads.push_back(head);
        record->callbackThread = std::this_thread::get_id();
        return headResult;
    };
    callbacks.onData = [record, dataResult](const uint8_t* data, size_t count) {
        std::lock_guard<std::mutex> lock(record->mutex);
        if (record->doneCalls > 0) record->callbackAfterDone = true;
        if (record->heads.empty()) record->dataBeforeHead = true;
        record->body.append(reinterpret_cast<const char*>(data), count);
        ++record->dataCalls;
        return dataResult;
    };
    callbacks.onDone = [record](HttpOutcome outcome, const std::string& text) {
        std::lock_guard<std::mutex> lock(record->mutex);
        ++record->doneCalls;
        record->outcome = outcome;
        record->text = text;
        record->changed.notify_all();
    };
    return callbacks;
}

HttpRequest GetRequest(const std::string& url, int32_t timeoutMs = 15000) {
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    return request;
}

// Runs one transfer to its end and returns what it reported.
std::shared_ptr<HttpTransferRecord> RunTransfer(HttpRequest request, bool headResult = true, bool dataResult = true) {
    auto record = std::make_shared<HttpTransferRecord>();
    Platform::StartHttpTransfer(std::move(request), RecordingCallbacks(record, headResult, dataResult));
    EXPECT_TRUE(record->WaitDone()) << "the transfer never ended";
    return record;
}

bool HttpHeadHas(const HttpResponseHead& head, const std::string& name, const std::string& value) {
    for (const auto& header : head.headers) {
        if (header.first == name && header.second == value) return true;
    }
    return false;
}

class HttpTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Loopback requests must not wander off to a proxy of the machine.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
    }
};

TEST_F(HttpTransferTest, GetDeliversHeadBodyAndCompletion) {
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return LoopbackHttpServer::Response(200, "OK", {{"X-Answer", "  forty two  "}}, "hello world");
    });
    HttpRequest request = GetRequest(server.Url("/greeting"));
    request.headers = {{"X-First", "1"}, {"X-Second", "two"}};
    auto record = RunTransfer(std::move(request));

    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed);
    EXPECT_EQ(record->text, "");
    EXPECT_EQ(record->doneCalls, 1);
    ASSERT_EQ(record->heads.size(), 1u);
    const HttpResponseHead& head = record->heads[0];
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.statusText, "OK");
    EXPECT_EQ(head.url, server.Url("/greeting"));
    EXPECT_EQ(head.contentLength, 11);
    EXPECT_TRUE(HttpHeadHas(head, "X-Answer", "forty two"));
    EXPECT_EQ(record->body, "hello world");
    EXPECT_FALSE(record->dataBeforeHead);
    EXPECT_NE(record->callbackThread, std::this_thread::get_id());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/greeting");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Veltrane");
    EXPECT_EQ(requests[0].Header("X-First"), "1");
    EXPECT_EQ(requests[0].Header("X-Second"), "two");
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
}

TEST_F(HttpTransferTest, NotFoundCompletesWithStatusAndBody) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackHttpServer::Response(404, "Not Found", {}, "no such page"); });
    auto record = RunTransfer(GetRequest(server.Url("/missing")));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed);
    ASSERT_EQ(record->heads.size(), 1u);
    EXPECT_EQ(record->heads[0].status, 404);
    EXPECT_EQ(record->heads[0].statusText, "Not Found");
    EXPECT_EQ(record->body, "no such page");
}

TEST_F(HttpTransferTest, RedirectsGiveOneHeadForTheFinalResponse) {
    LoopbackHttpServer server([](const LoopbackRequest& request) {
        if (request.target == "/start") {
            return LoopbackHttpServer::Response(301, "Moved", {{"Location", "/middle"}, {"X-Hop", "1"}}, "");
        }
        if (request.target == "/middle") {
            return LoopbackHttpServer::Response(307, "Again", {{"Location", "/final"}, {"X-Hop", "2"}}, "");
        }
        return LoopbackHttpServer::Response(200, "Here", {{"X-Final", "yes"}}, "arrived");
    });
    auto record = RunTransfer(GetRequest(server.Url("/start")));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed);
    ASSERT_EQ(record->heads.size(), 1u);
    const HttpResponseHead& head = record->heads[0];
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.url, server.Url("/final"));
    EXPECT_EQ(head.location, "");
    EXPECT_TRUE(HttpHeadHas(head, "X-Final", "yes"));
    for (const auto& header : head.headers) EXPECT_NE(header.first, "X-Hop");
    EXPECT_EQ(record->body, "arrived");
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(HttpTransferTest, EndlessRedirectsFailWithoutHead) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) {
            return LoopbackHttpServer::Response(302, "Found", {{"Location", "/again"}}, "");
        },
        80);
    auto record = RunTransfer(GetRequest(server.Url("/again")));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Failed);
    EXPECT_NE(record->text, "");
    EXPECT_TRUE(record->heads.empty());
    EXPECT_EQ(server.Requests().size(), 51u);
}

TEST_F(HttpTransferTest, InterimResponseIsNotTheHead) {
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return "HTTP/1.1 100 Continue\r\n\r\n" + LoopbackHttpServer::Response(200, "", {}, "after continue");
    });
    auto record = RunTransfer(GetRequest(server.Url("/")));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed);
    ASSERT_EQ(record->heads.size(), 1u);
    EXPECT_EQ(record->heads[0].status, 200);
    // A status line without a reason phrase.
    EXPECT_EQ(record->heads[0].statusText, "");
    EXPECT_EQ(record->body, "after continue");
}

TEST_F(HttpTransferTest, BodyWithoutLengthLeavesContentLengthUnknown) {
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return std::string("HTTP/1.0 200 Fine\r\nX-Kind: close-delimited\r\n\r\nuntil the end");
    });
    auto record = RunTransfer(GetRequest(server.Url("/")));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed);
    ASSERT_EQ(record->heads.size(), 1u);
    EXPECT_EQ(record->heads[0].contentLength, -1);
    EXPECT_EQ(record->heads[0].statusText, "Fine");
    EXPECT_EQ(record->body, "until the end");
}

TEST_F(HttpTransferTest, ContentLengthValues) {
    struct Case {
        const char* value;
        const char* body;
        int64_t expected;  // -2: libcurl refuses the response
    };
    const Case cases[] = {{"0", "", 0}, {"+7", "1234567", 7}, {"007", "1234567", 7}, {"abc", "", -2}, {"-5", "", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LoopbackHttpServer server([&c](const LoopbackRequest&) {
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + c.value + "\r\nConnection: close\r\n\r\n" +
                   c.body;
        });
        auto record = RunTransfer(GetRequest(server.Url("/")));
        std::lock_guard<std::mutex> lock(record->mutex);
        if (c.expected == -2) {
            EXPECT_EQ(record->outcome, HttpOutcome::Failed);
            EXPECT_TRUE(record->heads.empty());
        } else {
            EXPECT_EQ(record->outcome, HttpOutcome::Completed) << record->text;
            ASSERT_EQ(record->heads.size(), 1u);
            EXPECT_EQ(record->heads[0].contentLength, c.expected);
            EXPECT_EQ(record->body, c.body);
        }
    }
}

TEST_F(HttpTransferTest, MethodsAndBodiesReachTheServer) {
    struct Case {
        std::string method;
        bool hasBody;
        std::string body;
        std::string expectedMethod;
    };
    const std::vector<Case> cases = {
        {"", false, "", "GET"},
        {"GET", false, "", "GET"},
        {"POST", true, "a=1&b=2", "POST"},
        {"PUT", true, "put bytes", "PUT"},
        {"POST", true, "", "POST"},
        {"DELETE", false, "", "DELETE"},
        {"get", false, "", "get"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("method '" + c.method + "'");
        LoopbackHttpServer server([](const LoopbackRequest& request) {
            return LoopbackHttpServer::Response(200, "OK", {}, "echo:" + request.body);
        });
        HttpRequest request = GetRequest(server.Url("/m"));
        request.method = c.method;
        request.hasBody = c.hasBody;
        request.body.assign(c.body.begin(), c.body.end());
        auto record = RunTransfer(std::move(request));
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, c.expectedMethod);
        EXPECT_EQ(requests[0].body, c.body);
        if (c.hasBody) {
            EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(c.body.size()));
        }
        EXPECT_FALSE(requests[0].HasHeader("Expect"));
        std::lock_guard<std::mutex> lock(record->mutex);
        EXPECT_EQ(record->outcome, HttpOutcome::Completed);
        EXPECT_EQ(record->body, "echo:" + c.body);
    }
}

TEST_F(HttpTransferTest, HeadRequestDeliversHeadWithoutData) {
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nConnection: close\r\n\r\n");
    });
    HttpRequest request = GetRequest(server.Url("/h"));
    request.method = "HEAD";
    auto record = RunTransfer(std::move(request));
    EXPECT_EQ(server.Requests().at(0).method, "HEAD");
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed);
    ASSERT_EQ(record->heads.size(), 1u);
    EXPECT_EQ(record->heads[0].contentLength, 1234);
    EXPECT_EQ(record->dataCalls, 0);
}

TEST_F(HttpTransferTest, FalseFromHeadOrDataCancels) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackHttpServer::Response(200, "OK", {}, std::string(200000, 'b')); });
    auto refusedHead = RunTransfer(GetRequest(server.Url("/1")), false, true);
    {
        std::lock_guard<std::mutex> lock(refusedHead->mutex);
        EXPECT_EQ(refusedHead->outcome, HttpOutcome::Cancelled);
        EXPECT_EQ(refusedHead->text, "");
        EXPECT_EQ(refusedHead->heads.size(), 1u);
        EXPECT_EQ(refusedHead->dataCalls, 0);
    }
    auto refusedData = RunTransfer(GetRequest(server.Url("/2")), true, false);
    std::lock_guard<std::mutex> lock(refusedData->mutex);
    EXPECT_EQ(refusedData->outcome, HttpOutcome::Cancelled);
    EXPECT_EQ(refusedData->text, "");
    EXPECT_EQ(refusedData->dataCalls, 1);
    EXPECT_FALSE(refusedData->callbackAfterDone);
}

// Only HTTP and HTTPS may be used, on the first request as on redirects.
TEST_F(HttpTransferTest, OtherProtocolsAreRefused) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackHttpServer::Response(200, "OK", {}, "should not be reached"); });
    const std::string port = std::to_string(server.Port());
    const std::vector<std::string> urls = {
        "file:///etc/hostname",
        "FILE:///etc/passwd",
        "dict://127.0.0.1:" + port + "/d:word",
        "gopher://127.0.0.1:" + port + "/1",
        "ftp://127.0.0.1:" + port + "/",
        "telnet://127.0.0.1:" + port,
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        auto record = RunTransfer(GetRequest(url));
        std::lock_guard<std::mutex> lock(record->mutex);
        EXPECT_EQ(record->outcome, HttpOutcome::Failed);
        EXPECT_NE(record->text, "");
        EXPECT_TRUE(record->heads.empty());
        EXPECT_EQ(record->body, "");
    }
    EXPECT_EQ(server.Connections(), 0);
}

// Line breaks in the caller's texts would add header lines or a second request.
TEST_F(HttpTransferTest, LineBreaksInRequestTextsAreRefused) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackHttpServer::Response(200, "OK", {}, "should not be reached"); });
    struct Case {
        std::string method;
        std::string path;
        std::string headerName;
        std::string headerValue;
    };
    const std::vector<Case> cases = {
        {"GET", "/", "X-A", "a\r\nX-Injected: yes"},
        {"GET", "/", "X-A", "a\nX-Injected: yes"},
        {"GET", "/", "X-B\r\nX-Evil", "b"},
        {"GET", "/", "X-C", std::string("c\0d", 3)},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\nGET", "/", "X-D", "d"},
        {"GET", "/path\r\nX-Injected: yes", "X-E", "e"},
        {"GET", std::string("/cut\0off", 8), "X-F", "f"},
    };
    for (const Case& c : cases) {
        HttpRequest request = GetRequest(server.Url(c.path));
        request.method = c.method;
        request.headers = {{"X-Fine", "ok"}, {c.headerName, c.headerValue}};
        auto record = RunTransfer(std::move(request));
        std::lock_guard<std::mutex> lock(record->mutex);
        EXPECT_EQ(record->outcome, HttpOutcome::Failed);
        EXPECT_EQ(record->text, "The network request could not be created.");
        EXPECT_TRUE(record->heads.empty());
    }
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpTransferTest, RedirectToAnotherProtocolFails) {
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return LoopbackHttpServer::Response(302, "Found", {{"Location", "file:///etc/passwd"}}, "");
    });
    auto record = RunTransfer(GetRequest(server.Url("/leak")));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Failed);
    EXPECT_NE(record->text, "");
    EXPECT_TRUE(record->heads.empty());
    EXPECT_EQ(record->body, "");
}

TEST_F(HttpTransferTest, SilentServerTimesOutNearTheLimit) {
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackHttpServer::HoldConnection; });
    const auto started = std::chrono::steady_clock::now();
    auto record = RunTransfer(GetRequest(server.Url("/slow"), 700));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    std::lock_guard<std::mutex> lock(record->mutex);
    // Either limit may fire first: ours gives TimedOut, libcurl's its own text.
    if (record->outcome == HttpOutcome::TimedOut) {
        EXPECT_EQ(record->text, "The request timed out before the server answered.");
    } else {
        EXPECT_EQ(record->outcome, HttpOutcome::Failed);
        EXPECT_NE(record->text.find("timed out"), std::string::npos) << record->text;
    }
    EXPECT_TRUE(record->heads.empty());
    EXPECT_GE(elapsed, std::chrono::milliseconds(650));
    EXPECT_LT(elapsed, std::chrono::milliseconds(6000));
}

TEST_F(HttpTransferTest, CancelStopsARunningTransfer) {
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackHttpServer::HoldConnection; });
    auto record = std::make_shared<HttpTransferRecord>();
    auto transfer = Platform::StartHttpTransfer(GetRequest(server.Url("/wait"), 0), RecordingCallbacks(record));
    // Wait until the request is at the server, so libcurl is in the middle of it.
    for (int i = 0; i < 200 && server.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto cancelled = std::chrono::steady_clock::now();
    transfer->Cancel();
    ASSERT_TRUE(record->WaitDone(std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(3));
    transfer->Cancel();  // after the end: no effect
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Cancelled);
    EXPECT_EQ(record->text, "");
    EXPECT_TRUE(record->heads.empty());
    EXPECT_EQ(record->doneCalls, 1);
}

TEST_F(HttpTransferTest, CancelRightAfterStartNeverCompletes) {
    // The answer is slow enough that no transfer can end before its Cancel.
    LoopbackHttpServer server([](const LoopbackRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return LoopbackHttpServer::Response(200, "OK", {}, "slow");
    });
    for (int i = 0; i < 3; ++i) {
        auto record = std::make_shared<HttpTransferRecord>();
        auto transfer = Platform::StartHttpTransfer(GetRequest(server.Url("/c")), RecordingCallbacks(record));
        transfer->Cancel();
        ASSERT_TRUE(record->WaitDone());
        std::lock_guard<std::mutex> lock(record->mutex);
        EXPECT_EQ(record->outcome, HttpOutcome::Cancelled);
        EXPECT_EQ(record->text, "");
        EXPECT_EQ(record->dataCalls, 0);
    }
}

TEST_F(HttpTransferTest, DroppedTransferRunsToItsEnd) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackHttpServer::Response(200, "OK", {}, "kept alive"); });
    auto record = std::make_shared<HttpTransferRecord>();
    std::weak_ptr<HttpTransferRecord> watch = record;
    Platform::StartHttpTransfer(GetRequest(server.Url("/d")), RecordingCallbacks(record));
    ASSERT_TRUE(record->WaitDone());
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        EXPECT_EQ(record->outcome, HttpOutcome::Completed);
        EXPECT_EQ(record->body, "kept alive");
    }
    // The worker lets the callbacks go once it ends.
    record.reset();
    for (int i = 0; i < 200 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(watch.expired());
}

TEST_F(HttpTransferTest, ProxyReceivesTheWholeUrl) {
    LoopbackHttpServer proxy([](const LoopbackRequest& request) {
        return LoopbackHttpServer::Response(200, "OK", {}, "proxied " + request.target);
    });
    struct ProxyGuard {
        ~ProxyGuard() { Platform::HttpProxy.clear(); }
    } guard;
    Platform::HttpProxy = "http://127.0.0.1:" + std::to_string(proxy.Port());
    // Port 1 on loopback has no server: the answer can only come through the proxy.
    auto record = RunTransfer(GetRequest("http://127.0.0.1:1/through/proxy?x=1"));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed) << record->text;
    EXPECT_EQ(record->body, "proxied http://127.0.0.1:1/through/proxy?x=1");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://127.0.0.1:1/through/proxy?x=1");
}

TEST_F(HttpTransferTest, UnreachableServerFailsWithoutHead) {
    auto record = RunTransfer(GetRequest("http://127.0.0.1:1/nobody"));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Failed);
    EXPECT_NE(record->text, "");
    EXPECT_TRUE(record->heads.empty());
}

TEST_F(HttpTransferTest, CallbacksMayBeEmpty) {
    LoopbackHttpServer server(
        [](const LoopbackRequest&) { return LoopbackHttpServer::Response(200, "OK", {}, "ignored"); });
    auto record = std::make_shared<HttpTransferRecord>();
    HttpCallbacks callbacks = RecordingCallbacks(record);
    callbacks.onHead = nullptr;
    callbacks.onData = nullptr;
    Platform::StartHttpTransfer(GetRequest(server.Url("/e")), std::move(callbacks));
    ASSERT_TRUE(record->WaitDone());
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed);
}

// libcurl checks the server's certificate: an unknown one ends the transfer.
TEST_F(HttpTransferTest, HttpsToAnUntrustedServerFails) {
    TlsTestCertificates certificates;
    OpenSslServer server(certificates.CertFile("selfsigned"), certificates.KeyFile("selfsigned"), {"-www"});
    auto record = RunTransfer(GetRequest("https://127.0.0.1:" + std::to_string(server.Port()) + "/"));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Failed);
    EXPECT_NE(record->text, "");
    EXPECT_TRUE(record->heads.empty());
    EXPECT_EQ(record->body, "");
}

// The library binding happens once per process, so this runs in its own.
TEST(HttpLibraryMissingTest, EveryTransferFailsWithTheFixedText) {
    if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
    ASSERT_TRUE(Platform::SetHttpLibraryNames({}));
    for (int i = 0; i < 2; ++i) {
        auto record = RunTransfer(GetRequest("http://127.0.0.1:1/"));
        std::lock_guard<std::mutex> lock(record->mutex);
        EXPECT_EQ(record->outcome, HttpOutcome::Failed);
        EXPECT_EQ(record->text, "The network library (libcurl) is not installed.");
        EXPECT_TRUE(record->heads.empty());
    }
    EXPECT_FALSE(Platform::SetHttpLibraryNames({"libcurl.so.4"}));
}

}  // namespace Veltrane::PlatformTests
