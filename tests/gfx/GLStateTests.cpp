#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "gfx/Camera.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Matrix4x4.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture2D.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

using GLStateGLTest = Testing::GLContextTest;

size_t StateCountOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

ColorTargetBinding StateBinding(const std::shared_ptr<Texture>& texture, int32_t mip = 0, int32_t face = -1) {
    ColorTargetBinding b;
    b.texture = texture.get();
    b.reference = texture;
    b.mipLevel = mip;
    b.face = face;
    return b;
}

uint32_t StatePixel(uint32_t framebuffer, int x, int y) {
    uint8_t px[4];
    Testing::ReadPixelRgba(framebuffer, x, y, px);
    RenderTexture::IncrementBindingEpoch();
    return MakeColor32(px[0], px[1], px[2], px[3]);
}

TEST_F(GLStateGLTest, DefaultFramebufferTargetCoversTheBackbuffer) {
    GLState::SetBackbufferSize(64, 48);
    GLState::SetRenderTarget(nullptr);
    EXPECT_TRUE(GLState::IsBackbufferTarget());
    EXPECT_EQ(GLState::GetBoundFramebuffer(), 0u);
    EXPECT_EQ(GLState::GetTargetWidth(), 64);
    EXPECT_EQ(GLState::GetTargetHeight(), 48);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 48);
    GLState::SetBackbufferSize(0, -3);
    EXPECT_EQ(GLState::GetBackbufferWidth(), 1);
    EXPECT_EQ(GLState::GetBackbufferHeight(), 1);
    EXPECT_EQ(GLState::GetTargetWidth(), 1);
    GLState::SetBackbufferSize(64, 48);
}

TEST_F(GLStateGLTest, NonRenderTextureTargetsBecomeHoles) {
    auto a = std::make_shared<RenderTexture>(8, 8, 0, 0);
    auto b = std::make_shared<Texture2D>(8, 8, 2);
    ColorTargetBinding list[2] = {StateBinding(b), StateBinding(a)};
    testing::internal::CaptureStderr();
    GLState::SetRenderTargets(list, 2, nullptr, false);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(StateCountOf(log, "A render target must be a RenderTexture; the texture is ignored."), 1u) << log;
    ASSERT_EQ(GLState::GetColorTargets().size(), 2u);
    EXPECT_EQ(GLState::GetColorTargets()[0].texture, nullptr);
    EXPECT_TRUE(GLState::IsMultipleTargetFramebufferBound());
    GLint drawBuffer0 = -1, drawBuffer1 = -1;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer0);
    glGetIntegerv(GL_DRAW_BUFFER1, &drawBuffer1);
    EXPECT_EQ(drawBuffer0, GL_NONE);
    EXPECT_EQ(drawBuffer1, GL_COLOR_ATTACHMENT1);
    float color[4] = {0, 0, 1, 1};
    GLState::Clear(1, color, 0, 1.0f);
    EXPECT_EQ(StatePixel(a->GetFramebuffer(), 2, 2), MakeColor32(0, 0, 255, 255));

    ColorTargetBinding reversed[2] = {StateBinding(a), StateBinding(b)};
    testing::internal::CaptureStderr();
    GLState::SetRenderTargets(reversed, 2, nullptr, false);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GLState::GetColorTargets().size(), 1u);
    EXPECT_FALSE(GLState::IsMultipleTargetFramebufferBound());
    EXPECT_EQ(GLState::GetBoundFramebuffer(), a->GetFramebuffer());

    ColorTargetBinding only[1] = {StateBinding(b)};
    testing::internal::CaptureStderr();
    GLState::SetRenderTargets(only, 1, nullptr, false);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(GLState::IsBackbufferTarget());
    EXPECT_EQ(GLState::GetBoundFramebuffer(), 0u);
    GLState::SetRenderTarget(nullptr);
}

