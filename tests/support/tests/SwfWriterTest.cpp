#include <gtest/gtest.h>

#include "tests/support/SwfTestReader.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Testing {
namespace {

SwfPlaceObject Place(uint16_t depth, std::optional<uint16_t> characterId) {
    SwfPlaceObject place;
    place.depth = depth;
    place.characterId = characterId;
    return place;
}

SwfWriter SampleMovie() {
    SwfWriter movie(10, {0, 8000, 0, 6000}, 30.0);
    SwfTagStream sprite;
    sprite.PlaceObject2(Place(1, 1)).ShowFrame().ShowFrame().End();
    SwfPlaceObject placeClip = Place(1, 2);
    placeClip.matrix = SwfMatrix();
    placeClip.matrix->translateX = 400;
    placeClip.matrix->translateY = -200;
    placeClip.name = "clip";
    movie.FileAttributes(true)
        .SetBackgroundColor({0x11, 0x22, 0x33})
        .DefineShape(1, {0, 2000, 0, 1000}, {255, 0, 0})
        .DefineSprite(2, 2, sprite)
        .PlaceObject2(placeClip)
        .FrameLabel("start")
        .DoAction({0x07})
        .ShowFrame()
        .RemoveObject2(1)
        .DoAbc(Bytes(100, 0xAB), "frame1")
        .SymbolClass({{0, "Main"}})
        .ShowFrame()
        .End();
    return movie;
}

class SwfWriterCompression : public ::testing::TestWithParam<SwfCompression> {};

TEST_P(SwfWriterCompression, HeaderAndTagsSurviveTheRoundTrip) {
    const SwfWriter movie = SampleMovie();
    const Bytes file = movie.Build(GetParam());
    const SwfTestFile read = ReadSwfForTest(file);

    const char* expected = GetParam() == SwfCompression::Zlib   ? "CWS"
                           : GetParam() == SwfCompression::Lzma ? "ZWS"
                                                                : "FWS";
    EXPECT_EQ(read.signature, expected);
    EXPECT_EQ(read.version, 10);
    // The declared length is the uncompressed file's length in every form.
    EXPECT_EQ(read.fileLength, movie.Build(SwfCompression::None).size());
    EXPECT_EQ(read.stage.xMax, 8000);
    EXPECT_EQ(read.stage.yMax, 6000);
    EXPECT_EQ(read.frameRate, 30 * 256);
    EXPECT_EQ(read.frameCount, 2);

    std::vector<uint16_t> codes;
    for (const auto& tag : read.tags) codes.push_back(tag.code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{69, 9, 2, 39, 26, 43, 12, 1, 28, 82, 76, 1, 0}));
    EXPECT_EQ(read.tags[1].body, (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(read.tags[6].body, (Bytes{0x07, 0x00}));
    EXPECT_TRUE(read.tags[9].longHeader);
    EXPECT_FALSE(read.tags[1].longHeader);

    // The sprite's own tags follow its id and frame count.
    const auto& spriteBody = read.tags[3].body;
    ASSERT_GE(spriteBody.size(), 4u);
    EXPECT_EQ(spriteBody[0] | (spriteBody[1] << 8), 2);
    EXPECT_EQ(spriteBody[2] | (spriteBody[3] << 8), 2);
    const auto inner = ReadTagsForTest(spriteBody.data() + 4, spriteBody.size() - 4);
    ASSERT_EQ(inner.size(), 4u);
    EXPECT_EQ(inner[0].code, 26);
    EXPECT_EQ(inner[3].code, 0);
}

INSTANTIATE_TEST_SUITE_P(AllForms, SwfWriterCompression,
                         ::testing::Values(SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma));

TEST(SwfWriter, LongHeaderFromSixtyThreeBytesOrWhenAsked) {
    struct Case {
        size_t size;
        bool force;
        bool longHeader;
    };
    for (const Case c : {Case{62, false, false}, Case{63, false, true}, Case{0, true, true}, Case{5, false, false}}) {
        SwfWriter movie;
        movie.Tag(777, Bytes(c.size, 1), c.force).End();
        const auto read = ReadSwfForTest(movie.Build());
        ASSERT_EQ(read.tags.size(), 2u);
        EXPECT_EQ(read.tags[0].code, 777);
        EXPECT_EQ(read.tags[0].length, c.size);
        EXPECT_EQ(read.tags[0].longHeader, c.longHeader) << c.size;
    }
}

TEST(SwfWriter, PlaceObjectFlagsFollowTheFieldsGiven) {
    SwfTagStream tags;
    SwfPlaceObject place = Place(3, std::nullopt);
    place.move = true;
    place.ratio = 7;
    place.clipDepth = 9;
    tags.PlaceObject2(place);
    const auto read = ReadTagsForTest(tags.Data().data(), tags.Data().size());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].body, (Bytes{0x51, 3, 0, 7, 0, 9, 0}));
}

TEST(SwfBitWriter, SignedFieldWidths) {
    const std::pair<int32_t, int> cases[] = {{0, 1},   {-1, 1},   {1, 2},   {-2, 2},
                                             {127, 8}, {-128, 8}, {128, 9}, {-129, 9}};
    for (auto [value, bits] : cases) EXPECT_EQ(SwfBitWriter::SignedBitCount(value), bits) << value;
}

TEST(SwfTestReader, DamagedFilesAreRefused) {
    const Bytes good[] = {SampleMovie().Build(SwfCompression::Zlib), SampleMovie().Build(SwfCompression::Lzma),
                          SampleMovie().Build(SwfCompression::None)};
    for (const Bytes& file : good) {
        Bytes truncated(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
        EXPECT_THROW(ReadSwfForTest(truncated), std::runtime_error);
    }
    EXPECT_THROW(ReadSwfForTest(Bytes{'X', 'W', 'S', 10, 20, 0, 0, 0}), std::runtime_error);
    EXPECT_THROW(ReadSwfForTest(Bytes{'F', 'W', 'S'}), std::runtime_error);
}

}  // namespace
}  // namespace Veltrane::Testing
