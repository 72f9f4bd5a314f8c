// The compiled form of a regular expression: a flat vector of op words and
// operands with its string, class and group tables.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/RegexCharClass.h"

namespace Veltrane::DotNet {

struct RegexOp {
    enum : int32_t {
        CharRepeat = 0,
        NotCharRepeat = 1,
        SetRepeat = 2,
        CharLoop = 3,
        NotCharLoop = 4,
        SetLoop = 5,
        CharLazy = 6,
        NotCharLazy = 7,
        SetLazy = 8,
        Char = 9,
        NotChar = 10,
        Set = 11,
        Literal = 12,
        BackReference = 13,
        LineStart = 14,
        LineEnd = 15,
        WordBoundary = 16,
        NonWordBoundary = 17,
        TextStart = 18,
        ScanStart = 19,
        TextEndNewline = 20,
        TextEnd = 21,
        Fail = 22,
        OnFailJump = 23,
        LoopEndGreedy = 24,
        LoopEndLazy = 25,
        CounterInitNull = 26,
        CounterInit = 27,
        CountedLoopEndGreedy = 28,
        CountedLoopEndLazy = 29,
        PushNullMark = 30,
        PushMark = 31,
        CaptureEnd = 32,
        PopMark = 33,
        SaveState = 34,
        RestoreStateAndFail = 35,
        CommitState = 36,
        IfCaptured = 37,
        Jump = 38,
        Stop = 40,
        EcmaWordBoundary = 41,
        EcmaNonWordBoundary = 42,

        // Modifier bits of an op word.
        BackwardBit = 0x40,
        BacktrackBit = 0x80,
        BacktrackSecondBit = 0x100,
        FoldCaseBit = 0x200,
    };
};

// Facts about where a match can begin, used by the search loop to skip start
// positions at which the program could only fail. Forward programs only.
struct RegexSearchHints {
    enum class Anchor : uint8_t { None, TextStart, ScanStart, LineStart };
    struct Atom {
        enum class Kind : uint8_t { Char, NotChar, Set };
        Kind kind;
        bool fold;
        char16_t ch;
        std::shared_ptr<CharClass> klass;
    };

    Anchor anchor = Anchor::None;
    // A match must begin with a unit the atoms accept.
    bool hasFirstUnit = false;
    // When 1 to 4: the exact units a match may begin with.
    int32_t exactCount = 0;
    char16_t exact[4] = {0, 0, 0, 0};
    uint64_t low[4] = {0, 0, 0, 0};
    // Text every match begins with (compared exactly), when known.
    std::u16string prefix;
    std::vector<Atom> atoms;

    bool AcceptsHigh(char16_t c) const;
    bool Accepts(char16_t c) const {
        if (c < 256) return (low[c >> 6] >> (c & 63)) & 1;
        return AcceptsHigh(c);
    }
};

struct RegexProgram {
    std::vector<int32_t> codes;
    std::vector<std::u16string> strings;
    std::vector<std::shared_ptr<CharClass>> sets;
    bool backward = false;
    bool ecma = false;
    // Every group number, ascending; the position in this list is the
    // group's dense index, which operands use.
    std::vector<int32_t> groupList;
    std::map<int32_t, int32_t> groupMap;
    int32_t groupCount = 0;

    // Matching aids built beside the program: one lookup per entry of sets,
    // and the start-position hints.
    std::vector<RegexSetLookup> setLookups;
    RegexSearchHints hints;
};

}  // namespace Veltrane::DotNet