TEST_F(GLStateGLTest, TwoTargetsClearTogetherAndSizeFromTheMipLevel) {
    RenderTextureDescriptor d(256, 64, 0, 0);
    d.useMipMap = true;
    auto a = std::make_shared<RenderTexture>(d);
    auto b = std::make_shared<RenderTexture>(d);
    ColorTargetBinding list[2] = {StateBinding(a, 2), StateBinding(b, 2)};
    GLState::SetRenderTargets(list, 2, nullptr, false);
    EXPECT_EQ(GLState::GetTargetWidth(), 64);
    EXPECT_EQ(GLState::GetTargetHeight(), 16);
    auto getAttachment = reinterpret_cast<void (*)(GLenum, GLenum, GLenum, GLint*)>(
        Testing::LookupGLProc("glGetFramebufferAttachmentParameteriv"));
    GLint depthType = -1;
    getAttachment(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
    EXPECT_EQ(depthType, GL_NONE);

    auto c = std::make_shared<RenderTexture>(16, 16, 0, 0);
    auto e = std::make_shared<RenderTexture>(16, 16, 0, 0);
    ColorTargetBinding pair[2] = {StateBinding(c), StateBinding(e)};
    GLState::SetRenderTargets(pair, 2, nullptr, false);
    float color[4] = {1, 1, 0, 1};
    GLState::Clear(1, color, 0, 1.0f);
    EXPECT_EQ(StatePixel(c->GetFramebuffer(), 3, 3), MakeColor32(255, 255, 0, 255));
    EXPECT_EQ(StatePixel(e->GetFramebuffer(), 3, 3), MakeColor32(255, 255, 0, 255));
    EXPECT_EQ(GLState::Pipeline().colorMask, 15);
    GLState::SetRenderTarget(nullptr);
}

TEST_F(GLStateGLTest, SeparateDepthTargetUsesTheSharedFramebuffer) {
    auto color = std::make_shared<RenderTexture>(16, 16, 0, 0);
    auto depth = std::make_shared<RenderTexture>(16, 16, 24, 0);
    ColorTargetBinding c = StateBinding(color);
    ColorTargetBinding d = StateBinding(depth);
    GLState::SetRenderTargets(&c, 1, &d, false);
    EXPECT_TRUE(GLState::IsMultipleTargetFramebufferBound());
    float clear[4] = {0, 0, 0, 1};
    GLState::Clear(7, clear, 0, 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    ColorTargetBinding same = StateBinding(depth);
    GLState::SetRenderTargets(&same, 1, &same, false);
    EXPECT_FALSE(GLState::IsMultipleTargetFramebufferBound());
    EXPECT_EQ(GLState::GetBoundFramebuffer(), depth->GetFramebuffer());
    GLState::SetRenderTarget(nullptr);
}

TEST_F(GLStateGLTest, CubeFacesAreClamped) {
    RenderTextureDescriptor d(16, 16, 0, 0);
    d.dimension = 4;
    auto cube = std::make_shared<RenderTexture>(d);
    auto other = std::make_shared<RenderTexture>(16, 16, 0, 0);
    ColorTargetBinding list[2] = {StateBinding(cube, 0, 9), StateBinding(other)};
    GLState::SetRenderTargets(list, 2, nullptr, false);
    auto getAttachment = reinterpret_cast<void (*)(GLenum, GLenum, GLenum, GLint*)>(
        Testing::LookupGLProc("glGetFramebufferAttachmentParameteriv"));
    GLint face = 0;
    getAttachment(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
    EXPECT_EQ(face, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
    GLState::SetRenderTarget(nullptr);
}

TEST_F(GLStateGLTest, FollowsTheActiveRenderTextureAndForeignBinds) {
    auto a = std::make_shared<RenderTexture>(8, 8, 0, 0);
    auto b = std::make_shared<RenderTexture>(8, 8, 0, 0);
    GLState::SetRenderTarget(a.get());
    RenderTexture::SetActivePointer(b.get());
    float green[4] = {0, 1, 0, 1};
    GLState::Clear(1, green, 0, 1.0f);
    ASSERT_EQ(GLState::GetColorTargets().size(), 1u);
    EXPECT_EQ(GLState::GetColorTargets()[0].texture, b.get());
    EXPECT_EQ(StatePixel(b->GetFramebuffer(), 1, 1), MakeColor32(0, 255, 0, 255));

    // Something binds another framebuffer: the next clear binds the set again.
    glBindFramebuffer(GL_FRAMEBUFFER, a->GetFramebuffer());
    RenderTexture::IncrementBindingEpoch();
    float red[4] = {1, 0, 0, 1};
    GLState::Clear(1, red, 0, 1.0f);
    EXPECT_EQ(StatePixel(b->GetFramebuffer(), 1, 1), MakeColor32(255, 0, 0, 255));
    GLState::SetRenderTarget(nullptr);
}

TEST_F(GLStateGLTest, ClearOnlyTouchesTheViewport) {
    auto t = std::make_shared<RenderTexture>(16, 16, 0, 0);
    GLState::SetRenderTarget(t.get());
    float black[4] = {0, 0, 0, 1};
    GLState::Clear(1, black, 0, 1.0f);
    GLState::SetViewport(8, 0, 8, 16);
    float white[4] = {1, 1, 1, 1};
    GLState::Clear(1, white, 0, 1.0f);
    int32_t updates = t->GetUpdateCount();
    GLState::Clear(0, black, 0, 1.0f);
    EXPECT_EQ(t->GetUpdateCount(), updates);
    EXPECT_EQ(StatePixel(t->GetFramebuffer(), 7, 5), MakeColor32(0, 0, 0, 255));
    EXPECT_EQ(StatePixel(t->GetFramebuffer(), 8, 5), MakeColor32(255, 255, 255, 255));
    auto isEnabled = reinterpret_cast<GLboolean (*)(GLenum)>(Testing::LookupGLProc("glIsEnabled"));
    EXPECT_FALSE(isEnabled(GL_SCISSOR_TEST));
    GLState::SetRenderTarget(nullptr);
}

TEST_F(GLStateGLTest, PopWithoutPushWarnsOnceAndKeepsMatrices) {
    Matrix4x4 view = Matrix4x4::Translation(1, 2, 3);
    GLState::SetViewMatrix(view);
    for (int i = 0; i < 5; ++i) GLState::PushMatrices();
    GLState::SetViewMatrix(Matrix4x4::Identity());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 6; ++i) GLState::PopMatrices();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(StateCountOf(log, "warning: GL.PopMatrix without a matching GL.PushMatrix."), 1u) << log;
    EXPECT_EQ(GLState::GetViewMatrix(), view);
}

TEST_F(GLStateGLTest, TextureBindingCacheSkipsRepeats) {
    Texture2D t(2, 2, 2);
    GLuint name = t.GetNativeTexture();
    GLState::BindTexture(3, GL_TEXTURE_2D, name);
    EXPECT_EQ(GLState::GetBoundTexture(3), name);
    EXPECT_EQ(GLState::Pipeline().activeTextureUnit, 3);
    GLState::ForgetTextureBindings();
    EXPECT_EQ(GLState::GetBoundTexture(3), 0u);
    GLState::BindTextureForUpload(GL_TEXTURE_2D, name);
    EXPECT_EQ(GLState::Pipeline().activeTextureUnit, 0);
}

// Matrices and the camera.

TEST(MatrixTest, MultiplyAndInverse) {
    Matrix4x4 t = Matrix4x4::Translation(1, 2, 3);
    Matrix4x4 s;
    s[0] = 2;
    s[5] = 4;
    s[10] = 8;
    Matrix4x4 ts = t * s;
    EXPECT_EQ(ts[0], 2);
    EXPECT_EQ(ts[12], 1);
    Matrix4x4 inv;
    Matrix4x4::Inverse(inv, ts);
    Matrix4x4 product = ts * inv;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], Matrix4x4::Identity()[i], 1e-6) << i;
    Matrix4x4::Inverse(inv, Matrix4x4::Zero());
    EXPECT_EQ(inv, Matrix4x4::Zero());
    Matrix4x4 singular;
    singular[0] = 0;
    Matrix4x4::Inverse(inv, singular);
    EXPECT_EQ(inv, Matrix4x4::Zero());
}

TEST(CameraTest, PixelRectangles) {
    auto target = std::make_shared<RenderTexture>(800, 600, 0, 0);
    struct Case {
        Camera::Rect rect;
        float x, width;
        int32_t pixelWidth, pixelHeight;
    } cases[] = {
        {{0, 0, 1, 1}, 0, 800, 800, 600},
        {{0.25f, 0, 1, 1}, 200, 600, 600, 600},
        {{-0.5f, 0, 1, 1}, 0, 400, 400, 600},
        {{0, 0, 1, 0}, 0, 800, 800, 0},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.targetTexture = target;
        camera.rect = c.rect;
        Camera::Rect r = camera.GetPixelRect();
        EXPECT_FLOAT_EQ(r.x, c.x);
        EXPECT_FLOAT_EQ(r.width, c.width);
        EXPECT_EQ(camera.GetPixelWidth(), c.pixelWidth);
        EXPECT_EQ(camera.GetPixelHeight(), c.pixelHeight);
    }
    Camera flat;
    flat.targetTexture = target;
    flat.rect = {0, 0, 1, 0};
    flat.orthographic = true;
    EXPECT_FLOAT_EQ(flat.GetProjectionMatrix()[0], 0.2f);  // aspect 1
}

TEST(CameraTest, Projections) {
    auto square = std::make_shared<RenderTexture>(100, 100, 0, 0);
    auto wide = std::make_shared<RenderTexture>(800, 600, 0, 0);
    Camera camera;
    camera.orthographic = true;
    camera.targetTexture = square;
    Matrix4x4 p = camera.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(p[0], 0.2f);
    EXPECT_FLOAT_EQ(p[5], 0.2f);
    EXPECT_FLOAT_EQ(p[10], -2.0f / 99.9f);
    EXPECT_FLOAT_EQ(p[14], -100.1f / 99.9f);
    EXPECT_FLOAT_EQ(p[15], 1.0f);
    camera.targetTexture = wide;
    EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0], 0.15f);

    camera.orthographic = false;
    camera.targetTexture = square;
    p = camera.GetProjectionMatrix();
    float t = 1.0f / std::tan(60.0f * 0.017453292f * 0.5f);
    EXPECT_FLOAT_EQ(p[5], t);
    EXPECT_FLOAT_EQ(p[11], -1.0f);
    EXPECT_FLOAT_EQ(p[15], 0.0f);

    camera.useProjectionOverride = true;
    camera.projectionOverride = Matrix4x4::Translation(4, 5, 6);
    EXPECT_EQ(camera.GetProjectionMatrix(), camera.projectionOverride);
}

