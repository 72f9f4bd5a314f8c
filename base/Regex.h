// The program's own regular-expression engine: a pattern compiled once, then
// searched any number of times, from any number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/RegexFlags.h"
#include "base/RegexLimits.h"

namespace Veltrane::DotNet {

struct RegexProgram;

struct RegexGroup {
    bool success = false;
    int32_t index = 0;
    int32_t length = 0;
    std::u16string value;
};

class RegexMatch {
public:
    bool success = false;
    int32_t index = 0;
    int32_t length = 0;
    std::u16string value;
    // Distinct group numbers of the pattern, group 0 included.
    int32_t groupCount = 0;
    // Indexed by group number (size: highest number plus one). When the
    // numbers are too sparse for that (a pattern naming a group 100000, say),
    // groups holds one entry per group in ascending order and groupNumbers
    // gives their numbers; GroupAt hides the difference.
    std::vector<RegexGroup> groups;
    std::vector<int32_t> groupNumbers;

    // The group with that number, or a shared unmatched record.
    const RegexGroup& GroupAt(int32_t number) const;
};

class Regex {
public:
    // Throws ArgumentOutOfRangeException "options" for a bad option word and
    // ArgumentException "parsing \"<pattern>\" - <reason>" for a bad pattern.
    Regex(std::u16string_view pattern, RegexFlags options);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // First match at or after startat (before it, searching Backward), under
    // the limits of RegexLimitsScope::Current(). Never null. Throws
    // ArgumentOutOfRangeException "startat" when startat is outside 0 to the
    // input's length, and RegexMatchTimeoutException at a limit.
    std::shared_ptr<RegexMatch> Match(std::u16string_view input, int32_t startat) const;
    std::shared_ptr<RegexMatch> Match(std::u16string_view input, int32_t startat, const RegexLimits& limits) const;

    const RegexProgram& Program() const { return *program_; }

    // Longest pattern and input the engine takes, in code units.
    static constexpr size_t MaxPatternLength = 1 << 26;
    static constexpr size_t MaxInputLength = 0x7FFFFFFF;

private:
    std::unique_ptr<RegexProgram> program_;
};

}  // namespace Veltrane::DotNet
