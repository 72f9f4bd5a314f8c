// The expression, variable, member and URL actions row by row: each family
// a table of small programs over a context with the builtins installed, and
// what they trace. Conversion orders show through valueOf and toString
// functions that trace their side.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1MovieLoading.h"
#include "avm1/Avm1NativeTable.h"
#include "avm1/Avm1NavigationRequest.h"
#include "avm1/Avm1Object.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1DisplayScriptHarness.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Avm1Script;
using Testing::Avm1Int;
using Testing::Avm1Register;

// An action over the given operands, traced.
Body TraceOf(std::vector<E> operands, Avm1Op op) {
    return [operands, op](Avm1Assembler& as) {
        for (const E& operand : operands) operand(as);
        as.Op(op).Op(Avm1Op::Trace);
    };
}
// An object whose valueOf traces the tag and gives the value.
E Valued(const std::string& tag, E value) { return Obj({{"valueOf", Func({}, {Tr(Txt(tag)), Return(value)})}}); }
// An object whose toString traces the tag and gives the text.
E Texted(const std::string& tag, const std::string& text) {
    return Obj({{"toString", Func({}, {Tr(Txt(tag)), Return(Txt(text))})}});
}
// for (k in value) trace(k);
Body TraceForIn(E value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::Enumerate2);
        const auto loop = as.NewLabel();
        const auto done = as.NewLabel();
        as.Bind(loop).StoreRegister(0).Push({Testing::Avm1Null{}}).Op(Avm1Op::Equals2).If(done);
        as.Push({Avm1Register{0}}).Op(Avm1Op::Trace).Jump(loop);
        as.Bind(done);
    };
}
Body WithBlock(E object, std::vector<Body> statements) {
    return [object, statements](Avm1Assembler& as) {
        object(as);
        as.With([statements](Avm1Assembler& body) {
            for (const Body& statement : statements) statement(body);
        });
    };
}
// The cases over contexts whose natives are connected to their installers.
void Rows(const std::vector<ScriptCase>& cases, const std::function<void(ScriptRunner&)>& prepare = {}) {
    Avm1Builtins::ConnectInstallerSlots();
    RunCases(cases, prepare);
}
E Minus0() {
    return [](Avm1Assembler& as) { as.Push({-0.0}); };
}

TEST(Avm1ActionRows, ArithmeticConvertsInItsOrderAndDividesByEitherZero) {
    Rows({
        {"AddConvertsAFirst", {TraceOf({Valued("a", Num(2)), Valued("b", Num(3))}, Avm1Op::Add)}, "a|b|5"},
        {"MultiplyConvertsAFirst", {TraceOf({Valued("a", Num(2)), Valued("b", Num(3))}, Avm1Op::Multiply)}, "a|b|6"},
        {"SubtractConvertsBFirst", {TraceOf({Valued("a", Num(2)), Valued("b", Num(3))}, Avm1Op::Subtract)}, "b|a|-1"},
        {"DivideConvertsBFirst", {TraceOf({Valued("a", Num(3)), Valued("b", Num(2))}, Avm1Op::Divide)}, "b|a|1.5"},
        {"ModuloConvertsBFirst", {TraceOf({Valued("a", Num(5.5)), Valued("b", Num(2))}, Avm1Op::Modulo)}, "b|a|1.5"},
        {"OneByMinusZero", {TraceOf({Num(1), Minus0()}, Avm1Op::Divide)}, "Infinity"},
        {"MinusOneByZero", {TraceOf({Num(-1), Num(0)}, Avm1Op::Divide)}, "-Infinity"},
        {"MinusOneByMinusZero", {TraceOf({Num(-1), Minus0()}, Avm1Op::Divide)}, "-Infinity"},
        {"ZeroByZero", {TraceOf({Num(0), Num(0)}, Avm1Op::Divide)}, "NaN"},
        {"ModuloNegative", {TraceOf({Num(-5), Num(3)}, Avm1Op::Modulo)}, "-2"},
        {"ToIntegerWraps", {TraceOf({Num(2147483648.0)}, Avm1Op::ToInteger)}, "-2147483648"},
        {"ToIntegerModulo2To32", {TraceOf({Num(4294967301.0)}, Avm1Op::ToInteger)}, "5"},
        {"ToIntegerTruncates", {TraceOf({Num(-2.7)}, Avm1Op::ToInteger)}, "-2"},
        {"ToIntegerNaN", {TraceOf({Txt("x")}, Avm1Op::ToInteger)}, "0"},
        {"Add2ConvertsBFirst", {TraceOf({Valued("a", Num(1)), Valued("b", Num(2))}, Avm1Op::Add2)}, "b|a|3"},
        {"Add2JoinsAValueOfText", {TraceOf({Valued("a", Txt("x")), Num(2)}, Avm1Op::Add2)}, "a|x2"},
    });
}

