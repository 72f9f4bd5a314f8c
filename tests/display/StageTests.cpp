#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "tests/display/DisplayObjectPool.h"

namespace Veltrane::Display {
namespace {

Stage* MovieStage(DisplayTesting::DisplayObjectPool& pool) {
    Stage* stage = pool.Make<Stage>();
    stage->frameRect = TwipsRect{0, 11000, 0, 8000};  // 550 x 400 pixels
    return stage;
}

TEST(StageViewTest, ScaleModesInAWideViewport) {
    struct Case {
        std::int32_t mode;
        const char16_t* align;
        Vector2 scale;
        Vector2 offset;
    };
    const Case cases[] = {
        {0, u"", {1, 1}, {275, 0}}, {1, u"", {2, 2}, {0, -200}}, {2, u"", {2, 1}, {0, 0}},
        {3, u"TL", {1, 1}, {0, 0}}, {3, u"", {1, 1}, {275, 0}},  {3, u"BR", {1, 1}, {550, 0}},
    };
    for (const Case& c : cases) {
        DisplayTesting::DisplayObjectPool pool;
        Stage* stage = MovieStage(pool);
        stage->scaleMode = c.mode;
        stage->SetAlignString(c.align);
        stage->SetViewportSize(1100, 400);
        EXPECT_FLOAT_EQ(stage->viewScale.x, c.scale.x) << c.mode;
        EXPECT_FLOAT_EQ(stage->viewScale.y, c.scale.y) << c.mode;
        EXPECT_FLOAT_EQ(stage->viewOffset.x, c.offset.x) << c.mode;
        EXPECT_FLOAT_EQ(stage->viewOffset.y, c.offset.y) << c.mode;
    }
}

TEST(StageViewTest, CenterHostScaleZoomAndConversions) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = MovieStage(pool);
    stage->center = 1;
    stage->SetAlignString(u"TL");
    stage->SetViewportSize(1100, 400);
    EXPECT_FLOAT_EQ(stage->viewOffset.x, 275) << "ShowAll with center ignores the alignment";
    stage->scaleMode = 3;
    stage->UpdateViewTransform();
    EXPECT_FLOAT_EQ(stage->viewOffset.x, 0) << "NoScale with center uses the requested alignment";

    stage->hostScaleActive = 1;
    stage->hostScaleMode = 1;
    stage->UpdateViewTransform();
    EXPECT_FLOAT_EQ(stage->viewScale.x, 1) << "host NoBorder scales by the smaller ratio";
    EXPECT_FLOAT_EQ(stage->viewOffset.x, 275);
    stage->hostScaleActive = 0;
    stage->scaleMode = 0;
    stage->center = 0;
    stage->SetAlign(0);

    stage->SetViewportSize(550, 400);
    EXPECT_EQ(stage->GetVisibleRect(), (TwipsRect{0, 11000, 0, 8000}));
    const Vector2 screen = stage->TwipsToScreen({2000, 4000});
    EXPECT_FLOAT_EQ(screen.x, 100);
    const Vector2 back = stage->ScreenToTwips(screen);
    EXPECT_FLOAT_EQ(back.y, 4000);

    stage->SetZoom(0.5f, {0, 0}, {0, 0});
    EXPECT_EQ(stage->zoom, 1);
    stage->SetZoom(100, {5500, 4000}, {275, 200});
    EXPECT_EQ(stage->zoom, 64);
    // The anchored stage point stays under the anchored screen point.
    const Vector2 anchor = stage->TwipsToScreen({5500, 4000});
    EXPECT_NEAR(anchor.x, 275, 1e-2);
    EXPECT_NEAR(anchor.y, 200, 1e-2);
}

TEST(StageViewTest, AlignStringsAndResizeEvents) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = MovieStage(pool);
    stage->SetAlign(9);
    EXPECT_EQ(stage->requestedAlign, 9);
    EXPECT_EQ(stage->GetAlignString(), u"");
    stage->SetAlignString(u"tb");
    EXPECT_EQ(stage->requestedAlign, 1);
    EXPECT_EQ(stage->GetAlignString(), u"TB");
    stage->SetAlignString(u"BxR");
    EXPECT_EQ(stage->requestedAlign, 8);
    EXPECT_EQ(Stage::ScaleModeFromName(u"NOSCALE"), 3);
    EXPECT_EQ(Stage::ScaleModeFromName(u"other"), 0);

    int resized = 0;
    stage->Resized.Add([&] { ++resized; });
    stage->scaleMode = 3;
    stage->SetViewportSize(800, 600);
    EXPECT_EQ(resized, 0) << "never on the first computation";
    stage->SetAlignString(u"L");
    stage->UpdateViewTransform();
    EXPECT_EQ(resized, 0) << "alignment alone is no resize";
    stage->SetViewportSize(900, 600);
    EXPECT_EQ(resized, 1);
    stage->scaleMode = 0;
    stage->SetViewportSize(1000, 600);
    EXPECT_EQ(resized, 1) << "only under NoScale";

    stage->scaleMode = 3;
    stage->contentsScaleFactor = 2;
    stage->SetViewportSize(1100, 800);
    EXPECT_EQ(stage->GetStageWidth(), 550);
    EXPECT_EQ(stage->GetStageHeight(), 400);
}

TEST(StageViewTest, BitmapSizeLimits) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = MovieStage(pool);
    ShapeObject* shape = pool.Make<ShapeObject>();
    std::int32_t version = 9;
    stage->objectVersion = [&](DisplayObject&) { return version; };
    EXPECT_TRUE(stage->IsBitmapSizeAllowed(shape, 2879.01f, 100));
    EXPECT_FALSE(stage->IsBitmapSizeAllowed(shape, 2879.03f, 100));
    version = 10;
    EXPECT_TRUE(stage->IsBitmapSizeAllowed(shape, 8190, 2048));
    EXPECT_FALSE(stage->IsBitmapSizeAllowed(shape, 4096, 4096));
}

