// JPEG decoding: marker loop, table segments, entropy decoding of baseline and
// progressive scans into whole-picture coefficient stores, then output.
#include "media/JpegDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Exception.h"

namespace Veltrane::Media {

namespace JpegDecoderDetail {

// Natural positions in zig-zag order, then 16 entries of 63 so that an
// overshooting run lands on 63 instead of leaving the table.
constexpr std::array<std::uint8_t, 80> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

struct ColourTables {
    std::int32_t crToR[256];
    std::int32_t cbToB[256];
    std::int32_t crToG[256];
    std::int32_t cbToG[256];
};

const ColourTables& Colours() {
    static const ColourTables tables = [] {
        ColourTables t{};
        for (std::int32_t s = 0; s < 256; ++s) {
            const std::int32_t x = s - 128;
            t.crToR[s] = (x * 91881 + 32768) >> 16;
            t.cbToB[s] = (x * 116130 + 32768) >> 16;
            t.crToG[s] = x * -46802;
            t.cbToG[s] = x * -22554 + 32768;
        }
        return t;
    }();
    return tables;
}

[[noreturn]] [[gnu::noinline]] [[gnu::cold]] void OutOfRange() { throw IndexOutOfRangeException(); }

inline std::uint8_t ZigZag(std::int32_t k) {
    if (static_cast<std::uint32_t>(k) >= 80) OutOfRange();
    return kZigZag[k];
}

struct HuffmanTable {
    std::int32_t maxCode[18];
    std::int32_t valueOffset[17];
    std::uint8_t values[256];
    std::uint32_t lookahead[512];
    // For AC codes whose run/size symbol and extra bits together take at most 9
    // bits and whose value fits a byte: value << 8 | run << 4 | bits used; 0 = none.
    std::int16_t fastAc[512];
};

// A byte buffer whose every byte is written before it is read: no zero fill.
class ByteBuffer {
public:
    void Allocate(std::size_t size) {
        bytes_.reset(new std::uint8_t[size]);
        size_ = size;
    }
    void Release() {
        bytes_.reset();
        size_ = 0;
    }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};

struct Component {
    std::int32_t id = 0;
    std::int32_t h = 1;
    std::int32_t v = 1;
    std::int32_t quantIndex = 0;
    std::int32_t dcSelector = 0;
    std::int32_t acSelector = 0;
    std::int32_t blocksPerLine = 0;
    std::int32_t blocksPerColumn = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::int16_t> coefficients;  // made by the first scan that needs it (or the output)
    std::size_t coefficientCount = 0;
    std::uint16_t streamedQuant[64] = {};  // the table a streamed scan transformed with
    std::int32_t predictor = 0;
    ByteBuffer plane;  // stride blocksPerLine * 8; every block is transformed into it
};

// A signed 32-bit element count as the runtime's array rules check it.
std::size_t CheckedCount(std::int64_t count) {
    if (count < 0 || count > 0x7FFFFFFF) throw OverflowException();
    if (count > 0x7FFFFFC7) throw OutOfMemoryException();
    return static_cast<std::size_t>(count);
}

std::int32_t Product32(std::int64_t a, std::int64_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a * b));
}

// The reference decoder's range-limit table, indexed by a value's low ten bits.
const std::array<std::uint8_t, 1024>& RangeTable() {
    static const std::array<std::uint8_t, 1024> table = [] {
        std::array<std::uint8_t, 1024> t{};
        for (int i = 0; i < 1024; ++i)
            t[i] = static_cast<std::uint8_t>(i < 128 ? i + 128 : (i < 512 ? 255 : (i < 896 ? 0 : i - 896)));
        return t;
    }();
    return table;
}

inline std::uint8_t RangeLimit(const std::uint8_t* table, std::int64_t value) { return table[value & 1023]; }

// The reference decoder's islow inverse DCT (13-bit constants, 2 extra bits between passes).
void InverseTransform(const std::int16_t* in, const std::uint16_t* quant, std::uint8_t* out, std::size_t stride) {
    std::int32_t work[64];
    const std::uint8_t* range = RangeTable().data();
    for (int c = 0; c < 8; ++c) {
        const std::int16_t* col = in + c;
        const std::uint16_t* q = quant + c;
        std::int32_t* ws = work + c;
        if (col[8] == 0 && col[16] == 0 && col[24] == 0 && col[32] == 0 && col[40] == 0 && col[48] == 0 &&
            col[56] == 0) {
            const std::int32_t dc = static_cast<std::int32_t>(std::int64_t(col[0]) * q[0] * 4);
            for (int r = 0; r < 8; ++r) ws[r * 8] = dc;
            continue;
        }
        std::int64_t z2 = std::int64_t(col[16]) * q[16];
        std::int64_t z3 = std::int64_t(col[48]) * q[48];
        std::int64_t z1 = (z2 + z3) * 4433;
        std::int64_t tmp2 = z1 + z3 * -15137;
        std::int64_t tmp3 = z1 + z2 * 6270;
        z2 = std::int64_t(col[0]) * q[0];
        z3 = std::int64_t(col[32]) * q[32];
        std::int64_t tmp0 = (z2 + z3) * 8192;
        std::int64_t tmp1 = (z2 - z3) * 8192;
        const std::int64_t tmp10 = tmp0 + tmp3;
        const std::int64_t tmp13 = tmp0 - tmp3;
        const std::int64_t tmp11 = tmp1 + tmp2;
        const std::int64_t tmp12 = tmp1 - tmp2;
        tmp0 = std::int64_t(col[56]) * q[56];
        tmp1 = std::int64_t(col[40]) * q[40];
        tmp2 = std::int64_t(col[24]) * q[24];
        tmp3 = std::int64_t(col[8]) * q[8];
        z1 = tmp0 + tmp3;
        z2 = tmp1 + tmp2;
        z3 = tmp0 + tmp2;
        std::int64_t z4 = tmp1 + tmp3;
        const std::int64_t z5 = (z3 + z4) * 9633;
        tmp0 *= 2446;
        tmp1 *= 16819;
        tmp2 *= 25172;
        tmp3 *= 12299;
        z1 *= -7373;
        z2 *= -20995;
        z3 = z3 * -16069 + z5;
        z4 = z4 * -3196 + z5;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;
        ws[0] = static_cast<std::int32_t>((tmp10 + tmp3 + 1024) >> 11);
        ws[56] = static_cast<std::int32_t>((tmp10 - tmp3 + 1024) >> 11);
        ws[8] = static_cast<std::int32_t>((tmp11 + tmp2 + 1024) >> 11);
        ws[48] = static_cast<std::int32_t>((tmp11 - tmp2 + 1024) >> 11);
        ws[16] = static_cast<std::int32_t>((tmp12 + tmp1 + 1024) >> 11);
        ws[40] = static_cast<std::int32_t>((tmp12 - tmp1 + 1024) >> 11);
        ws[24] = static_cast<std::int32_t>((tmp13 + tmp0 + 1024) >> 11);
        ws[32] = static_cast<std::int32_t>((tmp13 - tmp0 + 1024) >> 11);
    }
    for (int r = 0; r < 8; ++r) {
        const std::int32_t* ws = work + r * 8;
        std::uint8_t* o = out + r * stride;
        if (ws[1] == 0 && ws[2] == 0 && ws[3] == 0 && ws[4] == 0 && ws[5] == 0 && ws[6] == 0 && ws[7] == 0) {
            const std::uint8_t dc = RangeLimit(range, (std::int64_t(ws[0]) + 16) >> 5);
            std::memset(o, dc, 8);
            continue;
        }
        std::int64_t z2 = ws[2];
        std::int64_t z3 = ws[6];
        std::int64_t z1 = (z2 + z3) * 4433;
        std::int64_t tmp2 = z1 + z3 * -15137;
        std::int64_t tmp3 = z1 + z2 * 6270;
        z2 = ws[0];
        z3 = ws[4];
        std::int64_t tmp0 = (z2 + z3) * 8192;
        std::int64_t tmp1 = (z2 - z3) * 8192;
        const std::int64_t tmp10 = tmp0 + tmp3;
        const std::int64_t tmp13 = tmp0 - tmp3;
        const std::int64_t tmp11 = tmp1 + tmp2;
        const std::int64_t tmp12 = tmp1 - tmp2;
        tmp0 = ws[7];
        tmp1 = ws[5];
        tmp2 = ws[3];
        tmp3 = ws[1];
        z1 = tmp0 + tmp3;
        z2 = tmp1 + tmp2;
        z3 = tmp0 + tmp2;
        std::int64_t z4 = tmp1 + tmp3;
        const std::int64_t z5 = (z3 + z4) * 9633;
        tmp0 *= 2446;
        tmp1 *= 16819;
        tmp2 *= 25172;
        tmp3 *= 12299;
        z1 *= -7373;
        z2 *= -20995;
        z3 = z3 * -16069 + z5;
        z4 = z4 * -3196 + z5;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;
        o[0] = RangeLimit(range, (tmp10 + tmp3 + 131072) >> 18);
        o[7] = RangeLimit(range, (tmp10 - tmp3 + 131072) >> 18);
        o[1] = RangeLimit(range, (tmp11 + tmp2 + 131072) >> 18);
        o[6] = RangeLimit(range, (tmp11 - tmp2 + 131072) >> 18);
        o[2] = RangeLimit(range, (tmp12 + tmp1 + 131072) >> 18);
        o[5] = RangeLimit(range, (tmp12 - tmp1 + 131072) >> 18);
        o[3] = RangeLimit(range, (tmp13 + tmp0 + 131072) >> 18);
        o[4] = RangeLimit(range, (tmp13 - tmp0 + 131072) >> 18);
    }
}