TEST(CameraTest, ViewLooksDownNegativeZ) {
    Camera camera;
    camera.position[0] = 3;
    camera.position[2] = 10;
    Matrix4x4 v = camera.GetWorldToCameraMatrix();
    // A world point at the camera's position maps to the origin; z flips.
    EXPECT_FLOAT_EQ(v[12], -3.0f);
    EXPECT_FLOAT_EQ(v[14], 10.0f);
    EXPECT_FLOAT_EQ(v[10], -1.0f);
}

TEST_F(GLStateGLTest, CameraRenderClearsAndRestores) {
    auto target = std::make_shared<RenderTexture>(20, 10, 24, 0);
    Camera camera;
    camera.targetTexture = target;
    camera.clearFlags = 2;
    camera.backgroundColor = Color{0, 0, 1, 1};
    camera.rect = {0.5f, 0, 0.5f, 1};
    Matrix4x4 before = Matrix4x4::Translation(7, 7, 7);
    GLState::SetViewMatrix(before);
    std::vector<std::string> order;
    Texture* seenTarget = nullptr;
    camera.onPreCull = [&] { order.push_back("cull"); };
    camera.onPreRender = [&] { order.push_back("pre"); };
    camera.onRender = [&](Camera&) {
        order.push_back("render");
        seenTarget = GLState::GetCameraTarget();
    };
    camera.onPostRender = [&] { order.push_back("post"); };
    camera.Render();
    EXPECT_EQ(order, (std::vector<std::string>{"cull", "pre", "render", "post"}));
    EXPECT_EQ(seenTarget, target.get());
    EXPECT_EQ(GLState::GetCameraTarget(), nullptr);
    EXPECT_EQ(GLState::GetViewMatrix(), before);
    EXPECT_EQ(StatePixel(target->GetFramebuffer(), 15, 5), MakeColor32(0, 0, 255, 255));
    EXPECT_EQ(StatePixel(target->GetFramebuffer(), 5, 5), MakeColor32(0, 0, 0, 0));
    GLState::SetRenderTarget(nullptr);
}

}  // namespace
}  // namespace Veltrane::Gfx

