#include <gtest/gtest.h>

#include "parsing/SwfParser.h"
#include "parsing/SwfReadException.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfSpriteCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::SwfByteWriter;
using Testing::SwfWriter;
namespace Cat = Core::SwfDiagnosticCategories;

TEST(SwfTagLoopTest, ShowFrameEndGivesOneSharedEmptyFrame) {
    SwfWriter writer;
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    const auto& main = *parsed.movie->MainTimeline;
    ASSERT_EQ(main.Frames.size(), 1u);
    EXPECT_EQ(main.Frames[0], Tags::SwfFrame::SharedEmpty());
    EXPECT_EQ(main.DeclaredFrameCount, 1);
    EXPECT_FALSE(main.LastFrameOpen);
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0);
}

TEST(SwfTagLoopTest, BodyEndingAfterFrameCountGivesEmptyTimeline) {
    SwfWriter writer;
    writer.SetFrameCount(0);
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_TRUE(parsed.movie->MainTimeline->Frames.empty());
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0);
}

TEST(SwfTagLoopTest, BodyTooShortForFrameFieldsThrows) {
    // Rectangle of 1 byte (nbits 0), then one byte of frame rate only.
    const Testing::Bytes file = {'F', 'W', 'S', 10, 11, 0, 0, 0, 0x00, 0x00, 0x18};
    Parsing::SwfParser parser;
    EXPECT_THROW(parser.Parse(file), Parsing::SwfReadException);
}

TEST(SwfTagLoopTest, UnknownTagsAreReportedOncePerCode) {
    SwfWriter writer;
    for (int i = 0; i < 5; ++i) writer.Tag(200, {1, 2});
    writer.Tag(3, {});
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_EQ(parsed.sink->IssueCount(Cat::UnsupportedTag, "Unknown(200) appeared 5 time(s) and was skipped."), 1);
    EXPECT_EQ(parsed.sink->IssueCount(Cat::UnsupportedTag, "Unknown(3) appeared 1 time(s) and was skipped."), 1);
    const std::int32_t* count = parsed.movie->SkippedTagCounts.Find(200);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*count, 5);
}

TEST(SwfTagLoopTest, OverlongTagIsClampedWithOneWarning) {
    SwfByteWriter tag;
    tag.U16(static_cast<std::uint16_t>((43 << 6) | 0x3F)).U32(100);
    tag.String("clamped");
    while (tag.Data().size() < 6 + 40) tag.U8(0);
    SwfWriter outer;
    outer.Tag(1, {});
    Testing::Bytes file = outer.Build();
    file.insert(file.end(), tag.Data().begin(), tag.Data().end());
    const auto length = static_cast<std::uint32_t>(file.size());
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    const ParsedMovie parsed = ParseMovieBytes(file);
    EXPECT_TRUE(SinkHas(parsed, Cat::Parser, "FrameLabel declares 100 bytes but only 40 remain; clamping."))
        << SinkLines(parsed);
    EXPECT_EQ(parsed.movie->MainTimeline->FindFrameLabel(u"clamped"), 1);
}

TEST(SwfTagLoopTest, IncompleteLongLengthStopsQuietly) {
    SwfWriter writer;
    writer.ShowFrame();
    Testing::Bytes file = writer.Build();
    for (std::uint8_t b : {0x7F, 0x00, 0x01, 0x02, 0x03}) file.push_back(b);
    file[4] = static_cast<std::uint8_t>(file.size());
    const ParsedMovie parsed = ParseMovieBytes(file);
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << SinkLines(parsed);
    EXPECT_EQ(parsed.movie->MainTimeline->Frames.size(), 1u);
}

TEST(SwfTagLoopTest, EndWithLengthStopsTheTimeline) {
    SwfWriter writer;
    writer.ShowFrame().Tag(0, {9, 9}).FrameLabel("after").ShowFrame();
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_EQ(parsed.movie->MainTimeline->FindFrameLabel(u"after"), -1);
}