#if defined(__SSE2__)
// The same transform on eight columns (then eight rows) at once, in 16-bit lanes
// with 32-bit sums. Every product and sum of the reference formulas is exact
// here as long as the dequantised coefficients and the column results fit in
// 16 bits: the worst sum is 61,213 × 32,768 plus the rounding term, below 2^31.
// The rotations are the same constants regrouped (z1 … z5 folded in), so the
// bytes equal the 64-bit form's. Returns false, having written nothing, when a
// block leaves that range; the caller then uses the 64-bit form.
namespace SimdTransform {

inline __m128i Pair(std::int16_t a, std::int16_t b) {
    return _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(a)) |
                          (static_cast<std::int32_t>(static_cast<std::uint16_t>(b)) << 16));
}

// One 1-D pass over eight vectors of eight 16-bit values; the 32-bit results
// before descaling, four lanes per half.
inline void Pass(const __m128i x[8], __m128i lo[8], __m128i hi[8]) {
    const __m128i kSum = Pair(8192, 8192), kDiff = Pair(8192, -8192);
    const __m128i k3 = Pair(10703, 4433), k2 = Pair(4433, -10704);
    const __m128i k0a = Pair(-11363, 9633), k0b = Pair(-6436, 2260);
    const __m128i k1a = Pair(9633, 2261), k1b = Pair(-11362, 6437);
    const __m128i k2a = Pair(-6436, -11362), k2b = Pair(-2259, 9633);
    const __m128i k3a = Pair(2260, 6437), k3b = Pair(9633, 11363);
    auto half = [&](__m128i (*unpack)(__m128i, __m128i), __m128i out[8]) {
        const __m128i p04 = unpack(x[0], x[4]);
        const __m128i p26 = unpack(x[2], x[6]);
        const __m128i p75 = unpack(x[7], x[5]);
        const __m128i p31 = unpack(x[3], x[1]);
        const __m128i tmp0 = _mm_madd_epi16(p04, kSum);
        const __m128i tmp1 = _mm_madd_epi16(p04, kDiff);
        const __m128i tmp3 = _mm_madd_epi16(p26, k3);
        const __m128i tmp2 = _mm_madd_epi16(p26, k2);
        const __m128i tmp10 = _mm_add_epi32(tmp0, tmp3);
        const __m128i tmp13 = _mm_sub_epi32(tmp0, tmp3);
        const __m128i tmp11 = _mm_add_epi32(tmp1, tmp2);
        const __m128i tmp12 = _mm_sub_epi32(tmp1, tmp2);
        const __m128i o0 = _mm_add_epi32(_mm_madd_epi16(p75, k0a), _mm_madd_epi16(p31, k0b));
        const __m128i o1 = _mm_add_epi32(_mm_madd_epi16(p75, k1a), _mm_madd_epi16(p31, k1b));
        const __m128i o2 = _mm_add_epi32(_mm_madd_epi16(p75, k2a), _mm_madd_epi16(p31, k2b));
        const __m128i o3 = _mm_add_epi32(_mm_madd_epi16(p75, k3a), _mm_madd_epi16(p31, k3b));
        out[0] = _mm_add_epi32(tmp10, o3);
        out[7] = _mm_sub_epi32(tmp10, o3);
        out[1] = _mm_add_epi32(tmp11, o2);
        out[6] = _mm_sub_epi32(tmp11, o2);
        out[2] = _mm_add_epi32(tmp12, o1);
        out[5] = _mm_sub_epi32(tmp12, o1);
        out[3] = _mm_add_epi32(tmp13, o0);
        out[4] = _mm_sub_epi32(tmp13, o0);
    };
    half([](__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }, lo);
    half([](__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }, hi);
}

inline void Transpose(__m128i r[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Nonzero lanes where a 32-bit value is outside the 16-bit range.
inline __m128i OutsideInt16(__m128i v) {
    return _mm_or_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(32767)), _mm_cmplt_epi32(v, _mm_set1_epi32(-32768)));
}

}  // namespace SimdTransform

// |quant| holds the table as signed 16-bit values; the caller uses this only
// when every entry is below 32,768.
bool InverseTransformSimd(const std::int16_t* in, const std::int16_t* quant, std::uint8_t* out, std::size_t stride) {
    namespace S = SimdTransform;
    __m128i x[8];
    __m128i outside = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r * 8));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + r * 8));
        x[r] = _mm_mullo_epi16(c, q);
        // The product fits when its high half is the sign of its low half.
        outside = _mm_or_si128(outside, _mm_xor_si128(_mm_mulhi_epi16(c, q), _mm_srai_epi16(x[r], 15)));
    }
    __m128i lo[8], hi[8];
    S::Pass(x, lo, hi);
    const __m128i round1 = _mm_set1_epi32(1024);
    __m128i ws[8];
    for (int r = 0; r < 8; ++r) {
        lo[r] = _mm_srai_epi32(_mm_add_epi32(lo[r], round1), 11);
        hi[r] = _mm_srai_epi32(_mm_add_epi32(hi[r], round1), 11);
        outside = _mm_or_si128(outside, _mm_or_si128(S::OutsideInt16(lo[r]), S::OutsideInt16(hi[r])));
        ws[r] = _mm_packs_epi32(lo[r], hi[r]);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF) return false;
    S::Transpose(ws);
    S::Pass(ws, lo, hi);
    const __m128i round2 = _mm_set1_epi32(131072);
    // The range table in lanes: j = (v + 128) & 1023 is the sample below 256,
    // 255 up to 639 (packus saturates) and 0 above.
    const __m128i bias = _mm_set1_epi16(128), low10 = _mm_set1_epi16(1023), top = _mm_set1_epi16(639);
    __m128i rows[8];
    for (int k = 0; k < 8; ++k) {
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo[k], round2), 18),
                                          _mm_srai_epi32(_mm_add_epi32(hi[k], round2), 18));
        const __m128i j = _mm_and_si128(_mm_add_epi16(v, bias), low10);
        rows[k] = _mm_andnot_si128(_mm_cmpgt_epi16(j, top), j);
    }
    S::Transpose(rows);
    for (int r = 0; r < 8; ++r)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), _mm_packus_epi16(rows[r], rows[r]));
    return true;
}
#endif

