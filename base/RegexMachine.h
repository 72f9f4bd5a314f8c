// Backtracking interpreter of a regular-expression program over UTF-16 text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/RegexLimits.h"
#include "base/RegexProgram.h"

namespace Veltrane::DotNet {

// Stacks and capture arrays of one machine; kept per thread between searches
// so that short searches do not allocate them again.
struct RegexMachineStorage {
    std::vector<int32_t> backtrack;
    std::vector<int32_t> groupStack;
    std::vector<int32_t> captureLog;
    std::vector<int32_t> captureCounts;
    std::vector<std::vector<int32_t>> captures;
};

class RegexMachine {
public:
    RegexMachine(const RegexProgram& program, std::u16string_view input, int32_t scanStart, const RegexLimits& limits);
    ~RegexMachine();
    RegexMachine(const RegexMachine&) = delete;
    RegexMachine& operator=(const RegexMachine&) = delete;

    // One attempt from the given position, with empty stacks; true when
    // group 0 was captured. Throws RegexMatchTimeoutException at a limit.
    bool Run(int32_t start);
    // Removes the reference pairs that balancing groups left.
    void TidyCaptures();

    // A group is matched when it holds a capture whose length is not the
    // -2 of a group balanced down to nothing. Negative slots refer to the
    // slot -3 - value of the same array (left by balancing).
    bool IsMatched(int32_t group) const {
        if (group < 0 || group >= program_.groupCount) return false;
        const int32_t count = storage_->captureCounts[static_cast<size_t>(group)];
        return count > 0 && storage_->captures[static_cast<size_t>(group)][static_cast<size_t>(count) * 2 - 1] != -2;
    }
    int32_t MatchIndex(int32_t group) const { return LastSlot(group, 2); }
    int32_t MatchLength(int32_t group) const { return LastSlot(group, 1); }
    int64_t StepsUsed() const;

private:
    int32_t LastSlot(int32_t group, int32_t back) const {
        const std::vector<int32_t>& pairs = storage_->captures[static_cast<size_t>(group)];
        const int32_t count = storage_->captureCounts[static_cast<size_t>(group)];
        const int32_t value = pairs[static_cast<size_t>(count) * 2 - static_cast<size_t>(back)];
        return value >= 0 ? value : pairs[static_cast<size_t>(-3 - value)];
    }
    int64_t Poll(int64_t counter);
    int32_t* Grow(std::vector<int32_t>& stack, int32_t used, int32_t needed);
    void LogPush(int32_t group);
    void AppendPair(int32_t group, int32_t index, int32_t length);
    void Capture(int32_t group, int32_t from, int32_t to);
    void Balance(int32_t group, int32_t balanced, int32_t from, int32_t to);
    void Uncapture();
    void UncaptureTo(int32_t depth);

    const RegexProgram& program_;
    const char16_t* text_;
    int32_t end_;
    int32_t scanStart_;
    const RegexLimits& limits_;
    std::unique_ptr<RegexMachineStorage> storage_;
    int32_t logTop_ = 0;
    bool balancing_ = false;
    // Step accounting: the counter runs down from chunk_ to the next poll.
    int64_t stepsDone_ = 0;
    int64_t chunk_ = 0;
    int64_t counter_ = 0;
};

}  // namespace Veltrane::DotNet
