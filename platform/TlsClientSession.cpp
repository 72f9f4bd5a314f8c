#include "platform/TlsClientSession.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "base/Exception.h"

namespace Veltrane::Platform {

TlsClientSession::~TlsClientSession() = default;

namespace TlsSessionDetail {

const char* const CreateFailedText = "The TLS session could not be created.";
const char* const ClosedDuringHandshakeText = "The TLS server closed the connection during the handshake.";
constexpr int InputChunkSize = 16384;

bool IsIpLiteral(const std::string& host) {
    if (host.find('\0') != std::string::npos) return false;
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Text for a failed engine call: the reason of the newest queued OpenSSL error,
// else the engine's result code. Read on the thread that made the call.
std::string DescribeStatus(int sslError) {
    const unsigned long queued = ERR_peek_last_error();
    if (queued != 0) {
        const char* reason = ERR_reason_error_string(queued);
        if (reason != nullptr && reason[0] != '\0') return reason;
        char buffer[512];
        ERR_error_string_n(queued, buffer, sizeof buffer);
        if (buffer[0] != '\0') return buffer;
    }
    return "SSL error " + std::to_string(sslError);
}

// A fatal alert from the peer ends the stream like a closed connection.
bool IsPeerAlert() {
    const unsigned long queued = ERR_peek_last_error();
    if (queued == 0 || ERR_GET_LIB(queued) != ERR_LIB_SSL) return false;
    const int reason = ERR_GET_REASON(queued);
    return reason >= SSL_AD_REASON_OFFSET && reason < SSL_AD_REASON_OFFSET + 256;
}

uint32_t ChainStatusOf(int verifyError) {
    switch (verifyError) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return TlsChainStatus::NotTimeValid;
    case X509_V_ERR_CERT_REVOKED: return TlsChainStatus::Revoked;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY: return TlsChainStatus::NotSignatureValid;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
    case X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE: return TlsChainStatus::NotValidForUsage;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return TlsChainStatus::PartialChain;
    default: return TlsChainStatus::Untrusted;
    }
}

std::vector<uint8_t> DerOf(X509* certificate) {
    std::vector<uint8_t> bytes;
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return bytes;
    bytes.resize(static_cast<size_t>(length));
    unsigned char* cursor = bytes.data();
    if (i2d_X509(certificate, &cursor) != length) bytes.clear();
    return bytes;
}

// The memory-buffer pattern: the engine reads ciphertext from one memory BIO
// and writes it to another; the session moves bytes between those and the
// caller's transport functions.
class OpenSslTlsSession final : public TlsClientSession {
public:
    OpenSslTlsSession(TlsReadTransport read, TlsWriteTransport write, const std::string& trustFile)
        : read_(std::move(read)), write_(std::move(write)) {
        context_ = SSL_CTX_new(TLS_client_method());
        if (context_ == nullptr) Fail();
        // Trust is judged after the handshake, so the engine never refuses a peer.
        SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
        const int loaded = trustFile.empty() ? SSL_CTX_set_default_verify_paths(context_)
                                             : SSL_CTX_load_verify_locations(context_, trustFile.c_str(), nullptr);
        if (loaded != 1) Fail();
        ssl_ = SSL_new(context_);
        if (ssl_ == nullptr) Fail();
        input_ = BIO_new(BIO_s_mem());
        output_ = BIO_new(BIO_s_mem());
        if (input_ == nullptr || output_ == nullptr) {
            BIO_free(input_);
            BIO_free(output_);
            input_ = output_ = nullptr;
            Fail();
        }
        // An empty input buffer means "more to come", not the end of the stream.
        BIO_set_mem_eof_return(input_, -1);
        SSL_set_bio(ssl_, input_, output_);
        SSL_set_connect_state(ssl_);
    }

    ~OpenSslTlsSession() override {
        // No close alert: the BIOs are freed with the engine and nothing is flushed.
        Release();
    }

    void Handshake(const std::string& host) override;
    const TlsPeerCertificates& GetPeerCertificates() override { return record_; }
    int Read(uint8_t* buffer, int count) override;
    void Write(const uint8_t* data, int count) override;
    void Close() override;

private:
    [[noreturn]] void Fail() {
        Release();
        ERR_clear_error();
        throw IOException(CreateFailedText);
    }
    void Release() {
        if (ssl_ != nullptr) SSL_free(ssl_);
        if (context_ != nullptr) SSL_CTX_free(context_);
        ssl_ = nullptr;
        context_ = nullptr;
    }
    bool FillInput();
    void FlushOutput();
    void EvaluatePeer(const std::string& host);
    // One chain evaluation against the trust store; the name is checked when given.
    bool EvaluateChain(X509* leaf, STACK_OF(X509) * untrusted, const std::string* name, int& error,
                       std::vector<std::vector<uint8_t>>& chain);

