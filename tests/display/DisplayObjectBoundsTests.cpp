#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "tests/display/DisplayObjectPool.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"

using namespace Veltrane::Display;
using Veltrane::Types::Matrix2D;
using Veltrane::Types::Rect;
using Veltrane::Types::TwipsRect;
using Veltrane::Types::Vector2;

namespace {

// A leaf with given bounds; its content test is the default bounds test.
class BoundsTestLeaf : public DisplayObject {
public:
    const char* GetClassName() const override { return "BoundsTestLeaf"; }
    TwipsRect GetLocalBounds() override { return bounds; }
    TwipsRect GetLocalEdgeBounds() override { return edgeBounds ? *edgeBounds : bounds; }
    bool IsInteractive() const override { return interactive; }

    TwipsRect bounds = TwipsRect::Empty;
    std::optional<TwipsRect> edgeBounds;
    bool interactive = false;
};

// Owns the objects of one test; frees them in reverse order of creation.
class BoundsTestScene {
public:
    template <typename T>
    T* Make() {
        return pool_.Make<T>();
    }
    BoundsTestLeaf* Leaf(TwipsRect bounds, bool interactive = false) {
        BoundsTestLeaf* leaf = Make<BoundsTestLeaf>();
        leaf->bounds = bounds;
        leaf->interactive = interactive;
        return leaf;
    }

private:
    Veltrane::DisplayTesting::DisplayObjectPool pool_;
};

Matrix2D BoundsTestTranslate(float x, float y) { return Matrix2D{1, 0, 0, 1, x, y}; }

}  // namespace

TEST(DisplayObjectBoundsTest, SubtreeBoundsInAnySpace) {
    BoundsTestScene scene;
    auto* root = scene.Make<DisplayObjectContainer>();
    auto* inner = scene.Make<DisplayObjectContainer>();
    inner->SetMatrix(Matrix2D{2, 0, 0, 2, 1000, 0});
    root->PlaceChildAtDepth(inner, 1);
    BoundsTestLeaf* a = scene.Leaf({0, 200, 0, 100});
    a->edgeBounds = TwipsRect{10, 190, 10, 90};
    inner->PlaceChildAtDepth(a, 1);
    BoundsTestLeaf* b = scene.Leaf({0, 100, 0, 100});
    b->SetMatrix(BoundsTestTranslate(-300, 50));
    root->PlaceChildAtDepth(b, 2);
    // An empty leaf contributes nothing.
    root->PlaceChildAtDepth(scene.Leaf(TwipsRect::Empty), 3);

    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(root, Matrix2D::Identity(), false), (TwipsRect{-300, 1400, 0, 200}));
    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(root, Matrix2D::Identity(), true), (TwipsRect{-300, 1380, 20, 180}));
    EXPECT_EQ(root->GetLocalBounds(), (TwipsRect{-300, 1400, 0, 200}));
    EXPECT_EQ(root->GetLocalEdgeBounds(), (TwipsRect{-300, 1380, 20, 180}));
    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(root, Matrix2D{0.5f, 0, 0, 0.5f, 10, 20}, false),
              (TwipsRect{-140, 710, 20, 120}));
    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(nullptr, Matrix2D::Identity(), false), TwipsRect::Empty);
    EXPECT_EQ(scene.Make<DisplayObjectContainer>()->GetLocalBounds(), TwipsRect::Empty);

    // A scroll rectangle replaces the subtree: its size, mapped.
    inner->SetScrollRect(Rect{5, 5, 30, 10});
    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(inner, inner->matrix, false), (TwipsRect{1000, 2200, 0, 400}));
    EXPECT_EQ(inner->GetBoundsRect(), (TwipsRect{0, 600, 0, 200}));
    EXPECT_EQ(root->GetLocalBounds(), (TwipsRect{-300, 2200, 0, 400}));
    // Visibility and masks play no part.
    b->SetVisible(false);
    EXPECT_EQ(root->GetLocalBounds(), (TwipsRect{-300, 2200, 0, 400}));
}

TEST(DisplayObjectBoundsTest, StageAndButtonBounds) {
    BoundsTestScene scene;
    auto* stage = scene.Make<Stage>();
    stage->frameRect = TwipsRect{0, 11000, 0, 8000};
    stage->SetViewportSize(550, 400);
    auto* button = scene.Make<ButtonObject>();
    auto* up = scene.Make<DisplayObjectContainer>();
    auto* over = scene.Make<DisplayObjectContainer>();
    up->SetMatrix(BoundsTestTranslate(100, 100));
    up->PlaceChildAtDepth(scene.Leaf({0, 50, 0, 50}), 1);
    over->PlaceChildAtDepth(scene.Leaf({0, 500, 0, 500}), 1);
    button->states[ButtonObject::kUpState] = up;
    button->states[ButtonObject::kOverState] = over;
    button->SetMatrix(BoundsTestTranslate(20000, 0));
    stage->PlaceChildAtDepth(button, 1);

    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(button, Matrix2D::Identity(), false),
              (TwipsRect{100, 150, 100, 150}));
    button->currentState = ButtonObject::kOverState;
    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(button, Matrix2D::Identity(), false), (TwipsRect{0, 500, 0, 500}));
    button->currentState = ButtonObject::kDownState;  // no container for that state
    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(button, Matrix2D::Identity(), false), TwipsRect::Empty);
    button->currentState = ButtonObject::kUpState;
    // A bounds walk over the Stage starts from its visible area; the Stage's
    // own bounds are that area alone.
    EXPECT_EQ(DisplayObject::ComputeBoundsInSpace(stage, Matrix2D::Identity(), false), (TwipsRect{0, 20150, 0, 8000}));
    EXPECT_EQ(stage->GetLocalBounds(), (TwipsRect{0, 11000, 0, 8000}));
}