TEST(SwfTagLoopTest, MalformedTagIsReportedAndTheNextOneRead) {
    SwfWriter writer;
    writer.Tag(28, {7});  // RemoveObject2 needs 2 bytes
    writer.FrameLabel("next").ShowFrame().End();
    const std::int32_t offset = FirstTagOffset(writer) + 2;
    const ParsedMovie parsed = ParseWriter(writer);
    const std::string expected = "RemoveObject2 at offset " + std::to_string(offset) +
                                 " is malformed: Read of 2 byte(s) at " + std::to_string(offset) +
                                 " exceeds window end " + std::to_string(offset + 1) + ".";
    EXPECT_TRUE(SinkHas(parsed, Cat::Parser, expected)) << SinkLines(parsed);
    EXPECT_EQ(parsed.movie->MainTimeline->FindFrameLabel(u"next"), 0);
    EXPECT_TRUE(parsed.movie->MainTimeline->Frames[0]->PlaceCommands.empty());
}

TEST(SwfTagLoopTest, TagNames) {
    EXPECT_EQ(Parsing::SwfParser::TagName(3), "Unknown(3)");
    EXPECT_EQ(Parsing::SwfParser::TagName(41), "ProductInfo");
    EXPECT_EQ(Parsing::SwfParser::TagName(82), "DoAbc");
    EXPECT_EQ(Parsing::SwfParser::TagName(255), "EmbeddedSwfStorage");
    EXPECT_EQ(Parsing::SwfParser::TagName(74), "CsmTextSettings");
}

TEST(SwfDispatchTest, ActionScript3MovieDropsDoAction) {
    SwfWriter writer;
    writer.FileAttributes(true).DoAction({0x07}).ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_TRUE(parsed.movie->IsActionScript3);
    ASSERT_EQ(parsed.movie->MainTimeline->Frames.size(), 1u);
    EXPECT_TRUE(parsed.movie->MainTimeline->Frames[0]->Actions.empty());
}

TEST(SwfDispatchTest, SymbolClassIdZeroIsTheDocumentClass) {
    SwfWriter writer;
    writer.FileAttributes(true).SymbolClass({{0, "Main"}, {5, ""}, {7, "Other"}}).ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_EQ(parsed.movie->DocumentClass, u"Main");
    EXPECT_FALSE(parsed.movie->ClassNames.ContainsKey(0));
    EXPECT_EQ(parsed.movie->ClassNames.At(7), u"Other");
    ASSERT_EQ(parsed.movie->SymbolClasses.size(), 2u);
    EXPECT_EQ(parsed.movie->ClassIds.At(u"Main"), 0);
}

TEST(SwfDispatchTest, EmbeddedStorageSortsSwfsFromBlobs) {
    SwfWriter writer;
    writer.Tag(255, {'C', 'W', 'S', 9}).Tag(255, {'C', 'W'}).Tag(255, {}).ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_EQ(parsed.movie->EmbeddedSwfs.size(), 1u);
    ASSERT_EQ(parsed.movie->EmbeddedBlobs.size(), 1u);
    EXPECT_EQ(parsed.movie->EmbeddedBlobs[0]->size(), 2u);
}

