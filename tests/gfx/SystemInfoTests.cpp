#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/AppServices.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/GpuTimer.h"
#include "gfx/RenderTextureDescriptor.h"
#include "gfx/SystemInfo.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

void SysInfoDummyEntry() {}

const char* gSysInfoMissingName = nullptr;
int gSysInfoAskedCount = 0;

GLProc SysInfoFakeProc(const char* name) {
    ++gSysInfoAskedCount;
    if (gSysInfoMissingName && std::strcmp(name, gSysInfoMissingName) == 0) return nullptr;
    return &SysInfoDummyEntry;
}

class SavedGLTable {
public:
    SavedGLTable() { std::memcpy(saved_, GLEntryPoints, sizeof(saved_)); }
    ~SavedGLTable() { std::memcpy(GLEntryPoints, saved_, sizeof(saved_)); }

private:
    GLProc saved_[GLEntryPointCount];
};

TEST(GLEntryPointsTest, TableHoldsTheNamesInLoadOrder) {
    EXPECT_STREQ(GLEntryPointName(0), "glActiveTexture");
    EXPECT_STREQ(GLEntryPointName(123), "glViewport");
    EXPECT_EQ(GLEntryPointName(124), nullptr);
    EXPECT_EQ(GLEntryPointIndex("glBeginQuery"), 60);
    EXPECT_EQ(GLEntryPointIndex("glNotThere"), -1);
    EXPECT_STREQ(GetGlslVersionLine(), "#version 330 core\n");
}

TEST(GLEntryPointsTest, MissingLastNameLeavesTheOthersFilled) {
    SavedGLTable saved;
    for (GLProc& slot : GLEntryPoints) slot = nullptr;
    gSysInfoMissingName = "glViewport";
    gSysInfoAskedCount = 0;
    EXPECT_STREQ(LoadGLEntryPoints(&SysInfoFakeProc), "glViewport");
    gSysInfoMissingName = nullptr;
    EXPECT_EQ(gSysInfoAskedCount, 124);
    for (int i = 0; i < 123; ++i) EXPECT_EQ(GLEntryPoints[i], &SysInfoDummyEntry) << GLEntryPointName(i);
    EXPECT_EQ(GLEntryPoints[123], nullptr);
}

TEST(GLEntryPointsTest, MissingFirstNameStopsAtOnce) {
    SavedGLTable saved;
    for (GLProc& slot : GLEntryPoints) slot = nullptr;
    gSysInfoMissingName = "glActiveTexture";
    gSysInfoAskedCount = 0;
    EXPECT_STREQ(LoadGLEntryPoints(&SysInfoFakeProc), "glActiveTexture");
    gSysInfoMissingName = nullptr;
    EXPECT_EQ(gSysInfoAskedCount, 1);
    for (GLProc slot : GLEntryPoints) EXPECT_EQ(slot, nullptr);
}

TEST(GLEntryPointsTest, AllPresentReturnsNull) {
    SavedGLTable saved;
    EXPECT_EQ(LoadGLEntryPoints(&SysInfoFakeProc), nullptr);
}

TEST(SystemInfoTest, DeviceTypeNames) {
    EXPECT_STREQ(SystemInfo::GraphicsDeviceTypeName(GraphicsDeviceType::Null), "Null");
    EXPECT_STREQ(SystemInfo::GraphicsDeviceTypeName(GraphicsDeviceType::OpenGLES3), "OpenGLES3");
    EXPECT_STREQ(SystemInfo::GraphicsDeviceTypeName(GraphicsDeviceType::OpenGLCore), "OpenGLCore");
    EXPECT_STREQ(SystemInfo::GraphicsDeviceTypeName(static_cast<GraphicsDeviceType>(5)), "Unknown");
    EXPECT_EQ(SystemInfo::GetCopyTextureSupport(), 29);
    EXPECT_TRUE(SystemInfo::SupportsTextureFormat(8));
    EXPECT_FALSE(SystemInfo::SupportsTextureFormat(9));
}

TEST(SystemInfoTest, SupportedSampleCounts) {
    SystemInfo::DeviceRecord& record = SystemInfo::GetDeviceRecord();
    int32_t saved = record.maxSamples;
    struct Case {
        int32_t maxSamples, requested, dimension, expected;
    } cases[] = {
        {8, 6, 2, 4}, {4, 8, 2, 4}, {8, 8, 4, 1}, {8, 1, 2, 1}, {4, 3, 2, 2}, {4, 0, 2, 1}, {1, 8, 2, 1}, {8, 16, 2, 8},
    };
    for (const Case& c : cases) {
        record.maxSamples = c.maxSamples;
        RenderTextureDescriptor d(64, 64, 0, 0);
        d.msaaSamples = c.requested;
        d.dimension = c.dimension;
        EXPECT_EQ(SystemInfo::GetRenderTextureSupportedMSAASampleCount(d), c.expected)
            << c.maxSamples << " " << c.requested << " " << c.dimension;
    }
    record.maxSamples = saved;
}

using SystemInfoGLTest = Testing::GLContextTest;