TEST(DisplayObjectBoundsTest, StageBoundsAndVisibleBoundsOfAnotherSpace) {
    BoundsTestScene scene;
    auto* root = scene.Make<DisplayObjectContainer>();
    auto* a = scene.Make<DisplayObjectContainer>();
    a->SetMatrix(Matrix2D{2, 0, 0, 3, 100, 200});
    root->PlaceChildAtDepth(a, 1);
    BoundsTestLeaf* leaf = scene.Leaf({0, 100, 0, 100});
    leaf->SetMatrix(BoundsTestTranslate(50, 0));
    a->PlaceChildAtDepth(leaf, 1);
    auto* other = scene.Make<DisplayObjectContainer>();
    other->SetMatrix(BoundsTestTranslate(-1000, -1000));
    other->SetScrollRect(Rect{10, 0, 100, 100});
    root->PlaceChildAtDepth(other, 2);

    EXPECT_EQ(leaf->GetStageBounds(), (TwipsRect{200, 400, 200, 500}));
    EXPECT_EQ(leaf->GetVisibleBounds(nullptr), (TwipsRect{200, 400, 200, 500}));
    EXPECT_EQ(leaf->GetVisibleBounds(a), (TwipsRect{50, 150, 0, 100}));
    // Content space of |other|: Stage minus its translation plus its scroll offset.
    EXPECT_EQ(leaf->GetVisibleBounds(other), (TwipsRect{1400, 1600, 1200, 1500}));
    EXPECT_EQ(leaf->MapRectToSpace(TwipsRect::Empty, nullptr), TwipsRect::Empty);
    const TwipsRect oddEmpty{5, 4, 0, 10};
    EXPECT_EQ(leaf->MapRectToSpace(oddEmpty, other), oddEmpty);
}

TEST(DisplayObjectBoundsTest, WidthAndHeight) {
    BoundsTestScene scene;
    BoundsTestLeaf* leaf = scene.Leaf({0, 20, 0, 40});  // 1 x 2 pixels
    leaf->SetMatrix(Matrix2D{3, 0, 0, 0.5f, 999, 999});
    EXPECT_DOUBLE_EQ(leaf->GetWidth(), 3.0);
    EXPECT_DOUBLE_EQ(leaf->GetHeight(), 1.0);
    EXPECT_FLOAT_EQ(leaf->GetPlainWidth(), 3.0f);

    // Scale 100000 is measured as 32768.
    leaf->SetMatrix(Matrix2D{100000, 0, 0, 100000, 0, 0});
    EXPECT_DOUBLE_EQ(leaf->GetWidth(), 32768.0);
    EXPECT_DOUBLE_EQ(leaf->GetHeight(), 65536.0);
    EXPECT_FLOAT_EQ(leaf->GetPlainWidth(), 100000.0f);
    EXPECT_FLOAT_EQ(leaf->GetPlainHeight(), 200000.0f);

    BoundsTestLeaf* empty = scene.Leaf(TwipsRect::Empty);
    EXPECT_EQ(empty->GetWidth(), 0.0);
    EXPECT_EQ(empty->GetPlainHeight(), 0.0f);
}