TEST(Avm1ActionRows, UnsignedShiftReadsSignedForSwf8And9Code) {
    std::vector<ScriptCase> cases;
    for (const auto& [version, traced] : std::vector<std::pair<int, const char*>>{
             {6, "4294967295"}, {7, "4294967295"}, {8, "-1"}, {9, "-1"}, {10, "4294967295"}}) {
        cases.push_back({"BitURShift", {TraceOf({Num(-1), Num(0)}, Avm1Op::BitURShift)}, traced, version});
    }
    Rows(cases);
    // Player version 9 reads it signed in every version.
    Rows({{"Player9Swf7", {TraceOf({Num(-1), Num(0)}, Avm1Op::BitURShift)}, "-1", 7},
          {"Player9Swf10", {TraceOf({Num(-1), Num(0)}, Avm1Op::BitURShift)}, "-1", 10}},
         [](ScriptRunner& runner) { runner.context->playerVersion = 9; });
}

TEST(Avm1ActionRows, ComparisonsConvertInTheirOrder) {
    Rows({
        {"LessConvertsAFirst", {TraceOf({Valued("a", Num(1)), Valued("b", Num(2))}, Avm1Op::Less)}, "a|b|true"},
        {"Less2ConvertsAFirst", {TraceOf({Valued("a", Num(1)), Valued("b", Num(2))}, Avm1Op::Less2)}, "a|b|true"},
        {"GreaterConvertsBFirst", {TraceOf({Valued("a", Num(1)), Valued("b", Num(2))}, Avm1Op::Greater)}, "b|a|false"},
        {"Less2StopsAtAnObjectValueOf",
         {TraceOf({Valued("a", Obj({})), Valued("b", Num(2))}, Avm1Op::Less2)},
         "a|false"},
        {"Less2ComparesValueOfTexts", {TraceOf({Valued("a", Txt("10")), Txt("9")}, Avm1Op::Less2)}, "a|true"},
        {"GreaterOfTexts", {TraceOf({Txt("b"), Txt("a")}, Avm1Op::Greater)}, "true"},
        {"Less2EmptyText", {TraceOf({Txt(""), Txt("a")}, Avm1Op::Less2)}, "true"},
        {"Less2NaN", {TraceOf({Num(1), Txt("x")}, Avm1Op::Less2)}, "undefined"},
        {"GreaterNaN", {TraceOf({Txt("x"), Num(1)}, Avm1Op::Greater)}, "undefined"},
        {"EqualsOfTextsThatAreNoNumbers", {TraceOf({Txt("abc"), Txt("abc")}, Avm1Op::Equals)}, "false"},
        {"StringGreaterConvertsAFirst",
         {TraceOf({Texted("a", "b"), Texted("b", "a")}, Avm1Op::StringGreater)},
         "a|b|true"},
        {"StringLessConvertsBFirst", {TraceOf({Texted("a", "a"), Texted("b", "b")}, Avm1Op::StringLess)}, "b|a|true"},
    });
}

