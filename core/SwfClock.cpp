#include "core/SwfClock.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "base/DateTime.h"
#include "base/TimeZoneInfo.h"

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

namespace {

std::shared_ptr<const DotNet::TimeZoneInfo> LocalZone() {
    try {
        return DotNet::TimeZoneInfo::Local();
    } catch (...) {
        return nullptr;
    }
}

DotNet::DateTime MakeDate(int64_t ticks, int32_t kind) {
    ticks = std::clamp<int64_t>(ticks, 0, DotNet::DateTime::MaxTicks);
    if (kind < 0 || kind > 2) kind = 0;
    return DotNet::DateTime(ticks, static_cast<DotNet::DateTimeKind>(kind));
}

}  // namespace

int64_t SwfClock::GetUtcOffsetAt(int64_t utcTicks) {
    auto zone = LocalZone();
    return zone ? zone->GetUtcOffset(MakeDate(utcTicks, static_cast<int32_t>(DotNet::DateTimeKind::Utc))).Ticks() : 0;
}

int64_t SwfClock::GetUtcOffsetForLocal(int64_t ticks, int32_t kind) {
    auto zone = LocalZone();
    return zone ? zone->GetUtcOffset(MakeDate(ticks, kind)).Ticks() : 0;
}

int64_t SwfClock::GetUtcOffsetTicks() {
    auto zone = LocalZone();
    return zone ? zone->BaseUtcOffset().Ticks() : 0;
}

bool SwfClock::IsInvalidLocalTime(int64_t ticks, int32_t kind) {
    auto zone = LocalZone();
    return zone && zone->IsInvalidTime(MakeDate(ticks, kind));
}

bool SwfClock::IsAmbiguousLocalTime(int64_t ticks, int32_t kind) {
    auto zone = LocalZone();
    return zone && zone->IsAmbiguousTime(MakeDate(ticks, kind));
}

}  // namespace Veltrane::Core
