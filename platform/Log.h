// The platform's log sink. The printf-style helpers (Log::Info, Log::Warning,
// Log::Error) live in the base library's facade; this sink is installed into
// it when the platform library is part of the program.
#pragma once

#include <cstdint>
#include <string>

#include "base/Log.h"

namespace Veltrane::Platform {

// Writes one log line to standard error: a prefix for the level (any value
// other than Warning and Error counts as Info), the text and a line feed,
// flushed at once. Lines from different threads never interleave. The text is
// also handed to the crash reporter's ring of recent log lines.
void WriteLog(LogLevel level, const std::string& text);

// Makes WriteLog the facade's sink. Done at static initialisation and again
// when the crash reporter starts its ring; calling it more often is harmless.
void InstallLogSink();

}  // namespace Veltrane::Platform
