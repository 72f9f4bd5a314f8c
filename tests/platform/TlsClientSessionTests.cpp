#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <chrono>

#include "base/Exception.h"
#include "platform/TlsClientSession.h"
#include "tests/platform/TlsTestKit.h"

namespace Veltrane::PlatformTests {

using Platform::TlsClientSession;
using Platform::TlsPeerCertificates;

class TlsClientSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates_ = new TlsTestCertificates(); }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }
    static TlsTestCertificates& Certificates() { return *certificates_; }

    static std::unique_ptr<TlsClientSession> Connect(LoopbackConnection& connection, bool trustTestRoot) {
        return trustTestRoot ? Platform::CreateTlsClientSessionTrusting(connection.Reader(), connection.Writer(),
                                                                        Certificates().CaFile())
                             : Platform::CreateTlsClientSession(connection.Reader(), connection.Writer());
    }

private:
    static TlsTestCertificates* certificates_;
};

TlsTestCertificates* TlsClientSessionTest::certificates_ = nullptr;

std::string TlsReadToEnd(TlsClientSession& session) {
    std::string text;
    uint8_t buffer[4096];
    for (int i = 0; i < 10000; ++i) {
        const int n = session.Read(buffer, sizeof buffer);
        if (n == 0) break;
        text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return text;
}

TEST_F(TlsClientSessionTest, CertificateProblemsAreReportedNotThrown) {
    struct Case {
        const char* certificate;
        bool trustTestRoot;
        std::string host;
        uint32_t policyErrors;
        uint32_t chainStatus;
    };
    const Case cases[] = {
        {"good", true, "localhost", 0, 0},
        {"good", true, "127.0.0.1", 0, 0},
        {"good", true, "::1", 0, 0},
        {"good", true, "wrong.example", 2, 0},
        {"good", true, "127.0.0.2", 2, 0},
        // Nothing names the host: the certificate cannot be trusted for it.
        {"good", true, "", 2, 0},
        // A NUL byte must not cut the name down to one the certificate holds.
        {"good", true, std::string("localhost\0.evil.example", 23), 2, 0},
        {"good", true, std::string("127.0.0.1\0.evil", 15), 2, 0},
        {"selfsigned", true, "localhost", 4, 32},
        {"expired", true, "localhost", 4, 1},
        {"expired", true, "wrong.example", 4, 1},
        // The system's store knows neither the test root nor the self-signed leaf.
        {"good", false, "localhost", 4, 65536},
        {"selfsigned", false, "localhost", 4, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + (c.trustTestRoot ? " trusting the test root" : " system store") +
                     " host '" + c.host.c_str() + "'");
        OpenSslServer server(Certificates().CertFile(c.certificate), Certificates().KeyFile(c.certificate), {"-www"});
        LoopbackConnection connection(server.Port());
        auto session = Connect(connection, c.trustTestRoot);
        ASSERT_NO_THROW(session->Handshake(c.host));
        const TlsPeerCertificates& peer = session->GetPeerCertificates();
        EXPECT_EQ(peer.policyErrors, c.policyErrors);
        EXPECT_EQ(peer.chainStatus, c.chainStatus);
        const std::vector<uint8_t> leaf = Certificates().Der(c.certificate);
        ASSERT_FALSE(peer.chain.empty());
        EXPECT_EQ(peer.chain.front(), leaf);
        EXPECT_EQ(peer.certificate, leaf);
        if (c.policyErrors == 0) {
            ASSERT_EQ(peer.chain.size(), 2u);
            EXPECT_EQ(peer.chain[1], Certificates().Der("ca"));
        }
        // The session works whatever the trust: the caller decides.
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        session->Write(reinterpret_cast<const uint8_t*>(request.data()), static_cast<int>(request.size()));
        EXPECT_EQ(TlsReadToEnd(*session).rfind("HTTP/1.0 200 ok", 0), 0u);
    }
}

TEST_F(TlsClientSessionTest, ReadsReturnZeroAfterTheServerCloses) {
    OpenSslServer server(Certificates().CertFile("good"), Certificates().KeyFile("good"), {"-www"});
    LoopbackConnection connection(server.Port());
    auto session = Connect(connection, true);
    session->Handshake("localhost");
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    session->Write(reinterpret_cast<const uint8_t*>(request.data()), static_cast<int>(request.size()));
    const std::string page = TlsReadToEnd(*session);
    EXPECT_EQ(page.rfind("HTTP/1.0 200 ok", 0), 0u);
    uint8_t buffer[16];
    EXPECT_EQ(session->Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(session->Read(buffer, sizeof buffer), 0);
    session->Close();
}

TEST_F(TlsClientSessionTest, LargeWriteIsEncryptedInOneEngineCall) {
    OpenSslServer server(Certificates().CertFile("good"), Certificates().KeyFile("good"), {});
    LoopbackConnection connection(server.Port());
    auto session = Connect(connection, true);
    session->Handshake("localhost");
    std::string payload(1 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + (i * 7) % 26);
    const std::string tail = "<<end of the megabyte>>";
    payload.replace(payload.size() - tail.size(), tail.size(), tail);
    const int callsBefore = connection.WriteCalls();
    session->Write(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size()));
    EXPECT_EQ(connection.WriteCalls(), callsBefore + 1);
    // The server prints what it decrypted: the whole megabyte arrived in order.
    ASSERT_TRUE(server.WaitForOutput(tail, 10000));
    const std::string output = server.Output();
    EXPECT_NE(output.find(payload.substr(payload.size() - 100000)), std::string::npos);
    session->Close();
}

// One thread reads while another writes; a reader blocked on the connection
// must not hold up the writer.
TEST_F(TlsClientSessionTest, ReaderAndWriterThreadsShareASession) {
    OpenSslServer server(Certificates().CertFile("good"), Certificates().KeyFile("good"), {"-rev"});
    LoopbackConnection connection(server.Port());
    auto session = Connect(connection, true);
    session->Handshake("localhost");
    constexpr int LineCount = 200;
    std::string expected;
    for (int i = 0; i < LineCount; ++i) {
        std::string line = "line " + std::to_string(i);
        expected += std::string(line.rbegin(), line.rend()) + "\n";
    }
    std::string echoed;
    std::thread reader([&] {
        uint8_t buffer[1024];
        while (echoed.size() < expected.size()) {
            const int n = session->Read(buffer, sizeof buffer);
            if (n == 0) break;
            echoed.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        }
    });
    // Give the reader time to block on the connection before the first write.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < LineCount; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        session->Write(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()));
    }
    reader.join();
    EXPECT_EQ(echoed, expected);
    session->Close();
}

