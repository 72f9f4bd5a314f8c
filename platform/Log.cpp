#include "platform/Log.h"

#include <mutex>

#include "platform/CrashReporter.h"

namespace Veltrane::Platform {

namespace LogSinkDetail {

// Constant-initialised, so it is usable from static initialisers too.
std::mutex sinkMutex;

// Every program that links this file logs through the platform's sink.
[[maybe_unused]] const bool sinkInstalled = (InstallLogSink(), true);

}  // namespace LogSinkDetail

void WriteLog(LogLevel level, const std::string& text) {
    std::lock_guard<std::mutex> guard(LogSinkDetail::sinkMutex);
    Log::WriteStandardError(level, text);
    // Still under the sink's mutex, so the ring sees lines in stderr's order.
    CrashReporter::RecordLogLine(static_cast<int32_t>(level), text);
}

void InstallLogSink() { Log::SetSink(&WriteLog); }

}  // namespace Veltrane::Platform