#if defined(__SSE2__)
// The triangle filters and the YCbCr conversion eight samples at a time, with
// the same integer formulas as the scalar loops (which finish each row); each
// returns the first index it left to them.

// Output pairs 2j, 2j + 1 for 1 <= j < n - 1 from plane samples.
std::int32_t UpsampleRowH2V1(const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::int32_t j = 1;
    for (; j + 8 <= n - 1; j += 8) {
        const __m128i centre = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + j)), zero);
        const __m128i left = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + j - 1)), zero);
        const __m128i right = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + j + 1)), zero);
        const __m128i three = _mm_add_epi16(_mm_add_epi16(centre, centre), centre);
        const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, left), _mm_set1_epi16(1)), 2);
        const __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, right), _mm_set1_epi16(2)), 2);
        const __m128i packed = _mm_unpacklo_epi8(_mm_packus_epi16(even, zero), _mm_packus_epi16(odd, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), packed);
    }
    return j;
}

// The same from column sums 3 * near + far.
std::int32_t UpsampleRowH2V2(const std::int16_t* sum, std::uint8_t* out, std::int32_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::int32_t j = 1;
    for (; j + 8 <= n - 1; j += 8) {
        const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + j));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + j - 1));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + j + 1));
        const __m128i three = _mm_add_epi16(_mm_add_epi16(centre, centre), centre);
        const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, left), _mm_set1_epi16(8)), 4);
        const __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, right), _mm_set1_epi16(7)), 4);
        const __m128i packed = _mm_unpacklo_epi8(_mm_packus_epi16(even, zero), _mm_packus_epi16(odd, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), packed);
    }
    return j;
}

// The colour tables' products split so that every constant fits 16 bits:
// x * 91881 = x * 65536 + x * 26345, x * 116130 = 2 * x * 65536 - x * 14942 and
// x * -46802 = -x * 65536 + x * 18734; whole multiples of 65536 pass the shift.
std::size_t ConvertYCbCrRow(const std::uint8_t* yRow, const std::uint8_t* cbRow, const std::uint8_t* crRow,
                            std::uint8_t* out, std::size_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i kR = _mm_set1_epi32(26345 | (16384 << 16));  // x * 26345 + 2 * 16384
    const __m128i kB = _mm_set1_epi32((-14942 & 0xFFFF) | (16384 << 16));
    const __m128i kG = _mm_set1_epi32((-22554 & 0xFFFF) | (18734 << 16));
    const __m128i two = _mm_set1_epi16(2);
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    auto shifted = [](__m128i lo, __m128i hi) {
        return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    };
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i yy = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRow + x)), zero);
        const __m128i cb = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbRow + x)), zero), centre);
        const __m128i cr = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(crRow + x)), zero), centre);
        const __m128i crTwo = _mm_unpacklo_epi16(cr, two), crTwoHi = _mm_unpackhi_epi16(cr, two);
        const __m128i cbTwo = _mm_unpacklo_epi16(cb, two), cbTwoHi = _mm_unpackhi_epi16(cb, two);
        const __m128i cbCr = _mm_unpacklo_epi16(cb, cr), cbCrHi = _mm_unpackhi_epi16(cb, cr);
        const __m128i red = _mm_add_epi16(cr, shifted(_mm_madd_epi16(crTwo, kR), _mm_madd_epi16(crTwoHi, kR)));
        const __m128i blue =
            _mm_add_epi16(_mm_add_epi16(cb, cb), shifted(_mm_madd_epi16(cbTwo, kB), _mm_madd_epi16(cbTwoHi, kB)));
        const __m128i green = _mm_sub_epi16(
            shifted(_mm_add_epi32(_mm_madd_epi16(cbCr, kG), half), _mm_add_epi32(_mm_madd_epi16(cbCrHi, kG), half)),
            cr);
        const __m128i r8 = _mm_packus_epi16(_mm_add_epi16(yy, red), zero);
        const __m128i g8 = _mm_packus_epi16(_mm_add_epi16(yy, green), zero);
        const __m128i b8 = _mm_packus_epi16(_mm_add_epi16(yy, blue), zero);
        const __m128i rg = _mm_unpacklo_epi8(r8, g8);
        const __m128i ba = _mm_unpacklo_epi8(b8, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4 + 16), _mm_unpackhi_epi16(rg, ba));
    }
    return x;
}
#endif

// One table prepared for the transforms: the 16-bit form when every entry fits.
struct PreparedQuant {
    explicit PreparedQuant(const std::uint16_t* table) : quant(table) {
        for (int i = 0; i < 64; ++i) {
            narrow = narrow && table[i] < 32768;
            narrowQuant[i] = static_cast<std::int16_t>(table[i] & 0x7FFF);
        }
    }
    void Transform(const std::int16_t* in, std::uint8_t* out, std::size_t stride) const {
#if defined(__SSE2__)
        // A block with only its DC term is flat: the transform's shortcuts give
        // every sample the value of the first.
        __m128i ac = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                                   _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
        for (int r = 1; r < 8; ++r)
            ac = _mm_or_si128(ac, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r * 8)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) == 0xFFFF) {
            const std::int32_t dc = static_cast<std::int32_t>(std::int64_t(in[0]) * quant[0] * 4);
            const std::uint8_t value = RangeLimit(RangeTable().data(), (std::int64_t(dc) + 16) >> 5);
            for (int r = 0; r < 8; ++r) std::memset(out + r * stride, value, 8);
            return;
        }
        if (narrow && InverseTransformSimd(in, narrowQuant, out, stride)) return;
#endif
        InverseTransform(in, quant, out, stride);
    }
    const std::uint16_t* quant;
    std::int16_t narrowQuant[64];
    bool narrow = true;
};

// Thrown inside a streamed decode when the file turns out to need the
// whole-picture store after all (a second scan, or a table redefined after the
// scan); the decode then starts over without streaming.
struct StreamingAbandoned {};

class Decoder {
public:
    Decoder(const std::uint8_t* data, std::int32_t length, bool allowStreaming)
        : data_(data), size_(data == nullptr ? 0 : length), allowStreaming_(allowStreaming) {}