TEST(StageFocusTest, FocusEventsAndOtherStages) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = MovieStage(pool);
    Stage* other = MovieStage(pool);
    MovieClip* a = pool.Make<MovieClip>();
    MovieClip* b = pool.Make<MovieClip>();
    stage->PlaceChildAtDepth(a, 1);
    other->PlaceChildAtDepth(b, 1);
    std::vector<std::pair<DisplayObject*, DisplayObject*>> changes;
    stage->FocusChanged.Add([&](DisplayObject* from, DisplayObject* to) { changes.emplace_back(from, to); });
    EXPECT_TRUE(stage->SetFocus(a, false));
    EXPECT_FALSE(stage->SetFocus(a, false));
    EXPECT_FALSE(stage->SetFocus(b, false)) << "an object of another stage is refused";
    EXPECT_EQ(stage->focusedObject, a);
    EXPECT_TRUE(stage->SetFocus(b, true));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], std::make_pair(static_cast<DisplayObject*>(a), static_cast<DisplayObject*>(b)));
    stage->SetFocus(nullptr, false);
    stage->RemoveChild(a);
    other->RemoveChild(b);
}

TEST(StageDragTest, DragFollowsThePointerWithinBoundsAndFindsDropTargets) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = MovieStage(pool);
    MovieClip* dragged = pool.Make<MovieClip>();
    stage->PlaceChildAtDepth(dragged, 1);
    dragged->SetX(100);
    stage->StartDrag(dragged, false, false, TwipsRect{}, {130 * 20.0f, 0});
    stage->UpdateDrag({200 * 20.0f, 0});
    EXPECT_FLOAT_EQ(dragged->matrix.tx, 170 * 20.0f) << "the grab point stays under the pointer";
    EXPECT_EQ(dragged->placementStamp, DisplayList::frameStamp);

    stage->StartDrag(dragged, true, true, TwipsRect{0, 4000, 0, 0}, {0, 0});
    stage->UpdateDrag({5000, 3000});
    EXPECT_FLOAT_EQ(dragged->matrix.tx, 4000);
    EXPECT_FLOAT_EQ(dragged->matrix.ty, 0);
    stage->StartDrag(dragged, true, true, TwipsRect{100, 0, 0, 0}, {0, 0});
    stage->UpdateDrag({5000, 3000});
    EXPECT_FLOAT_EQ(dragged->matrix.tx, 5000) << "inverted bounds are ignored";

    // A shape inside a clip under the registration point is the drop target's content.
    MovieClip* holder = pool.Make<MovieClip>();
    ShapeObject* shape = pool.Make<ShapeObject>();
    shape->bounds = TwipsRect{0, 10000, 0, 10000};
    holder->PlaceChildAtDepth(shape, 1);
    stage->PlaceChildAtDepth(holder, 0);
    stage->UpdateDrag({3000, 3000});
    EXPECT_EQ(stage->GetDropTarget(), holder);
    stage->StopDrag();
    EXPECT_EQ(dragged->dropTarget, holder);
    EXPECT_EQ(stage->dragState, nullptr);

    // A shape directly on the Stage gives no drop target.
    holder->RemoveChild(shape);
    stage->PlaceChildAtDepth(shape, 5);
    stage->StartDrag(dragged, true, false, TwipsRect{}, {0, 0});
    stage->UpdateDrag({3000, 3000});
    stage->StopDrag();
    EXPECT_EQ(dragged->dropTarget, nullptr);

    // Removing the target ends the drag at the next update.
    stage->StartDrag(dragged, true, false, TwipsRect{}, {0, 0});
    stage->RemoveChild(dragged);
    stage->UpdateDrag({0, 0});
    EXPECT_EQ(stage->dragState, nullptr);
    stage->RemoveChild(shape);
    stage->RemoveChild(holder);
}

}  // namespace
}  // namespace Veltrane::Display

namespace Veltrane::Display {
namespace {

TEST(StageFocusTest, LeavingHandlersAndRemoval) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    MovieClip* a = pool.Make<MovieClip>();
    MovieClip* b = pool.Make<MovieClip>();
    stage->PlaceChildAtDepth(a, 1);
    stage->PlaceChildAtDepth(b, 2);
    stage->focusRectQuery = [] { return true; };
    ASSERT_TRUE(stage->SetFocus(a, false));
    EXPECT_EQ(stage->drawFocusRect, 1);
    // A leaving handler that moves the focus to the requested object ends the change.
    const std::int32_t id = stage->FocusLeaving.Add([&](DisplayObject*) { stage->focusedObject = b; });
    EXPECT_FALSE(stage->SetFocus(b, false));
    EXPECT_EQ(stage->focusedObject, b);
    stage->FocusLeaving.Remove(id);
    stage->SetKeyboardFocusMode(true);
    EXPECT_EQ(stage->keyboardFocusMode, 1);

    int changes = 0;
    stage->FocusChanged.Add([&](DisplayObject*, DisplayObject*) { ++changes; });
    stage->OnRemoved();
    EXPECT_EQ(stage->focusedObject, nullptr);
    EXPECT_EQ(changes, 1) << "the focus is cleared before the handlers go";
    EXPECT_FALSE(stage->FocusChanged.HasHandlers());
    EXPECT_FALSE(stage->focusRectQuery);
    EXPECT_TRUE(stage->children.empty());
}

}  // namespace
}  // namespace Veltrane::Display
