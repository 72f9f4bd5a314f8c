#include "tests/platform/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace Veltrane::PlatformTests {

namespace LoopbackHttpDetail {

// Every server stops by itself after this long, whatever its tests do.
constexpr auto ServerLifetime = std::chrono::seconds(60);
constexpr int PollSliceMs = 50;

std::string LowerText(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string TrimText(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return text.substr(begin, end - begin);
}

}  // namespace LoopbackHttpDetail

const std::string LoopbackHttpServer::HoldConnection = "\x01hold";

std::string LoopbackRequest::Header(const std::string& name) const {
    const std::string wanted = LoopbackHttpDetail::LowerText(name);
    for (const auto& [key, value] : headers) {
        if (LoopbackHttpDetail::LowerText(key) == wanted) return value;
    }
    return std::string();
}

bool LoopbackRequest::HasHeader(const std::string& name) const {
    const std::string wanted = LoopbackHttpDetail::LowerText(name);
    for (const auto& header : headers) {
        if (LoopbackHttpDetail::LowerText(header.first) == wanted) return true;
    }
    return false;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, int maxConnections)
    : handler_(std::move(handler)), maxConnections_(maxConnections) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("bind or listen failed");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackRequest> LoopbackHttpServer::Requests() {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

std::string LoopbackHttpServer::Response(int status, const std::string& reason,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         const std::string& body) {
    std::string text = "HTTP/1.1 " + std::to_string(status);
    if (!reason.empty()) text += " " + reason;
    text += "\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + body;
}

void LoopbackHttpServer::Serve() {
    const auto deadline = std::chrono::steady_clock::now() + LoopbackHttpDetail::ServerLifetime;
    while (!stop_ && connections_ < maxConnections_ && std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, LoopbackHttpDetail::PollSliceMs) <= 0) continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        ++connections_;
        ServeConnection(socket);
        ::close(socket);
    }
}

void LoopbackHttpServer::ServeConnection(int socket) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string received;
    size_t headerEnd = std::string::npos;
    size_t bodyLength = 0;
    // Read the head, then as many body bytes as Content-Length names.
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + bodyLength) break;
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, LoopbackHttpDetail::PollSliceMs) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        received.append(chunk, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = received.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const std::string lower = LoopbackHttpDetail::LowerText(received.substr(0, headerEnd));
                const size_t at = lower.find("\r\ncontent-length:");
                if (at != std::string::npos) bodyLength = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
            }
        }
    }
    if (headerEnd == std::string::npos) return;

    LoopbackRequest request;
    const std::string head = received.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(line.substr(0, colon), LoopbackHttpDetail::TrimText(line.substr(colon + 1)));
    }
    request.body = received.substr(headerEnd + 4, bodyLength);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        requests_.push_back(request);
    }

    const std::string response = handler_(request);
    if (response == HoldConnection) {
        // Silent until the server stops or the client gives up.
        const auto holdDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop_ && std::chrono::steady_clock::now() < holdDeadline) {
            pollfd waiting{socket, POLLIN, 0};
            if (::poll(&waiting, 1, LoopbackHttpDetail::PollSliceMs) > 0) {
                char chunk[256];
                if (::recv(socket, chunk, sizeof chunk, 0) <= 0) return;
            }
        }
        return;
    }
    size_t sent = 0;
    while (sent < response.size()) {
        const ssize_t n = ::send(socket, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(socket, SHUT_WR);
    // Let the client read to the end before the socket goes.
    const auto lingerDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!stop_ && std::chrono::steady_clock::now() < lingerDeadline) {
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, LoopbackHttpDetail::PollSliceMs) <= 0) continue;
        char chunk[256];
        if (::recv(socket, chunk, sizeof chunk, 0) <= 0) return;
    }
}

}  // namespace Veltrane::PlatformTests