    JpegImage Run();

private:
    std::uint8_t Byte(std::int64_t index) const {
        if (index < 0 || index >= size_) OutOfRange();
        return data_[index];
    }
    std::uint8_t ReadByte() { return Byte(position_++); }
    std::int32_t ReadUInt16() {
        if (std::int64_t(position_) + 2 > size_ || position_ < 0) throw FormatException("JPEG data ended in a header");
        const std::int32_t value = (data_[position_] << 8) | data_[position_ + 1];
        position_ += 2;
        return value;
    }

    void ReadFrame(std::uint8_t marker);
    void ReadHuffmanTables();
    void ReadQuantisationTables();
    void ReadScan();
    void Restart(const std::vector<Component*>& scan);

    void FillBits();
    [[gnu::always_inline]] inline std::int32_t DecodeHuffman(const HuffmanTable* table);
    [[gnu::always_inline]] inline std::int32_t ReceiveBits(std::int32_t count);
    [[gnu::always_inline]] inline std::int32_t ReceiveExtend(std::int32_t size);
    const HuffmanTable* Table(const std::array<std::unique_ptr<HuffmanTable>, 4>& slots, std::int32_t selector);
    void DecodeBlock(Component& component, std::int16_t* coef, std::int32_t ss, std::int32_t se, std::int32_t ah,
                     std::int32_t al);
    std::int16_t* StoredBlock(Component& component, std::size_t block);
    void EnsureCoefficients();
    bool CanStream(const std::vector<Component*>& scan) const;
    void StreamScan(const std::vector<Component*>& scan, std::int32_t ss, std::int32_t se, std::int32_t ah,
                    std::int32_t al);

    JpegImage Output();
    const std::uint8_t* ComponentRow(const Component& c, std::size_t y, std::vector<std::uint8_t>& row,
                                     std::vector<std::int16_t>& sums) const;

    const std::uint8_t* data_;
    std::int32_t size_;
    std::int32_t position_ = 0;

    std::uint16_t quant_[4][64] = {};
    bool quantDefined_[4] = {};
    std::array<std::unique_ptr<HuffmanTable>, 4> dcTables_;
    std::array<std::unique_ptr<HuffmanTable>, 4> acTables_;
    std::vector<Component> components_;

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool progressive_ = false;
    std::int32_t maxH_ = 1;
    std::int32_t maxV_ = 1;
    std::int32_t mcusPerLine_ = 0;
    std::int32_t mcusPerColumn_ = 0;
    bool frameSeen_ = false;
    std::int32_t restartInterval_ = 0;
    bool jfif_ = false;
    std::int32_t adobeTransform_ = -1;

    std::uint32_t bits_ = 0;
    std::int32_t bitCount_ = 0;
    bool markerReached_ = false;
    std::int32_t endOfBandRun_ = 0;

    // A sequential frame whose first scan holds every component is transformed
    // band by band as it is decoded, without the whole-picture coefficient store.
    bool allowStreaming_ = false;
    bool scanSeen_ = false;
    bool streamed_ = false;
};

void Decoder::FillBits() {
    // Plain bytes (not 0xFF) go straight in; the rest takes the byte-wise rules.
    while (bitCount_ <= 24 && !markerReached_ && position_ < size_ && data_[position_] != 0xFF) {
        bits_ |= std::uint32_t(data_[position_++]) << (24 - bitCount_);
        bitCount_ += 8;
    }
    while (bitCount_ <= 24) {
        std::uint32_t byte = 0;
        if (!markerReached_ && position_ < size_) {
            byte = data_[position_];
            if (byte == 0xFF) {
                std::int32_t next = position_ + 1;
                while (next < size_ && data_[next] == 0xFF) ++next;
                if (next < size_ && data_[next] == 0x00) {
                    position_ = next + 1;
                } else {
                    markerReached_ = true;
                    byte = 0;
                }
            } else {
                ++position_;
            }
        }
        bits_ |= byte << (24 - bitCount_);
        bitCount_ += 8;
    }
}

inline std::int32_t Decoder::DecodeHuffman(const HuffmanTable* table) {
    if (table == nullptr) throw FormatException("missing JPEG Huffman table");
    if (bitCount_ <= 15) {
        // Two plain bytes bring 9..15 bits to 25..31, as the byte-wise fill would.
        if (bitCount_ > 8 && !markerReached_ && position_ >= 0 && position_ + 1 < size_ && data_[position_] != 0xFF &&
            data_[position_ + 1] != 0xFF) {
            bits_ |= ((std::uint32_t(data_[position_]) << 8) | data_[position_ + 1]) << (16 - bitCount_);
            position_ += 2;
            bitCount_ += 16;
        } else {
            FillBits();
        }
    }
    const std::uint32_t entry = table->lookahead[bits_ >> 23];
    if (entry != 0) {
        const std::int32_t length = (entry >> 8) & 0xFF;
        bits_ <<= length;
        bitCount_ -= length;
        return entry & 0xFF;
    }
    for (std::int32_t length = 10; length <= 16; ++length) {
        const std::int32_t code = static_cast<std::int32_t>(bits_ >> (32 - length));
        if (code <= table->maxCode[length]) {
            bits_ <<= length;
            bitCount_ -= length;
            return table->values[(code + table->valueOffset[length]) & 0xFF];
        }
    }
    bits_ <<= 1;
    bitCount_ -= 1;
    return 0;
}

inline std::int32_t Decoder::ReceiveBits(std::int32_t count) {
    if (count <= 0) return 0;
    if (count > 16) count = 16;  // categories above 16 carry no defined meaning; read no more than a coefficient holds
    if (bitCount_ < count) FillBits();
    const std::int32_t value = static_cast<std::int32_t>(bits_ >> (32 - count));
    bits_ <<= count;
    bitCount_ -= count;
    return value;
}

inline std::int32_t Decoder::ReceiveExtend(std::int32_t size) {
    if (size <= 0) return 0;
    if (size > 16) size = 16;
    const std::int32_t value = ReceiveBits(size);
    if (value < (1 << (size - 1))) return value - (1 << size) + 1;
    return value;
}

const HuffmanTable* Decoder::Table(const std::array<std::unique_ptr<HuffmanTable>, 4>& slots, std::int32_t selector) {
    if (static_cast<std::uint32_t>(selector) >= 4) OutOfRange();
    return slots[selector].get();
}

std::int16_t* Decoder::StoredBlock(Component& component, std::size_t block) {
    if (block * 64 + 64 > component.coefficients.size()) OutOfRange();
    return component.coefficients.data() + block * 64;
}

void Decoder::EnsureCoefficients() {
    for (Component& c : components_)
        if (c.coefficients.size() != c.coefficientCount) c.coefficients.assign(c.coefficientCount, 0);
}

