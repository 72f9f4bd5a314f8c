#include "parsing/LzmaDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/Exception.h"
#include "parsing/SwfReadException.h"

namespace Veltrane::Parsing {

namespace LzmaDecodeDetail {

constexpr int kStates = 12;
constexpr int kPosStatesMax = 16;
constexpr std::uint32_t kTop = 1u << 24;

struct LengthProbs {
    std::uint16_t choice;
    std::uint16_t choice2;
    std::uint16_t low[kPosStatesMax][8];
    std::uint16_t mid[kPosStatesMax][8];
    std::uint16_t high[256];
};

struct Probs {
    std::uint16_t isMatch[kStates][kPosStatesMax];
    std::uint16_t isRep[kStates];
    std::uint16_t isRepG0[kStates];
    std::uint16_t isRepG1[kStates];
    std::uint16_t isRepG2[kStates];
    std::uint16_t isRep0Long[kStates][kPosStatesMax];
    std::uint16_t posSlot[4][64];
    std::uint16_t specPos[114];
    std::uint16_t align[16];
    LengthProbs matchLength;
    LengthProbs repLength;
};

[[noreturn]] [[gnu::noinline]] [[gnu::cold]] void ThrowPastArray() { throw IndexOutOfRangeException(); }

class Decoder {
public:
    Decoder(const std::uint8_t* input, std::int64_t position, std::int64_t readEnd, std::int64_t rangeEnd)
        : input_(input), position_(position), readEnd_(readEnd), rangeEnd_(rangeEnd) {}

    // Everything the decoding loop calls is forced inline: a call would keep the
    // range and code in memory, where every output byte store may alias them.
    [[gnu::always_inline]] std::uint8_t NextByte() {
        if (position_ < readEnd_) return input_[position_++];
        if (readEnd_ < rangeEnd_) ThrowPastArray();
        ++overrun_;
        return 0;
    }

    void Init() {
        NextByte();
        for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | NextByte();
        range_ = 0xFFFFFFFFu;
    }

    [[gnu::always_inline]] std::uint32_t Bit(std::uint16_t& prob) {
        const std::uint32_t bound = (range_ >> 11) * prob;
        std::uint32_t bit;
        if (code_ < bound) {
            range_ = bound;
            prob = static_cast<std::uint16_t>(prob + ((2048 - prob) >> 5));
            bit = 0;
        } else {
            range_ -= bound;
            code_ -= bound;
            prob = static_cast<std::uint16_t>(prob - (prob >> 5));
            bit = 1;
        }
        if (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | NextByte();
        }
        return bit;
    }

    [[gnu::always_inline]] std::uint32_t Tree(std::uint16_t* probs, int bits) {
        std::uint32_t m = 1;
        for (int i = 0; i < bits; ++i) m = (m << 1) | Bit(probs[m]);
        return m - (1u << bits);
    }

    [[gnu::always_inline]] std::uint32_t ReverseTree(std::uint16_t* probs, int bits) {
        std::uint32_t m = 1, symbol = 0;
        for (int i = 0; i < bits; ++i) {
            const std::uint32_t bit = Bit(probs[m]);
            m = (m << 1) | bit;
            symbol |= bit << i;
        }
        return symbol;
    }

    [[gnu::always_inline]] std::uint32_t Direct(int bits) {
        std::uint32_t result = 0;
        for (int i = 0; i < bits; ++i) {
            range_ >>= 1;
            const std::uint32_t bit = code_ >= range_ ? 1u : 0u;
            if (bit) code_ -= range_;
            result = (result << 1) | bit;
            if (range_ < kTop) {
                range_ <<= 8;
                code_ = (code_ << 8) | NextByte();
            }
        }
        return result;
    }

    [[gnu::always_inline]] std::uint32_t Length(LengthProbs& p, std::uint32_t posState) {
        if (Bit(p.choice) == 0) return Tree(p.low[posState], 3);
        if (Bit(p.choice2) == 0) return 8 + Tree(p.mid[posState], 3);
        return 16 + Tree(p.high, 8);
    }

