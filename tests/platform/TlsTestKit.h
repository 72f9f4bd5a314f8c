// Certificates made at test time, an `openssl s_server` on loopback, and
// socket transports for TLS session tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/TlsClientSession.h"

namespace Veltrane::PlatformTests {

// A folder of PEM files: a test root CA, a leaf it signed for "localhost",
// 127.0.0.1 and ::1, an expired leaf it signed, and a self-signed leaf.
class TlsTestCertificates {
public:
    TlsTestCertificates();
    ~TlsTestCertificates();
    TlsTestCertificates(const TlsTestCertificates&) = delete;
    TlsTestCertificates& operator=(const TlsTestCertificates&) = delete;

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string CaFile() const { return Path("ca.pem"); }
    // "<name>.pem" and "<name>.key" for good, expired and selfsigned.
    std::string CertFile(const std::string& name) const { return Path(name + ".pem"); }
    std::string KeyFile(const std::string& name) const { return Path(name + ".key"); }
    // DER bytes of a certificate file.
    std::vector<uint8_t> Der(const std::string& name) const;

private:
    std::string folder_;
};

// `openssl s_server` on 127.0.0.1, one connection, stopped by its process id.
class OpenSslServer {
public:
    OpenSslServer(const std::string& certFile, const std::string& keyFile, const std::vector<std::string>& extra);
    ~OpenSslServer();
    OpenSslServer(const OpenSslServer&) = delete;
    OpenSslServer& operator=(const OpenSslServer&) = delete;

    uint16_t Port() const { return port_; }
    // What the server printed after it started accepting.
    std::string Output();
    // Hands the text to the server's input, which it sends to the client.
    bool Send(const std::string& text);
    // Waits until the server's output holds the text.
    bool WaitForOutput(const std::string& text, int timeoutMs);

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::string output_;
    std::thread drain_;
};

// A TCP connection to 127.0.0.1:port, read and written by the session's transports.
class LoopbackConnection {
public:
    explicit LoopbackConnection(uint16_t port);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    Platform::TlsReadTransport Reader();
    Platform::TlsWriteTransport Writer();
    int WriteCalls() const { return writeCalls_; }

private:
    int socket_ = -1;
    int writeCalls_ = 0;
};

}  // namespace Veltrane::PlatformTests
