#include <gtest/gtest.h>

#include "tags/SwfVideoCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::SwfByteWriter;
using Testing::SwfWriter;

TEST(SwfVideoReaderTest, StreamWithFramesAndIdZero) {
    SwfWriter writer;
    writer.Tag(61, SwfByteWriter().U16(0).U16(0).U8(1).Take());  // before its stream: dropped
    writer.Tag(60, SwfByteWriter().U16(0).U16(10).U16(320).U16(240).U8(0x0B).U8(4).Take());
    writer.Tag(61, SwfByteWriter().U16(0).U16(0).U8(1).U8(2).Take());
    writer.Tag(61, SwfByteWriter().U16(0).U16(1).U8(3).Take());
    writer.Tag(61, SwfByteWriter().U16(0).U16(1).Take());
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    auto video = std::dynamic_pointer_cast<Tags::SwfVideoCharacter>(parsed.movie->FindCharacter(0));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->FrameCount, 10u);
    EXPECT_EQ(video->Width, 320u);
    EXPECT_EQ(video->Deblocking, 5);
    EXPECT_TRUE(video->Smoothing);
    EXPECT_EQ(video->CodecId, 4);
    EXPECT_EQ(video->Frames.Count(), 2);
    EXPECT_EQ(video->Frames.At(0)->size(), 2u);
    EXPECT_TRUE(video->Frames.At(1)->empty());
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0);
}