    std::int64_t Position() const { return position_; }
    int Overrun() const { return overrun_; }

private:
    const std::uint8_t* input_;
    std::int64_t position_;
    std::int64_t readEnd_;
    std::int64_t rangeEnd_;
    int overrun_ = 0;
    std::uint32_t range_ = 0;
    std::uint32_t code_ = 0;
};

}  // namespace LzmaDecodeDetail

std::vector<std::uint8_t> LzmaDecoder::Decode(const std::uint8_t* properties, std::int32_t propertiesLength,
                                              const std::uint8_t* input, std::int32_t inputArrayLength,
                                              std::int32_t offset, std::int32_t length, std::int32_t outputSize,
                                              DecodeStatus* status) {
    using namespace LzmaDecodeDetail;
    if (status) *status = DecodeStatus{};
    if (!properties || propertiesLength <= 4) throw SwfReadException("LZMA property block is shorter than five bytes.");
    if (outputSize < 0) throw SwfReadException("Negative LZMA output size.");
    if (properties[0] >= 225) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid LZMA properties byte 0x%02X.", properties[0]);
        throw SwfReadException(text);
    }
    if (outputSize == 0) return {};
    if (offset < 0 && length > 0) throw IndexOutOfRangeException();
    if (!input) inputArrayLength = 0;

    const int lc = properties[0] % 9;
    const int lp = (properties[0] / 9) % 5;
    const int pb = properties[0] / 45;
    const std::uint32_t pbMask = (1u << pb) - 1;
    const std::uint32_t lpMask = (1u << lp) - 1;

    const std::int64_t rangeEnd = static_cast<std::int64_t>(offset) + length;
    const std::int64_t readEnd = std::min<std::int64_t>(inputArrayLength, rangeEnd);
    Decoder rc(input, offset, readEnd, rangeEnd);

    auto probs = std::make_unique<Probs>();
    std::fill_n(reinterpret_cast<std::uint16_t*>(probs.get()), sizeof(Probs) / 2, std::uint16_t{1024});
    std::vector<std::uint16_t> literal(static_cast<std::size_t>(0x300) << (lc + lp), std::uint16_t{1024});

    // Grown as bytes arrive, so a declared size never decides the allocation by itself.
    std::vector<std::uint8_t> out;
    const std::int64_t finalSize = outputSize;
    const std::int64_t inputSpan = std::max<std::int64_t>(0, readEnd - offset);
    std::int64_t capacity = std::min<std::int64_t>(finalSize, std::max<std::int64_t>(inputSpan * 8, 1 << 20));
    out.resize(static_cast<std::size_t>(capacity));
    std::uint8_t* o = out.data();
    auto ensure = [&](std::int64_t needed) {
        if (needed <= capacity) return;
        capacity = std::min(finalSize, std::max(capacity * 2, needed));
        out.resize(static_cast<std::size_t>(capacity));
        o = out.data();
    };

    std::int64_t pos = 0;
    std::uint32_t state = 0;
    std::uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    bool endMarker = false;
    bool truncated = false;

