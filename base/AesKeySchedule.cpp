#include "base/AesKeySchedule.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

#include "base/Exception.h"

namespace Veltrane::DotNet {

uint8_t AesTables::sbox[256];
uint8_t AesTables::inverseSbox[256];

namespace AesDetail {

// A function-local static: the one-time guard's fast path is an inline load,
// where call_once costs a library call on every block.
void EnsureTables() {
    static const bool built = (AesTables::Build(), true);
    (void)built;
}

inline uint8_t Rotl8(uint8_t x, int shift) { return static_cast<uint8_t>((x << shift) | (x >> (8 - shift))); }

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
inline uint8_t Xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ (((x >> 7) & 1) * 0x1B)); }

inline void AddRoundKey(uint8_t* state, const uint8_t* roundKey) {
    for (int i = 0; i < 16; ++i) state[i] ^= roundKey[i];
}

// State byte r + 4c is row r of column c; row r rotates left by r columns.
inline void SubBytesShiftRows(uint8_t* s) {
    const uint8_t* box = AesTables::sbox;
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
    const uint8_t* box = AesTables::inverseSbox;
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

void PortableEncrypt(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output) {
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

void PortableDecrypt(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output) {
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

// libcrypto does the block work (AES-NI where the processor has it). Its
// contexts are costly to key, so each thread keeps the last few keyed
// contexts per direction; the schedule record itself stays a plain value that
// any number of threads may share. The first Nk words of the schedule are the
// key, which is all libcrypto needs.
class CipherCache {
public:
    CipherCache() = default;
    CipherCache(const CipherCache&) = delete;
    CipherCache& operator=(const CipherCache&) = delete;
    ~CipherCache() {
        for (Entry& entry : entries_) EVP_CIPHER_CTX_free(entry.context);
    }

    // A context keyed for the schedule, or null when libcrypto cannot take it
    // (no key set, or libcrypto failed); the caller then uses the portable code.
    EVP_CIPHER_CTX* Find(const AesKeySchedule& schedule, bool encrypt) {
        const int nr = schedule.rounds;
        if (nr != 10 && nr != 12 && nr != 14) return nullptr;
        const size_t keyLength = static_cast<size_t>(nr - 6) * 4;
        for (Entry& entry : entries_) {
            if (entry.context != nullptr && entry.rounds == nr && entry.encrypt == encrypt &&
                SameKey(entry.key, schedule.roundKeys, keyLength)) {
                return entry.context;
            }
        }
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % kEntries;
        if (entry.context == nullptr) entry.context = EVP_CIPHER_CTX_new();
        if (entry.context == nullptr) return nullptr;
        entry.rounds = 0;
        const EVP_CIPHER* cipher = nr == 10 ? EVP_aes_128_ecb() : nr == 12 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
        if (EVP_CipherInit_ex(entry.context, cipher, nullptr, schedule.roundKeys, nullptr, encrypt ? 1 : 0) != 1 ||
            EVP_CIPHER_CTX_set_padding(entry.context, 0) != 1) {
            return nullptr;
        }
        std::memcpy(entry.key, schedule.roundKeys, keyLength);
        entry.rounds = nr;
        entry.encrypt = encrypt;
        return entry.context;
    }

private:
    // Key bytes equal, compared eight at a time (16, 24 or 32 of them).
    static bool SameKey(const uint8_t* a, const uint8_t* b, size_t length) {
        uint64_t difference = 0;
        for (size_t i = 0; i < length; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            difference |= x ^ y;
        }
        return difference == 0;
    }

    // RTMFP alternates a few session keys per direction; more entries would
    // only lengthen the search.
    static constexpr size_t kEntries = 4;
    struct Entry {
        EVP_CIPHER_CTX* context = nullptr;
        int32_t rounds = 0;
        bool encrypt = false;
        uint8_t key[32] = {};
    };
    Entry entries_[kEntries];
    size_t next_ = 0;
};

CipherCache& ThreadCipherCache() {
    thread_local CipherCache cache;
    return cache;
}

// ECB over whole blocks; false when libcrypto could not do it.
bool CryptBlocks(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output, size_t blocks, bool encrypt) {
    EVP_CIPHER_CTX* context = ThreadCipherCache().Find(schedule, encrypt);
    if (context == nullptr) return false;
    // EVP takes an int length: whole chunks of at most 2^30 bytes.
    constexpr size_t kChunkBlocks = size_t{1} << 26;
    while (blocks > 0) {
        const size_t take = blocks < kChunkBlocks ? blocks : kChunkBlocks;
        int written = 0;
        if (EVP_CipherUpdate(context, output, &written, input, static_cast<int>(take * 16)) != 1 ||
            written != static_cast<int>(take * 16)) {
            return false;
        }
        input += take * 16;
        output += take * 16;
        blocks -= take;
    }
    return true;
}

}  // namespace AesDetail

void AesTables::Build() {
    using AesDetail::Rotl8;
    uint8_t p = 1, q = 1;
    do {
        // p walks the multiplicative group by powers of 3, q by powers of 3^-1.
        p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0x00));
        q ^= static_cast<uint8_t>(q << 1);
        q ^= static_cast<uint8_t>(q << 2);
        q ^= static_cast<uint8_t>(q << 4);
        if (q & 0x80) q ^= 0x09;
        const uint8_t value = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
        sbox[p] = value;
    } while (p != 1);
    sbox[0] = 0x63;
    for (int i = 0; i < 256; ++i) inverseSbox[sbox[i]] = static_cast<uint8_t>(i);
}

