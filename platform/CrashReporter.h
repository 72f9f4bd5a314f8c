// Crash reporter: the ring of recent log lines that goes into a crash file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Veltrane::CrashReporter {

// Size of the ring of recent log text, in bytes.
inline constexpr std::size_t LogRingSize = 24576;

// Called by the log sink for every line, under the sink's mutex.
void RecordLogLine(int32_t level, const std::string& text);

// Appends one entry "[seconds] L text\n" to the ring (L is E, W or I) when
// crash reporting is installed; does nothing otherwise. Never fails.
void AppendLogLine(int32_t level, const std::string& text);

// Copies the whole log lines kept in the ring, oldest first, into out (at most
// room bytes) and returns the number of bytes copied. When the ring has
// wrapped, the partly overwritten oldest line is skipped. Allocates nothing and
// never waits long for the ring's lock, so a crash handler may call it.
std::size_t CopyLogLines(char* out, std::size_t room);

namespace detail {

// Starts the ring afresh (empty, time stamps counting from now) and marks
// crash reporting as installed. Part of installation; tests call it directly.
void StartLogRing();

}  // namespace detail

}  // namespace Veltrane::CrashReporter
