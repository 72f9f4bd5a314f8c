// A tiny HTTP server on 127.0.0.1 for tests: one thread, connections served
// one after another, bounded in count and in time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Veltrane::PlatformTests {

struct LoopbackRequest {
    std::string method;
    std::string target;  // as on the request line: a path, or a whole URL for a proxy
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (any case); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class LoopbackHttpServer {
public:
    // The handler returns the raw bytes to send before the connection closes;
    // HoldConnection keeps it open, silent, until the server stops.
    using Handler = std::function<std::string(const LoopbackRequest&)>;
    static const std::string HoldConnection;

    explicit LoopbackHttpServer(Handler handler, int maxConnections = 64);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Url(const std::string& path) const;
    std::vector<LoopbackRequest> Requests();
    int Connections() const { return connections_.load(); }

    // A complete response that closes the connection, with a Content-Length.
    static std::string Response(int status, const std::string& reason,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                const std::string& body);

private:
    void Serve();
    void ServeConnection(int socket);

    Handler handler_;
    int maxConnections_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::vector<LoopbackRequest> requests_;
    std::thread thread_;
};

}  // namespace Veltrane::PlatformTests
