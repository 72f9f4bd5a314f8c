#include "parsing/LzmaEncoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Exception.h"

namespace Veltrane::Parsing {

namespace LzmaEncodeDetail {

constexpr std::uint32_t kTop = 1u << 24;
constexpr std::int32_t kMaxMatch = 273;
constexpr std::int32_t kDictionary = 0x100000;
constexpr int kMaxCandidates = 48;

class RangeEncoder {
public:
    explicit RangeEncoder(std::vector<std::uint8_t>& out) : out_(out) {}

    void Bit(std::uint16_t& prob, std::uint32_t bit) {
        const std::uint32_t bound = (range_ >> 11) * prob;
        if (bit == 0) {
            range_ = bound;
            prob = static_cast<std::uint16_t>(prob + ((2048 - prob) >> 5));
        } else {
            low_ += bound;
            range_ -= bound;
            prob = static_cast<std::uint16_t>(prob - (prob >> 5));
        }
        while (range_ < kTop) {
            range_ <<= 8;
            ShiftLow();
        }
    }

    void Direct(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            range_ >>= 1;
            if ((value >> i) & 1) low_ += range_;
            while (range_ < kTop) {
                range_ <<= 8;
                ShiftLow();
            }
        }
    }

    void Tree(std::uint16_t* probs, int bits, std::uint32_t value) {
        std::uint32_t m = 1;
        for (int i = bits - 1; i >= 0; --i) {
            const std::uint32_t bit = (value >> i) & 1;
            Bit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }

    void ReverseTree(std::uint16_t* probs, int bits, std::uint32_t value) {
        std::uint32_t m = 1;
        for (int i = 0; i < bits; ++i) {
            const std::uint32_t bit = value & 1;
            value >>= 1;
            Bit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }

    void ShiftLow() {
        if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const std::uint8_t carry = static_cast<std::uint8_t>(low_ >> 32);
            std::uint8_t temp = cache_;
            do {
                out_.push_back(static_cast<std::uint8_t>(temp + carry));
                temp = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = static_cast<std::uint8_t>(static_cast<std::uint32_t>(low_) >> 24);
        }
        ++cacheSize_;
        low_ = static_cast<std::uint64_t>(static_cast<std::uint32_t>(low_) << 8);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    std::uint8_t cache_ = 0;
    std::uint64_t cacheSize_ = 1;
};

struct LengthProbs {
    std::uint16_t choice = 1024;
    std::uint16_t choice2 = 1024;
    std::uint16_t low[16][8];
    std::uint16_t mid[16][8];
    std::uint16_t high[256];
};

struct Probs {
    std::uint16_t isMatch[12][16];
    std::uint16_t isRep[12];
    std::uint16_t literal[0x300 * 8];
    std::uint16_t posSlot[4][64];
    std::uint16_t specPos[114];
    std::uint16_t align[16];
    LengthProbs length;
};

std::uint32_t PosSlot(std::uint32_t distance) {
    if (distance < 4) return distance;
    int high = 31;
    while (((distance >> high) & 1) == 0) --high;
    return static_cast<std::uint32_t>(2 * high) + ((distance >> (high - 1)) & 1);
}

}  // namespace LzmaEncodeDetail

std::vector<std::uint8_t> LzmaEncoder::Encode(const std::uint8_t* input, std::int32_t inputLength, std::int32_t offset,
                                              std::int32_t count) {
    using namespace LzmaEncodeDetail;
    if (!input && inputLength != 0) throw ArgumentNullException("input");
    if (offset < 0 || count < 0 || static_cast<std::int64_t>(offset) + count > inputLength)
        throw ArgumentOutOfRangeException(
            "Specified argument was out of the range of valid values. (Parameter 'count')");

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(count) / 2 + 64);
    out.push_back(0x5D);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(kDictionary >> (8 * i)));
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(count) >> (8 * i)));

    const std::uint8_t* const data = count > 0 ? input + offset : nullptr;
    auto probs = std::make_unique<Probs>();
    std::fill_n(reinterpret_cast<std::uint16_t*>(probs.get()), sizeof(Probs) / 2, std::uint16_t{1024});
    RangeEncoder rc(out);

    const std::int32_t chainSize = std::min(std::max(count, 1), kDictionary);
    auto head = std::make_unique<std::int32_t[]>(65536);
    std::fill_n(head.get(), 65536, -1);
    auto chain = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(chainSize));  // zeroed
    auto hashAt = [data](std::int32_t e) {
        const std::uint32_t b0 = data[e], b1 = data[e + 1], b2 = data[e + 2];
        return (b0 << 8) ^ (b1 << 4) ^ ((b2 << 11) & 0xFFFF) ^ b2;
    };
    auto insert = [&](std::int32_t position) {
        const std::uint32_t h = hashAt(position);
        chain[position % chainSize] = head[h];
        head[h] = position;
    };

    std::uint32_t state = 0;
    std::uint32_t rep0 = 0;
    std::int32_t e = 0;
    while (e < count) {
        std::int32_t bestLength = 0;
        std::int32_t bestDistance = 0;
        if (e <= count - 3) {
            std::int32_t candidate = head[hashAt(e)];
            const std::int32_t maxLength = std::min(count - e, kMaxMatch);
            int examined = 0;
            while (candidate >= 0) {
                const std::int32_t d = e - candidate;
                if (d < 1 || d > kDictionary) break;
                std::int32_t length = 0;
                while (length + 8 <= maxLength) {
                    std::uint64_t x, y;
                    std::memcpy(&x, data + candidate + length, 8);
                    std::memcpy(&y, data + e + length, 8);
                    if (x != y) break;
                    length += 8;
                }
                while (length < maxLength && data[candidate + length] == data[e + length]) ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = d;
                    if (length >= maxLength) break;
                }
                if (++examined >= kMaxCandidates) break;
                const std::int32_t next = chain[candidate % chainSize];
                if (next >= candidate || next < 0) break;
                candidate = next;
            }
        }
        const std::uint32_t posState = static_cast<std::uint32_t>(e) & 3;
        if (bestLength >= 3) {
            rc.Bit(probs->isMatch[state][posState], 1);
            rc.Bit(probs->isRep[state], 0);
            const std::uint32_t l = static_cast<std::uint32_t>(bestLength - 2);
            LengthProbs& lp = probs->length;
            if (l < 8) {
                rc.Bit(lp.choice, 0);
                rc.Tree(lp.low[posState], 3, l);
            } else if (l < 16) {
                rc.Bit(lp.choice, 1);
                rc.Bit(lp.choice2, 0);
                rc.Tree(lp.mid[posState], 3, l - 8);
            } else {
                rc.Bit(lp.choice, 1);
                rc.Bit(lp.choice2, 1);
                rc.Tree(lp.high, 8, l - 16);
            }
            state = state < 7 ? 7 : 10;
            const std::uint32_t distance = static_cast<std::uint32_t>(bestDistance - 1);
            const std::uint32_t slot = PosSlot(distance);
            rc.Tree(probs->posSlot[std::min<std::uint32_t>(l, 3)], 6, slot);
            if (slot >= 4) {
                const int footer = static_cast<int>(slot >> 1) - 1;
                const std::uint32_t base = (2 | (slot & 1)) << footer;
                const std::uint32_t reduced = distance - base;
                if (slot < 14) {
                    rc.ReverseTree(probs->specPos + base - slot - 1, footer, reduced);
                } else {
                    rc.Direct(reduced >> 4, footer - 4);
                    rc.ReverseTree(probs->align, 4, reduced & 15);
                }
            }
            rep0 = distance;
            for (std::int32_t k = e; k < e + bestLength; ++k) {
                if (k <= count - 3) insert(k);
            }
            e += bestLength;
        } else {
            rc.Bit(probs->isMatch[state][posState], 0);
            const std::uint32_t previous = e > 0 ? data[e - 1] : 0;
            std::uint16_t* lit = probs->literal + 0x300 * (previous >> 5);
            const std::uint32_t symbol = data[e];
            if (state < 7) {
                rc.Tree(lit, 8, symbol);
            } else {
                const std::uint32_t matchByte = data[e - static_cast<std::int32_t>(rep0) - 1];
                std::uint32_t context = 1;
                bool same = true;
                for (int i = 7; i >= 0; --i) {
                    const std::uint32_t bit = (symbol >> i) & 1;
                    std::uint32_t index = context;
                    if (same) {
                        const std::uint32_t matchBit = (matchByte >> i) & 1;
                        index += (1 + matchBit) << 8;
                        same = matchBit == bit;
                    }
                    rc.Bit(lit[index], bit);
                    context = (context << 1) | bit;
                }
            }
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            if (e <= count - 3) insert(e);
            ++e;
        }
    }
    for (int i = 0; i < 5; ++i) rc.ShiftLow();
    return out;
}

std::vector<std::uint8_t> LzmaEncoder::EncodeToVector(std::span<const std::uint8_t> input, std::int32_t offset,
                                                      std::int32_t count) {
    return Encode(input.data(), static_cast<std::int32_t>(input.size()), offset, count);
}

}  // namespace Veltrane::Parsing
