// The few OpenGL entry points the platform tests call (looked up through the
// video library), and the values they pass.
#pragma once

namespace Veltrane::Platform::GlTesting {

using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using FinishFn = void (*)();

constexpr unsigned kColorBufferBit = 0x00004000;
constexpr unsigned kRgba = 0x1908;
constexpr unsigned kUnsignedByte = 0x1401;

}  // namespace Veltrane::Platform::GlTesting
