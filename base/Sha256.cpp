#include "base/Sha256.h"

// The block function is libcrypto's (the SHA extensions or its own assembly,
// picked by its processor probe). Only the low-level context lets a running
// state be carried in and out of our own context record, and it is marked
// deprecated in OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>

namespace Veltrane {

namespace Sha256Detail {

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Whole 64-byte blocks into the state. A libcrypto context with nothing
// buffered hashes whole blocks at once from the caller's memory; the length
// fields it keeps are not used (the padding is ours).
void CompressBlocks(std::uint32_t state[8], const std::uint8_t* data, std::uint64_t blocks) {
    SHA256_CTX context;
    std::memset(&context, 0, sizeof context);
    for (int i = 0; i < 8; ++i) context.h[i] = state[i];
    context.md_len = SHA256_DIGEST_LENGTH;
    // size_t lengths; chunks keep them whole blocks on any host.
    constexpr std::uint64_t kChunkBlocks = std::uint64_t{1} << 24;
    while (blocks > 0) {
        const std::uint64_t take = blocks < kChunkBlocks ? blocks : kChunkBlocks;
        SHA256_Update(&context, data, static_cast<std::size_t>(take * 64));
        data += take * 64;
        blocks -= take;
    }
    for (int i = 0; i < 8; ++i) state[i] = context.h[i];
}

}  // namespace Sha256Detail

void Sha256::Init(Sha256Context& context) {
    std::memcpy(context.state, Sha256Detail::kInitial, sizeof context.state);
    context.totalLength = 0;
    context.buffered = 0;
}

void Sha256::Update(Sha256Context& context, const void* data, std::uint64_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (length == 0) return;
    context.totalLength += length;
    if (context.buffered > 0) {
        const std::size_t take =
            static_cast<std::size_t>(length < 64 - context.buffered ? length : 64 - context.buffered);
        std::memcpy(context.buffer + context.buffered, p, take);
        context.buffered += take;
        p += take;
        length -= take;
        if (context.buffered < 64) return;
        Sha256Detail::CompressBlocks(context.state, context.buffer, 1);
        context.buffered = 0;
    }
    // Whole blocks straight from the caller's memory.
    if (length >= 64) {
        const std::uint64_t blocks = length / 64;
        Sha256Detail::CompressBlocks(context.state, p, blocks);
        p += blocks * 64;
        length -= blocks * 64;
    }
    if (length > 0) {
        std::memcpy(context.buffer, p, static_cast<std::size_t>(length));
        context.buffered = static_cast<std::size_t>(length);
    }
}

void Sha256::Final(std::uint8_t out[kDigestSize], Sha256Context& context) {
    const std::uint64_t bits = context.totalLength * 8;
    std::uint8_t pad[72] = {0x80};
    const std::size_t padLength = context.buffered < 56 ? 56 - context.buffered : 120 - context.buffered;
    for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(context, pad, padLength + 8);
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(context.state[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(context.state[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(context.state[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(context.state[i]);
    }
    Init(context);
}

void Sha256::Compute(std::uint8_t out[kDigestSize], const void* data, std::uint64_t length) {
    Sha256Context context;
    Init(context);
    Update(context, data, length);
    Final(out, context);
}

void Sha256::Hmac(std::uint8_t out[kDigestSize], const void* key, std::size_t keyLength, const void* message,
                  std::size_t messageLength) {
    std::uint8_t block[64] = {};
    if (keyLength > 64) {
        Compute(block, key, keyLength);
    } else if (keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }
    std::uint8_t pad[64];
    std::uint8_t inner[kDigestSize];
    Sha256Context context;
    Init(context);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    Update(context, pad, 64);
    Update(context, message, messageLength);
    Final(inner, context);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    Update(context, pad, 64);
    Update(context, inner, kDigestSize);
    Final(out, context);
}

}  // namespace Veltrane