TEST_F(TlsClientSessionTest, ServerThatHangsUpAfterTheHelloFailsTheHandshake) {
    for (const std::string host : {"sni.example", "127.0.0.1", "::1", ""}) {
        SCOPED_TRACE(host);
        std::string sent;
        auto session = Platform::CreateTlsClientSession(
            [](uint8_t*, int) { return 0; },
            [&sent](const uint8_t* data, int count) { sent.append(reinterpret_cast<const char*>(data), count); });
        try {
            session->Handshake(host);
            FAIL() << "the handshake succeeded";
        } catch (const IOException& error) {
            EXPECT_STREQ(error.what(), "The TLS server closed the connection during the handshake.");
        }
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], '\x16');  // a handshake record: the client hello
        // Names go out as server name indication; address literals do not.
        if (host == "sni.example") {
            EXPECT_NE(sent.find(host), std::string::npos);
        } else if (!host.empty()) {
            EXPECT_EQ(sent.find(host), std::string::npos);
        }
    }
}

TEST_F(TlsClientSessionTest, NonTlsAnswerFailsWithTheEngineText) {
    bool answered = false;
    auto session = Platform::CreateTlsClientSession(
        [&answered](uint8_t* destination, int capacity) {
            if (answered) return 0;
            answered = true;
            const std::string reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            const int n = std::min(capacity, static_cast<int>(reply.size()));
            std::copy(reply.begin(), reply.begin() + n, destination);
            return n;
        },
        [](const uint8_t*, int) {});
    try {
        session->Handshake("localhost");
        FAIL() << "the handshake succeeded";
    } catch (const IOException& error) {
        EXPECT_STREQ(error.what(), "The TLS handshake failed (wrong version number).");
    }
}

