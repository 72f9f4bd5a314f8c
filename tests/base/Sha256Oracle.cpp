// The SHA-256 the base library had before libcrypto took over the block work
// (a portable compression and the SHA extensions), kept as the reference the
// library is compared against.
#include "tests/base/Sha256Oracle.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VELTRANE_SHA256_X86 1
#endif

namespace Veltrane::Sha256Oracle {

namespace Sha256Detail {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Compress(std::uint32_t state[8], const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if VELTRANE_SHA256_X86
// SHA extensions (leaf 7 EBX bit 29) with SSE4.1 (leaf 1 ECX bit 19).
bool ProbeShaExtensions() {
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if (!(ecx & (1u << 19))) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & (1u << 29)) != 0;
}

const bool kHasShaExtensions = ProbeShaExtensions();

__attribute__((target("sha,sse4.1,ssse3"))) void CompressBlocksShaNi(std::uint32_t state[8], const std::uint8_t* data,
                                                                     std::uint64_t blocks) {
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);          // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
    while (blocks--) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;
        __m128i msg[4];
        for (int j = 0; j < 4; ++j)
            msg[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * j)), mask);
        for (int i = 0; i < 16; ++i) {
            __m128i t = _mm_add_epi32(msg[i & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * i])));
            state1 = _mm_sha256rnds2_epu32(state1, state0, t);
            t = _mm_shuffle_epi32(t, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, t);
            if (i < 12) {
                // Words of group i + 4 from groups i .. i + 3.
                __m128i x = _mm_sha256msg1_epu32(msg[i & 3], msg[(i + 1) & 3]);
                x = _mm_add_epi32(x, _mm_alignr_epi8(msg[(i + 3) & 3], msg[(i + 2) & 3], 4));
                msg[i & 3] = _mm_sha256msg2_epu32(x, msg[(i + 3) & 3]);
            }
        }
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
        data += 64;
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);     // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}
#endif

// Whole blocks from the caller's memory: the SHA extensions when present.
void CompressBlocks(std::uint32_t state[8], const std::uint8_t* data, std::uint64_t blocks) {
#if VELTRANE_SHA256_X86
    if (kHasShaExtensions) {
        CompressBlocksShaNi(state, data, blocks);
        return;
    }
#endif
    for (std::uint64_t i = 0; i < blocks; ++i) Compress(state, data + 64 * i);
}

}  // namespace Sha256Detail

void FormerSha256::Init(Sha256Context& context) {
    std::memcpy(context.state, Sha256Detail::kInitial, sizeof context.state);
    context.totalLength = 0;
    context.buffered = 0;
}

void FormerSha256::Update(Sha256Context& context, const void* data, std::uint64_t length) {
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
        Sha256Detail::Compress(context.state, context.buffer);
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

void FormerSha256::Final(std::uint8_t out[Sha256::kDigestSize], Sha256Context& context) {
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

void FormerSha256::Compute(std::uint8_t out[Sha256::kDigestSize], const void* data, std::uint64_t length) {
    Sha256Context context;
    Init(context);
    Update(context, data, length);
    Final(out, context);
}

void FormerSha256::Hmac(std::uint8_t out[Sha256::kDigestSize], const void* key, std::size_t keyLength,
                        const void* message, std::size_t messageLength) {
    std::uint8_t block[64] = {};
    if (keyLength > 64) {
        Compute(block, key, keyLength);
    } else if (keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }
    std::uint8_t pad[64];
    std::uint8_t inner[Sha256::kDigestSize];
    Sha256Context context;
    Init(context);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    Update(context, pad, 64);
    Update(context, message, messageLength);
    Final(inner, context);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    Update(context, pad, 64);
    Update(context, inner, Sha256::kDigestSize);
    Final(out, context);
}

}  // namespace Veltrane::Sha256Oracle
