#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/MovieClip.h"
#include "display/Stage.h"
#include "gfx/Matrix4x4.h"
#include "tests/display/DisplayObjectPool.h"

namespace Veltrane::Display {
namespace {

TEST(DisplayObject3DTest, DefaultAndRecordedPerspectives) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    stage->frameRect = TwipsRect{0, 16000, 0, 12000};  // 800 x 600
    MovieClip* clip = pool.Make<MovieClip>();
    clip->matrix3D = std::make_shared<Gfx::Matrix4x4>();
    stage->PlaceChildAtDepth(clip, 1);

    const Gfx::Matrix4x4 p = clip->GetProjectionMatrix();
    EXPECT_NEAR(1.0 / p.m[11], 480.25, 0.01) << "tan(62.5 degrees) x 250";
    EXPECT_NEAR(p.m[8] / p.m[11], 250, 1e-3);

    double f = 0, cx = 0, cy = 0;
    clip->perspectiveProjection = std::make_shared<PerspectiveProjection>();
    clip->perspectiveProjection->fieldOfView = 90;
    ASSERT_TRUE(clip->GetPerspective(f, cx, cy));
    EXPECT_NEAR(f, 400, 1e-3) << "90 degrees on an 800-pixel stage";
    clip->perspectiveProjection->fieldOfView = 180;
    clip->GetPerspective(f, cx, cy);
    EXPECT_NEAR(f, 0, 1e-4);

    // A child of the clip projects through the clip's perspective; 180 degrees
    // gives focal length 0, replaced by 0.0001.
    MovieClip* inner = pool.Make<MovieClip>();
    clip->PlaceChildAtDepth(inner, 1);
    EXPECT_NEAR(inner->GetProjectionMatrix().m[11], 1.0 / 0.0001, 1.0);
    clip->RemoveChild(inner);
    stage->RemoveChild(clip);
}

TEST(DisplayObject3DTest, PointMappingsAndDegenerateCases) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    MovieClip* clip = pool.Make<MovieClip>();
    clip->matrix3D = std::make_shared<Gfx::Matrix4x4>();
    clip->matrix3D->m[12] = 100;  // 100 pixels right
    stage->PlaceChildAtDepth(clip, 1);
    // On the z = 0 plane the projection leaves points alone.
    const Vector2 g = clip->LocalToGlobal3D({200, 400});
    EXPECT_NEAR(g.x, 200 + 2000, 1e-2);
    EXPECT_NEAR(g.y, 400, 1e-2);
    const Vector2 back = clip->GlobalToLocal3D(g);
    EXPECT_NEAR(back.x, 200, 1e-2);
    EXPECT_NEAR(back.y, 400, 1e-2);
    // Farther away points move toward the centre (250, 250).
    const Vector2 far = clip->Local3DToGlobal(0, 0, 480.25);
    EXPECT_NEAR(far.x, (100 + 250) / 2.0, 0.5);
    EXPECT_TRUE(DisplayObject::HasMatrix3DInChain(clip));
    EXPECT_FALSE(DisplayObject::HasMatrix3DInChain(stage));

    // A matrix that collapses the plane to a line has no inverse mapping.
    clip->matrix3D->m[5] = 0;
    clip->matrix3D->m[1] = 0;
    const Vector2 none = clip->GlobalToLocal3D({100, 100});
    EXPECT_TRUE(std::isnan(none.x) && std::isnan(none.y));
    // w of zero maps to NaN.
    *clip->matrix3D = Gfx::Matrix4x4();
    clip->matrix3D->m[15] = 0;
    EXPECT_TRUE(std::isnan(clip->LocalToGlobal3D({0, 0}).x));
    stage->RemoveChild(clip);
}

}  // namespace
}  // namespace Veltrane::Display