TEST(DisplayObjectBoundsTest, SetWidthAndHeight) {
    BoundsTestScene scene;
    BoundsTestLeaf* leaf = scene.Leaf({0, 200, 0, 100});  // 10 x 5 pixels
    leaf->SetWidth(30);
    EXPECT_NEAR(leaf->GetScaleX(), 3.0, 1e-9);
    EXPECT_NEAR(leaf->GetScaleY(), 1.0, 1e-9);
    leaf->SetHeight(20);
    EXPECT_NEAR(leaf->GetScaleY(), 4.0, 1e-9);
    EXPECT_NEAR(leaf->GetWidth(), 30.0, 1e-4);
    EXPECT_NEAR(leaf->GetHeight(), 20.0, 1e-4);

    // A negative scaleY becomes positive when the width is set.
    BoundsTestLeaf* flipped = scene.Leaf({0, 200, 0, 100});
    flipped->SetScaleYPercent(-200);
    flipped->SetWidth(20);
    EXPECT_NEAR(flipped->GetScaleX(), 2.0, 1e-9);
    EXPECT_NEAR(flipped->GetScaleYPercent(), 200.0, 1e-6);
    EXPECT_GT(flipped->matrix.d, 0.0f);

    // Rotated by 90 degrees: scaleX becomes w / H0 and scaleY the old |scaleX|.
    BoundsTestLeaf* turned = scene.Leaf({0, 200, 0, 100});
    turned->SetRotation(90);
    turned->SetScaleXPercent(150);
    turned->SetWidth(40);  // H0 = 5 px
    EXPECT_NEAR(turned->GetScaleX(), 8.0, 1e-6);
    EXPECT_NEAR(turned->GetScaleY(), 1.5, 1e-6);

    // Zero-height bounds take the general formula, whose NaN sets both scales to 0.
    BoundsTestLeaf* line = scene.Leaf({0, 200, 50, 50});
    line->SetWidth(40);
    EXPECT_EQ(line->GetScaleXPercent(), 0.0);
    EXPECT_EQ(line->GetScaleYPercent(), 0.0);
}

TEST(DisplayObjectBoundsTest, PointConversionThroughTransformsScrollAndScale9) {
    BoundsTestScene scene;
    auto* root = scene.Make<DisplayObjectContainer>();
    auto* a = scene.Make<DisplayObjectContainer>();
    a->SetMatrix(Matrix2D{0, 2, -2, 0, 1000, 500});  // 90 degrees, scale 2
    a->SetScrollRect(Rect{10, 20, 100, 100});
    root->PlaceChildAtDepth(a, 1);
    BoundsTestLeaf* leaf = scene.Leaf({0, 400, 0, 400});
    leaf->SetMatrix(Matrix2D{1, 0, 0, 1, 300, 500});
    a->PlaceChildAtDepth(leaf, 1);

    // leaf local (100, 0) -> a content (400, 500) -> a local (200, 100) -> Stage.
    const Vector2 g = leaf->LocalToGlobal(Vector2{100, 0});
    EXPECT_FLOAT_EQ(g.x, 1000.0f - 2.0f * 100.0f);
    EXPECT_FLOAT_EQ(g.y, 500.0f + 2.0f * 200.0f);
    const Vector2 back = leaf->GlobalToLocal(g);
    EXPECT_NEAR(back.x, 100.0f, 1e-3f);
    EXPECT_NEAR(back.y, 0.0f, 1e-3f);
    const Vector2 content = a->GlobalToContent(g);
    EXPECT_NEAR(content.x, 400.0f, 1e-3f);
    EXPECT_NEAR(content.y, 500.0f, 1e-3f);
    const Vector2 fromContent = a->ContentToGlobal(Vector2{400, 500});
    EXPECT_NEAR(fromContent.x, g.x, 1e-3f);
    EXPECT_NEAR(fromContent.y, g.y, 1e-3f);
    Vector2 tried;
    ASSERT_TRUE(leaf->TryGlobalToLocal(g, tried));
    EXPECT_NEAR(tried.x, 100.0f, 1e-3f);

    // A scale-9 object maps its margins unscaled.
    BoundsTestLeaf* panel = scene.Leaf({0, 2000, 0, 2000});
    panel->SetScale9Grid(Rect{10, 10, 80, 80});
    panel->SetMatrix(Matrix2D{2, 0, 0, 2, 0, 0});
    root->PlaceChildAtDepth(panel, 2);
    const Vector2 corner = panel->LocalToGlobal(Vector2{100, 100});  // 5 px into the margin
    EXPECT_NEAR(corner.x, 100.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 100.0f, 1e-3f);
    const Vector2 middle = panel->GlobalToLocal(Vector2{2000, 2000});
    EXPECT_NEAR(middle.x, 1000.0f, 1e-2f);

    // A singular ancestor makes the conversion fail.
    a->SetMatrix(Matrix2D{0, 0, 0, 0, 5, 5});
    EXPECT_FALSE(leaf->TryGlobalToLocal(g, tried));
    EXPECT_EQ(tried.x, 0.0f);
    EXPECT_EQ(tried.y, 0.0f);
    EXPECT_FALSE(leaf->HitTestContent(false, g));
}

