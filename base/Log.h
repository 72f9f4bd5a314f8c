// The log facade every library writes through. Lines go to the sink that the
// highest library present installs (the platform's writes standard error and
// the crash reporter's ring); without one they go to standard error, in the
// same form.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace Veltrane {

// The level of a log line. Other values count as Info.
enum class LogLevel : int32_t { Info = 0, Warning = 1, Error = 2 };

}  // namespace Veltrane

namespace Veltrane::Log {

// Receives every line: the level and the text without prefix or line feed.
// Called on the writer's thread; must not throw.
using Sink = void (*)(LogLevel level, const std::string& text);

// Installs the sink; null restores the standard-error default. Thread-safe.
void SetSink(Sink sink);

// Hands the text to the installed sink.
void Write(LogLevel level, const std::string& text);

// The default sink: a prefix for the level ("[Veltrane] ", "[Veltrane] warning: ",
// "[Veltrane] error: "), the text and a line feed, flushed at once. Lines from
// different threads never interleave.
void WriteStandardError(LogLevel level, const std::string& text);

// Formats by the printf rules, at any length. An empty or unrenderable result
// gives an empty string.
std::string Format(const char* format, va_list args);

// Format the text and hand it to the sink at the level of the name.
void Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Veltrane::Log