TEST(Avm1ActionRows, StringActionsFollowTheirVersionRules) {
    const E extract = [](Avm1Assembler& as) { as.Push({std::string("abcdef")}); };
    const E u0141 = Call(V("String"), "fromCharCode", {Num(321)});
    const E pair = Txt("\xF0\x9F\x98\x80");  // U+1F600, a surrogate pair
    Rows({
        {"ExtractRestOfText", {TraceOf({extract, Num(3), Num(-1)}, Avm1Op::StringExtract)}, "cdef"},
        {"ExtractIndexZero", {TraceOf({extract, Num(0), Num(2)}, Avm1Op::StringExtract)}, "ab"},
        {"ExtractPastEnd", {TraceOf({extract, Num(10), Num(2)}, Avm1Op::StringExtract)}, ""},
        {"ExtractWrapsIndexAndCount",
         {TraceOf({extract, Num(4294967299.0), Num(4294967298.0)}, Avm1Op::MbStringExtract)},
         "cd"},
        {"CharToAsciiSwf5LowByte", {TraceOf({u0141}, Avm1Op::CharToAscii)}, "65", 5},
        {"CharToAsciiSwf6", {TraceOf({u0141}, Avm1Op::MbCharToAscii)}, "321", 6},
        {"CharToAsciiSurrogate", {TraceOf({pair}, Avm1Op::CharToAscii)}, "65533", 6},
        {"CharToAsciiEmpty", {TraceOf({Txt("")}, Avm1Op::CharToAscii)}, "0", 6},
        {"AsciiToCharWrapsTo16Bits", {TraceOf({Num(65601)}, Avm1Op::AsciiToChar)}, "A", 6},
        {"AsciiToCharSwf5LowByte", {TraceOf({Num(321)}, Avm1Op::MbAsciiToChar)}, "A", 5},
        {"AsciiToCharSurrogate",
         {[](Avm1Assembler& as) {
             as.Push({55296.0}).Op(Avm1Op::AsciiToChar).Op(Avm1Op::CharToAscii).Op(Avm1Op::Trace);
         }},
         "65533",
         6},
        {"StringLengthOfAPair", {TraceOf({pair}, Avm1Op::MbStringLength)}, "2", 6},
    });
}

TEST(Avm1ActionRows, TraceWritesUndefinedInEveryVersion) {
    std::vector<ScriptCase> cases;
    for (int version : {4, 5, 6, 7, 8}) cases.push_back({"TraceUndefined", {Tr(Undef())}, "undefined", version});
    // The text of undefined is still empty below SWF 7.
    cases.push_back({"ToStringUndefinedSwf6", {TraceOf({Undef()}, Avm1Op::ToString)}, "", 6});
    // A toString that throws traces "[type Object]" and the throw goes on.
    cases.push_back({"TraceOfAThrowingToString",
                     {[](Avm1Assembler& as) {
                         as.Try(
                             [](Avm1Assembler& body) {
                                 Tr(Obj({{"toString", Func({}, {[](Avm1Assembler& f) {
                                                               f.Push({std::string("thrown")}).Op(Avm1Op::Throw);
                                                           }})}}))(body);
                             },
                             std::string("e"), [](Avm1Assembler& handler) { Tr(V("e"))(handler); }, {});
                     }},
                     "[type Object]|thrown"});
    Rows(cases);
}

// o = new F() with F.prototype the given object.
Body Instance(E prototype) {
    return [prototype](Avm1Assembler& as) {
        Set("F", Func({}, {}))(as);
        SetM(V("F"), "prototype", prototype)(as);
        Set("o", New("F"))(as);
    };
}

// A named child clip placed on a clip.
Display::MovieClip* PlaceChild(Display::MovieClip* parent, const std::u16string& name, int32_t depth = 16385) {
    auto* child = GcNew<Display::MovieClip>();
    child->SetNameString(name);
    parent->PlaceChildAtDepth(child, depth);
    return child;
}