void Decoder::DecodeBlock(Component& component, std::int16_t* coef, std::int32_t ss, std::int32_t se, std::int32_t ah,
                          std::int32_t al) {
    if (!progressive_) {
        const HuffmanTable* dc = Table(dcTables_, component.dcSelector);
        const HuffmanTable* ac = Table(acTables_, component.acSelector);
        if (dc == nullptr) throw FormatException("missing JPEG DC table");
        if (ac == nullptr) throw FormatException("missing JPEG AC table");
        const std::int32_t t = DecodeHuffman(dc);
        const std::int32_t diff = ReceiveExtend(t);
        component.predictor = static_cast<std::int32_t>(static_cast<std::uint32_t>(component.predictor) +
                                                        static_cast<std::uint32_t>(diff));
        coef[0] = static_cast<std::int16_t>(component.predictor);
        std::int32_t k = 1;
        while (k <= 63) {
            // The same bits as DecodeHuffman and ReceiveExtend take one after the other.
            if (bitCount_ <= 15) FillBits();
            const std::int32_t fast = ac->fastAc[bits_ >> 23];
            if (fast != 0) {
                const std::int32_t used = fast & 15;
                bits_ <<= used;
                bitCount_ -= used;
                k += (fast >> 4) & 15;
                coef[ZigZag(k)] = static_cast<std::int16_t>(fast >> 8);
                ++k;
                continue;
            }
            const std::int32_t rs = DecodeHuffman(ac);
            const std::int32_t r = rs >> 4;
            const std::int32_t s = rs & 15;
            if (s > 0) {
                const std::int32_t value = ReceiveExtend(s);
                k += r;
                coef[ZigZag(k)] = static_cast<std::int16_t>(value);
                ++k;
            } else if (r == 15) {
                k += 16;
            } else {
                break;
            }
        }
        return;
    }
    if (ss == 0) {
        if (ah == 0) {
            const std::int32_t t = DecodeHuffman(Table(dcTables_, component.dcSelector));
            const std::int32_t diff = ReceiveExtend(t);
            component.predictor = static_cast<std::int32_t>(static_cast<std::uint32_t>(component.predictor) +
                                                            static_cast<std::uint32_t>(diff));
            coef[0] = static_cast<std::int16_t>(static_cast<std::uint32_t>(component.predictor) << (al & 31));
        } else if (ReceiveBits(1) != 0) {
            coef[0] = static_cast<std::int16_t>(coef[0] | static_cast<std::int32_t>(1u << (al & 31)));
        }
        return;
    }
    const HuffmanTable* ac = Table(acTables_, component.acSelector);
    if (ah == 0) {
        if (endOfBandRun_ > 0) {
            --endOfBandRun_;
            return;
        }
        std::int32_t k = ss;
        while (k <= se) {
            const std::int32_t rs = DecodeHuffman(ac);
            const std::int32_t r = rs >> 4;
            const std::int32_t s = rs & 15;
            if (s > 0) {
                k += r;
                if (k > 79) OutOfRange();
                const std::int32_t value = ReceiveExtend(s);
                coef[ZigZag(k)] = static_cast<std::int16_t>(static_cast<std::uint32_t>(value) << (al & 31));
                if (k >= se) break;
                ++k;
            } else if (r == 15) {
                if (k + 15 >= se) break;
                k += 16;
            } else {
                endOfBandRun_ = (1 << r) + ReceiveBits(r) - 1;
                break;
            }
        }
        return;
    }
    const std::int32_t p1 = static_cast<std::int32_t>(1u << (al & 31));
    const std::int32_t m1 = static_cast<std::int32_t>(~0u << (al & 31));
    auto refine = [&](std::int16_t& c) {
        if (ReceiveBits(1) != 0 && (c & p1) == 0) c = static_cast<std::int16_t>(c >= 0 ? c + p1 : c + m1);
    };
    std::int32_t k = ss;
    if (endOfBandRun_ == 0) {
        for (; k <= se; ++k) {
            const std::int32_t rs = DecodeHuffman(ac);
            std::int32_t r = rs >> 4;
            std::int32_t s = rs & 15;
            if (s != 0) {
                s = ReceiveBits(1) != 0 ? p1 : m1;
            } else if (r != 15) {
                endOfBandRun_ = (1 << r) + ReceiveBits(r);
                break;
            }
            do {
                std::int16_t& c = coef[ZigZag(k)];
                if (c != 0) {
                    refine(c);
                } else {
                    if (--r < 0) break;
                }
                ++k;
            } while (k <= se);
            if (s != 0) coef[ZigZag(k)] = static_cast<std::int16_t>(s);
        }
    }
    if (endOfBandRun_ > 0) {
        for (; k <= se; ++k) {
            std::int16_t& c = coef[ZigZag(k)];
            if (c != 0) refine(c);
        }
        --endOfBandRun_;
    }
}

void Decoder::ReadFrame(std::uint8_t marker) {
    progressive_ = marker == 0xC2;
    const std::int32_t length = ReadUInt16();
    const std::int32_t end = position_ + length - 2;
    if (ReadByte() != 8) throw FormatException("only 8-bit JPEG samples are supported");
    height_ = ReadUInt16();
    width_ = ReadUInt16();
    const std::int32_t count = ReadByte();
    if (count == 0 || count > 4 || width_ == 0) throw FormatException("bad JPEG frame");
    components_.clear();
    components_.resize(static_cast<std::size_t>(count));
    for (Component& c : components_) {
        c.id = ReadByte();
        const std::int32_t sampling = ReadByte();
        c.h = sampling >> 4;
        c.v = sampling & 15;
        c.quantIndex = ReadByte() & 3;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) throw FormatException("bad JPEG sampling factors");
    }
    position_ = end;
    if (height_ == 0) throw FormatException("JPEG frame without a height");
    // Checked before any store is made: a tiny file may claim 65535 x 65535.
    if (std::int64_t(width_) * height_ > JpegDecoder::MaxPixels) throw FormatException("JPEG picture is too large");
    for (const Component& c : components_) {
        maxH_ = std::max(maxH_, c.h);
        maxV_ = std::max(maxV_, c.v);
    }
    mcusPerLine_ = (width_ + 8 * maxH_ - 1) / (8 * maxH_);
    mcusPerColumn_ = (height_ + 8 * maxV_ - 1) / (8 * maxV_);
    for (Component& c : components_) {
        c.blocksPerLine = c.h * mcusPerLine_;
        c.blocksPerColumn = c.v * mcusPerColumn_;
        c.width = static_cast<std::int32_t>((std::int64_t(c.h) * width_ + maxH_ - 1) / maxH_);
        c.height = static_cast<std::int32_t>((std::int64_t(c.v) * height_ + maxV_ - 1) / maxV_);
        const std::int32_t entries = Product32(Product32(c.blocksPerLine, c.blocksPerColumn), 64);
        c.coefficientCount = CheckedCount(entries);  // checked now, allocated when a scan needs it
    }
    frameSeen_ = true;
}

