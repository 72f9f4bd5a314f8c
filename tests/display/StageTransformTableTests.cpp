// Tables of the stage's view transform (scale modes, alignment, centring,
// the host's scale, the content scale factor, zoom) and of focus changes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tests/display/DisplayObjectPool.h"

namespace Veltrane::Display {
namespace {

constexpr TwipsRect kMovieFrame{0, 11000, 0, 8000};  // 550 x 400 pixels

struct ViewCase {
    const char* name;
    std::int32_t mode;
    const char16_t* align;
    bool center;
    bool hostActive;
    std::int32_t hostMode;
    double contentScale;
    Vector2 viewport;
    Vector2 scale;
    Vector2 offset;
};

TEST(StageTransformTable, ScaleModesAlignmentCentringAndHostScale) {
    const ViewCase cases[] = {
        {"show all, wide", 0, u"", false, false, 0, 0, {1100, 400}, {1, 1}, {275, 0}},
        {"show all, tall", 0, u"", false, false, 0, 0, {550, 800}, {1, 1}, {0, 200}},
        {"show all, left", 0, u"TL", false, false, 0, 0, {1100, 400}, {1, 1}, {0, 0}},
        {"show all, right", 0, u"R", false, false, 0, 0, {1100, 400}, {1, 1}, {550, 0}},
        {"show all, bottom", 0, u"B", false, false, 0, 0, {550, 800}, {1, 1}, {0, 400}},
        {"show all, half size", 0, u"", false, false, 0, 0, {275, 400}, {0.5f, 0.5f}, {0, 100}},
        {"no border, wide", 1, u"", false, false, 0, 0, {1100, 400}, {2, 2}, {0, -200}},
        {"no border, top", 1, u"T", false, false, 0, 0, {1100, 400}, {2, 2}, {0, 0}},
        {"no border, bottom", 1, u"B", false, false, 0, 0, {1100, 400}, {2, 2}, {0, -400}},
        {"exact fit", 2, u"TL", false, false, 0, 0, {1100, 400}, {2, 1}, {0, 0}},
        {"no scale, centred", 3, u"", false, false, 0, 0, {1100, 400}, {1, 1}, {275, 0}},
        {"no scale, bottom right", 3, u"BR", false, false, 0, 0, {1100, 400}, {1, 1}, {550, 0}},
        {"no scale, small, centred", 3, u"", false, false, 0, 0, {275, 200}, {1, 1}, {-137.5f, -100}},
        {"no scale, small, top left", 3, u"LT", false, false, 0, 0, {275, 200}, {1, 1}, {0, 0}},
        {"no scale, small, bottom right", 3, u"RB", false, false, 0, 0, {275, 200}, {1, 1}, {-275, -200}},
        // L wins over R, T over B.
        {"no scale, LRTB", 3, u"LRTB", false, false, 0, 0, {275, 200}, {1, 1}, {0, 0}},
        {"centre ignores alignment", 0, u"TL", true, false, 0, 0, {1100, 400}, {1, 1}, {275, 0}},
        {"centre, no scale keeps it", 3, u"BR", true, false, 0, 0, {1100, 400}, {1, 1}, {550, 0}},
        {"host no border", 3, u"TL", false, true, 1, 0, {1100, 400}, {1, 1}, {275, 0}},
        {"host exact fit", 0, u"TL", false, true, 2, 0, {1100, 400}, {2, 1}, {0, 0}},
        {"host no scale", 0, u"TL", false, true, 3, 0, {1100, 400}, {1, 1}, {275, 0}},
        {"content scale 2, show all", 0, u"", false, false, 0, 2, {1100, 800}, {2, 2}, {0, 0}},
        {"content scale 2, no scale", 3, u"", false, false, 0, 2, {2200, 800}, {2, 2}, {550, 0}},
        {"content scale 0.5, no scale", 3, u"", false, false, 0, 0.5, {550, 400}, {0.5f, 0.5f}, {137.5f, 100}},
        {"content scale -1 is none", 0, u"", false, false, 0, -1, {550, 400}, {1, 1}, {0, 0}},
    };
    for (const ViewCase& c : cases) {
        DisplayTesting::DisplayObjectPool pool;
        Stage* stage = pool.Make<Stage>();
        stage->frameRect = kMovieFrame;
        stage->scaleMode = c.mode;
        stage->center = c.center ? 1 : 0;
        stage->hostScaleActive = c.hostActive ? 1 : 0;
        stage->hostScaleMode = c.hostMode;
        stage->contentsScaleFactor = c.contentScale;
        stage->SetAlignString(c.align);
        stage->SetViewportSize(c.viewport.x, c.viewport.y);
        EXPECT_FLOAT_EQ(stage->viewScale.x, c.scale.x) << c.name;
        EXPECT_FLOAT_EQ(stage->viewScale.y, c.scale.y) << c.name;
        EXPECT_FLOAT_EQ(stage->viewOffset.x, c.offset.x) << c.name;
        EXPECT_FLOAT_EQ(stage->viewOffset.y, c.offset.y) << c.name;

        // The movie's corners land where the transform puts them, and back.
        const Vector2 topLeft = stage->TwipsToScreen({0, 0});
        EXPECT_FLOAT_EQ(topLeft.x, c.offset.x) << c.name;
        EXPECT_FLOAT_EQ(topLeft.y, c.offset.y) << c.name;
        const Vector2 bottomRight = stage->TwipsToScreen({11000, 8000});
        EXPECT_FLOAT_EQ(bottomRight.x, c.offset.x + 550 * c.scale.x) << c.name;
        EXPECT_FLOAT_EQ(bottomRight.y, c.offset.y + 400 * c.scale.y) << c.name;
        const Vector2 back = stage->ScreenToTwips(bottomRight);
        EXPECT_NEAR(back.x, 11000, 0.05) << c.name;
        EXPECT_NEAR(back.y, 8000, 0.05) << c.name;

        // The visible rectangle is the viewport mapped back; it is the Stage's bounds.
        const Vector2 far = stage->ScreenToTwips(c.viewport);
        const Vector2 near = stage->ScreenToTwips({0, 0});
        const TwipsRect visible = stage->GetVisibleRect();
        EXPECT_EQ(visible.xMin, static_cast<std::int32_t>(std::floor(near.x))) << c.name;
        EXPECT_EQ(visible.xMax, static_cast<std::int32_t>(std::ceil(far.x))) << c.name;
        EXPECT_EQ(visible.yMin, static_cast<std::int32_t>(std::floor(near.y))) << c.name;
        EXPECT_EQ(visible.yMax, static_cast<std::int32_t>(std::ceil(far.y))) << c.name;
        EXPECT_EQ(stage->GetLocalBounds(), visible) << c.name;
    }
}

TEST(StageTransformTable, OddFramesAndViewports) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    // An inverted frame is a 1 x 1 movie for the transform and 0 x 0 for the scripts.
    stage->frameRect = TwipsRect{200, 100, 0, 8000};
    stage->SetViewportSize(100, 50);
    EXPECT_FLOAT_EQ(stage->viewScale.x, 50);
    EXPECT_FLOAT_EQ(stage->viewOffset.x, 25);
    EXPECT_EQ(stage->GetStageWidth(), 0);
    EXPECT_EQ(stage->GetMovieSize().x, 0);