TEST(Avm1ActionRows, VariableAndMemberActions) {
    Rows(
        {
            {"WithClipSetsItsOwnProperty",
             {WithBlock(V("mc"), {Set("_x", Num(50))}), Tr(M(V("mc"), "_x")), Tr(M(V("_root"), "_x"))},
             "50|0",
             6},
            {"WithObjectWithoutTheNameStoresOnTheTimeline",
             {Set("o", Obj({})), WithBlock(V("o"), {Set("y", Num(1))}), Tr(M(V("o"), "y")), Tr(V("y"))},
             "undefined|1"},
            {"WithObjectInheritingTheNameStoresOnTheTimeline",
             {Set("p", Obj({{"y", Num(5)}})), Set("o", Obj({})), SetM(V("o"), "__proto__", V("p")),
              WithBlock(V("o"), {Set("y", Num(1))}), Tr(M(V("p"), "y")), Tr(V("y"))},
             "5|1"},
            {"ForInListsInheritedNames",
             {Instance(Obj({{"b", Num(2)}})), SetM(V("o"), "a", Num(1)), TraceForIn(V("o"))},
             "b|a"},
            {"ForInListsAShadowedNameOnce",
             {Instance(Obj({{"a", Num(2)}, {"b", Num(3)}})), SetM(V("o"), "a", Num(1)), TraceForIn(V("o"))},
             "b|a"},
            {"ForInHidesANameAHiddenOwnMemberShadows",
             {Instance(Obj({{"b", Num(2)}})), SetM(V("o"), "b", Num(1)), SetM(V("o"), "c", Num(1)),
              Do(CallValue("ASSetPropFlags", {V("o"), Txt("b"), Num(1)})), TraceForIn(V("o"))},
             "c"},
            {"LengthOfATextIgnoresCase", {Tr(M(Txt("abc"), "LENGTH"))}, "3"},
            {"LengthOfATextAfterStringIsReplaced",
             {SetM(V("_global"), "String", Func({}, {})), Tr(M(Txt("abc"), "length"))},
             "undefined"},
            {"StoreIntoANumberRunsAPrototypeSetter",
             {Do(Call(M(V("Number"), "prototype"), "addProperty",
                      {Txt("p"), Func({}, {}), Func({"v"}, {Tr(Bin(Txt("set "), V("v"), Avm1Op::Add2))})})),
              SetM(Num(5), "p", Num(7)), Tr(M(Num(5), "q"))},
             "set 7|undefined"},
        },
        [](ScriptRunner& runner) { PlaceChild(runner.root, u"mc"); });
}

// The URL requests and loads the actions hand on, recorded at the host hooks.
class Avm1UrlRowTest : public ScriptRunner {
public:
    void TestBody() override {}
    void Start(int version = 8) {
        Avm1Builtins::ConnectInstallerSlots();
        beforeInstall = [this](Avm1Context* c) {
            auto host = std::make_shared<Avm1BuiltinsHost>();
            host->loadVariables = [this](const Avm1VariablesLoadRequest& request) {
                loads.push_back("vars " + Avm1Testing::Narrow(request.requestUrl) + " into " +
                                Avm1Testing::Narrow(request.clip != nullptr ? request.clip->GetTargetPath() : u"?"));
            };
            host->startMovieLoad = [this](const Avm1MovieLoadRequest& request) {
                loads.push_back("movie " + Avm1Testing::Narrow(request.requestUrl) + " into " +
                                Avm1Testing::Narrow(request.target->GetTargetPath()));
            };
            c->builtinsHost = host;
        };
        Make(version);
        interpreter->loadIntoTarget = [this](const Avm1UrlLoad& load) {
            return Avm1MovieLoading::LoadIntoTarget(context, *interpreter, load);
        };
        context->navigationRequested.Add([this](const Avm1NavigationRequest& request) {
            std::string body(request.body ? request.body->begin() : std::vector<uint8_t>::const_iterator{},
                             request.body ? request.body->end() : std::vector<uint8_t>::const_iterator{});
            requests.push_back(Avm1Testing::Narrow(request.url) + " " + Avm1Testing::Narrow(request.target) + " " +
                               std::to_string(request.method) + (body.empty() ? "" : " body " + body) +
                               (request.contentType.empty() ? "" : " form"));
        });
    }
    std::vector<std::string> requests;
    std::vector<std::string> loads;
};

// getURL(url, window, method): GetUrl2 with the flags over pushed operands.
Body GetUrl2(E url, E target, uint8_t flags) {
    return [url, target, flags](Avm1Assembler& as) {
        url(as);
        target(as);
        as.GetUrl2(flags);
    };
}

TEST(Avm1ActionRows, GetUrlSendsTheVariablesOfItsMethod) {
    // The root's own $version goes along with the script's variables.
    const std::string kVersion = "%24version=LNX+32%2C0%2C0%2C0";
    Avm1UrlRowTest test;
    test.Start();
    test.Run({Set("x", Num(1)), Set("s", Txt("a b")), GetUrl2(Txt("page.html"), Txt("_self"), 0x01),
              GetUrl2(Txt("page.html?k=2"), Txt("_self"), 0x01), GetUrl2(Txt("post.cgi"), Txt(""), 0x02),
              GetUrl2(Txt("plain.html"), Txt(""), 0x00)});
    EXPECT_EQ(test.requests,
              (std::vector<std::string>{"page.html?s=a+b&x=1&" + kVersion + " _self 1",
                                        "page.html?k=2&s=a+b&x=1&" + kVersion + " _self 1",
                                        "post.cgi  2 body s=a+b&x=1&" + kVersion + " form", "plain.html  0"}));
    // Inside a function the locals are sent.
    test.requests.clear();
    test.Run({Do([](Avm1Assembler& as) {
        Func({}, {[](Avm1Assembler& f) {
                      f.Push({std::string("local"), std::string("v")}).Op(Avm1Op::DefineLocal);
                  },
                  GetUrl2(Txt("f.cgi"), Txt(""), 0x02)})(as);
        as.Push({0.0}).Op(Avm1Op::StackSwap).Push({Testing::Avm1Undefined{}}).Op(Avm1Op::CallMethod);
    })});
    EXPECT_EQ(test.requests, (std::vector<std::string>{"f.cgi  2 body local=v form"}));
    test.TearDown();
}