TEST(DisplayObjectBoundsTest, PointCacheServesOnePassOnly) {
    BoundsTestScene scene;
    auto* root = scene.Make<DisplayObjectContainer>();
    BoundsTestLeaf* leaf = scene.Leaf({0, 100, 0, 100}, true);
    root->PlaceChildAtDepth(leaf, 1);
    leaf->matrix = BoundsTestTranslate(1000, 0);  // direct store: no invalidation needed here
    // Within one pass the first conversion is reused even after a change;
    // the next pass sees the change.
    struct Probe : BoundsTestLeaf {
        BoundsTestLeaf* watched = nullptr;
        Vector2 first{}, second{};
        bool HitTestContent(bool, Vector2 p) override {
            first = watched->GlobalToContent(p);
            watched->matrix = BoundsTestTranslate(2000, 0);
            second = watched->GlobalToContent(p);
            return true;
        }
    };
    auto* probe = scene.Make<Probe>();
    probe->bounds = TwipsRect{0, 10, 0, 10};
    probe->watched = leaf;
    root->PlaceChildAtDepth(probe, 2);
    ASSERT_TRUE(probe->HitTestBoundsAt(false, Vector2{5, 5}));
    EXPECT_FLOAT_EQ(probe->first.x, -995.0f);
    EXPECT_FLOAT_EQ(probe->second.x, -995.0f);
    EXPECT_FLOAT_EQ(leaf->GlobalToContent(Vector2{5, 5}).x, -1995.0f);
}

TEST(DisplayObjectBoundsTest, PassesOfDifferentThreadsNeverShareAStamp) {
    // A pass on one thread caches the leaf's content point; after the leaf
    // moves, the first pass of another thread (a deep-stack helper running a
    // script) must convert afresh.
    BoundsTestScene scene;
    auto* root = scene.Make<DisplayObjectContainer>();
    BoundsTestLeaf* leaf = scene.Leaf({0, 100, 0, 100}, true);
    root->PlaceChildAtDepth(leaf, 1);
    leaf->matrix = BoundsTestTranslate(1000, 0);
    struct Probe : BoundsTestLeaf {
        BoundsTestLeaf* watched = nullptr;
        Vector2 seen{};
        bool HitTestContent(bool, Vector2 p) override {
            seen = watched->GlobalToContent(p);
            return true;
        }
    };
    auto* probe = scene.Make<Probe>();
    probe->bounds = TwipsRect{0, 10, 0, 10};
    probe->watched = leaf;
    root->PlaceChildAtDepth(probe, 2);
    std::thread([&] { ASSERT_TRUE(probe->HitTestBoundsAt(false, Vector2{5, 5})); }).join();
    EXPECT_FLOAT_EQ(probe->seen.x, -995.0f);
    leaf->matrix = BoundsTestTranslate(2000, 0);
    std::thread([&] { ASSERT_TRUE(probe->HitTestBoundsAt(false, Vector2{5, 5})); }).join();
    EXPECT_FLOAT_EQ(probe->seen.x, -1995.0f);
}

TEST(DisplayObjectBoundsTest, PixelBounds) {
    BoundsTestScene scene;
    auto* stage = scene.Make<Stage>();
    BoundsTestLeaf* leaf = scene.Leaf({-10, 415, 0, 200});
    leaf->SetMatrix(BoundsTestTranslate(100, 30));
    EXPECT_EQ(leaf->GetPixelBounds(std::nullopt), (Rect{0, 0, 0, 0}));  // not on the Stage
    stage->PlaceChildAtDepth(leaf, 1);
    // x 90..515 -> 4 .. ceil(25.75) = 26; y 30..230 -> 1 .. ceil(11.5) = 12.
    EXPECT_EQ(leaf->GetPixelBounds(std::nullopt), (Rect{4, 1, 22, 11}));
    EXPECT_EQ(leaf->GetPixelBounds(Matrix2D{2, 0, 0, 2, 0, 0}), (Rect{-1, 0, 43, 20}));
    EXPECT_EQ(scene.Leaf(TwipsRect::Empty)->GetPixelBounds(Matrix2D{}), (Rect{0, 0, 0, 0}));
}

TEST(DisplayObjectBoundsTest, ScrollRectEdgesAreInside) {
    BoundsTestScene scene;
    auto* root = scene.Make<DisplayObjectContainer>();
    BoundsTestLeaf* leaf = scene.Leaf({-1000, 1000, -1000, 1000});
    leaf->SetScrollRect(Rect{0, 0, 10, 5});
    leaf->SetMatrix(BoundsTestTranslate(100, 100));
    root->PlaceChildAtDepth(leaf, 1);
    const struct {
        Vector2 p;
        bool inside;
    } cases[] = {{{100, 100}, true},    {{300, 200}, true},     {{300.5f, 150}, false},
                 {{99.5f, 150}, false}, {{200, 200.5f}, false}, {{200, 99}, false}};
    for (const auto& c : cases) EXPECT_EQ(leaf->IsInsideScrollRect(c.p), c.inside) << c.p.x << "," << c.p.y;
}

