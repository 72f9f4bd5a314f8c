// Turns a UTF-16 pattern and its option word into a syntax tree, in two
// passes: one that numbers the capturing groups, then the tree builder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/RegexSyntaxNode.h"

namespace Veltrane::DotNet {

class CharClass;

class RegexPatternParser {
public:
    // Deepest group nesting and class-subtraction nesting a pattern may use.
    static constexpr int32_t MaxGroupNesting = 1000;
    static constexpr int32_t MaxClassNesting = 100;

    RegexPatternParser(std::u16string_view pattern, int32_t options);
    ~RegexPatternParser();
    RegexPatternParser(const RegexPatternParser&) = delete;
    RegexPatternParser& operator=(const RegexPatternParser&) = delete;

    // First pass: group numbers and names with the positions of their
    // opening parentheses; then numbers the names.
    void CountCaptures();
    // Second pass: the tree, rooted in the group-0 CaptureGroup. The nodes
    // live as long as the parser.
    RegexSyntaxNode* ScanRegex();

    // Group number -> position of its opening parenthesis, ascending.
    const std::map<int32_t, int32_t>& CaptureMap() const { return captures_; }
    int32_t CaptureCount() const { return captureCount_; }
    int32_t TopNumber() const { return captureTop_; }
    // Name -> group number (after CountCaptures).
    const std::map<std::u16string, int32_t>& NameMap() const { return names_; }

    // Throws ArgumentException: parsing "<pattern>" - <message>
    [[noreturn]] void MakeParseError(const std::string& message) const;

    // Bracketed class reader, called after '['; returns nothing when only
    // skipping the class.
    std::shared_ptr<CharClass> ScanCharClass(bool caseInsensitive, bool scanOnly);
    // Reads "{name}" after \p or \P.
    std::u16string ParseProperty();
    void AddPropertyByName(CharClass& klass, const std::u16string& name, bool invert, bool caseInsensitive);
    char16_t ScanCharEscape();
    std::u16string ScanCapname();
    int32_t ScanDecimal();

private:
    RegexSyntaxNode* NewNode(RegexNodeKind kind, int32_t options);
    RegexSyntaxNode* ScanGroupOpen();
    RegexSyntaxNode* ScanBackslash();
    char16_t ScanHex(int32_t digits);
    char16_t ScanOctal();
    char16_t ScanControl();
    void ScanBlank();
    void ScanOptions();
    bool IsTrueQuantifier() const;
    bool IsStopper(char16_t c) const;

    bool IsCaptureSlot(int32_t number) const { return captures_.count(number) != 0; }
    bool IsCaptureName(const std::u16string& name) const { return names_.count(name) != 0; }
    void NoteCaptureSlot(int32_t number, int32_t position);
    void NoteCaptureName(const std::u16string& name, int32_t position);
    void AssignNameSlots();

    void PushOptions() { optionsStack_.push_back(options_); }
    void PopOptions();
    void PopKeepOptions() { optionsStack_.pop_back(); }
    void StartGroup(RegexSyntaxNode* group);
    void PushGroup();
    void PopGroup();
    void AddAlternate();
    void AddGroup();
    void CloseSequence(RegexSyntaxNode* sequence);
    void AddLiteralRun(int32_t start, int32_t count);
    void AddUnitChar(char16_t c);
    void AddUnitSet(std::shared_ptr<CharClass> klass);
    void AddUnitKind(RegexNodeKind kind);
    void AddUnitToSequence();
    void AddQuantified(bool lazy, int32_t min, int32_t max);

    int32_t CharsRight() const { return static_cast<int32_t>(pattern_.size()) - pos_; }
    char16_t RightChar() const { return pattern_[static_cast<size_t>(pos_)]; }
    char16_t RightChar(int32_t i) const { return pattern_[static_cast<size_t>(pos_ + i)]; }
    char16_t MoveRightGetChar() { return pattern_[static_cast<size_t>(pos_++)]; }
    bool UseOption(int32_t flag) const { return (options_ & flag) != 0; }

    std::vector<std::unique_ptr<RegexSyntaxNode>> pool_;
    std::map<int32_t, int32_t> captures_;
    int32_t captureCount_ = 0;
    int32_t captureTop_ = 0;
    std::map<std::u16string, int32_t> names_;
    std::vector<std::u16string> nameList_;
    std::u16string pattern_;
    int32_t pos_ = 0;
    int32_t options_ = 0;
    int32_t initialOptions_ = 0;
    std::vector<int32_t> optionsStack_;
    RegexSyntaxNode* stacked_ = nullptr;
    RegexSyntaxNode* group_ = nullptr;
    RegexSyntaxNode* alternation_ = nullptr;
    RegexSyntaxNode* sequence_ = nullptr;
    RegexSyntaxNode* unit_ = nullptr;
    int32_t autoNumber_ = 1;
    bool ignoreNextParen_ = false;
    int32_t groupDepth_ = 0;
    int32_t classDepth_ = 0;
};

}  // namespace Veltrane::DotNet
