// PNG reading: chunk walk, inflate, per-pass unfiltering into two row buffers,
// and one pixel store per sample layout. Depth-8 rows take a direct loop; every
// other layout goes through the bounds-checked sample reader.
#include "media/PngDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Exception.h"
#include "parsing/ZlibInflate.h"

namespace Veltrane::Media {

namespace PngDecoderDetail {

struct PassGeometry {
    std::int32_t columnStart;
    std::int32_t rowStart;
    std::int32_t columnStep;
    std::int32_t rowStep;
    std::int32_t columns;
    std::int32_t rows;
};

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
    std::int32_t colourType = 0;
    std::int32_t channels = 1;
    std::int32_t bitsPerPixel = 8;
    const std::vector<std::uint8_t>* palette = nullptr;
    const std::vector<std::uint8_t>* transparency = nullptr;  // null when the file has no tRNS
    std::uint32_t paletteColours[256] = {};                   // every 8-bit index resolved once per picture
    std::uint32_t* output = nullptr;
    bool topDown = false;  // rows stored top first, flipped once at the end
};

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Reads of the row buffer are checked: odd depth and colour-type pairs can point
// a sample past the row.
class RowReader {
public:
    RowReader(const std::uint8_t* row, std::int64_t length) : row_(row), length_(length) {}

    std::uint8_t Byte(std::int64_t index) const {
        if (index < 0 || index >= length_) throw IndexOutOfRangeException();
        return row_[index];
    }

    // One raw sample at a bit offset, most significant bit first.
    std::uint32_t Sample(std::int64_t bitOffset, std::int32_t depth) const {
        if (depth == 8) return Byte(bitOffset >> 3);
        if (depth == 16) return (std::uint32_t(Byte(bitOffset >> 3)) << 8) | Byte((bitOffset >> 3) + 1);
        const std::uint32_t byte = Byte(bitOffset >> 3);
        return (byte >> (8 - (bitOffset & 7) - depth)) & ((1u << depth) - 1);
    }

private:
    const std::uint8_t* row_;
    std::int64_t length_;
};

std::uint32_t ToEightBits(std::uint32_t sample, std::int32_t depth) {
    if (depth == 8) return sample;
    if (depth == 16) return sample >> 8;
    return sample * 255 / ((1u << depth) - 1);
}

std::uint32_t Transparency16(const std::vector<std::uint8_t>& trns, std::size_t index) {
    return (std::uint32_t(trns[index * 2]) << 8) | trns[index * 2 + 1];
}

std::uint32_t PaletteColour(const Picture& picture, std::uint32_t index) {
    const std::vector<std::uint8_t>& palette = *picture.palette;
    if (std::uint64_t(index) * 3 + 2 < palette.size()) {
        std::uint32_t alpha = 255;
        if (picture.transparency != nullptr && index < picture.transparency->size())
            alpha = (*picture.transparency)[index];
        return Rgba(palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2], alpha);
    }
    return Rgba(0, 0, 0, 255);
}

std::uint32_t ConvertPixel(const Picture& picture, const RowReader& row, std::int64_t bitOffset) {
    const std::int32_t depth = picture.depth;
    const std::vector<std::uint8_t>* trns = picture.transparency;
    switch (picture.colourType) {
    case 0: {
        const std::uint32_t raw = row.Sample(bitOffset, depth);
        const std::uint32_t grey = ToEightBits(raw, depth);
        const bool clear = trns != nullptr && trns->size() >= 2 && raw == Transparency16(*trns, 0);
        return Rgba(grey, grey, grey, clear ? 0 : 255);
    }
    case 2: {
        const std::uint32_t r = row.Sample(bitOffset, depth);
        const std::uint32_t g = row.Sample(bitOffset + depth, depth);
        const std::uint32_t b = row.Sample(bitOffset + 2 * depth, depth);
        const bool clear = trns != nullptr && trns->size() >= 6 && r == Transparency16(*trns, 0) &&
                           g == Transparency16(*trns, 1) && b == Transparency16(*trns, 2);
        return Rgba(ToEightBits(r, depth), ToEightBits(g, depth), ToEightBits(b, depth), clear ? 0 : 255);
    }
    case 3: return PaletteColour(picture, row.Sample(bitOffset, depth));
    case 4: {
        const std::uint32_t grey = ToEightBits(row.Sample(bitOffset, depth), depth);
        const std::uint32_t alpha = ToEightBits(row.Sample(bitOffset + depth, depth), depth);
        return Rgba(grey, grey, grey, alpha);
    }
    default: {
        const std::uint32_t r = ToEightBits(row.Sample(bitOffset, depth), depth);
        const std::uint32_t g = ToEightBits(row.Sample(bitOffset + depth, depth), depth);
        const std::uint32_t b = ToEightBits(row.Sample(bitOffset + 2 * depth, depth), depth);
        const std::uint32_t a = ToEightBits(row.Sample(bitOffset + 3 * depth, depth), depth);
        return Rgba(r, g, b, a);
    }
    }
}