void Decoder::ReadHuffmanTables() {
    const std::int32_t length = ReadUInt16();
    const std::int32_t end = position_ + length - 2;
    while (position_ < end) {
        const std::int32_t info = ReadByte();
        std::int32_t counts[17] = {};
        std::int32_t total = 0;
        for (std::int32_t l = 1; l <= 16; ++l) {
            counts[l] = ReadByte();
            total += counts[l];
        }
        if (total > 256) throw FormatException("bad JPEG Huffman table");
        auto table = std::make_unique<HuffmanTable>();
        std::memset(table.get(), 0, sizeof(HuffmanTable));
        if (std::int64_t(position_) + total > size_)
            throw ArgumentException(
                "Offset and length were out of bounds for the array or count is greater than the number of "
                "elements from index to the end of the source collection.");
        std::memcpy(table->values, data_ + position_, static_cast<std::size_t>(total));
        position_ += total;
        std::int32_t code = 0;
        std::int32_t k = 0;
        for (std::int32_t l = 1; l <= 16; ++l) {
            table->valueOffset[l] = k - code;
            for (std::int32_t n = 0; n < counts[l]; ++n, ++k, ++code) {
                if (l <= 9) {
                    const std::int32_t first = code << (9 - l);
                    const std::int32_t fill = 1 << (9 - l);
                    if (first + fill > 512) OutOfRange();
                    for (std::int32_t f = 0; f < fill; ++f)
                        table->lookahead[first + f] = static_cast<std::uint32_t>(l << 8) | 0x10000u | table->values[k];
                }
            }
            table->maxCode[l] = counts[l] > 0 ? code - 1 : -1;
            code <<= 1;
        }
        table->maxCode[17] = 0x7FFFFFFF;
        for (std::int32_t index = 0; index < 512; ++index) {
            const std::uint32_t entry = table->lookahead[index];
            if (entry == 0) continue;
            const std::int32_t length = (entry >> 8) & 0xFF;
            const std::int32_t run = (entry >> 4) & 15;
            const std::int32_t size = entry & 15;
            if (size == 0 || length + size > 9) continue;
            const std::int32_t extra = (index >> (9 - length - size)) & ((1 << size) - 1);
            const std::int32_t value = extra < (1 << (size - 1)) ? extra - (1 << size) + 1 : extra;
            if (value < -128 || value > 127) continue;
            table->fastAc[index] = static_cast<std::int16_t>(value * 256 + (run << 4) + length + size);
        }
        auto& slots = (info >> 4) == 0 ? dcTables_ : acTables_;
        slots[info & 3] = std::move(table);
    }
    position_ = end;
}

void Decoder::ReadQuantisationTables() {
    const std::int32_t length = ReadUInt16();
    const std::int32_t end = position_ + length - 2;
    while (position_ < end) {
        const std::int32_t info = ReadByte();
        const bool wide = (info >> 4) != 0;
        std::uint16_t* table = quant_[info & 3];
        for (std::int32_t i = 0; i < 64; ++i)
            table[kZigZag[i]] = static_cast<std::uint16_t>(wide ? ReadUInt16() : ReadByte());
        quantDefined_[info & 3] = true;
    }
    position_ = end;
}

void Decoder::Restart(const std::vector<Component*>& scan) {
    bits_ = 0;
    bitCount_ = 0;
    endOfBandRun_ = 0;
    for (Component* c : scan) c->predictor = 0;
    markerReached_ = false;
    while (position_ >= 0 && position_ < size_) {
        if (data_[position_] == 0xFF && position_ + 1 < size_) {
            const std::uint8_t next = data_[position_ + 1];
            if (next >= 0xD0 && next <= 0xD7) {
                position_ += 2;
                return;
            }
            if (next != 0x00 && next != 0xFF) return;
        }
        ++position_;
    }
}

void Decoder::ReadScan() {
    const std::int32_t length = ReadUInt16();
    const std::int32_t end = position_ + length - 2;
    const std::int32_t count = ReadByte();
    std::vector<Component*> scan;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t id = ReadByte();
        const std::int32_t tables = ReadByte();
        Component* found = nullptr;
        for (Component& c : components_) {
            if (c.id == id) {
                found = &c;
                break;
            }
        }
        if (found == nullptr)
            found = &components_[std::min<std::size_t>(static_cast<std::size_t>(i), components_.size() - 1)];
        found->dcSelector = tables >> 4;
        found->acSelector = tables & 15;
        scan.push_back(found);
    }
    const std::int32_t ss = ReadByte();
    const std::int32_t se = ReadByte();
    const std::int32_t approximation = ReadByte();
    const std::int32_t ah = approximation >> 4;
    const std::int32_t al = approximation & 15;
    position_ = end;
    for (Component* c : scan) c->predictor = 0;
    endOfBandRun_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    markerReached_ = false;

    if (streamed_) throw StreamingAbandoned{};
    if (CanStream(scan)) {
        StreamScan(scan, ss, se, ah, al);
        return;
    }
    scanSeen_ = true;
    EnsureCoefficients();

    std::int32_t unitsSinceRestart = 0;
    auto beforeUnit = [&] {
        if (restartInterval_ != 0 && unitsSinceRestart > 0 && unitsSinceRestart % restartInterval_ == 0) {
            Restart(scan);
            unitsSinceRestart = 0;
        }
        ++unitsSinceRestart;
    };
    if (count == 1) {
        Component& c = *scan[0];
        const std::int32_t across = std::max(1, (c.width + 7) / 8);
        const std::int32_t down = std::max(1, (c.height + 7) / 8);
        for (std::int32_t r = 0; r < down; ++r) {
            for (std::int32_t col = 0; col < across; ++col) {
                beforeUnit();
                DecodeBlock(c, StoredBlock(c, std::size_t(r) * std::size_t(c.blocksPerLine) + std::size_t(col)), ss, se,
                            ah, al);
            }
        }
    } else {
        for (std::int32_t m = 0; m < mcusPerColumn_; ++m) {
            for (std::int32_t n = 0; n < mcusPerLine_; ++n) {
                beforeUnit();
                for (Component* c : scan) {
                    for (std::int32_t v = 0; v < c->v; ++v) {
                        for (std::int32_t h = 0; h < c->h; ++h) {
                            const std::size_t block =
                                std::size_t(n) * c->h + h + std::size_t(c->blocksPerLine) * (std::size_t(m) * c->v + v);
                            DecodeBlock(*c, StoredBlock(*c, block), ss, se, ah, al);
                        }
                    }
                }
            }
        }
    }
    position_ = std::max(position_, 0);
}

JpegImage Decoder::Run() {
    position_ = 0;
    while (position_ < size_) {
        if (data_[position_] != 0xFF) {
            ++position_;
            continue;
        }
        while (position_ < size_ && data_[position_] == 0xFF) ++position_;
        if (position_ >= size_) break;
        const std::uint8_t marker = data_[position_++];
        switch (marker) {
        case 0x00:
        case 0xD8:
        case 0x01:
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7: break;
        case 0xC0:
        case 0xC1:
        case 0xC2:
            if (frameSeen_) {
                const std::int32_t length = ReadUInt16();
                position_ += length - 2;
            } else {
                ReadFrame(marker);
            }
            break;
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF: throw FormatException("unsupported JPEG process (lossless, hierarchical or arithmetic)");
        case 0xC4: ReadHuffmanTables(); break;
        case 0xDB: ReadQuantisationTables(); break;
        case 0xDA:
            if (!frameSeen_) throw FormatException("JPEG scan before its frame");
            ReadScan();
            break;
        case 0xDD:
            ReadUInt16();
            restartInterval_ = ReadUInt16();
            break;
        case 0xE0: {
            const std::int32_t length = ReadUInt16();
            if (length > 6 && size_ - position_ >= 5 && std::memcmp(data_ + position_, "JFIF\0", 5) == 0) jfif_ = true;
            position_ += length - 2;
            break;
        }
        case 0xEE: {
            const std::int32_t length = ReadUInt16();
            if (length > 13 && size_ - position_ >= 12 && std::memcmp(data_ + position_, "Adobe", 5) == 0)
                adobeTransform_ = data_[position_ + 11];
            position_ += length - 2;
            break;
        }
        case 0xD9:
            if (frameSeen_) return Output();
            break;
        default: {
            const std::int32_t length = ReadUInt16();
            position_ += length - 2;
            break;
        }
        }
    }
    if (!frameSeen_) throw FormatException("no JPEG frame");
    return Output();
}

