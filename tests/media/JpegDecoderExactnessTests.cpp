#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "media/JpegDecoder.h"
#include "tests/media/MediaTestHelpers.h"
#include "tests/media/ReferenceJpegDecoder.h"
#include "tests/support/ImageTestCodecs.h"

namespace Veltrane::Media {
namespace {

using Testing::Bytes;
namespace Oracle = ImageTestCodecs;

struct ExactCase {
    const char* name;
    int width;
    int height;
    bool grey;
    int h;
    int v;
    bool progressive;
    int restart;
    int quality;
};

// Decodes with both decoders; a throw on one side must be the same throw on the other.
void ExpectSameOutput(const Bytes& file) {
    const auto* data = file.data();
    const auto length = static_cast<std::int32_t>(file.size());
    std::string referenceError;
    JpegImage expected;
    try {
        expected = ReferenceDecodeJpeg(data, length);
    } catch (const std::exception& e) {
        referenceError = std::string(typeid(e).name()) + ": " + e.what();
    }
    std::string error;
    JpegImage image;
    try {
        image = JpegDecoder::DecodeToRgba(data, length);
    } catch (const std::exception& e) {
        error = std::string(typeid(e).name()) + ": " + e.what();
    }
    ASSERT_EQ(error, referenceError);
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    ASSERT_TRUE(image.pixels == expected.pixels);
}

class JpegMatchesPreviousDecoder : public ::testing::TestWithParam<ExactCase> {};

TEST_P(JpegMatchesPreviousDecoder, BitForBitIncludingTruncatedFiles) {
    const ExactCase& c = GetParam();
    Oracle::JpegSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.grey = c.grey;
    spec.hSampling = c.h;
    spec.vSampling = c.v;
    spec.progressive = c.progressive;
    spec.restartInterval = c.restart;
    spec.quality = c.quality;
    const Bytes file = Oracle::EncodeJpeg(spec, Oracle::GradientRgba(c.width, c.height, false, 7));
    ASSERT_FALSE(file.empty());
    ExpectSameOutput(file);
    // Cuts inside the scans leave blocks undecoded and exercise the edges of every path.
    for (std::size_t cut : {file.size() / 3, file.size() / 2, file.size() - 7})
        ExpectSameOutput(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
}

INSTANTIATE_TEST_SUITE_P(Table, JpegMatchesPreviousDecoder,
                         ::testing::Values(ExactCase{"b420", 64, 48, false, 2, 2, false, 0, 85},
                                           ExactCase{"b420odd", 37, 23, false, 2, 2, false, 0, 90},
                                           ExactCase{"b420narrow", 5, 9, false, 2, 2, false, 0, 85},
                                           ExactCase{"b420twoWide", 2, 3, false, 2, 2, false, 0, 85},
                                           ExactCase{"b422", 50, 30, false, 2, 1, false, 0, 75},
                                           ExactCase{"b440", 31, 29, false, 1, 2, false, 0, 80},
                                           ExactCase{"b411", 45, 21, false, 4, 1, false, 0, 80},
                                           ExactCase{"b444", 41, 17, false, 1, 1, false, 0, 95},
                                           ExactCase{"grey", 33, 29, true, 1, 1, false, 0, 80},
                                           ExactCase{"restart420", 70, 40, false, 2, 2, false, 3, 85},
                                           ExactCase{"q100", 48, 40, false, 2, 2, false, 0, 100},
                                           ExactCase{"q5", 48, 40, false, 2, 2, false, 0, 5},
                                           ExactCase{"progressive420", 65, 47, false, 2, 2, true, 0, 85},
                                           ExactCase{"progressive444", 40, 40, false, 1, 1, true, 0, 92},
                                           ExactCase{"progressiveGrey", 31, 17, true, 1, 1, true, 0, 70},
                                           ExactCase{"onePixel", 1, 1, false, 2, 2, false, 0, 85},
                                           ExactCase{"large420", 301, 203, false, 2, 2, false, 0, 85}),
                         [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// Quantisation tables scaled far past what an encoder writes (16-bit entries):
// dequantised coefficients and column results leave the 16-bit range, and every
// block must still come out as the 64-bit transform gives it.
Bytes WithScaledQuantisation(const Bytes& file, int factor) {
    Bytes out;
    std::size_t i = 0;
    while (i + 4 <= file.size()) {
        if (file[i] == 0xFF && file[i + 1] == 0xDB) {
            const std::size_t length = (std::size_t(file[i + 2]) << 8) | file[i + 3];
            std::size_t p = i + 4;
            Bytes body;
            while (p < i + 2 + length) {
                const int info = file[p] & 3;  // rewritten as 16-bit entries
                const bool wide = (file[p] >> 4) != 0;
                body.push_back(std::uint8_t(0x10 | info));
                ++p;
                for (int k = 0; k < 64; ++k) {
                    int value = wide ? (file[p] << 8) | file[p + 1] : file[p];
                    p += wide ? 2 : 1;
                    value = std::min(65535, value * factor);
                    body.push_back(std::uint8_t(value >> 8));
                    body.push_back(std::uint8_t(value));
                }
            }
            out.insert(out.end(), {0xFF, 0xDB, std::uint8_t((body.size() + 2) >> 8), std::uint8_t(body.size() + 2)});
            out.insert(out.end(), body.begin(), body.end());
            i += 2 + length;
            continue;
        }
        out.push_back(file[i++]);
    }
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(i), file.end());
    return out;
}

TEST(JpegMatchesPreviousDecoderOutsideEncoderRanges, ScaledQuantisationTables) {
    for (bool progressive : {false, true}) {
        Oracle::JpegSpec spec;
        spec.width = 40;
        spec.height = 24;
        spec.quality = 50;
        spec.progressive = progressive;
        const Bytes file = Oracle::EncodeJpeg(spec, Oracle::GradientRgba(40, 24, false, 3));
        ASSERT_FALSE(file.empty());
        for (int factor : {2, 40, 300, 3000}) {
            SCOPED_TRACE(factor);
            ExpectSameOutput(WithScaledQuantisation(file, factor));
        }
    }
}

// Flipped bits in the entropy data give arbitrary coefficients.
TEST(JpegMatchesPreviousDecoderOutsideEncoderRanges, DamagedEntropyData) {
    Oracle::JpegSpec spec;
    spec.width = 48;
    spec.height = 32;
    spec.quality = 90;
    const Bytes file = Oracle::EncodeJpeg(spec, Oracle::GradientRgba(48, 32, false, 5));
    ASSERT_GT(file.size(), 700u);
    unsigned state = 99;
    for (int round = 0; round < 60; ++round) {
        Bytes damaged = file;
        for (int k = 0; k < 4; ++k) {
            state = state * 1103515245u + 12345u;
            const std::size_t at = damaged.size() - 3 - (state >> 8) % 300;  // inside the scan
            damaged[at] = std::uint8_t(damaged[at] ^ (1u << ((state >> 4) & 7)));
        }
        SCOPED_TRACE(round);
        ExpectSameOutput(damaged);
    }
}

// The segments of a file: [start, end) of each marker segment or scan with its data.
std::vector<std::pair<std::size_t, std::size_t>> Segments(const Bytes& file) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t i = 2;
    while (i + 4 <= file.size() && file[i] == 0xFF) {
        const std::size_t length = (std::size_t(file[i + 2]) << 8) | file[i + 3];
        std::size_t end = i + 2 + length;
        if (file[i + 1] == 0xDA) {
            while (end + 1 < file.size() &&
                   !(file[end] == 0xFF && file[end + 1] != 0 && (file[end + 1] < 0xD0 || file[end + 1] > 0xD7)))
                ++end;
        }
        out.emplace_back(i, end);
        if (file[i + 1] == 0xDA) break;
        i = end;
    }
    return out;
}

// Baseline files decode band by band while they can; a later scan or a later
// table makes the picture whole-store after all, with the same bytes.
TEST(JpegMatchesPreviousDecoderOutsideEncoderRanges, LaterScansAndTablesAfterACompleteScan) {
    Oracle::JpegSpec spec;
    spec.width = 45;
    spec.height = 27;
    spec.quality = 70;
    spec.restartInterval = 2;
    const Bytes file = Oracle::EncodeJpeg(spec, Oracle::GradientRgba(45, 27, false, 9));
    ASSERT_FALSE(file.empty());
    const auto segments = Segments(file);
    ASSERT_FALSE(segments.empty());
    const auto [scanStart, scanEnd] = segments.back();
    ASSERT_EQ(file[scanStart + 1], 0xDA);
    const Bytes scan(file.begin() + std::ptrdiff_t(scanStart), file.begin() + std::ptrdiff_t(scanEnd));
    Bytes dqt;
    for (const auto& [start, end] : segments)
        if (file[start + 1] == 0xDB)
            dqt.insert(dqt.end(), file.begin() + std::ptrdiff_t(start), file.begin() + std::ptrdiff_t(end));
    ASSERT_FALSE(dqt.empty());
    const Bytes head(file.begin(), file.begin() + std::ptrdiff_t(scanEnd));
    const Bytes eoi = {0xFF, 0xD9};

    Bytes twice = head;  // the same scan again: its blocks decode over the first ones
    twice.insert(twice.end(), scan.begin(), scan.end());
    twice.insert(twice.end(), eoi.begin(), eoi.end());
    ExpectSameOutput(twice);

    Bytes retabled = head;  // tables scaled after the scan: the last definition wins
    Bytes laterTables = WithScaledQuantisation(Bytes{0xFF, 0xD8}, 1);
    laterTables.insert(laterTables.end(), dqt.begin(), dqt.end());
    laterTables = WithScaledQuantisation(laterTables, 3);
    retabled.insert(retabled.end(), laterTables.begin() + 2, laterTables.end());
    retabled.insert(retabled.end(), eoi.begin(), eoi.end());
    ExpectSameOutput(retabled);

    Bytes sameTables = head;  // the same tables again change nothing
    sameTables.insert(sameTables.end(), dqt.begin(), dqt.end());
    sameTables.insert(sameTables.end(), eoi.begin(), eoi.end());
    ExpectSameOutput(sameTables);
}

}  // namespace
}  // namespace Veltrane::Media
