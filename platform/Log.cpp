#include "platform/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/CrashReporter.h"

namespace Veltrane::Platform {

namespace LogSinkDetail {

// Constant-initialised, so it is usable from static initialisers too.
std::mutex sinkMutex;

const char* PrefixOf(int32_t level) {
  switch (level) {
    case 2: return "[Veltrane] error: ";
    case 1: return "[Veltrane] warning: ";
    default: return "[Veltrane] ";
  }
}

}  // namespace LogSinkDetail

void WriteLog(int32_t level, const std::string& text) {
  std::string line = LogSinkDetail::PrefixOf(level);
  line += text;
  line += '\n';

  std::lock_guard<std::mutex> guard(LogSinkDetail::sinkMutex);
  // Write and flush errors are ignored: logging never fails its caller.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // Still under the sink's mutex, so the ring sees lines in stderr's order.
  CrashReporter::RecordLogLine(level, text);
}

}  // namespace Veltrane::Platform

namespace Veltrane::Log {

std::string Format(const char* format, va_list args) {
  va_list measureArgs;
  va_copy(measureArgs, args);
  const int length = std::vsnprintf(nullptr, 0, format, measureArgs);
  va_end(measureArgs);
  if (length <= 0) return {};

  const size_t size = static_cast<size_t>(length);
  std::unique_ptr<char[]> buffer(new char[size + 1]());
  std::vsnprintf(buffer.get(), size + 1, format, args);
  return std::string(buffer.get(), size);
}

namespace LogHelperDetail {

void FormatAndWrite(int32_t level, const char* format, va_list args) {
  const std::string text = Format(format, args);
  Platform::WriteLog(level, text);
}

}  // namespace LogHelperDetail

void Info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    LogHelperDetail::FormatAndWrite(0, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    LogHelperDetail::FormatAndWrite(1, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    LogHelperDetail::FormatAndWrite(2, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

}  // namespace Veltrane::Log
