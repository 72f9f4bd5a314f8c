#include "core/SwfClock.h"

#include <chrono>
#include <mutex>

namespace Veltrane::Core {

namespace {

std::mutex hookMutex;
std::function<int64_t(int64_t)> dateHook;

}  // namespace

int64_t SwfClock::NowUtc() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(sinceEpoch).count() +
      kUnixEpochTicks;
  std::function<int64_t(int64_t)> hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex);
    hook = dateHook;
  }
  return hook ? hook(ticks) : ticks;
}

double SwfClock::UnixMilliseconds() { return static_cast<double>(NowUtc() - kUnixEpochTicks) / 10000.0; }

void SwfClock::SetDateHook(std::function<int64_t(int64_t)> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  dateHook = std::move(hook);
}

}  // namespace Veltrane::Core
