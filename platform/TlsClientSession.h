// TLS client over transport functions supplied by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane::Platform {

// Flags of TlsPeerCertificates::policyErrors.
namespace TlsPolicyErrors {
constexpr uint32_t RemoteCertificateNotAvailable = 1;
constexpr uint32_t RemoteCertificateNameMismatch = 2;
constexpr uint32_t RemoteCertificateChainErrors = 4;
}  // namespace TlsPolicyErrors

// Values of TlsPeerCertificates::chainStatus; one is stored.
namespace TlsChainStatus {
constexpr uint32_t NotTimeValid = 1;
constexpr uint32_t Revoked = 4;
constexpr uint32_t NotSignatureValid = 8;
constexpr uint32_t NotValidForUsage = 16;
constexpr uint32_t Untrusted = 32;
constexpr uint32_t PartialChain = 65536;
}  // namespace TlsChainStatus

// The server's certificates and how they fared; valid until the next
// handshake or the session's end.
struct TlsPeerCertificates {
    std::vector<uint8_t> certificate;         // DER of the leaf; empty when none
    std::vector<std::vector<uint8_t>> chain;  // DER of the evaluated chain, leaf first
    uint32_t chainStatus = 0;                 // why the chain failed; 0 when it did not
    uint32_t policyErrors = 0;                // 0 when trusted for the host
};

// Reads at most capacity bytes from the connection (may block); 0 or less: no more data.
using TlsReadTransport = std::function<int(uint8_t* destination, int capacity)>;
// Writes all bytes to the connection (may block); reports failure by throwing.
using TlsWriteTransport = std::function<void(const uint8_t* data, int count)>;

// One reader thread and one writer thread may use a session at once, after
// the handshake. Failures are thrown as IOException; exceptions of the
// transport functions pass through unchanged.
class TlsClientSession {
public:
    virtual ~TlsClientSession();
    // Completes the handshake whatever the certificate's trust; the caller
    // judges the trust from GetPeerCertificates.
    virtual void Handshake(const std::string& host) = 0;
    virtual const TlsPeerCertificates& GetPeerCertificates() = 0;
    // 1 to count decrypted bytes, or 0 at the end of the stream.
    virtual int Read(uint8_t* buffer, int count) = 0;
    // Returns when every byte is encrypted and handed to the write transport.
    virtual void Write(const uint8_t* data, int count) = 0;
    // Sends the close alert; never throws.
    virtual void Close() = 0;
};

// Trusts the system's certificate store.
std::unique_ptr<TlsClientSession> CreateTlsClientSession(TlsReadTransport read, TlsWriteTransport write);

// Trusts only the certificates in one PEM file, in place of the system's store.
std::unique_ptr<TlsClientSession> CreateTlsClientSessionTrusting(TlsReadTransport read, TlsWriteTransport write,
                                                                 const std::string& trustedCertificatesFile);

}  // namespace Veltrane::Platform
