#include "parsing/ZlibDeflate.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Exception.h"
#include "parsing/DeflateTables.h"

namespace Veltrane::Parsing {

namespace DeflateDetail {

using DeflateTables::kDistanceBase;
using DeflateTables::kDistanceExtra;
using DeflateTables::kLengthBase;
using DeflateTables::kLengthExtra;
constexpr int kWindow = 32768;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;

// Matching effort, tuned like zlib's fast levels: a short chain walk, an early
// stop at a match long enough, and no hashing inside long matches (a run or a
// long repeat is found again from its first positions). Against zlib's level
// 1 this runs as fast, and on text and mixed content its output is smaller
// even in the fixed code, since the walk finds more and longer matches than
// zlib's four candidates. (Random bytes and long runs cost more in the fixed
// code than in zlib's dynamic and stored blocks.)
constexpr int kMaxCandidates = 24;
// After a match this long, only a quarter of the candidates are examined.
constexpr int kGoodLength = 32;
// A match this long ends the search.
constexpr int kNiceLength = 64;
// Matches up to this long have all their positions hashed; longer ones only
// their first and last ones.
constexpr int kMaxInsertLength = 16;
// Matches shorter than this are checked against the next position's (0:
// never; greedy, as zlib's fast levels, costs less for the same size here).
constexpr int kLazyLength = 0;

inline std::uint32_t ReverseBits(std::uint32_t code, int length) {
    std::uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// The fixed-code words of RFC 1951, bit-reversed for the LSB-first writer:
// every literal, every match length (symbol and extra bits in one word) and
// every distance (5-bit symbol and extra bits).
struct FixedCodeTables {
    std::uint32_t literalBits[256];
    std::uint8_t literalLength[256];
    std::uint32_t lengthBits[kMaxMatch + 1];
    std::uint8_t lengthLength[kMaxMatch + 1];
    std::uint32_t endOfBlockBits;
    std::uint8_t endOfBlockLength;
    // Distance symbol of d - 1 below 256, else of 256 + ((d - 1) >> 7).
    std::uint8_t distanceSymbol[512];
    std::uint32_t distanceBits[30];

    static void Symbol(int symbol, std::uint32_t& bits, std::uint8_t& length) {
        if (symbol < 144)
            bits = ReverseBits(0x30 + symbol, length = 8);
        else if (symbol < 256)
            bits = ReverseBits(0x190 + symbol - 144, length = 9);
        else if (symbol < 280)
            bits = ReverseBits(symbol - 256, length = 7);
        else
            bits = ReverseBits(0xC0 + symbol - 280, length = 8);
    }

    FixedCodeTables() {
        for (int i = 0; i < 256; ++i) Symbol(i, literalBits[i], literalLength[i]);
        Symbol(256, endOfBlockBits, endOfBlockLength);
        lengthBits[0] = lengthBits[1] = lengthBits[2] = 0;
        lengthLength[0] = lengthLength[1] = lengthLength[2] = 0;
        for (int length = 3; length <= kMaxMatch; ++length) {
            int li = 28;
            while (kLengthBase[li] > length) --li;
            std::uint32_t bits;
            std::uint8_t codeLength;
            Symbol(257 + li, bits, codeLength);
            lengthBits[length] = bits | static_cast<std::uint32_t>(length - kLengthBase[li]) << codeLength;
            lengthLength[length] = static_cast<std::uint8_t>(codeLength + kLengthExtra[li]);
        }
        for (int i = 0; i < 30; ++i) distanceBits[i] = ReverseBits(static_cast<std::uint32_t>(i), 5);
        for (int i = 0; i < 512; ++i) {
            const int distance = i < 256 ? i + 1 : ((i - 256) << 7) + 1;
            int di = 29;
            while (kDistanceBase[di] > distance) --di;
            distanceSymbol[i] = static_cast<std::uint8_t>(di);
        }
    }

    int DistanceSymbol(int distance) const {
        const int d = distance - 1;
        return d < 256 ? distanceSymbol[d] : distanceSymbol[256 + (d >> 7)];
    }
};

const FixedCodeTables& FixedCodes() {
    static const FixedCodeTables tables;
    return tables;
}

// Equal leading bytes of |a| and |b|, at most |maxLength|; eight at a time.
inline int MatchLength(const std::uint8_t* a, const std::uint8_t* b, int maxLength) {
    int length = 0;
    while (length + 8 <= maxLength) {
        std::uint64_t x, y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y) return length + (__builtin_ctzll(x ^ y) >> 3);  // little-endian hosts
        length += 8;
    }
    while (length < maxLength && a[length] == b[length]) ++length;
    return length;
}

}  // namespace DeflateDetail

// Bits LSB first into a growing vector, 32 at a time.
class DeflateBitWriter {
public:
    explicit DeflateBitWriter(std::size_t initialSize) : bytes_(std::max<std::size_t>(initialSize, 64)) {}