void AesKeySchedule::Init(AesKeySchedule& schedule, const uint8_t* key, size_t length) {
    schedule = AesKeySchedule{};
    if (length != 16 && length != 24 && length != 32) {
        throw CryptographicException("Specified key is not a valid size for this algorithm.");
    }
    AesDetail::EnsureTables();
    const int nk = static_cast<int>(length / 4);
    const int nr = nk + 6;
    const int totalWords = 4 * (nr + 1);
    uint8_t* w = schedule.roundKeys;
    std::memcpy(w, key, length);
    uint8_t roundConstant = 0x01;
    for (int i = nk; i < totalWords; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, w + 4 * (i - 1), 4);
        if (i % nk == 0) {
            const uint8_t first = temp[0];
            temp[0] = static_cast<uint8_t>(AesTables::sbox[temp[1]] ^ roundConstant);
            temp[1] = AesTables::sbox[temp[2]];
            temp[2] = AesTables::sbox[temp[3]];
            temp[3] = AesTables::sbox[first];
            roundConstant = AesDetail::Xtime(roundConstant);
        } else if (nk == 8 && i % nk == 4) {
            for (uint8_t& b : temp) b = AesTables::sbox[b];
        }
        for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<uint8_t>(w[4 * (i - nk) + j] ^ temp[j]);
    }
    schedule.rounds = nr;
}

void AesKeySchedule::EncryptBlock(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output) {
    EncryptBlocks(schedule, input, output, 1);
}

void AesKeySchedule::DecryptBlock(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output) {
    DecryptBlocks(schedule, input, output, 1);
}

void AesKeySchedule::EncryptBlocks(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output,
                                   size_t blocks) {
    AesDetail::EnsureTables();
    if (AesDetail::CryptBlocks(schedule, input, output, blocks, true)) return;
    for (size_t i = 0; i < blocks; ++i) AesDetail::PortableEncrypt(schedule, input + 16 * i, output + 16 * i);
}

void AesKeySchedule::DecryptBlocks(const AesKeySchedule& schedule, const uint8_t* input, uint8_t* output,
                                   size_t blocks) {
    AesDetail::EnsureTables();
    if (AesDetail::CryptBlocks(schedule, input, output, blocks, false)) return;
    for (size_t i = 0; i < blocks; ++i) AesDetail::PortableDecrypt(schedule, input + 16 * i, output + 16 * i);
}

}  // namespace Veltrane::DotNet
