#include "base/RegexPatternParser.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Exception.h"
#include "base/RegexCharClass.h"
#include "base/RegexFlags.h"
#include "base/TextEncoding.h"

namespace Veltrane::DotNet {
namespace {

std::u16string RxParseU16(const std::string& text) { return TextEncoding::Utf8ToUtf16(text); }

std::string RxParseKindName(RegexNodeKind kind) {
    switch (kind) {
    case RegexNodeKind::CharLoop: return "CharLoop";
    case RegexNodeKind::NotCharLoop: return "NotCharLoop";
    case RegexNodeKind::SetLoop: return "SetLoop";
    case RegexNodeKind::CharLazy: return "CharLazy";
    case RegexNodeKind::NotCharLazy: return "NotCharLazy";
    case RegexNodeKind::SetLazy: return "SetLazy";
    case RegexNodeKind::Char: return "Char";
    case RegexNodeKind::NotChar: return "NotChar";
    case RegexNodeKind::Set: return "Set";
    case RegexNodeKind::Literal: return "Literal";
    case RegexNodeKind::BackReference: return "Ref";
    case RegexNodeKind::LineStart: return "LineStart";
    case RegexNodeKind::LineEnd: return "LineEnd";
    case RegexNodeKind::WordBoundary: return "Boundary";
    case RegexNodeKind::NonWordBoundary: return "NonBoundary";
    case RegexNodeKind::TextStart: return "TextStart";
    case RegexNodeKind::ScanStart: return "ScanStart";
    case RegexNodeKind::TextEndNewline: return "TextEndNewline";
    case RegexNodeKind::TextEnd: return "TextEnd";
    case RegexNodeKind::Fail: return "Fail";
    case RegexNodeKind::Empty: return "Empty";
    case RegexNodeKind::Alternation: return "Alt";
    case RegexNodeKind::Sequence: return "Seq";
    case RegexNodeKind::GreedyLoop: return "Loop";
    case RegexNodeKind::LazyLoop: return "LazyLoop";
    case RegexNodeKind::CaptureGroup: return "Capture";
    case RegexNodeKind::PlainGroup: return "Group";
    case RegexNodeKind::PositiveLook: return "Look";
    case RegexNodeKind::NegativeLook: return "NotLook";
    case RegexNodeKind::AtomicGroup: return "Atomic";
    case RegexNodeKind::IfCaptured: return "IfCaptured";
    case RegexNodeKind::IfMatches: return "IfMatches";
    case RegexNodeKind::EcmaWordBoundary: return "EcmaBoundary";
    case RegexNodeKind::EcmaNonWordBoundary: return "EcmaNonBoundary";
    }
    return "?";
}

std::string RxParseUnit(char16_t c) {
    if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
    return buffer;
}

std::string RxParseBound(int32_t n) { return n == INT32_MAX ? std::string("inf") : std::to_string(n); }

// Compact text of a tree: Kind(details){children}.
std::string RxParseDescribe(const RegexSyntaxNode* node) {
    std::string out = RxParseKindName(node->kind);
    switch (node->kind) {
    case RegexNodeKind::Char:
    case RegexNodeKind::NotChar: out += "(" + RxParseUnit(node->ch) + ")"; break;
    case RegexNodeKind::CharLoop:
    case RegexNodeKind::NotCharLoop:
    case RegexNodeKind::CharLazy:
    case RegexNodeKind::NotCharLazy:
        out += "(" + RxParseUnit(node->ch) + "," + std::to_string(node->m) + "," + RxParseBound(node->n) + ")";
        break;
    case RegexNodeKind::SetLoop:
    case RegexNodeKind::SetLazy:
    case RegexNodeKind::GreedyLoop:
    case RegexNodeKind::LazyLoop: out += "(" + std::to_string(node->m) + "," + RxParseBound(node->n) + ")"; break;
    case RegexNodeKind::Literal: {
        out += "(";
        for (char16_t c : node->text) out += RxParseUnit(c);
        out += ")";
        break;
    }
    case RegexNodeKind::BackReference:
    case RegexNodeKind::IfCaptured: out += "(" + std::to_string(node->m) + ")"; break;
    case RegexNodeKind::CaptureGroup: out += "(" + std::to_string(node->m) + "," + std::to_string(node->n) + ")"; break;
    default: break;
    }
    if (!node->children.empty()) {
        out += "{";
        for (size_t i = 0; i < node->children.size(); ++i) {
            if (i > 0) out += ",";
            out += RxParseDescribe(node->children[i]);
        }
        out += "}";
    }
    return out;
}

struct RxParsed {
    std::unique_ptr<RegexPatternParser> parser;
    RegexSyntaxNode* root;
};

RxParsed RxParse(const std::u16string& pattern, int options = 0) {
    RxParsed result{std::make_unique<RegexPatternParser>(pattern, options), nullptr};
    result.parser->CountCaptures();
    result.root = result.parser->ScanRegex();
    return result;
}

// The tree inside the root group's single branch.
std::string RxParseBody(const std::string& pattern, int options = 0) {
    RxParsed parsed = RxParse(RxParseU16(pattern), options);
    const RegexSyntaxNode* root = parsed.root;
    EXPECT_EQ(root->kind, RegexNodeKind::CaptureGroup);
    EXPECT_EQ(root->children.size(), 1u);
    const RegexSyntaxNode* alternation = root->children[0];
    if (alternation->children.size() != 1) return RxParseDescribe(alternation);
    return RxParseDescribe(alternation->children[0]);
}

std::string RxParseError(const std::u16string& pattern, int options = 0) {
    try {
        RxParse(pattern, options);
    } catch (const ArgumentException& error) {
        return error.what();
    }
    return "(no error)";
}

std::string RxParseErrorText(const std::string& pattern, int options = 0) {
    return RxParseError(RxParseU16(pattern), options);
}

TEST(RegexParserTest, QuantifiersAnchorsGroupsAndOptionsParseToTheirNodes) {
    struct Case {
        const char* pattern;
        int options;
        const char* tree;
    };
    const Case cases[] = {
        {"abc*", 0, "Seq{Literal(ab),CharLoop(c,0,inf)}"},
        {"x*?", 0, "Seq{CharLazy(x,0,inf)}"},
        {"a{,3}", 0, "Seq{Literal(a{,3})}"},
        {"a{2", 0, "Seq{Literal(a{2)}"},
        {"a{2,5}b{3}c{0}d{1}", 0, "Seq{CharLoop(a,2,5),CharLoop(b,3,3),Empty,Char(d)}"},
        {"(?i)AB", 0, "Seq{Literal(ab)}"},
        {"[a]+?", 0, "Seq{SetLazy(1,inf)}"},
        {"(ab)*", 0, "Seq{Loop(0,inf){Capture(1,-1){Alt{Seq{Literal(ab)}}}}}"},
        {".", 0, "Seq{NotChar(\\u000A)}"},
        {".", RegexFlag::DotAll, "Seq{Set}"},
        {"^$", 0, "Seq{TextStart,TextEndNewline}"},
        {"^$", RegexFlag::LineAnchors, "Seq{LineStart,LineEnd}"},
        {"\\A\\G\\Z\\z\\b\\B", 0, "Seq{TextStart,ScanStart,TextEndNewline,TextEnd,Boundary,NonBoundary}"},
        {"\\b\\B", RegexFlag::EcmaMode, "Seq{EcmaBoundary,EcmaNonBoundary}"},
        {"a|b", 0, "Alt{Seq{Char(a)},Seq{Char(b)}}"},
        {"(?:a)(?>b)(?=c)(?!d)", 0,
         "Seq{Group{Alt{Seq{Char(a)}}},Atomic{Alt{Seq{Char(b)}}},Look{Alt{Seq{Char(c)}}},NotLook{Alt{Seq{Char(d)}}}}"},
        {"(a)", RegexFlag::ExplicitGroupsOnly, "Seq{Group{Alt{Seq{Char(a)}}}}"},
        {"(?(1)a|b)(x)", 0, "Seq{IfCaptured(1){Seq{Char(a)},Seq{Char(b)}},Capture(1,-1){Alt{Seq{Char(x)}}}}"},
        {"(?(x)a)", 0, "Seq{IfMatches{Group{Alt{Seq{Char(x)}}},Seq{Char(a)}}}"},
        {"a b # note", RegexFlag::FreeSpacing, "Seq{Char(a),Char(b)}"},
        {"a b # note", 0, "Seq{Literal(a b # note)}"},
        {"a(?#comment)b", 0, "Seq{Char(a),Char(b)}"},
        {"\\x41\\u0042\\101\\cA\\e\\*", 0, "Seq{Char(A),Char(B),Char(A),Char(\\u0001),Char(\\u001B),Char(*)}"},
        {"\\q", RegexFlag::EcmaMode, "Seq{Char(q)}"},
        {"\\12", 0, "Seq{Char(\\u000A)}"},
        {"(a)\\1\\k<1>\\<1>", 0, "Seq{Capture(1,-1){Alt{Seq{Char(a)}}},Ref(1),Ref(1),Ref(1)}"},
        {"(?<n>a)\\k<n>\\k'n'", 0, "Seq{Capture(1,-1){Alt{Seq{Char(a)}}},Ref(1),Ref(1)}"},
        {"(a)\\10", RegexFlag::EcmaMode, "Seq{Capture(1,-1){Alt{Seq{Char(a)}}},Ref(1),Char(0)}"},
        {"\\1(a)", RegexFlag::EcmaMode, "Seq{Char(\\u0001),Capture(1,-1){Alt{Seq{Char(a)}}}}"},
        {"\\411\\101", RegexFlag::EcmaMode, "Seq{Char(!),Char(1),Char(A)}"},
        {"(?<o>a)(?<-o>b)", 0, "Seq{Capture(1,-1){Alt{Seq{Char(a)}}},Capture(-1,1){Alt{Seq{Char(b)}}}}"},
        {"(?<n-o>b)(?<o>a)", 0, "Seq{Capture(1,2){Alt{Seq{Char(b)}}},Capture(2,-1){Alt{Seq{Char(a)}}}}"},
        {"a\\d", RegexFlag::Backward, "Seq{Set,Char(a)}"},
        {"ab\\d", RegexFlag::Backward, "Seq{Set,Literal(ab)}"},
        {"(?<=ab)c", 0, "Seq{Look{Alt{Seq{Literal(ab)}}},Char(c)}"},
        {"(?<=a\\d)", 0, "Seq{Look{Alt{Seq{Set,Char(a)}}}}"},
        {"a{2}?", 0, "Seq{CharLazy(a,2,2)}"},
        {"(?i:A)B", 0, "Seq{Group{Alt{Seq{Char(a)}}},Char(B)}"},
    };
    for (const Case& c : cases) EXPECT_EQ(RxParseBody(c.pattern, c.options), c.tree) << c.pattern;
}

TEST(RegexParserTest, InlineOptionsReachOnlyLaterNodes) {
    RxParsed parsed = RxParse(u"A(?i)B");
    const RegexSyntaxNode* sequence = parsed.root->children[0]->children[0];
    ASSERT_EQ(sequence->children.size(), 2u);
    EXPECT_EQ(sequence->children[0]->ch, u'A');
    EXPECT_EQ(sequence->children[0]->options & RegexFlag::FoldCase, 0);
    EXPECT_EQ(sequence->children[1]->ch, u'b');
    EXPECT_EQ(sequence->children[1]->options & RegexFlag::FoldCase, RegexFlag::FoldCase);
}

TEST(RegexParserTest, NumbersGroups) {
    {
        RxParsed parsed = RxParse(u"(a)(?<n>b)(c)");
        EXPECT_EQ(parsed.parser->NameMap().at(u"n"), 3);
        EXPECT_EQ(RxParseDescribe(parsed.root->children[0]->children[0]),
                  "Seq{Capture(1,-1){Alt{Seq{Char(a)}}},Capture(3,-1){Alt{Seq{Char(b)}}},"
                  "Capture(2,-1){Alt{Seq{Char(c)}}}}");
    }
    {
        RxParsed parsed = RxParse(u"(?<2>a)(b)");
        EXPECT_EQ(parsed.parser->CaptureCount(), 3);
        EXPECT_EQ(RxParseDescribe(parsed.root->children[0]->children[0]),
                  "Seq{Capture(2,-1){Alt{Seq{Char(a)}}},Capture(1,-1){Alt{Seq{Char(b)}}}}");
    }
    {
        RxParsed parsed = RxParse(u"(?<x>a)(?<x>b)");
        EXPECT_EQ(parsed.parser->CaptureCount(), 2);
        EXPECT_EQ(parsed.parser->NameMap().at(u"x"), 1);
    }
    {
        // Explicit numbers may leave gaps; names take the first free numbers.
        RxParsed parsed = RxParse(u"(?<7>a)(?<n>b)(c)");
        std::vector<int32_t> numbers;
        for (const auto& entry : parsed.parser->CaptureMap()) numbers.push_back(entry.first);
        EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 7}));
        EXPECT_EQ(parsed.parser->NameMap().at(u"n"), 2);
        EXPECT_EQ(parsed.parser->TopNumber(), 8);
    }
    {
        RxParsed parsed = RxParse(u"(?<2147483647>a)");
        EXPECT_EQ(parsed.parser->TopNumber(), 2147483647);
    }
    {
        // The condition group of (?(...)) and comments do not count.
        RxParsed parsed = RxParse(u"(?(a)b)(?#(x)(c)[(](d)");
        EXPECT_EQ(parsed.parser->CaptureCount(), 3);
    }
    {
        // Only the condition's own paren skips numbering: the group after it
        // is the one counted as group 1.
        RxParsed parsed = RxParse(u"(?(?=a)(a))");
        EXPECT_EQ(parsed.parser->CaptureCount(), 2);
        EXPECT_EQ(RxParseDescribe(parsed.root->children[0]->children[0]->children[0]->children[1]),
                  "Seq{Capture(1,-1){Alt{Seq{Char(a)}}}}");
    }
}

