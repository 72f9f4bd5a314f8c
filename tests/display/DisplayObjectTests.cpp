#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/display/DisplayObjectPool.h"
#include "display/ButtonObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"

namespace Veltrane::Display {
namespace {

// Owns the objects of one test; the display list itself owns nothing.
class DisplayObjectFixture : public ::testing::Test {
protected:
    template <typename T>
    T* Make() {
        return pool_.Make<T>();
    }
    MovieClip* Clip(const char16_t* clipName) {
        MovieClip* clip = Make<MovieClip>();
        clip->SetName(std::u16string(clipName));
        return clip;
    }

private:
    DisplayTesting::DisplayObjectPool pool_;
};

using DisplayObjectTransformTest = DisplayObjectFixture;

TEST_F(DisplayObjectTransformTest, NewObjectHasDefaults) {
    MovieClip* clip = Make<MovieClip>();
    EXPECT_EQ(clip->parent, nullptr);
    EXPECT_EQ(clip->visible, 1);
    EXPECT_EQ(clip->transformDirty, 1);
    EXPECT_EQ(clip->decompositionValid, 0);
    EXPECT_EQ(clip->mouseEnabled, 1);
    EXPECT_EQ(clip->interactionFlag, 1);
    EXPECT_EQ(clip->mouseChildren, 1);
    EXPECT_EQ(clip->placementStamp, DisplayList::frameStamp);
    EXPECT_EQ(clip->matrix, Matrix2D::Identity());
    EXPECT_STREQ(clip->GetClassName(), "MovieClip");
    EXPECT_TRUE(clip->TakesFrameAdvance());
    EXPECT_FALSE(Make<ShapeObject>()->TakesFrameAdvance());
    EXPECT_TRUE(Make<DisplayObjectContainer>()->TakesFrameAdvance());
    EXPECT_LT(clip->instanceId, Make<ShapeObject>()->instanceId);
}

TEST_F(DisplayObjectTransformTest, SetXSaturatesTruncatesAndAbsorbsNaN) {
    struct Case {
        double pixels;
        float twips;
    };
    const Case cases[] = {
        {1e12, 2147483648.0f}, {-1e12, -2147483648.0f}, {std::numeric_limits<double>::quiet_NaN(), 0.0f},
        {0.07, 1.0f},          {-0.07, -1.0f},          {12.5, 250.0f}};
    for (const Case& c : cases) {
        ShapeObject* shape = Make<ShapeObject>();
        shape->SetX(c.pixels);
        shape->SetY(c.pixels);
        EXPECT_EQ(shape->matrix.tx, c.twips) << c.pixels;
        EXPECT_EQ(shape->matrix.ty, c.twips) << c.pixels;
        EXPECT_EQ(shape->scriptTransformed, 1);
    }
}

TEST_F(DisplayObjectTransformTest, RotationThenScaleRebuildsColumns) {
    ShapeObject* shape = Make<ShapeObject>();
    shape->SetRotation(90);
    EXPECT_NEAR(shape->matrix.a, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(shape->matrix.b, 1.0f);
    EXPECT_FLOAT_EQ(shape->matrix.c, -1.0f);
    EXPECT_NEAR(shape->matrix.d, 0.0f, 1e-6);
    const float c = shape->matrix.c;
    const float d = shape->matrix.d;
    shape->SetScaleXPercent(200);
    EXPECT_NEAR(shape->matrix.a, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(shape->matrix.b, 2.0f);
    EXPECT_EQ(shape->matrix.c, c);
    EXPECT_EQ(shape->matrix.d, d);
    EXPECT_DOUBLE_EQ(shape->GetScaleX(), 2.0);
    EXPECT_DOUBLE_EQ(shape->GetRotation(), 90.0);
}

TEST_F(DisplayObjectTransformTest, ScaleYKeepsSkewAngle) {
    ShapeObject* shape = Make<ShapeObject>();
    shape->SetMatrix(Matrix2D{1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f});
    EXPECT_DOUBLE_EQ(shape->GetRotation(), 0.0);
    EXPECT_NEAR(shape->GetScaleYPercent(), std::sqrt(1.25) * 100.0, 1e-9);
    shape->SetScaleYPercent(100);
    EXPECT_NEAR(shape->matrix.c / shape->matrix.d, 0.5, 1e-6);
    EXPECT_NEAR(std::hypot(shape->matrix.c, shape->matrix.d), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(shape->matrix.a, 1.0f);
    EXPECT_FLOAT_EQ(shape->matrix.b, 0.0f);
}

TEST_F(DisplayObjectTransformTest, NaNRotationLeavesMatrixAndCaches) {
    ShapeObject* shape = Make<ShapeObject>();
    shape->SetMatrix(Matrix2D{2.0f, 0.0f, 0.0f, 3.0f, 40.0f, 60.0f});
    shape->UpdateConcatenatedTransform();
    const Matrix2D before = shape->matrix;
    const std::uint64_t invalidatedAt = shape->transformInvalidatedAt;
    shape->SetRotation(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(shape->matrix, before);
    EXPECT_EQ(shape->transformInvalidatedAt, invalidatedAt);
    EXPECT_EQ(shape->transformDirty, 0);
    EXPECT_TRUE(std::isnan(shape->GetRotation()));
}

TEST_F(DisplayObjectTransformTest, NaNScaleStoresNaNAndZeroesColumn) {
    ShapeObject* shape = Make<ShapeObject>();
    shape->SetScaleXPercent(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(shape->GetScaleXPercent()));
    EXPECT_EQ(shape->matrix.a, 0.0f);
    EXPECT_EQ(shape->matrix.b, 0.0f);
    // A NaN cached scale counts as 0 when rotating.
    shape->SetRotation(45);
    EXPECT_EQ(shape->matrix.a, 0.0f);
    EXPECT_NEAR(shape->matrix.d, std::cos(0.785398163), 1e-6);
}

TEST_F(DisplayObjectTransformTest, KeepDecompositionReportsEarlierScale) {
    ShapeObject* shape = Make<ShapeObject>();
    shape->SetScaleXPercent(50);
    shape->SetMatrixKeepDecomposition(Matrix2D{4.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f});
    EXPECT_EQ(shape->rawMatrix, 1);
    EXPECT_DOUBLE_EQ(shape->GetScaleXPercent(), 50.0);
    shape->SetMatrix(Matrix2D{4.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f});
    EXPECT_EQ(shape->rawMatrix, 0);
    EXPECT_DOUBLE_EQ(shape->GetScaleXPercent(), 400.0);
}

TEST_F(DisplayObjectTransformTest, WrapToFixedPoint) {
    struct Case {
        Matrix2D m;
        Matrix2D expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{40000.0f, 0.0f, 0.0f, 1.0f, 5.0f, 6.0f}, {-25536.0f, 0.0f, 0.0f, 1.0f, 5.0f, 6.0f}},
        {{32768.0f, 0.0f, 0.0f, -32768.0f, 0.0f, 0.0f}, {-32768.0f, 0.0f, 0.0f, -32768.0f, 0.0f, 0.0f}},
        {{1.5f, 70000.0f, inf, 2.0f, 0.0f, 0.0f}, {1.5f, 4464.0f, 0.0f, 2.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        ShapeObject* shape = Make<ShapeObject>();
        shape->SetMatrix(c.m);
        shape->WrapMatrixToFixedPoint();
        EXPECT_EQ(shape->matrix, c.expected);
    }
}

TEST_F(DisplayObjectTransformTest, MovingParentRefreshesEveryChild) {
    DisplayObjectContainer* parent = Make<DisplayObjectContainer>();
    ShapeObject* first = Make<ShapeObject>();
    ShapeObject* second = Make<ShapeObject>();
    parent->AddChild(first);
    parent->AddChild(second);
    second->SetX(1);
    EXPECT_EQ(first->GetRenderMatrix().tx, 0.0f);
    EXPECT_EQ(second->GetRenderMatrix().tx, 20.0f);
    parent->SetX(10);
    EXPECT_EQ(first->GetRenderMatrix().tx, 200.0f);
    EXPECT_EQ(second->GetRenderMatrix().tx, 220.0f);
    parent->SetY(5);
    EXPECT_EQ(second->GetConcatenatedMatrix().ty, 100.0f);
    EXPECT_EQ(first->GetConcatenatedMatrix().ty, 100.0f);
}

TEST_F(DisplayObjectTransformTest, CachesAreKeptUntilInvalidated) {
    DisplayObjectContainer* parent = Make<DisplayObjectContainer>();
    ShapeObject* child = Make<ShapeObject>();
    parent->AddChild(child);
    child->GetRenderMatrix();
    const std::uint64_t computedAt = child->transformComputedAt;
    child->GetRenderMatrix();
    parent->GetConcatenatedColorTransform();
    EXPECT_EQ(child->transformComputedAt, computedAt);
    parent->InvalidateTransform();
    child->GetRenderMatrix();
    EXPECT_GT(child->transformComputedAt, computedAt);
}

TEST_F(DisplayObjectTransformTest, OnlyInvalidatedSubtreesRecompute) {
    DisplayObjectContainer* root = Make<DisplayObjectContainer>();
    std::vector<DisplayObject*> all;
    std::vector<DisplayObjectContainer*> groups;
    for (int g = 0; g < 100; ++g) {
        DisplayObjectContainer* group = Make<DisplayObjectContainer>();
        root->AddChild(group);
        groups.push_back(group);
        all.push_back(group);
        for (int i = 0; i < 100; ++i) {
            ShapeObject* leaf = Make<ShapeObject>();
            group->AddChild(leaf);
            all.push_back(leaf);
        }
    }
    auto recomputedInPass = [&] {
        std::vector<std::uint64_t> before;
        for (DisplayObject* object : all) before.push_back(object->transformComputedAt);
        for (DisplayObject* object : all) object->GetRenderMatrix();
        int recomputed = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i]->transformComputedAt != before[i]) ++recomputed;
        return recomputed;
    };
    EXPECT_EQ(recomputedInPass(), 10100);
    EXPECT_EQ(recomputedInPass(), 0);
    groups[42]->SetX(3);
    EXPECT_EQ(recomputedInPass(), 101);
    EXPECT_EQ(groups[42]->children[7]->GetRenderMatrix().tx, 60.0f);
    EXPECT_EQ(groups[41]->children[7]->GetRenderMatrix().tx, 0.0f);
}

TEST_F(DisplayObjectTransformTest, ScrollRectOffsetsRenderMatrixOnly) {
    DisplayObjectContainer* parent = Make<DisplayObjectContainer>();
    ShapeObject* child = Make<ShapeObject>();
    parent->AddChild(child);
    parent->SetMatrix(Matrix2D{2.0f, 0.0f, 0.0f, 2.0f, 100.0f, 0.0f});
    parent->SetScrollRect(Rect{10.0f, 5.0f, 50.0f, 50.0f});
    EXPECT_EQ(parent->GetConcatenatedMatrix().tx, 100.0f);
    EXPECT_EQ(parent->GetRenderMatrix().tx, 100.0f - 400.0f);
    EXPECT_EQ(parent->GetRenderMatrix().ty, -200.0f);
    EXPECT_EQ(child->GetConcatenatedMatrix().tx, -300.0f);
    parent->SetScrollRect(std::nullopt);
    EXPECT_EQ(child->GetConcatenatedMatrix().tx, 100.0f);
}

TEST_F(DisplayObjectTransformTest, ColorTransformsConcatenate) {
    DisplayObjectContainer* parent = Make<DisplayObjectContainer>();
    ShapeObject* child = Make<ShapeObject>();
    parent->AddChild(child);
    parent->SetAlpha(0.5f);
    child->SetAlpha(0.5f);
    EXPECT_FLOAT_EQ(child->GetConcatenatedColorTransform().alphaMultiplier, 0.25f);
    ColorTransform ct;
    ct.redOffset = 0.25f;
    parent->SetColorTransform(ct);
    EXPECT_FLOAT_EQ(child->GetConcatenatedColorTransform().alphaMultiplier, 0.5f);
    EXPECT_FLOAT_EQ(child->GetConcatenatedColorTransform().redOffset, 0.25f);
}

TEST_F(DisplayObjectTransformTest, DetachedChildDropsParentTransform) {
    DisplayObjectContainer* parent = Make<DisplayObjectContainer>();
    ShapeObject* child = Make<ShapeObject>();
    parent->SetX(10);
    parent->AddChild(child);
    EXPECT_EQ(child->GetRenderMatrix().tx, 200.0f);
    parent->RemoveChild(child);
    EXPECT_EQ(child->GetRenderMatrix().tx, 0.0f);
}

TEST_F(DisplayObjectTransformTest, DeepChainTransformsWithoutRecursion) {
    // Built from the bottom up, which keeps each placement cheap.
    DisplayObjectContainer* node = Make<DisplayObjectContainer>();
    DisplayObjectContainer* root = node;
    for (int i = 0; i < 50000; ++i) {
        DisplayObjectContainer* above = Make<DisplayObjectContainer>();
        above->AddChild(root);
        root = above;
    }
    root->SetX(1);
    EXPECT_EQ(node->GetRenderMatrix().tx, 20.0f);
    EXPECT_EQ(node->GetTargetPath(), u"_level0");
}

// --- Names ---

using DisplayObjectNameTest = DisplayObjectFixture;

TEST_F(DisplayObjectNameTest, AutomaticInstanceNames) {
    struct Case {
        const char16_t* text;
        bool automatic;
    };
    const Case cases[] = {{u"instance12", true},  {u"instance0", true},  {u"instance", false}, {u"instanceA1", false},
                          {u"instance1a", false}, {u"Instance1", false}, {u"", false}};
    for (const Case& c : cases) EXPECT_EQ(DisplayObject::IsAutoInstanceName(c.text), c.automatic);
    EXPECT_EQ(DisplayObject::WatchName(u"instance3"), nullptr);
    EXPECT_EQ(DisplayObject::WatchName(u""), nullptr);
}

TEST_F(DisplayObjectNameTest, WatchedNameFlagsWhenGiven) {
    std::uint8_t* flag = DisplayObject::WatchName(u"watchTestAlpha");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag, 0);
    EXPECT_EQ(DisplayObject::WatchName(u"watchTestAlpha"), flag);
    ShapeObject* shape = Make<ShapeObject>();
    shape->SetNameString(u"watchTestAlpha");
    EXPECT_EQ(*flag, 1);
    EXPECT_EQ(shape->nameGivenAsString, 1);
    EXPECT_EQ(DisplayObject::WatchName(u"watchTestAlpha"), nullptr);
    // A name that already named an object is not watched at all.
    Make<ShapeObject>()->SetName(std::u16string(u"watchTestBeta"));
    EXPECT_EQ(DisplayObject::WatchName(u"watchTestBeta"), nullptr);
}

TEST_F(DisplayObjectNameTest, WatchRegistryStopsGrowingAtItsLimit) {
    // Runs in a child process: filling the process-wide registry would stop
    // other tests from watching names.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int watched = 0;
            for (int i = 0; i < 70000; ++i) {
                const std::u16string text =
                    u"watchLimit" + std::u16string(1, u'a' + i % 26) + std::u16string(1, char16_t(0x100 + i / 26));
                if (DisplayObject::WatchName(text) != nullptr) ++watched;
            }
            const bool capped = watched <= 65536 && watched > 60000;
            const bool lateRefused = DisplayObject::WatchName(u"watchLimitLate") == nullptr;
            std::exit(capped && lateRefused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DisplayObjectNameTest, SetNameClearsStringFlagAndInvalidatesIndex) {
    DisplayObjectContainer* parent = Make<DisplayObjectContainer>();
    ShapeObject* shape = Make<ShapeObject>();
    parent->AddChild(shape);
    shape->SetNameString(u"one");
    EXPECT_EQ(parent->GetChildByName(u"one", NameLookupMode::Exact), shape);
    const std::uint64_t version = parent->childrenVersion;
    shape->SetName(std::u16string(u"two"));
    EXPECT_EQ(shape->nameGivenAsString, 0);
    EXPECT_GT(parent->childrenVersion, version);
    EXPECT_EQ(parent->GetChildByName(u"one", NameLookupMode::Exact), nullptr);
    EXPECT_EQ(parent->GetChildByName(u"two", NameLookupMode::Exact), shape);
    // Same name again changes nothing.
    const std::uint64_t after = parent->childrenVersion;
    shape->SetName(std::u16string(u"two"));
    EXPECT_EQ(parent->childrenVersion, after);
}

TEST_F(DisplayObjectNameTest, TargetPaths) {
    Stage* stage = Make<Stage>();
    MovieClip* root = Make<MovieClip>();
    stage->AddChild(root);
    MovieClip* a = Clip(u"a");
    MovieClip* b = Clip(u"b");
    MovieClip* unnamed = Make<MovieClip>();
    MovieClip* c = Clip(u"c");
    root->AddChild(a);
    a->AddChild(b);
    b->AddChild(unnamed);
    unnamed->AddChild(c);
    EXPECT_EQ(root->GetTargetPath(), u"_level0");
    EXPECT_EQ(b->GetTargetPath(), u"_level0.a.b");
    EXPECT_EQ(c->GetTargetPath(), u"_level0.a.b.c");

    root->levelName = u"_level3";
    EXPECT_EQ(b->GetTargetPath(), u"_level3.a.b");
    root->levelName.reset();
    root->SetName(std::u16string(u"_level7"));
    EXPECT_EQ(a->GetTargetPath(), u"_level7.a");
    root->SetName(std::u16string(u"_leve"));
    EXPECT_EQ(a->GetTargetPath(), u"_level0.a");

    a->loadedMovieRoot = 1;
    EXPECT_EQ(a->GetTargetPath(), u"_root");
    EXPECT_EQ(b->GetTargetPath(), u"_root.b");

    MovieClip* loose = Clip(u"loose");
    EXPECT_EQ(loose->GetTargetPath(), u"loose");
    loose->SetName(std::u16string());
    EXPECT_EQ(loose->GetTargetPath(), u"");
    EXPECT_EQ(Make<ShapeObject>()->GetTargetPath(), u"_level0");
}

// --- Masks, visibility, stamps ---

using DisplayObjectStateTest = DisplayObjectFixture;

TEST_F(DisplayObjectStateTest, OneMaskMasksOneObject) {
    const std::int32_t base = DisplayList::activeMaskCount.load();
    ShapeObject* maskShape = Make<ShapeObject>();
    ShapeObject* first = Make<ShapeObject>();
    ShapeObject* second = Make<ShapeObject>();
    first->SetMask(maskShape);
    EXPECT_EQ(DisplayList::activeMaskCount.load(), base + 1);
    second->SetMask(maskShape);
    EXPECT_EQ(first->mask, nullptr);
    EXPECT_EQ(second->mask, maskShape);
    EXPECT_EQ(maskShape->maskOwner, second);
    EXPECT_EQ(DisplayList::activeMaskCount.load(), base + 1);
    second->SetMask(second);
    EXPECT_EQ(maskShape->maskOwner, nullptr);
    EXPECT_EQ(DisplayList::activeMaskCount.load(), base);
    second->SetMask(nullptr);
    EXPECT_EQ(DisplayList::activeMaskCount.load(), base);
}

TEST_F(DisplayObjectStateTest, DestroyingMaskedObjectReleasesCount) {
    const std::int32_t base = DisplayList::activeMaskCount.load();
    ShapeObject* maskShape = Make<ShapeObject>();
    {
        ShapeObject masked;
        masked.SetMask(maskShape);
        EXPECT_EQ(DisplayList::activeMaskCount.load(), base + 1);
    }
    EXPECT_EQ(DisplayList::activeMaskCount.load(), base);
}

TEST_F(DisplayObjectStateTest, HidingFocusedObjectClearsFocus) {
    Stage* stage = Make<Stage>();
    MovieClip* clip = Make<MovieClip>();
    stage->AddChild(clip);
    stage->SetFocus(clip, 0);
    clip->SetVisible(true);
    EXPECT_EQ(stage->focusedObject, clip);
    clip->SetVisible(false);
    EXPECT_EQ(stage->focusedObject, nullptr);

    DisplayList::AdvanceFrameStamp(false);
    clip->SetVisible(true);
    EXPECT_EQ(clip->placementStamp, DisplayList::frameStamp);
}

TEST_F(DisplayObjectStateTest, FrameStamps) {
    const std::uint64_t frame = DisplayList::frameStamp;
    DisplayList::movedThisFrame = 1;
    DisplayList::AdvanceFrameStamp(true);
    EXPECT_EQ(DisplayList::previousFrameStamp, frame);
    EXPECT_EQ(DisplayList::frameStamp, frame + 1);
    EXPECT_EQ(DisplayList::movedLastFrame, 1);
    EXPECT_EQ(DisplayList::movedThisFrame, 0);
    DisplayList::movedThisFrame = 1;
    DisplayList::AdvanceFrameStamp(false);
    EXPECT_EQ(DisplayList::previousFrameStamp, frame);
    EXPECT_EQ(DisplayList::frameStamp, frame + 2);
    EXPECT_EQ(DisplayList::movedLastFrame, 1);
    EXPECT_EQ(DisplayList::movedThisFrame, 0);
}

TEST_F(DisplayObjectStateTest, MarkTreeChangedStampsUnregisteredRoots) {
    DisplayObjectContainer* root = Make<DisplayObjectContainer>();
    ShapeObject* leaf = Make<ShapeObject>();
    root->AddChild(leaf);
    DisplayObject::MarkTreeChanged(leaf);
    EXPECT_EQ(root->changeStamp, DisplayList::treeChangeCounter);
    Stage* stage = Make<Stage>();
    EXPECT_EQ(stage->registeredRoot, 1);
    ShapeObject* onStage = Make<ShapeObject>();
    stage->AddChild(onStage);
    const std::uint64_t counter = DisplayList::treeChangeCounter;
    DisplayObject::MarkTreeChanged(onStage);
    DisplayObject::MarkTreeChanged(nullptr);
    EXPECT_EQ(DisplayList::treeChangeCounter, counter);
    EXPECT_EQ(stage->changeStamp, 0u);
}

TEST_F(DisplayObjectStateTest, BackgroundGridAndScrollSetters) {
    ShapeObject* shape = Make<ShapeObject>();
    shape->SetOpaqueBackground(Color32{1, 2, 3, 4});
    EXPECT_EQ(shape->hasOpaqueBackground, 1);
    EXPECT_EQ(shape->opaqueBackground, (Color32{1, 2, 3, 255}));
    shape->SetOpaqueBackground(std::nullopt);
    EXPECT_EQ(shape->hasOpaqueBackground, 0);

    shape->SetScale9Grid(Rect{1, 2, 3, 4});
    EXPECT_EQ(shape->hasScale9Grid, 1);
    std::uint64_t invalidatedAt = shape->transformInvalidatedAt;
    shape->SetScale9Grid(Rect{1, 2, 3, 4});
    EXPECT_EQ(shape->transformInvalidatedAt, invalidatedAt);

    shape->SetScrollRect(Rect{0, 0, 10, 10});
    invalidatedAt = shape->transformInvalidatedAt;
    shape->SetScrollRect(Rect{0, 0, 10, 10});
    EXPECT_EQ(shape->transformInvalidatedAt, invalidatedAt);
    shape->scrollHistory = std::make_unique<ScrollHistory>();
    shape->scrollHistory->stamp = 7;
    shape->scrollHistory->previousStamp = 6;
    shape->SetScrollRect(std::nullopt);
    EXPECT_EQ(shape->hasScrollRect, 0);
    EXPECT_EQ(shape->scrollHistory->stamp, 0u);
    EXPECT_EQ(shape->scrollHistory->previousStamp, 0u);

    shape->SetBlendShaderProgram(std::make_shared<int>(1));
    EXPECT_EQ(DisplayList::blendShaderInUse, 1);
}

TEST_F(DisplayObjectStateTest, ClassDefaults) {
    ShapeObject* shape = Make<ShapeObject>();
    ButtonObject* button = Make<ButtonObject>();
    Stage* stage = Make<Stage>();
    EXPECT_FALSE(shape->IsInteractive());
    EXPECT_EQ(shape->AsContainer(), nullptr);
    EXPECT_EQ(button->AsButton(), button);
    EXPECT_EQ(button->AsContainer(), button);
    EXPECT_TRUE(button->IsInteractive());
    EXPECT_EQ(stage->AsMovieClip(), nullptr);
    EXPECT_STREQ(stage->GetClassName(), "Stage");
    EXPECT_STREQ(Make<DisplayObjectContainer>()->GetClassName(), "DisplayObjectContainer");
    shape->ratio = 9;
    shape->SetRatio(3);
    EXPECT_EQ(shape->GetRatio(), 9);
    shape->bounds = TwipsRect{0, 10, 0, 20};
    EXPECT_EQ(shape->GetLocalEdgeBounds(), shape->bounds);
    EXPECT_EQ(shape->GetLocalRenderBounds(), shape->bounds);
}

}  // namespace
}  // namespace Veltrane::Display
