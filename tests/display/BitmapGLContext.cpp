// The hidden GL window of the graphics tests, for the bitmap tests that upload textures.
#include "tests/gfx/GfxTestContext.cpp"
