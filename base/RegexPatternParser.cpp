#include "base/RegexPatternParser.h"

#include <algorithm>
#include <climits>

#include "base/Exception.h"
#include "base/RegexCharClass.h"
#include "base/RegexFlags.h"
#include "base/TextEncoding.h"

namespace Veltrane::DotNet {

namespace RegexParserDetail {

// Character kinds of the pattern language; only units up to '|' have one.
enum : uint8_t { Ordinary = 0, Blank = 1, Comment = 2, Special = 3, Quantifier = 4 };

constexpr uint8_t KindOf(char16_t c) {
    switch (c) {
    case u'\t':
    case u'\n':
    case u'\f':
    case u'\r':
    case u' ': return Blank;
    case u'#': return Comment;
    case u'$':
    case u'(':
    case u')':
    case u'.':
    case u'[':
    case u'\\':
    case u'^':
    case u'|': return Special;
    case u'*':
    case u'+':
    case u'?':
    case u'{': return Quantifier;
    default: return Ordinary;
    }
}

inline bool IsSpecialOrQuantifier(char16_t c) { return KindOf(c) >= Special; }
inline bool IsBlank(char16_t c) { return KindOf(c) == Blank; }

std::string Utf8Of(char16_t c) { return TextEncoding::Utf16ToUtf8(&c, 1); }

int32_t HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace RegexParserDetail

RegexPatternParser::RegexPatternParser(std::u16string_view pattern, int32_t options)
    : pattern_(pattern), options_(options), initialOptions_(options) {}

RegexPatternParser::~RegexPatternParser() = default;

void RegexPatternParser::MakeParseError(const std::string& message) const {
    throw ArgumentException("parsing \"" + TextEncoding::Utf16ToUtf8(pattern_) + "\" - " + message);
}

RegexSyntaxNode* RegexPatternParser::NewNode(RegexNodeKind kind, int32_t options) {
    pool_.push_back(std::make_unique<RegexSyntaxNode>());
    RegexSyntaxNode* node = pool_.back().get();
    node->kind = kind;
    node->options = options;
    return node;
}

// ---- Counting pass ----

void RegexPatternParser::NoteCaptureSlot(int32_t number, int32_t position) {
    if (captures_.emplace(number, position).second) {
        ++captureCount_;
        if (captureTop_ <= number) captureTop_ = number == INT32_MAX ? number : number + 1;
    }
}

void RegexPatternParser::NoteCaptureName(const std::u16string& name, int32_t position) {
    if (names_.emplace(name, position).second) nameList_.push_back(name);
}

void RegexPatternParser::AssignNameSlots() {
    for (const std::u16string& name : nameList_) {
        while (IsCaptureSlot(autoNumber_)) ++autoNumber_;
        int32_t& entry = names_[name];
        const int32_t position = entry;
        entry = autoNumber_;
        NoteCaptureSlot(autoNumber_, position);
        ++autoNumber_;
    }
}

void RegexPatternParser::CountCaptures() {
    NoteCaptureSlot(0, 0);
    autoNumber_ = 1;
    while (CharsRight() > 0) {
        const int32_t position = pos_;
        const char16_t ch = MoveRightGetChar();
        switch (ch) {
        case u'\\':
            if (CharsRight() > 0) ++pos_;
            break;
        case u'#':
            if (UseOption(RegexFlag::FreeSpacing)) {
                --pos_;
                ScanBlank();
            }
            break;
        case u'[': ScanCharClass(false, true); break;
        case u')':
            if (!optionsStack_.empty()) PopOptions();
            break;
        case u'(':
            if (CharsRight() >= 2 && RightChar(1) == u'#' && RightChar() == u'?') {
                --pos_;
                ScanBlank();
                break;
            }
            PushOptions();
            if (CharsRight() > 0 && RightChar() == u'?') {
                ++pos_;
                if (CharsRight() > 1 && (RightChar() == u'<' || RightChar() == u'\'')) {
                    ++pos_;
                    const char16_t first = RightChar();
                    if (first != u'0' && RegexIsWordChar(first)) {
                        if (first >= u'1' && first <= u'9')
                            NoteCaptureSlot(ScanDecimal(), position);
                        else
                            NoteCaptureName(ScanCapname(), position);
                    }
                } else {
                    ScanOptions();
                    if (CharsRight() > 0) {
                        if (RightChar() == u')') {
                            ++pos_;
                            PopKeepOptions();
                        } else if (RightChar() == u'(') {
                            // The condition of (?(...)...) does not capture.
                            ignoreNextParen_ = true;
                            break;
                        }
                    }
                }
            } else if (!UseOption(RegexFlag::ExplicitGroupsOnly) && !ignoreNextParen_) {
                NoteCaptureSlot(autoNumber_++, position);
            }
            ignoreNextParen_ = false;
            break;
        default: break;
        }
    }
    AssignNameSlots();

    pos_ = 0;
    autoNumber_ = 1;
    ignoreNextParen_ = false;
    optionsStack_.clear();
    options_ = initialOptions_;
}

// ---- Small scanners ----

int32_t RegexPatternParser::ScanDecimal() {
    int32_t value = 0;
    while (CharsRight() > 0) {
        const char16_t c = RightChar();
        if (c < u'0' || c > u'9') break;
        const int32_t digit = c - u'0';
        ++pos_;
        if (value > INT32_MAX / 10 || (value == INT32_MAX / 10 && digit > INT32_MAX % 10))
            MakeParseError("Capture group numbers must be less than or equal to Int32.MaxValue.");
        value = value * 10 + digit;
    }
    return value;
}

std::u16string RegexPatternParser::ScanCapname() {
    const int32_t start = pos_;
    while (CharsRight() > 0 && RegexIsWordChar(RightChar())) ++pos_;
    return pattern_.substr(static_cast<size_t>(start), static_cast<size_t>(pos_ - start));
}

char16_t RegexPatternParser::ScanHex(int32_t digits) {
    int32_t value = 0;
    if (CharsRight() >= digits) {
        for (; digits > 0; --digits) {
            const int32_t d = RegexParserDetail::HexValue(MoveRightGetChar());
            if (d < 0) break;
            value = value * 16 + d;
        }
    }
    if (digits > 0) MakeParseError("Insufficient hex digits.");
    return static_cast<char16_t>(value);
}

char16_t RegexPatternParser::ScanOctal() {
    int32_t count = std::min(3, CharsRight());
    int32_t value = 0;
    for (; count > 0; --count) {
        const char16_t c = RightChar();
        if (c < u'0' || c > u'7') break;
        ++pos_;
        value = value * 8 + (c - u'0');
        if (UseOption(RegexFlag::EcmaMode) && value >= 0x20) break;
    }
    return static_cast<char16_t>(value & 0xFF);
}

char16_t RegexPatternParser::ScanControl() {
    if (CharsRight() <= 0) MakeParseError("Missing control character.");
    char16_t c = MoveRightGetChar();
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
    const char16_t control = static_cast<char16_t>(c - u'@');
    if (control < u' ') return control;
    MakeParseError("Unrecognized control character.");
}

char16_t RegexPatternParser::ScanCharEscape() {
    const char16_t c = MoveRightGetChar();
    if (c >= u'0' && c <= u'7') {
        --pos_;
        return ScanOctal();
    }
    switch (c) {
    case u'x': return ScanHex(2);
    case u'u': return ScanHex(4);
    case u'a': return 7;
    case u'b': return 8;
    case u'e': return 27;
    case u'f': return 12;
    case u'n': return 10;
    case u'r': return 13;
    case u't': return 9;
    case u'v': return 11;
    case u'c': return ScanControl();
    default:
        if (!UseOption(RegexFlag::EcmaMode) && RegexIsWordChar(c))
            MakeParseError("Unrecognized escape sequence \\" + RegexParserDetail::Utf8Of(c) + ".");
        return c;
    }
}

void RegexPatternParser::ScanBlank() {
    if (UseOption(RegexFlag::FreeSpacing)) {
        for (;;) {
            while (CharsRight() > 0 && RegexParserDetail::IsBlank(RightChar())) ++pos_;
            if (CharsRight() == 0) break;
            if (RightChar() == u'#') {
                while (CharsRight() > 0 && RightChar() != u'\n') ++pos_;
            } else if (CharsRight() >= 3 && RightChar(2) == u'#' && RightChar(1) == u'?' && RightChar() == u'(') {
                while (CharsRight() > 0 && RightChar() != u')') ++pos_;
                if (CharsRight() == 0) MakeParseError("Unterminated (?#...) comment.");
                ++pos_;
            } else {
                break;
            }
        }
    } else {
        while (CharsRight() >= 3 && RightChar(2) == u'#' && RightChar(1) == u'?' && RightChar() == u'(') {
            while (CharsRight() > 0 && RightChar() != u')') ++pos_;
            if (CharsRight() == 0) MakeParseError("Unterminated (?#...) comment.");
            ++pos_;
        }
    }
}

void RegexPatternParser::ScanOptions() {
    bool off = false;
    for (; CharsRight() > 0; ++pos_) {
        const char16_t c = RightChar();
        int32_t flag = 0;
        switch (c) {
        case u'-': off = true; continue;
        case u'+': off = false; continue;
        case u'i':
        case u'I': flag = RegexFlag::FoldCase; break;
        case u'm':
        case u'M': flag = RegexFlag::LineAnchors; break;
        case u'n':
        case u'N': flag = RegexFlag::ExplicitGroupsOnly; break;
        case u's':
        case u'S': flag = RegexFlag::DotAll; break;
        case u'x':
        case u'X': flag = RegexFlag::FreeSpacing; break;
        default: return;
        }
        if (off)
            options_ &= ~flag;
        else
            options_ |= flag;
    }
}

bool RegexPatternParser::IsStopper(char16_t c) const {
    const uint8_t kind = RegexParserDetail::KindOf(c);
    if (kind >= RegexParserDetail::Special) return true;
    return UseOption(RegexFlag::FreeSpacing) &&
           (kind == RegexParserDetail::Blank || kind == RegexParserDetail::Comment);
}

// '*', '+', '?', or '{' followed by digits and '}' or ',' digits* '}'.
bool RegexPatternParser::IsTrueQuantifier() const {
    int32_t left = CharsRight();
    if (left == 0) return false;
    int32_t at = pos_;
    char16_t c = pattern_[static_cast<size_t>(at)];
    if (c != u'{') return RegexParserDetail::KindOf(c) == RegexParserDetail::Quantifier;
    const int32_t start = at;
    while (--left > 0 && (c = pattern_[static_cast<size_t>(++at)]) >= u'0' && c <= u'9') {}
    if (left == 0 || at - start == 1) return false;
    if (c == u'}') return true;
    if (c != u',') return false;
    while (--left > 0 && (c = pattern_[static_cast<size_t>(++at)]) >= u'0' && c <= u'9') {}
    return left > 0 && c == u'}';
}

// ---- Tree building ----

void RegexPatternParser::PopOptions() {
    options_ = optionsStack_.back();
    optionsStack_.pop_back();
}

void RegexPatternParser::StartGroup(RegexSyntaxNode* group) {
    group_ = group;
    alternation_ = NewNode(RegexNodeKind::Alternation, options_);
    sequence_ = NewNode(RegexNodeKind::Sequence, options_);
}

void RegexPatternParser::PushGroup() {
    // The tree builder keeps its own stack, but the emitter and the matcher's
    // program grow with the nesting; absurd depths are refused.
    if (++groupDepth_ > MaxGroupNesting) MakeParseError("Groups are nested too deeply.");
    group_->link = stacked_;
    alternation_->link = group_;
    sequence_->link = alternation_;
    stacked_ = sequence_;
}

void RegexPatternParser::PopGroup() {
    --groupDepth_;
    sequence_ = stacked_;
    alternation_ = sequence_->link;
    group_ = alternation_->link;
    stacked_ = group_->link;
    // The first group inside (?(...)...) is its condition.
    if (group_->kind == RegexNodeKind::IfMatches && group_->children.empty()) {
        if (unit_ == nullptr) MakeParseError("Illegal conditional (?(...)) expression.");
        group_->children.push_back(unit_);
        unit_ = nullptr;
    }
}

void RegexPatternParser::CloseSequence(RegexSyntaxNode* sequence) {
    if ((sequence->options & RegexFlag::Backward) != 0)
        std::reverse(sequence->children.begin(), sequence->children.end());
}

void RegexPatternParser::AddAlternate() {
    CloseSequence(sequence_);
    if (group_->kind == RegexNodeKind::IfCaptured || group_->kind == RegexNodeKind::IfMatches)
        group_->children.push_back(sequence_);
    else
        alternation_->children.push_back(sequence_);
    sequence_ = NewNode(RegexNodeKind::Sequence, options_);
}

void RegexPatternParser::AddGroup() {
    CloseSequence(sequence_);
    if (group_->kind == RegexNodeKind::IfCaptured || group_->kind == RegexNodeKind::IfMatches) {
        group_->children.push_back(sequence_);
        const size_t limit = group_->kind == RegexNodeKind::IfCaptured ? 2 : 3;
        if (group_->children.size() > limit) MakeParseError("Too many | in (?()|).");
    } else {
        alternation_->children.push_back(sequence_);
        group_->children.push_back(alternation_);
    }
    unit_ = group_;
}

void RegexPatternParser::AddLiteralRun(int32_t start, int32_t count) {
    if (count <= 0) return;
    const bool fold = UseOption(RegexFlag::FoldCase);
    if (count > 1) {
        RegexSyntaxNode* node = NewNode(RegexNodeKind::Literal, options_);
        node->text = pattern_.substr(static_cast<size_t>(start), static_cast<size_t>(count));
        if (fold)
            for (char16_t& c : node->text) c = RegexFoldCase(c);
        sequence_->children.push_back(node);
    } else {
        char16_t c = pattern_[static_cast<size_t>(start)];
        if (fold) c = RegexFoldCase(c);
        RegexSyntaxNode* node = NewNode(RegexNodeKind::Char, options_);
        node->ch = c;
        sequence_->children.push_back(node);
    }
}

void RegexPatternParser::AddUnitChar(char16_t c) {
    if (UseOption(RegexFlag::FoldCase)) c = RegexFoldCase(c);
    unit_ = NewNode(RegexNodeKind::Char, options_);
    unit_->ch = c;
}

void RegexPatternParser::AddUnitSet(std::shared_ptr<CharClass> klass) {
    unit_ = NewNode(RegexNodeKind::Set, options_);
    unit_->charClass = std::move(klass);
}

void RegexPatternParser::AddUnitKind(RegexNodeKind kind) { unit_ = NewNode(kind, options_); }

void RegexPatternParser::AddUnitToSequence() {
    sequence_->children.push_back(unit_);
    unit_ = nullptr;
}

void RegexPatternParser::AddQuantified(bool lazy, int32_t min, int32_t max) {
    RegexSyntaxNode* result;
    if (min == 0 && max == 0) {
        result = NewNode(RegexNodeKind::Empty, unit_->options);
    } else if (min == 1 && max == 1) {
        result = unit_;
    } else if (unit_->kind == RegexNodeKind::Char || unit_->kind == RegexNodeKind::NotChar ||
               unit_->kind == RegexNodeKind::Set) {
        // Char -> CharLoop / CharLazy, NotChar -> NotCharLoop / NotCharLazy,
        // Set -> SetLoop / SetLazy.
        const int32_t kind = static_cast<int32_t>(unit_->kind);
        unit_->kind = static_cast<RegexNodeKind>(kind - (lazy ? 3 : 6));
        unit_->m = min;
        unit_->n = max;
        result = unit_;
    } else {
        result = NewNode(lazy ? RegexNodeKind::LazyLoop : RegexNodeKind::GreedyLoop, unit_->options);
        result->m = min;
        result->n = max;
        result->children.push_back(unit_);
    }
    sequence_->children.push_back(result);
    unit_ = nullptr;
}

RegexSyntaxNode* RegexPatternParser::ScanRegex() {
    char16_t ch = u'@';
    bool isQuantifier = false;
    RegexSyntaxNode* root = NewNode(RegexNodeKind::CaptureGroup, options_);
    root->m = 0;
    root->n = -1;
    StartGroup(root);

    while (CharsRight() > 0) {
        bool wasPrevQuantifier = isQuantifier;
        isQuantifier = false;
        ScanBlank();

        const int32_t start = pos_;
        while (CharsRight() > 0) {
            ch = RightChar();
            if (IsStopper(ch) && (ch != u'{' || IsTrueQuantifier())) break;
            ++pos_;
        }
        const int32_t end = pos_;
        ScanBlank();

        enum { AtEnd, AtOrdinary, AtSpecial } next;
        if (CharsRight() == 0) {
            next = AtEnd;
        } else if (RegexParserDetail::IsSpecialOrQuantifier(ch = RightChar())) {
            isQuantifier = RegexParserDetail::KindOf(ch) == RegexParserDetail::Quantifier;
            ++pos_;
            next = AtSpecial;
        } else {
            next = AtOrdinary;
        }

        if (start < end) {
            const int32_t unquantified = end - start - (isQuantifier ? 1 : 0);
            wasPrevQuantifier = false;
            if (unquantified > 0) AddLiteralRun(start, unquantified);
            if (isQuantifier) AddUnitChar(pattern_[static_cast<size_t>(end - 1)]);
        }

        if (next == AtEnd) break;
        if (next == AtOrdinary) continue;

        switch (ch) {
        case u'[': AddUnitSet(ScanCharClass(UseOption(RegexFlag::FoldCase), false)); break;
        case u'(': {
            // The paren right after (?( opens the condition, which only this
            // one paren concerns; an options-only group is no condition.
            const bool condition = ignoreNextParen_;
            PushOptions();
            RegexSyntaxNode* group = ScanGroupOpen();
            if (condition) {
                ignoreNextParen_ = false;
                if (group == nullptr) MakeParseError("Illegal conditional (?(...)) expression.");
            }
            if (group == nullptr) {
                PopKeepOptions();
            } else {
                PushGroup();
                StartGroup(group);
            }
            continue;
        }
        case u'|': AddAlternate(); continue;
        case u')':
            if (stacked_ == nullptr) MakeParseError("Too many )'s.");
            AddGroup();
            PopGroup();
            PopOptions();
            if (unit_ == nullptr) continue;
            break;
        case u'\\': unit_ = ScanBackslash(); break;
        case u'^':
            AddUnitKind(UseOption(RegexFlag::LineAnchors) ? RegexNodeKind::LineStart : RegexNodeKind::TextStart);
            break;
        case u'$':
            AddUnitKind(UseOption(RegexFlag::LineAnchors) ? RegexNodeKind::LineEnd : RegexNodeKind::TextEndNewline);
            break;
        case u'.':
            if (UseOption(RegexFlag::DotAll)) {
                auto any = std::make_shared<CharClass>();
                any->ranges.push_back({0x0000, 0xFFFF});
                AddUnitSet(std::move(any));
            } else {
                AddUnitKind(RegexNodeKind::NotChar);
                unit_->ch = u'\n';
            }
            break;
        case u'{':
        case u'*':
        case u'+':
        case u'?':
            if (unit_ == nullptr) {
                if (wasPrevQuantifier) MakeParseError("Nested quantifier " + RegexParserDetail::Utf8Of(ch) + ".");
                MakeParseError("Quantifier {x,y} following nothing.");
            }
            --pos_;
            break;
        default: MakeParseError("Internal error in ScanRegex.");
        }

        ScanBlank();
        if (CharsRight() == 0 || !(isQuantifier = IsTrueQuantifier())) {
            AddUnitToSequence();
            continue;
        }

        ch = MoveRightGetChar();
        int32_t min = 0;
        int32_t max = 0;
        switch (ch) {
        case u'*':
            min = 0;
            max = INT32_MAX;
            break;
        case u'?':
            min = 0;
            max = 1;
            break;
        case u'+':
            min = 1;
            max = INT32_MAX;
            break;
        case u'{': {
            const int32_t boundsStart = pos_;
            max = min = ScanDecimal();
            if (boundsStart < pos_ && CharsRight() > 0 && RightChar() == u',') {
                ++pos_;
                max = (CharsRight() == 0 || RightChar() == u'}') ? INT32_MAX : ScanDecimal();
            }
            if (boundsStart == pos_ || CharsRight() == 0 || MoveRightGetChar() != u'}') {
                AddUnitToSequence();
                pos_ = boundsStart - 1;
                continue;
            }
            break;
        }
        default: MakeParseError("Internal error in ScanRegex.");
        }
        ScanBlank();
        bool lazy = false;
        if (CharsRight() > 0 && RightChar() == u'?') {
            ++pos_;
            lazy = true;
        }
        if (min > max) MakeParseError("Illegal {x,y} with x > y.");
        AddQuantified(lazy, min, max);
    }

    if (stacked_ != nullptr) MakeParseError("Not enough )'s.");
    AddGroup();
    return unit_;
}

RegexSyntaxNode* RegexPatternParser::ScanGroupOpen() {
    char16_t close = u'>';
    RegexNodeKind kind;

    if (CharsRight() == 0 || RightChar() != u'?' || (CharsRight() > 1 && RightChar(1) == u')')) {
        if (UseOption(RegexFlag::ExplicitGroupsOnly) || ignoreNextParen_) {
            ignoreNextParen_ = false;
            return NewNode(RegexNodeKind::PlainGroup, options_);
        }
        RegexSyntaxNode* group = NewNode(RegexNodeKind::CaptureGroup, options_);
        group->m = autoNumber_++;
        group->n = -1;
        return group;
    }

    ++pos_;
    if (CharsRight() == 0) MakeParseError("Unrecognized grouping construct.");
    char16_t ch = MoveRightGetChar();
    switch (ch) {
    case u':': kind = RegexNodeKind::PlainGroup; break;
    case u'=':
        options_ &= ~RegexFlag::Backward;
        kind = RegexNodeKind::PositiveLook;
        break;
    case u'!':
        options_ &= ~RegexFlag::Backward;
        kind = RegexNodeKind::NegativeLook;
        break;
    case u'>': kind = RegexNodeKind::AtomicGroup; break;
    case u'\'':
    case u'<': {
        if (ch == u'\'') close = u'\'';
        if (CharsRight() == 0) MakeParseError("Unrecognized grouping construct.");
        ch = MoveRightGetChar();
        if (ch == u'=' || ch == u'!') {
            if (close == u'\'') MakeParseError("Unrecognized grouping construct.");
            options_ |= RegexFlag::Backward;
            kind = ch == u'=' ? RegexNodeKind::PositiveLook : RegexNodeKind::NegativeLook;
            break;
        }
        --pos_;
        int32_t number = -1;
        int32_t balanced = -1;
        bool proceed = false;
        if (ch >= u'0' && ch <= u'9') {
            number = ScanDecimal();
            if (!IsCaptureSlot(number)) number = -1;
            if (CharsRight() > 0 && !(RightChar() == close || RightChar() == u'-'))
                MakeParseError("Invalid group name: Group names must begin with a word character.");
            if (number == 0) MakeParseError("Capture number cannot be zero.");
        } else if (RegexIsWordChar(ch)) {
            const std::u16string name = ScanCapname();
            auto found = names_.find(name);
            if (found != names_.end()) number = found->second;
            if (CharsRight() > 0 && !(RightChar() == close || RightChar() == u'-'))
                MakeParseError("Invalid group name: Group names must begin with a word character.");
        } else if (ch == u'-') {
            proceed = true;
        } else {
            MakeParseError("Invalid group name: Group names must begin with a word character.");
        }

        if ((number != -1 || proceed) && CharsRight() > 0 && RightChar() == u'-') {
            ++pos_;
            if (CharsRight() == 0) MakeParseError("Invalid group name: Group names must begin with a word character.");
            ch = RightChar();
            if (ch >= u'0' && ch <= u'9') {
                balanced = ScanDecimal();
                if (!IsCaptureSlot(balanced))
                    MakeParseError("Reference to undefined group number " + std::to_string(balanced) + ".");
                if (CharsRight() > 0 && RightChar() != close)
                    MakeParseError("Invalid group name: Group names must begin with a word character.");
            } else if (RegexIsWordChar(ch)) {
                const std::u16string name = ScanCapname();
                auto found = names_.find(name);
                if (found == names_.end())
                    MakeParseError("Reference to undefined group name " + TextEncoding::Utf16ToUtf8(name) + ".");
                balanced = found->second;
                if (CharsRight() > 0 && RightChar() != close)
                    MakeParseError("Invalid group name: Group names must begin with a word character.");
            } else {
                MakeParseError("Invalid group name: Group names must begin with a word character.");
            }
        }

        if ((number != -1 || balanced != -1) && CharsRight() > 0 && MoveRightGetChar() == close) {
            RegexSyntaxNode* group = NewNode(RegexNodeKind::CaptureGroup, options_);
            group->m = number;
            group->n = balanced;
            return group;
        }
        MakeParseError("Unrecognized grouping construct.");
    }
    case u'(': {
        const int32_t parenPos = pos_;
        if (CharsRight() > 0) {
            ch = RightChar();
            if (ch >= u'0' && ch <= u'9') {
                const int32_t number = ScanDecimal();
                if (CharsRight() > 0 && MoveRightGetChar() == u')') {
                    if (!IsCaptureSlot(number))
                        MakeParseError("(?(" + std::to_string(number) + ") ) reference to undefined group.");
                    RegexSyntaxNode* node = NewNode(RegexNodeKind::IfCaptured, options_);
                    node->m = number;
                    return node;
                }
                MakeParseError("(?(" + std::to_string(number) + ") ) malformed.");
            }
            if (RegexIsWordChar(ch)) {
                const std::u16string name = ScanCapname();
                auto found = names_.find(name);
                if (found != names_.end() && CharsRight() > 0 && MoveRightGetChar() == u')') {
                    RegexSyntaxNode* node = NewNode(RegexNodeKind::IfCaptured, options_);
                    node->m = found->second;
                    return node;
                }
            }
        }
        kind = RegexNodeKind::IfMatches;
        pos_ = parenPos - 1;
        ignoreNextParen_ = true;
        const int32_t left = CharsRight();
        if (left >= 3 && RightChar(1) == u'?') {
            const char16_t second = RightChar(2);
            if (second == u'#') MakeParseError("Alternation conditions cannot be comments.");
            if (second == u'\'') MakeParseError("Alternation conditions do not capture and cannot be named.");
            if (left >= 4 && second == u'<' && RightChar(3) != u'!' && RightChar(3) != u'=')
                MakeParseError("Alternation conditions do not capture and cannot be named.");
        }
        break;
    }
    default:
        --pos_;
        kind = RegexNodeKind::PlainGroup;
        ScanOptions();
        if (CharsRight() == 0) MakeParseError("Unrecognized grouping construct.");
        ch = MoveRightGetChar();
        if (ch == u')') return nullptr;
        if (ch != u':') MakeParseError("Unrecognized grouping construct.");
        break;
    }
    return NewNode(kind, options_);
}

RegexSyntaxNode* RegexPatternParser::ScanBackslash() {
    if (CharsRight() == 0) MakeParseError("Illegal \\ at end of pattern.");
    char16_t ch = RightChar();
    const bool ecma = UseOption(RegexFlag::EcmaMode);
    switch (ch) {
    case u'A': ++pos_; return NewNode(RegexNodeKind::TextStart, options_);
    case u'G': ++pos_; return NewNode(RegexNodeKind::ScanStart, options_);
    case u'Z': ++pos_; return NewNode(RegexNodeKind::TextEndNewline, options_);
    case u'z': ++pos_; return NewNode(RegexNodeKind::TextEnd, options_);
    case u'b': ++pos_; return NewNode(ecma ? RegexNodeKind::EcmaWordBoundary : RegexNodeKind::WordBoundary, options_);
    case u'B':
        ++pos_;
        return NewNode(ecma ? RegexNodeKind::EcmaNonWordBoundary : RegexNodeKind::NonWordBoundary, options_);
    case u'd':
    case u'D':
    case u'w':
    case u'W':
    case u's':
    case u'S': {
        ++pos_;
        auto klass = std::make_shared<CharClass>();
        const char16_t lower = static_cast<char16_t>(ch | 0x20);
        AddClassEscape(*klass, lower, ch != lower, ecma);
        RegexSyntaxNode* node = NewNode(RegexNodeKind::Set, options_);
        node->charClass = std::move(klass);
        return node;
    }
    case u'p':
    case u'P': {
        ++pos_;
        auto klass = std::make_shared<CharClass>();
        const bool fold = UseOption(RegexFlag::FoldCase);
        AddPropertyByName(*klass, ParseProperty(), ch == u'P', fold);
        if (fold) AddLowerCase(*klass);
        RegexSyntaxNode* node = NewNode(RegexNodeKind::Set, options_);
        node->charClass = std::move(klass);
        return node;
    }
    default: break;
    }

    const int32_t backPos = pos_;
    bool angled = false;
    char16_t close = 0;
    if (ch == u'k') {
        if (CharsRight() >= 2) {
            ++pos_;
            ch = MoveRightGetChar();
            if (ch == u'<' || ch == u'\'') {
                angled = true;
                close = ch == u'\'' ? u'\'' : u'>';
            }
        }
        if (!angled || CharsRight() <= 0) MakeParseError("Malformed \\k<...> named back reference.");
        ch = RightChar();
    } else if ((ch == u'<' || ch == u'\'') && CharsRight() > 1) {
        angled = true;
        close = ch == u'\'' ? u'\'' : u'>';
        ++pos_;
        ch = RightChar();
    }

    if (angled && ch >= u'0' && ch <= u'9') {
        const int32_t number = ScanDecimal();
        if (CharsRight() > 0 && MoveRightGetChar() == close) {
            if (!IsCaptureSlot(number))
                MakeParseError("Reference to undefined group number " + std::to_string(number) + ".");
            RegexSyntaxNode* node = NewNode(RegexNodeKind::BackReference, options_);
            node->m = number;
            return node;
        }
    } else if (!angled && ch >= u'1' && ch <= u'9') {
        if (ecma) {
            // Longest run of digits that stays within the group numbers; the
            // last prefix naming a group opened before the backslash wins.
            int32_t number = -1;
            int64_t candidate = ch - u'0';
            const int32_t backslashPos = pos_ - 1;
            while (candidate <= captureTop_) {
                auto found = captures_.find(static_cast<int32_t>(candidate));
                if (found != captures_.end() && found->second < backslashPos) number = static_cast<int32_t>(candidate);
                ++pos_;
                if (CharsRight() == 0 || (ch = RightChar()) < u'0' || ch > u'9') break;
                candidate = candidate * 10 + (ch - u'0');
            }
            if (number >= 0) {
                RegexSyntaxNode* node = NewNode(RegexNodeKind::BackReference, options_);
                node->m = number;
                return node;
            }
        } else {
            const int32_t number = ScanDecimal();
            if (IsCaptureSlot(number)) {
                RegexSyntaxNode* node = NewNode(RegexNodeKind::BackReference, options_);
                node->m = number;
                return node;
            }
            if (number <= 9) MakeParseError("Reference to undefined group number " + std::to_string(number) + ".");
        }
    } else if (angled && RegexIsWordChar(ch)) {
        const std::u16string name = ScanCapname();
        if (CharsRight() > 0 && MoveRightGetChar() == close) {
            auto found = names_.find(name);
            if (found == names_.end())
                MakeParseError("Reference to undefined group name " + TextEncoding::Utf16ToUtf8(name) + ".");
            RegexSyntaxNode* node = NewNode(RegexNodeKind::BackReference, options_);
            node->m = found->second;
            return node;
        }
    }

    pos_ = backPos;
    char16_t value = ScanCharEscape();
    if (UseOption(RegexFlag::FoldCase)) value = RegexFoldCase(value);
    RegexSyntaxNode* node = NewNode(RegexNodeKind::Char, options_);
    node->ch = value;
    return node;
}

}  // namespace Veltrane::DotNet