    rc.Init();
    while (pos < finalSize && rc.Overrun() <= 4) {
        const std::uint32_t posState = static_cast<std::uint32_t>(pos) & pbMask;
        if (rc.Bit(probs->isMatch[state][posState]) == 0) {
            const std::uint32_t prev = pos > 0 ? o[pos - 1] : 0;
            std::uint16_t* lp16 =
                literal.data() + 0x300 * (((static_cast<std::uint32_t>(pos) & lpMask) << lc) + (prev >> (8 - lc)));
            std::uint32_t symbol = 1;
            if (state < 7) {
                do symbol = (symbol << 1) | rc.Bit(lp16[symbol]);
                while (symbol < 0x100);
            } else {
                if (rep0 >= pos) throw SwfReadException("LZMA stream references data before the start of output.");
                std::uint32_t matchByte = o[pos - rep0 - 1];
                do {
                    const std::uint32_t matchBit = (matchByte >> 7) & 1;
                    matchByte <<= 1;
                    const std::uint32_t bit = rc.Bit(lp16[((1 + matchBit) << 8) + symbol]);
                    symbol = (symbol << 1) | bit;
                    if (matchBit != bit) {
                        while (symbol < 0x100) symbol = (symbol << 1) | rc.Bit(lp16[symbol]);
                        break;
                    }
                } while (symbol < 0x100);
            }
            ensure(pos + 1);
            o[pos++] = static_cast<std::uint8_t>(symbol);
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            continue;
        }
        std::uint32_t len;
        if (rc.Bit(probs->isRep[state]) != 0) {
            if (rc.Bit(probs->isRepG0[state]) == 0) {
                if (rc.Bit(probs->isRep0Long[state][posState]) == 0) {
                    if (rep0 >= pos) throw SwfReadException("LZMA short repeat references data before output start.");
                    state = state < 7 ? 9 : 11;
                    ensure(pos + 1);
                    o[pos] = o[pos - rep0 - 1];
                    ++pos;
                    continue;
                }
            } else {
                std::uint32_t dist;
                if (rc.Bit(probs->isRepG1[state]) == 0) {
                    dist = rep1;
                } else {
                    if (rc.Bit(probs->isRepG2[state]) == 0) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            len = rc.Length(probs->repLength, posState);
            state = state < 7 ? 8 : 11;
        } else {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            len = rc.Length(probs->matchLength, posState);
            state = state < 7 ? 7 : 10;
            const std::uint32_t slot = rc.Tree(probs->posSlot[std::min<std::uint32_t>(len, 3)], 6);
            if (slot < 4) {
                rep0 = slot;
            } else {
                const int direct = static_cast<int>(slot >> 1) - 1;
                std::uint32_t dist = (2 | (slot & 1)) << direct;
                if (slot < 14) {
                    dist += rc.ReverseTree(probs->specPos + dist - slot - 1, direct);
                } else {
                    dist += rc.Direct(direct - 4) << 4;
                    dist += rc.ReverseTree(probs->align, 4);
                }
                rep0 = dist;
            }
            if (rep0 == 0xFFFFFFFFu) {
                endMarker = true;
                break;
            }
        }
        if (rep0 >= pos) {
            throw SwfReadException("LZMA match distance " + std::to_string(rep0) + " exceeds " + std::to_string(pos) +
                                   " decoded bytes.");
        }
        std::int64_t n = static_cast<std::int64_t>(len) + 2;
        if (n > finalSize - pos) {
            n = finalSize - pos;
            truncated = true;
        }
        ensure(pos + n);
        std::uint8_t* dst = o + pos;
        const std::uint8_t* src = dst - rep0 - 1;
        const std::int64_t distance = static_cast<std::int64_t>(rep0) + 1;
        if (distance >= n) {
            std::memcpy(dst, src, static_cast<std::size_t>(n));
        } else if (distance >= 8) {
            std::int64_t k = 0;
            for (; k + 8 <= n; k += 8) std::memcpy(dst + k, src + k, 8);
            for (; k < n; ++k) dst[k] = src[k];
        } else if (distance == 1) {
            std::memset(dst, *src, static_cast<std::size_t>(n));
        } else {
            for (std::int64_t k = 0; k < n; ++k) dst[k] = src[k];
        }
        pos += n;
    }
    out.resize(static_cast<std::size_t>(pos));
    // A declared size larger than the data left most of the first block unused;
    // the result lives as long as the movie, so give the slack back.
    if (out.capacity() - out.size() > (std::size_t{64} << 10)) out.shrink_to_fit();
    if (status) {
        status->consumed = static_cast<std::int32_t>(rc.Position() - offset);
        status->complete = !endMarker && !truncated && pos == finalSize && rc.Overrun() == 0;
    }
    return out;
}

std::vector<std::uint8_t> LzmaDecoder::DecodeToVector(const std::vector<std::uint8_t>& properties,
                                                      std::span<const std::uint8_t> input, std::int32_t offset,
                                                      std::int32_t length, std::int32_t outputSize) {
    return Decode(properties.data(), static_cast<std::int32_t>(properties.size()), input.data(),
                  static_cast<std::int32_t>(input.size()), offset, length, outputSize, nullptr);
}

}  // namespace Veltrane::Parsing
