// The AES block cipher for 128-, 192- and 256-bit keys, one block at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Veltrane::DotNet {

// The S-box and its inverse, built once per process.
struct AesTables {
    static uint8_t sbox[256];
    static uint8_t inverseSbox[256];
    static void Build();
};

struct AesKeySchedule {
    int32_t rounds = 0;           // 10, 12 or 14; 0 when no key is set
    uint8_t roundKeys[240] = {};  // 4 * (rounds + 1) words, key bytes first

    // Sets the key (16, 24 or 32 bytes). Any other length zeroes the schedule
    // and throws DotNet::CryptographicException.
    static void Init(AesKeySchedule& schedule, const uint8_t* key, size_t length);

    // One 16-byte block; input and output may be the same buffer.
    static void EncryptBlock(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output);
    static void DecryptBlock(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output);
    // Each of `blocks` consecutive 16-byte blocks on its own, as the one-block
    // calls would; input and output are the same buffer or do not overlap. One
    // call for many blocks saves libcrypto's per-call cost.
    static void EncryptBlocks(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output, size_t blocks);
    static void DecryptBlocks(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output, size_t blocks);
};

}  // namespace Veltrane::DotNet
