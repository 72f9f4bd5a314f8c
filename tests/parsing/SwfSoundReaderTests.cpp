#include <gtest/gtest.h>

#include "tags/SwfSoundCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::SwfByteWriter;
using Testing::SwfWriter;

namespace {

ParsedMovie ParseSoundTags(const std::vector<std::pair<std::uint16_t, Testing::Bytes>>& tags) {
    SwfWriter writer;
    for (const auto& [code, body] : tags) writer.Tag(code, body);
    writer.ShowFrame().End();
    return ParseWriter(writer);
}

}  // namespace

TEST(SwfSoundReaderTest, RateRuleTable) {
    struct Case {
        std::uint8_t format, rateBits;
        std::int32_t storedFormat, rate;
    };
    for (const Case& c : {Case{14, 3, 2, 8000}, Case{11, 0, 11, 16000}, Case{3, 2, 3, 22050}, Case{5, 3, 5, 8000},
                          Case{2, 3, 2, 44100}}) {
        const std::uint8_t flags = static_cast<std::uint8_t>((c.format << 4) | (c.rateBits << 2) | 0x03);
        const ParsedMovie parsed =
            ParseSoundTags({{14, SwfByteWriter().U16(4).U8(flags).U32(1234).Raw({1, 2, 3}).Take()}});
        auto sound = std::dynamic_pointer_cast<Tags::SwfSoundCharacter>(parsed.movie->FindCharacter(4));
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->Format, c.storedFormat);
        EXPECT_EQ(sound->SampleRate, c.rate);
        EXPECT_TRUE(sound->Is16Bit && sound->Stereo);
        EXPECT_EQ(sound->SampleCount, 1234u);
        EXPECT_FALSE(sound->Data);
        EXPECT_EQ(sound->DataView.buffer, parsed.movie->Body);
        EXPECT_EQ(sound->DataView.length, 3);
    }
}

TEST(SwfSoundReaderTest, StreamHeadLatencyOnlyWhenPresent) {
    ParsedMovie parsed = ParseSoundTags({{18, {0x00, 0x2E, 0x40, 0x02, 0xF0, 0xFF}}});
    ASSERT_TRUE(parsed.movie->StreamHeader);
    EXPECT_EQ(parsed.movie->StreamHeader->Format, 2);
    EXPECT_EQ(parsed.movie->StreamHeader->SampleRate, 44100);
    EXPECT_EQ(parsed.movie->StreamHeader->SampleCount, 0x240);
    EXPECT_EQ(parsed.movie->StreamHeader->LatencySeek, -16);
    EXPECT_EQ(parsed.movie->MainTimeline->StreamHeader, parsed.movie->StreamHeader);
    parsed = ParseSoundTags({{45, {0x00, 0x2E, 0x40, 0x02, 0xF0}}});
    EXPECT_EQ(parsed.movie->StreamHeader->LatencySeek, 0);
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0);
}

TEST(SwfSoundReaderTest, EnvelopesAndCommandOrder) {
    // HasEnvelope, 3 points, only 12 bytes left; then a second StartSound with an empty envelope.
    SwfByteWriter first;
    first.U16(4).U8(0x08).U8(3).U32(100).U16(7).U16(9).U32(0);
    const ParsedMovie parsed = ParseSoundTags({{15, first.Take()}, {15, SwfByteWriter().U16(5).U8(0x08).U8(0).Take()}});
    const auto& frame = *parsed.movie->MainTimeline->Frames[0];
    ASSERT_EQ(frame.StartSounds.size(), 2u) << SinkLines(parsed);
    const auto& envelope = *frame.StartSounds[0]->SoundInfo->Envelope;
    ASSERT_EQ(envelope.size(), 3u);
    EXPECT_EQ(envelope[0], 100u | (7ull << 32) | (9ull << 48));
    EXPECT_EQ(envelope[1], 0u);
    ASSERT_TRUE(frame.StartSounds[1]->SoundInfo->Envelope);
    EXPECT_TRUE(frame.StartSounds[1]->SoundInfo->Envelope->empty());
    ASSERT_EQ(frame.CommandOrder.size(), 2u);
    EXPECT_EQ(Tags::SwfFrame::OrderKind(frame.CommandOrder[1]), Tags::SwfFrameCommandKind::StartSound);
    EXPECT_EQ(Tags::SwfFrame::OrderIndex(frame.CommandOrder[1]), 1u);
    EXPECT_EQ(frame.StartSounds[1]->SoundInfo->LoopCount, 1);
}
