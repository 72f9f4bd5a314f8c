#pragma once

// Cursor pictures on the CPU: the shell's own cursor and a movie's native
// cursor, scaled for the screen before they go to the platform.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/SwfNativeCursor.h"

namespace Veltrane::Core {

// RGBA bytes in one 32-bit word each (R lowest), rows from the top.
struct CursorImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

// A cursor a movie sets: its frames, hot spot and animation rate.
using NativeCursor = Input::SwfNativeCursor;

// Movies ask for 32 x 32 cursors; anything past these is refused.
constexpr std::int32_t kMaxNativeCursorSide = 256;
constexpr std::size_t kMaxNativeCursorFrames = 256;

// The shell's own pointer: a 32 x 32 white arrow with a dark outline, its tip at (2, 2).
CursorImage DefaultArrowCursor();

// Screen height / 1080 limited to 0.5..3; 1 for an unknown height or within 0.03 of 1.
float CursorScreenScale(std::int32_t screenHeight);

// The image at |scale| (sides 8..128), box-sampled with alpha weighting; none
// at a scale within 0.03 of 1 or for an empty image.
std::optional<CursorImage> ScaleCursorImage(const CursorImage& image, float scale);

// The frames of a native cursor as images; false with |error| for a frame
// shorter than its size or a cursor past the limits.
bool NativeCursorFrames(const NativeCursor& cursor, std::vector<CursorImage>& out, std::string& error);

}  // namespace Veltrane::Core
