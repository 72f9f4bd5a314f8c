#include "base/RegexMachine.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/Exception.h"

namespace Veltrane::DotNet {

namespace RegexMachineDetail {

constexpr int32_t OpMask = 0x3F;
constexpr size_t CachedStorageMaxSlots = 1 << 16;

thread_local std::unique_ptr<RegexMachineStorage> spareStorage;

enum class UnitTest { Char, NotChar, Set };

template <UnitTest Test>
inline bool UnitPasses(char16_t unit, int32_t operand, const RegexSetLookup* sets) {
    if constexpr (Test == UnitTest::Char) return unit == static_cast<char16_t>(operand);
    if constexpr (Test == UnitTest::NotChar) return unit != static_cast<char16_t>(operand);
    return sets[operand].Contains(unit);
}

// Reads n units in the op's direction, each of which must pass.
template <UnitTest Test>
inline bool RepeatUnits(const char16_t* text, int32_t& pos, int32_t end, int32_t n, int32_t word, int32_t operand,
                        const RegexSetLookup* sets) {
    const bool fold = (word & RegexOp::FoldCaseBit) != 0;
    if ((word & RegexOp::BackwardBit) == 0) {
        if (end - pos < n) return false;
        const char16_t* p = text + pos;
        for (int32_t i = 0; i < n; ++i) {
            const char16_t unit = fold ? RegexFoldCase(p[i]) : p[i];
            if (!UnitPasses<Test>(unit, operand, sets)) return false;
        }
        pos += n;
    } else {
        if (pos < n) return false;
        const char16_t* p = text + pos - n;
        for (int32_t i = 0; i < n; ++i) {
            const char16_t unit = fold ? RegexFoldCase(p[i]) : p[i];
            if (!UnitPasses<Test>(unit, operand, sets)) return false;
        }
        pos -= n;
    }
    return true;
}

// Reads up to n units in the op's direction while they pass; returns how
// many did and moves the position past them.
template <UnitTest Test>
inline int32_t ScanUnits(const char16_t* text, int32_t& pos, int32_t end, int32_t n, int32_t word, int32_t operand,
                         const RegexSetLookup* sets) {
    const bool fold = (word & RegexOp::FoldCaseBit) != 0;
    int32_t count = 0;
    if ((word & RegexOp::BackwardBit) == 0) {
        const int32_t limit = std::min(n, end - pos);
        const char16_t* p = text + pos;
        if (!fold) {
            while (count < limit && UnitPasses<Test>(p[count], operand, sets)) ++count;
        } else {
            while (count < limit && UnitPasses<Test>(RegexFoldCase(p[count]), operand, sets)) ++count;
        }
        pos += count;
    } else {
        const int32_t limit = std::min(n, pos);
        const char16_t* p = text + pos - 1;
        while (count < limit) {
            const char16_t unit = fold ? RegexFoldCase(p[-count]) : p[-count];
            if (!UnitPasses<Test>(unit, operand, sets)) break;
            ++count;
        }
        pos -= count;
    }
    return count;
}

inline bool UnitsEqual(const char16_t* a, const char16_t* b, int32_t n, bool fold) {
    if (!fold) return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(char16_t)) == 0;
    for (int32_t i = n - 1; i >= 0; --i)
        if (RegexFoldCase(a[i]) != RegexFoldCase(b[i])) return false;
    return true;
}

inline bool LiteralEqual(const char16_t* input, const std::u16string& literal, bool fold) {
    const int32_t n = static_cast<int32_t>(literal.size());
    const char16_t* t = literal.data();
    if (!fold) return std::memcmp(input, t, static_cast<size_t>(n) * sizeof(char16_t)) == 0;
    for (int32_t i = n - 1; i >= 0; --i)
        if (RegexFoldCase(input[i]) != t[i]) return false;
    return true;
}

// The unit test that the op after a single-unit loop applies first, looking
// past ops that neither fail nor move (marks, plain capture ends); none when
// the next op is anything else.
struct FollowTest {
    enum Kind : uint8_t { None, Unit, NotUnit, Set } kind = None;
    bool fold = false;
    int32_t operand = 0;

