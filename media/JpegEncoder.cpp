#include "media/JpegEncoder.h"

#include <algorithm>
#include <cstring>

namespace Veltrane::Media {

namespace JpegEncoderDetail {

constexpr std::uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr std::uint8_t kLuminanceQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

constexpr std::uint8_t kChrominanceQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                                24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

struct HuffmanSpec {
    std::uint8_t counts[16];
    std::vector<std::uint8_t> values;
};

const HuffmanSpec kDcLuminance = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanSpec kDcChrominance = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanSpec kAcLuminance = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanSpec kAcChrominance = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

struct CodeTable {
    std::uint16_t code[256] = {};
    std::uint8_t length[256] = {};
};

CodeTable BuildCodes(const HuffmanSpec& spec) {
    CodeTable table;
    std::uint32_t code = 0;
    std::size_t k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int n = 0; n < spec.counts[l - 1]; ++n, ++k, ++code) {
            table.code[spec.values[k]] = static_cast<std::uint16_t>(code);
            table.length[spec.values[k]] = static_cast<std::uint8_t>(l);
        }
        code <<= 1;
    }
    return table;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void Put(std::uint32_t bits, std::int32_t count) {
        if (count <= 0) return;
        buffer_ = (buffer_ << count) | (bits & ((1u << count) - 1));
        used_ += count;
        while (used_ >= 8) {
            const std::uint8_t byte = static_cast<std::uint8_t>(buffer_ >> (used_ - 8));
            out_.push_back(byte);
            if (byte == 0xFF) out_.push_back(0x00);
            used_ -= 8;
        }
    }

    // Seven 1 bits complete the last byte; whatever is left over is dropped.
    void Finish() { Put(0x7F, 7); }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t buffer_ = 0;
    std::int32_t used_ = 0;
};

std::int32_t Category(std::int32_t value) {
    std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
    std::int32_t bits = 0;
    while (magnitude != 0) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

std::int32_t Descale(std::int64_t x, int n) {
    return static_cast<std::int32_t>((x + (std::int64_t(1) << (n - 1))) >> n);
}

// The reference library's accurate integer forward DCT; output is 8x the T.81 DCT.
void ForwardTransform(std::int32_t* d) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 8; ++i) {
            std::int32_t* p = pass == 0 ? d + i * 8 : d + i;
            const int s = pass == 0 ? 1 : 8;
            const std::int64_t tmp0 = p[0] + p[7 * s];
            const std::int64_t tmp7 = p[0] - p[7 * s];
            const std::int64_t tmp1 = p[s] + p[6 * s];
            const std::int64_t tmp6 = p[s] - p[6 * s];
            const std::int64_t tmp2 = p[2 * s] + p[5 * s];
            const std::int64_t tmp5 = p[2 * s] - p[5 * s];
            const std::int64_t tmp3 = p[3 * s] + p[4 * s];
            const std::int64_t tmp4 = p[3 * s] - p[4 * s];
            const std::int64_t tmp10 = tmp0 + tmp3;
            const std::int64_t tmp13 = tmp0 - tmp3;
            const std::int64_t tmp11 = tmp1 + tmp2;
            const std::int64_t tmp12 = tmp1 - tmp2;
            const int shift = pass == 0 ? 11 : 15;
            if (pass == 0) {
                p[0] = static_cast<std::int32_t>((tmp10 + tmp11) * 4);
                p[4 * s] = static_cast<std::int32_t>((tmp10 - tmp11) * 4);
            } else {
                p[0] = Descale(tmp10 + tmp11, 2);
                p[4 * s] = Descale(tmp10 - tmp11, 2);
            }
            std::int64_t z1 = (tmp12 + tmp13) * 4433;
            p[2 * s] = Descale(z1 + tmp13 * 6270, shift);
            p[6 * s] = Descale(z1 + tmp12 * -15137, shift);
            z1 = tmp4 + tmp7;
            std::int64_t z2 = tmp5 + tmp6;
            std::int64_t z3 = tmp4 + tmp6;
            std::int64_t z4 = tmp5 + tmp7;
            const std::int64_t z5 = (z3 + z4) * 9633;
            const std::int64_t t4 = tmp4 * 2446;
            const std::int64_t t5 = tmp5 * 16819;
            const std::int64_t t6 = tmp6 * 25172;
            const std::int64_t t7 = tmp7 * 12299;
            z1 *= -7373;
            z2 *= -20995;
            z3 = z3 * -16069 + z5;
            z4 = z4 * -3196 + z5;
            p[7 * s] = Descale(t4 + z1 + z3, shift);
            p[5 * s] = Descale(t5 + z2 + z4, shift);
            p[3 * s] = Descale(t6 + z2 + z3, shift);
            p[s] = Descale(t7 + z1 + z4, shift);
        }
    }
}

