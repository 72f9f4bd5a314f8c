// Syntax tree of a regular expression, as the pattern parser builds it and the
// emitter reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane::DotNet {

class CharClass;

// Kinds 3 to 22 share their numbers with the op codes they become.
enum class RegexNodeKind : int32_t {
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
    Empty = 23,
    Alternation = 24,
    Sequence = 25,
    GreedyLoop = 26,
    LazyLoop = 27,
    CaptureGroup = 28,
    PlainGroup = 29,
    PositiveLook = 30,
    NegativeLook = 31,
    AtomicGroup = 32,
    IfCaptured = 33,
    IfMatches = 34,
    EcmaWordBoundary = 41,
    EcmaNonWordBoundary = 42,
};

struct RegexSyntaxNode {
    RegexNodeKind kind = RegexNodeKind::Empty;
    // Option word in force where the node was made.
    int32_t options = 0;
    char16_t ch = 0;
    std::u16string text;
    std::shared_ptr<CharClass> charClass;
    // Loop bounds (2147483647 = unbounded); group numbers of references,
    // conditionals and capture groups (-1 where absent).
    int32_t m = 0;
    int32_t n = 0;
    std::vector<RegexSyntaxNode*> children;
    // Parser only: chains the saved state of enclosing groups.
    RegexSyntaxNode* link = nullptr;
};

}  // namespace Veltrane::DotNet
