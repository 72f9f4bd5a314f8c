// Compiles a pattern and searches an input with it. Input layout: one byte of
// options, the pattern (UTF-8) up to the first NUL byte, then the text
// (UTF-8). Every reported group must lie inside the text and hold its text,
// and skipping hopeless start positions must not change what is found.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Exception.h"
#include "base/Regex.h"
#include "base/TextEncoding.h"

namespace {

using namespace Veltrane::DotNet;

void RegexFuzzCheck(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "regex fuzz: %s\n", what);
        std::abort();
    }
}

void RegexFuzzCheckGroup(const RegexGroup& group, const std::u16string& text) {
    if (!group.success) return;
    RegexFuzzCheck(group.index >= 0 && group.length >= 0, "negative group bounds");
    RegexFuzzCheck(static_cast<size_t>(group.index) + static_cast<size_t>(group.length) <= text.size(),
                   "group outside the text");
    RegexFuzzCheck(text.compare(static_cast<size_t>(group.index), static_cast<size_t>(group.length), group.value) == 0,
                   "group value differs from its stretch");
}

// Returns the match, or null when the search hit its limits.
std::shared_ptr<RegexMatch> RegexFuzzSearch(const Regex& regex, const std::u16string& text, int32_t startat) {
    RegexLimits limits;
    limits.maxSteps = 200000;
    limits.maxStackSlots = 1 << 18;
    try {
        return regex.Match(text, startat, limits);
    } catch (const RegexMatchTimeoutException&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const uint8_t optionByte = data[0];
    int options = optionByte & 0x7F;
    if ((optionByte & 0x80) != 0) options = RegexFlag::EcmaMode | 0x200 | (optionByte & 0x0B);
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t restSize = size - 1;
    const void* nul = std::memchr(rest, 0, restSize);
    const size_t patternSize = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - rest) : restSize;
    const std::u16string pattern = Veltrane::TextEncoding::Utf8ToUtf16(rest, patternSize);
    const std::u16string text =
        nul != nullptr ? Veltrane::TextEncoding::Utf8ToUtf16(rest + patternSize + 1, restSize - patternSize - 1)
                       : std::u16string(u"abc aab\nxyz 123 ABC");

    std::unique_ptr<Regex> regex;
    try {
        regex = std::make_unique<Regex>(pattern, options);
    } catch (const Veltrane::ArgumentException&) {
        return 0;
    }

    // The same pattern behind an always-empty prefix whose back reference
    // hides every start-position hint.
    std::unique_ptr<Regex> plain;
    if ((options & RegexFlag::Backward) == 0) {
        try {
            plain = std::make_unique<Regex>(u"(?:\\k<0>)?(?:" + pattern + u")", options);
        } catch (const Veltrane::ArgumentException&) {}
    }

    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t starts[] = {(options & RegexFlag::Backward) != 0 ? length : 0, length / 2};
    for (int32_t startat : starts) {
        std::shared_ptr<RegexMatch> match = RegexFuzzSearch(*regex, text, startat);
        if (!match) continue;
        if (!match->success) {
            RegexFuzzCheck(match->groups.empty() && match->groupCount == 0, "failed search with groups");
        } else {
            RegexFuzzCheckGroup(match->GroupAt(0), text);
            RegexFuzzCheck(match->GroupAt(0).index == match->index && match->GroupAt(0).length == match->length,
                           "group 0 differs from the match");
            for (const RegexGroup& group : match->groups) RegexFuzzCheckGroup(group, text);
        }
        if (plain) {
            std::shared_ptr<RegexMatch> other = RegexFuzzSearch(*plain, text, startat);
            if (other) {
                RegexFuzzCheck(other->success == match->success, "start hints changed whether a match was found");
                RegexFuzzCheck(other->index == match->index && other->length == match->length,
                               "start hints changed the match");
            }
        }
    }
    return 0;
}