namespace Veltrane::Gfx {
namespace {

TEST_F(GLStateGLTest, DrawsCountFramebufferSwitches) {
    auto a = std::make_shared<RenderTexture>(4, 4, 0, 0);
    GLState::SetRenderTarget(a.get());
    int64_t draws = GLState::GetDrawCallCount();
    int64_t switches = GLState::GetFramebufferSwitchCount();
    GLState::CountDrawCall();
    GLState::CountDrawCall();
    EXPECT_EQ(GLState::GetDrawCallCount(), draws + 2);
    EXPECT_EQ(GLState::GetFramebufferSwitchCount(), switches + 1);
    GLState::SetRenderTarget(nullptr);
    GLState::CountDrawCall();
    EXPECT_EQ(GLState::GetFramebufferSwitchCount(), switches + 2);
    GLState::CountFramebufferBlit();
    GLState::CountDrawCall();
    EXPECT_EQ(GLState::GetFramebufferSwitchCount(), switches + 3);
}

}  // namespace
}  // namespace Veltrane::Gfx

namespace Veltrane::Gfx {
namespace {

TEST_F(GLStateGLTest, WildViewportValuesStayInRange) {
    auto t = std::make_shared<RenderTexture>(8, 8, 0, 0);
    GLState::SetRenderTarget(t.get());
    GLState::SetViewport(NAN, -1e20f, 1e20f, -INFINITY);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[3], 0);
    float color[4] = {1, 1, 1, 1};
    GLState::Clear(1, color, 0, 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    Texture2D copy(4, 4, 2);
    copy.ReadPixels(NAN, INFINITY, 1e30f, -1e30f, 0, 0, false);
    copy.ReadPixels(-1e30f, 0, 1e30f, 1e30f, 0, 0, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLState::SetRenderTarget(nullptr);
}

}  // namespace
}  // namespace Veltrane::Gfx

namespace Veltrane::Gfx {
namespace {

TEST_F(GLStateGLTest, SetStartingWithAHoleSurvivesTheNextClear) {
    auto hole = std::make_shared<Texture2D>(8, 8, 2);
    auto a = std::make_shared<RenderTexture>(8, 8, 0, 0);
    auto depth = std::make_shared<RenderTexture>(8, 8, 24, 0);
    ColorTargetBinding list[2] = {StateBinding(hole), StateBinding(a)};
    ColorTargetBinding d = StateBinding(depth);
    testing::internal::CaptureStderr();
    GLState::SetRenderTargets(list, 2, &d, false);
    testing::internal::GetCapturedStderr();
    float color[4] = {0, 1, 1, 1};
    GLState::Clear(3, color, 0, 1.0f);
    EXPECT_TRUE(GLState::IsMultipleTargetFramebufferBound());
    ASSERT_EQ(GLState::GetColorTargets().size(), 2u);
    EXPECT_EQ(GLState::GetColorTargets()[1].texture, a.get());
    EXPECT_EQ(StatePixel(a->GetFramebuffer(), 4, 4), MakeColor32(0, 255, 255, 255));
    GLState::SetRenderTarget(nullptr);
}

TEST_F(GLStateGLTest, ForgettingAUniformBufferKeepsTheOtherPoints) {
    GLState::Reset();
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    GLState::BindUniformBuffer(2, buffers[0]);
    GLState::BindUniformBuffer(5, buffers[1]);
    GLState::BindUniformBuffer(7, buffers[0]);
    GLState::ForgetUniformBuffer(buffers[0]);
    EXPECT_EQ(GLState::GetBoundUniformBuffer(2), 0u);
    EXPECT_EQ(GLState::GetBoundUniformBuffer(7), 0u);
    EXPECT_EQ(GLState::GetBoundUniformBuffer(5), buffers[1]);
    GLState::ForgetUniformBuffer(0);
    EXPECT_EQ(GLState::GetBoundUniformBuffer(5), buffers[1]);
    EXPECT_EQ(GLState::GetBoundUniformBuffer(16), 0u);
    glDeleteBuffers(2, buffers);
    GLState::Reset();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace Veltrane::Gfx
