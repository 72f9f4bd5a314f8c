#include <gtest/gtest.h>

#include "base/Exception.h"
#include "tags/SwfMovie.h"

using namespace Veltrane::Tags;

TEST(SwfTimelineTest, ShowFrameThenEndGivesOneSharedEmptyFrame) {
    SwfTimeline timeline;
    timeline.ShowFrame();
    ASSERT_EQ(timeline.Frames.size(), 2u);
    EXPECT_TRUE(timeline.TrimTrailingEmptyFrame());
    ASSERT_EQ(timeline.Frames.size(), 1u);
    EXPECT_EQ(timeline.Frames[0], SwfFrame::SharedEmpty());
    EXPECT_FALSE(timeline.TrimTrailingEmptyFrame());
}

TEST(SwfTimelineTest, CommandsGoToAFreshFrameAndKeepTheirOrder) {
    SwfTimeline timeline;
    timeline.ShowFrame();
    SwfFrame& frame = timeline.CurrentFrame();
    EXPECT_NE(&frame, SwfFrame::SharedEmpty().get());
    frame.AddActions(std::make_shared<std::vector<std::uint8_t>>(1, 0));
    frame.AddPlaceCommand(std::make_shared<SwfPlaceCommand>());
    frame.AddActions(std::make_shared<std::vector<std::uint8_t>>(1, 0));
    frame.SetSoundStreamBlock(std::make_shared<std::vector<std::uint8_t>>());
    ASSERT_EQ(frame.CommandOrder.size(), 4u);
    EXPECT_EQ(SwfFrame::OrderKind(frame.CommandOrder[0]), SwfFrameCommandKind::Actions);
    EXPECT_EQ(SwfFrame::OrderIndex(frame.CommandOrder[0]), 0u);
    EXPECT_EQ(SwfFrame::OrderKind(frame.CommandOrder[1]), SwfFrameCommandKind::Place);
    EXPECT_EQ(SwfFrame::OrderIndex(frame.CommandOrder[2]), 1u);
    EXPECT_EQ(SwfFrame::OrderKind(frame.CommandOrder[3]), SwfFrameCommandKind::SoundStreamBlock);
    EXPECT_TRUE(SwfFrame::SharedEmpty()->IsEmpty());
    EXPECT_EQ(timeline.Frames.size(), 2u);
    EXPECT_FALSE(timeline.TrimTrailingEmptyFrame());
}

TEST(SwfTimelineTest, LabelsFoldAsciiCaseOnly) {
    SwfTimeline timeline;
    timeline.AddFrameLabel(u"Intro", 0);
    timeline.AddFrameLabel(u"Intro", 2);
    timeline.AddFrameLabel(u"Intro", 2);
    timeline.AddFrameLabel(u"", 3);
    timeline.AddFrameLabel(u"\u00C9", 4);
    EXPECT_EQ(timeline.FindFrameLabel(u"INTRO"), 0);
    EXPECT_EQ(timeline.FindFrameLabel(u"intro"), 0);
    EXPECT_EQ(timeline.Labels.size(), 3u);
    EXPECT_EQ(timeline.FindFrameLabel(u"\u00E9"), -1);
    EXPECT_EQ(timeline.FindFrameLabel(u"\u00C9"), 4);
    EXPECT_EQ(timeline.FindFrameLabel(u""), -1);
    SwfLabelHash hash;
    EXPECT_EQ(hash(u"Ab"), hash(u"aB"));
    EXPECT_EQ(hash(u"a"), 17u * 31u + u'a');
}

TEST(SwfTimelineTest, SceneLabelsFirstOneOfAFrameWins) {
    SwfTimeline timeline;
    timeline.ShowFrame();
    timeline.ShowFrame();
    timeline.UsesSceneLabels = true;
    timeline.SceneLabels.emplace();
    timeline.SceneLabels->emplace_back(u"a", 1);
    timeline.SceneLabels->emplace_back(u"b", 1);
    timeline.SceneLabels->emplace_back(u"c", 7);
    timeline.SceneLabels->emplace_back(u"d", -1);
    timeline.ApplySceneLabels();
    EXPECT_EQ(timeline.Frames[1]->Label, u"a");
    EXPECT_FALSE(timeline.Frames[0]->Label);
    EXPECT_FALSE(SwfFrame::SharedEmpty()->Label);
}

TEST(SwfPlaceCommandTest, ExtensionOnlyForNonDefaultValues) {
    SwfPlaceCommand command;
    EXPECT_TRUE(command.Has(SwfPlaceFlags::Visible));
    command.SetTabIndex(0);
    command.SetFilters({});
    command.SetClipActions({}, 0);
    EXPECT_FALSE(command.Extension);
    command.SetClipActions({}, 4);
    ASSERT_TRUE(command.Extension);
    EXPECT_EQ(command.Extension->AllEventFlags, 4u);
    command.SetColorTransform(Veltrane::Types::ColorTransform{});
    EXPECT_FALSE(command.ColorTransform);
    Veltrane::Types::ColorTransform tinted;
    tinted.redOffset = 3;
    command.SetColorTransform(tinted);
    ASSERT_TRUE(command.ColorTransform);
    EXPECT_EQ(command.ColorTransform->redOffset, 3);
    SwfFilter filter;
    EXPECT_TRUE(filter.CompositeSource);
    EXPECT_EQ(filter.Passes, 1);
    EXPECT_EQ(filter.ScriptValueBits, 0x7FF8000000000000ull);
}

TEST(SwfMovieTest, DefaultsAndNameTableModes) {
    SwfMovie movie;
    EXPECT_EQ(movie.MaxRecursionDepth, 256);
    EXPECT_EQ(movie.ScriptTimeoutSeconds, 15);
    EXPECT_EQ(movie.MainTimeline->DeclaredFrameCount, -1);
    EXPECT_TRUE(movie.ExportNames.Add(3, u"a", SwfNameTable::Overwrite));
    EXPECT_TRUE(movie.ExportNames.Add(3, u"b", SwfNameTable::Overwrite));
    EXPECT_FALSE(movie.ExportNames.Add(3, u"c", SwfNameTable::KeepExisting));
    EXPECT_EQ(movie.ExportNames.At(3), u"b");
    try {
        movie.ExportNames.Add(3, u"d", SwfNameTable::ThrowOnExisting);
        FAIL();
    } catch (const Veltrane::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "An item with the same key has already been added.");
    }
}