// Stores the first |count| pixels of an unfiltered row of one pass.
void StoreRow(const Picture& picture, const std::uint8_t* row, std::int64_t rowLength, const PassGeometry& pass,
              std::int32_t passRow, std::int32_t count) {
    const std::int64_t imageRow = std::int64_t(pass.rowStart) + std::int64_t(passRow) * pass.rowStep;
    if (imageRow >= picture.height) return;
    const std::int64_t outRow = picture.topDown ? imageRow : picture.height - 1 - imageRow;
    std::uint32_t* out = picture.output + outRow * std::int64_t(picture.width);
    const std::int32_t step = pass.columnStep;
    std::int64_t column = pass.columnStart;
    const std::int32_t limit =
        static_cast<std::int32_t>(std::min<std::int64_t>(count, (picture.width - column + step - 1) / step));
    const bool plain = picture.depth == 8 && (picture.colourType == 4 || picture.colourType == 6 ||
                                              (picture.colourType != 3 && picture.transparency == nullptr));
    if (plain) {
        // Every sample of these rows is inside the buffer by construction.
        switch (picture.colourType) {
        case 0:
            for (std::int32_t k = 0; k < limit; ++k, column += step) out[column] = Rgba(row[k], row[k], row[k], 255);
            return;
        case 2:
            for (std::int32_t k = 0; k < limit; ++k, column += step, row += 3)
                out[column] = Rgba(row[0], row[1], row[2], 255);
            return;
        case 4:
            for (std::int32_t k = 0; k < limit; ++k, column += step, row += 2)
                out[column] = Rgba(row[0], row[0], row[0], row[1]);
            return;
        default:
            if (step == 1) {
                std::memcpy(out + column, row, std::size_t(limit) * 4);
                return;
            }
            for (std::int32_t k = 0; k < limit; ++k, column += step, row += 4)
                out[column] = Rgba(row[0], row[1], row[2], row[3]);
            return;
        }
    }
    if (picture.depth == 8 && picture.colourType == 3) {
        for (std::int32_t k = 0; k < limit; ++k, column += step) out[column] = picture.paletteColours[row[k]];
        return;
    }
    const RowReader reader(row, rowLength);
    for (std::int32_t k = 0; k < limit; ++k, column += step)
        out[column] = ConvertPixel(picture, reader, std::int64_t(k) * picture.bitsPerPixel);
}

inline std::int32_t Paeth(std::int32_t a, std::int32_t b, std::int32_t c) {
    // |p - a|, |p - b| and |p - c| for p = a + b - c; ties keep a, then b. Selects
    // by masks: the choice is data-dependent and branches mispredict on photos.
    const std::int32_t toB = b - c;
    const std::int32_t toA = a - c;
    const std::int32_t pa = std::abs(toB);
    const std::int32_t pb = std::abs(toA);
    const std::int32_t pc = std::abs(toB + toA);
    const std::int32_t takeB = -static_cast<std::int32_t>(pb < pa);
    const std::int32_t best = (pa & ~takeB) | (pb & takeB);
    const std::int32_t chosen = (a & ~takeB) | (b & takeB);
    const std::int32_t takeC = -static_cast<std::int32_t>(pc < best);
    return (chosen & ~takeC) | (c & takeC);
}

#if defined(__SSE2__)
// One pixel of up to four channels per step, the channels in 16-bit lanes: the
// same selection as Paeth above, so results are identical byte for byte.
inline __m128i PaethPixel(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i toB = _mm_sub_epi16(b, c);
    const __m128i toA = _mm_sub_epi16(a, c);
    const __m128i sum = _mm_add_epi16(toB, toA);
    const __m128i pa = _mm_max_epi16(toB, _mm_sub_epi16(zero, toB));
    const __m128i pb = _mm_max_epi16(toA, _mm_sub_epi16(zero, toA));
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    const __m128i takeB = _mm_cmplt_epi16(pb, pa);
    const __m128i best = _mm_min_epi16(pa, pb);
    const __m128i chosen = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, a));
    const __m128i takeC = _mm_cmplt_epi16(pc, best);
    return _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, chosen));
}