    // Zero, negative and NaN viewports are ignored.
    stage->frameRect = kMovieFrame;
    stage->SetViewportSize(1100, 400);
    for (const Vector2 bad : {Vector2{0, 400}, Vector2{-5, 400}, Vector2{1100, NAN}}) {
        stage->SetViewportSize(bad.x, bad.y);
        EXPECT_EQ(stage->viewportSize.x, 1100);
        EXPECT_EQ(stage->viewportSize.y, 400);
    }
    // Without a viewport the movie's own size is the viewport.
    Stage* bare = pool.Make<Stage>();
    bare->frameRect = TwipsRect{-200, 10800, 100, 8100};
    bare->UpdateViewTransform();
    EXPECT_EQ(bare->GetVisibleRect(), (TwipsRect{-200, 10800, 100, 8100}));
    EXPECT_EQ(bare->GetStageSize().x, 550);
    // A vanishing scale is raised before dividing.
    bare->viewScale = {0, 0};
    EXPECT_TRUE(std::isfinite(bare->ScreenToTwips({10, 10}).x));
    // Far outside the int32 range the rectangle saturates to the minimum.
    bare->viewScale = {1e-6f, 1e-6f};
    EXPECT_EQ(bare->GetVisibleRect().xMax, INT32_MIN);
}

TEST(StageTransformTable, Zoom) {
    struct ZoomCase {
        const char* name;
        Vector2 viewport;
        float zoom;
        Vector2 anchorTwips;
        Vector2 anchorScreen;
        float expectedZoom;
        Vector2 scale;
        Vector2 offset;
    };
    const ZoomCase cases[] = {
        {"below 1", {550, 400}, 0.5f, {5500, 4000}, {275, 200}, 1, {1, 1}, {0, 0}},
        {"exactly 1", {550, 400}, 1, {5500, 4000}, {100, 100}, 1, {1, 1}, {0, 0}},
        {"NaN", {550, 400}, NAN, {5500, 4000}, {275, 200}, 1, {1, 1}, {0, 0}},
        {"twice at the centre", {550, 400}, 2, {5500, 4000}, {275, 200}, 2, {2, 2}, {-275, -200}},
        {"twice at the top left", {550, 400}, 2, {0, 0}, {275, 200}, 2, {2, 2}, {0, 0}},
        {"twice at the far corner", {550, 400}, 2, {11000, 8000}, {0, 0}, 2, {2, 2}, {-550, -400}},
        {"capped at 64", {550, 400}, 100, {5500, 4000}, {275, 200}, 64, {64, 64}, {-17325, -12600}},
        // Where the zoomed movie still fits an axis it is centred there.
        {"wide, fits across", {1100, 400}, 2, {5500, 4000}, {550, 200}, 2, {2, 2}, {0, -200}},
        {"wide, 1.5", {1100, 400}, 1.5f, {5500, 4000}, {550, 200}, 1.5f, {1.5f, 1.5f}, {137.5f, -100}},
    };
    for (const ZoomCase& c : cases) {
        DisplayTesting::DisplayObjectPool pool;
        Stage* stage = pool.Make<Stage>();
        stage->frameRect = kMovieFrame;
        stage->SetViewportSize(c.viewport.x, c.viewport.y);
        stage->SetZoom(c.zoom, c.anchorTwips, c.anchorScreen);
        EXPECT_FLOAT_EQ(stage->zoom, c.expectedZoom) << c.name;
        EXPECT_FLOAT_EQ(stage->viewScale.x, c.scale.x) << c.name;
        EXPECT_FLOAT_EQ(stage->viewScale.y, c.scale.y) << c.name;
        EXPECT_FLOAT_EQ(stage->viewOffset.x, c.offset.x) << c.name;
        EXPECT_FLOAT_EQ(stage->viewOffset.y, c.offset.y) << c.name;
        // Zooming back to 1 gives the unzoomed view.
        stage->SetZoom(1, {0, 0}, {0, 0});
        Stage* plain = pool.Make<Stage>();
        plain->frameRect = kMovieFrame;
        plain->SetViewportSize(c.viewport.x, c.viewport.y);
        EXPECT_FLOAT_EQ(stage->viewScale.x, plain->viewScale.x) << c.name;
        EXPECT_FLOAT_EQ(stage->viewOffset.x, plain->viewOffset.x) << c.name;
        EXPECT_FLOAT_EQ(stage->viewOffset.y, plain->viewOffset.y) << c.name;
    }
}

TEST(StageTransformTable, ZoomKeepsTheAnchorUnderThePointerWithinTheMovie) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    stage->frameRect = kMovieFrame;
    stage->SetViewportSize(550, 400);
    for (float zoom : {1.5f, 2.0f, 4.0f, 8.0f}) {
        const Vector2 anchor{3000, 5000};
        const Vector2 screen = stage->TwipsToScreen(anchor);
        stage->SetZoom(zoom, anchor, screen);
        const Vector2 moved = stage->TwipsToScreen(anchor);
        EXPECT_NEAR(moved.x, screen.x, 1e-3) << zoom;
        EXPECT_NEAR(moved.y, screen.y, 1e-3) << zoom;
        // No space outside the movie shows.
        const TwipsRect visible = stage->GetVisibleRect();
        EXPECT_GE(visible.xMin, 0) << zoom;
        EXPECT_LE(visible.xMax, 11000) << zoom;
        EXPECT_GE(visible.yMin, 0) << zoom;
        EXPECT_LE(visible.yMax, 8000) << zoom;
    }
}

