#include "base/Regex.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Exception.h"
#include "base/RegexEmitter.h"
#include "base/RegexMachine.h"
#include "base/RegexPatternParser.h"
#include "base/RegexProgram.h"

namespace Veltrane::DotNet {

namespace RegexSearchDetail {

// First position in [from, end) holding one of the given units, or end.
int32_t FindExactUnit(const char16_t* text, int32_t from, int32_t end, const char16_t* units, int32_t count) {
    int32_t i = from;
#if defined(__SSE2__)
    const __m128i u0 = _mm_set1_epi16(static_cast<short>(units[0]));
    const __m128i u1 = _mm_set1_epi16(static_cast<short>(units[count > 1 ? 1 : 0]));
    const __m128i u2 = _mm_set1_epi16(static_cast<short>(units[count > 2 ? 2 : 0]));
    const __m128i u3 = _mm_set1_epi16(static_cast<short>(units[count > 3 ? 3 : 0]));
    for (; i + 8 <= end; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i hits = _mm_cmpeq_epi16(block, u0);
        if (count > 1) hits = _mm_or_si128(hits, _mm_cmpeq_epi16(block, u1));
        if (count > 2) hits = _mm_or_si128(hits, _mm_cmpeq_epi16(block, u2));
        if (count > 3) hits = _mm_or_si128(hits, _mm_cmpeq_epi16(block, u3));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    for (; i < end; ++i) {
        const char16_t unit = text[i];
        for (int32_t k = 0; k < count; ++k)
            if (unit == units[k]) return i;
    }
    return end;
}

// First position at or after from where a match may begin, or -1.
int32_t NextCandidate(const RegexSearchHints& hints, const char16_t* text, int32_t from, int32_t end) {
    const char16_t newline = u'\n';
    const size_t prefixLength = hints.prefix.size();
    for (;;) {
        if (hints.anchor == RegexSearchHints::Anchor::LineStart) {
            if (from > 0 && text[from - 1] != u'\n') {
                const int32_t at = FindExactUnit(text, from, end, &newline, 1);
                if (at >= end) return -1;
                from = at + 1;
            }
            if (!hints.hasFirstUnit) return from;
            if (from < end && hints.Accepts(text[from])) return from;
            if (from >= end) return -1;
            ++from;
            continue;
        }
        if (!hints.hasFirstUnit) return from;
        if (hints.exactCount > 0) {
            from = FindExactUnit(text, from, end, hints.exact, hints.exactCount);
        } else {
            while (from < end && !hints.Accepts(text[from])) ++from;
        }
        if (from >= end) return -1;
        if (prefixLength <= 1) return from;
        if (static_cast<size_t>(end - from) < prefixLength) return -1;
        if (std::memcmp(text + from, hints.prefix.data(), prefixLength * sizeof(char16_t)) == 0) return from;
        ++from;
    }
}

const RegexGroup unmatchedGroup{};

}  // namespace RegexSearchDetail

const RegexGroup& RegexMatch::GroupAt(int32_t number) const {
    if (groupNumbers.empty()) {
        if (number >= 0 && static_cast<size_t>(number) < groups.size()) return groups[static_cast<size_t>(number)];
        return RegexSearchDetail::unmatchedGroup;
    }
    auto found = std::lower_bound(groupNumbers.begin(), groupNumbers.end(), number);
    if (found == groupNumbers.end() || *found != number) return RegexSearchDetail::unmatchedGroup;
    return groups[static_cast<size_t>(found - groupNumbers.begin())];
}

Regex::Regex(std::u16string_view pattern, RegexFlags options) {
    if (static_cast<unsigned>(options) >= 1024) throw ArgumentOutOfRangeException("options");
    if ((options & RegexFlag::EcmaMode) != 0 && (options & 0x0F4) != 0) throw ArgumentOutOfRangeException("options");
    RegexPatternParser parser(pattern, options);
    if (pattern.size() > MaxPatternLength) parser.MakeParseError("Pattern is too long.");
    parser.CountCaptures();
    const RegexSyntaxNode* root = parser.ScanRegex();
    program_ = RegexEmitter::Emit(root, parser.CaptureMap(), options);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::shared_ptr<RegexMatch> Regex::Match(std::u16string_view input, int32_t startat) const {
    return Match(input, startat, RegexLimitsScope::Current());
}

std::shared_ptr<RegexMatch> Regex::Match(std::u16string_view input, int32_t startat, const RegexLimits& limits) const {
    if (input.size() > MaxInputLength) throw ArgumentOutOfRangeException("input");
    const int32_t length = static_cast<int32_t>(input.size());
    if (startat < 0 || startat > length) throw ArgumentOutOfRangeException("startat");

    const RegexProgram& program = *program_;
    auto result = std::make_shared<RegexMatch>();
    RegexMachine machine(program, input, startat, limits);
    const char16_t* text = input.data();
    bool found = false;

    if (program.backward) {
        for (int32_t start = startat;; --start) {
            if (machine.Run(start)) {
                found = true;
                break;
            }
            if (start == 0) break;
        }
    } else {
        const RegexSearchHints& hints = program.hints;
        if (hints.anchor == RegexSearchHints::Anchor::TextStart ||
            hints.anchor == RegexSearchHints::Anchor::ScanStart) {
            // Only one start position can match.
            const int32_t only = hints.anchor == RegexSearchHints::Anchor::TextStart ? 0 : startat;
            if (only == startat && (!hints.hasFirstUnit || (only < length && hints.Accepts(text[only]))))
                found = machine.Run(only);
        } else if (!hints.hasFirstUnit && hints.anchor == RegexSearchHints::Anchor::None) {
            for (int32_t start = startat;; ++start) {
                if (machine.Run(start)) {
                    found = true;
                    break;
                }
                if (start == length) break;
            }
        } else {
            // Positions that cannot begin a match are skipped; running the
            // program there would only fail.
            int32_t start = startat;
            while (start <= length) {
                start = RegexSearchDetail::NextCandidate(hints, text, start, length);
                if (start < 0) break;
                if (machine.Run(start)) {
                    found = true;
                    break;
                }
                ++start;
            }
        }
    }
    if (!found) return result;

    machine.TidyCaptures();
    const int32_t highest = program.groupList.back();
    const bool dense = highest < std::max(256, program.groupCount * 4);
    if (dense) {
        result->groups.resize(static_cast<size_t>(highest) + 1);
    } else {
        result->groups.resize(program.groupList.size());
        result->groupNumbers = program.groupList;
    }
    for (int32_t dense_index = 0; dense_index < program.groupCount; ++dense_index) {
        if (!machine.IsMatched(dense_index)) continue;
        const int32_t number = program.groupList[static_cast<size_t>(dense_index)];
        RegexGroup& group = result->groups[static_cast<size_t>(dense ? number : dense_index)];
        group.success = true;
        group.index = machine.MatchIndex(dense_index);
        group.length = machine.MatchLength(dense_index);
        group.value.assign(text + group.index, static_cast<size_t>(group.length));
    }
    const RegexGroup& whole = result->groups[0];
    result->success = whole.success;
    result->index = whole.index;
    result->length = whole.length;
    result->value = whole.value;
    result->groupCount = program.groupCount;
    return result;
}

}  // namespace Veltrane::DotNet