class Encoder {
public:
    Encoder(std::vector<std::uint8_t>& out, const std::int32_t* lumaDivisors, const std::int32_t* chromaDivisors)
        : bits_(out), lumaDivisors_(lumaDivisors), chromaDivisors_(chromaDivisors) {
        dcLuma_ = BuildCodes(kDcLuminance);
        acLuma_ = BuildCodes(kAcLuminance);
        dcChroma_ = BuildCodes(kDcChrominance);
        acChroma_ = BuildCodes(kAcChrominance);
    }

    // Transforms and quantises a block of a plane; returns its quantised DC.
    void Quantise(const std::uint8_t* plane, std::size_t stride, bool chroma, std::int32_t* out) {
        std::int32_t block[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) block[y * 8 + x] = static_cast<std::int32_t>(plane[y * stride + x]) - 128;
        ForwardTransform(block);
        const std::int32_t* divisors = chroma ? chromaDivisors_ : lumaDivisors_;
        for (int k = 0; k < 64; ++k) {
            const std::int32_t c = block[k];
            const std::int32_t d = divisors[k];
            const std::int32_t q = ((c < 0 ? -c : c) + d / 2) / d;
            out[k] = c < 0 ? -q : q;
        }
    }

    void Code(const std::int32_t* coef, std::int32_t component) {
        const bool chroma = component != 0;
        const CodeTable& dc = chroma ? dcChroma_ : dcLuma_;
        const CodeTable& ac = chroma ? acChroma_ : acLuma_;
        const std::int32_t diff = coef[0] - predictors_[component];
        predictors_[component] = coef[0];
        PutValue(dc, 0, diff);
        std::int32_t run = 0;
        for (int k = 1; k < 64; ++k) {
            const std::int32_t value = coef[kZigZag[k]];
            if (value == 0) {
                ++run;
                continue;
            }
            while (run >= 16) {
                bits_.Put(ac.code[0xF0], ac.length[0xF0]);
                run -= 16;
            }
            PutValue(ac, run << 4, value);
            run = 0;
        }
        if (coef[63] == 0) bits_.Put(ac.code[0x00], ac.length[0x00]);
    }

    void Finish() { bits_.Finish(); }

private:
    void PutValue(const CodeTable& table, std::int32_t runBits, std::int32_t value) {
        const std::int32_t size = Category(value);
        const std::int32_t symbol = runBits | size;
        bits_.Put(table.code[symbol], table.length[symbol]);
        if (size > 0) bits_.Put(static_cast<std::uint32_t>(value < 0 ? value - 1 : value), size);
    }

    BitWriter bits_;
    const std::int32_t* lumaDivisors_;
    const std::int32_t* chromaDivisors_;
    CodeTable dcLuma_, acLuma_, dcChroma_, acChroma_;
    std::int32_t predictors_[3] = {0, 0, 0};
};

void Put16(std::vector<std::uint8_t>& out, std::int32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutHuffmanSegment(std::vector<std::uint8_t>& out, std::uint8_t classAndId, const HuffmanSpec& spec) {
    out.insert(out.end(), {0xFF, 0xC4});
    Put16(out, 19 + static_cast<std::int32_t>(spec.values.size()));
    out.push_back(classAndId);
    out.insert(out.end(), spec.counts, spec.counts + 16);
    out.insert(out.end(), spec.values.begin(), spec.values.end());
}

}  // namespace JpegEncoderDetail