TEST(Avm1ActionRows, LoadsResolveTheirTargetFromTheRunningCode) {
    Avm1UrlRowTest test;
    test.Start(6);
    Display::MovieClip* holder = PlaceChild(test.root, u"holder");
    PlaceChild(holder, u"inner");
    // loadVariables(url, _root): a reference to the script's own root, without the target bit.
    test.Run({GetUrl2(Txt("a.txt"), V("_root"), 0x80)});
    // loadVariables("b.txt", "holder") and loadMovie("c.swf", "holder").
    test.Run({GetUrl2(Txt("b.txt"), Txt("holder"), 0xC0), GetUrl2(Txt("c.swf"), Txt("holder"), 0x40)});
    // A clip reference target for a movie load.
    test.Run({GetUrl2(Txt("d.swf"), V("holder"), 0x40)});
    // Code of a movie rooted at holder, in a frame without a target (a failed
    // setTarget), resolves from holder, the root of its own movie.
    holder->lockRoot = 1;
    Avm1Assembler own;
    own.SetTarget("nowhere");
    GetUrl2(Txt("e.txt"), Txt("inner"), 0xC0)(own);
    test.interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(own.BuildWithEnd()), 6, nullptr,
                                   holder);
    EXPECT_EQ(test.loads,
              (std::vector<std::string>{"vars a.txt into _level0", "vars b.txt into _level0.holder",
                                        "movie c.swf into _level0.holder", "movie d.swf into _level0.holder",
                                        "vars e.txt into _level0.holder.inner"}));
    // Without the target bit a text target goes out as a URL request.
    test.Run({GetUrl2(Txt("f.txt"), Txt("holder"), 0x80)});
    EXPECT_EQ(test.requests, (std::vector<std::string>{"f.txt holder 0"}));
    test.TearDown();
}

TEST(Avm1ActionRows, NativeInstallingStopsAtTheLastIndex) {
    Rows({{"ASSetNativeFromTheTopIndex",
           {Set("o", Obj({})), Do(CallValue("ASSetNative", {V("o"), Num(1), Txt("a,b,c"), Num(2147483647)})),
            Tr(Call(V("o"), "hasOwnProperty", {Txt("b")}))},
           "false"},
          {"ASSetNativeAccessorFromTheTopIndex",
           {Set("o", Obj({})), Do(CallValue("ASSetNativeAccessor", {V("o"), Num(1), Txt("a,b"), Num(2147483646)})),
            Tr(Call(V("o"), "hasOwnProperty", {Txt("b")}))},
           "false"}});
}

TEST(Avm1ActionRows, WatchersOfCodeBelowSwf7MatchAnyCase) {
    // The first watcher of a folding wins; the lookup stays right after unwatching it.
    Rows({{"WatchIgnoresCase",
           {Set("o", Obj({})), Do(Call(V("o"), "watch", {Txt("Abc"), Func({}, {Tr(Txt("w")), Return(Num(9))})})),
            SetM(V("o"), "ABC", Num(1)), Tr(M(V("o"), "abc")), Do(Call(V("o"), "unwatch", {Txt("aBC")})),
            SetM(V("o"), "abc", Num(2)), Tr(M(V("o"), "abc"))},
           "w|9|2",
           6}});
}

// The records of a DoAction body as bytes, ending with End.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) { return bytes; }

