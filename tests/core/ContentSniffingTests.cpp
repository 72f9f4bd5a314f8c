#include <gtest/gtest.h>

#include "core/SwfRuntime.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;

SwfRuntime::Data Share(Bytes bytes) { return std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)); }

Bytes Concat(const Bytes& a, const Bytes& b, const Bytes& c) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

void AppendBe32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PNG with the given colour type and chunks after IHDR (type, body length).
Bytes Png(std::uint8_t colourType, const std::vector<std::pair<std::string, std::uint32_t>>& chunks) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    AppendBe32(png, 13);
    png.insert(png.end(), {'I', 'H', 'D', 'R'});
    AppendBe32(png, 1);
    AppendBe32(png, 1);
    png.push_back(8);
    png.push_back(colourType);
    png.insert(png.end(), {0, 0, 0});
    AppendBe32(png, 0);  // CRC, not checked
    for (const auto& [type, length] : chunks) {
        AppendBe32(png, length);
        png.insert(png.end(), type.begin(), type.end());
        if (length < 0x10000)  // larger lengths are written without their body
            png.insert(png.end(), length + 4, 0);
    }
    return png;
}

TEST(ContentSniffing, EmbeddedSwfIsCutOut) {
    const Bytes prefix(100, 'x');
    const Bytes suffix(50, 'y');
    const Bytes plain = SimpleMovie();
    SwfWriter compressed(8);
    compressed.ShowFrame();
    compressed.End();
    const Bytes zlib = compressed.Build(Testing::SwfCompression::Zlib);

    SwfRuntime::Data cut = SwfRuntime::ExtractEmbeddedSwf(Share(Concat(prefix, plain, suffix)));
    EXPECT_EQ(*cut, plain);
    cut = SwfRuntime::ExtractEmbeddedSwf(Share(Concat(prefix, zlib, suffix)));
    EXPECT_EQ(*cut, Concat(zlib, suffix, Bytes()));

    // Exactly one movie: the same shared data, no copy.
    SwfRuntime::Data whole = Share(plain);
    EXPECT_EQ(SwfRuntime::ExtractEmbeddedSwf(whole), whole);

    // A declared length beyond the end is skipped and the scan goes on.
    Bytes bogus = {'F', 'W', 'S', 8, 0xFF, 0xFF, 0, 0};
    SwfRuntime::Data later = SwfRuntime::ExtractEmbeddedSwf(Share(Concat(bogus, plain, Bytes())));
    EXPECT_EQ(*later, plain);
    // Top bit set, or 7 or less: no match.
    Bytes huge = {'F', 'W', 'S', 8, 0x10, 0, 0, 0x80, 1, 2};
    EXPECT_EQ(*SwfRuntime::ExtractEmbeddedSwf(Share(huge)), huge);
    Bytes tiny = {'C', 'W', 'S', 8, 7, 0, 0, 0, 1, 2};
    EXPECT_EQ(*SwfRuntime::ExtractEmbeddedSwf(Share(tiny)), tiny);

    EXPECT_EQ(SwfRuntime::ExtractEmbeddedSwf(nullptr), nullptr);
    SwfRuntime::Data shortData = Share({'F', 'W', 'S'});
    EXPECT_EQ(SwfRuntime::ExtractEmbeddedSwf(shortData), shortData);
}

TEST(ContentSniffing, MoviesAndImagesAreRecognised) {
    struct Case {
        Bytes bytes;
        bool expected;
    };
    const Case cases[] = {
        {Concat(Bytes(10, 'j'), SimpleMovie(), Bytes()), true},
        {Png(2, {}), true},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, true},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0}, true},
        {{'F', 'W'}, false},
        {{'u', 'n', 'k', 'n', 'o', 'w', 'n', '!', '!'}, false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SwfRuntime::IsMovieOrImage(Share(c.bytes)), c.expected);
    EXPECT_FALSE(SwfRuntime::IsMovieOrImage(nullptr));
}

TEST(ContentSniffing, ImageTransparency) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool expected;
    };
    Bytes gifClear = {'G', 'I', 'F', '8', '9', 'a'};
    gifClear.resize(20, 0);
    gifClear.insert(gifClear.end(), {0x21, 0xF9, 0x04, 0x00, 0, 0, 0, 0});
    Bytes gifSet = gifClear;
    gifSet[23] = 0x01;
    const Case cases[] = {
        {"palette PNG, tRNS before IDAT", Png(3, {{"tRNS", 3}, {"IDAT", 10}}), true},
        {"palette PNG, tRNS after IDAT", Png(3, {{"IDAT", 10}, {"tRNS", 3}}), false},
        {"RGBA PNG", Png(6, {{"IDAT", 10}}), true},
        {"grey-alpha PNG", Png(4, {}), true},
        {"RGB PNG", Png(2, {{"IDAT", 10}}), false},
        {"PNG chunk length with the top bit", Png(3, {{"tEXt", 0x80000000u}}), false},
        {"GIF transparent", gifSet, true},
        {"GIF opaque", gifClear, false},
        {"JPEG", Bytes(40, 0xFF), false},
        {"short", Bytes(25, 0x89), false},
    };
    for (const Case& c : cases) EXPECT_EQ(SwfRuntime::ImageHasTransparency(Share(c.bytes)), c.expected) << c.name;

    // A chunk length that would wrap 32-bit offset arithmetic back onto a
    // later tRNS ends the walk instead.
    Bytes wrapping = Png(3, {});
    AppendBe32(wrapping, 0x7FFFFFF0u);
    wrapping.insert(wrapping.end(), {'z', 'T', 'X', 't'});
    AppendBe32(wrapping, 0);
    wrapping.insert(wrapping.end(), {'t', 'R', 'N', 'S'});
    EXPECT_FALSE(SwfRuntime::ImageHasTransparency(Share(wrapping)));
    EXPECT_FALSE(SwfRuntime::ImageHasTransparency(nullptr));
}

}  // namespace
}  // namespace Veltrane::CoreTesting
