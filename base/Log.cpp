#include "base/Log.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace Veltrane::Log {

namespace LogDetail {

// Both constant-initialised, so logging works from static initialisers too.
std::atomic<Sink> installedSink{nullptr};
std::mutex standardErrorMutex;

const char* PrefixOf(LogLevel level) {
    switch (level) {
    case LogLevel::Error: return "[Veltrane] error: ";
    case LogLevel::Warning: return "[Veltrane] warning: ";
    default: return "[Veltrane] ";
    }
}

void FormatAndWrite(LogLevel level, const char* format, va_list args) {
    const std::string text = Format(format, args);
    Write(level, text);
}

}  // namespace LogDetail

void SetSink(Sink sink) { LogDetail::installedSink.store(sink, std::memory_order_release); }

void Write(LogLevel level, const std::string& text) {
    if (Sink sink = LogDetail::installedSink.load(std::memory_order_acquire)) {
        sink(level, text);
    } else {
        WriteStandardError(level, text);
    }
}

void WriteStandardError(LogLevel level, const std::string& text) {
    std::string line = LogDetail::PrefixOf(level);
    line += text;
    line += '\n';

    std::lock_guard<std::mutex> guard(LogDetail::standardErrorMutex);
    // Write and flush errors are ignored: logging never fails its caller.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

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

void Info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        LogDetail::FormatAndWrite(LogLevel::Info, format, args);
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
        LogDetail::FormatAndWrite(LogLevel::Warning, format, args);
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
        LogDetail::FormatAndWrite(LogLevel::Error, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

}  // namespace Veltrane::Log