    // At most 32 bits of |value|; room for them must be ensured.
    void PutBits(std::uint32_t value, int count) {
        bitBuffer_ |= static_cast<std::uint64_t>(value) << bitCount_;
        bitCount_ += count;
        if (bitCount_ >= 32) {
            const std::uint32_t word = static_cast<std::uint32_t>(bitBuffer_);
            std::uint8_t* out = bytes_.data() + position_;
            out[0] = static_cast<std::uint8_t>(word);
            out[1] = static_cast<std::uint8_t>(word >> 8);
            out[2] = static_cast<std::uint8_t>(word >> 16);
            out[3] = static_cast<std::uint8_t>(word >> 24);
            position_ += 4;
            bitBuffer_ >>= 32;
            bitCount_ -= 32;
        }
    }

    // Room for the next 64 bits.
    void Reserve() {
        if (position_ + 16 > bytes_.size()) bytes_.resize(bytes_.size() * 2);
    }

    void Flush() {
        Reserve();
        while (bitCount_ > 0) {
            bytes_[position_++] = static_cast<std::uint8_t>(bitBuffer_);
            bitBuffer_ >>= 8;
            bitCount_ -= 8;
        }
        bitBuffer_ = 0;
        bitCount_ = 0;
    }

    std::vector<std::uint8_t> Take() {
        bytes_.resize(position_);
        bytes_.shrink_to_fit();
        return std::move(bytes_);
    }
    // Whole bytes so far, counting a partial last byte.
    std::size_t Size() const { return position_ + static_cast<std::size_t>((bitCount_ + 7) / 8); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

namespace DeflateDetail {

std::vector<std::uint8_t> StoredBlocks(const std::uint8_t* input, std::int32_t offset, std::int32_t count) {
    const std::int64_t blocks = std::max<std::int64_t>(1, (static_cast<std::int64_t>(count) + 65534) / 65535);
    const std::int64_t size = count + blocks * 5;
    if (size > 0x7FFFFFFF) throw OverflowException();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    std::size_t w = 0;
    std::int64_t left = count;
    const std::uint8_t* p = input + offset;
    for (std::int64_t b = 0; b < blocks; ++b) {
        const std::uint32_t len = static_cast<std::uint32_t>(std::min<std::int64_t>(left, 65535));
        out[w++] = b == blocks - 1 ? 1 : 0;
        out[w++] = static_cast<std::uint8_t>(len);
        out[w++] = static_cast<std::uint8_t>(len >> 8);
        out[w++] = static_cast<std::uint8_t>(~len);
        out[w++] = static_cast<std::uint8_t>((~len) >> 8);
        if (len > 0) std::memcpy(out.data() + w, p, len);
        w += len;
        p += len;
        left -= len;
    }
    return out;
}

}  // namespace DeflateDetail

std::vector<std::uint8_t> ZlibDeflate::Deflate(const std::uint8_t* input, std::int32_t offset, std::int32_t count) {
    using namespace DeflateDetail;
    const FixedCodeTables& codes = FixedCodes();
    DeflateBitWriter writer(static_cast<std::size_t>(count) / 2 + 64);
    writer.PutBits(3, 3);  // final block, fixed codes
    if (count > 0) {
        auto head = std::make_unique<std::int32_t[]>(std::size_t{1} << kHashBits);
        auto chain = std::make_unique<std::int32_t[]>(kWindow);
        std::fill_n(head.get(), std::size_t{1} << kHashBits, -1);
        const std::uint8_t* const data = input;
        const std::int32_t end = offset + count;
        // Multiplicative hash of three bytes: fewer unrelated candidates on a
        // chain than shifted exclusive-or.
        auto hashAt = [data](std::int32_t k) {
            const std::uint32_t v =
                data[k] | static_cast<std::uint32_t>(data[k + 1]) << 8 | static_cast<std::uint32_t>(data[k + 2]) << 16;
            return static_cast<int>((v * 0x9E3779B1u) >> (32 - kHashBits));
        };
        auto insert = [&](std::int32_t k, int h) {
            chain[(k - offset) & (kWindow - 1)] = head[h];
            head[h] = k;
        };
        // Longest match at q among the newest candidates of its hash chain (of
        // equal lengths the nearer); 0 when none reaches 3.
        auto search = [&](std::int32_t q, int h, std::int32_t& distance) {
            const int maxLength = std::min(end - q, kMaxMatch);
            const int nice = std::min(maxLength, kNiceLength);
            int best = 2;
            int limit = kMaxCandidates;
            std::int32_t c = head[h];
            for (int examined = 0; c != -1 && q - c <= kWindow && examined < limit; ++examined) {
                if (data[c + best] == data[q + best]) {
                    const int length = MatchLength(data + c, data + q, maxLength);
                    if (length > best) {
                        best = length;
                        distance = q - c;
                        if (best >= nice) break;
                        // A good match already: look at fewer of the older candidates.
                        if (best >= kGoodLength) limit = kMaxCandidates / 4;
                    }
                }
                const std::int32_t next = chain[(c - offset) & (kWindow - 1)];
                if (next >= c) break;
                c = next;
            }
            return best >= 3 ? best : 0;
        };
        auto literal = [&](std::int32_t q) {
            writer.Reserve();
            writer.PutBits(codes.literalBits[data[q]], codes.literalLength[data[q]]);
        };
        // Writes a match at q (q itself already hashed) and hashes the positions
        // it covers; returns the position after it.
        auto match = [&](std::int32_t q, int length, std::int32_t distance) {
            writer.Reserve();
            const int di = codes.DistanceSymbol(distance);
            writer.PutBits(codes.lengthBits[length], codes.lengthLength[length]);
            writer.PutBits(codes.distanceBits[di] | static_cast<std::uint32_t>(distance - kDistanceBase[di]) << 5,
                           5 + kDistanceExtra[di]);
            const std::int32_t matchEnd = q + length;
            const std::int32_t lastHashed = std::min(matchEnd - 1, end - 3);
            std::int32_t k = length <= kMaxInsertLength ? q + 1 : std::max(q + 1, lastHashed - 2);
            for (; k <= lastHashed; ++k) insert(k, hashAt(k));
            return matchEnd;
        };
        std::int32_t p = offset;
        while (p < end) {
            if (end - p < 3) {
                literal(p++);
                continue;
            }
            const int h = hashAt(p);
            std::int32_t distance = 0;
            const int length = search(p, h, distance);
            insert(p, h);
            if (length == 0) {
                literal(p++);
                continue;
            }
            // One step of lazy matching: a longer match at the next position wins
            // over this one, which then becomes a literal.
            if (kLazyLength > 0 && length < kLazyLength && end - (p + 1) >= 3) {
                const int nextHash = hashAt(p + 1);
                std::int32_t nextDistance = 0;
                const int nextLength = search(p + 1, nextHash, nextDistance);
                if (nextLength > length) {
                    literal(p);
                    insert(p + 1, nextHash);
                    p = match(p + 1, nextLength, nextDistance);
                    continue;
                }
            }
            p = match(p, length, distance);
        }
    }
    writer.Reserve();
    writer.PutBits(codes.endOfBlockBits, codes.endOfBlockLength);
    writer.Flush();
    const std::int64_t storedEstimate = static_cast<std::int64_t>(count) + (count / 65535) * 5 + 5;
    if (storedEstimate < static_cast<std::int64_t>(writer.Size())) return StoredBlocks(input, offset, count);
    return writer.Take();
}

std::vector<std::uint8_t> ZlibDeflate::DeflateVector(const std::vector<std::uint8_t>& input, std::int32_t offset,
                                                     std::int32_t count) {
    if (offset < 0 || count < 0 || static_cast<std::int64_t>(offset) + count > static_cast<std::int64_t>(input.size()))
        throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
    return Deflate(input.data(), offset, count);
}

}  // namespace Veltrane::Parsing