bool Decoder::CanStream(const std::vector<Component*>& scan) const {
    if (!allowStreaming_ || progressive_ || scanSeen_ || scan.size() != components_.size()) return false;
    for (std::size_t i = 0; i < scan.size(); ++i) {
        if (!quantDefined_[scan[i]->quantIndex]) return false;
        for (std::size_t k = 0; k < i; ++k)
            if (scan[k] == scan[i]) return false;
    }
    return true;
}

// The same walk and entropy decoding as the whole-picture scan; each band of
// block rows is transformed into the planes with the tables in force now, and
// the output checks that they still are.
void Decoder::StreamScan(const std::vector<Component*>& scan, std::int32_t ss, std::int32_t se, std::int32_t ah,
                         std::int32_t al) {
    streamed_ = true;
    for (Component& c : components_) {
        c.plane.Allocate(CheckedCount(Product32(Product32(c.blocksPerLine, c.blocksPerColumn), 64)));
        std::memcpy(c.streamedQuant, quant_[c.quantIndex], sizeof c.streamedQuant);
    }
    std::vector<std::vector<std::int16_t>> bands(scan.size());
    std::vector<PreparedQuant> tables;
    for (std::size_t i = 0; i < scan.size(); ++i) {
        const std::int32_t rows = scan.size() == 1 ? 1 : scan[i]->v;
        bands[i].assign(std::size_t(rows) * std::size_t(scan[i]->blocksPerLine) * 64, 0);
        tables.emplace_back(scan[i]->streamedQuant);
    }
    // Transforms band rows into plane block rows first.. first + rows - 1, then clears the band.
    auto flush = [&](std::size_t i, std::int32_t first, std::int32_t rows) {
        Component& c = *scan[i];
        const std::size_t stride = std::size_t(c.blocksPerLine) * 8;
        for (std::int32_t r = 0; r < rows; ++r) {
            if (first + r >= c.blocksPerColumn) OutOfRange();
            for (std::int32_t col = 0; col < c.blocksPerLine; ++col) {
                const std::int16_t* in = bands[i].data() + (std::size_t(r) * c.blocksPerLine + col) * 64;
                tables[i].Transform(in, c.plane.data() + std::size_t(first + r) * 8 * stride + std::size_t(col) * 8,
                                    stride);
            }
        }
        std::fill(bands[i].begin(), bands[i].end(), std::int16_t{0});
    };
    std::int32_t unitsSinceRestart = 0;
    auto beforeUnit = [&] {
        if (restartInterval_ != 0 && unitsSinceRestart > 0 && unitsSinceRestart % restartInterval_ == 0) {
            Restart(scan);
            unitsSinceRestart = 0;
        }
        ++unitsSinceRestart;
    };
    if (scan.size() == 1) {
        Component& c = *scan[0];
        const std::int32_t across = std::max(1, (c.width + 7) / 8);
        const std::int32_t down = std::max(1, (c.height + 7) / 8);
        if (across > c.blocksPerLine || down > c.blocksPerColumn) OutOfRange();
        for (std::int32_t r = 0; r < down; ++r) {
            for (std::int32_t col = 0; col < across; ++col) {
                beforeUnit();
                DecodeBlock(c, bands[0].data() + std::size_t(col) * 64, ss, se, ah, al);
            }
            flush(0, r, 1);
        }
        for (std::int32_t r = down; r < c.blocksPerColumn; ++r) flush(0, r, 1);  // never coded: flat
    } else {
        for (std::int32_t m = 0; m < mcusPerColumn_; ++m) {
            for (std::int32_t n = 0; n < mcusPerLine_; ++n) {
                beforeUnit();
                for (std::size_t i = 0; i < scan.size(); ++i) {
                    Component* c = scan[i];
                    for (std::int32_t v = 0; v < c->v; ++v) {
                        for (std::int32_t h = 0; h < c->h; ++h) {
                            const std::size_t block = std::size_t(n) * c->h + h + std::size_t(c->blocksPerLine) * v;
                            DecodeBlock(*c, bands[i].data() + block * 64, ss, se, ah, al);
                        }
                    }
                }
            }
            for (std::size_t i = 0; i < scan.size(); ++i) flush(i, m * scan[i]->v, scan[i]->v);
        }
    }
    position_ = std::max(position_, 0);
}

// One full-width row of a component: the plane row itself when the component
// has the frame's sampling, else the upsampled row in |row| (width bytes used).
const std::uint8_t* Decoder::ComponentRow(const Component& c, std::size_t y, std::vector<std::uint8_t>& row,
                                          std::vector<std::int16_t>& sums) const {
    const std::size_t w = static_cast<std::size_t>(width_);
    const std::size_t stride = std::size_t(c.blocksPerLine) * 8;
    const std::size_t planeRows = std::size_t(c.blocksPerColumn) * 8;
    const std::int32_t ratioH = maxH_ / c.h;
    const std::int32_t ratioV = maxV_ / c.v;
    const std::int32_t n = c.width;
    if (ratioH == 1 && ratioV == 1) {
        if (y >= planeRows || w > stride) OutOfRange();
        return c.plane.data() + y * stride;
    }
    if (ratioH == 2 && (ratioV == 1 || ratioV == 2) && n >= 3) {
        row.resize(static_cast<std::size_t>(n) * 2);
        if (row.size() < w || std::size_t(n) > stride) OutOfRange();
        if (ratioV == 1) {
            if (y >= planeRows) OutOfRange();
            const std::uint8_t* in = c.plane.data() + y * stride;
            row[0] = in[0];
            row[1] = static_cast<std::uint8_t>((3 * in[0] + in[1] + 2) >> 2);
            std::int32_t j = 1;
#if defined(__SSE2__)
            j = UpsampleRowH2V1(in, row.data(), n);
#endif
            for (; j < n - 1; ++j) {
                row[2 * j] = static_cast<std::uint8_t>((3 * in[j] + in[j - 1] + 1) >> 2);
                row[2 * j + 1] = static_cast<std::uint8_t>((3 * in[j] + in[j + 1] + 2) >> 2);
            }
            row[2 * n - 2] = static_cast<std::uint8_t>((3 * in[n - 1] + in[n - 2] + 1) >> 2);
            row[2 * n - 1] = in[n - 1];
            return row.data();
        }
        sums.resize(static_cast<std::size_t>(n));
        const std::int64_t last = c.height - 1;
        const std::int64_t nearRow = std::min<std::int64_t>(std::int64_t(y / 2), last);
        std::int64_t farRow = (y % 2 == 0) ? std::int64_t(y / 2) - 1 : std::int64_t(y / 2) + 1;
        farRow = std::clamp<std::int64_t>(farRow, 0, last);
        if (nearRow < 0 || std::size_t(nearRow) >= planeRows || std::size_t(farRow) >= planeRows) OutOfRange();
        const std::uint8_t* nearIn = c.plane.data() + std::size_t(nearRow) * stride;
        const std::uint8_t* farIn = c.plane.data() + std::size_t(farRow) * stride;
        std::int16_t* sum = sums.data();
        for (std::int32_t j = 0; j < n; ++j) sum[j] = static_cast<std::int16_t>(3 * nearIn[j] + farIn[j]);
        std::uint8_t* out = row.data();
        out[0] = static_cast<std::uint8_t>((4 * sum[0] + 8) >> 4);
        out[1] = static_cast<std::uint8_t>((3 * sum[0] + sum[1] + 7) >> 4);
        std::int32_t j = 1;
#if defined(__SSE2__)
        j = UpsampleRowH2V2(sum, out, n);
#endif
        for (; j < n - 1; ++j) {
            out[2 * j] = static_cast<std::uint8_t>((3 * sum[j] + sum[j - 1] + 8) >> 4);
            out[2 * j + 1] = static_cast<std::uint8_t>((3 * sum[j] + sum[j + 1] + 7) >> 4);
        }
        out[2 * n - 2] = static_cast<std::uint8_t>((3 * sum[n - 1] + sum[n - 2] + 8) >> 4);
        out[2 * n - 1] = static_cast<std::uint8_t>((4 * sum[n - 1] + 7) >> 4);
        return row.data();
    }
    const std::size_t rh = static_cast<std::size_t>(std::max(1, ratioH));
    const std::size_t rv = static_cast<std::size_t>(std::max(1, ratioV));
    const std::size_t base = (y / rv) * stride;
    if (base + (w - 1) / rh >= c.plane.size()) OutOfRange();
    const std::uint8_t* in = c.plane.data() + base;
    row.resize(w);
    for (std::size_t x = 0; x < w; ++x) row[x] = in[x / rh];
    return row.data();
}

