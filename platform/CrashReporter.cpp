#include "platform/CrashReporter.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/Log.h"

namespace Veltrane::CrashReporter {

namespace CrashState {

// Everything a crash handler reads lives in static storage, ready before any
// crash: nothing is allocated on the crash path.
std::atomic<bool> installed{false};
std::atomic<int64_t> startTimeNs{0};

// Byte n of the log stream lives at index n % LogRingSize; logRingCount counts
// every byte ever appended. Both are guarded by reportLock.
char logRing[LogRingSize];
uint64_t logRingCount = 0;

std::atomic<unsigned char> reportLock{0};

// Bounded attempts for crash handlers: a crash while the lock is held (even by
// the crashing thread) must not hang the handler.
constexpr int CrashLockAttempts = 100000;

constexpr std::size_t MaxTextBeforeScrub = 800;
constexpr std::size_t MaxTextStored = 400;

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void LockReport() {
  while (reportLock.exchange(1, std::memory_order_acquire) != 0) {
  }
}

bool TryLockReportBounded() {
  for (int attempt = 0; attempt < CrashLockAttempts; ++attempt) {
    if (reportLock.exchange(1, std::memory_order_acquire) == 0) return true;
  }
  return false;
}

void UnlockReport() { reportLock.store(0, std::memory_order_release); }

char LevelLetter(int32_t level) {
  switch (level) {
    case 2: return 'E';
    case 1: return 'W';
    default: return 'I';
  }
}

}  // namespace CrashState

void RecordLogLine(int32_t level, const std::string& text) { AppendLogLine(level, text); }

void AppendLogLine(int32_t level, const std::string& text) {
  using namespace CrashState;
  if (!installed.load(std::memory_order_acquire)) return;
  try {
    const double seconds =
        static_cast<double>(SteadyNowNs() - startTimeNs.load(std::memory_order_relaxed)) / 1e9;
    char prefix[64];
    int prefixLength = std::snprintf(prefix, sizeof prefix, "[%8.2f] %c ", seconds, LevelLetter(level));
    if (prefixLength < 0) prefixLength = 0;
    if (static_cast<std::size_t>(prefixLength) >= sizeof prefix) prefixLength = sizeof prefix - 1;

    std::string body = text.size() > MaxTextBeforeScrub ? text.substr(0, MaxTextBeforeScrub) : text;
    // TODO: personal data is to be scrubbed here, between the two cuts, once
    // the scrubber exists (nothing is recorded before installation anyway).
    for (char& c : body) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    if (body.size() > MaxTextStored) {
      body.resize(MaxTextStored);
      body += "...";
    }

    std::string line(prefix, static_cast<std::size_t>(prefixLength));
    line += body;
    line += '\n';

    LockReport();
    for (char c : line) {
      logRing[logRingCount % LogRingSize] = c;
      ++logRingCount;
    }
    UnlockReport();
  } catch (...) {
    // Out of memory: the line is left out of the ring.
  }
}

std::size_t CopyLogLines(char* out, std::size_t room) {
  using namespace CrashState;
  const bool locked = TryLockReportBounded();
  std::size_t copied = 0;
  auto copySpan = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = 0; i < count && copied < room; ++i) out[copied++] = logRing[from + i];
  };

  const uint64_t count = logRingCount;
  if (count <= LogRingSize) {
    copySpan(0, static_cast<std::size_t>(count));
  } else {
    // The oldest byte may sit in the middle of a line: start after the first
    // line feed so no partial first line is copied.
    const std::size_t oldest = static_cast<std::size_t>(count % LogRingSize);
    std::size_t feed = LogRingSize;
    for (std::size_t step = 0; step < LogRingSize; ++step) {
      if (logRing[(oldest + step) % LogRingSize] == '\n') {
        feed = step;
        break;
      }
    }
    if (feed < LogRingSize - 1) {
      const std::size_t first = (oldest + feed + 1) % LogRingSize;
      const std::size_t length = LogRingSize - 1 - feed;
      const std::size_t tail = LogRingSize - first;
      if (length <= tail) {
        copySpan(first, length);
      } else {
        copySpan(first, tail);
        copySpan(0, length - tail);
      }
    }
  }
  if (locked) UnlockReport();
  return copied;
}

namespace detail {

void StartLogRing() {
  using namespace CrashState;
  // The ring hears the facade only through the platform's sink.
  Platform::InstallLogSink();
  LockReport();
  logRingCount = 0;
  startTimeNs.store(SteadyNowNs(), std::memory_order_relaxed);
  UnlockReport();
  installed.store(true, std::memory_order_release);
}

}  // namespace detail

}  // namespace Veltrane::CrashReporter