TEST(Avm1ActionRows, MalformedPayloadsWarnAndDefineNothing) {
    struct PayloadCase {
        const char* name;
        std::vector<uint8_t> code;
        const char* warning;
        const char* traced;
    };
    // After each record: push "t", trace "t" (0x96 04 00 00 't' 00, 0x26) shows the run goes on.
    const std::vector<uint8_t> traceT = {0x96, 0x03, 0x00, 0x00, 't', 0x00, 0x26};
    const std::vector<PayloadCase> cases = {
        {"NameNotTerminated",
         {0x9B, 0x02, 0x00, 'f', 'g'},
         "DefineFunction payload is malformed: name is not null-terminated.",
         "t"},
        {"ParameterCountTruncated",
         {0x9B, 0x03, 0x00, 'f', 0x00, 0x01},
         "DefineFunction payload is malformed: parameter count is truncated.",
         "t"},
        {"RegisterCountTruncated",
         {0x8E, 0x05, 0x00, 'f', 0x00, 0x00, 0x00, 0x01},
         "DefineFunction payload is malformed: register count or flags are truncated.",
         "t"},
        {"ParameterTableTooLong",
         {0x9B, 0x06, 0x00, 'f', 0x00, 0x09, 0x00, 0x00, 0x00},
         "DefineFunction payload is malformed: parameter table exceeds the action payload.",
         "t"},
        {"ParameterNotTerminated",
         {0x9B, 0x07, 0x00, 'f', 0x00, 0x01, 0x00, 'a', 'b', 'c'},
         "DefineFunction payload is malformed: parameter 0 is not null-terminated.",
         "t"},
        {"CodeSizeTruncated",
         {0x9B, 0x05, 0x00, 'f', 0x00, 0x00, 0x00, 0x07},
         "DefineFunction payload is malformed: code size is truncated.",
         "t"},
        // The body is clipped to the block and the function still defined.
        {"BodyClipped",
         {0x9B, 0x06, 0x00, 'f', 0x00, 0x00, 0x00, 0x40, 0x00},
         "Function 'f' declares 64 code bytes but only 8 remain; its body was clipped.",
         ""},
        {"PoolWithoutCount", {0x88, 0x01, 0x00, 0x05}, "ConstantPool payload is missing its entry count.", "t"},
        {"PoolCountPastItsBytes",
         {0x88, 0x06, 0x00, 0x05, 0x00, 'a', 0x00, 'b', 0x00},
         "ConstantPool declares 5 strings in only 4 bytes.",
         "t"},
        {"PoolStringNotTerminated",
         {0x88, 0x05, 0x00, 0x02, 0x00, 'a', 0x00, 'b'},
         "ConstantPool string 1 is not null-terminated.",
         "t"},
        {"PushUnknownType",
         {0x96, 0x02, 0x00, 0x0C, 0x00},
         "Push encountered unknown value type 12; the rest of the record was skipped.",
         "t"},
    };
    Avm1Builtins::ConnectInstallerSlots();
    for (const PayloadCase& item : cases) {
        SCOPED_TRACE(item.name);
        Avm1UrlRowTest test;
        test.Start(8);
        std::vector<uint8_t> code = item.code;
        code.insert(code.end(), traceT.begin(), traceT.end());
        code.push_back(0x00);
        test.interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(code), 8, nullptr, test.root);
        std::string traced;
        for (const std::string& line : test.traces) traced += (traced.empty() ? "" : "|") + line;
        EXPECT_EQ(traced, item.traced);
        bool warned = false;
        for (const std::string& report : test.interpreter->reports) warned = warned || report == item.warning;
        EXPECT_TRUE(warned) << (test.interpreter->reports.empty() ? "" : test.interpreter->reports.back());
        test.TearDown();
    }
}

TEST(Avm1ActionRows, ABadConstantPoolLeavesTheCurrentOne) {
    Avm1UrlRowTest test;
    test.Start(8);
    // Pool ["good"], then a pool declaring more strings than it has bytes, then push constant 0.
    test.interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(
                                       Bytes({0x88, 0x07, 0x00, 0x01, 0x00, 'g',  'o',  'o', 'd', 0x00,  //
                                              0x88, 0x04, 0x00, 0x03, 0x00, 'x',  0x00,                  //
                                              0x96, 0x02, 0x00, 0x08, 0x00, 0x26, 0x00})),
                                   8, nullptr, test.root);
    EXPECT_EQ(test.traces, (std::vector<std::string>{"good"}));
    test.TearDown();
}