JpegImage Decoder::Output() {
    if (streamed_) {
        // The planes were made with the tables of the scan: a later definition wins.
        for (const Component& c : components_)
            if (std::memcmp(c.streamedQuant, quant_[c.quantIndex], sizeof c.streamedQuant) != 0)
                throw StreamingAbandoned{};
    } else {
        EnsureCoefficients();
        for (Component& c : components_) {
            if (!quantDefined_[c.quantIndex]) throw FormatException("missing JPEG quantisation table");
            const std::size_t stride = std::size_t(c.blocksPerLine) * 8;
            c.plane.Allocate(CheckedCount(Product32(Product32(c.blocksPerLine, c.blocksPerColumn), 64)));
            const PreparedQuant table(quant_[c.quantIndex]);
            for (std::int32_t r = 0; r < c.blocksPerColumn; ++r) {
                for (std::int32_t col = 0; col < c.blocksPerLine; ++col) {
                    const std::size_t block = std::size_t(r) * c.blocksPerLine + col;
                    table.Transform(StoredBlock(c, block),
                                    c.plane.data() + std::size_t(r) * 8 * stride + std::size_t(col) * 8, stride);
                }
            }
            std::vector<std::int16_t>().swap(c.coefficients);
        }
    }

    // Rows are upsampled one at a time and converted straight into the picture,
    // so no full-size plane is made per component.
    const std::size_t w = static_cast<std::size_t>(width_);
    const std::size_t h = static_cast<std::size_t>(height_);
    const std::size_t used = components_.size() <= 2 ? 1 : std::min<std::size_t>(components_.size(), 4);
    std::vector<std::uint8_t> rowBuffers[4];
    std::vector<std::int16_t> sums;

    JpegImage image;
    image.width = width_;
    image.height = height_;
    image.pixels.assign(CheckedCount(Product32(Product32(width_, height_), 4)), 0);
    if (std::int64_t(image.pixels.size()) < std::int64_t(width_) * height_ * 4) OutOfRange();
    const ColourTables& t = Colours();
    // Sums of a sample and a colour term lie in -227..482: one table clamps them.
    static const std::array<std::uint8_t, 1024> clampTable = [] {
        std::array<std::uint8_t, 1024> t{};
        for (int i = 0; i < 1024; ++i) t[i] = static_cast<std::uint8_t>(std::clamp(i - 384, 0, 255));
        return t;
    }();
    auto clamp = [](std::int32_t v) { return clampTable[static_cast<std::size_t>(v + 384)]; };
    auto pack = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return r | (g << 8) | (b << 16) | 0xFF000000u;  // R G B A in memory order
    };
    bool rgb = false;
    if (components_.size() == 3) {
        if (jfif_)
            rgb = false;
        else if (adobeTransform_ == 0)
            rgb = true;
        else if (adobeTransform_ > 0)
            rgb = false;
        else
            rgb = components_[0].id == 82 && components_[1].id == 71 && components_[2].id == 66;
    }
    const bool ycck = adobeTransform_ == 2;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* p[4] = {};
        for (std::size_t index = 0; index < used; ++index)
            p[index] = ComponentRow(components_[index], y, rowBuffers[index], sums);
        std::uint8_t* o = image.pixels.data() + y * w * 4;
        auto store = [&o](std::size_t x, std::uint32_t pixel) { std::memcpy(o + x * 4, &pixel, 4); };
        if (used == 1) {
            for (std::size_t x = 0; x < w; ++x) store(x, pack(p[0][x], p[0][x], p[0][x]));
        } else if (used == 3 && rgb) {
            for (std::size_t x = 0; x < w; ++x) store(x, pack(p[0][x], p[1][x], p[2][x]));
        } else if (used == 3) {
            std::size_t x = 0;
#if defined(__SSE2__)
            x = ConvertYCbCrRow(p[0], p[1], p[2], o, w);
#endif
            for (; x < w; ++x) {
                const std::int32_t yy = p[0][x];
                const std::int32_t cb = p[1][x];
                const std::int32_t cr = p[2][x];
                store(x, pack(clamp(yy + t.crToR[cr]), clamp(yy + ((t.cbToG[cb] + t.crToG[cr]) >> 16)),
                              clamp(yy + t.cbToB[cb])));
            }
        } else {
            for (std::size_t x = 0; x < w; ++x) {
                std::int32_t c0 = p[0][x];
                std::int32_t c1 = p[1][x];
                std::int32_t c2 = p[2][x];
                if (ycck) {
                    const std::int32_t yy = c0;
                    c0 = 255 - clamp(yy + t.crToR[p[2][x]]);
                    c1 = 255 - clamp(yy + ((t.cbToG[p[1][x]] + t.crToG[p[2][x]]) >> 16));
                    c2 = 255 - clamp(yy + t.cbToB[p[1][x]]);
                }
                const std::int32_t k = p[3][x];
                store(x, pack(std::uint32_t(c0 * k / 255), std::uint32_t(c1 * k / 255), std::uint32_t(c2 * k / 255)));
            }
        }
    }
    return image;
}

}  // namespace JpegDecoderDetail

bool JpegDecoder::IsJpeg(const std::uint8_t* data, std::int64_t length) {
    return data != nullptr && length >= 4 && data[0] == 0xFF && (data[1] & 0xFE) == 0xD8;
}

JpegImage JpegDecoder::DecodeToRgba(const std::uint8_t* data, std::int32_t length) {
    try {
        JpegDecoderDetail::Decoder streaming(data, length, true);
        return streaming.Run();
    } catch (const JpegDecoderDetail::StreamingAbandoned&) {
        // Rare files: scans after a complete one, or tables redefined after it.
    }
    JpegDecoderDetail::Decoder decoder(data, length, false);
    return decoder.Run();
}

bool JpegDecoder::Decode(const std::uint8_t* data, std::int32_t length, JpegImage& image, std::string& error) {
    image = JpegImage{};
    error.clear();
    try {
        image = DecodeToRgba(data, length);
        return true;
    } catch (const OutOfMemoryException&) {
        throw;
    } catch (const FormatException& e) {
        error = e.what();
    } catch (const IndexOutOfRangeException& e) {
        error = e.what();
    } catch (const ArgumentException& e) {
        error = e.what();
    } catch (const OverflowException& e) {
        error = e.what();
    }
    image = JpegImage{};
    return false;
}

}  // namespace Veltrane::Media