TEST(StageTransformTable, ResizeEventsFollowOnlyNoScaleSizes) {
    struct Step {
        const char* name;
        std::int32_t mode;
        bool host;
        Vector2 viewport;  // zero: recompute only
        int resized;       // events so far
    };
    const Step steps[] = {
        {"first computation", 3, false, {800, 600}, 0},
        {"same size", 3, false, {800, 600}, 0},
        {"wider", 3, false, {900, 600}, 1},
        {"recompute", 3, false, {0, 0}, 1},
        {"show all resize", 0, false, {1000, 600}, 1},
        {"back to no scale", 3, false, {0, 0}, 2},
        {"host scale active", 3, true, {700, 600}, 2},
        {"host gone", 3, false, {0, 0}, 3},
    };
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    stage->frameRect = kMovieFrame;
    int resized = 0;
    stage->Resized.Add([&] { ++resized; });
    for (const Step& s : steps) {
        stage->scaleMode = s.mode;
        stage->hostScaleActive = s.host ? 1 : 0;
        if (s.viewport.x > 0)
            stage->SetViewportSize(s.viewport.x, s.viewport.y);
        else
            stage->UpdateViewTransform();
        EXPECT_EQ(resized, s.resized) << s.name;
    }
    // A handler may unsubscribe itself while the event runs.
    std::int32_t id = 0;
    int once = 0;
    id = stage->Resized.Add([&] {
        ++once;
        stage->Resized.Remove(id);
    });
    stage->SetViewportSize(640, 480);
    stage->SetViewportSize(641, 480);
    EXPECT_EQ(once, 1);
}

