// Log sink and printf-style log helpers.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace Veltrane::Platform {

// Writes one log line to standard error: a prefix for the level (0 information,
// 1 warning, 2 error; any other value counts as information), the text and a
// line feed, flushed at once. Lines from different threads never interleave.
// The text is also handed to the crash reporter's ring of recent log lines.
void WriteLog(int32_t level, const std::string& text);

}  // namespace Veltrane::Platform

namespace Veltrane::Log {

// Formats by the printf rules, at any length. An empty or unrenderable result
// gives an empty string.
std::string Format(const char* format, va_list args);

// Format the text and hand it to the sink at level 0, 1 or 2.
void Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Veltrane::Log
