#include "tests/platform/TlsTestKit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace Veltrane::PlatformTests {

namespace TlsTestKitDetail {

const char* const CertificateNames[] = {"ca", "good", "expired", "selfsigned"};
constexpr long OneDay = 24L * 3600L;

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("bad certificate extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for the key, signed by the issuer (itself when null).
X509* MakeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                      long notBefore, long notAfter, long serial) {
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfter);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Veltrane Tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    AddExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (authority) {
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(certificate, signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(certificate, signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(certificate, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    if (issuer != nullptr) AddExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    if (X509_sign(certificate, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) <= 0) {
        X509_free(certificate);
        throw std::runtime_error("signing failed");
    }
    return certificate;
}

void WritePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    const bool written = key != nullptr ? PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                                        : PEM_write_X509(file, certificate) == 1;
    std::fclose(file);
    if (!written) throw std::runtime_error("cannot write " + path);
}

}  // namespace TlsTestKitDetail

TlsTestCertificates::TlsTestCertificates() {
    using namespace TlsTestKitDetail;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/veltrane-tls-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;

    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* leafKey = EVP_EC_gen("P-256");
    EVP_PKEY* selfKey = EVP_EC_gen("P-256");
    if (caKey == nullptr || leafKey == nullptr || selfKey == nullptr) throw std::runtime_error("key generation failed");
    X509* ca = MakeCertificate("Veltrane Test Root", caKey, nullptr, nullptr, true, -OneDay, 30 * OneDay, 1);
    X509* good = MakeCertificate("localhost", leafKey, ca, caKey, false, -OneDay, 30 * OneDay, 2);
    X509* expired = MakeCertificate("localhost", leafKey, ca, caKey, false, -20 * OneDay, -2 * OneDay, 3);
    X509* self = MakeCertificate("localhost", selfKey, nullptr, nullptr, false, -OneDay, 30 * OneDay, 4);

    WritePem(CaFile(), ca, nullptr);
    WritePem(CertFile("good"), good, nullptr);
    WritePem(KeyFile("good"), nullptr, leafKey);
    WritePem(CertFile("expired"), expired, nullptr);
    WritePem(KeyFile("expired"), nullptr, leafKey);
    WritePem(CertFile("selfsigned"), self, nullptr);
    WritePem(KeyFile("selfsigned"), nullptr, selfKey);

    X509_free(ca);
    X509_free(good);
    X509_free(expired);
    X509_free(self);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(leafKey);
    EVP_PKEY_free(selfKey);
}

TlsTestCertificates::~TlsTestCertificates() {
    for (const char* name : TlsTestKitDetail::CertificateNames) {
        std::remove(CertFile(name).c_str());
        std::remove(KeyFile(name).c_str());
    }
    ::rmdir(folder_.c_str());
}

std::vector<uint8_t> TlsTestCertificates::Der(const std::string& name) const {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(CertFile(name).c_str(), "r");
    if (file == nullptr) return bytes;
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (certificate == nullptr) return bytes;
    const int length = i2d_X509(certificate, nullptr);
    if (length > 0) {
        bytes.resize(static_cast<size_t>(length));
        unsigned char* cursor = bytes.data();
        i2d_X509(certificate, &cursor);
    }
    X509_free(certificate);
    return bytes;
}

OpenSslServer::OpenSslServer(const std::string& certFile, const std::string& keyFile,
                             const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
                                     certFile,  "-key",     keyFile,   "-naccept",    "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Its input stays open and silent: at the end of its input the server hangs up.
    int inputFds[2];
    int pipeFds[2];
    if (::pipe2(inputFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(inputFds[0]);
        ::close(inputFds[1]);
        throw std::runtime_error("pipe failed");
    }
    stdinFd_ = inputFds[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    ::close(inputFds[0]);
    stdoutFd_ = pipeFds[0];
    if (spawned != 0) {
        ::close(stdoutFd_);
        ::close(stdinFd_);
        pid_ = -1;
        throw std::runtime_error("cannot start openssl s_server (is the openssl package installed?)");
    }

    // The server names its port on a line "ACCEPT 127.0.0.1:<port>".
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{stdoutFd_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        char chunk[512];
        const ssize_t n = ::read(stdoutFd_, chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
        const size_t at = text.find("ACCEPT 127.0.0.1:");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            port_ = static_cast<uint16_t>(std::strtoul(text.c_str() + at + 17, nullptr, 10));
            output_ = text.substr(text.find('\n', at) + 1);
        }
    }
    if (port_ == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(stdoutFd_);
        ::close(stdinFd_);
        throw std::runtime_error("openssl s_server did not start");
    }
    drain_ = std::thread([this] {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(stdoutFd_, chunk, sizeof chunk);
            if (n <= 0) break;
            std::lock_guard<std::mutex> guard(mutex_);
            if (output_.size() < (8u << 20)) output_.append(chunk, static_cast<size_t>(n));
        }
    });
}

OpenSslServer::~OpenSslServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (drain_.joinable()) drain_.join();
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
    if (stdinFd_ >= 0) ::close(stdinFd_);
}

bool OpenSslServer::Send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(stdinFd_, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string OpenSslServer::Output() {
    std::lock_guard<std::mutex> guard(mutex_);
    return output_;
}

bool OpenSslServer::WaitForOutput(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Output().find(text) != std::string::npos;
}

LoopbackConnection::LoopbackConnection(uint16_t port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw std::runtime_error("socket failed");
    // No test may hang on a silent peer.
    timeval limit{10, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_);
        throw std::runtime_error("connect failed");
    }
}

LoopbackConnection::~LoopbackConnection() { ::close(socket_); }

Platform::TlsReadTransport LoopbackConnection::Reader() {
    return [this](uint8_t* destination, int capacity) {
        const ssize_t n = ::recv(socket_, destination, static_cast<size_t>(capacity), 0);
        return n > 0 ? static_cast<int>(n) : 0;
    };
}

Platform::TlsWriteTransport LoopbackConnection::Writer() {
    return [this](const uint8_t* data, int count) {
        ++writeCalls_;
        size_t sent = 0;
        while (sent < static_cast<size_t>(count)) {
            const ssize_t n = ::send(socket_, data + sent, static_cast<size_t>(count) - sent, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send failed");
            sent += static_cast<size_t>(n);
        }
    };
}

}  // namespace Veltrane::PlatformTests