namespace {

// The scene of the hit-test table:
//   A: x2 at (1000, 0) with a1 (interactive, 1000..1400 x 0..400 on the Stage)
//      and a2 above it (a shape, 1200..1600 x 200..600)
//   B: turned 90 degrees at (0, 2000), scroll rectangle 10 x 10 px, with b1
//      covering 400 x 400 twips of its content
//   C: at (3000, 0) with c1 (3000..3400 x 0..400), masked by M (3000..3100 x 0..100)
//   L: clip layer over depths 11-12 (5000..5200 x 0..200); D at depth 11
//      (5000..5400 x 0..400); E at depth 13 (5300..5400 x 300..400)
//   H: hidden (7000..7200 x 0..200)
struct HitTestScene {
    BoundsTestScene scene;
    DisplayObjectContainer* root = nullptr;
    DisplayObjectContainer *A = nullptr, *B = nullptr, *C = nullptr;
    BoundsTestLeaf *a1 = nullptr, *a2 = nullptr, *b1 = nullptr, *c1 = nullptr, *M = nullptr;
    BoundsTestLeaf *L = nullptr, *D = nullptr, *E = nullptr, *H = nullptr;

    HitTestScene() {
        root = scene.Make<DisplayObjectContainer>();
        A = scene.Make<DisplayObjectContainer>();
        A->SetMatrix(Matrix2D{2, 0, 0, 2, 1000, 0});
        root->PlaceChildAtDepth(A, 1);
        a1 = scene.Leaf({0, 200, 0, 200}, true);
        A->PlaceChildAtDepth(a1, 1);
        a2 = scene.Leaf({100, 300, 100, 300});
        A->PlaceChildAtDepth(a2, 2);

        B = scene.Make<DisplayObjectContainer>();
        B->SetMatrix(Matrix2D{0, 1, -1, 0, 0, 2000});
        B->SetScrollRect(Rect{0, 0, 10, 10});
        root->PlaceChildAtDepth(B, 2);
        b1 = scene.Leaf({0, 400, 0, 400}, true);
        B->PlaceChildAtDepth(b1, 1);

        C = scene.Make<DisplayObjectContainer>();
        C->SetMatrix(BoundsTestTranslate(3000, 0));
        root->PlaceChildAtDepth(C, 3);
        c1 = scene.Leaf({0, 400, 0, 400}, true);
        C->PlaceChildAtDepth(c1, 1);
        M = scene.Leaf({3000, 3100, 0, 100}, true);
        root->PlaceChildAtDepth(M, 4);
        C->SetMask(M);

        L = scene.Leaf({5000, 5200, 0, 200});
        root->PlaceChildAtDepth(L, 10);
        L->clipDepth = 12;
        D = scene.Leaf({5000, 5400, 0, 400}, true);
        root->PlaceChildAtDepth(D, 11);
        E = scene.Leaf({5300, 5400, 300, 400}, true);
        root->PlaceChildAtDepth(E, 13);
        H = scene.Leaf({7000, 7200, 0, 200}, true);
        root->PlaceChildAtDepth(H, 20);
        H->SetVisible(false);
    }
};

}  // namespace

TEST(DisplayObjectHitTest, TableOfPointsOnNestedTransformedMaskedClippedContainers) {
    HitTestScene s;
    const struct {
        Vector2 p;
        bool hit;               // HitTestPoint
        DisplayObject* target;  // GetTopmostObjectAt
    } cases[] = {
        {{1100, 100}, true, s.a1},      {{1500, 500}, true, s.A},  // only the shape: its container is the target
        {{1300, 300}, true, s.a1},                                 // the interactive leaf wins over the shape above it
        {{900, 100}, false, nullptr},   {{-100, 2100}, true, s.b1},
        {{-200, 2200}, true, s.b1},                                     // corner of B's scroll rectangle
        {{-300, 2100}, false, nullptr},                                 // b1, but outside B's scroll rectangle
        {{3050, 50}, true, s.c1},       {{3200, 200}, false, nullptr},  // c1 where the mask is not
        {{5100, 100}, true, s.D},       {{5300, 100}, false, nullptr},  // D outside its clip layer
        {{5350, 350}, true, s.E},       {{7100, 100}, false, nullptr},  // hidden
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(s.root->HitTestPoint(false, c.p), c.hit);
        EXPECT_EQ(s.root->GetTopmostObjectAt(c.p), c.target);
    }
}

TEST(DisplayObjectHitTest, ObjectsUnderPointInDrawingOrder) {
    HitTestScene s;
    EXPECT_EQ(s.root->GetTopmostAt(Vector2{1300, 300}), (std::vector<DisplayObject*>{s.a1, s.a2}));
    EXPECT_EQ(s.root->GetTopmostAt(Vector2{3050, 50}), (std::vector<DisplayObject*>{s.c1}));
    EXPECT_EQ(s.root->GetTopmostAt(Vector2{3200, 200}), (std::vector<DisplayObject*>{}));
    EXPECT_EQ(s.root->GetTopmostAt(Vector2{5100, 100}), (std::vector<DisplayObject*>{s.D}));
    EXPECT_EQ(s.root->GetTopmostAt(Vector2{7100, 100}), (std::vector<DisplayObject*>{}));

    // A container's drawing layer is reported as the container.
    auto* drawing = s.scene.Make<ShapeObject>();
    drawing->bounds = TwipsRect{0, 100, 0, 100};
    s.A->PlaceChildAtDepth(drawing, kDrawingShapeDepth);
    EXPECT_EQ(s.root->GetTopmostAt(Vector2{1100, 100}), (std::vector<DisplayObject*>{s.A, s.a1}));
}

