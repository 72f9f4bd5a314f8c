#include "base/Regex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "base/RegexEmitter.h"
#include "base/RegexLimits.h"
#include "base/RegexMachine.h"
#include "base/RegexProgram.h"
#include "base/RegexSyntaxNode.h"
#include "base/TextEncoding.h"

namespace Veltrane::DotNet {
namespace {

std::u16string RxU16(const std::string& text) { return TextEncoding::Utf8ToUtf16(text); }
std::string RxU8(const std::u16string& text) { return TextEncoding::Utf16ToUtf8(text); }

std::shared_ptr<RegexMatch> RxMatch(const std::string& pattern, const std::string& input, int options = 0,
                                    int startat = 0) {
    Regex regex(RxU16(pattern), options);
    return regex.Match(RxU16(input), startat);
}

// "index:value" of a match, or "-" when there is none.
std::string RxFound(const std::string& pattern, const std::string& input, int options = 0, int startat = 0) {
    std::shared_ptr<RegexMatch> match = RxMatch(pattern, input, options, startat);
    if (!match->success) return "-";
    return std::to_string(match->index) + ":" + RxU8(match->value);
}

std::string RxGroupText(const RegexMatch& match, int number) {
    const RegexGroup& group = match.GroupAt(number);
    return group.success ? RxU8(group.value) : std::string("<none>");
}

std::vector<int32_t> RxCodes(const std::string& pattern, int options = 0) {
    Regex regex(RxU16(pattern), options);
    return regex.Program().codes;
}

TEST(RegexEmitterTest, LoopsAlternationsAndCaseFoldingCompileToTheirOpCodes) {
    EXPECT_EQ(RxCodes("a"), (std::vector<int32_t>{23, 8, 31, 9, 97, 32, 0, -1, 40}));
    EXPECT_EQ(RxCodes("a*"), (std::vector<int32_t>{23, 9, 31, 3, 97, 2147483647, 32, 0, -1, 40}));
    EXPECT_EQ(RxCodes("a{2,5}"), (std::vector<int32_t>{23, 12, 31, 0, 97, 2, 3, 97, 3, 32, 0, -1, 40}));
    EXPECT_EQ(RxCodes("a{3}"), (std::vector<int32_t>{23, 9, 31, 0, 97, 3, 32, 0, -1, 40}));
    EXPECT_EQ(RxCodes("a{0}"), (std::vector<int32_t>{23, 6, 31, 32, 0, -1, 40}));
    EXPECT_EQ(RxCodes("(?i)A"), (std::vector<int32_t>{23, 8, 31, 9 + 0x200, 97, 32, 0, -1, 40}));
    EXPECT_EQ(RxCodes("(?i)A", RegexFlag::Backward), (std::vector<int32_t>{23, 8, 31, 9 + 0x240, 97, 32, 0, -1, 40}));
    // (a)|b: OnFailJump to the second branch, Jump to the alternation's end.
    EXPECT_EQ(RxCodes("(a)|b"),
              (std::vector<int32_t>{23, 18, 31, 23, 13, 31, 9, 97, 32, 1, -1, 38, 15, 9, 98, 32, 0, -1, 40}));
    // (?:ab)*: PushNullMark, Jump to the loop end, body, LoopEndGreedy to the body.
    EXPECT_EQ(RxCodes("(?:ab)*"), (std::vector<int32_t>{23, 13, 31, 30, 38, 8, 12, 0, 24, 6, 32, 0, -1, 40}));
    EXPECT_EQ(RxCodes("(?:ab){2,}"),
              (std::vector<int32_t>{23, 13, 31, 27, -1, 12, 0, 28, 5, 2147483647, 32, 0, -1, 40}));
}

TEST(RegexEmitterTest, UsesDenseGroupIndexes) {
    Regex regex(u"(?<7>a)(b)\\7", 0);
    const RegexProgram& program = regex.Program();
    EXPECT_EQ(program.groupList, (std::vector<int32_t>{0, 1, 7}));
    EXPECT_EQ(program.groupMap.at(7), 2);
    EXPECT_EQ(program.groupCount, 3);
    const std::vector<int32_t>& codes = program.codes;
    bool sawReference = false;
    for (size_t i = 0; i + 1 < codes.size(); ++i)
        if (codes[i] == 13 && codes[i + 1] == 2) sawReference = true;
    EXPECT_TRUE(sawReference);
}

TEST(RegexMachineTest, LazyAtomicLookaroundAndCountedLoopsMatchWhereExpected) {
    struct Case {
        const char* pattern;
        const char* input;
        int options;
        int startat;
        const char* found;
    };
    const Case cases[] = {
        {"a*", "aaa", 0, 0, "0:aaa"},
        {"a*?", "aaa", 0, 0, "0:"},
        {"a*?b", "aaab", 0, 0, "0:aaab"},
        {"(?>a+)b", "aaa", 0, 0, "-"},
        {"(?>a*)a", "aa", 0, 0, "-"},
        {"(?=(a))a", "a", 0, 0, "0:a"},
        {"(?<=a)b", "ab", 0, 0, "1:b"},
        {"(?<!a)b", "ab", 0, 0, "-"},
        {"(?<!a)b", "cb", 0, 0, "1:b"},
        {"(a)|b\\1", "b", 0, 0, "-"},
        {"(a)|b\\1", "b", RegexFlag::EcmaMode, 0, "0:b"},
        {"(?:)*", "b", 0, 0, "0:"},
        {"(a?)*", "b", 0, 0, "0:"},
        {"(a?)*?b", "aab", 0, 0, "0:aab"},
        {"x{2,3}?", "xxxx", 0, 0, "0:xx"},
        {"x{2,}", "xxxx", 0, 0, "0:xxxx"},
        {"(?:xy){2}", "xyxyxy", 0, 0, "0:xyxy"},
        {"(?:xy){2,3}?z", "xyxyxyz", 0, 0, "0:xyxyxyz"},
        {"(?:xy){0,2}z", "xyxyxyz", 0, 0, "2:xyxyz"},
        {"(?:x|xy){2,}?z", "xyxz", 0, 0, "0:xyxz"},
        {"b\\G", "ab", RegexFlag::Backward, 2, "1:b"},
        {"\\Gb", "ab", RegexFlag::Backward, 2, "-"},
        {"(?i)a", "A", 0, 0, "0:A"},
        {"(?i)(a)\\1", "aA", 0, 0, "0:aA"},
        {"(?i)[^a]", "Ab", 0, 0, "1:b"},
        {"", "abc", 0, 2, "2:"},
        {"", "abc", 0, 3, "3:"},
        {"$", "abc", 0, 3, "3:"},
        {"a|", "xyz", 0, 3, "3:"},
        {"a", "abcabc", RegexFlag::Backward, 5, "3:a"},
        {"abc", "xxabcxx", RegexFlag::Backward, 7, "2:abc"},
        {"^b", "a\nb", RegexFlag::LineAnchors, 0, "2:b"},
        {"^b", "a\nb", 0, 0, "-"},
        {"a$", "a\nb", RegexFlag::LineAnchors, 0, "0:a"},
        {"a$", "ba\n", 0, 0, "1:a"},
        {"a\\z", "ba\n", 0, 0, "-"},
        {"a.c", "a\nc abc", 0, 0, "4:abc"},
        {"a.c", "a\nc", RegexFlag::DotAll, 0, "0:a\nc"},
        {"\\bcat\\b", "concat cat", 0, 0, "7:cat"},
        {"\\Bcat", "concat cat", 0, 0, "3:cat"},
        {"\\b\u00e9", "a\u00e9 \u00e9", 0, 0, "3:\u00e9"},
        {"\\b\u00e9", "a\u00e9 \u00e9", RegexFlag::EcmaMode, 0, "1:\u00e9"},
        {"(a)?(?(1)b|c)", "ab", 0, 0, "0:ab"},
        {"(a)?(?(1)b|c)", "xc", 0, 0, "1:c"},
        {"(?(x)xy|z)", "xy z", 0, 0, "0:xy"},
        {"(?(x)xy|z)", "z", 0, 0, "0:z"},
        {"(?(?=\\d)\\d+|[a-z]+)", "..42", 0, 0, "2:42"},
        {"\\p{Lu}+", "abcDEFghi", 0, 0, "3:DEF"},
        {"[a-z-[aeiou]]+", "aeibcdo", 0, 0, "3:bcd"},
        {"\\d+", "x\u0663\u0664", 0, 0, "1:\u0663\u0664"},
        {"\\d+", "x\u06634", RegexFlag::EcmaMode, 0, "2:4"},
        {"(?i)stra\u00dfe", "STRA\u00dfE", 0, 0, "0:STRA\u00dfE"},
        {"(?i)K", "\u212a", 0, 0, "0:\u212a"},
        {"a{2}?b", "aab", 0, 0, "0:aab"},
        {"[^\\n]+", "ab\ncd", 0, 0, "0:ab"},
        {"(?<=\\d{2})x", "1x12x", 0, 0, "4:x"},
        {"(?<=a+)b", "aaab", 0, 0, "3:b"},
        {"(?<!\\d)\\d{3}(?!\\d)", "1234 567", 0, 0, "5:567"},
        {"(a+)+b", "aaab", 0, 0, "0:aaab"},
        {"x*y*z*", "", 0, 0, "0:"},
        {"<.+?>", "a <b> <c>", 0, 0, "2:<b>"},
        {"a.*?c", "abcbc", 0, 0, "0:abc"},
        {"\\d+?\\d", "12345", 0, 0, "0:12"},
        {"\\w+@", "abc ab@", 0, 0, "4:ab@"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RxFound(c.pattern, c.input, c.options, c.startat), c.found) << c.pattern << " on " << c.input;
}

TEST(RegexMachineTest, ReportsGroups) {
    {
        std::shared_ptr<RegexMatch> match = RxMatch("(a|ab)(c|bcd)(d*)", "abcd");
        ASSERT_TRUE(match->success);
        EXPECT_EQ(RxU8(match->value), "abcd");
        EXPECT_EQ(RxGroupText(*match, 1), "a");
        EXPECT_EQ(RxGroupText(*match, 2), "bcd");
        EXPECT_EQ(RxGroupText(*match, 3), "");
        EXPECT_TRUE(match->GroupAt(3).success);
        EXPECT_EQ(match->GroupAt(3).index, 4);
    }
    {
        std::shared_ptr<RegexMatch> match = RxMatch("(?!(a))b", "b");
        ASSERT_TRUE(match->success);
        EXPECT_FALSE(match->GroupAt(1).success);
    }
    {
        std::shared_ptr<RegexMatch> match = RxMatch("(?=(a))a", "a");
        EXPECT_EQ(RxGroupText(*match, 1), "a");
    }
    {
        std::shared_ptr<RegexMatch> match = RxMatch("(a|b)+", "ab");
        EXPECT_EQ(RxGroupText(*match, 1), "b");
    }
    {
        // The group numbered 5 sits at its number; the numbers between are unmatched.
        std::shared_ptr<RegexMatch> match = RxMatch("(?<5>a)b", "ab");
        EXPECT_EQ(match->groupCount, 2);
        EXPECT_EQ(match->groups.size(), 6u);
        EXPECT_EQ(RxGroupText(*match, 5), "a");
        for (int number : {3, 6, -1}) EXPECT_FALSE(match->GroupAt(number).success) << number;
    }
    {
        std::shared_ptr<RegexMatch> match = RxMatch("(?<first>\\w+)\\s(?<last>\\w+)", "Ada Lovelace");
        EXPECT_EQ(RxGroupText(*match, 1), "Ada");
        EXPECT_EQ(RxGroupText(*match, 2), "Lovelace");
    }
    {
        // Right to left, groups still report left-to-right stretches.
        std::shared_ptr<RegexMatch> match = RxMatch("(\\d+)-(\\d+)", "10-20", RegexFlag::Backward, 5);
        EXPECT_EQ(RxU8(match->value), "10-20");
        EXPECT_EQ(RxGroupText(*match, 1), "10");
        EXPECT_EQ(RxGroupText(*match, 2), "20");
    }
}

TEST(RegexMachineTest, BalancesGroups) {
    {
        std::shared_ptr<RegexMatch> match = RxMatch("(?<o>\\()?[^()]*(?<-o>\\))?", "(x)");
        ASSERT_TRUE(match->success);
        EXPECT_EQ(match->length, 3);
        EXPECT_FALSE(match->GroupAt(1).success);
    }
    {
        // Balanced parentheses; the trailing conditional fails while any stay open.
        const char* pattern = "^(?:[^()]|(?<o>\\()|(?<-o>\\)))*(?(o)(?!))$";
        EXPECT_EQ(RxFound(pattern, "(a(b)c)"), "0:(a(b)c)");
        EXPECT_EQ(RxFound(pattern, "(a(b c)"), "-");
        EXPECT_EQ(RxFound(pattern, "a)b("), "-");
    }
    {
        // The balancing group receives the text between the two.
        std::shared_ptr<RegexMatch> match = RxMatch("(?<o><)[a-z]+(?<c-o>>)", "<tag>");
        ASSERT_TRUE(match->success);
        EXPECT_EQ(RxGroupText(*match, 2), "tag");
        EXPECT_FALSE(match->GroupAt(1).success);
    }
    {
        std::shared_ptr<RegexMatch> match = RxMatch("(?:(?<o>a)|(?<-o>b))+", "aab");
        ASSERT_TRUE(match->success);
        EXPECT_EQ(RxGroupText(*match, 1), "a");
        EXPECT_EQ(match->GroupAt(1).index, 0);
    }
}

TEST(RegexTest, ChecksArguments) {
    struct Bad {
        int options;
    };
    for (int options : {1024, -1, RegexFlag::EcmaMode | RegexFlag::FreeSpacing, RegexFlag::EcmaMode | 0x80,
                        RegexFlag::EcmaMode | RegexFlag::Backward, RegexFlag::EcmaMode | RegexFlag::DotAll}) {
        try {
            Regex regex(u"a", options);
            ADD_FAILURE() << options;
        } catch (const ArgumentOutOfRangeException& error) {
            EXPECT_STREQ(error.what(), "options");
        }
    }
    EXPECT_NO_THROW(Regex(u"a", RegexFlag::EcmaMode | 0x200 | RegexFlag::FoldCase | RegexFlag::LineAnchors | 0x8));

    Regex regex(u"a", 0);
    for (int startat : {-1, 4}) {
        try {
            regex.Match(u"abc", startat);
            ADD_FAILURE() << startat;
        } catch (const ArgumentOutOfRangeException& error) {
            EXPECT_STREQ(error.what(), "startat");
        }
    }

    try {
        Regex bad(u"a{2,1}", 0);
        ADD_FAILURE();
    } catch (const ArgumentException& error) {
        EXPECT_STREQ(error.what(), "parsing \"a{2,1}\" - Illegal {x,y} with x > y.");
    }
}

TEST(RegexTest, FailedSearchIsAllZero) {
    std::shared_ptr<RegexMatch> match = RxMatch("z", "abc");
    ASSERT_NE(match, nullptr);
    EXPECT_FALSE(match->success);
    EXPECT_EQ(match->index, 0);
    EXPECT_EQ(match->length, 0);
    EXPECT_EQ(match->groupCount, 0);
    EXPECT_TRUE(match->groups.empty());
    EXPECT_FALSE(match->GroupAt(0).success);
}

TEST(RegexTest, SparseGroupNumbersStayCompact) {
    std::shared_ptr<RegexMatch> match = RxMatch("(?<2000000000>a)(b)", "ab");
    ASSERT_TRUE(match->success);
    EXPECT_EQ(match->groupCount, 3);
    EXPECT_EQ(match->groups.size(), 3u);
    EXPECT_EQ(RxGroupText(*match, 2000000000), "a");
    EXPECT_EQ(RxGroupText(*match, 1), "b");
    EXPECT_FALSE(match->GroupAt(2).success);
    EXPECT_FALSE(match->GroupAt(2000000001).success);
}

// Start-position skipping must find exactly what trying every position finds.
TEST(RegexTest, SkippingStartsChangesNothing) {
    const char* patterns[] = {"abc",      "(?i)twain", "Tom|Sawyer|Finn", "[a-z]+ing", "\\d{2}:\\d{2}",
                              "^b",       "x?y",       "(?:ab)+c",        "(?<=a)b",   "\\bword",
                              "(?i)[k]+", "[^a]b",     "(?m)^c",          ".b",        "\\Gq"};
    const std::u16string input = u"ab abc TWAIN twain Finn singing 12:34 \nb cxy ababc word kK\u212a zb\nc qb";
    for (const char* pattern : patterns) {
        Regex regex(RxU16(pattern), 0);
        // The same pattern behind an always-empty prefix whose back reference
        // hides every start hint.
        Regex plain(RxU16(std::string("(?:\\k<0>)?(?:") + pattern + ")"), 0);
        EXPECT_FALSE(plain.Program().hints.hasFirstUnit);
        for (int startat = 0; startat <= static_cast<int>(input.size()); ++startat) {
            std::shared_ptr<RegexMatch> a = regex.Match(input, startat);
            std::shared_ptr<RegexMatch> b = plain.Match(input, startat);
            ASSERT_EQ(a->success, b->success) << pattern << " at " << startat;
            ASSERT_EQ(a->index, b->index) << pattern << " at " << startat;
            ASSERT_EQ(a->length, b->length) << pattern << " at " << startat;
        }
    }
}

// Conditionals and empty branches beside branches with a known first unit:
// every jump of the alternation must land where the tree says, so the hinted
// search and the one that tries every position agree.
TEST(RegexTest, ConditionalBranchesMatchTheSameWithAndWithoutStartHints) {
    struct Case {
        const char* pattern;
        int options;
    };
    const Case cases[] = {
        {"a|x(?(?=y)y)|=", 0},
        {"a|x(?(?=y))|=", 0},
        {"x(?(?=y))|a", 0},
        {" |x(?(?=q)q|z)|=", RegexFlag::EcmaMode | RegexFlag::FoldCase},
        {"(a)?b|c(?(1)d|e)|f", 0},
        {"a|c(?(1)d)(x)?|f", 0},
        {"a|(?:)|b", 0},
        {"a|x(?(?!y)z|y)", 0},
        {"(?:a|x(?(?=y)y|))+=", 0},
    };
    const std::u16string inputs[] = {u"", u"=", u"xy x= cd ce f a", u"xz qq xq X=", u"xyxy= b"};
    for (const Case& c : cases) {
        Regex regex(RxU16(c.pattern), c.options);
        Regex plain(RxU16(std::string("(?:\\k<0>)?(?:") + c.pattern + ")"), c.options);
        ASSERT_FALSE(plain.Program().hints.hasFirstUnit) << c.pattern;
        for (const std::u16string& input : inputs) {
            for (int startat = 0; startat <= static_cast<int>(input.size()); ++startat) {
                std::shared_ptr<RegexMatch> a = regex.Match(input, startat);
                std::shared_ptr<RegexMatch> b = plain.Match(input, startat);
                ASSERT_EQ(a->success, b->success) << c.pattern << " in " << RxU8(input) << " at " << startat;
                ASSERT_EQ(a->index, b->index) << c.pattern << " in " << RxU8(input) << " at " << startat;
                ASSERT_EQ(a->length, b->length) << c.pattern << " in " << RxU8(input) << " at " << startat;
            }
        }
    }
}

// A condition with no branch after it (only a tree built by hand has one)
// matches like an empty "yes" branch instead of leaving a jump unpatched.
TEST(RegexEmitterTest, ConditionWithoutBranchesPatchesEveryJump) {
    RegexSyntaxNode root, alternation, first, second, third, a, x, eq, conditional, condition;
    auto leaf = [](RegexSyntaxNode& node, char16_t ch) {
        node.kind = RegexNodeKind::Char;
        node.ch = ch;
    };
    leaf(a, u'a');
    leaf(x, u'x');
    leaf(eq, u'=');
    condition.kind = RegexNodeKind::Sequence;
    conditional.kind = RegexNodeKind::IfMatches;
    conditional.children = {&condition};
    first.kind = second.kind = third.kind = RegexNodeKind::Sequence;
    first.children = {&a};
    second.children = {&x, &conditional};
    third.children = {&eq};
    alternation.kind = RegexNodeKind::Alternation;
    alternation.children = {&first, &second, &third};
    root.kind = RegexNodeKind::CaptureGroup;
    root.m = 0;
    root.n = -1;
    root.children = {&alternation};
    const std::unique_ptr<RegexProgram> program = RegexEmitter::Emit(&root, {{0, 0}}, 0);
    RegexLimits limits;
    limits.maxSteps = 10000;
    struct Case {
        const char16_t* input;
        bool found;
    };
    const Case cases[] = {{u"", false}, {u"q", false}, {u"a", true}, {u"x", true}, {u"=", true}};
    for (const Case& c : cases) {
        RegexMachine machine(*program, c.input, 0, limits);
        EXPECT_EQ(machine.Run(0), c.found) << RxU8(c.input);
    }
}

TEST(RegexTest, ConditionalsInsideAlternationsFindTheirBranches) {
    struct Case {
        const char* pattern;
        const char* input;
        const char* found;
    };
    const Case cases[] = {
        {"a|x(?(?=y))|=", "", "-"},
        {"a|x(?(?=y))|=", "q=", "1:="},
        {"a|x(?(?=y))|=", "qxy", "1:x"},
        {"x(?(?=y))|a", "", "-"},
        {"x(?(?=y))|a", "qa", "1:a"},
        {"a|x(?(?=y)y|z)|=", "xz", "0:xz"},
        {"a|x(?(?=y)y|z)|=", "xq=", "2:="},
        // The group after the condition is group 1 and captures.
        {"(?(?=a)(a)|b)c", "ac", "0:ac"},
    };
    for (const Case& c : cases) EXPECT_EQ(RxFound(c.pattern, c.input), c.found) << c.pattern << " in " << c.input;
    EXPECT_EQ(RxGroupText(*RxMatch("(?(?=a)(a)|b)c", "ac"), 1), "a");
}

// Loops skip give-backs (and lazy extensions) where the following unit test
// fails at once; an empty look-ahead after the loop turns that off, and the
// results must not differ.
TEST(RegexTest, LoopLookAheadChangesNothing) {
    const char* patterns[] = {"\\w+~@",    "[a-z]+~ing",  "<.+?~>",         "a.*?~c",   "(?i)x.*?~Y",
                              "\\d+?~\\d", "a.+?~(c)",    "(\\w+)~\\s+\\1", "x*~[^x]",  "a[^b]*~b",
                              "(?i)k+~K",  ".*~(?:ab|c)", "\\s*?~(x)",      "b{2,4}~b", "b{1,3}?~c"};
    const std::u16string inputs[] = {u"ada@x bob@y ring singing", u"<a> <bc>> a__c abcc xaay XAAY 12345",
                                     u"abbc the the cat cat xxxy abbb kkK\u212a bbbbc", u"  x bbbbbc"};
    for (const char* pattern : patterns) {
        std::string fast = pattern;
        std::string slow = pattern;
        fast.erase(fast.find('~'), 1);
        slow.replace(slow.find('~'), 1, "(?=)");
        Regex a(RxU16(fast), 0);
        Regex b(RxU16(slow), 0);
        for (const std::u16string& input : inputs) {
            for (int startat = 0; startat <= static_cast<int>(input.size()); ++startat) {
                std::shared_ptr<RegexMatch> x = a.Match(input, startat);
                std::shared_ptr<RegexMatch> y = b.Match(input, startat);
                ASSERT_EQ(x->success, y->success) << fast << " at " << startat;
                ASSERT_EQ(x->index, y->index) << fast << " at " << startat;
                ASSERT_EQ(x->length, y->length) << fast << " at " << startat;
                ASSERT_EQ(x->GroupAt(1).value, y->GroupAt(1).value) << fast << " at " << startat;
            }
        }
    }
}

TEST(RegexTest, DeepNestingIsAParseErrorNotACrash) {
    const int deep = 200000;
    const std::string groups = std::string(deep, '(') + "a" + std::string(deep, ')');
    try {
        Regex regex(RxU16(groups), 0);
        ADD_FAILURE();
    } catch (const ArgumentException& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("parsing \"((((", 0), 0u);
        EXPECT_NE(message.find("\" - Groups are nested too deeply."), std::string::npos);
    }
    std::string classes = "[a";
    for (int i = 0; i < deep; ++i) classes += "-[a";
    classes += std::string(deep + 1, ']');
    EXPECT_THROW(Regex(RxU16(classes), 0), ArgumentException);

    // The deepest nesting allowed compiles and matches, with every group.
    const int allowed = 1000;
    Regex regex(RxU16(std::string(allowed, '(') + "a" + std::string(allowed, ')') + "b"), 0);
    std::shared_ptr<RegexMatch> match = regex.Match(u"xab", 0);
    ASSERT_TRUE(match->success);
    EXPECT_EQ(match->index, 1);
    EXPECT_EQ(match->groupCount, allowed + 1);
    EXPECT_EQ(RxGroupText(*match, allowed), "a");
}

TEST(RegexTest, CaseInsensitiveClassesCoverBothCases) {
    EXPECT_EQ(RxFound("[\\u0100-\\u017f]+", "x\u0100\u0101"), "1:\u0100\u0101");
    EXPECT_EQ(RxFound("(?i)[\\u0100]+", "x\u0100\u0101"), "1:\u0100\u0101");
    EXPECT_EQ(RxFound("(?i)[^a]+", "AAbB"), "2:bB");
    EXPECT_EQ(RxFound("(?i)\\p{IsLatin-1Supplement}", "\u00e9"), "0:\u00e9");
    EXPECT_EQ(RxFound("(?i)[A-Z-[Q]]+", "PQpqr"), "0:P");
}

// ---- Limits ----

TEST(RegexLimitsTest, CatastrophicPatternStopsAtItsBudget) {
    const std::u16string input(100000, u'a');
    Regex regex(u"(a+)+b", 0);
    RegexLimits limits;
    limits.maxSteps = 20000000;
    const auto begin = std::chrono::steady_clock::now();
    try {
        regex.Match(input, 0, limits);
        ADD_FAILURE() << "no error";
    } catch (const RegexMatchTimeoutException& error) {
        EXPECT_EQ(error.GetReason(), RegexMatchTimeoutException::Reason::Steps);
        EXPECT_STREQ(error.what(), "The regular expression took too many steps to match its input.");
        EXPECT_STREQ(error.TypeName(), "RegexMatchTimeoutException");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 30.0);
}

TEST(RegexLimitsTest, DefaultBudgetEndsCatastrophicSearches) {
    const std::u16string input(100000, u'a');
    Regex regex(u"(a|aa)*c", 0);
    EXPECT_THROW(regex.Match(input, 0), TimeoutException);
}

TEST(RegexLimitsTest, HookStopsTheSearch) {
    struct Counter {
        int calls = 0;
    } counter;
    RegexLimits limits;
    limits.maxSteps = INT64_MAX;
    limits.context = &counter;
    limits.shouldStop = [](void* context) { return ++static_cast<Counter*>(context)->calls >= 3; };
    Regex regex(u"(x+x+)+y", 0);
    const std::u16string input(5000, u'x');
    try {
        regex.Match(input, 0, limits);
        ADD_FAILURE();
    } catch (const RegexMatchTimeoutException& error) {
        EXPECT_EQ(error.GetReason(), RegexMatchTimeoutException::Reason::Stopped);
    }
    EXPECT_EQ(counter.calls, 3);

    // The same hook through the thread's scope.
    counter.calls = 0;
    {
        RegexLimitsScope scope(limits);
        EXPECT_THROW(regex.Match(input, 0), RegexMatchTimeoutException);
    }
    EXPECT_EQ(RegexLimitsScope::Current().shouldStop, nullptr);
}

TEST(RegexLimitsTest, BacktrackMemoryIsCapped) {
    // Each iteration of the group leaves entries on the backtrack stack.
    const std::u16string input(400000, u'a');
    Regex regex(u"(?:a|b)*", 0);
    RegexLimits limits;
    limits.maxStackSlots = 1 << 16;
    try {
        regex.Match(input, 0, limits);
        ADD_FAILURE();
    } catch (const RegexMatchTimeoutException& error) {
        EXPECT_EQ(error.GetReason(), RegexMatchTimeoutException::Reason::Memory);
    }
    // With the default cap the same search succeeds.
    std::shared_ptr<RegexMatch> match = regex.Match(input, 0);
    EXPECT_EQ(match->length, 400000);
}

TEST(RegexLimitsTest, OrdinarySearchesOfLongTextsFitTheDefaultBudget) {
    std::u16string input;
    for (int i = 0; i < 20000; ++i) input += u"lorem ipsum dolor sit amet ";
    input += u"needle";
    EXPECT_TRUE(Regex(u"needle", 0).Match(input, 0)->success);
    EXPECT_TRUE(Regex(u"(?i)NEEDLE", 0).Match(input, 0)->success);
    EXPECT_TRUE(Regex(u"n\\w+e$", 0).Match(input, 0)->success);
    EXPECT_TRUE(Regex(u"[a-z]+le\\b", 0).Match(input, 0)->success);
}

TEST(RegexTest, SearchesFromSeveralThreads) {
    Regex regex(u"(\\w+)@(\\w+)\\.com", 0);
    const std::u16string input = u"write to ada@example.com or bob@test.com";
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                std::shared_ptr<RegexMatch> match = regex.Match(input, i % 2 == 0 ? 0 : 20);
                if (match->success && match->GroupAt(2).value == (i % 2 == 0 ? u"example" : u"test")) ++good[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 500);
}

}  // namespace
}  // namespace Veltrane::DotNet
