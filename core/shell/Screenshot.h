#pragma once

// Screenshots of the presented frame, written as PNG files named after the
// game and the local time.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Veltrane::Core {

// "<gameId> %Y-%m-%d %H-%M-%S.png" in local time; an empty id is "Game".
std::string ScreenshotFileName(const std::string& gameId, std::time_t when, const std::string& extension = "png");

// Writes the bytes as "<base> <local time>.<extension>" into the folder, made
// when missing; a second capture in the same second gets " (2)", " (3)" ...
// rather than replacing the first. Returns the path, or empty with error set.
std::string WriteCaptureFile(const std::string& folder, const std::string& base, const std::string& extension,
                             const std::vector<std::uint8_t>& bytes, std::time_t when, std::string& error);

// Writes the pixels (bottom row first, R | G << 8 | B << 16 | A << 24, as the
// frame buffer reads back) into the folder, made when missing. A second shot in
// the same second gets " (2)", " (3)" ... rather than replacing the first.
// Returns the path, or empty with error set.
std::string SaveScreenshot(const std::string& folder, const std::string& gameId,
                           const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                           std::time_t when, std::string& error);

}  // namespace Veltrane::Core