TEST(DisplayObjectHitTest, PointerPathIgnoresVisibilityButNotMasks) {
    HitTestScene s;
    // A hidden child is skipped by HitTestPoint but answers the pointer path.
    EXPECT_FALSE(s.root->HitTestPoint(false, Vector2{7100, 100}));
    EXPECT_TRUE(s.root->HitTestPointer(false, Vector2{7100, 100}));
    EXPECT_TRUE(s.root->HitTestBoundsAt(false, Vector2{7100, 100}));
    // Hidden grandchild: its container still answers.
    s.a1->SetVisible(false);
    EXPECT_TRUE(s.A->HitTestPointer(false, Vector2{1100, 100}));
    EXPECT_FALSE(s.A->HitTestPoint(false, Vector2{1100, 100}));
    // The mask's rejection and the clip layer hold on the pointer path too.
    EXPECT_FALSE(s.root->HitTestPointer(false, Vector2{3200, 200}));
    EXPECT_FALSE(s.root->HitTestPointer(false, Vector2{5300, 100}));
    // A mask is never a pointer target, and not hit through its owner's parent.
    EXPECT_FALSE(s.M->HitTestBoundsAt(true, Vector2{3050, 50}));
    EXPECT_TRUE(s.M->HitTestMask(true, Vector2{3050, 50}));
}

TEST(DisplayObjectHitTest, ClipLayerWithoutLeafContentClipsNothing) {
    BoundsTestScene scene;
    auto* root = scene.Make<DisplayObjectContainer>();
    auto* layer = scene.Make<DisplayObjectContainer>();
    layer->PlaceChildAtDepth(scene.Make<DisplayObjectContainer>(), 1);
    root->PlaceChildAtDepth(layer, 1);
    layer->clipDepth = 5;
    BoundsTestLeaf* leaf = scene.Leaf({0, 100, 0, 100}, true);
    root->PlaceChildAtDepth(leaf, 2);
    EXPECT_FALSE(layer->HasLeafContent());
    EXPECT_TRUE(root->HitTestPoint(true, Vector2{50, 50}));
    EXPECT_EQ(root->GetTopmostObjectAt(Vector2{50, 50}), leaf);
    // With leaf content the layer clips the leaf where it has none.
    layer->PlaceChildAtDepth(scene.Leaf({0, 10, 0, 10}), 2);
    EXPECT_TRUE(layer->HasLeafContent());
    EXPECT_FALSE(root->HitTestPoint(true, Vector2{50, 50}));
    EXPECT_TRUE(root->HitTestPoint(true, Vector2{5, 5}));
}

TEST(DisplayObjectHitTest, PointerTargetRules) {
    BoundsTestScene scene;
    auto* root = scene.Make<DisplayObjectContainer>();
    auto* clip = scene.Make<MovieClip>();
    root->PlaceChildAtDepth(clip, 1);
    BoundsTestLeaf* leaf = scene.Leaf({0, 100, 0, 100}, true);
    clip->PlaceChildAtDepth(leaf, 1);
    const Vector2 p{50, 50};
    EXPECT_EQ(root->GetTopmostObjectAt(p), leaf);
    clip->mouseChildren = 0;
    EXPECT_EQ(root->GetTopmostObjectAt(p), clip);
    clip->mouseEnabled = 0;
    // A hit without a target: the first enabled container above takes it.
    EXPECT_EQ(root->GetTopmostObjectAt(p), root);
    root->mouseEnabled = 0;
    EXPECT_EQ(root->GetTopmostObjectAt(p), nullptr);
    root->mouseEnabled = 1;
    clip->mouseChildren = 1;
    clip->mouseEnabled = 1;
    leaf->mouseEnabled = 0;
    EXPECT_EQ(root->GetTopmostObjectAt(p), clip);  // a hit without target falls to the container
    // A movie's root clip that takes the hit itself hands it to its container.
    clip->isMovieRoot = 1;
    EXPECT_EQ(root->GetTopmostObjectAt(p), root);
    root->mouseEnabled = 0;
    EXPECT_EQ(root->GetTopmostObjectAt(p), nullptr);
    root->mouseEnabled = 1;
    leaf->mouseEnabled = 1;
    EXPECT_EQ(root->GetTopmostObjectAt(p), leaf);
    clip->isMovieRoot = 0;
    leaf->mouseEnabled = 0;

    // A hit area replaces the clip's own content.
    auto* area = scene.Leaf({1000, 1100, 0, 100});
    root->PlaceChildAtDepth(area, 2);
    clip->hitArea = area;
    EXPECT_EQ(root->GetTopmostObjectAt(Vector2{1050, 50}), clip);
    EXPECT_EQ(root->GetTopmostObjectAt(p), nullptr);
    clip->hitArea = nullptr;

    // Buttons are targets when enabled; their hit state decides.
    auto* button = scene.Make<ButtonObject>();
    auto* hitState = scene.Make<DisplayObjectContainer>();
    hitState->PlaceChildAtDepth(scene.Leaf({0, 100, 0, 100}), 1);
    button->states[ButtonObject::kHitState] = hitState;
    button->PlaceChildAtDepth(hitState, 1);
    button->SetMatrix(BoundsTestTranslate(2000, 0));
    root->PlaceChildAtDepth(button, 3);
    EXPECT_EQ(root->GetTopmostObjectAt(Vector2{2050, 50}), button);
    EXPECT_EQ(root->GetTopmostObjectAt(Vector2{2150, 50}), nullptr);
}