TEST(SwfDispatchTest, ControlTags) {
    SwfWriter writer(6);
    writer.SetBackgroundColor({1, 2, 3});
    writer.SetBackgroundColor({9, 9, 9});
    writer.Tag(65, SwfByteWriter().U16(1000).U16(60).Take());       // ScriptLimits
    writer.Tag(24, {});                                             // Protect without hash
    writer.Tag(63, {1, 2, 3});                                      // DebugId cut short
    writer.Tag(93, SwfByteWriter().U16(0).Take());                  // EnableTelemetry without hash
    writer.Tag(66, SwfByteWriter().U16(4).U16(0).Take());           // SetTabIndex 0
    writer.Tag(40, SwfByteWriter().U16(9).String("named").Take());  // NameCharacter before definition
    writer.Tag(87, SwfByteWriter().U16(9).U32(0).U8(0xAB).U8(0xCD).Take());
    writer.FrameLabel("anchor", true);
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    const Tags::SwfMovie& movie = *parsed.movie;
    EXPECT_EQ(movie.BackgroundColor, (Types::Color32{1, 2, 3, 255}));
    EXPECT_EQ(movie.MaxRecursionDepth, 1000);
    EXPECT_EQ(movie.ScriptTimeoutSeconds, 60);
    EXPECT_TRUE(movie.IsProtected);
    EXPECT_FALSE(movie.ProtectPasswordHash);
    EXPECT_FALSE(movie.DebugId);
    ASSERT_TRUE(movie.TelemetryPasswordHash);
    EXPECT_TRUE(movie.TelemetryPasswordHash->empty());
    const auto& frame = *movie.MainTimeline->Frames[0];
    ASSERT_EQ(frame.PlaceCommands.size(), 1u);
    EXPECT_TRUE(frame.PlaceCommands[0]->Has(Tags::SwfPlaceFlags::HasTabIndex));
    EXPECT_FALSE(frame.PlaceCommands[0]->Extension);
    EXPECT_TRUE(frame.IsAnchor);
    auto binary = std::dynamic_pointer_cast<Tags::SwfBinaryDataCharacter>(movie.FindCharacter(9));
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->Name, u"named");
    EXPECT_EQ(binary->DataView.buffer, movie.Body);
    ASSERT_EQ(binary->DataView.length, 2);
    EXPECT_EQ(binary->DataView.Data()[1], 0xCD);
}

TEST(SwfDispatchTest, InitActionsAndExportsBeforeDefinitions) {
    SwfWriter writer(8);
    writer.Tag(59, SwfByteWriter().U16(5).U8(0x07).Take());  // sprite 5 not defined yet
    writer.Tag(56, SwfByteWriter().U16(1).U16(5).String("Later").Take());
    writer.DefineSprite(5, 1, Testing::SwfTagStream().ShowFrame().End());
    writer.Tag(59, SwfByteWriter().U16(5).U8(0x07).Take());
    writer.ShowFrame();
    writer.Tag(59, SwfByteWriter().U16(5).U8(0x07).Take());
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    const Tags::SwfMovie& movie = *parsed.movie;
    ASSERT_EQ(movie.InitActionBlocks.size(), 1u);
    EXPECT_TRUE(movie.InitActionBlocks[0]->IsFirstFrame);
    ASSERT_EQ(movie.InitActionsBySprite.At(5).size(), 1u);
    EXPECT_EQ(movie.MainTimeline->Frames[0]->InitActions.size(), 2u);
    ASSERT_EQ(movie.MainTimeline->Frames[1]->InitActions.size(), 1u);
    EXPECT_EQ(movie.MainTimeline->Frames[1]->InitActions[0]->FrameIndex, 1);
    EXPECT_FALSE(movie.MainTimeline->Frames[1]->InitActions[0]->IsFirstFrame);
    EXPECT_EQ(movie.ExportIds.At(u"Later"), 5);
    EXPECT_EQ(movie.FindCharacter(5)->ExportName, u"Later");
    EXPECT_FALSE(movie.LowerCaseExportIds.ContainsKey(u"later"));
}