    FollowTest(const int32_t* codes, int32_t at, const std::vector<std::u16string>& strings) {
        for (;;) {
            const int32_t op = codes[at] & OpMask;
            if (op == RegexOp::PushMark) {
                at += 1;
            } else if (op == RegexOp::CaptureEnd && codes[at + 1] != -1 && codes[at + 2] == -1) {
                at += 3;
            } else {
                break;
            }
        }
        const int32_t next = codes[at];
        if ((next & RegexOp::BackwardBit) != 0) return;
        fold = (next & RegexOp::FoldCaseBit) != 0;
        operand = codes[at + 1];
        switch (next & OpMask) {
        case RegexOp::Char:
        case RegexOp::CharRepeat: kind = Unit; break;
        case RegexOp::NotChar:
        case RegexOp::NotCharRepeat: kind = NotUnit; break;
        case RegexOp::Set:
        case RegexOp::SetRepeat: kind = Set; break;
        case RegexOp::Literal:
            kind = Unit;
            operand = strings[static_cast<size_t>(operand)][0];
            break;
        default: break;
        }
    }

    // Whether the test can pass at pos.
    bool Passes(const char16_t* text, int32_t pos, int32_t end, const RegexSetLookup* sets) const {
        if (pos >= end) return false;
        const char16_t unit = fold ? RegexFoldCase(text[pos]) : text[pos];
        if (kind == Unit) return unit == static_cast<char16_t>(operand);
        if (kind == NotUnit) return unit != static_cast<char16_t>(operand);
        return sets[operand].Contains(unit);
    }
};

}  // namespace RegexMachineDetail

// ---- Limits ----

RegexMatchTimeoutException::RegexMatchTimeoutException(Reason reason)
    : TimeoutException(MessageFor(reason)), reason_(reason) {}
RegexMatchTimeoutException::~RegexMatchTimeoutException() = default;
const char* RegexMatchTimeoutException::TypeName() const noexcept { return "RegexMatchTimeoutException"; }

const char* RegexMatchTimeoutException::MessageFor(Reason reason) noexcept {
    switch (reason) {
    case Reason::Steps: return "The regular expression took too many steps to match its input.";
    case Reason::Memory: return "The regular expression needed too much backtracking memory to match its input.";
    default: return "The regular expression search was stopped.";
    }
}

namespace RegexMachineDetail {
thread_local RegexLimits threadLimits;
}  // namespace RegexMachineDetail

RegexLimitsScope::RegexLimitsScope(const RegexLimits& limits) : previous_(RegexMachineDetail::threadLimits) {
    RegexMachineDetail::threadLimits = limits;
}
RegexLimitsScope::~RegexLimitsScope() { RegexMachineDetail::threadLimits = previous_; }
const RegexLimits& RegexLimitsScope::Current() noexcept { return RegexMachineDetail::threadLimits; }

// ---- Machine ----

RegexMachine::RegexMachine(const RegexProgram& program, std::u16string_view input, int32_t scanStart,
                           const RegexLimits& limits)
    : program_(program),
      text_(input.data()),
      end_(static_cast<int32_t>(input.size())),
      scanStart_(scanStart),
      limits_(limits) {
    storage_ = std::move(RegexMachineDetail::spareStorage);
    if (!storage_) storage_ = std::make_unique<RegexMachineStorage>();
    RegexMachineStorage& s = *storage_;
    if (s.backtrack.size() < 64) s.backtrack.resize(64);
    if (s.groupStack.size() < 64) s.groupStack.resize(64);
    if (s.captureLog.size() < 32) s.captureLog.resize(32);
    const size_t groups = static_cast<size_t>(program.groupCount);
    s.captureCounts.assign(groups, 0);
    if (s.captures.size() < groups) s.captures.resize(groups);
    chunk_ = std::min<int64_t>(RegexLimits::PollSteps, std::max<int64_t>(limits.maxSteps, 0));
    counter_ = chunk_;
}

RegexMachine::~RegexMachine() {
    RegexMachineStorage& s = *storage_;
    // Keep only modest buffers for the next search on this thread.
    if (s.backtrack.size() > RegexMachineDetail::CachedStorageMaxSlots ||
        s.groupStack.size() > RegexMachineDetail::CachedStorageMaxSlots ||
        s.captureLog.size() > RegexMachineDetail::CachedStorageMaxSlots || s.captures.size() > 1024)
        return;
    for (const auto& pairs : s.captures)
        if (pairs.size() > RegexMachineDetail::CachedStorageMaxSlots) return;
    if (!RegexMachineDetail::spareStorage) RegexMachineDetail::spareStorage = std::move(storage_);
}