TEST(DisplayObjectHitTest, LoadedMovieButtonsAndButtonClips) {
    BoundsTestScene scene;
    auto* stage = scene.Make<Stage>();
    auto* movie = scene.Make<MovieClip>();
    movie->loadedMovieRoot = 1;
    movie->isMovieRoot = 1;
    stage->PlaceChildAtDepth(movie, 1);
    auto* buttonClip = scene.Make<MovieClip>();
    movie->PlaceChildAtDepth(buttonClip, 1);
    buttonClip->PlaceChildAtDepth(scene.Leaf({0, 100, 0, 100}), 1);
    BoundsTestLeaf* other = scene.Leaf({500, 600, 0, 100}, true);
    movie->PlaceChildAtDepth(other, 2);

    // Without button handlers the clip is not a button target.
    EXPECT_EQ(movie->FindButtonTarget(Vector2{50, 50}), nullptr);
    EXPECT_EQ(movie->FindButtonTarget(Vector2{550, 50}), other);
    stage->buttonClipPredicate = [&](MovieClip* c) { return c == buttonClip; };
    EXPECT_EQ(movie->FindButtonTarget(Vector2{50, 50}), buttonClip);
    EXPECT_EQ(stage->GetTopmostObjectAt(Vector2{50, 50}), buttonClip);
    // A hit-area resolver redirects the clip's test.
    BoundsTestLeaf* area = scene.Leaf({2000, 2100, 0, 100});
    stage->PlaceChildAtDepth(area, 2);
    stage->hitAreaResolver = [&](MovieClip* c) -> DisplayObject* { return c == buttonClip ? area : nullptr; };
    EXPECT_FALSE(buttonClip->HitTestButtonClip(Vector2{50, 50}));
    EXPECT_TRUE(buttonClip->HitTestButtonClip(Vector2{2050, 50}));
}