TEST(SwfDispatchTest, WriterMovieInEveryCompression) {
    const Testing::Bytes abc = {0x10, 0x00, 0x2E, 0x00, 0x00, 0x00};
    for (auto compression :
         {Testing::SwfCompression::None, Testing::SwfCompression::Zlib, Testing::SwfCompression::Lzma}) {
        SwfWriter writer(10);
        writer.FileAttributes(true);
        writer.DefineShape(1, {0, 200, 0, 200}, {255, 0, 0, 255}, 3);
        Testing::SwfPlaceObject place;
        place.depth = 1;
        place.characterId = 1;
        place.name = "box";
        writer.PlaceObject2(place).FrameLabel("start");
        writer.DoAbc(abc, "frame1");
        writer.SymbolClass({{0, "Main"}});
        writer.ShowFrame();
        writer.DefineSprite(2, 1, Testing::SwfTagStream().PlaceObject2(place).ShowFrame().End());
        writer.RemoveObject2(1).ShowFrame().End();
        const ParsedMovie parsed = ParseMovieBytes(writer.Build(compression));
        const Tags::SwfMovie& movie = *parsed.movie;
        EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << SinkLines(parsed);
        const auto& main = *movie.MainTimeline;
        ASSERT_EQ(main.Frames.size(), 2u);
        ASSERT_EQ(main.Frames[0]->PlaceCommands.size(), 1u);
        const auto& placed = *main.Frames[0]->PlaceCommands[0];
        EXPECT_EQ(placed.CharacterId, 1);
        EXPECT_EQ(placed.PlaceVersion, 2);
        ASSERT_TRUE(placed.Extension);
        EXPECT_EQ(placed.Extension->Name, u"box");
        EXPECT_EQ(main.FindFrameLabel(u"START"), 0);
        ASSERT_EQ(main.Frames[1]->PlaceCommands.size(), 1u);
        EXPECT_TRUE(main.Frames[1]->PlaceCommands[0]->Has(Tags::SwfPlaceFlags::IsRemove));
        ASSERT_EQ(movie.AbcBlocks.size(), 1u);
        EXPECT_EQ(movie.AbcBlocks[0]->Name, u"frame1");
        EXPECT_TRUE(movie.AbcBlocks[0]->LazyInitialize);
        EXPECT_EQ(*movie.AbcBlocks[0]->Data, abc);
        EXPECT_EQ(movie.DocumentClass, u"Main");
        auto shape = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(movie.FindCharacter(1));
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->EdgeCount(), 4);
        auto sprite = std::dynamic_pointer_cast<Tags::SwfSpriteCharacter>(movie.FindCharacter(2));
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->EnsureParsed()->Frames.size(), 1u);
        EXPECT_EQ(movie.CharacterFrames.At(2), 1);
    }
}

TEST(SwfTagLoopTest, ShortFileLeavesTheLastFrameOpen) {
    SwfWriter writer;
    writer.FrameLabel("a").ShowFrame().FrameLabel("b").ShowFrame().End();
    Testing::Bytes file = writer.Build();
    EXPECT_FALSE(ParseMovieBytes(file).movie->MainTimeline->LastFrameOpen);
    EXPECT_FALSE(ParseMovieBytes(file).movie->MainTimeline->IncompleteData);
    file.resize(file.size() - 4);  // ShowFrame and End cut off; the header still claims them
    const ParsedMovie parsed = ParseMovieBytes(file);
    const auto& main = *parsed.movie->MainTimeline;
    EXPECT_TRUE(main.LastFrameOpen);
    EXPECT_TRUE(main.IncompleteData);
    ASSERT_EQ(main.Frames.size(), 2u);
    EXPECT_EQ(main.FindFrameLabel(u"b"), 1);
}

TEST(SwfTagLoopTest, EveryListedTagHasAReaderAndNoOtherCodeDoes) {
    // An empty body of each listed tag (End aside, which closes the loop):
    // some are reported malformed, none is counted as skipped.
    SwfWriter writer;
    std::vector<int> listed;
#define LIST_CODE(name, code) listed.push_back(code);
    VELTRANE_SWF_TAGS(LIST_CODE)
#undef LIST_CODE
    for (int code : listed) {
        if (code != static_cast<int>(Tags::SwfTagCode::End)) writer.Tag(code, {});
    }
    writer.Tag(3, {}).Tag(1023, {});
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_EQ(parsed.movie->SkippedTagCounts.Count(), 2) << SinkLines(parsed);
    EXPECT_NE(parsed.movie->SkippedTagCounts.Find(3), nullptr);
    EXPECT_NE(parsed.movie->SkippedTagCounts.Find(1023), nullptr);
}