int64_t RegexMachine::StepsUsed() const { return stepsDone_ + (chunk_ - counter_); }

int64_t RegexMachine::Poll(int64_t counter) {
    stepsDone_ += chunk_ - counter;
    if (stepsDone_ >= limits_.maxSteps) throw RegexMatchTimeoutException(RegexMatchTimeoutException::Reason::Steps);
    if (limits_.shouldStop != nullptr && limits_.shouldStop(limits_.context))
        throw RegexMatchTimeoutException(RegexMatchTimeoutException::Reason::Stopped);
    chunk_ = std::min<int64_t>(RegexLimits::PollSteps, limits_.maxSteps - stepsDone_);
    counter_ = chunk_;
    return chunk_;
}

int32_t* RegexMachine::Grow(std::vector<int32_t>& stack, int32_t used, int32_t needed) {
    const int64_t limit = std::max<int64_t>(limits_.maxStackSlots, 64);
    if (static_cast<int64_t>(used) + needed > limit)
        throw RegexMatchTimeoutException(RegexMatchTimeoutException::Reason::Memory);
    const int64_t size = std::min<int64_t>(limit, static_cast<int64_t>(stack.size()) * 2 + needed);
    stack.resize(static_cast<size_t>(size));
    return stack.data();
}

void RegexMachine::LogPush(int32_t group) {
    std::vector<int32_t>& log = storage_->captureLog;
    if (static_cast<size_t>(logTop_) >= log.size()) Grow(log, logTop_, 1);
    log[static_cast<size_t>(logTop_++)] = group;
}

void RegexMachine::AppendPair(int32_t group, int32_t index, int32_t length) {
    std::vector<int32_t>& pairs = storage_->captures[static_cast<size_t>(group)];
    int32_t& count = storage_->captureCounts[static_cast<size_t>(group)];
    const size_t slot = static_cast<size_t>(count) * 2;
    if (pairs.size() < slot + 2) pairs.resize(std::max(slot + 2, pairs.size() * 2));
    pairs[slot] = index;
    pairs[slot + 1] = length;
    ++count;
}

void RegexMachine::Capture(int32_t group, int32_t from, int32_t to) {
    if (to < from) std::swap(from, to);
    LogPush(group);
    AppendPair(group, from, to - from);
}

void RegexMachine::Balance(int32_t group, int32_t balanced, int32_t from, int32_t to) {
    if (to < from) std::swap(from, to);
    const int32_t start2 = MatchIndex(balanced);
    const int32_t end2 = start2 + MatchLength(balanced);
    // The new capture gets the stretch between or inside the two intervals.
    if (from >= end2) {
        to = from;
        from = end2;
    } else if (to <= start2) {
        from = start2;
    } else {
        if (to > end2) to = end2;
        if (start2 > from) from = start2;
    }

    LogPush(balanced);
    balancing_ = true;
    std::vector<int32_t>& pairs = storage_->captures[static_cast<size_t>(balanced)];
    const int32_t count = storage_->captureCounts[static_cast<size_t>(balanced)];
    int32_t target = count * 2 - 2;
    if (pairs[static_cast<size_t>(target)] < 0) target = -3 - pairs[static_cast<size_t>(target)];
    target -= 2;
    if (target >= 0 && pairs[static_cast<size_t>(target)] < 0) {
        const int32_t index = pairs[static_cast<size_t>(target)];
        const int32_t length = pairs[static_cast<size_t>(target) + 1];
        AppendPair(balanced, index, length);
    } else {
        AppendPair(balanced, -3 - target, -4 - target);
    }

    if (group != -1) {
        LogPush(group);
        AppendPair(group, from, to - from);
    }
}

void RegexMachine::Uncapture() {
    const int32_t group = storage_->captureLog[static_cast<size_t>(--logTop_)];
    --storage_->captureCounts[static_cast<size_t>(group)];
}

void RegexMachine::UncaptureTo(int32_t depth) {
    while (logTop_ > depth) Uncapture();
}