TEST(StageTransformTable, AlignValuesAndStrings) {
    struct AlignCase {
        const char16_t* text;
        std::int32_t value;
        const char16_t* back;
    };
    const AlignCase strings[] = {
        {u"", 0, u""},     {u"T", 1, u"T"},   {u"b", 2, u"B"},     {u"L", 3, u"L"},     {u"r", 4, u"R"},
        {u"TL", 5, u"LT"}, {u"RT", 6, u"TR"}, {u"bl", 7, u"LB"},   {u"BR", 8, u"RB"},   {u"TB", 1, u"TB"},
        {u"LR", 3, u"LR"}, {u"xyz", 0, u""},  {u"LRB", 7, u"LRB"}, {u"RTB", 6, u"TRB"},
    };
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    for (const AlignCase& c : strings) {
        stage->SetAlignString(c.text);
        EXPECT_EQ(stage->requestedAlign, c.value) << static_cast<int>(c.value);
        EXPECT_EQ(stage->effectiveAlign, c.value);
        EXPECT_EQ(stage->GetAlignString(), std::u16string(c.back));
    }
    const std::uint8_t flags[] = {0, 2, 8, 1, 4, 3, 6, 9, 12, 0, 0};
    for (std::int32_t value = 0; value <= 10; ++value) {
        stage->SetAlign(value);
        EXPECT_EQ(stage->requestedAlign, value);
        EXPECT_EQ(stage->requestedAlignFlags, flags[value]) << value;
    }
    stage->SetAlign(-3);
    EXPECT_EQ(stage->requestedAlignFlags, 0);
    // While centred the effective alignment is none.
    stage->center = 1;
    stage->SetAlign(5);
    EXPECT_EQ(stage->requestedAlignFlags, 3);
    EXPECT_EQ(stage->effectiveAlignFlags, 0);
    EXPECT_EQ(stage->effectiveAlign, 0);
    stage->SetAlignString(u"BR");
    EXPECT_EQ(stage->effectiveAlign, 0);
    EXPECT_EQ(stage->GetAlignString(), u"RB");
}