TEST(Avm1ActionRows, Swf5CallersRunAFunctionOnTheClipItIsCalledOn) {
    // A function defined by SWF 6 code binds to its defining timeline; SWF 5
    // code calling it as a method of another clip runs it on that clip.
    Avm1Builtins::ConnectInstallerSlots();
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    runner.Make(6);
    PlaceChild(runner.root, u"mc");
    EXPECT_EQ(runner.Run({Set("v", Txt("root")), SetM(V("mc"), "v", Txt("mc")),
                          SetM(V("mc"), "f", Func({}, {Tr(V("v"))})), Do(Call(V("mc"), "f"))},
                         6),
              "root");
    EXPECT_EQ(runner.Run({Do(Call(V("mc"), "f"))}, 5), "mc");
    EXPECT_EQ(runner.Run({Do(Call(V("mc"), "f"))}, 6), "root");
    runner.TearDown();
}

TEST(Avm1ActionRows, LookupAndTargetPathRows) {
    // root -> a -> b; each clip holds v.
    const auto prepare = [](ScriptRunner& runner) {
        Display::MovieClip* a = PlaceChild(runner.root, u"a");
        PlaceChild(a, u"b");
    };
    Rows(
        {
            {"SlashPathReadsAVariable", {SetM(V("a"), "v", Txt("av")), Tr(V("/a:v"))}, "av", 6},
            {"SlashPathToAClip", {Tr(V("/a/b"))}, "_level0.a.b", 6},
            {"RootPath", {Tr(V("/"))}, "_level0", 6},
            {"DotPathSwf6", {SetM(M(V("a"), "b"), "v", Txt("bv")), Tr(V("a.b.v"))}, "bv", 6},
            {"GlobalHiddenFromSwf5", {SetM(V("_global"), "g", Num(1)), Tr(TypeOf(V("_global")))}, "undefined", 5},
            {"GlobalVisibleFromSwf6", {Tr(TypeOf(V("_global")))}, "object", 6},
            {"ThisIgnoresCaseInSwf6", {Tr(TypeOf(V("THIS")))}, "movieclip", 6},
            {"ThisIsExactInSwf7", {Tr(TypeOf(V("THIS")))}, "undefined", 7},
            {"LevelNameIgnoresCaseBelowSwf7", {Tr(V("_LEVEL0"))}, "_level0", 6},
            {"LevelNameIsExactFromSwf7", {Tr(TypeOf(V("_LEVEL0")))}, "undefined", 7},
            {"LevelWithTrailingText", {Tr(V("_level0x"))}, "_level0", 6},
            {"EmptyPathReadsNothing", {Set("x", Num(1)), Tr(V(":x"))}, "undefined", 6},
            {"SetVariableOfAnEmptyPathStoresOnTheTimeline",
             {[](Avm1Assembler& as) {
                  as.Push({std::string(":y"), 2.0}).Op(Avm1Op::SetVariable);
              },
              Tr(V("y"))},
             "2",
             6},
            {"Swf4DotsAreOneName",
             {[](Avm1Assembler& as) {
                 as.Push({std::string("a.w"), std::string("set")}).Op(Avm1Op::SetVariable);
                 as.Push({std::string("a.w")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
                 as.Push({std::string("/a:w")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
             }},
             "undefined|set",
             4},
            {"SetTargetToNothingWarnsAndClears",
             {[](Avm1Assembler& as) { as.SetTarget("nowhere"); }, Tr(TypeOf(V("a")))},
             "movieclip",
             6},
        },
        prepare);
}

TEST(Avm1ActionRows, StrictEqualsOfClipReferencesComparesTheirPaths) {
    Avm1Builtins::ConnectInstallerSlots();
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    runner.Make(8);
    Display::MovieClip* first = PlaceChild(runner.root, u"m");
    EXPECT_EQ(runner.Run({Set("old", V("m")), Tr(Bin(V("old"), V("m"), Avm1Op::StrictEquals))}), "true");
    // The clip is replaced by another of the same name: the old reference
    // now stands for the clip at its path.
    runner.root->RemoveTimelineChild(first);
    PlaceChild(runner.root, u"m");
    EXPECT_EQ(runner.Run({Tr(Bin(V("old"), V("m"), Avm1Op::StrictEquals)), Tr(Bin(V("old"), V("m"), Avm1Op::Equals2))}),
              "true|true");
    runner.TearDown();
}

}  // namespace
}  // namespace Veltrane::Avm1
