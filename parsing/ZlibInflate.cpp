#include "parsing/ZlibInflate.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "parsing/DeflateTables.h"

namespace Veltrane::Parsing {

// Thrown by the decoding steps and turned into result codes by the block loop.
struct LimitException {};
struct TruncatedException {};
struct CorruptException {};

namespace InflateDetail {

using DeflateTables::kDistanceBase;
using DeflateTables::kDistanceExtra;
using DeflateTables::kLengthBase;
using DeflateTables::kLengthExtra;
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr int kFastBits = 10;
constexpr std::int64_t kGrowthBound = 0x7FFFFFC0;

inline std::uint32_t Reverse10(std::uint32_t v) {
    std::uint32_t r = 0;
    for (int i = 0; i < kFastBits; ++i) {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian hosts only
}

}  // namespace InflateDetail

struct InflateHuffmanTable {
    std::int16_t counts[16];
    std::uint16_t symbols[288];
    // symbol << 4 | length for codes of 1-10 bits, indexed by the next 10 input bits.
    std::uint32_t fast[1 << InflateDetail::kFastBits];
    // Canonical walk state after length 10 (first code and symbol index of length 11).
    std::int32_t first11;
    std::int32_t index11;

    // 0 complete (or empty), positive incomplete, negative over-subscribed.
    int Build(const std::uint8_t* lengths, int n) {
        std::memset(counts, 0, sizeof counts);
        for (int i = 0; i < n; ++i) ++counts[lengths[i]];
        std::memset(fast, 0, sizeof fast);
        first11 = 0;
        index11 = 0;
        if (counts[0] == n) return 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left <<= 1;
            left -= counts[len];
            if (left < 0) return left;
        }
        int offsets[16];
        offsets[1] = 0;
        for (int len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + counts[len];
        for (int s = 0; s < n; ++s) {
            if (lengths[s] != 0) symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
        }
        int nextCode[16];
        int code = 0;
        // RFC 1951 3.2.2 with bl_count[0] = 0: next_code[1] = 0.
        code = 0;
        for (int len = 1; len <= 15; ++len) {
            nextCode[len] = code;
            code = (code + counts[len]) << 1;
        }
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (len == 0) continue;
            const int c = nextCode[len]++;
            if (len > InflateDetail::kFastBits) continue;
            int reversed = 0;
            for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1) << (len - 1 - i);
            for (int j = reversed; j < (1 << InflateDetail::kFastBits); j += 1 << len)
                fast[j] = (static_cast<std::uint32_t>(s) << 4) | static_cast<std::uint32_t>(len);
        }
        int first = 0, index = 0;
        for (int len = 1; len <= InflateDetail::kFastBits; ++len) {
            index += counts[len];
            first += counts[len];
            first <<= 1;
        }
        first11 = first;
        index11 = index;
        return left;
    }
};

namespace InflateDetail {

struct FixedTables {
    InflateHuffmanTable literal;
    InflateHuffmanTable distance;
    FixedTables() {
        std::uint8_t lengths[288];
        for (int i = 0; i < 144; ++i) lengths[i] = 8;
        for (int i = 144; i < 256; ++i) lengths[i] = 9;
        for (int i = 256; i < 280; ++i) lengths[i] = 7;
        for (int i = 280; i < 288; ++i) lengths[i] = 8;
        literal.Build(lengths, 288);
        std::uint8_t distances[30];
        std::fill(distances, distances + 30, 5);
        distance.Build(distances, 30);
    }
};

const FixedTables& Fixed() {
    static const FixedTables tables;
    return tables;
}

struct DynamicTables {
    InflateHuffmanTable codeLength;
    InflateHuffmanTable literal;
    InflateHuffmanTable distance;
};

}  // namespace InflateDetail

struct InflateState {
    const std::uint8_t* in = nullptr;
    const std::uint8_t* inEnd = nullptr;
    std::uint64_t bitBuffer = 0;
    std::uint32_t bitCount = 0;

    std::vector<std::uint8_t>* vector = nullptr;
    std::uint8_t* out = nullptr;
    std::int64_t capacity = 0;
    std::int64_t limit = 0;
    std::int64_t position = 0;
    bool growable = false;