std::vector<std::uint8_t> JpegEncoder::Encode(const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                              std::int32_t height, std::int32_t quality) {
    namespace D = JpegEncoderDetail;
    if (width < 1 || width > 65535 || height < 1 || height > 65535 ||
        std::uint64_t(pixels.size()) < std::uint64_t(width) * std::uint64_t(height))
        return {};
    const std::int32_t q = std::clamp(quality, 1, 100);
    const std::int32_t scale = q >= 50 ? 200 - 2 * q : 5000 / q;
    std::uint8_t lumaQuant[64];
    std::uint8_t chromaQuant[64];
    std::int32_t lumaDivisors[64];
    std::int32_t chromaDivisors[64];
    for (int k = 0; k < 64; ++k) {
        lumaQuant[k] = static_cast<std::uint8_t>(std::clamp((D::kLuminanceQuant[k] * scale + 50) / 100, 1, 255));
        chromaQuant[k] = static_cast<std::uint8_t>(std::clamp((D::kChrominanceQuant[k] * scale + 50) / 100, 1, 255));
        lumaDivisors[k] = 8 * lumaQuant[k];
        chromaDivisors[k] = 8 * chromaQuant[k];
    }

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t w16 = (w + 15) & ~std::size_t(15);
    const std::size_t h16 = (h + 15) & ~std::size_t(15);
    auto source = [&](std::size_t x, std::size_t yFromTop) { return pixels[(h - 1 - yFromTop) * w + x]; };
    std::vector<std::uint8_t> luma(w16 * h16);
    for (std::size_t y = 0; y < h16; ++y) {
        const std::size_t sy = std::min(y, h - 1);
        for (std::size_t x = 0; x < w16; ++x) {
            const std::uint32_t p = source(std::min(x, w - 1), sy);
            const std::int32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            luma[y * w16 + x] = static_cast<std::uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
        }
    }
    const std::size_t cw = w16 / 2;
    const std::size_t ch = h16 / 2;
    std::vector<std::uint8_t> cbPlane(cw * ch);
    std::vector<std::uint8_t> crPlane(cw * ch);
    const std::size_t halfHeight = (h + 1) / 2;
    for (std::size_t y = 0; y < ch; ++y) {
        const std::size_t r0 = 2 * std::min(y, halfHeight - 1);
        const std::size_t r1 = std::min(r0 + 1, h - 1);
        for (std::size_t x = 0; x < cw; ++x) {
            const std::size_t c0 = std::min(2 * x, w - 1);
            const std::size_t c1 = std::min(2 * x + 1, w - 1);
            std::int32_t cbSum = 0;
            std::int32_t crSum = 0;
            for (const std::uint32_t p : {source(c0, r0), source(c1, r0), source(c0, r1), source(c1, r1)}) {
                const std::int32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                cbSum += (-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16;
                crSum += (32768 * r - 27439 * g - 5329 * b + 8421375) >> 16;
            }
            const std::int32_t bias = (x & 1) ? 2 : 1;
            cbPlane[y * cw + x] = static_cast<std::uint8_t>((cbSum + bias) >> 2);
            crPlane[y * cw + x] = static_cast<std::uint8_t>((crSum + bias) >> 2);
        }
    }

    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    for (int table = 0; table < 2; ++table) {
        out.insert(out.end(), {0xFF, 0xDB, 0, 67, static_cast<std::uint8_t>(table)});
        const std::uint8_t* quant = table == 0 ? lumaQuant : chromaQuant;
        for (int k = 0; k < 64; ++k) out.push_back(quant[D::kZigZag[k]]);
    }
    out.insert(out.end(), {0xFF, 0xC0, 0, 17, 8});
    D::Put16(out, height);
    D::Put16(out, width);
    out.insert(out.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    D::PutHuffmanSegment(out, 0x00, D::kDcLuminance);
    D::PutHuffmanSegment(out, 0x10, D::kAcLuminance);
    D::PutHuffmanSegment(out, 0x01, D::kDcChrominance);
    D::PutHuffmanSegment(out, 0x11, D::kAcChrominance);
    out.insert(out.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});

    D::Encoder encoder(out, lumaDivisors, chromaDivisors);
    std::int32_t coef[64];
    for (std::size_t my = 0; my < h16; my += 16) {
        for (std::size_t mx = 0; mx < w16; mx += 16) {
            std::int32_t previousDc = 0;
            for (int b = 0; b < 4; ++b) {
                const std::size_t bx = mx + (b & 1) * 8;
                const std::size_t by = my + (b >> 1) * 8;
                if (bx >= w || by >= h) {
                    // Wholly outside the picture: a flat block that repeats the DC coded before it.
                    std::memset(coef, 0, sizeof(coef));
                    coef[0] = previousDc;
                } else {
                    encoder.Quantise(luma.data() + by * w16 + bx, w16, false, coef);
                }
                previousDc = coef[0];
                encoder.Code(coef, 0);
            }
            encoder.Quantise(cbPlane.data() + (my / 2) * cw + mx / 2, cw, true, coef);
            encoder.Code(coef, 1);
            encoder.Quantise(crPlane.data() + (my / 2) * cw + mx / 2, cw, true, coef);
            encoder.Code(coef, 2);
        }
    }
    encoder.Finish();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

}  // namespace Veltrane::Media
