// The developer tools' stage overlays: redraw regions found by comparing two
// frames of the display list, and the inspector's pick, climb and lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell/SwfDeveloperTools.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tests/display/DisplayObjectPool.h"

namespace Veltrane::Core {
namespace DeveloperToolsStageTesting {
namespace {

using Display::DisplayObject;
using Display::DisplayObjectContainer;
using Display::MovieClip;
using Display::Stage;
using Types::Matrix2D;
using Types::TwipsRect;

// A leaf that reports itself as a shape, with bounds of its own.
class Leaf : public DisplayObject {
public:
    const char* GetClassName() const override { return "ShapeObject"; }
    TwipsRect GetLocalBounds() override { return bounds; }
    TwipsRect bounds{0, 200, 0, 200};
};

struct Scene {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    MovieClip* root = nullptr;
    Scene() {
        stage->viewportSet = true;
        stage->viewportSize = {550.0f, 400.0f};
        root = pool.Make<MovieClip>();
        stage->PlaceChildAtDepth(root, 1);
    }
    Leaf* AddLeaf(DisplayObjectContainer* parent, float x, float y, std::int32_t depth) {
        Leaf* leaf = pool.Make<Leaf>();
        leaf->SetMatrix(Matrix2D{1, 0, 0, 1, x, y});
        parent->PlaceChildAtDepth(leaf, depth);
        return leaf;
    }
};

std::vector<TwipsRect> Update(SwfDeveloperTools& tools, Scene& scene) {
    tools.UpdateRedrawRegions(scene.stage);
    return tools.DirtyRects();
}

TEST(SwfDeveloperToolsStageTest, RegionsCoverWhatMovedAppearedOrWent) {
    Scene scene;
    SwfDeveloperTools tools;
    tools.redrawRegions = true;
    Leaf* moving = scene.AddLeaf(scene.root, 0, 0, 1);
    Leaf* going = scene.AddLeaf(scene.root, 4000, 0, 2);
    // A static movie never yields a region: the first update has nothing to compare with.
    EXPECT_TRUE(Update(tools, scene).empty());
    EXPECT_TRUE(Update(tools, scene).empty());

    moving->SetMatrix(Matrix2D{1, 0, 0, 1, 100, 0});
    EXPECT_EQ(Update(tools, scene), (std::vector<TwipsRect>{{0, 300, 0, 200}}));

    scene.root->RemoveChild(going);
    EXPECT_EQ(Update(tools, scene), (std::vector<TwipsRect>{{4000, 4200, 0, 200}}));

    scene.AddLeaf(scene.root, 8000, 6000, 3);
    EXPECT_EQ(Update(tools, scene), (std::vector<TwipsRect>{{8000, 8200, 6000, 6200}}));

    // Switching off stops the updates; a reset starts the comparison again.
    tools.ResetRedrawRegions();
    moving->SetMatrix(Matrix2D{1, 0, 0, 1, 0, 0});
    EXPECT_TRUE(Update(tools, scene).empty());
}

TEST(SwfDeveloperToolsStageTest, HiddenMaskingAndClippingObjectsNeverYieldRegions) {
    Scene scene;
    SwfDeveloperTools tools;
    tools.redrawRegions = true;
    Leaf* hidden = scene.AddLeaf(scene.root, 0, 0, 1);
    hidden->SetVisible(false);
    Leaf* mask = scene.AddLeaf(scene.root, 2000, 0, 2);
    Leaf* masked = scene.AddLeaf(scene.root, 4000, 0, 3);
    masked->SetMask(mask);
    auto* clipLayer = scene.pool.Make<DisplayObjectContainer>();
    clipLayer->clipDepth = 9;
    scene.root->PlaceChildAtDepth(clipLayer, 4);
    Leaf* insideClip = scene.AddLeaf(clipLayer, 6000, 0, 1);
    Update(tools, scene);
    hidden->SetMatrix(Matrix2D{1, 0, 0, 1, 500, 500});
    mask->SetMatrix(Matrix2D{1, 0, 0, 1, 2500, 500});
    insideClip->SetMatrix(Matrix2D{1, 0, 0, 1, 6500, 500});
    EXPECT_TRUE(Update(tools, scene).empty());
}

TEST(SwfDeveloperToolsStageTest, NearbyRectanglesMergeWithinFortyTwips) {
    struct Case {
        std::int32_t gap;
        std::size_t count;
    };
    for (const Case c : {Case{40, 1u}, Case{41, 2u}}) {
        std::vector<TwipsRect> rects{{0, 100, 0, 100}, {100 + c.gap, 200 + c.gap, 0, 100}};
        SwfDeveloperTools::MergeNearby(rects);
        EXPECT_EQ(rects.size(), c.count) << c.gap;
    }
    // A merge can bring a third into reach: comparing starts again after it.
    std::vector<TwipsRect> chain{{0, 100, 0, 100}, {1000, 1100, 0, 100}, {120, 990, 0, 100}};
    SwfDeveloperTools::MergeNearby(chain);
    EXPECT_EQ(chain, (std::vector<TwipsRect>{{0, 1100, 0, 100}}));
}

TEST(SwfDeveloperToolsStageTest, ManyChangesFoldIntoAtMostFortyEightOutlines) {
    std::vector<TwipsRect> rects;
    for (std::int32_t i = 0; i < 300; ++i) {
        const std::int32_t x = (i % 20) * 1000;
        const std::int32_t y = (i / 20) * 1000;
        rects.push_back({x, x + 10, y, y + 10});
    }
    std::vector<TwipsRect> grid = rects;
    SwfDeveloperTools::CoalesceOnGrid(grid, 16, 16);
    EXPECT_LE(grid.size(), 256u);
    EXPECT_GT(grid.size(), 48u);

    Scene scene;
    SwfDeveloperTools tools;
    tools.redrawRegions = true;
    std::vector<Leaf*> leaves;
    for (std::int32_t i = 0; i < 300; ++i) {
        leaves.push_back(
            scene.AddLeaf(scene.root, static_cast<float>((i % 20) * 1000), static_cast<float>((i / 20) * 1000), i + 1));
        leaves.back()->bounds = {0, 10, 0, 10};
    }
    Update(tools, scene);
    for (Leaf* leaf : leaves) leaf->SetMatrix(Matrix2D{1, 0, 0, 1, leaf->matrix.tx + 5, leaf->matrix.ty});
    const std::vector<TwipsRect> regions = Update(tools, scene);
    EXPECT_FALSE(regions.empty());
    EXPECT_LE(regions.size(), SwfDeveloperTools::kMaxDrawnRegions);
}

TEST(SwfDeveloperToolsStageTest, TheWalkStopsAtItsObjectLimit) {
    Scene scene;
    SwfDeveloperTools tools;
    tools.redrawRegions = true;
    // The root clip counts as one object: leaves past the limit are never looked at.
    std::vector<Leaf*> leaves;
    for (std::int32_t i = 0; i < SwfDeveloperTools::kMaxWalkedObjects + 5; ++i)
        leaves.push_back(scene.AddLeaf(scene.root, 0, 0, i + 1));
    Update(tools, scene);
    leaves.back()->SetMatrix(Matrix2D{1, 0, 0, 1, 1000, 0});
    EXPECT_TRUE(Update(tools, scene).empty());
    leaves.front()->SetMatrix(Matrix2D{1, 0, 0, 1, 1000, 0});
    EXPECT_EQ(Update(tools, scene).size(), 1u);
}

TEST(SwfDeveloperToolsStageTest, CoordinatesAreWrittenShort) {
    const std::vector<std::pair<double, std::string>> cases = {
        {12.5, "12.5"}, {3.0, "3"}, {-0.001, "0"}, {-0.004, "0"}, {100.25, "100.25"}, {-7.1, "-7.1"}, {0.005, "0.01"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(SwfDeveloperTools::FormatCoordinate(value), text) << value;
}

TEST(SwfDeveloperToolsStageTest, TheInspectorClimbsToTheNamedClipAndNamesTheShapeUnderIt) {
    Scene scene;
    SwfDeveloperTools tools;
    tools.inspector = true;
    auto* hero = scene.pool.Make<MovieClip>();
    hero->SetNameString(u"hero");
    hero->characterId = 7;
    hero->SetMatrix(Matrix2D{1, 0, 0, 1, 1000, 2000});
    scene.root->PlaceChildAtDepth(hero, 1);
    auto* inner = scene.pool.Make<MovieClip>();
    hero->PlaceChildAtDepth(inner, 1);
    scene.AddLeaf(inner, 0, 0, 1);

    tools.Inspect(scene.stage, scene.root, {1100.0f, 2100.0f}, true);
    ASSERT_TRUE(tools.InspectorLines().has_value());
    EXPECT_EQ(*tools.InspectorLines(), (std::vector<std::string>{"MovieClip  \"hero\"  symbol 7", "root.hero",
                                                                 "x 50   y 100   w 10   h 10", "on Shape"}));
    EXPECT_EQ(tools.ContainerBounds(), (TwipsRect{1000, 1200, 2000, 2200}));
    EXPECT_EQ(tools.HitBounds(), (TwipsRect{1000, 1200, 2000, 2200}));

    // Nothing under the point, an invalid point, or the inspector off: no lines.
    tools.Inspect(scene.stage, scene.root, {9000.0f, 9000.0f}, true);
    EXPECT_FALSE(tools.InspectorLines().has_value());
    tools.Inspect(scene.stage, scene.root, {1100.0f, 2100.0f}, false);
    EXPECT_FALSE(tools.InspectorLines().has_value());
    tools.inspector = false;
    tools.Inspect(scene.stage, scene.root, {1100.0f, 2100.0f}, true);
    EXPECT_FALSE(tools.InspectorLines().has_value());
}

TEST(SwfDeveloperToolsStageTest, AShapeOnTheRootTimelineIsInspectedItself) {
    Scene scene;
    SwfDeveloperTools tools;
    tools.inspector = true;
    scene.AddLeaf(scene.root, 400, 400, 1);
    tools.Inspect(scene.stage, scene.root, {500.0f, 500.0f}, true);
    ASSERT_TRUE(tools.InspectorLines().has_value());
    EXPECT_EQ(*tools.InspectorLines(), (std::vector<std::string>{"Shape", "root.?", "x 20   y 20   w 10   h 10"}));
    EXPECT_TRUE(tools.HitBounds().IsEmpty());
}

TEST(SwfDeveloperToolsStageTest, ALongPathKeepsItsEnd) {
    Scene scene;
    SwfDeveloperTools tools;
    tools.inspector = true;
    DisplayObjectContainer* parent = scene.root;
    std::string expected = "root";
    for (int i = 0; i < 12; ++i) {
        auto* clip = scene.pool.Make<MovieClip>();
        const std::string name = "level" + std::to_string(i);
        clip->SetNameString(std::u16string(name.begin(), name.end()));
        parent->PlaceChildAtDepth(clip, 1);
        parent = clip;
        expected += "." + name;
    }
    scene.AddLeaf(parent, 0, 0, 1);
    tools.Inspect(scene.stage, scene.root, {10.0f, 10.0f}, true);
    ASSERT_TRUE(tools.InspectorLines().has_value());
    ASSERT_GT(expected.size(), 72u);
    EXPECT_EQ((*tools.InspectorLines())[1], "..." + expected.substr(expected.size() - 69));
}

TEST(SwfDeveloperToolsStageTest, TheInfoBoxFlipsAwayFromTheStageEdges) {
    Scene scene;
    SwfDeveloperTools tools;
    tools.inspector = true;
    scene.AddLeaf(scene.root, 0, 0, 1)->bounds = {0, 11000, 0, 8000};
    auto boxAt = [&](float x, float y) {
        tools.Inspect(scene.stage, scene.root, {x * 20.0f, y * 20.0f}, true);
        SwfOverlayGui overlay;
        {
            SwfOverlayGui::FrameScope frame(overlay);
            tools.DrawStageOverlays(overlay, scene.stage, {10.0f, 30.0f}, 1.0f);
        }
        for (const SwfOverlayElement& element : overlay.Elements()) {
            EXPECT_TRUE(element.clipped);
            if (element.kind == SwfOverlayElement::Kind::Box && element.radius > 0.0f) return element.rect;
        }
        ADD_FAILURE() << "no box";
        return SwfGuiRect{};
    };
    const SwfGuiRect free = boxAt(100.0f, 100.0f);
    EXPECT_FLOAT_EQ(free.x, 10.0f + 118.0f);
    EXPECT_FLOAT_EQ(free.y, 30.0f + 118.0f);
    const SwfGuiRect corner = boxAt(540.0f, 395.0f);
    EXPECT_FLOAT_EQ(corner.x, 10.0f + 540.0f - 12.0f - corner.width);
    EXPECT_FLOAT_EQ(corner.y, 30.0f + 395.0f - 12.0f - corner.height);
    // Never past the left or top edge.
    scene.stage->viewportSize = {20.0f, 20.0f};
    const SwfGuiRect small = boxAt(5.0f, 5.0f);
    EXPECT_FLOAT_EQ(small.x, 10.0f);
    EXPECT_FLOAT_EQ(small.y, 30.0f);
}

}  // namespace
}  // namespace DeveloperToolsStageTesting
}  // namespace Veltrane::Core
