// Bounds on the work and memory of one regular-expression search, so that a
// pattern supplied by a movie can never stall or exhaust the player.
#pragma once

#include <cstdint>
#include <string>

#include "base/Exception.h"

namespace Veltrane::DotNet {

struct RegexLimits {
    // About a second of work for the slowest patterns; a normal search of a
    // long text uses a small share of it.
    static constexpr int64_t DefaultMaxSteps = 200000000;
    // Per stack (backtrack, marks, capture log): 16 Mi slots, 64 MiB.
    static constexpr int32_t DefaultMaxStackSlots = 1 << 24;
    // Steps between two calls of the stop hook.
    static constexpr int32_t PollSteps = 1 << 16;

    // Ops executed, backtracks and units scanned or compared, over the whole
    // search (every start position).
    int64_t maxSteps = DefaultMaxSteps;
    int32_t maxStackSlots = DefaultMaxStackSlots;
    // Called every PollSteps steps; returning true ends the search with
    // RegexMatchTimeoutException (Reason::Stopped). Script machines use it to
    // apply their script time-out.
    bool (*shouldStop)(void* context) = nullptr;
    void* context = nullptr;
};

// A search ended because it hit one of its limits. Derived from
// TimeoutException so that callers can treat every reason alike.
class RegexMatchTimeoutException : public TimeoutException {
public:
    enum class Reason { Steps, Memory, Stopped };

    explicit RegexMatchTimeoutException(Reason reason);
    ~RegexMatchTimeoutException() override;
    const char* TypeName() const noexcept override;
    Reason GetReason() const noexcept { return reason_; }

    static const char* MessageFor(Reason reason) noexcept;

private:
    Reason reason_;
};

// Sets the limits that searches without explicit limits use on this thread,
// and restores the previous ones when it ends.
class RegexLimitsScope {
public:
    explicit RegexLimitsScope(const RegexLimits& limits);
    ~RegexLimitsScope();
    RegexLimitsScope(const RegexLimitsScope&) = delete;
    RegexLimitsScope& operator=(const RegexLimitsScope&) = delete;

    // The limits in force on this thread (the defaults unless a scope is open).
    static const RegexLimits& Current() noexcept;

private:
    RegexLimits previous_;
};

}  // namespace Veltrane::DotNet