    TlsReadTransport read_;
    TlsWriteTransport write_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* input_ = nullptr;   // owned by ssl_ once attached
    BIO* output_ = nullptr;  // owned by ssl_ once attached
    TlsPeerCertificates record_;
    std::mutex ioMutex_;     // the engine, both buffers and the record
    std::mutex flushMutex_;  // hand-overs to the write transport, in engine order
};

bool OpenSslTlsSession::FillInput() {
    uint8_t buffer[InputChunkSize];
    const int received = read_(buffer, InputChunkSize);
    if (received <= 0) return false;
    // A transport that claims more than it was given room for is held to the room.
    const int count = std::min(received, InputChunkSize);
    std::lock_guard<std::mutex> io(ioMutex_);
    BIO_write(input_, buffer, count);
    return true;
}

void OpenSslTlsSession::FlushOutput() {
    std::lock_guard<std::mutex> flush(flushMutex_);
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> io(ioMutex_);
        const size_t pending = BIO_ctrl_pending(output_);
        if (pending == 0) return;
        bytes.resize(pending);
        const int taken = BIO_read(output_, bytes.data(), static_cast<int>(std::min<size_t>(pending, INT_MAX)));
        bytes.resize(taken > 0 ? static_cast<size_t>(taken) : 0);
    }
    if (!bytes.empty()) write_(bytes.data(), static_cast<int>(bytes.size()));
}

void OpenSslTlsSession::Handshake(const std::string& host) {
    {
        std::lock_guard<std::mutex> io(ioMutex_);
        // Server name indication only for names; literals are not sent.
        // A name with a NUL byte is no host name and is not sent.
        const bool sendable = !host.empty() && host.find('\0') == std::string::npos;
        if (sendable && !IsIpLiteral(host)) SSL_set_tlsext_host_name(ssl_, host.c_str());
    }
    for (;;) {
        int sslError = SSL_ERROR_NONE;
        std::string failure;
        {
            std::lock_guard<std::mutex> io(ioMutex_);
            ERR_clear_error();
            const int result = SSL_do_handshake(ssl_);
            if (result != 1) {
                sslError = SSL_get_error(ssl_, result);
                if (sslError != SSL_ERROR_WANT_READ) failure = DescribeStatus(sslError);
                ERR_clear_error();
            }
        }
        FlushOutput();
        if (sslError == SSL_ERROR_NONE) break;
        if (sslError == SSL_ERROR_WANT_READ) {
            if (!FillInput()) throw IOException(ClosedDuringHandshakeText);
            continue;
        }
        throw IOException("The TLS handshake failed (" + failure + ").");
    }
    std::lock_guard<std::mutex> io(ioMutex_);
    EvaluatePeer(host);
}

bool OpenSslTlsSession::EvaluateChain(X509* leaf, STACK_OF(X509) * untrusted, const std::string* name, int& error,
                                      std::vector<std::vector<uint8_t>>& chain) {
    error = X509_V_ERR_UNSPECIFIED;
    X509_STORE_CTX* store = X509_STORE_CTX_new();
    if (store == nullptr) return false;
    bool trusted = false;
    if (X509_STORE_CTX_init(store, SSL_CTX_get_cert_store(context_), leaf, untrusted) == 1 &&
        X509_STORE_CTX_set_default(store, "ssl_server") == 1) {
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
        bool nameSet = true;
        if (name != nullptr) {
            nameSet = IsIpLiteral(*name) ? X509_VERIFY_PARAM_set1_ip_asc(param, name->c_str()) == 1
                                         : X509_VERIFY_PARAM_set1_host(param, name->data(), name->size()) == 1;
        }
        if (nameSet) {
            trusted = X509_verify_cert(store) == 1;
            error = X509_STORE_CTX_get_error(store);
            chain.clear();
            if (STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(store)) {
                for (int i = 0; i < sk_X509_num(built); ++i) chain.push_back(DerOf(sk_X509_value(built, i)));
            }
        }
    }
    X509_STORE_CTX_free(store);
    ERR_clear_error();
    return trusted;
}

void OpenSslTlsSession::EvaluatePeer(const std::string& host) {
    record_ = TlsPeerCertificates();
    X509* leaf = SSL_get0_peer_certificate(ssl_);
    if (leaf == nullptr) {
        record_.policyErrors = TlsPolicyErrors::RemoteCertificateNotAvailable;
        return;
    }
    STACK_OF(X509)* untrusted = SSL_get_peer_cert_chain(ssl_);
    std::vector<std::vector<uint8_t>> chain;
    int error = 0;
    // Without a host name nothing can confirm whom the certificate is for, so
    // such a session never counts as trusted for its host.
    const bool trustedForHost = !host.empty() && EvaluateChain(leaf, untrusted, &host, error, chain);
    if (!trustedForHost) {
        if (EvaluateChain(leaf, untrusted, nullptr, error, chain)) {
            record_.policyErrors |= TlsPolicyErrors::RemoteCertificateNameMismatch;
        } else {
            record_.chainStatus = ChainStatusOf(error);
            record_.policyErrors |= TlsPolicyErrors::RemoteCertificateChainErrors;
        }
    }
    if (chain.empty()) chain.push_back(DerOf(leaf));
    record_.chain = std::move(chain);
    if (record_.chain.empty() || record_.chain.front().empty()) {
        record_.policyErrors |= TlsPolicyErrors::RemoteCertificateNotAvailable;
    } else {
        record_.certificate = record_.chain.front();
    }
}

int OpenSslTlsSession::Read(uint8_t* buffer, int count) {
    if (count <= 0) return 0;
    for (;;) {
        size_t decrypted = 0;
        int sslError = SSL_ERROR_NONE;
        bool peerAlert = false;
        std::string failure;
        {
            std::lock_guard<std::mutex> io(ioMutex_);
            ERR_clear_error();
            const int result = SSL_read_ex(ssl_, buffer, static_cast<size_t>(count), &decrypted);
            if (result != 1) {
                sslError = SSL_get_error(ssl_, result);
                peerAlert = IsPeerAlert();
                failure = DescribeStatus(sslError);
                ERR_clear_error();
            }
        }
        FlushOutput();
        if (decrypted > 0) return static_cast<int>(decrypted);
        switch (sslError) {
        case SSL_ERROR_NONE:
        case SSL_ERROR_WANT_READ:
            if (!FillInput()) return 0;
            continue;
        case SSL_ERROR_ZERO_RETURN: return 0;
        default:
            if (peerAlert) return 0;
            throw IOException("TLS decryption failed (" + failure + ").");
        }
    }
}

void OpenSslTlsSession::Write(const uint8_t* data, int count) {
    if (count <= 0) return;
    size_t done = 0;
    const size_t total = static_cast<size_t>(count);
    while (done < total) {
        size_t written = 0;
        int sslError = SSL_ERROR_NONE;
        std::string failure;
        {
            std::lock_guard<std::mutex> io(ioMutex_);
            ERR_clear_error();
            const int result = SSL_write_ex(ssl_, data + done, total - done, &written);
            if (result != 1) {
                sslError = SSL_get_error(ssl_, result);
                failure = DescribeStatus(sslError);
                ERR_clear_error();
            }
        }
        FlushOutput();
        const bool wouldBlock = sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE;
        if (sslError == SSL_ERROR_NONE || (wouldBlock && written > 0)) {
            done += written;
            continue;
        }
        throw IOException("TLS encryption failed (" + failure + ").");
    }
}

void OpenSslTlsSession::Close() {
    try {
        {
            std::lock_guard<std::mutex> io(ioMutex_);
            ERR_clear_error();
            SSL_shutdown(ssl_);
            ERR_clear_error();
        }
        FlushOutput();
    } catch (...) {
        // Closing is best effort: the connection may already be gone.
    }
}

}  // namespace TlsSessionDetail

std::unique_ptr<TlsClientSession> CreateTlsClientSession(TlsReadTransport read, TlsWriteTransport write) {
    return std::make_unique<TlsSessionDetail::OpenSslTlsSession>(std::move(read), std::move(write), std::string());
}

std::unique_ptr<TlsClientSession> CreateTlsClientSessionTrusting(TlsReadTransport read, TlsWriteTransport write,
                                                                 const std::string& trustedCertificatesFile) {
    if (trustedCertificatesFile.empty()) throw IOException(TlsSessionDetail::CreateFailedText);
    return std::make_unique<TlsSessionDetail::OpenSslTlsSession>(std::move(read), std::move(write),
                                                                 trustedCertificatesFile);
}

}  // namespace Veltrane::Platform
