// Script that continues on a deep-stack helper thread draws with the host's
// OpenGL context, which comes back to the waiting thread afterwards, and the
// host ends the helpers before it destroys the context.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/LargeStackRunner.h"
#include "tests/base/LargeStackTestSupport.h"
#include "platform/LinuxHost.h"
#include "tests/platform/GlTestCalls.h"

namespace LargeStackGlHandOverTestsDetail {

using namespace Veltrane::Core::LargeStackTesting;

using Veltrane::Core::LargeStackRunner;
using Veltrane::Platform::LinuxHost;

using namespace Veltrane::Platform::GlTesting;

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Entry points straight from the context: the platform's tests know no
// graphics layer.
struct GlCalls {
    ClearColorFn clearColor = nullptr;
    ClearFn clear = nullptr;
    ReadPixelsFn readPixels = nullptr;
    FinishFn finish = nullptr;

    bool Load() {
        clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
        clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
        readPixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
        finish = reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish"));
        return clearColor && clear && readPixels && finish;
    }
    // Clears the window's framebuffer and reads a pixel of it back.
    Rgba ClearAndRead(float r, float g, float b) const {
        clearColor(r, g, b, 1.0f);
        clear(kColorBufferBit);
        finish();
        return Read();
    }
    Rgba Read() const {
        Rgba pixel;
        readPixels(10, 10, 1, 1, kRgba, kUnsignedByte, &pixel);
        return pixel;
    }
};

void ExpectColour(const Rgba& pixel, int r, int g, int b, const char* where) {
    EXPECT_NEAR(pixel.r, r, 2) << where;
    EXPECT_NEAR(pixel.g, g, 2) << where;
    EXPECT_NEAR(pixel.b, b, 2) << where;
    EXPECT_EQ(pixel.a, 255) << where;
}

TEST(LargeStackGlHandOver, JobOnAHelperDrawsWithTheHostsContextAndGivesItBack) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    std::vector<long> helpers;
    const int endedBefore = endedHelpers.load();
    {
        LinuxHost host;
        ASSERT_TRUE(host.Create(64, 48));
        GlCalls gl;
        ASSERT_TRUE(gl.Load());
        ASSERT_EQ(SDL_GL_GetCurrentContext(), host.glContext);

        SDL_GLContext onHelper = nullptr;
        SDL_GLContext onDeeperHelper = nullptr;
        SDL_GLContext onHelperAfterHop = nullptr;
        SDL_GLContext onCallerDuringJob = host.glContext;
        Rgba drawnOnHelper;
        Rgba drawnOnDeeperHelper;
        Rgba readOnHelperAfterHop;
        LargeStackRunner::RunDeeper([&] {
            exitNote.touched = true;
            helpers.push_back(ThreadId());
            onHelper = SDL_GL_GetCurrentContext();
            drawnOnHelper = gl.ClearAndRead(0.2f, 0.4f, 0.8f);
            LargeStackRunner::RunDeeper([&] {
                exitNote.touched = true;
                helpers.push_back(ThreadId());
                onDeeperHelper = SDL_GL_GetCurrentContext();
                drawnOnDeeperHelper = gl.ClearAndRead(1.0f, 0.0f, 0.0f);
            });
            onHelperAfterHop = SDL_GL_GetCurrentContext();
            readOnHelperAfterHop = gl.Read();
        });
        EXPECT_EQ(onHelper, host.glContext);
        EXPECT_EQ(onDeeperHelper, host.glContext);
        EXPECT_EQ(onHelperAfterHop, host.glContext);
        ExpectColour(drawnOnHelper, 51, 102, 204, "helper");
        ExpectColour(drawnOnDeeperHelper, 255, 0, 0, "deeper helper");
        ExpectColour(readOnHelperAfterHop, 255, 0, 0, "helper after the hop");
        // Back on the waiting thread, which sees what the helpers drew.
        EXPECT_EQ(SDL_GL_GetCurrentContext(), host.glContext);
        ExpectColour(gl.Read(), 255, 0, 0, "caller");

        // A job that throws hands the context back too.
        EXPECT_THROW(LargeStackRunner::RunDeeper([&] {
                         onCallerDuringJob = SDL_GL_GetCurrentContext();
                         gl.ClearAndRead(0.0f, 1.0f, 0.0f);
                         throw std::runtime_error("script failed");
                     }),
                     std::runtime_error);
        EXPECT_EQ(onCallerDuringJob, host.glContext);
        EXPECT_EQ(SDL_GL_GetCurrentContext(), host.glContext);
        ExpectColour(gl.Read(), 0, 255, 0, "caller after a throw");

        // Closing ends the helpers, joined, before the context goes.
        ASSERT_EQ(helpers.size(), 2u);
        for (const long helper : helpers) EXPECT_TRUE(ThreadExists(helper));
        host.Release();
        EXPECT_EQ(endedHelpers.load() - endedBefore, 2);
        for (const long helper : helpers) EXPECT_FALSE(ThreadExists(helper));
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);

        // Later jobs start new helpers, with no context to lend now.
        SDL_GLContext afterClose = host.glContext;
        LargeStackRunner::RunDeeper([&] { afterClose = SDL_GL_GetCurrentContext(); });
        EXPECT_EQ(afterClose, nullptr);
        LargeStackRunner::EndHelpers();
    }
    SDL_Quit();
}

TEST(LargeStackGlHandOver, ThreadWithoutTheContextLendsNothing) {
    // The hand-over belongs to the thread that created the host; a job of a
    // thread that released the context runs without one, and the context
    // stays released.
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    {
        LinuxHost host;
        ASSERT_TRUE(host.Create(64, 48));
        ASSERT_TRUE(SDL_GL_MakeCurrent(host.window, nullptr));
        SDL_GLContext onHelper = host.glContext;
        LargeStackRunner::RunDeeper([&] { onHelper = SDL_GL_GetCurrentContext(); });
        EXPECT_EQ(onHelper, nullptr);
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
        ASSERT_TRUE(SDL_GL_MakeCurrent(host.window, host.glContext));
        host.Release();
    }
    SDL_Quit();
}

}  // namespace LargeStackGlHandOverTestsDetail