void RegexMachine::TidyCaptures() {
    if (!balancing_) return;
    RegexMachineStorage& s = *storage_;
    for (int32_t group = 0; group < program_.groupCount; ++group) {
        int32_t& count = s.captureCounts[static_cast<size_t>(group)];
        if (count <= 1) continue;
        std::vector<int32_t>& pairs = s.captures[static_cast<size_t>(group)];
        const int32_t limit = count * 2;
        int32_t i = 0;
        while (i < limit && pairs[static_cast<size_t>(i)] >= 0) ++i;
        int32_t write = i;
        for (; i < limit; ++i) {
            const int32_t value = pairs[static_cast<size_t>(i)];
            if (value < 0) {
                --write;
            } else {
                if (write >= 0 && write != i) pairs[static_cast<size_t>(write)] = value;
                ++write;
            }
        }
        count = std::max(write, 0) / 2;
    }
    balancing_ = false;
}

bool RegexMachine::Run(int32_t start) {
    RegexMachineStorage& s = *storage_;
    const int32_t* const codes = program_.codes.data();
    const char16_t* const text = text_;
    const int32_t end = end_;
    const RegexSetLookup* const sets = program_.setLookups.data();
    const bool ecma = program_.ecma;

    int32_t* bt = s.backtrack.data();
    int32_t btTop = 0;
    int32_t btCap = static_cast<int32_t>(s.backtrack.size());
    int32_t* gs = s.groupStack.data();
    int32_t gsTop = 0;
    int32_t gsCap = static_cast<int32_t>(s.groupStack.size());
    logTop_ = 0;

    int32_t pos = start;
    int32_t ip = 0;
    // Every program begins with OnFailJump and the PushMark of group 0: set
    // up their entries directly. Backtracking down to them means the attempt
    // failed (all captures undone), which is where their own actions lead.
    bool headShortcut = false;
    if (program_.codes.size() > 3 && codes[0] == RegexOp::OnFailJump && codes[2] == RegexOp::PushMark) {
        bt[0] = start;
        bt[1] = 0;
        bt[2] = 2;
        btTop = 3;
        gs[0] = start;
        gsTop = 1;
        ip = 3;
        headShortcut = true;
    }
    int32_t word = 0;
    int32_t e = 0;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    int32_t n = 0;
    int64_t steps = counter_;

// Pushes onto the backtrack stack end with the op position.
#define RX_BT_ENSURE(k)                                   \
    if (btCap - btTop < (k)) {                            \
        bt = Grow(s.backtrack, btTop, (k));               \
        btCap = static_cast<int32_t>(s.backtrack.size()); \
    }
#define RX_B0()      \
    RX_BT_ENSURE(1); \
    bt[btTop++] = ip;
#define RX_B1(x)       \
    RX_BT_ENSURE(2);   \
    bt[btTop++] = (x); \
    bt[btTop++] = ip;
#define RX_B2(x, y)    \
    RX_BT_ENSURE(3);   \
    bt[btTop++] = (x); \
    bt[btTop++] = (y); \
    bt[btTop++] = ip;
#define RX_B3(x, y, z) \
    RX_BT_ENSURE(4);   \
    bt[btTop++] = (x); \
    bt[btTop++] = (y); \
    bt[btTop++] = (z); \
    bt[btTop++] = ip;
#define RX_SECOND1(x)  \
    RX_BT_ENSURE(2);   \
    bt[btTop++] = (x); \
    bt[btTop++] = -ip;
#define RX_SECOND2(x, y) \
    RX_BT_ENSURE(3);     \
    bt[btTop++] = (x);   \
    bt[btTop++] = (y);   \
    bt[btTop++] = -ip;
#define RX_GS_ENSURE(k)                                    \
    if (gsCap - gsTop < (k)) {                             \
        gs = Grow(s.groupStack, gsTop, (k));               \
        gsCap = static_cast<int32_t>(s.groupStack.size()); \
    }
#define RX_G1(x)     \
    RX_GS_ENSURE(1); \
    gs[gsTop++] = (x);
#define RX_G2(x, y)    \
    RX_GS_ENSURE(2);   \
    gs[gsTop++] = (x); \
    gs[gsTop++] = (y);
#define RX_STEP()            \
    if (--steps < 0) {       \
        counter_ = steps;    \
        steps = Poll(steps); \
    }
#define RX_FAIL goto Backtrack
#define RX_STEP_OF(word) (((word)&RegexOp::BackwardBit) != 0 ? -1 : 1)

    for (;;) {
        RX_STEP();
        word = codes[ip];
        switch (word & RegexMachineDetail::OpMask) {
        case RegexOp::CharRepeat:
            n = codes[ip + 2];
            steps -= n;
            if (!RegexMachineDetail::RepeatUnits<RegexMachineDetail::UnitTest::Char>(text, pos, end, n, word,
                                                                                     codes[ip + 1], sets))
                RX_FAIL;
            ip += 3;
            continue;
        case RegexOp::NotCharRepeat:
            n = codes[ip + 2];
            steps -= n;
            if (!RegexMachineDetail::RepeatUnits<RegexMachineDetail::UnitTest::NotChar>(text, pos, end, n, word,
                                                                                        codes[ip + 1], sets))
                RX_FAIL;
            ip += 3;
            continue;
        case RegexOp::SetRepeat:
            n = codes[ip + 2];
            steps -= n;
            if (!RegexMachineDetail::RepeatUnits<RegexMachineDetail::UnitTest::Set>(text, pos, end, n, word,
                                                                                    codes[ip + 1], sets))
                RX_FAIL;
            ip += 3;
            continue;
        case RegexOp::CharLoop:
        case RegexOp::NotCharLoop:
        case RegexOp::SetLoop: {
            const int32_t op = word & RegexMachineDetail::OpMask;
            if (op == RegexOp::CharLoop)
                c = RegexMachineDetail::ScanUnits<RegexMachineDetail::UnitTest::Char>(text, pos, end, codes[ip + 2],
                                                                                      word, codes[ip + 1], sets);
            else if (op == RegexOp::NotCharLoop)
                c = RegexMachineDetail::ScanUnits<RegexMachineDetail::UnitTest::NotChar>(text, pos, end, codes[ip + 2],
                                                                                         word, codes[ip + 1], sets);
            else
                c = RegexMachineDetail::ScanUnits<RegexMachineDetail::UnitTest::Set>(text, pos, end, codes[ip + 2],
                                                                                     word, codes[ip + 1], sets);
            steps -= c;
            if (c > 0) {
                RX_B2(c - 1, pos - RX_STEP_OF(word));
            }
            ip += 3;
            continue;
        }
        case RegexOp::CharLazy:
        case RegexOp::NotCharLazy:
        case RegexOp::SetLazy:
            c = std::min(codes[ip + 2], (word & RegexOp::BackwardBit) != 0 ? pos : end - pos);
            if (c > 0) {
                RX_B2(c - 1, pos);
            }
            ip += 3;
            continue;
        case RegexOp::Char:
            if ((word & RegexOp::BackwardBit) == 0) {
                if (pos >= end) RX_FAIL;
                a = text[pos++];
            } else {
                if (pos <= 0) RX_FAIL;
                a = text[--pos];
            }
            if ((word & RegexOp::FoldCaseBit) != 0) a = RegexFoldCase(static_cast<char16_t>(a));
            if (a != codes[ip + 1]) RX_FAIL;
            ip += 2;
            continue;
        case RegexOp::NotChar:
            if ((word & RegexOp::BackwardBit) == 0) {
                if (pos >= end) RX_FAIL;
                a = text[pos++];
            } else {
                if (pos <= 0) RX_FAIL;
                a = text[--pos];
            }
            if ((word & RegexOp::FoldCaseBit) != 0) a = RegexFoldCase(static_cast<char16_t>(a));
            if (a == codes[ip + 1]) RX_FAIL;
            ip += 2;
            continue;
        case RegexOp::Set:
            if ((word & RegexOp::BackwardBit) == 0) {
                if (pos >= end) RX_FAIL;
                a = text[pos++];
            } else {
                if (pos <= 0) RX_FAIL;
                a = text[--pos];
            }
            if ((word & RegexOp::FoldCaseBit) != 0) a = RegexFoldCase(static_cast<char16_t>(a));
            if (!sets[codes[ip + 1]].Contains(static_cast<char16_t>(a))) RX_FAIL;
            ip += 2;
            continue;
        case RegexOp::Literal: {
            const std::u16string& literal = program_.strings[static_cast<size_t>(codes[ip + 1])];
            n = static_cast<int32_t>(literal.size());
            steps -= n;
            const bool fold = (word & RegexOp::FoldCaseBit) != 0;
            if ((word & RegexOp::BackwardBit) == 0) {
                if (end - pos < n || !RegexMachineDetail::LiteralEqual(text + pos, literal, fold)) RX_FAIL;
                pos += n;
            } else {
                if (pos < n || !RegexMachineDetail::LiteralEqual(text + pos - n, literal, fold)) RX_FAIL;
                pos -= n;
            }
            ip += 2;
            continue;
        }
        case RegexOp::BackReference:
            a = codes[ip + 1];
            if (IsMatched(a)) {
                b = MatchIndex(a);
                n = MatchLength(a);
                steps -= n;
                const bool fold = (word & RegexOp::FoldCaseBit) != 0;
                if ((word & RegexOp::BackwardBit) == 0) {
                    if (end - pos < n || !RegexMachineDetail::UnitsEqual(text + pos, text + b, n, fold)) RX_FAIL;
                    pos += n;
                } else {
                    if (pos < n || !RegexMachineDetail::UnitsEqual(text + pos - n, text + b, n, fold)) RX_FAIL;
                    pos -= n;
                }
            } else if (!ecma) {
                RX_FAIL;
            }
            ip += 2;
            continue;
        case RegexOp::LineStart:
            if (pos > 0 && text[pos - 1] != u'\n') RX_FAIL;
            ip += 1;
            continue;
        case RegexOp::LineEnd:
            if (pos < end && text[pos] != u'\n') RX_FAIL;
            ip += 1;
            continue;
        case RegexOp::WordBoundary:
        case RegexOp::NonWordBoundary: {
            const bool before = pos > 0 && RegexIsWordChar(text[pos - 1]);
            const bool after = pos < end && RegexIsWordChar(text[pos]);
            if ((before != after) != ((word & RegexMachineDetail::OpMask) == RegexOp::WordBoundary)) RX_FAIL;
            ip += 1;
            continue;
        }
        case RegexOp::EcmaWordBoundary:
        case RegexOp::EcmaNonWordBoundary: {
            const bool before = pos > 0 && RegexIsEcmaWordChar(text[pos - 1]);
            const bool after = pos < end && RegexIsEcmaWordChar(text[pos]);
            if ((before != after) != ((word & RegexMachineDetail::OpMask) == RegexOp::EcmaWordBoundary)) RX_FAIL;
            ip += 1;
            continue;
        }
        case RegexOp::TextStart:
            if (pos > 0) RX_FAIL;
            ip += 1;
            continue;
        case RegexOp::ScanStart:
            if (pos != scanStart_) RX_FAIL;
            ip += 1;
            continue;
        case RegexOp::TextEndNewline:
            if (end - pos > 1 || (end - pos == 1 && text[pos] != u'\n')) RX_FAIL;
            ip += 1;
            continue;
        case RegexOp::TextEnd:
            if (pos < end) RX_FAIL;
            ip += 1;
            continue;
        case RegexOp::Fail: RX_FAIL;
        case RegexOp::OnFailJump:
            RX_B1(pos);
            ip += 2;
            continue;
        case RegexOp::LoopEndGreedy:
            a = gs[--gsTop];
            if (pos != a) {
                RX_B2(a, pos);
                RX_G1(pos);
                ip = codes[ip + 1];
            } else {
                RX_SECOND1(a);
                ip += 2;
            }
            continue;
        case RegexOp::LoopEndLazy:
            a = gs[--gsTop];
            if (pos != a) {
                if (a != -1) {
                    RX_B2(a, pos);
                } else {
                    RX_B2(pos, pos);
                }
            } else {
                RX_G1(a);
                RX_SECOND1(a);
            }
            ip += 2;
            continue;
        case RegexOp::CounterInitNull:
            RX_G2(-1, codes[ip + 1]);
            RX_B0();
            ip += 2;
            continue;
        case RegexOp::CounterInit:
            RX_G2(pos, codes[ip + 1]);
            RX_B0();
            ip += 2;
            continue;
        case RegexOp::CountedLoopEndGreedy:
            gsTop -= 2;
            a = gs[gsTop];
            c = gs[gsTop + 1];
            if (c >= codes[ip + 2] || (pos == a && c >= 0)) {
                RX_SECOND2(a, c);
                ip += 3;
            } else {
                RX_B1(a);
                RX_G2(pos, c + 1);
                ip = codes[ip + 1];
            }
            continue;
        case RegexOp::CountedLoopEndLazy:
            gsTop -= 2;
            a = gs[gsTop];
            c = gs[gsTop + 1];
            if (c < 0) {
                RX_SECOND1(a);
                RX_G2(pos, c + 1);
                ip = codes[ip + 1];
            } else {
                RX_B3(a, c, pos);
                ip += 3;
            }
            continue;
        case RegexOp::PushNullMark:
            RX_G1(-1);
            RX_B0();
            ip += 1;
            continue;
        case RegexOp::PushMark:
            RX_G1(pos);
            RX_B0();
            ip += 1;
            continue;
        case RegexOp::CaptureEnd:
            a = codes[ip + 1];
            b = codes[ip + 2];
            if (b != -1 && !IsMatched(b)) RX_FAIL;
            c = gs[--gsTop];
            if (b == -1) {
                if (a != -1) Capture(a, c, pos);
            } else {
                Balance(a, b, c, pos);
            }
            RX_B1(c);
            ip += 3;
            continue;
        case RegexOp::PopMark:
            a = gs[--gsTop];
            RX_B1(a);
            pos = a;
            ip += 1;
            continue;
        case RegexOp::SaveState:
            RX_G2(btTop, logTop_);
            RX_B0();
            ip += 1;
            continue;
        case RegexOp::RestoreStateAndFail:
            gsTop -= 2;
            btTop = gs[gsTop];
            UncaptureTo(gs[gsTop + 1]);
            RX_FAIL;
        case RegexOp::CommitState:
            gsTop -= 2;
            btTop = gs[gsTop];
            a = gs[gsTop + 1];
            RX_B1(a);
            ip += 1;
            continue;
        case RegexOp::IfCaptured:
            if (!IsMatched(codes[ip + 1])) RX_FAIL;
            ip += 2;
            continue;
        case RegexOp::Jump: ip = codes[ip + 1]; continue;
        case RegexOp::Stop: counter_ = steps; return IsMatched(0);
        default: throw InvalidOperationException("Unknown regular expression operation.");
        }

    Backtrack:
        RX_STEP();
        if (btTop <= 3 && headShortcut) {
            counter_ = steps;
            return false;
        }
        e = bt[--btTop];
        if (e >= 0) {
            ip = e;
            word = codes[ip];
            switch (word & RegexMachineDetail::OpMask) {
            case RegexOp::CharLoop:
            case RegexOp::NotCharLoop:
            case RegexOp::SetLoop:
                btTop -= 2;
                c = bt[btTop];
                pos = bt[btTop + 1];
                if ((word & RegexOp::BackwardBit) == 0) {
                    // Giving back to a position where the next unit test
                    // fails at once is pointless: skip to the first position
                    // where it can pass.
                    const RegexMachineDetail::FollowTest follow(codes, ip + 3, program_.strings);
                    if (follow.kind != RegexMachineDetail::FollowTest::None) {
                        while (!follow.Passes(text, pos, end, sets)) {
                            if (c == 0) RX_FAIL;
                            --c;
                            --pos;
                            --steps;
                        }
                    }
                }
                if (c > 0) {
                    RX_B2(c - 1, pos - RX_STEP_OF(word));
                }
                ip += 3;
                continue;
            case RegexOp::CharLazy:
            case RegexOp::NotCharLazy:
            case RegexOp::SetLazy: {
                btTop -= 2;
                c = bt[btTop];
                pos = bt[btTop + 1];
                const int32_t at = pos;
                if ((word & RegexOp::BackwardBit) == 0)
                    a = text[pos++];
                else
                    a = text[--pos];
                if ((word & RegexOp::FoldCaseBit) != 0) a = RegexFoldCase(static_cast<char16_t>(a));
                const int32_t op = word & RegexMachineDetail::OpMask;
                bool passes;
                if (op == RegexOp::CharLazy)
                    passes = a == codes[ip + 1];
                else if (op == RegexOp::NotCharLazy)
                    passes = a != codes[ip + 1];
                else
                    passes = sets[codes[ip + 1]].Contains(static_cast<char16_t>(a));
                if (!passes) RX_FAIL;
                if ((word & RegexOp::BackwardBit) == 0) {
                    // Taking one more unit while the next op would fail at
                    // once is what backtracking would do anyway.
                    const RegexMachineDetail::FollowTest follow(codes, ip + 3, program_.strings);
                    if (follow.kind != RegexMachineDetail::FollowTest::None) {
                        while (!follow.Passes(text, pos, end, sets)) {
                            if (c == 0) RX_FAIL;
                            a = text[pos];
                            if ((word & RegexOp::FoldCaseBit) != 0) a = RegexFoldCase(static_cast<char16_t>(a));
                            if (op == RegexOp::CharLazy)
                                passes = a == codes[ip + 1];
                            else if (op == RegexOp::NotCharLazy)
                                passes = a != codes[ip + 1];
                            else
                                passes = sets[codes[ip + 1]].Contains(static_cast<char16_t>(a));
                            if (!passes) RX_FAIL;
                            ++pos;
                            --c;
                            --steps;
                        }
                    }
                    if (c > 0) {
                        RX_B2(c - 1, pos);
                    }
                    ip += 3;
                    continue;
                }
                if (c > 0) {
                    RX_B2(c - 1, at + RX_STEP_OF(word));
                }
                ip += 3;
                continue;
            }
            case RegexOp::OnFailJump:
                pos = bt[--btTop];
                ip = codes[ip + 1];
                continue;
            case RegexOp::LoopEndGreedy:
                btTop -= 2;
                a = bt[btTop];
                pos = bt[btTop + 1];
                --gsTop;
                RX_SECOND1(a);
                ip += 2;
                continue;
            case RegexOp::LoopEndLazy:
                btTop -= 2;
                a = bt[btTop];
                b = bt[btTop + 1];
                RX_SECOND1(a);
                RX_G1(b);
                pos = b;
                ip = codes[ip + 1];
                continue;
            case RegexOp::CounterInitNull:
            case RegexOp::CounterInit: gsTop -= 2; RX_FAIL;
            case RegexOp::CountedLoopEndGreedy:
                a = bt[--btTop];
                gsTop -= 2;
                b = gs[gsTop];
                c = gs[gsTop + 1];
                if (c > 0) {
                    pos = b;
                    RX_SECOND2(a, c - 1);
                    ip += 3;
                    continue;
                }
                RX_G2(a, c - 1);
                RX_FAIL;
            case RegexOp::CountedLoopEndLazy:
                btTop -= 3;
                a = bt[btTop];
                c = bt[btTop + 1];
                b = bt[btTop + 2];
                if (c < codes[ip + 2] && b != a) {
                    pos = b;
                    RX_G2(b, c + 1);
                    RX_SECOND1(a);
                    ip = codes[ip + 1];
                    continue;
                }
                RX_G2(a, c);
                RX_FAIL;
            case RegexOp::PushNullMark:
            case RegexOp::PushMark: --gsTop; RX_FAIL;
            case RegexOp::CaptureEnd:
                a = bt[--btTop];
                RX_G1(a);
                if (codes[ip + 1] != -1 || codes[ip + 2] != -1) Uncapture();
                if (codes[ip + 1] != -1 && codes[ip + 2] != -1) Uncapture();
                RX_FAIL;
            case RegexOp::PopMark:
                a = bt[--btTop];
                RX_G1(a);
                RX_FAIL;
            case RegexOp::SaveState: gsTop -= 2; RX_FAIL;
            case RegexOp::CommitState: UncaptureTo(bt[--btTop]); RX_FAIL;
            default: throw InvalidOperationException("Unknown regular expression operation.");
            }
        } else {
            ip = -e;
            word = codes[ip];
            switch (word & RegexMachineDetail::OpMask) {
            case RegexOp::LoopEndGreedy:
                a = bt[--btTop];
                RX_G1(a);
                RX_FAIL;
            case RegexOp::LoopEndLazy:
                a = bt[--btTop];
                gs[gsTop - 1] = a;
                RX_FAIL;
            case RegexOp::CountedLoopEndGreedy:
                btTop -= 2;
                a = bt[btTop];
                c = bt[btTop + 1];
                RX_G2(a, c);
                RX_FAIL;
            case RegexOp::CountedLoopEndLazy:
                a = bt[--btTop];
                c = gs[gsTop - 1];
                gs[gsTop - 2] = a;
                gs[gsTop - 1] = c - 1;
                RX_FAIL;
            default: throw InvalidOperationException("Unknown regular expression operation.");
            }
        }
    }

#undef RX_BT_ENSURE
#undef RX_B0
#undef RX_B1
#undef RX_B2
#undef RX_B3
#undef RX_SECOND1
#undef RX_SECOND2
#undef RX_GS_ENSURE
#undef RX_G1
#undef RX_G2
#undef RX_STEP
#undef RX_FAIL
#undef RX_STEP_OF
}

}  // namespace Veltrane::DotNet