TEST_F(SystemInfoGLTest, ProbeFillsTheRecordFromTheContext) {
    SystemInfo::GetDeviceRecord() = SystemInfo::DeviceRecord();
    EXPECT_EQ(SystemInfo::GetGraphicsShaderLevel(), 0);
    EXPECT_EQ(SystemInfo::GetMaxTextureSize(), 2048);
    EXPECT_EQ(SystemInfo::GetGraphicsDeviceType(), GraphicsDeviceType::Null);

    glViewport(0, 0, 64, 48);
    SystemInfo::ProbeDevice();
    EXPECT_EQ(SystemInfo::GetGraphicsShaderLevel(), 35);
    EXPECT_EQ(SystemInfo::GetGraphicsDeviceType(), GraphicsDeviceType::OpenGLCore);
    EXPECT_FALSE(SystemInfo::GetGraphicsDeviceName().empty());
    EXPECT_EQ(SystemInfoStrings::GpuRenderer, SystemInfo::GetGraphicsDeviceName());
    EXPECT_EQ(SystemInfoStrings::GpuVersion, SystemInfo::GetGraphicsDeviceVersion());
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    EXPECT_EQ(SystemInfo::GetMaxTextureSize(), maxTexture);
    EXPECT_EQ(SystemInfo::PublishedMaxTextureSize, maxTexture);
    EXPECT_GE(SystemInfo::GetMaxSamples(), 1);
    EXPECT_FALSE(SystemInfo::GetDeviceRecord().extensions.empty());
    EXPECT_EQ(GLState::GetBackbufferWidth(), 64);
    EXPECT_EQ(GLState::GetBackbufferHeight(), 48);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A driver stand-in: fixed limits and no extensions, the rest from the real one.
GLProc gSysInfoRealGetIntegerv = nullptr;

void SysInfoFakeGetIntegerv(GLenum name, GLint* value) {
    switch (name) {
    case GL_NUM_EXTENSIONS: *value = 0; return;
    case GL_MAX_TEXTURE_SIZE: *value = 16384; return;
    case GL_MAX_RENDERBUFFER_SIZE: *value = 8192; return;
    case GL_MAX_SAMPLES: *value = 0; return;
    case GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS: *value = -3; return;
    default: reinterpret_cast<void (*)(GLenum, GLint*)>(gSysInfoRealGetIntegerv)(name, value);
    }
}

TEST_F(SystemInfoGLTest, ProbeTakesFloorsAndTheSmallerRenderLimit) {
    {
        SavedGLTable saved;
        int index = GLEntryPointIndex("glGetIntegerv");
        gSysInfoRealGetIntegerv = GLEntryPoints[index];
        GLEntryPoints[index] = reinterpret_cast<GLProc>(&SysInfoFakeGetIntegerv);
        SystemInfo::ProbeDevice();
    }
    EXPECT_TRUE(SystemInfo::GetDeviceRecord().extensions.empty());
    EXPECT_EQ(SystemInfo::GetMaxAnisotropy(), 0);
    EXPECT_EQ(SystemInfo::GraphicsMemoryMB, 0);
    EXPECT_EQ(SystemInfo::GetMaxTextureSize(), 16384);
    EXPECT_EQ(SystemInfo::GetMaxRenderTextureSize(), 8192);
    EXPECT_EQ(SystemInfo::GetMaxSamples(), 1);
    EXPECT_EQ(SystemInfo::GetMaxVertexTextureUnits(), 16);
    SystemInfo::ProbeDevice();
}

TEST_F(SystemInfoGLTest, GpuTimerCollectsFramesLater) {
    GpuTimer::Enabled = true;
    int64_t before = GpuTimer::MeasuredFrames;
    bool firstUse = before == 0;
    GpuTimer::TakeElapsedMilliseconds();
    GpuTimer::BeginFrame();
    if (firstUse) {
        EXPECT_EQ(GpuTimer::MeasuredFrames, before);
    }
    before = GpuTimer::MeasuredFrames;
    glClear(GL_COLOR_BUFFER_BIT);
    GpuTimer::EndFrame();
    for (int frame = 0; frame < 8 && GpuTimer::MeasuredFrames == before; ++frame) {
        glFinish();
        GpuTimer::BeginFrame();
        glClear(GL_COLOR_BUFFER_BIT);
        GpuTimer::EndFrame();
    }
    EXPECT_GT(GpuTimer::MeasuredFrames, before);
    EXPECT_GE(GpuTimer::TakeElapsedMilliseconds(), 0.0);
    EXPECT_EQ(GpuTimer::TakeElapsedMilliseconds(), 0.0);
    GpuTimer::Enabled = false;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(SystemInfoTest, GpuTimerDoesNothingWhileDisabled) {
    GpuTimer::Enabled = false;
    int64_t before = GpuTimer::MeasuredFrames;
    GpuTimer::BeginFrame();
    GpuTimer::EndFrame();
    EXPECT_EQ(GpuTimer::MeasuredFrames, before);
}

}  // namespace
}  // namespace Veltrane::Gfx
