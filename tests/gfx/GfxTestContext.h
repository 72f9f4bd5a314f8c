// One hidden window with an OpenGL 3.3 core context for the whole test
// program, made the way the host makes it, with the entry points loaded and
// the device probed.
#pragma once

#include <gtest/gtest.h>

namespace Veltrane::Gfx::Testing {

// Creates the window and context on first call; true when a context is current.
bool EnsureGLContext();

// Fixture for tests that draw: makes sure of the context and resets the
// state cache before each test.
class GLContextTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace Veltrane::Gfx::Testing
