#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayProperties.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"
#include "tags/SwfTimeline.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1DisplayPropertiesTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;
namespace Props = Avm1DisplayProperties;

class Avm1DisplayPropertiesTest : public ScriptTest {
protected:
    Display::MovieClip* NewClip() { return Keep(GcNew<Display::MovieClip>()); }
};

TEST_F(Avm1DisplayPropertiesTest, NamesAndIndexes) {
    int32_t index = -1;
    EXPECT_TRUE(Props::FindIndex(u"_x", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(Props::FindIndex(u"_ALPHA", index));
    EXPECT_EQ(index, 6);
    EXPECT_TRUE(Props::FindIndex(u"_v\u0131sible", index));
    EXPECT_EQ(index, 7);
    EXPECT_TRUE(Props::FindIndex(u"_\u017Foundbuftime", index));
    EXPECT_EQ(index, 18);
    EXPECT_FALSE(Props::FindIndex(u"x", index));
    EXPECT_FALSE(Props::FindIndex(u"_xx", index));
    EXPECT_FALSE(Props::FindIndex(u"", index));
    for (int32_t i = 0; i < 22; ++i) {
        const bool expected = i == 4 || i == 5 || i == 11 || i == 12 || i == 14 || i == 15 || i == 20 || i == 21;
        EXPECT_EQ(Props::IsReadOnly(i), expected) << i;
    }
    EXPECT_FALSE(Props::IsReadOnly(-1));
    EXPECT_FALSE(Props::IsReadOnly(40));
}

TEST_F(Avm1DisplayPropertiesTest, StoresConvertByPlayerVersion) {
    Avm1Context* modern = Context(8);
    Display::MovieClip* clip = NewClip();
    Props::Set(clip, 0, Avm1Value::Number(1e10), modern);
    EXPECT_NEAR(Props::Get(clip, 0, modern)._number, -107374182.4, 0.01);
    Avm1Context* old = Context(8);
    old->playerVersion = 9;
    Props::Set(clip, 0, Avm1Value::Number(1e10), old);
    EXPECT_NEAR(Props::Get(clip, 0, old)._number, -93173145.6, 0.01);

    Props::Set(clip, 6, Avm1Value::Number(12800), modern);
    EXPECT_EQ(clip->colorTransform.alphaMultiplier, -128.0f);
    Props::Set(clip, 10, Avm1Value::Number(270), modern);
    EXPECT_NEAR(Props::Get(clip, 10, modern)._number, -90, 1e-9);

    std::u16string quality;
    modern->setQuality = [&quality](const std::u16string& text) { quality = text; };
    Props::Set(clip, 16, Avm1Value::Number(-1), modern);
    EXPECT_EQ(Narrow(quality), "HIGH");
    Props::Set(clip, 16, Avm1Value::Number(2), modern);
    EXPECT_EQ(Narrow(quality), "BEST");
    Props::Set(clip, 16, Avm1Value::Number(0), modern);
    EXPECT_EQ(Narrow(quality), "LOW");

    // Stores that do nothing: read-only, out of range, negative, unusable values.
    const double x = Props::Get(clip, 0, modern)._number;
    Props::Set(clip, 0, Avm1Value(), modern);
    Props::Set(clip, 0, Avm1Value::FromString(u"abc"), modern);
    Props::Set(clip, -3, Avm1Value::Number(1), modern);
    Props::Set(clip, 20, Avm1Value::Number(1), modern);
    EXPECT_EQ(Props::Get(clip, 0, modern)._number, x);
    EXPECT_TRUE(Props::Get(clip, 22, modern).IsUndefined());
    EXPECT_TRUE(Props::Get(clip, -1, modern).IsUndefined());
    EXPECT_TRUE(Props::Get(nullptr, 0, modern).IsUndefined());

    Props::Set(clip, 7, Avm1Value::FromString(u"false"), modern);
    EXPECT_TRUE(Props::Get(clip, 7, modern)._number != 0);
    Props::Set(clip, 7, Avm1Value::Number(0), modern);
    EXPECT_EQ(Props::Get(clip, 7, modern)._number, 0);
    Props::Set(clip, 13, Avm1Value::FromString(u"menu"), modern);
    EXPECT_EQ(Narrow(Avm1Value::AsString(Props::Get(clip, 13, modern))), "menu");
    Props::Set(clip, 18, Avm1Value::Number(1e300), modern);
    EXPECT_EQ(modern->soundBufferTime, -2147483648.0);
}

TEST_F(Avm1DisplayPropertiesTest, LevelNames) {
    int32_t level = -1;
    EXPECT_TRUE(Props::ParseLevelName(u"_level", false, level));
    EXPECT_EQ(level, 0);
    EXPECT_TRUE(Props::ParseLevelName(u"_levelabc", false, level));
    EXPECT_EQ(level, 0);
    EXPECT_TRUE(Props::ParseLevelName(u"_flash3", false, level));
    EXPECT_EQ(level, 3);
    EXPECT_TRUE(Props::ParseLevelName(u"_level-1", false, level));
    EXPECT_EQ(level, -1);
    EXPECT_FALSE(Props::ParseLevelName(u"_LEVEL2", false, level));
    EXPECT_TRUE(Props::ParseLevelName(u"_LEVEL2", true, level));
    EXPECT_EQ(level, 2);
    EXPECT_TRUE(Props::ParseLevelName(u"_level99999999999", false, level));
    EXPECT_FALSE(Props::ParseLevelName(u"_lev", false, level));
}

TEST_F(Avm1DisplayPropertiesTest, FramePropertiesFollowTheTimeline) {
    Avm1Context* context = Context(8);
    Display::MovieClip* clip = NewClip();
    // No frames parsed, no count declared: frame 0 of one.
    EXPECT_EQ(Props::Get(clip, 4, context)._number, 0);
    EXPECT_EQ(Props::Get(clip, 5, context)._number, 1);
    EXPECT_EQ(Props::Get(clip, 12, context)._number, 1);
    for (int i = 0; i < 3; ++i) clip->timeline->Frames.push_back(std::make_shared<Tags::SwfFrame>());
    EXPECT_EQ(Props::Get(clip, 5, context)._number, 3) << "parsed so far while the count is open";
    clip->timeline->DeclaredFrameCount = 5;
    clip->currentFrame = 2;
    EXPECT_EQ(Props::Get(clip, 4, context)._number, 3);
    EXPECT_EQ(Props::Get(clip, 5, context)._number, 5);
    EXPECT_EQ(Props::Get(clip, 12, context)._number, 5);
    clip->reportedFrameOverride = 0;
    EXPECT_EQ(Props::Get(clip, 4, context)._number, 1);
    clip->reportedFrameOverride = -1;
    context->isClipLoadPending = [clip](Display::MovieClip* asked) { return asked == clip; };
    EXPECT_EQ(Props::Get(clip, 4, context)._number, 1);
    clip->timeline->DeclaredFrameCount = 0;
    context->isClipLoadPending = nullptr;
    EXPECT_EQ(Props::Get(clip, 4, context)._number, 0) << "a declared count of 0 reads frame 0";
    EXPECT_EQ(Props::Get(clip, 5, context)._number, 0);
    clip->timeline->DeclaredFrameCount = 5;
    clip->timeline->CurrentFrameReadsZero = true;
    EXPECT_EQ(Props::Get(clip, 4, context)._number, 0);
    clip->timeline->CurrentFrameReadsZero = false;
    EXPECT_EQ(Props::Get(clip, 4, context)._number, 3);
}

TEST_F(Avm1DisplayPropertiesTest, ALoadedMovieCutShortCountsTheFramesThatArrived) {
    Avm1Context* context = Context(8);
    Display::MovieClip* clip = NewClip();
    for (int i = 0; i < 3; ++i) clip->timeline->Frames.push_back(std::make_shared<Tags::SwfFrame>());
    clip->timeline->DeclaredFrameCount = 10;
    clip->timeline->IncompleteData = true;
    EXPECT_EQ(Props::Get(clip, 12, context)._number, 10) << "only the root of a loaded movie";
    clip->loadedMovieRoot = 1;
    EXPECT_EQ(Props::Get(clip, 12, context)._number, 3);
    EXPECT_EQ(Props::Get(clip, 5, context)._number, 10);
    clip->timeline->DeclaredFrameCount = 2;
    EXPECT_EQ(Props::Get(clip, 12, context)._number, 2);
    clip->timeline->DeclaredFrameCount = -1;
    clip->timeline->Frames.clear();
    EXPECT_EQ(Props::Get(clip, 12, context)._number, 1);
    clip->timeline->IncompleteData = false;
    clip->timeline->DeclaredFrameCount = 10;
    EXPECT_EQ(Props::Get(clip, 12, context)._number, 10);
}

TEST_F(Avm1DisplayPropertiesTest, UrlDropTargetAndMouse) {
    Avm1Context* context = Context(8);
    Display::MovieClip* clip = NewClip();
    Display::MovieClip* other = NewClip();
    Display::MovieClip* parent = NewClip();
    parent->AddChild(clip);
    parent->AddChild(other);
    other->SetNameString(u"pad");
    EXPECT_EQ(Narrow(Avm1Value::AsString(Props::Get(clip, 14, context))), "");
    clip->dropTarget = other;
    EXPECT_EQ(Narrow(Avm1Value::AsString(Props::Get(clip, 14, context))), "/pad");

    EXPECT_EQ(Narrow(Avm1Value::AsString(Props::Get(clip, 15, context))), "");
    context->clipUrl = [](Display::MovieClip*) { return std::optional<std::u16string>(u"http://a/m.swf"); };
    EXPECT_EQ(Narrow(Avm1Value::AsString(Props::Get(clip, 15, context))), "http://a/m.swf");
    context->clipUrlOverride = [](Display::MovieClip*) { return std::optional<std::u16string>(u"file:///o.swf"); };
    EXPECT_EQ(Narrow(Avm1Value::AsString(Props::Get(clip, 15, context))), "file:///o.swf");

    EXPECT_EQ(Props::Get(clip, 20, context)._number, 0);
    clip->SetX(10);
    clip->SetY(20);
    context->mousePosition = [] { return Types::Vector2{400.0f, 800.0f}; };
    EXPECT_NEAR(Props::Get(clip, 20, context)._number, 10, 1e-6);
    EXPECT_NEAR(Props::Get(clip, 21, context)._number, 20, 1e-6);
}

TEST_F(Avm1DisplayPropertiesTest, OldPlayersWrapHugeScalesThroughFixedPoint) {
    Avm1Context* modern = Context(8);
    Avm1Context* old = Context(8);
    old->playerVersion = 9;
    Display::MovieClip* modernClip = NewClip();
    Display::MovieClip* oldClip = NewClip();
    // 5,000,000% is a = 50000: past 16.16's range.
    Props::Set(modernClip, 2, Avm1Value::Number(5000000), modern);
    Props::Set(oldClip, 2, Avm1Value::Number(5000000), old);
    EXPECT_EQ(modernClip->matrix.a, 50000.0f);
    EXPECT_LT(std::fabs(oldClip->matrix.a), 32768.0f);
    Props::Set(oldClip, 3, Avm1Value::Number(150), old);
    EXPECT_EQ(oldClip->matrix.d, 1.5f) << "in-range scales stay";
}

TEST_F(Avm1DisplayPropertiesTest, TextFieldsStandAtTheirRectangleCorner) {
    Avm1Context* context = Context(8);
    Display::TextFieldObject* field = Keep(Display::TextFieldObject::Create());
    field->SetTextBounds(Types::TwipsRect{-40, 2000, 60, 400});
    field->SetX(10);
    EXPECT_NEAR(Props::Get(field, 0, context)._number, 8, 1e-9) << "10 px less the 2 px corner";
    EXPECT_NEAR(Props::Get(field, 1, context)._number, 3, 1e-9);
    Props::Set(field, 0, Avm1Value::Number(50), context);
    EXPECT_NEAR(Props::Get(field, 0, context)._number, 50, 1e-9);
    EXPECT_NEAR(field->matrix.tx, 1040, 1e-3);
}

}  // namespace Avm1DisplayPropertiesTestsDetail
}  // namespace Veltrane::Avm1
