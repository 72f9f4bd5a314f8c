// The byte-table AES cipher the base library had before libcrypto took over
// the block work, kept as the reference the library is compared against.
#include "tests/base/AesOracle.h"

#include <cstring>

namespace Veltrane::CryptoTests::AesOracle {

namespace {

inline uint8_t Rotl8(uint8_t x, int shift) { return static_cast<uint8_t>((x << shift) | (x >> (8 - shift))); }

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
inline uint8_t Xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ (((x >> 7) & 1) * 0x1B)); }

inline void AddRoundKey(uint8_t* state, const uint8_t* roundKey) {
    for (int i = 0; i < 16; ++i) state[i] ^= roundKey[i];
}

// State byte r + 4c is row r of column c; row r rotates left by r columns.
inline void SubBytesShiftRows(uint8_t* s) {
    const uint8_t* box = DotNet::AesTables::sbox;
    uint8_t t;
    s[0] = box[s[0]];
    s[4] = box[s[4]];
    s[8] = box[s[8]];
    s[12] = box[s[12]];
    t = s[1];
    s[1] = box[s[5]];
    s[5] = box[s[9]];
    s[9] = box[s[13]];
    s[13] = box[t];
    t = s[2];
    s[2] = box[s[10]];
    s[10] = box[t];
    t = s[6];
    s[6] = box[s[14]];
    s[14] = box[t];
    t = s[15];
    s[15] = box[s[11]];
    s[11] = box[s[7]];
    s[7] = box[s[3]];
    s[3] = box[t];
}

inline void InvShiftRowsSubBytes(uint8_t* s) {
    const uint8_t* box = DotNet::AesTables::inverseSbox;
    uint8_t t;
    s[0] = box[s[0]];
    s[4] = box[s[4]];
    s[8] = box[s[8]];
    s[12] = box[s[12]];
    t = s[13];
    s[13] = box[s[9]];
    s[9] = box[s[5]];
    s[5] = box[s[1]];
    s[1] = box[t];
    t = s[2];
    s[2] = box[s[10]];
    s[10] = box[t];
    t = s[6];
    s[6] = box[s[14]];
    s[14] = box[t];
    t = s[3];
    s[3] = box[s[7]];
    s[7] = box[s[11]];
    s[11] = box[s[15]];
    s[15] = box[t];
}

inline void MixColumns(uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        const uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        col[0] = a0 ^ all ^ Xtime(a0 ^ a1);
        col[1] = a1 ^ all ^ Xtime(a1 ^ a2);
        col[2] = a2 ^ all ^ Xtime(a2 ^ a3);
        col[3] = a3 ^ all ^ Xtime(a3 ^ a0);
    }
}

inline void InvMixColumns(uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        // Pre-multiplying by {04}x^2 + {05} turns the inverse into a plain MixColumns.
        const uint8_t u = Xtime(Xtime(col[0] ^ col[2]));
        const uint8_t v = Xtime(Xtime(col[1] ^ col[3]));
        col[0] ^= u;
        col[1] ^= v;
        col[2] ^= u;
        col[3] ^= v;
    }
    MixColumns(s);
}

}  // namespace

void EncryptBlock(const DotNet::AesKeySchedule& schedule, const uint8_t* input, uint8_t* output) {
    uint8_t state[16];
    std::memcpy(state, input, 16);
    const int nr = schedule.rounds;
    AddRoundKey(state, schedule.roundKeys);
    for (int round = 1; round < nr; ++round) {
        SubBytesShiftRows(state);
        MixColumns(state);
        AddRoundKey(state, schedule.roundKeys + 16 * round);
    }
    SubBytesShiftRows(state);
    AddRoundKey(state, schedule.roundKeys + 16 * nr);
    std::memcpy(output, state, 16);
}

void DecryptBlock(const DotNet::AesKeySchedule& schedule, const uint8_t* input, uint8_t* output) {
    uint8_t state[16];
    std::memcpy(state, input, 16);
    const int nr = schedule.rounds;
    AddRoundKey(state, schedule.roundKeys + 16 * nr);
    for (int round = nr - 1; round >= 1; --round) {
        InvShiftRowsSubBytes(state);
        AddRoundKey(state, schedule.roundKeys + 16 * round);
        InvMixColumns(state);
    }
    InvShiftRowsSubBytes(state);
    AddRoundKey(state, schedule.roundKeys);
    std::memcpy(output, state, 16);
}

}  // namespace Veltrane::CryptoTests::AesOracle
