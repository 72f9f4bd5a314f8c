// HTTPS requests are never redirected to plain HTTP. These run in their own
// process with a libcurl stand-in that trusts the tests' certificate authority,
// so the real library follows (or refuses) the redirects of a loopback server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpTransfer.h"
#include "tests/platform/LoopbackHttpServer.h"
#include "tests/platform/TlsTestKit.h"

namespace Veltrane::HttpsRedirectTests {

using Platform::HttpOutcome;

// One TLS connection at a time on 127.0.0.1; each request's head goes to the
// answer function, whose text is sent back before the connection closes.
class TlsAnswerServer {
public:
    using Answer = std::function<std::string(const std::string& requestHead)>;

    TlsAnswerServer(const std::string& certFile, const std::string& keyFile, Answer answer)
        : answer_(std::move(answer)) {
        context_ = SSL_CTX_new(TLS_server_method());
        const bool loaded = context_ != nullptr &&
                            SSL_CTX_use_certificate_chain_file(context_, certFile.c_str()) == 1 &&
                            SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
        EXPECT_TRUE(loaded) << "test certificate not loaded";
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback listener";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~TlsAnswerServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
        if (context_ != nullptr) SSL_CTX_free(context_);
    }

    TlsAnswerServer(const TlsAnswerServer&) = delete;
    TlsAnswerServer& operator=(const TlsAnswerServer&) = delete;

    std::uint16_t Port() const { return port_; }

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd pfd{listener_, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0) continue;
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            timeval limit{5, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            SSL* ssl = SSL_new(context_);
            SSL_set_fd(ssl, connection);
            if (SSL_accept(ssl) == 1) {
                std::string head;
                char buffer[4096];
                while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
                    const int got = SSL_read(ssl, buffer, sizeof buffer);
                    if (got <= 0) break;
                    head.append(buffer, static_cast<std::size_t>(got));
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(head);
                }
                const std::string reply = answer_(head);
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            close(connection);
        }
    }

    Answer answer_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

struct RedirectRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Platform::HttpResponseHead> heads;
    std::string body;
    bool done = false;
    HttpOutcome outcome = HttpOutcome::Completed;
    std::string text;
};

std::shared_ptr<RedirectRecord> RunRedirectTransfer(const std::string& url) {
    auto record = std::make_shared<RedirectRecord>();
    Platform::HttpRequest request;
    request.url = url;
    request.timeoutMs = 15000;
    Platform::HttpCallbacks callbacks;
    callbacks.onHead = [record](const Platform::HttpResponseHead& head) {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->heads.push_back(head);
        return true;
    };
    callbacks.onData = [record](const std::uint8_t* data, std::size_t count) {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->body.append(reinterpret_cast<const char*>(data), count);
        return true;
    };
    callbacks.onDone = [record](HttpOutcome outcome, const std::string& text) {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->outcome = outcome;
        record->text = text;
        record->done = true;
        record->changed.notify_all();
    };
    Platform::StartHttpTransfer(std::move(request), std::move(callbacks));
    std::unique_lock<std::mutex> lock(record->mutex);
    EXPECT_TRUE(record->changed.wait_for(lock, std::chrono::seconds(20), [&] { return record->done; }))
        << "the transfer never ended";
    return record;
}

std::string Redirect(int status, const std::string& location) {
    return PlatformTests::LoopbackHttpServer::Response(status, "Moved", {{"Location", location}}, "moved");
}

class HttpsRedirectProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
        const char* shim = std::getenv("VELTRANE_TEST_CURL_SHIM");
        if (shim != nullptr && *shim != '\0') Platform::SetHttpLibraryNames({shim});
    }

    void SetUp() override {
        if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
        const char* shim = std::getenv("VELTRANE_TEST_CURL_SHIM");
        if (shim == nullptr || *shim == '\0') GTEST_SKIP() << "VELTRANE_TEST_CURL_SHIM is not set";
        certificates = std::make_unique<PlatformTests::TlsTestCertificates>();
        setenv("VELTRANE_TEST_CURL_CA_FILE", certificates->CaFile().c_str(), 1);
    }

    std::string HttpsUrl(const TlsAnswerServer& server, const std::string& path, const char* scheme = "https") {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(server.Port()) + path;
    }

    std::unique_ptr<PlatformTests::TlsTestCertificates> certificates;
};

// The control: with the test authority trusted, an HTTPS redirect to HTTPS is followed.
TEST_F(HttpsRedirectProcess, RedirectToHttpsIsFollowed) {
    std::string finalUrl;
    TlsAnswerServer server(certificates->CertFile("good"), certificates->KeyFile("good"),
                           [&finalUrl](const std::string& head) {
                               if (head.rfind("GET /final ", 0) == 0) {
                                   return PlatformTests::LoopbackHttpServer::Response(200, "OK", {}, "secure");
                               }
                               return Redirect(301, finalUrl);
                           });
    finalUrl = HttpsUrl(server, "/final");
    auto record = RunRedirectTransfer(HttpsUrl(server, "/start"));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed) << record->text;
    ASSERT_EQ(record->heads.size(), 1u);
    EXPECT_EQ(record->heads[0].status, 200);
    EXPECT_EQ(record->heads[0].url, finalUrl);
    EXPECT_EQ(record->body, "secure");
    EXPECT_EQ(server.Requests().size(), 2u);
}

// Whatever the letter case of the scheme and the redirect status, plain HTTP
// is never reached from an HTTPS request.
TEST_F(HttpsRedirectProcess, RedirectToPlainHttpIsRefused) {
    PlatformTests::LoopbackHttpServer plain([](const PlatformTests::LoopbackRequest&) {
        return PlatformTests::LoopbackHttpServer::Response(200, "OK", {}, "plain");
    });
    for (const char* scheme : {"https", "HTTPS", "hTTpS"}) {
        for (int status : {301, 302, 303, 307, 308}) {
            TlsAnswerServer server(
                certificates->CertFile("good"), certificates->KeyFile("good"),
                [&plain, status](const std::string&) { return Redirect(status, plain.Url("/leak")); });
            auto record = RunRedirectTransfer(HttpsUrl(server, "/start", scheme));
            std::lock_guard<std::mutex> lock(record->mutex);
            EXPECT_EQ(record->outcome, HttpOutcome::Failed) << scheme << " " << status;
            EXPECT_NE(record->text, "");
            EXPECT_TRUE(record->heads.empty()) << scheme << " " << status;
            EXPECT_EQ(record->body, "");
            // The HTTPS server was reached and answered: the refusal is the redirect's.
            EXPECT_EQ(server.Requests().size(), 1u);
        }
    }
    EXPECT_EQ(plain.Connections(), 0);
}

// A plain-HTTP request may move on to HTTPS.
TEST_F(HttpsRedirectProcess, PlainHttpMayMoveToHttps) {
    TlsAnswerServer secure(certificates->CertFile("good"), certificates->KeyFile("good"), [](const std::string&) {
        return PlatformTests::LoopbackHttpServer::Response(200, "OK", {}, "upgraded");
    });
    const std::string target = HttpsUrl(secure, "/up");
    PlatformTests::LoopbackHttpServer plain(
        [&target](const PlatformTests::LoopbackRequest&) { return Redirect(302, target); });
    auto record = RunRedirectTransfer(plain.Url("/start"));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->outcome, HttpOutcome::Completed) << record->text;
    ASSERT_EQ(record->heads.size(), 1u);
    EXPECT_EQ(record->heads[0].url, target);
    EXPECT_EQ(record->body, "upgraded");
}

}  // namespace Veltrane::HttpsRedirectTests