// Pixel bytes are moved through general registers: a three-byte memcpy into a
// word goes through the stack and stalls store forwarding on every pixel.
template <int D>
inline std::uint32_t LoadWord(const std::uint8_t* p) {
    if constexpr (D == 4) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        return word;
    } else {
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
    }
}

template <int D>
inline void StoreWord(std::uint8_t* p, std::uint32_t word) {
    if constexpr (D == 4) {
        std::memcpy(p, &word, 4);
    } else {
        p[0] = std::uint8_t(word);
        p[1] = std::uint8_t(word >> 8);
        p[2] = std::uint8_t(word >> 16);
    }
}

// Rows of three- and four-byte pixels; the first pixel has no left neighbour.
template <int D>
void PaethRowSimd(std::uint8_t* row, const std::uint8_t* above, std::int64_t length) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero;
    __m128i c = zero;
    for (std::int64_t i = 0; i + D <= length; i += D) {
        const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(std::int32_t(LoadWord<D>(above + i))), zero);
        const __m128i predicted = _mm_packus_epi16(PaethPixel(a, b, c), zero);
        const __m128i raw = _mm_cvtsi32_si128(std::int32_t(LoadWord<D>(row + i)));
        const __m128i value = _mm_add_epi8(raw, predicted);
        StoreWord<D>(row + i, std::uint32_t(_mm_cvtsi128_si32(value)));
        a = _mm_unpacklo_epi8(value, zero);
        c = b;
    }
}
#endif

// Paeth rows of a fixed pixel size keep the left pixel in registers, so the
// channels of a pixel decode side by side.
template <int D>
void PaethRow(std::uint8_t* row, const std::uint8_t* above, std::int64_t length) {
#if defined(__SSE2__)
    if constexpr (D <= 4) {
        PaethRowSimd<D>(row, above, length);
        return;
    }
#endif
    std::int32_t left[D];
    std::int32_t upperLeft[D];
    for (int k = 0; k < D; ++k) {
        row[k] = std::uint8_t(row[k] + above[k]);
        left[k] = row[k];
        upperLeft[k] = above[k];
    }
    for (std::int64_t i = D; i + D <= length; i += D) {
        for (int k = 0; k < D; ++k) {
            const std::int32_t b = above[i + k];
            const std::uint8_t v = std::uint8_t(row[i + k] + Paeth(left[k], b, upperLeft[k]));
            row[i + k] = v;
            left[k] = v;
            upperLeft[k] = b;
        }
    }
}

void Unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above, std::int64_t length,
              std::int32_t distance) {
    // Rows are whole pixels at depth 8 and 16; the fixed-size Paeth needs that.
    if (filter == 4 && length >= distance && length % distance == 0) {
        switch (distance) {
        case 3: PaethRow<3>(row, above, length); return;
        case 4: PaethRow<4>(row, above, length); return;
        case 6: PaethRow<6>(row, above, length); return;
        case 8: PaethRow<8>(row, above, length); return;
        default: break;
        }
    }
    const std::int64_t lead = std::min<std::int64_t>(distance, length);  // bytes with no left neighbour
    switch (filter) {
    case 1:
        for (std::int64_t i = distance; i < length; ++i) row[i] = std::uint8_t(row[i] + row[i - distance]);
        return;
    case 2:
        for (std::int64_t i = 0; i < length; ++i) row[i] = std::uint8_t(row[i] + above[i]);
        return;
    case 3:
        for (std::int64_t i = 0; i < lead; ++i) row[i] = std::uint8_t(row[i] + (above[i] >> 1));
        for (std::int64_t i = lead; i < length; ++i)
            row[i] = std::uint8_t(row[i] + ((std::uint32_t(row[i - distance]) + above[i]) >> 1));
        return;
    case 4:
        // Without a left neighbour a = c = 0 and the predictor is b.
        for (std::int64_t i = 0; i < lead; ++i) row[i] = std::uint8_t(row[i] + above[i]);
        for (std::int64_t i = lead; i < length; ++i)
            row[i] = std::uint8_t(row[i] + Paeth(row[i - distance], above[i], above[i - distance]));
        return;
    default: return;  // 0 and unknown types leave the row as it is
    }
}

std::int64_t RowLength(std::int64_t columns, std::int32_t bitsPerPixel) { return (columns * bitsPerPixel + 7) / 8; }