TEST(DisplayObjectHitTest, PointerSearchAsksTheStagesHitAreaResolver) {
    BoundsTestScene scene;
    auto* stage = scene.Make<Stage>();
    auto* clip = scene.Make<MovieClip>();
    stage->PlaceChildAtDepth(clip, 1);
    clip->PlaceChildAtDepth(scene.Leaf({0, 100, 0, 100}), 1);
    BoundsTestLeaf* named = scene.Leaf({1000, 1100, 0, 100});
    BoundsTestLeaf* own = scene.Leaf({2000, 2100, 0, 100});
    stage->PlaceChildAtDepth(named, 2);
    stage->PlaceChildAtDepth(own, 3);
    DisplayObject* resolved = nullptr;
    stage->hitAreaResolver = [&](MovieClip* c) -> DisplayObject* { return c == clip ? resolved : nullptr; };
    const Vector2 content{50, 50}, atNamed{1050, 50}, atOwn{2050, 50};
    struct Case {
        const char* what;
        DisplayObject* resolved;
        DisplayObject* own;
        DisplayObject* atContent;
        DisplayObject* atNamed;
        DisplayObject* atOwn;
    };
    const Case cases[] = {
        {"no hit area", nullptr, nullptr, clip, stage, stage},
        {"resolved area", named, nullptr, nullptr, clip, stage},
        {"resolver naming the clip itself", clip, nullptr, clip, stage, stage},
        {"own field before the resolver", named, own, nullptr, stage, clip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resolved = c.resolved;
        clip->hitArea = c.own;
        EXPECT_EQ(stage->GetTopmostObjectAt(content), c.atContent);
        EXPECT_EQ(stage->GetTopmostObjectAt(atNamed), c.atNamed);
        EXPECT_EQ(stage->GetTopmostObjectAt(atOwn), c.atOwn);
    }
    clip->hitArea = nullptr;
}

namespace {

// root -> 100,000 nested containers, each moved by one twip -> leaf.
struct DeepChain {
    static constexpr int kDepth = 100000;
    BoundsTestScene scene;
    DisplayObjectContainer* root = nullptr;
    DisplayObjectContainer* bottom = nullptr;
    BoundsTestLeaf* leaf = nullptr;

    DeepChain() {
        // Built from the bottom up, so each placement's ancestor check is short.
        leaf = scene.Leaf({0, 100, 0, 100}, true);
        bottom = scene.Make<DisplayObjectContainer>();
        bottom->matrix = BoundsTestTranslate(1, 0);
        bottom->PlaceChildAtDepth(leaf, 1);
        DisplayObjectContainer* node = bottom;
        for (int i = 1; i < kDepth; ++i) {
            auto* above = scene.Make<DisplayObjectContainer>();
            above->matrix = BoundsTestTranslate(1, 0);
            above->PlaceChildAtDepth(node, 1);
            node = above;
        }
        root = scene.Make<DisplayObjectContainer>();
        root->PlaceChildAtDepth(node, 1);
    }
};

// One chain serves both tests (building it is the slow part); kept for the
// life of the process.
DeepChain& SharedDeepChain() {
    static DeepChain* chain = new DeepChain();
    return *chain;
}

}  // namespace

TEST(DisplayObjectDeepTreeTest, BoundsAndConversionsOfAHundredThousandLevels) {
    DeepChain& chain = SharedDeepChain();
    const int n = DeepChain::kDepth;
    EXPECT_EQ(chain.root->GetLocalBounds(), (TwipsRect{n, n + 100, 0, 100}));
    EXPECT_EQ(chain.root->GetLocalEdgeBounds(), (TwipsRect{n, n + 100, 0, 100}));
    EXPECT_DOUBLE_EQ(chain.root->GetWidth(), 5.0);
    EXPECT_TRUE(chain.root->HasLeafContent());
    const Vector2 g = chain.leaf->LocalToGlobal(Vector2{10, 10});
    EXPECT_EQ(g.x, static_cast<float>(n + 10));
    const Vector2 local = chain.leaf->GlobalToLocal(Vector2{static_cast<float>(n + 50), 50});
    EXPECT_EQ(local.x, 50.0f);
    EXPECT_EQ(chain.leaf->GetStageBounds(), (TwipsRect{n, n + 100, 0, 100}));
}

TEST(DisplayObjectDeepTreeTest, HitTestsOfAHundredThousandLevels) {
    DeepChain& chain = SharedDeepChain();
    const int n = DeepChain::kDepth;
    const Vector2 inside{static_cast<float>(n + 50), 50};
    const Vector2 outside{static_cast<float>(n - 50), 50};
    EXPECT_TRUE(chain.root->HitTestPoint(true, inside));
    EXPECT_FALSE(chain.root->HitTestPoint(true, outside));
    EXPECT_TRUE(chain.root->HitTestBoundsAt(true, inside));
    EXPECT_TRUE(chain.root->HitTestMask(true, inside));
    EXPECT_EQ(chain.root->GetTopmostAt(inside), (std::vector<DisplayObject*>{chain.leaf}));
    // The recursive pointer search continues on larger stacks.
    EXPECT_EQ(chain.root->GetTopmostObjectAt(inside), chain.leaf);
    EXPECT_EQ(chain.root->GetTopmostObjectAt(outside), nullptr);

    // The deep chain as a mask of another object.
    BoundsTestLeaf* masked = chain.scene.Leaf({n, n + 1000, 0, 1000}, true);
    masked->SetMask(chain.root);
    EXPECT_TRUE(masked->HitTestPoint(true, inside));
    EXPECT_FALSE(masked->HitTestPoint(true, Vector2{static_cast<float>(n + 500), 50}));
    masked->SetMask(nullptr);
}

TEST(DisplayObjectBoundsTest, SnappedMousePositionFollowsDevicePixels) {
    BoundsTestScene scene;
    auto* stage = scene.Make<Stage>();
    BoundsTestLeaf* leaf = scene.Leaf({0, 100, 0, 100});
    leaf->SetMatrix(BoundsTestTranslate(105, 0));
    stage->PlaceChildAtDepth(leaf, 1);
    const struct {
        double scaleFactor;
        Vector2 expected;
    } cases[] = {
        // P = (17, 2) px, the translation 5.25 px rounds to 5: (340 - 100, 40).
        {0.0, {240, 40}},
        // Two device pixels per pixel: P = (33, 5), translation 10.5 rounds to even 10.
        {2.0, {230, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scaleFactor);
        stage->contentsScaleFactor = c.scaleFactor;
        const Vector2 v = leaf->GlobalToLocalSnapped(Vector2{333, 47});
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
    }
    // A collapsed matrix gives the device-pixel point itself.
    stage->contentsScaleFactor = 1.0;
    leaf->SetMatrix(Matrix2D{0, 0, 0, 0, 105, 0});
    const Vector2 v = leaf->GlobalToLocalSnapped(Vector2{333, 47});
    EXPECT_FLOAT_EQ(v.x, 17.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
}