TEST(RegexParserTest, ReportsSyntaxErrors) {
    struct Case {
        const char* pattern;
        int options;
        const char* message;
    };
    const Case cases[] = {
        {"a{2,1}", 0, "Illegal {x,y} with x > y."},
        {"x**", 0, "Nested quantifier *."},
        {"x+{2}", 0, "Nested quantifier {."},
        {"*x", 0, "Quantifier {x,y} following nothing."},
        {"a|?", 0, "Quantifier {x,y} following nothing."},
        {"(a", 0, "Not enough )'s."},
        {"a)", 0, "Too many )'s."},
        {"a\\", 0, "Illegal \\ at end of pattern."},
        {"(?", 0, "Unrecognized grouping construct."},
        {"(?'=a)", 0, "Unrecognized grouping construct."},
        {"(?<", 0, "Unrecognized grouping construct."},
        {"(?z)", 0, "Unrecognized grouping construct."},
        {"(?i", 0, "Unrecognized grouping construct."},
        {"(?<a!b>x)", 0, "Invalid group name: Group names must begin with a word character."},
        {"(?<%>x)", 0, "Invalid group name: Group names must begin with a word character."},
        {"(?<1x>x)", 0, "Invalid group name: Group names must begin with a word character."},
        {"(?<0>x)", 0, "Capture number cannot be zero."},
        {"(?<a-b>x)", 0, "Reference to undefined group name b."},
        {"(?<a-5>x)", 0, "Reference to undefined group number 5."},
        {"\\8", 0, "Reference to undefined group number 8."},
        {"\\k<9>", 0, "Reference to undefined group number 9."},
        {"\\k<nope>", 0, "Reference to undefined group name nope."},
        {"\\k", 0, "Malformed \\k<...> named back reference."},
        {"\\kx", 0, "Malformed \\k<...> named back reference."},
        {"(?(3)a)", 0, "(?(3) ) reference to undefined group."},
        {"(?(3a)b)", 0, "(?(3) ) malformed."},
        {"(?(?'n'a)b)", 0, "Alternation conditions do not capture and cannot be named."},
        {"(?(?<n>a)b)", 0, "Alternation conditions do not capture and cannot be named."},
        {"(?(?#c)b)", 0, "Alternation conditions cannot be comments."},
        {"(?(?i))", 0, "Illegal conditional (?(...)) expression."},
        {"(?(?i)a|b)", 0, "Illegal conditional (?(...)) expression."},
        {" |\xEF\xBF\xBD(?(?I))|=", RegexFlag::EcmaMode | RegexFlag::FoldCase | RegexFlag::LineAnchors | 0x208,
         "Illegal conditional (?(...)) expression."},
        {"(?(1)a|b|c)(x)", 0, "Too many | in (?()|)."},
        {"(?(a)b|c|d)", 0, "Too many | in (?()|)."},
        {"(?#abc", 0, "Unterminated (?#...) comment."},
        {"\\q", 0, "Unrecognized escape sequence \\q."},
        {"\\c", 0, "Missing control character."},
        {"\\c!", 0, "Unrecognized control character."},
        {"\\x4", 0, "Insufficient hex digits."},
        {"\\u12G4", 0, "Insufficient hex digits."},
        {"a{2147483648}", 0, "Capture group numbers must be less than or equal to Int32.MaxValue."},
        {"[abc", 0, "Unterminated [] set."},
        {"[z-a]", 0, "[x-y] range in reverse order."},
        {"[a-\\d]", 0, "Cannot include class \\d in character range."},
        {"[a-\\w]", 0, "Cannot include class \\w in character range."},
        {"[a-z-[aeiou]x]", 0, "A subtraction must be the last element in a character class."},
        {"\\p{Foo}", 0, "Unknown property 'Foo'."},
        {"\\p{L", 0, "Incomplete \\p{X} character escape."},
        {"\\pL", 0, "Incomplete \\p{X} character escape."},
        {"\\pLxy", 0, "Malformed \\p{X} character escape."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RxParseErrorText(c.pattern, c.options), std::string("parsing \"") + c.pattern + "\" - " + c.message)
            << c.pattern;
}

TEST(RegexParserTest, RefusesAbsurdNesting) {
    const std::string ok = std::string(RegexPatternParser::MaxGroupNesting, '(') + "a" +
                           std::string(RegexPatternParser::MaxGroupNesting, ')');
    EXPECT_EQ(RxParseErrorText(ok), "(no error)");
    const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
    const std::string message = RxParseErrorText(deep);
    EXPECT_NE(message.find("\" - Groups are nested too deeply."), std::string::npos);

    std::string classes = "[a";
    for (int i = 0; i < 100000; ++i) classes += "-[a";
    classes += std::string(100001, ']');
    EXPECT_NE(RxParseErrorText(classes).find("\" - Character class subtractions are nested too deeply."),
              std::string::npos);
    std::string ranges = "[a";
    for (int i = 0; i < 100000; ++i) ranges += "-z-[a";
    ranges += std::string(100001, ']');
    EXPECT_NE(RxParseErrorText(ranges).find("\" - Character class subtractions are nested too deeply."),
              std::string::npos);
}

// ---- Character classes ----

std::shared_ptr<CharClass> RxClassOf(const std::string& pattern, int options = 0) {
    RxParsed parsed = RxParse(RxParseU16(pattern), options);
    const RegexSyntaxNode* sequence = parsed.root->children[0]->children[0];
    EXPECT_EQ(sequence->children.size(), 1u) << pattern;
    EXPECT_EQ(sequence->children[0]->kind, RegexNodeKind::Set) << pattern;
    return sequence->children[0]->charClass;
}

std::string RxMembers(const CharClass& klass, const std::u16string& probe) {
    std::string out;
    for (char16_t c : probe) out += CharClass::Contains(c, klass) ? '1' : '0';
    return out;
}

TEST(RegexCharClassTest, ReadsBracketedClasses) {
    struct Case {
        const char* pattern;
        int options;
        const char16_t* probe;
        const char* members;
    };
    const Case cases[] = {
        {"[]a]", 0, u"]ab", "110"},
        {"[^]a]", 0, u"]ab", "001"},
        {"[a-]", 0, u"a-b", "110"},
        {"[-a]", 0, u"a-b", "110"},
        {"[a-z-[aeiou]]", 0, u"abeuz-", "010010"},
        {"[a-[b]]", 0, u"ab[", "100"},
        {"[a-z-[aeiou-[e]]]", 0, u"aebz", "0111"},
        {"[\\b]", 0, u"\bb", "10"},
        {"[[:alpha:]]", 0, u"[:a]", "1000"},
        {"[[:x]", 0, u"[:x]", "1110"},
        {"[\\d-z]", 0, u"5-zy", "1110"},
        {"[\\--\\/]", 0, u"-./0", "1010"},
        {"[A-Z]", RegexFlag::FoldCase, u"Qq1",
         "11"
         "0"},
        {"[\\p{Lu}]", 0, u"Aa", "10"},
        {"[\\p{Lu}]", RegexFlag::FoldCase, u"Aa1", "110"},
        {"[\\P{IsBasicLatin}x]", 0, u"x\u00e9y", "110"},
    };
    for (const Case& c : cases) {
        std::shared_ptr<CharClass> klass = RxClassOf(c.pattern, c.options);
        std::u16string probe = c.probe;
        // Under FoldCase the machine lower-cases the input before the test.
        if ((c.options & RegexFlag::FoldCase) != 0)
            for (char16_t& u : probe) u = RegexFoldCase(u);
        EXPECT_EQ(RxMembers(*klass, probe), c.members) << c.pattern;
    }
}

TEST(RegexCharClassTest, PropertiesAndEscapes) {
    EXPECT_EQ(RxMembers(*RxClassOf("\\p{L}"), u"a\u00e9\u4e2d1 "), "11100");
    EXPECT_EQ(RxMembers(*RxClassOf("\\p{IsGreek}"), u"\u036f\u0370\u03ff\u0400"), "0110");
    EXPECT_EQ(RxMembers(*RxClassOf("\\P{IsBasicLatin}"), u"\u007f\u0080\uffff"), "011");
    EXPECT_EQ(RxMembers(*RxClassOf("\\p{Lu}"), u"Aa"), "10");
    // Under FoldCase \p{Lu} stands for Lu|Ll|Lt.
    EXPECT_EQ(RxMembers(*RxClassOf("\\p{Lu}", RegexFlag::FoldCase), u"Aa1"), "110");
    EXPECT_EQ(RxMembers(*RxClassOf("\\s"), u" \u00a0\u3000x"), "1110");
    EXPECT_EQ(RxMembers(*RxClassOf("\\s", RegexFlag::EcmaMode), u" \t\u00a0x"), "1100");
    EXPECT_EQ(RxMembers(*RxClassOf("\\w"), u"a\u00e9\u0130_-"), "11110");
    EXPECT_EQ(RxMembers(*RxClassOf("\\w", RegexFlag::EcmaMode), u"a\u00e9\u0130_-"), "10110");
    EXPECT_EQ(RxMembers(*RxClassOf("\\W", RegexFlag::EcmaMode), u"a\u00e9\u0130_-"), "01001");
    EXPECT_EQ(RxMembers(*RxClassOf("\\d"), u"5\u0663x"), "110");
    EXPECT_EQ(RxMembers(*RxClassOf("\\d", RegexFlag::EcmaMode), u"5\u0663x"), "100");
    EXPECT_EQ(RxMembers(*RxClassOf("[\\D]", RegexFlag::EcmaMode), u"5\u0663x"), "011");
    EXPECT_EQ(RxMembers(*RxClassOf("\\S"), u" x"), "01");
}

TEST(RegexCharClassTest, ComplementsRanges) {
    const CharRange some[] = {{0, 5}, {10, 20}, {0xFFF0, 0xFFFF}};
    std::vector<CharRange> inverse = ComplementRanges(some, 3);
    ASSERT_EQ(inverse.size(), 2u);
    EXPECT_EQ(inverse[0].first, 6);
    EXPECT_EQ(inverse[0].last, 9);
    EXPECT_EQ(inverse[1].first, 21);
    EXPECT_EQ(inverse[1].last, 0xFFEF);
    std::vector<CharRange> all = ComplementRanges(nullptr, 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, 0);
    EXPECT_EQ(all[0].last, 0xFFFF);
}

TEST(RegexCharClassTest, CompiledLookupAgreesWithTheClass) {
    const char* patterns[] = {"[a-z-[aeiou]]",
                              "[^\\p{L}0-9]",
                              "[\\u0100-\\u0200\\u3000-\\u3100x-[\\u0150]]",
                              "\\w",
                              "[\\s\\d]",
                              "[^\\P{IsGreek}]",
                              "[a-z-[b-y-[c-x-[d]]]]",
                              "[^a-[^b]]",
                              "[\\0-\\uffff]",
                              "[^\\x00-\\xff-[\\p{L}]]"};
    for (const char* pattern : patterns) {
        for (int options : {0, static_cast<int>(RegexFlag::FoldCase)}) {
            std::shared_ptr<CharClass> klass = RxClassOf(pattern, options);
            RegexSetLookup lookup(klass);
            for (uint32_t c = 0; c <= 0xFFFF; c += (c < 0x800 ? 1 : 7))
                ASSERT_EQ(lookup.Contains(static_cast<char16_t>(c)),
                          CharClass::Contains(static_cast<char16_t>(c), *klass))
                    << pattern << " at " << c;
        }
    }
}

}  // namespace
}  // namespace Veltrane::DotNet