// With |inPlace| rows are unfiltered where they were inflated and each row's
// "above" is the row before it in the same buffer; otherwise every row is first
// copied out, because the pixel store may overwrite the inflated bytes. Returns
// the number of image rows stored, and sets |complete| to false once the data ran
// out, so that no later pass stores anything.
std::int32_t DecodePass(std::uint8_t* data, std::size_t size, std::size_t& position, const PassGeometry& pass,
                        const Picture& picture, std::int32_t distance, bool inPlace, bool& complete) {
    const std::int64_t rowLength = RowLength(pass.columns, picture.bitsPerPixel);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(rowLength) * 2, 0);
    std::uint8_t* scratch = rows.data() + rowLength;
    std::uint8_t* previous = rows.data();
    complete = true;
    for (std::int32_t r = 0; r < pass.rows; ++r) {
        const std::size_t left = size - std::min(position, size);
        if (std::int64_t(left) >= rowLength + 1) {
            const std::uint8_t filter = data[position];
            std::uint8_t* current = data + position + 1;
            if (!inPlace) {
                std::memcpy(scratch, current, static_cast<std::size_t>(rowLength));
                current = scratch;
                scratch = previous;
            }
            position += static_cast<std::size_t>(rowLength) + 1;
            Unfilter(filter, current, previous, rowLength, distance);
            StoreRow(picture, current, rowLength, pass, r, pass.columns);
            previous = current;
            continue;
        }
        complete = false;
        if (left > 1) {
            const std::int64_t n = std::int64_t(left) - 1;
            const std::uint8_t filter = data[position];
            std::fill(scratch, scratch + rowLength, 0);
            std::memcpy(scratch, data + position + 1, static_cast<std::size_t>(n));
            Unfilter(filter, scratch, previous, rowLength, distance);
            const std::int64_t stored = std::min<std::int64_t>(pass.columns, n * 8 / picture.bitsPerPixel);
            if (!inPlace && picture.topDown) {
                // The row's place may still hold inflated bytes.
                std::fill_n(picture.output + std::int64_t(r) * picture.width, picture.width, 0u);
            }
            StoreRow(picture, scratch, rowLength, pass, r, static_cast<std::int32_t>(stored));
            ++r;
        }
        position = size;
        return r;
    }
    return pass.rows;
}

std::vector<PassGeometry> Passes(std::int32_t w, std::int32_t h, bool interlaced) {
    if (!interlaced) return {{0, 0, 1, 1, w, h}};
    return {
        {0, 0, 8, 8, (w + 7) / 8, (h + 7) / 8},
        {4, 0, 8, 8, (w + 3) / 8, (h + 7) / 8},
        {0, 4, 4, 8, (w + 3) / 4, (h + 3) / 8},
        {2, 0, 4, 4, (w + 1) / 4, (h + 3) / 4},
        {0, 2, 2, 4, (w + 1) / 2, (h + 1) / 4},
        {1, 0, 2, 2, w / 2, (h + 1) / 2},
        {0, 1, 1, 2, w, h / 2},
    };
}

bool Matches(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace PngDecoderDetail

bool PngDecoder::DecodeBytes(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height,
                             std::vector<std::uint32_t>& pixels) {
    if (bytes.size() > 0x7FFFFFFFu) {
        width = height = 0;
        pixels.clear();
        return false;
    }
    return DecodeBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), width, height, pixels);
}