    std::unique_ptr<InflateDetail::DynamicTables> tables;
    std::uint8_t lengths[316] = {};

    void Refill() {
        while (bitCount <= 56 && in < inEnd) {
            bitBuffer |= static_cast<std::uint64_t>(*in++) << bitCount;
            bitCount += 8;
        }
    }

    std::uint32_t Bits(std::uint32_t n) {
        if (bitCount < n) {
            Refill();
            if (bitCount < n) throw TruncatedException{};
        }
        const std::uint32_t v = static_cast<std::uint32_t>(bitBuffer & ((std::uint64_t{1} << n) - 1));
        bitBuffer >>= n;
        bitCount -= n;
        return v;
    }

    void ReserveOutput(std::int64_t n) {
        if (position + n <= capacity) return;
        if (!growable) throw CorruptException{};
        const std::int64_t needed = position + n;
        const std::int64_t newCapacity = std::min(std::max(limit, needed), std::max(capacity * 2, needed));
        if (newCapacity >= InflateDetail::kGrowthBound) throw CorruptException{};
        vector->resize(static_cast<std::size_t>(newCapacity));
        out = vector->data();
        capacity = newCapacity;
    }

    // Codes longer than the fast table, walked canonically from length 11; the caller holds >= 15 bits.
    int DecodeLong(const InflateHuffmanTable& t) {
        int code = static_cast<int>(InflateDetail::Reverse10(static_cast<std::uint32_t>(bitBuffer & 1023))) << 1;
        int first = t.first11, index = t.index11;
        for (int len = 11; len <= 15; ++len) {
            code |= static_cast<int>((bitBuffer >> (len - 1)) & 1);
            const int count = t.counts[len];
            if (code - count < first) {
                bitBuffer >>= len;
                bitCount -= static_cast<std::uint32_t>(len);
                return t.symbols[index + (code - first)];
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        throw CorruptException{};
    }

    int Decode(const InflateHuffmanTable& t) {
        if (bitCount <= 14) Refill();
        const std::uint32_t e = t.fast[bitBuffer & 1023];
        if (e != 0) {
            const std::uint32_t len = e & 15;
            if (len > bitCount) throw TruncatedException{};
            bitBuffer >>= len;
            bitCount -= len;
            return static_cast<int>(e >> 4);
        }
        if (bitCount >= 15) return DecodeLong(t);
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            if (static_cast<std::uint32_t>(len) > bitCount) throw TruncatedException{};
            code |= static_cast<int>((bitBuffer >> (len - 1)) & 1);
            const int count = t.counts[len];
            if (code - count < first) {
                bitBuffer >>= len;
                bitCount -= static_cast<std::uint32_t>(len);
                return t.symbols[index + (code - first)];
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        throw CorruptException{};
    }

    void Stored() {
        const std::uint32_t drop = bitCount & 7;
        bitBuffer >>= drop;
        bitCount -= drop;
        in -= bitCount >> 3;
        bitBuffer = 0;
        bitCount = 0;
        if (inEnd - in < 4) throw TruncatedException{};
        const std::uint32_t len = in[0] | (in[1] << 8);
        const std::uint32_t nlen = in[2] | (in[3] << 8);
        in += 4;
        if ((len ^ nlen) != 0xFFFF) throw CorruptException{};
        const std::int64_t inputLeft = inEnd - in;
        const std::int64_t room = limit - position;
        const std::int64_t n = std::min<std::int64_t>({static_cast<std::int64_t>(len), inputLeft, room});
        ReserveOutput(n);
        if (n > 0) std::memcpy(out + position, in, static_cast<std::size_t>(n));
        position += n;
        in += n;
        if (n < static_cast<std::int64_t>(len)) {
            if (inputLeft < room) throw TruncatedException{};
            throw LimitException{};
        }
    }

    void Dynamic(const InflateHuffmanTable*& literal, const InflateHuffmanTable*& distance) {
        const std::uint32_t hlit = Bits(5);
        const std::uint32_t hdist = Bits(5);
        const std::uint32_t hclen = Bits(4);
        if (hlit > 29 || hdist > 29) throw CorruptException{};
        if (!tables) tables = std::make_unique<InflateDetail::DynamicTables>();
        std::uint8_t codeLengths[19] = {};
        for (std::uint32_t i = 0; i < hclen + 4; ++i)
            codeLengths[InflateDetail::kCodeLengthOrder[i]] = static_cast<std::uint8_t>(Bits(3));
        if (tables->codeLength.Build(codeLengths, 19) != 0) throw CorruptException{};
        const int literalCount = static_cast<int>(hlit) + 257;
        const int total = literalCount + static_cast<int>(hdist) + 1;
        int i = 0;
        while (i < total) {
            const int symbol = Decode(tables->codeLength);
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            int repeat;
            if (symbol == 16) {
                if (i == 0) throw CorruptException{};
                value = lengths[i - 1];
                repeat = 3 + static_cast<int>(Bits(2));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(Bits(3));
            } else {
                repeat = 11 + static_cast<int>(Bits(7));
            }
            if (i + repeat > total) throw CorruptException{};
            std::memset(lengths + i, value, static_cast<std::size_t>(repeat));
            i += repeat;
        }
        if (lengths[256] == 0) throw CorruptException{};
        auto acceptable = [](int built, const std::uint8_t* l, int n) {
            if (built < 0) return false;
            if (built == 0) return true;
            int used = 0;
            for (int k = 0; k < n; ++k) used += l[k] != 0;
            return used <= 1;
        };
        if (!acceptable(tables->literal.Build(lengths, literalCount), lengths, literalCount)) throw CorruptException{};
        const int distanceCount = static_cast<int>(hdist) + 1;
        if (!acceptable(tables->distance.Build(lengths + literalCount, distanceCount), lengths + literalCount,
                        distanceCount))
            throw CorruptException{};
        literal = &tables->literal;
        distance = &tables->distance;
    }

    // Careful path: every check, used near the ends of input and output.
    // Returns true at the end of the block.
    bool DecodeOneCareful(const InflateHuffmanTable& literal, const InflateHuffmanTable& distance) {
        const int symbol = Decode(literal);
        if (symbol < 256) {
            if (position >= limit) throw LimitException{};
            ReserveOutput(1);
            out[position++] = static_cast<std::uint8_t>(symbol);
            return false;
        }
        if (symbol == 256) return true;
        if (symbol >= 286) throw CorruptException{};
        const int li = symbol - 257;
        const std::int64_t length = InflateDetail::kLengthBase[li] + Bits(InflateDetail::kLengthExtra[li]);
        const int ds = Decode(distance);
        if (ds >= 30) throw CorruptException{};
        const std::int64_t dist = InflateDetail::kDistanceBase[ds] + Bits(InflateDetail::kDistanceExtra[ds]);
        if (dist > position) throw CorruptException{};
        const std::int64_t n = std::min(length, limit - position);
        ReserveOutput(n);
        std::uint8_t* dst = out + position;
        const std::uint8_t* src = dst - dist;
        for (std::int64_t k = 0; k < n; ++k) dst[k] = src[k];
        position += n;
        if (n < length) throw LimitException{};
        return false;
    }

    void Codes(const InflateHuffmanTable& literal, const InflateHuffmanTable& distance) {
        for (;;) {
            if (FastLoop(literal, distance)) return;
            // Fast loop stopped near an end: one careful step, then try again.
            if (DecodeOneCareful(literal, distance)) return;
        }
    }

    // Returns true at the end of the block; false when too close to an end of input or output.
    bool FastLoop(const InflateHuffmanTable& literal, const InflateHuffmanTable& distance) {
        constexpr std::int64_t kRoom = 266;
        if (inEnd - in < 8) return false;
        if (limit - position < kRoom) return false;
        if (capacity - position < kRoom) {
            if (!growable) return false;
            ReserveOutput(kRoom);
        }
        // Bits above bitCount may hold the true continuation of the input after a
        // word refill; keep them consistent by masking on the way out.
        const std::uint8_t* const inFastEnd = inEnd - 8;
        std::int64_t pos = position;
        std::uint64_t buffer = bitBuffer;
        std::uint32_t count = bitCount;
        const std::uint8_t* p = in;
        std::uint8_t* const o = out;
        const std::int64_t outFastEnd = std::min(capacity, limit) - kRoom;
        bool ended = false;
        try {
            while (p <= inFastEnd && pos <= outFastEnd) {
                if (count < 56) {
                    buffer |= InflateDetail::Load64(p) << count;
                    p += (63 - count) >> 3;
                    count |= 56;
                }
                std::uint32_t e = literal.fast[buffer & 1023];
                int symbol;
                if (e != 0) {
                    buffer >>= (e & 15);
                    count -= (e & 15);
                    symbol = static_cast<int>(e >> 4);
                } else {
                    bitBuffer = buffer;
                    bitCount = count;
                    symbol = DecodeLong(literal);
                    buffer = bitBuffer;
                    count = bitCount;
                }
                if (symbol < 256) {
                    o[pos++] = static_cast<std::uint8_t>(symbol);
                    // A second literal often follows; 56 - 15 bits are still held.
                    e = literal.fast[buffer & 1023];
                    if (e != 0 && (e >> 4) < 256) {
                        buffer >>= (e & 15);
                        count -= (e & 15);
                        o[pos++] = static_cast<std::uint8_t>(e >> 4);
                    }
                    continue;
                }
                if (symbol == 256) {
                    ended = true;
                    break;
                }
                if (symbol >= 286) throw CorruptException{};
                const int li = symbol - 257;
                const std::uint32_t lengthExtra = InflateDetail::kLengthExtra[li];
                const std::int64_t length =
                    InflateDetail::kLengthBase[li] + static_cast<std::int64_t>(buffer & ((1u << lengthExtra) - 1));
                buffer >>= lengthExtra;
                count -= lengthExtra;
                e = distance.fast[buffer & 1023];
                int ds;
                if (e != 0) {
                    buffer >>= (e & 15);
                    count -= (e & 15);
                    ds = static_cast<int>(e >> 4);
                } else {
                    bitBuffer = buffer;
                    bitCount = count;
                    ds = DecodeLong(distance);
                    buffer = bitBuffer;
                    count = bitCount;
                }
                if (ds >= 30) throw CorruptException{};
                const std::uint32_t distanceExtra = InflateDetail::kDistanceExtra[ds];
                const std::int64_t dist =
                    InflateDetail::kDistanceBase[ds] + static_cast<std::int64_t>(buffer & ((1u << distanceExtra) - 1));
                buffer >>= distanceExtra;
                count -= distanceExtra;
                if (dist > pos) throw CorruptException{};
                std::uint8_t* dst = o + pos;
                const std::uint8_t* src = dst - dist;
                if (dist >= 8) {
                    std::uint8_t* const stop = dst + length;
                    do {
                        std::memcpy(dst, src, 8);
                        dst += 8;
                        src += 8;
                    } while (dst < stop);
                } else if (dist == 1) {
                    std::memset(dst, *src, static_cast<std::size_t>(length));
                } else {
                    for (std::int64_t k = 0; k < length; ++k) dst[k] = src[k];
                }
                pos += length;
            }
        } catch (...) {
            position = pos;
            in = p;
            bitBuffer = count < 64 ? buffer & ((std::uint64_t{1} << count) - 1) : buffer;
            bitCount = count;
            throw;
        }
        position = pos;
        in = p;
        bitBuffer = count < 64 ? buffer & ((std::uint64_t{1} << count) - 1) : buffer;
        bitCount = count;
        return ended;
    }

    InflateResult Run() {
        try {
            bool final = false;
            do {
                final = Bits(1) != 0;
                const std::uint32_t type = Bits(2);
                if (type == 0) {
                    Stored();
                } else if (type == 1) {
                    const auto& fixed = InflateDetail::Fixed();
                    Codes(fixed.literal, fixed.distance);
                } else if (type == 2) {
                    const InflateHuffmanTable* literal = nullptr;
                    const InflateHuffmanTable* distance = nullptr;
                    Dynamic(literal, distance);
                    Codes(*literal, *distance);
                } else {
                    throw CorruptException{};
                }
            } while (!final);
            return InflateResult::Ok;
        } catch (const LimitException&) {
            return InflateResult::Limit;
        } catch (const TruncatedException&) {
            return InflateResult::Truncated;
        } catch (const CorruptException&) {
            return InflateResult::Corrupt;
        }
    }
};

std::vector<std::uint8_t> ZlibInflate::Inflate(const std::uint8_t* input, std::int32_t offset, std::int32_t length,
                                               std::int32_t sizeHint, std::int32_t limit, InflateResult& result) {
    std::vector<std::uint8_t> output;
    if (!input || offset < 0 || length < 0) {
        length = 0;
        offset = 0;
    }
    const std::int64_t effectiveLimit = limit <= 0 ? 2147483647 : limit;
    std::int64_t hint = sizeHint;
    if (hint <= 0) hint = std::clamp<std::int64_t>(static_cast<std::int64_t>(length) * 4, 1024, 0x3FFFFFFF);
    // DEFLATE expands at most 1032:1, so a larger hint cannot be filled: never
    // let a size declared by the data allocate more than the input could produce.
    const std::int64_t producible = static_cast<std::int64_t>(length) * 1032 + 1024;
    const std::int64_t initial = std::min({effectiveLimit, hint, producible, std::int64_t{16} << 20});
    output.resize(static_cast<std::size_t>(initial));
    InflateState state;
    state.in = input ? input + offset : nullptr;
    state.inEnd = state.in ? state.in + length : nullptr;
    state.vector = &output;
    state.out = output.data();
    state.capacity = initial;
    state.limit = effectiveLimit;
    state.growable = true;
    result = state.Run();
    output.resize(static_cast<std::size_t>(state.position));
    if (output.capacity() > 2 * output.size() + 4096) output.shrink_to_fit();
    return output;
}

std::int32_t ZlibInflate::InflateBuffer(const std::uint8_t* input, std::int32_t offset, std::int32_t length,
                                        std::uint8_t* destination, std::int32_t capacity, std::int32_t limit,
                                        InflateResult& result) {
    return InflateWithHistory(input, offset, length, nullptr, destination, capacity, limit, result);
}

std::int32_t ZlibInflate::InflateWithHistory(const std::uint8_t* input, std::int32_t offset, std::int32_t length,
                                             const std::vector<std::uint8_t>* history, std::uint8_t* destination,
                                             std::int32_t capacity, std::int32_t limit, InflateResult& result) {
    if (!input || offset < 0 || length < 0) {
        length = 0;
        offset = 0;
    }
    if (!destination || capacity < 0) capacity = 0;
    const std::int64_t room = limit <= 0 ? capacity : std::min(capacity, limit);
    InflateState state;
    state.in = input ? input + offset : nullptr;
    state.inEnd = state.in ? state.in + length : nullptr;
    state.growable = false;
    if (!history || history->empty()) {
        state.out = destination;
        state.capacity = room;
        state.limit = room;
        result = state.Run();
        return static_cast<std::int32_t>(state.position);
    }
    const std::int64_t historyLength = static_cast<std::int64_t>(history->size());
    std::vector<std::uint8_t> work(static_cast<std::size_t>(historyLength + room));
    std::memcpy(work.data(), history->data(), history->size());
    state.out = work.data();
    state.capacity = historyLength + room;
    state.limit = historyLength + room;
    state.position = historyLength;
    result = state.Run();
    const std::int64_t produced = state.position - historyLength;
    if (produced > 0) std::memcpy(destination, work.data() + historyLength, static_cast<std::size_t>(produced));
    return static_cast<std::int32_t>(produced);
}

std::vector<std::uint8_t> ZlibInflate::InflateAfterHeader(const std::vector<std::uint8_t>& stream,
                                                          std::int32_t sizeHint, InflateResult& result) {
    if (stream.size() <= 2) {
        result = InflateResult::Truncated;
        return {};
    }
    return Inflate(stream.data(), 2, static_cast<std::int32_t>(stream.size() - 2), sizeHint, 0, result);
}

}  // namespace Veltrane::Parsing