TEST_F(TlsClientSessionTest, TransportExceptionsPassThroughUnchanged) {
    auto session = Platform::CreateTlsClientSession([](uint8_t*, int) { return 0; },
                                                    [](const uint8_t*, int) { throw std::out_of_range("link down"); });
    try {
        session->Handshake("localhost");
        FAIL() << "the handshake succeeded";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "link down");
    }
}

TEST_F(TlsClientSessionTest, EmptyReadsAndWritesTouchNoTransport) {
    int calls = 0;
    auto session = Platform::CreateTlsClientSession(
        [&calls](uint8_t*, int) {
            ++calls;
            return 0;
        },
        [&calls](const uint8_t*, int) { ++calls; });
    uint8_t buffer[8] = {};
    EXPECT_EQ(session->Read(buffer, 0), 0);
    EXPECT_EQ(session->Read(buffer, -5), 0);
    session->Write(buffer, 0);
    session->Write(buffer, -1);
    EXPECT_EQ(calls, 0);
}

TEST_F(TlsClientSessionTest, CloseSendsTheCloseAlertAndDestructionDoesNot) {
    {
        OpenSslServer server(Certificates().CertFile("good"), Certificates().KeyFile("good"), {});
        LoopbackConnection connection(server.Port());
        auto session = Connect(connection, true);
        session->Handshake("localhost");
        session->Close();
        EXPECT_TRUE(server.WaitForOutput("DONE", 5000)) << server.Output();
    }
    {
        OpenSslServer server(Certificates().CertFile("good"), Certificates().KeyFile("good"), {});
        auto connection = std::make_unique<LoopbackConnection>(server.Port());
        auto session = Connect(*connection, true);
        session->Handshake("localhost");
        session.reset();
        connection.reset();
        EXPECT_TRUE(server.WaitForOutput("ERROR", 5000)) << server.Output();
        EXPECT_EQ(server.Output().find("DONE"), std::string::npos) << server.Output();
    }
}

TEST_F(TlsClientSessionTest, CloseSwallowsTransportFailures) {
    OpenSslServer server(Certificates().CertFile("good"), Certificates().KeyFile("good"), {"-www"});
    LoopbackConnection connection(server.Port());
    bool broken = false;
    Platform::TlsWriteTransport writer = connection.Writer();
    auto session = Platform::CreateTlsClientSessionTrusting(
        connection.Reader(),
        [&broken, writer](const uint8_t* data, int count) {
            if (broken) throw std::runtime_error("connection reset");
            writer(data, count);
        },
        Certificates().CaFile());
    session->Handshake("localhost");
    broken = true;
    EXPECT_NO_THROW(session->Close());
}

// The system's store is found through OpenSSL's default paths, which honour
// SSL_CERT_FILE; the variable is set in a process of its own.
TEST(TlsSystemStoreTest, DefaultPathsAreTheTrustStore) {
    if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
    TlsTestCertificates certificates;
    ASSERT_EQ(setenv("SSL_CERT_FILE", certificates.CaFile().c_str(), 1), 0);
    OpenSslServer server(certificates.CertFile("good"), certificates.KeyFile("good"), {"-www"});
    LoopbackConnection connection(server.Port());
    auto session = Platform::CreateTlsClientSession(connection.Reader(), connection.Writer());
    session->Handshake("localhost");
    EXPECT_EQ(session->GetPeerCertificates().policyErrors, 0u);
    EXPECT_EQ(session->GetPeerCertificates().chainStatus, 0u);
    unsetenv("SSL_CERT_FILE");
}

TEST(TlsClientSessionCreationTest, UnreadableTrustFileFailsWithTheFixedText) {
    try {
        Platform::CreateTlsClientSessionTrusting([](uint8_t*, int) { return 0; }, [](const uint8_t*, int) {},
                                                 "/nonexistent/veltrane/trust.pem");
        FAIL() << "a session was created";
    } catch (const IOException& error) {
        EXPECT_STREQ(error.what(), "The TLS session could not be created.");
    }
}

}  // namespace Veltrane::PlatformTests
