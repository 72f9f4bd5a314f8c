#include <gtest/gtest.h>

#include "base/ColorTransform.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/TextFieldObject.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::ClipActionKind;
using Core::ClipActionRecord;
namespace Flags = Tags::SwfClipEventFlags;

class Duplicate : public ::testing::Test {
protected:
    void SetUp() override {
        runtime->timelines = timelines;
        SwfWriter writer(8);
        SwfTagStream sprite;
        sprite.ShowFrame();
        sprite.End();
        writer.DefineSprite(2, 1, sprite);
        writer.ShowFrame();
        writer.End();
        runtime->Load(writer.Build(), Core::SwfQuality::High, false, false);
        runtime->scriptMachines = std::unique_ptr<Core::IScriptMachineHost>(host = new FakeScriptHost());
    }

    std::vector<ClipActionRecord> Drain() {
        std::vector<ClipActionRecord> records;
        ClipActionRecord record;
        while (runtime->TakeNextClipAction(record)) records.push_back(record);
        return records;
    }

    RuntimeHolder runtime;
    std::shared_ptr<FakeTimelines> timelines = std::make_shared<FakeTimelines>();
    FakeScriptHost* host = nullptr;
};

TEST_F(Duplicate, ScriptMadeClipGivesANewEmptyClipWithTheSourcesLook) {
    Display::MovieClip* source = runtime->CreateEmptyMovieClip(runtime->rootClip, u"src", 1);
    source->SetX(12.0);
    Types::ColorTransform tint;
    tint.redMultiplier = 0.5f;
    source->SetColorTransform(tint);
    source->PlaceChildAtDepth(GcNew<Display::ShapeObject>(), 1);

    Display::DisplayObject* copy = runtime->DuplicateDisplayObject(source, u"copy", 2, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->AsMovieClip(), nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->parent, runtime->rootClip);
    EXPECT_EQ(copy->depth, 2);
    EXPECT_EQ(copy->name.value_or(u""), u"copy");
    EXPECT_TRUE(copy->AsMovieClip()->children.empty());
    EXPECT_EQ(copy->matrix.tx, source->matrix.tx);
    EXPECT_EQ(copy->colorTransform.redMultiplier, 0.5f);
    ASSERT_EQ(host->clonedSurfaces.size(), 1u);
    EXPECT_EQ(host->clonedSurfaces[0].second, copy);
    EXPECT_TRUE(timelines->entries[copy->AsMovieClip()].initialized);

    // Load, Initialize and Construct were raised (no registered constructor
    // waited); Initialize has no event method, and the Construct queue drains first.
    std::vector<std::uint32_t> flags;
    for (const ClipActionRecord& record : Drain()) flags.push_back(record.flags);
    EXPECT_EQ(flags, (std::vector<std::uint32_t>{Flags::Construct, Flags::Load}));
}

TEST_F(Duplicate, ConstructBlocksRunAtOnceAndAreNotQueuedAgain) {
    auto* source = runtime->InstantiateFrom(nullptr, 2, runtime->rootClip, nullptr)->AsMovieClip();
    ASSERT_NE(source, nullptr);
    runtime->rootClip->PlaceChildAtDepth(source, 1);
    auto block = std::make_shared<Tags::SwfClipActionRecord>();
    block->Events = Flags::Construct;
    block->Actions = std::make_shared<std::vector<std::uint8_t>>(1, 0);
    timelines->SetClipActions(*source, {block}, Flags::Construct);
    Drain();

    Display::DisplayObject* copy = runtime->DuplicateDisplayObject(source, u"copy", 3, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->characterId, 2);
    EXPECT_EQ(host->boundIds, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(timelines->ClipEventMask(*copy), Flags::Construct);
    ASSERT_EQ(host->ranActions.size(), 1u);
    EXPECT_EQ(host->ranActions[0], block->Actions);
    for (const ClipActionRecord& record : Drain()) EXPECT_NE(record.kind, ClipActionKind::ClipActions);
}

TEST_F(Duplicate, RegisteredConstructorReplacesInitializeAndConstruct) {
    Display::MovieClip* source = runtime->CreateEmptyMovieClip(runtime->rootClip, u"src", 1);
    host->pendingConstructor = true;
    auto* initObject = GcNew<Display::ShapeObject>();  // any collected object stands for the script object
    ASSERT_NE(runtime->DuplicateDisplayObject(source, u"copy", 2, initObject), nullptr);
    EXPECT_EQ(host->copiedInitObjects, (std::vector<GcObject*>{initObject}));
    for (const ClipActionRecord& record : Drain()) {
        EXPECT_NE(record.flags, Flags::Initialize);
        EXPECT_NE(record.flags, Flags::Construct);
    }
}

TEST_F(Duplicate, InvalidSourcesParentsAndDepthsGiveNothing) {
    Display::MovieClip* source = runtime->CreateEmptyMovieClip(runtime->rootClip, u"src", 1);
    EXPECT_EQ(runtime->DuplicateDisplayObject(nullptr, u"c", 1, nullptr), nullptr);
    EXPECT_EQ(runtime->DuplicateDisplayObject(source, u"c", -1, nullptr), nullptr);
    EXPECT_EQ(runtime->DuplicateDisplayObject(source, u"c", 0x7EFFFFFD, nullptr), nullptr);
    EXPECT_NE(runtime->DuplicateDisplayObject(source, u"c", 0x7EFFFFFC, nullptr), nullptr);
    // The root's parent is the stage, not a clip.
    EXPECT_EQ(runtime->DuplicateDisplayObject(runtime->rootClip, u"c", 1, nullptr), nullptr);
}

TEST_F(Duplicate, ScriptMadeTextFieldKeepsPositionAndInputFlagOnly) {
    Display::TextFieldObject* field =
        runtime->CreateScriptTextField(runtime->rootClip, u"t", 4, 7.0f, 8.0f, 50.0f, 20.0f);
    field->isInput = true;
    field->text = u"hello";
    Display::DisplayObject* copy = runtime->DuplicateDisplayObject(field, u"t2", 5, nullptr);
    ASSERT_NE(copy, nullptr);
    auto* copyField = static_cast<Display::TextFieldObject*>(copy);
    EXPECT_EQ(copyField->textBounds, (Types::TwipsRect{0, 0, 0, 0}));
    EXPECT_EQ(copyField->matrix.tx, 140.0f);
    EXPECT_EQ(copyField->matrix.ty, 160.0f);
    EXPECT_TRUE(copyField->isInput);
    EXPECT_EQ(copyField->text, u"");
    EXPECT_EQ(copy->depth, 5);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
