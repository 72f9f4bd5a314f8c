// One hidden window with an OpenGL 3.3 core context for the whole test
// program, made the way the host makes it, with the entry points loaded and
// the device probed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Veltrane::Gfx::Testing {

// Creates the window and context on first call; true when a context is current.
bool EnsureGLContext();

// Fixture for tests that draw: makes sure of the context and resets the
// state cache before each test.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// Reads one RGBA pixel of the framebuffer bound for reading.
void ReadPixelRgba(uint32_t framebuffer, int32_t x, int32_t y, uint8_t out[4]);

// A GL function outside the layer's table, for checks (glGetTexParameteriv...).
void (*LookupGLProc(const char* name))();

// Swaps one entry point for a stand-in while it lives.
class GLEntryOverride {
public:
    GLEntryOverride(const char* name, void (*replacement)());
    template <typename Fn>
    GLEntryOverride(const char* name, Fn* replacement)
        : GLEntryOverride(name, reinterpret_cast<void (*)()>(replacement)) {}
    ~GLEntryOverride();
    GLEntryOverride(const GLEntryOverride&) = delete;
    GLEntryOverride& operator=(const GLEntryOverride&) = delete;
    // The loaded entry point that was replaced.
    template <typename Fn>
    Fn Original() const {
        return reinterpret_cast<Fn>(original_);
    }

private:
    int index_;
    void (*original_)();
};

}  // namespace Veltrane::Gfx::Testing
