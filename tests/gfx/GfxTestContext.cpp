#include "tests/gfx/GfxTestContext.h"

#include <SDL3/SDL.h>

#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/SystemInfo.h"

namespace Veltrane::Gfx::Testing {

namespace {

struct GfxTestWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ready = false;
};

GfxTestWindow& TestWindow() {
    static GfxTestWindow window;
    return window;
}

GLProc GfxTestProcAddress(const char* name) { return reinterpret_cast<GLProc>(SDL_GL_GetProcAddress(name)); }

}  // namespace

bool EnsureGLContext() {
    GfxTestWindow& w = TestWindow();
    if (w.ready) return true;
    if (w.window) return false;
    if (!SDL_Init(SDL_INIT_VIDEO)) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    w.window = SDL_CreateWindow("Veltrane gfx test", 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w.window) return false;
    w.context = SDL_GL_CreateContext(w.window);
    if (!w.context || !SDL_GL_MakeCurrent(w.window, w.context)) return false;
    if (LoadGLEntryPoints(&GfxTestProcAddress) != nullptr) return false;
    SystemInfo::ProbeDevice();
    w.ready = true;
    return true;
}

void GLContextTest::SetUp() {
    ASSERT_TRUE(EnsureGLContext()) << SDL_GetError();
    GLState::Reset();
}

}  // namespace Veltrane::Gfx::Testing

namespace Veltrane::Gfx::Testing {

void ReadPixelRgba(uint32_t framebuffer, int32_t x, int32_t y, uint8_t out[4]) {
    glBindFramebuffer(0x8CA8 /* GL_READ_FRAMEBUFFER */, framebuffer);
    glPixelStorei(0x0D05 /* GL_PACK_ALIGNMENT */, 1);
    glReadPixels(x, y, 1, 1, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, out);
    glPixelStorei(0x0D05, 4);
}

void (*LookupGLProc(const char* name))() { return reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress(name)); }

GLEntryOverride::GLEntryOverride(const char* name, void (*replacement)()) : index_(GLEntryPointIndex(name)) {
    original_ = GLEntryPoints[index_];
    GLEntryPoints[index_] = replacement;
}

GLEntryOverride::~GLEntryOverride() { GLEntryPoints[index_] = original_; }

}  // namespace Veltrane::Gfx::Testing