TEST(StageTransformTable, FocusChanges) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    Stage* other = pool.Make<Stage>();
    MovieClip* a = pool.Make<MovieClip>();
    MovieClip* b = pool.Make<MovieClip>();
    MovieClip* inner = pool.Make<MovieClip>();
    MovieClip* elsewhere = pool.Make<MovieClip>();
    MovieClip* loose = pool.Make<MovieClip>();
    stage->PlaceChildAtDepth(a, 1);
    stage->PlaceChildAtDepth(b, 2);
    b->PlaceChildAtDepth(inner, 1);
    other->PlaceChildAtDepth(elsewhere, 1);
    bool rectangles = false;
    stage->focusRectQuery = [&] { return rectangles; };
    std::vector<std::string> log;
    auto name = [&](DisplayObject* o) -> std::string {
        if (o == nullptr) return "-";
        if (o == a) return "a";
        if (o == b) return "b";
        if (o == inner) return "inner";
        if (o == elsewhere) return "elsewhere";
        return "loose";
    };
    stage->FocusLeaving.Add([&](DisplayObject* o) { log.push_back("leave " + name(o)); });
    stage->FocusChanged.Add(
        [&](DisplayObject* from, DisplayObject* to) { log.push_back("change " + name(from) + ">" + name(to)); });
    stage->ScriptFocusChanged.Add(
        [&](DisplayObject* from, DisplayObject* to) { log.push_back("script " + name(from) + ">" + name(to)); });

    struct Step {
        DisplayObject* object;
        bool force;
        bool rectangles;
        bool changed;
        DisplayObject* focus;
        std::vector<std::string> log;
        std::uint8_t drawFocusRect;
    };
    const Step steps[] = {
        {nullptr, false, false, false, nullptr, {}, 0},
        {a, false, true, true, a, {"change ->a", "script ->a"}, 1},
        {a, false, false, false, a, {}, 1},
        {elsewhere, false, false, false, a, {}, 1},
        {loose, false, false, false, a, {}, 1},
        {inner, false, false, true, inner, {"leave a", "change a>inner", "script a>inner"}, 0},
        {elsewhere,
         true,
         true,
         true,
         elsewhere,
         {"leave inner", "change inner>elsewhere", "script inner>elsewhere"},
         1},
        {nullptr, false, false, true, nullptr, {"leave elsewhere", "change elsewhere>-", "script elsewhere>-"}, 0},
        {loose, true, false, true, loose, {"change ->loose", "script ->loose"}, 0},
    };
    for (const Step& s : steps) {
        log.clear();
        rectangles = s.rectangles;
        EXPECT_EQ(stage->SetFocus(s.object, s.force), s.changed) << name(s.object);
        EXPECT_EQ(stage->focusedObject, s.focus) << name(s.object);
        EXPECT_EQ(log, s.log) << name(s.object);
        EXPECT_EQ(stage->drawFocusRect, s.drawFocusRect) << name(s.object);
    }

    // Releasing the focus within a subtree clears it only when the focus lies inside.
    stage->SetFocus(inner, false);
    EXPECT_FALSE(stage->ReleaseFocusWithin(a));
    EXPECT_EQ(stage->focusedObject, inner);
    EXPECT_TRUE(stage->ReleaseFocusWithin(b));
    EXPECT_EQ(stage->focusedObject, nullptr);
    // Removing the focused object's parent drops the focus.
    stage->SetFocus(inner, false);
    stage->RemoveChild(b);
    EXPECT_EQ(stage->focusedObject, nullptr);

    // Keyboard focus mode asks for the rectangle only when it turns on.
    rectangles = true;
    stage->SetKeyboardFocusMode(true);
    EXPECT_EQ(stage->drawFocusRect, 1);
    rectangles = false;
    stage->SetKeyboardFocusMode(false);
    EXPECT_EQ(stage->drawFocusRect, 1);
    stage->focusRectQuery = nullptr;
    stage->SetKeyboardFocusMode(true);
    EXPECT_EQ(stage->drawFocusRect, 0);

    stage->RemoveChild(a);
    other->RemoveChild(elsewhere);
}

}  // namespace
}  // namespace Veltrane::Display