bool PngDecoder::DecodeBuffer(const std::uint8_t* data, std::int32_t length, std::int32_t& width, std::int32_t& height,
                              std::vector<std::uint32_t>& pixels) {
    namespace D = PngDecoderDetail;
    width = height = 0;
    pixels.clear();
    if (data == nullptr || length < 33 || data[0] != 0x89 || data[1] != 'P' || data[2] != 'N' || data[3] != 'G')
        return false;

    std::int32_t depth = 0;
    std::int32_t colourType = 0;
    std::int32_t interlace = 0;
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> transparency;
    bool hasPalette = false;
    bool hasTransparency = false;
    std::vector<std::uint8_t> imageData;

    std::int32_t i = 8;
    for (;;) {
        if (i < 0 || std::int64_t(i) + 8 > length) throw IndexOutOfRangeException();
        const std::uint32_t chunkLength = D::BigEndian32(data + i);
        if (chunkLength & 0x80000000u) break;
        const std::uint8_t* type = data + i + 4;
        const std::uint8_t* body = data + i + 8;
        const std::size_t used = std::min<std::size_t>(chunkLength, std::size_t(length - (i + 8)));
        if (D::Matches(type, "IHDR")) {
            if (used >= 13) {
                width = static_cast<std::int32_t>(D::BigEndian32(body));
                height = static_cast<std::int32_t>(D::BigEndian32(body + 4));
                depth = body[8];
                colourType = body[9];
                interlace = body[12];
            }
        } else if (D::Matches(type, "PLTE")) {
            palette.assign(body, body + used);
            hasPalette = true;
        } else if (D::Matches(type, "tRNS")) {
            transparency.assign(body, body + used);
            hasTransparency = true;
        } else if (D::Matches(type, "IDAT")) {
            imageData.insert(imageData.end(), body, body + used);
        } else if (D::Matches(type, "IEND")) {
            break;
        }
        // 32-bit signed arithmetic: a huge length wraps negative and fails the check above.
        i = static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 12u + chunkLength);
        if (std::int64_t(i) + 8 > length) break;
    }

    static constexpr std::int32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    if (colourType < 0 || colourType > 6 || kChannels[colourType] == 0) return false;
    if (width < 1 || height < 1 || std::int64_t(width) * height > MaxPixels) return false;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return false;
    if (colourType == 3 && !hasPalette) return false;

    D::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.depth = depth;
    picture.colourType = colourType;
    picture.channels = kChannels[colourType];
    picture.bitsPerPixel = depth * picture.channels;
    picture.palette = &palette;
    picture.transparency = hasTransparency ? &transparency : nullptr;
    if (colourType == 3) {
        for (std::uint32_t index = 0; index < 256; ++index)
            picture.paletteColours[index] = D::PaletteColour(picture, index);
    }
    const std::int32_t distance = std::max(1, picture.bitsPerPixel / 8);

    // Inflate no more than the passes can use: extra data is ignored anyway, and
    // this keeps a small file from inflating to gigabytes.
    const std::vector<D::PassGeometry> passes = D::Passes(width, height, interlace != 0);
    std::int64_t needed = 0;
    for (const D::PassGeometry& pass : passes) {
        if (pass.columns > 0 && pass.rows > 0)
            needed += (D::RowLength(pass.columns, picture.bitsPerPixel) + 1) * pass.rows;
    }
    const std::int64_t input = std::int64_t(imageData.size()) - 2;
    const std::int64_t pixelBytes = std::int64_t(width) * height * 4;
    std::unique_ptr<std::uint8_t[]> separate;
    std::uint8_t* inflated = nullptr;
    std::size_t inflatedSize = 0;
    // Whole-row layouts that fit inflate into the end of the pixel store itself,
    // so the decode touches no more fresh memory than its result. Rows are then
    // stored top first: row r's pixels end before the inflated bytes of row r + 1
    // begin.
    picture.topDown = interlace == 0 && needed <= pixelBytes;
    if (picture.topDown) pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    if (input > 0 && input <= 0x7FFFFFFF && needed <= 0x7FFFFFFF) {
        // Sized by what the compressed data could produce at most.
        const std::int64_t capacity = std::min<std::int64_t>(needed, input * 1032 + 1024);
        if (picture.topDown) {
            inflated = reinterpret_cast<std::uint8_t*>(pixels.data()) + (pixelBytes - needed);
        } else {
            // No zero fill: only the bytes written are read.
            separate.reset(new std::uint8_t[static_cast<std::size_t>(capacity)]);
            inflated = separate.get();
        }
        Parsing::InflateResult result = Parsing::InflateResult::Ok;
        inflatedSize = static_cast<std::size_t>(Parsing::ZlibInflate::InflateBuffer(
            imageData.data(), 2, static_cast<std::int32_t>(input), inflated, static_cast<std::int32_t>(capacity),
            static_cast<std::int32_t>(capacity), result));
    }
    std::vector<std::uint8_t>().swap(imageData);
    if (!picture.topDown) pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    picture.output = pixels.data();

    std::size_t position = 0;
    for (const D::PassGeometry& pass : passes) {
        if (pass.columns == 0 || pass.rows == 0) continue;
        bool complete = true;
        const std::int32_t stored =
            D::DecodePass(inflated, inflatedSize, position, pass, picture, distance, separate != nullptr, complete);
        if (picture.topDown) {
            // Rows never stored still hold inflated bytes; then restore bottom-up order.
            std::fill(pixels.begin() + std::ptrdiff_t(stored) * width, pixels.end(), 0u);
            for (std::int32_t y = 0; y < height / 2; ++y) {
                std::uint32_t* top = pixels.data() + std::ptrdiff_t(y) * width;
                std::swap_ranges(top, top + width, pixels.data() + std::ptrdiff_t(height - 1 - y) * width);
            }
        }
        if (!complete) break;
    }
    return true;
}

}  // namespace Veltrane::Media
