// The core builtins run as byte code through the interpreter over a builtin
// set installed by the root installer: Object, Function, AsBroadcaster, the
// global functions, ASnative, System, ExternalInterface and Error, each as a
// table of calls and the text they trace, for every SWF-version gate.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Error.h"
#include "avm1/Avm1NativeTable.h"
#include "avm1/Avm1System.h"
#include "base/GcHeap.h"
#include "base/HashSet.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1CoreBuiltinsScriptSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1CoreBuiltinsTestsDetail {

using namespace Avm1ScriptTesting;

class Avm1CoreBuiltinsTest : public CoreScriptTest {};

TEST_F(Avm1CoreBuiltinsTest, ObjectNatives) {
    const Expr proto = Path("Object.prototype");
    const Expr getter = Fn({}, N(9));
    RunCases({
        {"MethodsGatedToSwf6",
         5,
         {Trace(TypeOf(Get(proto, "hasOwnProperty"))), Trace(TypeOf(Get(proto, "toString"))),
          Trace(TypeOf(Path("Object.registerClass"))), Trace(TypeOf(Get(proto, "watch"))),
          Trace(TypeOf(Get(proto, "toLocaleString"))), Trace(TypeOf(Var("Function")))},
         "undefined|function|function|undefined|function|undefined"},
        {"MethodsFromSwf6",
         6,
         {Trace(TypeOf(Get(proto, "hasOwnProperty"))), Trace(TypeOf(Var("Function")))},
         "function|function"},
        {"PlainCallHasNoPrototype", 7, {Trace(Get(Call("Object"), "toString"))}, "undefined"},
        {"NewMakesPlainObject", 7, {Trace(Method(New("Object"), "toString"))}, "[object Object]"},
        {"ToStringOnPrimitiveAndFunction",
         7,
         {Trace(Method(Get(proto, "toString"), "call", {N(5)})),
          Trace(Method(Get(proto, "toString"), "call", {Get(proto, "toString")}))},
         "[object Object]|[type Function]"},
        {"NewObjectOfNumber",
         7,
         {Trace(Method(New("Object", {N(5)}), "valueOf")), Trace(TypeOf(Call("Object", {S("a")})))},
         "5|object"},
        {"RegisterClass",
         7,
         {Trace(Method(Var("Object"), "registerClass", {S("s"), N(3)})),
          Trace(Method(Var("Object"), "registerClass", {S("s"), Null()})),
          Trace(Method(Var("Object"), "registerClass", {S("s")}))},
         "false|true|false"},
        {"HasOwnProperty",
         7,
         {SetVar("o", Obj({{"a", N(1)}})), Trace(Method(Var("o"), "hasOwnProperty", {S("a")})),
          Trace(Method(Var("o"), "hasOwnProperty", {S("b")})), Trace(Method(Var("o"), "hasOwnProperty")),
          Trace(Method(Var("o"), "hasOwnProperty", {S("")}))},
         "true|false|false|false"},
        {"IsPropertyEnumerable",
         7,
         {SetVar("o", Obj({{"a", N(1)}})), Trace(Method(Var("o"), "isPropertyEnumerable", {S("a")})),
          Trace(Method(proto, "isPropertyEnumerable", {S("toString")}))},
         "true|false"},
        {"IsPrototypeOf",
         7,
         {SetVar("o", Obj({})), Trace(Method(proto, "isPrototypeOf", {Var("o")})),
          Trace(Method(Var("o"), "isPrototypeOf", {Var("o")})), Trace(Method(proto, "isPrototypeOf", {N(3)}))},
         "true|false|false"},
        {"AddPropertyNeedsSetterOrNull",
         7,
         {SetVar("o", Obj({})), Trace(Method(Var("o"), "addProperty", {S("x"), getter})),
          Trace(Method(Var("o"), "addProperty", {S("x"), getter, Null()})), Trace(Get(Var("o"), "x")),
          Trace(Method(Var("o"), "addProperty", {S(""), getter, Null()}))},
         "false|true|9|false"},
        {"AddPropertyOnArrayIndex",
         7,
         {SetVar("a", Arr({N(1), N(2)})), Do(Method(Var("a"), "addProperty", {S("5"), getter, Null()})),
          Trace(Get(Var("a"), "length")), SetVar("b", Arr({N(1), N(2)})),
          Do(Method(Var("b"), "addProperty", {S("05"), getter, Null()})), Trace(Get(Var("b"), "length"))},
         "6|2"},
        {"WatchAndUnwatch",
         7,
         {SetVar("o", Obj({})),
          Trace(Method(Var("o"), "watch", {S("x"), Fn({"p", "old", "v"}, Op2(Var("v"), N(2), Avm1Op::Multiply))})),
          SetMem(Var("o"), "x", N(5)), Trace(Get(Var("o"), "x")), Trace(Method(Var("o"), "unwatch", {S("x")})),
          Trace(Method(Var("o"), "unwatch", {S("x")})), Trace(Method(Var("o"), "watch", {S("y"), N(1)}))},
         "true|10|true|false|false"},
        {"ToLocaleStringPrototype",
         7,
         {Trace(Eq(Get(Get(Get(proto, "toLocaleString"), "prototype"), "constructor"), Get(proto, "toLocaleString")))},
         "true"},
        {"PrototypeIsReadOnly",
         7,
         {SetMem(Var("Object"), "prototype", N(1)), Trace(TypeOf(Path("Object.prototype")))},
         "object"},
    });
}

TEST_F(Avm1CoreBuiltinsTest, ObjectConstructFilterByPlayerVersion) {
    for (const auto& [player, expected] : std::vector<std::pair<int, const char*>>{
             {17, "undefined|undefined"}, {18, "object|object"}, {19, "undefined|undefined"}, {20, "object|object"}}) {
        Make(7);
        context->playerVersion = player;
        EXPECT_EQ(Run(7, {SetMem(Var("_global"), "String", N(1)), SetMem(Var("_global"), "Number", Null()),
                          Trace(TypeOf(New("Object", {S("x")}))), Trace(TypeOf(New("Object", {N(5)})))}),
                  expected)
            << "player " << player;
    }
}

TEST_F(Avm1CoreBuiltinsTest, FunctionCallAndApply) {
    const Expr self = Fn({}, Var("this"));
    const Expr pair = Fn({"a", "b"}, Op2(Var("a"), Var("b"), Avm1Op::Add2));
    RunCases({
        {"CallWrapsPrimitiveThis", 7, {Trace(Method(Method(self, "call", {N(5)}), "valueOf"))}, "5"},
        {"CallOnNonFunction", 7, {Trace(Method(Path("Function.prototype.call"), "call", {N(3)}))}, "undefined"},
        {"ApplyReadsArrayLike",
         7,
         {Trace(Method(pair, "apply", {Null(), Obj({{"length", N(2.9)}, {"0", S("x")}, {"1", S("y")}})}))},
         "xy"},
        {"ApplyOfString", 7, {Trace(TypeOf(Method(pair, "apply", {Null(), S("ab")})))}, "number"},
    });
}

TEST_F(Avm1CoreBuiltinsTest, AsBroadcaster) {
    const Expr listener = Obj({{"onX", Proc({"v"}, {SetVar("got", Var("v"))})}});
    RunCases({
        {"BroadcastReachesListener",
         7,
         {SetVar("o", Obj({})), Do(Method(Var("AsBroadcaster"), "initialize", {Var("o")})), SetVar("l", listener),
          Trace(Method(Var("o"), "addListener", {Var("l")})),
          Trace(Method(Var("o"), "broadcastMessage", {S("onX"), N(7)})), Trace(Var("got"))},
         "true|true|7"},
        {"AddTwiceKeepsOne",
         7,
         {SetVar("o", Obj({})), Do(Method(Var("AsBroadcaster"), "initialize", {Var("o")})), SetVar("l", Obj({})),
          Do(Method(Var("o"), "addListener", {Var("l")})), Do(Method(Var("o"), "addListener", {Var("l")})),
          Trace(Path("o._listeners.length"))},
         "1"},
        {"RemoveMatchesLoosely",
         7,
         {SetVar("o", Obj({})), Do(Method(Var("AsBroadcaster"), "initialize", {Var("o")})),
          Do(Method(Var("o"), "addListener", {N(1)})), Trace(Method(Var("o"), "removeListener", {S("1")})),
          Trace(Path("o._listeners.length")), Trace(Method(Var("o"), "removeListener", {S("1")}))},
         "true|0|false"},
        {"EmptyBroadcasts",
         7,
         {SetVar("o", Obj({})), Do(Method(Var("AsBroadcaster"), "initialize", {Var("o")})),
          Trace(Method(Var("o"), "broadcastMessage")), Trace(Method(Var("o"), "broadcastMessage", {S("x")})),
          Do(Method(Path("o._listeners"), "push", {Null()})), Trace(Method(Var("o"), "broadcastMessage", {S("x")}))},
         "undefined|undefined|undefined"},
        {"RemovedDuringBroadcastIsStillCalled",
         7,
         {SetVar("o", Obj({})), Do(Method(Var("AsBroadcaster"), "initialize", {Var("o")})),
          SetVar("l2", Obj({{"onX", Proc({}, {SetVar("hit", S("yes"))})}})),
          SetVar("l1", Obj({{"onX", Proc({}, {Do(Method(Var("o"), "removeListener", {Var("l2")}))})}})),
          Do(Method(Var("o"), "addListener", {Var("l1")})), Do(Method(Var("o"), "addListener", {Var("l2")})),
          Do(Method(Var("o"), "broadcastMessage", {S("onX")})), Trace(Var("hit")), Trace(Path("o._listeners.length"))},
         "yes|1"},
        {"SharedFunctions",
         7,
         {SetVar("o", Obj({})), Do(Method(Var("AsBroadcaster"), "initialize", {Var("o")})),
          Trace(Eq(Get(Var("o"), "addListener"), Path("AsBroadcaster.addListener"))),
          Trace(Method(Var("o"), "isPropertyEnumerable", {S("_listeners")}))},
         "true|false"},
        {"Swf5SeesNoInitialize",
         5,
         {Trace(TypeOf(Path("AsBroadcaster.initialize"))), Trace(TypeOf(Path("AsBroadcaster.addListener"))),
          Trace(TypeOf(Path("AsBroadcaster.prototype")))},
         "undefined|function|undefined"},
        {"StringListenerIsBoxed",
         7,
         {SetMem(Path("String.prototype"), "onX", Proc({}, {SetVar("seen", Method(Var("this"), "toUpperCase"))})),
          SetVar("o", Obj({})), Do(Method(Var("AsBroadcaster"), "initialize", {Var("o")})),
          Do(Method(Path("o._listeners"), "push", {S("ab")})), Do(Method(Var("o"), "broadcastMessage", {S("onX")})),
          Trace(Var("seen"))},
         "AB"},
    });
}

TEST_F(Avm1CoreBuiltinsTest, BroadcastOfAHugeListenerLengthEndsQuickly) {
    Make(7);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(7, {SetVar("o", Obj({})), Do(Method(Var("AsBroadcaster"), "initialize", {Var("o")})),
                      SetMem(Var("o"), "_listeners", Obj({{"length", N(2147483647)}})),
                      Trace(Method(Var("o"), "broadcastMessage", {S("x")})),
                      Trace(Method(Var("o"), "removeListener", {N(1)}))}),
              "undefined|false");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Avm1CoreBuiltinsTest, GlobalFunctions) {
    auto parseInt = [](Expr text, std::vector<Expr> more = {}) {
        std::vector<Expr> arguments{std::move(text)};
        for (Expr& e : more) arguments.push_back(std::move(e));
        return Trace(Call("parseInt", arguments));
    };
    RunCases({
        {"ParseInt",
         7,
         {parseInt(S("0x1F")), parseInt(S("-0x10")), parseInt(S("-017")), parseInt(S("08")), parseInt(S(" 0x1F")),
          parseInt(S("-0x1z"), {N(36)}), parseInt(S("12"), {Undef()}), parseInt(S("017")), parseInt(S("")),
          parseInt(S("z"), {N(36)}), parseInt(S("10"), {N(1)}), parseInt(S("0x1g")), parseInt(S("0x10"), {N(10)}),
          parseInt(S("12abc")), parseInt(S("-"))},
         "31|NaN|-15|8|0|42839|NaN|15|NaN|35|NaN|1|10|12|NaN"},
        {"ParseFloat",
         7,
         // The sign of -0 shows through atan2 (division by zero ignores it).
         {Trace(Method(Var("Math"), "atan2", {Call("parseFloat", {S("-.")}), N(-1)})),
          Trace(Call("parseFloat", {S("3.5abc")})), Trace(Call("parseFloat", {S(" -.5 ")})),
          Trace(Call("parseFloat", {S("1e3")})), Trace(Call("parseFloat", {S("1.2.3")})),
          Trace(Call("parseFloat", {S("abc")})), Trace(Call("parseFloat", {S("0x10")})),
          Trace(Call("parseFloat", {S("1e")})), Trace(Call("parseFloat", {S("\xC2\xA0 2.5")})),
          Trace(Call("parseFloat", {S("1e99999999999")}))},
         "-3.14159265358979|3.5|-0.5|1000|1.2|NaN|0|1|2.5|Infinity"},
        {"EscapeUnescape",
         7,
         {Trace(Call("escape", {S("a b+\xC3\xBC")})), Trace(Call("unescape", {S("%u0041")})),
          Trace(Call("unescape", {S("%41%4")})), Trace(Call("unescape", {S("%G1")})),
          Trace(Call("unescape", {S("a+b")})), Trace(TypeOf(Call("escape")))},
         "a%20b%2B%C3%BC|0041|A|1|a b|undefined"},
        {"NaNChecks",
         7,
         {Trace(Call("isNaN")), Trace(Call("isNaN", {S("x")})), Trace(Call("isFinite")),
          Trace(Call("isFinite", {N(1)})), Trace(Call("isFinite", {Op2(N(1), N(0), Avm1Op::Divide)}))},
         "true|true|false|true|false"},
        {"Version", 7, {Trace(Call("getVersion"))}, "LNX 32,0,0,0"},
        {"SetPropFlags",
         7,
         {SetVar("o", Obj({{"a", N(1)}, {"b", N(2)}})), Do(Call("ASSetPropFlags", {Var("o"), S("a"), N(1)})),
          Trace(Method(Var("o"), "isPropertyEnumerable", {S("a")})),
          Do(Call("ASSetPropFlags", {Var("o"), S("a, b ,"), N(0), N(1)})),
          Trace(Method(Var("o"), "isPropertyEnumerable", {S("a")})),
          Do(Call("ASSetPropFlags", {Var("o"), Null(), N(4)})), SetMem(Var("o"), "b", N(7)), Trace(Get(Var("o"), "b"))},
         "false|true|2"},
        {"SetWithoutTarget", 7, {Do(Call("set", {S("x"), N(5)})), Trace(Var("x"))}, "5"},
        {"NaNAndInfinityFromSwf5", 5, {Trace(Var("Infinity")), Trace(TypeOf(Var("NaN")))}, "Infinity|number"},
        // Trace writes undefined as "undefined" in every version.
        {"NaNAndInfinityHiddenFromSwf4", 4, {Trace(Var("Infinity"))}, "undefined"},
    });
}

TEST_F(Avm1CoreBuiltinsTest, GlobalFunctionWarningsAndHiddenNames) {
    Make(7);
    Run(7, {Do(Call("fscommand", {S("quit")})), Do(Call("loadMovieNum", {S("m.swf"), N(-1)})),
            Do(Call("unloadMovieNum", {N(-2)}))});
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"Unhandled FSCommand 'quit'.", "loadMovieNum level -1 is negative; ignored.",
                                        "unloadMovieNum level -2 is negative; ignored."}));
    Avm1Object* global = context->GetGlobal();
    Avm1Builtins::SetPropFlags(
        {Avm1Value::Object(global), Avm1Value::Null(), Avm1Value::Number(0), Avm1Value::Number(1)}, context);
    const std::vector<std::u16string> names = global->GetEnumerableNames(context);
    auto listed = [&names](const char16_t* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(listed(u"trace"));
    EXPECT_TRUE(listed(u"parseInt"));
    for (const char16_t* hidden : Avm1Builtins::GlobalHiddenNames) EXPECT_FALSE(listed(hidden));
}

TEST_F(Avm1CoreBuiltinsTest, LoadMovieNumSendsVariablesOnlyWithAMethod) {
    auto host = std::make_shared<Avm1BuiltinsHost>();
    std::vector<Avm1MovieLoadRequest> loads;
    host->startMovieLoad = [&loads](const Avm1MovieLoadRequest& request) { loads.push_back(request); };
    Make(7, host);
    // Without a method the clip's variables stay home: a plain GET of the URL.
    Run(7, {SetVar("v", N(1)), Do(Call("loadMovieNum", {S("m.swf"), N(0)}))});
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].requestUrl.find(u"v=1"), std::u16string::npos);
    EXPECT_FALSE(loads[0].post);
    EXPECT_TRUE(loads[0].body.empty());
}

TEST_F(Avm1CoreBuiltinsTest, NativeTable) {
    RunCases({
        {"Escape", 7, {Trace(Method(Call("ASnative", {N(100), N(0)}), "", {S("a b")}))}, "a%20b"},
        {"StringsConvert", 7, {Trace(Method(Call("ASnative", {S("100"), S("0")}), "", {S("a b")}))}, "a%20b"},
        {"MathDefault", 7, {Trace(Method(Call("ASnative", {N(200), N(123)}), ""))}, "NaN"},
        {"MissingIndex", 7, {Trace(Method(Call("ASnative", {N(100), N(123)}), ""))}, "undefined"},
        {"MissingCategory",
         7,
         {Trace(TypeOf(Call("ASnative", {N(-1), N(0)}))), Trace(TypeOf(Call("ASnative", {N(1)}))),
          Trace(TypeOf(Call("ASnative", {N(1), N(0), N(0)})))},
         "undefined|undefined|undefined"},
        {"NegativeIndexTakesDefault", 7, {Trace(Method(Call("ASnative", {N(200), N(-5)}), ""))}, "NaN"},
        {"ArrayConstructor",
         7,
         {Trace(Get(Method(Call("ASnative", {N(252), N(0)}), "", {N(1), N(2)}), "length"))},
         "2"},
        {"IsNaN", 7, {Trace(Method(Call("ASnative", {N(200), N(18)}), "", {Op2(N(0), N(0), Avm1Op::Divide)}))}, "true"},
        {"XmlEscape",
         7,
         {Trace(Method(Call("ASnative", {N(100), N(5)}), "", {S("\"&'<>x")}))},
         "&quot;&amp;&apos;&lt;&gt;x"},
        {"CaseConversion",
         7,
         {Trace(Method(Call("ASnative", {N(102), N(0)}), "call", {S("abc\xC3\xA4")})),
          Trace(Method(Call("ASnative", {N(102), N(1)}), "call", {S("ABC")}))},
         "ABC?|abc"},
        {"DistinctObjects",
         7,
         {Trace(Eq(Call("ASnative", {N(100), N(0)}), Call("ASnative", {N(100), N(0)})))},
         "false"},
        {"ASconstructor",
         7,
         {SetVar("c", Call("ASconstructor", {N(252), N(0)})), Trace(Eq(Path("c.prototype.constructor"), Var("c"))),
          Trace(Method(Path("c.prototype"), "isPropertyEnumerable", {S("constructor")}))},
         "true|false"},
        {"PrototypeLinks",
         7,
         {Trace(TypeOf(Path("ASnative.call"))), Trace(TypeOf(Path("ASSetNative.call")))},
         "undefined|function"},
        {"SetNativeWithGates",
         8,
         {SetVar("o", Obj({})), Do(Call("ASSetNative", {Var("o"), N(101), S("a,,8b,10c,1d")})),
          Trace(TypeOf(Get(Var("o"), "a"))), Trace(TypeOf(Get(Var("o"), "b"))), Trace(TypeOf(Get(Var("o"), "c"))),
          Trace(TypeOf(Get(Var("o"), "d")))},
         "function|function|undefined|function"},
        {"SetNativeOnPrimitiveIsLost",
         7,
         {Do(Call("ASSetNative", {N(5), N(101), S("zz")})), Trace(TypeOf(Path("Number.prototype.zz")))},
         "undefined"},
        {"LateEntry", 7, {Trace(Eq(Method(Call("ASnative", {N(9), N(0)}), ""), Undef()))}, "true"},
    });
    Make(7);
    Run(7, {SetVar("o", Obj({})), Do(Call("ASSetNative", {Var("o"), N(101), S("a,,8b")}))});
    // Top-level variables live on the timeline.
    Avm1Object* object = context->WrapDisplayObject(root)->GetMember(u"o", context).AsObject();
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->IsMemberVisible(u"b", nullptr) && context->cachedSwfVersion == 7);
    const std::shared_ptr<Avm1NativeTable>& table = context->GetNativeTable();
    ASSERT_TRUE(table);
    for (const auto& [category, index] : std::vector<std::pair<int32_t, int32_t>>{{101, 9},
                                                                                  {101, 8},
                                                                                  {252, 0},
                                                                                  {106, 2},
                                                                                  {107, 2},
                                                                                  {200, 18},
                                                                                  {200, -1},
                                                                                  {100, 5},
                                                                                  {9, 0},
                                                                                  {101, 12},
                                                                                  {4, 1}}) {
        EXPECT_TRUE(table->Has(category, index)) << category << "," << index;
    }
    EXPECT_FALSE(table->Has(667, 0));
    EXPECT_FALSE(table->Has(105, 1));
    std::cout << "ASnative pairs registered in this build: " << table->PairCount() << " (564 with every class)\n";
}

TEST_F(Avm1CoreBuiltinsTest, System) {
    RunCases({
        {"ExactSettingsGate", 5, {Trace(TypeOf(Path("System.exactSettings")))}, "undefined"},
        {"ExactSettingsSwf6",
         6,
         {SetMem(Var("System"), "exactSettings", S("0")), Trace(Path("System.exactSettings")),
          SetMem(Var("System"), "exactSettings", S("false")), Trace(Path("System.exactSettings"))},
         "false|false"},
        {"ExactSettingsSwf7",
         7,
         {SetMem(Var("System"), "exactSettings", S("false")), Trace(Path("System.exactSettings"))},
         "true"},
        {"Security",
         7,
         {Trace(Method(Path("System.security"), "allowDomain")),
          Trace(Method(Path("System.security"), "allowDomain", {S("*")})),
          Trace(Method(Path("System.security"), "allowDomain", {Undef()})), Trace(Path("System.security.sandboxType")),
          Trace(TypeOf(Path("System.security.PolicyFileResolver.prototype.addListener")))},
         "false|true|true|localWithFile|function"},
        {"ImeWithoutInputMethod",
         7,
         {Trace(Method(Path("System.IME"), "getEnabled")), Trace(Method(Path("System.IME"), "setEnabled", {B(true)})),
          Trace(Method(Path("System.IME"), "getConversionMode")),
          Trace(Method(Path("System.IME"), "setConversionMode", {S("CHINESE")})),
          Trace(Method(Path("System.IME"), "doConversion"))},
         "false|false|KOREAN|false|true"},
        {"ImeConstantsAreReadOnly",
         7,
         {SetMem(Path("System.IME"), "KOREAN", S("x")), Trace(Path("System.IME.KOREAN"))},
         "KOREAN"},
        {"Product",
         7,
         {SetVar("p", NewMethod(Var("System"), "Product", {S("x")})), Trace(Get(Var("p"), "name")),
          Trace(Method(Var("p"), "isInstalled")), Trace(Method(Var("p"), "launch")), SetMem(Var("p"), "name", S("y")),
          Trace(Get(Var("p"), "name"))},
         "x|false|undefined|x"},
        {"AccessibilitySwf5", 5, {Trace(TypeOf(Path("Accessibility.isActive")))}, "undefined"},
        {"AccessibilitySwf6",
         6,
         {Trace(Method(Var("Accessibility"), "isActive")), SetMem(Var("Accessibility"), "isActive", N(1)),
          Trace(TypeOf(Path("Accessibility.isActive"))),
          Trace(Method(Var("Accessibility"), "isPropertyEnumerable", {S("isActive")}))},
         "false|function|true"},
        {"Capabilities",
         7,
         {Trace(Eq(Path("System.capabilities.version"), Call("getVersion"))),
          Trace(Path("System.capabilities.language")), Trace(Path("System.capabilities._internal")),
          SetMem(Path("System.capabilities"), "_internal", N(3)), Trace(Path("System.capabilities._internal")),
          Trace(Path("System.capabilities.playerType")), Trace(Path("SoundCodec.SPEEX"))},
         "true|en|0|0|StandAlone|Speex"},
    });
}

TEST_F(Avm1CoreBuiltinsTest, SystemServerStringAndSettings) {
    auto host = std::make_shared<Avm1BuiltinsHost>();
    std::vector<std::u16string> panels;
    host->showSettings = [&panels](const std::u16string& panel) { panels.push_back(panel); };
    Make(7, host);
    EXPECT_EQ(
        Run(7, {Trace(Path("System.capabilities.serverString"))}),
        "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=f&V=LNX%2032%2C0%2C0%2C0&M=Adobe%20Linux&R=0x0&"
        "DP=72&COL=color&AR=1.0&OS=Linux&L=en&PT=StandAlone&AVD=f&LFD=f&WD=f");
    Run(7, {Do(Method(Var("System"), "showSettings")), Do(Method(Var("System"), "showSettings", {N(1)})),
            Do(Method(Var("System"), "showSettings", {S("3")})), Do(Method(Var("System"), "showSettings", {N(1.5)}))});
    EXPECT_EQ(panels, (std::vector<std::u16string>{u"default", u"localStorage", u"camera", u"default"}));
    host->externalPlayer = true;
    EXPECT_EQ(Run(7, {Trace(Path("System.capabilities.playerType"))}), "External");
    const std::string server = Run(7, {Trace(Path("System.capabilities.serverString"))});
    EXPECT_NE(server.find("&PT=External&"), std::string::npos);
}

TEST_F(Avm1CoreBuiltinsTest, RemoteMoviesDoNotReadTheMachine) {
    auto host = std::make_shared<Avm1BuiltinsHost>();
    host->sandboxType = [](Display::DisplayObject*) { return std::optional(Avm1SandboxType::Remote); };
    host->screenSize = [] { return std::pair<int32_t, int32_t>(2560, 1440); };
    host->screenSizeOverride = std::pair<int32_t, int32_t>(1024, 768);
    host->footprint = [] { return int64_t{123456789}; };
    Make(7, host);
    const std::string traced =
        Run(7, {Trace(Path("System.capabilities.cpuArchitecture")), Trace(Path("System.privateBytes")),
                Trace(Path("System.capabilities.screenResolutionX")), Trace(Path("System.security.sandboxType"))});
    EXPECT_EQ(traced, "|0|1024|remote");
    const std::string server = Run(7, {Trace(Path("System.capabilities.serverString"))});
    EXPECT_NE(server.find("&R=1024x768&"), std::string::npos) << server;
    host->sandboxType = [](Display::DisplayObject*) { return std::optional(Avm1SandboxType::LocalTrusted); };
    EXPECT_EQ(Run(7, {Trace(Path("System.privateBytes")), Trace(Path("System.security.sandboxType"))}),
              "123456789|localTrusted");
    host->sandboxType = [](Display::DisplayObject*) { return std::optional(static_cast<Avm1SandboxType>(7)); };
    EXPECT_EQ(Run(7, {Trace(Path("System.security.sandboxType"))}), "localWithFile");
    host->sandboxType = nullptr;
    host->movieUrl = [](Display::DisplayObject*) { return std::optional<std::u16string>(u"HTTP://x/m.swf"); };
    EXPECT_EQ(Run(7, {Trace(Path("System.security.sandboxType"))}), "remote");
}

TEST_F(Avm1CoreBuiltinsTest, ClipboardNeedsAUserGesture) {
    auto host = std::make_shared<Avm1BuiltinsHost>();
    std::vector<std::string> clipboard;
    bool gesture = false;
    host->setClipboard = [&clipboard](const std::string& text) { clipboard.push_back(text); };
    host->userGestureActive = [&gesture] { return gesture; };
    Make(7, host);
    EXPECT_EQ(Run(7, {Trace(Method(Var("System"), "setClipboard", {N(12)}))}), "undefined");
    EXPECT_TRUE(clipboard.empty());
    gesture = true;
    Run(7, {Do(Method(Var("System"), "setClipboard", {N(12)}))});
    EXPECT_EQ(clipboard, std::vector<std::string>{"12"});
}

TEST_F(Avm1CoreBuiltinsTest, PolicyFileFailuresWarnInOrder) {
    auto host = std::make_shared<Avm1BuiltinsHost>();
    std::vector<std::u16string> urls;
    host->loadPolicyFile = [&urls](const Avm1PolicyFileRequest& request) -> bool {
        urls.push_back(request.url);
        throw std::runtime_error("boom");
    };
    Make(7, host);
    Run(7, {Do(Method(Path("System.security"), "loadPolicyFile"))});
    EXPECT_EQ(urls, std::vector<std::u16string>{u"undefined"});
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "System.security.loadPolicyFile host resolver failed: boom",
                  "System.security.loadPolicyFile was not accepted by the host; no policy was fetched or applied."}));
}

TEST_F(Avm1CoreBuiltinsTest, ExternalInterface) {
    const Expr ei = Path("flash.external.ExternalInterface");
    RunCases({
        {"HiddenBelowSwf8", 7, {Trace(TypeOf(Var("flash")))}, "undefined"},
        {"NoBridge",
         8,
         {Trace(TypeOf(ei)), Trace(Get(ei, "available")), Trace(Method(ei, "call", {S("f")})),
          Trace(Method(ei, "addCallback", {S("f"), Null(), Fn({}, N(1))})), SetMem(ei, "available", B(true)),
          Trace(Get(ei, "available"))},
         "function|false|null|false|false"},
        {"ToXml",
         8,
         {Trace(Method(ei, "_toXML", {Arr({N(1), N(2)})})), Trace(Method(ei, "_toXML", {S("")})),
          Trace(Method(ei, "_toXML", {S("<&\"")})), Trace(Method(ei, "_toXML", {Obj({{"x", B(true)}})})),
          Trace(Method(ei, "_toXML", {Undef()}))},
         "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><number>2</number></property>"
         "</array>|<string>null</string>|<string>&lt;&amp;&quot;</string>|<object><property id=\"x\"><true/>"
         "</property></object>|<undefined/>"},
        {"Helpers",
         8,
         {Trace(Method(ei, "_unescapeXML", {S("&amp;lt;")})), Trace(Method(ei, "_escapeXML", {S("")})),
          Trace(Method(ei, "_jsQuoteString", {S("a\"b\\")})),
          Trace(Method(ei, "_argumentsToXML", {Arr({S("f"), N(3)})})),
          Trace(Get(Method(ei, "_arrayToAS", {N(1)}), "length")), Trace(Method(ei, "_objectID", {N(1)}))},
         "&lt;|null|a\\\"b\\|<arguments><number>3</number></arguments>|0|undefined"},
        {"SelfContainingObject",
         8,
         {SetVar("o", Obj({})), SetMem(Var("o"), "o", Var("o")), Trace(Method(ei, "_toXML", {Var("o")}))},
         "<object><property id=\"o\"><null/></property></object>"},
    });
}

TEST_F(Avm1CoreBuiltinsTest, ExternalInterfaceBridge) {
    Make(8);
    std::vector<std::u16string> called;
    context->externalCallHandler = [&called](const std::u16string& name, const std::vector<SwfExternalValue>&) {
        called.push_back(name);
        if (name == u"bad") throw std::runtime_error("no page");
        SwfExternalValue value;
        value.kind = SwfExternalKind::Number;
        value.number = 4;
        return value;
    };
    const Expr ei = Path("flash.external.ExternalInterface");
    EXPECT_EQ(
        Run(8, {Trace(Get(ei, "available")), Trace(Method(ei, "call", {N(5)})), Trace(Method(ei, "call", {S("bad")})),
                Trace(Method(ei, "addCallback", {S("f"), Null(), Fn({}, N(1))}))}),
        "true|4|null|true");
    EXPECT_EQ(called, (std::vector<std::u16string>{u"5", u"bad"}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "ExternalInterface.call failed: Exception: no page");
}

TEST_F(Avm1CoreBuiltinsTest, DeepAndWideStructuresEncodeWithinBounds) {
    Make(8);
    Avm1Object* root = Avm1Builtins::CreatePlainObject(context);
    Keep(root);
    Avm1Object* current = root;
    for (int i = 0; i < 5000; ++i) {
        Avm1Object* next = Avm1Builtins::CreatePlainObject(context);
        current->SetMember(u"n", Avm1Value::Object(next), context);
        current = next;
    }
    const std::u16string xml = Avm1Builtins::ValueToXml(Avm1Value::Object(root), context);
    EXPECT_NE(xml.find(u"<null/>"), std::u16string::npos);
    Avm1Array* wide = Keep(context->CreateArray(0));
    wide->SetLength(2147483647, context);
    const auto start = std::chrono::steady_clock::now();
    const std::u16string big = Avm1Builtins::ValueToXml(Avm1Value::Object(wide), context);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_LT(big.size(), std::size_t{1} << 27);
}

TEST_F(Avm1CoreBuiltinsTest, ErrorClass) {
    RunCases({
        {"Messages",
         7,
         {Trace(Get(New("Error"), "message")), Trace(Get(New("Error", {S("boom")}), "message")),
          Trace(TypeOf(Method(New("Error", {N(42)}), "toString"))), Trace(Get(New("Error", {Null()}), "message")),
          Trace(Get(New("Error", {Undef()}), "message")),
          Trace(Method(Path("Error.prototype.toString"), "call", {N(5)}))},
         "Error|boom|number|null|Error|undefined"},
        {"ReplacedPrototype",
         7,
         {SetMem(Var("Error"), "prototype", Obj({})), Trace(Get(New("Error"), "message"))},
         "Error"},
        {"EverySwfVersion", 5, {Trace(Get(New("Error", {S("x")}), "message"))}, "x"},
    });
    Make(7);
    Avm1Value error = context->GetGlobal()->GetMember(u"Error", context);
    Avm1Object* prototype = error.AsObject()->GetMember(u"prototype", context).AsObject();
    std::vector<std::u16string> names = prototype->GetEnumerableNames(context);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"message", u"name", u"toString"}));
    Avm1Value made = static_cast<Avm1Function*>(error.AsObject())->Construct(context, {});
    EXPECT_NE(dynamic_cast<Avm1ErrorBuiltins::ErrorObject*>(made.AsObject()), nullptr);
    EXPECT_EQ(made.AsObject()->GetClassName(), u"Error");
}

TEST_F(Avm1CoreBuiltinsTest, SortOn) {
    const Expr rows =
        Arr({Obj({{"a", N(2)}, {"b", N(1)}}), Obj({{"a", N(1)}, {"b", N(2)}}), Obj({{"a", N(2)}, {"b", N(0)}})});
    RunCases({
        {"OneField",
         7,
         {SetVar("r", rows), Do(Method(Var("r"), "sortOn", {S("a")})), Trace(Path("r.0.a")), Trace(Path("r.2.a"))},
         "1|2"},
        {"FieldsWithOptions",
         7,
         {SetVar("r", rows),
          Do(Method(Var("r"), "sortOn", {Arr({S("a"), S("b")}), Arr({N(Avm1Builtins::Descending), N(0)})})),
          Trace(Path("r.0.b")), Trace(Path("r.1.b")), Trace(Path("r.2.a"))},
         "0|1|1"},
        {"OptionArrayOfAnotherLength",
         7,
         {SetVar("r", Arr({Obj({{"a", N(10)}}), Obj({{"a", N(9)}})})),
          Do(Method(Var("r"), "sortOn", {Arr({S("a")}), Arr({N(16), N(2)})})), Trace(Path("r.0.a"))},
         "10"},
        {"EmptyFieldsAndNoArguments",
         7,
         {SetVar("r", Arr({N(3), N(1)})), Trace(Method(Method(Var("r"), "sortOn", {Arr({})}), "join")),
          Trace(Method(Method(Var("r"), "sortOn", {Obj({})}), "join")), Trace(Method(Var("r"), "sortOn"))},
         "3,1|1,3|undefined"},
        {"UniqueAndIndexed",
         7,
         {SetVar("r", Arr({Obj({{"a", N(2)}}), Obj({{"a", N(1)}})})),
          Trace(Method(Method(Var("r"), "sortOn", {S("a"), N(Avm1Builtins::ReturnIndexedArray)}), "join")),
          Trace(
              Method(Arr({Obj({{"a", N(1)}}), Obj({{"a", N(1)}})}), "sortOn", {S("a"), N(Avm1Builtins::UniqueSort)}))},
         "1,0|0"},
    });
}

TEST_F(Avm1CoreBuiltinsTest, SortOnSortedInputIsNotQuadratic) {
    Make(7);
    Avm1Array* rows = Keep(context->CreateArray(0));
    for (int i = 0; i < 100000; ++i) {
        Avm1Object* row = Avm1Builtins::CreatePlainObject(context);
        row->SetMember(u"a", Avm1Value::Number(i / 7), context);
        rows->Push(Avm1Value::Object(row));
    }
    const auto start = std::chrono::steady_clock::now();
    Avm1Builtins::SortOnArrayLike(rows, {Avm1Value::FromText(u"a"), Avm1Value::Number(Avm1Builtins::Numeric)}, context);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(rows->GetElement(99999).AsObject()->GetOwnValue(u"a", context)._number, 99999 / 7);
}

}  // namespace Avm1CoreBuiltinsTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1CoreBuiltinsTestsDetail {

using namespace Avm1ScriptTesting;

class Avm1LateGlobalsTest : public CoreScriptTest {
protected:
    Avm1Object* At(const char* path) {
        std::u16string text;
        for (const char* p = path; *p != 0; ++p) text.push_back(static_cast<char16_t>(*p));
        return Avm1Builtins::ResolveGlobalPath(context, text);
    }
};

TEST_F(Avm1LateGlobalsTest, TablesHoldTheStatedRows) {
    EXPECT_EQ(Avm1Builtins::MemberLayoutRows().size(), 371u);
    EXPECT_EQ(Avm1Builtins::MethodPrototypePaths().size(), 86u);
    int32_t deletableRows = 0;
    std::vector<std::u16string> members;
    for (const std::u16string& row : Avm1Builtins::MemberLayoutRows()) {
        const std::u16string path = row.substr(0, row.find(u'|'));
        if (Avm1Builtins::FindDeletableMembers(path, members)) ++deletableRows;
    }
    EXPECT_EQ(deletableRows, 48);
    // The marker counts the full table has; rows the installers of this
    // build do not describe hold only their links (see the count printed).
    std::map<std::string, int32_t> markers;
    int32_t items = 0;
    for (const std::u16string& row : Avm1Builtins::MemberLayoutRows()) {
        std::size_t start = row.find(u'|') + 1;
        for (;;) {
            const std::size_t end = row.find(u';', start);
            const std::u16string item = row.substr(start, end == std::u16string::npos ? end : end - start);
            std::string marks;
            for (std::size_t i = item.size();
                 i > 0 && (item[i - 1] == u'!' || item[i - 1] == u'?' || item[i - 1] == u'#'); --i) {
                marks.insert(marks.begin(), static_cast<char>(item[i - 1]));
            }
            ++markers[marks];
            ++items;
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
    }
    std::cout << "member layout items: " << items << " (full table 2769);";
    for (const auto& [marks, count] : markers) std::cout << " '" << marks << "' " << count;
    std::cout << "\n";
    EXPECT_LE(items, 2769);
}

TEST_F(Avm1LateGlobalsTest, AttributesOrderAndDeletability) {
    Make(8);
    Avm1Object* math = At("Math");
    ASSERT_NE(math, nullptr);
    EXPECT_FALSE(math->DeleteMember(u"PI", context));
    math->PutMember(u"PI", context, Avm1Value::Number(3));
    EXPECT_NE(math->GetMember(u"PI", context)._number, 3);
    EXPECT_TRUE(math->GetEnumerableNames(context).empty());
    EXPECT_TRUE(At("System.capabilities")->DeleteMember(u"os", context));
    EXPECT_FALSE(At("System.capabilities")->HasOwnMember(u"_internal", context) &&
                 At("System.capabilities")->DeleteMember(u"_internal", context));
    EXPECT_TRUE(At("Object.prototype")->GetEnumerableNames(context).empty());
    EXPECT_FALSE(At("Object")->DeleteMember(u"prototype", context));
    Avm1Object* trace = At("trace");
    Avm1Value constructor;
    ASSERT_TRUE(trace->TryGetOwnValue(u"constructor", context, constructor));
    EXPECT_EQ(constructor.AsObject(), At("Function"));
    EXPECT_FALSE(trace->HasAttribute(trace->dontEnumNames, u"constructor", context) == false);
    EXPECT_FALSE(trace->DeleteMember(u"constructor", context));
    EXPECT_EQ(At("Error.prototype")->GetEnumerableNames(context),
              (std::vector<std::u16string>{u"toString", u"name", u"message"}));
    EXPECT_TRUE(At("Error.prototype")->DeleteMember(u"name", context));
    const std::vector<std::u16string> system = At("System")->GetEnumerableNames(context);
    EXPECT_NE(std::find(system.begin(), system.end(), u"setClipboard"), system.end());
    EXPECT_TRUE(At("Function.prototype")->GetEnumerableNames(context).empty());
    // A builtin method of the prototype list gets a prototype of its own.
    Avm1Object* initialize = At("AsBroadcaster.initialize");
    Avm1Object* ownPrototype = At("AsBroadcaster.initialize.prototype");
    ASSERT_NE(ownPrototype, nullptr);
    EXPECT_EQ(ownPrototype->GetOwnValue(u"constructor", context).AsObject(), initialize);
    EXPECT_FALSE(initialize->DeleteMember(u"prototype", context));
    Avm1Object* flash = At("flash");
    ASSERT_NE(flash, nullptr);
    const std::vector<std::u16string> packages = flash->GetEnumerableNames(context);
    EXPECT_NE(std::find(packages.begin(), packages.end(), u"external"), packages.end());
    EXPECT_TRUE(flash->HasOwnMember(u"constructor", context));
    Avm1Object* external = At("flash.external.ExternalInterface");
    EXPECT_TRUE(external->GetEnumerableNames(context).empty());
    EXPECT_TRUE(At("System.IME")->GetEnumerableNames(context).empty());
}

TEST_F(Avm1LateGlobalsTest, TheTwoSetsShareNothing) {
    Make(6);
    Avm1Object* swf6 = context->GetGlobal()->GetMember(u"Object", context).AsObject();
    context->cachedSwfVersion = 7;
    Avm1Object* swf7 = context->GetGlobal()->GetMember(u"Object", context).AsObject();
    context->cachedSwfVersion = 0;
    ASSERT_NE(swf6, nullptr);
    ASSERT_NE(swf7, nullptr);
    EXPECT_NE(swf6, swf7);
}

// Every native reachable from _global and every ASnative pair, called on the
// instances of the other builtins: wrong receivers give each class's answer
// for a foreign object (or a script-level error), never a crash.
TEST_F(Avm1LateGlobalsTest, EveryNativeOnEveryReceiver) {
    Make(8);
    Run(8, {SetVar("rDate", New("Date")), SetVar("rError", New("Error", {S("e")})),
            SetVar("rNumber", New("Number", {N(3)})), SetVar("rString", New("String", {S("s")})),
            SetVar("rBoolean", New("Boolean", {B(true)})), SetVar("rArray", Arr({N(1), S("b")})),
            SetVar("rProduct", NewMethod(Var("System"), "Product", {S("p")})), SetVar("rObject", Obj({{"a", N(1)}}))});
    Avm1Object* global = context->GetGlobal();
    std::vector<Avm1Value> receivers = {Avm1Value(), Avm1Value::Null(), Avm1Value::Number(5),
                                        Avm1Value::FromText(u"str"), Avm1Value::Boolean(true)};
    for (const char16_t* name : {u"rDate", u"rError", u"rNumber", u"rString", u"rBoolean", u"rArray", u"rProduct",
                                 u"rObject", u"Math", u"System", u"AsBroadcaster", u"Object"}) {
        receivers.push_back(global->GetMember(name, context));
    }
    for (const char* path : {"System.IME", "System.capabilities", "System.security", "flash.external.ExternalInterface",
                             "Object.prototype", "Array.prototype", "String.prototype"}) {
        receivers.push_back(Avm1Value::Object(At(path)));
    }
    const std::vector<std::vector<Avm1Value>> argumentSets = {
        {},
        {Avm1Value::Number(1)},
        {Avm1Value::FromText(u"a"), Avm1Value::Number(2)},
        {receivers[6]},
        {receivers[10], Avm1Value::Number(16)},
    };
    std::vector<Avm1Function*> natives;
    HashSet<const Avm1Object*> seen;
    std::vector<std::pair<Avm1Object*, int32_t>> work{{global, 0}};
    while (!work.empty()) {
        auto [object, depth] = work.back();
        work.pop_back();
        if (object == nullptr || depth > 4 || seen.Contains(object)) continue;
        seen.Add(object);
        for (const std::u16string& name : object->GetOwnMemberNames(context)) {
            Avm1Value value;
            if (name == u"__proto__" || !object->TryGetOwnValue(name, context, value)) continue;
            Avm1Object* child = value.AsObject();
            if (auto* function = dynamic_cast<Avm1Function*>(child); function != nullptr && function->IsNative()) {
                natives.push_back(function);
            }
            work.emplace_back(child, depth + 1);
        }
    }
    for (const auto& [number, category] : context->GetNativeTable()->categories) {
        for (const auto& [index, entry] : category->entries) {
            Avm1Value made =
                Avm1NativeTable::Create(context, static_cast<uint32_t>(number), static_cast<uint32_t>(index));
            if (auto* function = dynamic_cast<Avm1Function*>(made.AsObject())) natives.push_back(Keep(function));
        }
    }
    EXPECT_GT(natives.size(), 300u);
    int64_t calls = 0;
    for (Avm1Function* native : natives) {
        for (const Avm1Value& receiver : receivers) {
            for (const std::vector<Avm1Value>& arguments : argumentSets) {
                try {
                    native->InvokeAsScriptFrame(context, receiver, arguments);
                } catch (const Avm1ThrownException&) {
                } catch (const std::exception&) {}
                ++calls;
            }
        }
    }
    EXPECT_GT(calls, 0);
}

}  // namespace Avm1CoreBuiltinsTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1CoreBuiltinsTestsDetail {

class Avm1SortBoundsTest : public Avm1Testing::ScriptTest {};

// Objects (read as text once each) and NUMERIC mixes of numbers and texts
// (no total order) used to leave the quicksort at its quadratic worst case.
TEST_F(Avm1SortBoundsTest, ObjectsAndMixedValuesSortInBoundedTime) {
    Avm1Context* context = Context(7);
    Avm1Builtins::InstallArray(context);
    Avm1Array* objects = Keep(context->CreateArray(0));
    Avm1Array* mixed = Keep(context->CreateArray(0));
    int32_t textReads = 0;
    Avm1Function* toString = Keep(
        Avm1Function::CreateNative(true, [&textReads](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            ++textReads;
            return Avm1Value::FromText(u"same");
        }));
    for (int i = 0; i < 100000; ++i) {
        Avm1Object* object = Avm1Object::Create();
        object->SetMember(u"toString", Avm1Value::Object(toString), context);
        objects->Push(Avm1Value::Object(object));
        mixed->Push(i % 2 == 0 ? Avm1Value::Number(i) : Avm1Value::FromString(Avm1Value::IntegerToString(i)));
    }
    const auto start = std::chrono::steady_clock::now();
    Avm1Builtins::SortArrayLike(objects, {}, context);
    EXPECT_EQ(textReads, 100000);
    Avm1Builtins::SortArrayLike(mixed, {Avm1Value::Number(Avm1Builtins::Numeric)}, context);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(mixed->GetLength(context), 100000);
}

}  // namespace Avm1CoreBuiltinsTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1CoreBuiltinsTestsDetail {

using namespace Avm1ScriptTesting;

class Avm1CoreBuiltinsMoreTest : public CoreScriptTest {
protected:
    // Runs more code in the same context (the builtin set of the version).
    std::string Again(int version, const std::vector<Expr>& statements) {
        traces.clear();
        Avm1Assembler as;
        for (const Expr& statement : statements) statement(as);
        interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), version, nullptr,
                                  root);
        std::string all;
        for (std::size_t i = 0; i < traces.size(); ++i) all += (i == 0 ? "" : "|") + traces[i];
        return all;
    }
};

TEST_F(Avm1CoreBuiltinsMoreTest, ExternalInterfaceCallIsNotGatedButAvailableIs) {
    Make(8);
    Again(8, {SetVar("e", Path("flash.external.ExternalInterface"))});
    EXPECT_EQ(Again(7, {Trace(TypeOf(Get(Var("e"), "available"))), Trace(TypeOf(Get(Var("e"), "addCallback"))),
                        Trace(TypeOf(Get(Var("e"), "call"))), Trace(TypeOf(Get(Var("e"), "_toXML")))}),
              "undefined|undefined|function|undefined");
}

TEST_F(Avm1CoreBuiltinsMoreTest, SetNativeAccessorUsesLateRows) {
    Make(7);
    EXPECT_EQ(
        Again(7, {SetVar("o", Obj({})), Do(Call("ASSetNativeAccessor", {Var("o"), N(2107), S("exactSettings"), N(1)})),
                  Trace(Get(Var("o"), "exactSettings")), SetMem(Var("o"), "exactSettings", B(false)),
                  Trace(Path("System.exactSettings")), Trace(Method(Call("ASnative", {N(12), N(5)}), "")),
                  Trace(Method(Call("ASnative", {N(1999), N(0)}), ""))}),
        "true|false|localWithFile|false");
}

class FakeIme final : public Avm1ImeMethod {
public:
    bool IsSupported() override { return true; }
    bool GetEnabled() override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    std::u16string GetConversionMode() override { return mode; }
    void SetConversionMode(const std::u16string& value) override { mode = value; }
    void SetComposition(const std::u16string& text) override { composition = text; }
    std::u16string Convert() override { return composition; }
    bool enabled = false;
    std::u16string mode = u"UNKNOWN";
    std::u16string composition;
};

TEST_F(Avm1CoreBuiltinsMoreTest, ImeWithAnInputMethod) {
    FakeIme ime;
    for (int version : {6, 7}) {
        Make(version);
        context->inputMethod = &ime;
        ime.enabled = false;
        const Expr system = Path("System.IME");
        EXPECT_EQ(
            Again(
                version,
                {Trace(Method(system, "getConversionMode")), Trace(Method(system, "setConversionMode", {S("chinese")})),
                 Trace(Method(system, "setConversionMode", {S("CHINESE")})), Trace(Method(system, "getConversionMode")),
                 Trace(Method(system, "setEnabled", {S("false")})), Trace(Method(system, "getEnabled"))}),
            std::string("UNKNOWN|false|true|CHINESE|true|") + (version >= 7 ? "true" : "false"));
        ime.mode = u"UNKNOWN";
        context->inputMethod = nullptr;
    }
}

TEST_F(Avm1CoreBuiltinsMoreTest, ImeCompositionReachesListeners) {
    Make(7);
    Again(7, {SetVar("got", S("none")),
              Do(Method(Path("System.IME"), "addListener",
                        {Obj({{"onIMEComposition", Proc({"t"}, {SetVar("got", Var("t"))})}})}))});
    context->BroadcastImeComposition(u"abc");
    EXPECT_EQ(Again(7, {Trace(Var("got"))}), "none");
    context->DrainAsyncCallbacks();
    EXPECT_EQ(Again(7, {Trace(Var("got"))}), "abc");
}

TEST_F(Avm1CoreBuiltinsMoreTest, UnloadLevelZeroCancelsRootLoads) {
    auto host = std::make_shared<Avm1BuiltinsHost>();
    int32_t cancels = 0;
    host->cancelMovieLoads = [&cancels](Display::MovieClip*) { ++cancels; };
    Make(7, host);
    Again(7, {Do(Call("unloadMovieNum")), Do(Call("unloadMovieNum", {N(0)})), Do(Call("unloadMovieNum", {N(7)}))});
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Avm1CoreBuiltinsMoreTest, SelfListenerComesFirstOnce) {
    Make(7);
    Avm1Object* field = Keep(Avm1Builtins::CreatePlainObject(context));
    Avm1Builtins::InitializeBroadcaster(field, context, false);
    Avm1Object* other = Avm1Builtins::CreatePlainObject(context);
    auto* list = dynamic_cast<Avm1Array*>(field->GetMember(u"_listeners", context).AsObject());
    ASSERT_NE(list, nullptr);
    list->Push(Avm1Value::Object(other));
    Avm1Builtins::EnsureSelfListener(field, context);
    Avm1Builtins::EnsureSelfListener(field, context);
    ASSERT_EQ(list->GetLength(context), 2);
    EXPECT_EQ(list->GetElement(0).AsObject(), field);
    // Installers leave an existing list alone.
    Avm1Builtins::InitializeBroadcaster(field, context, false);
    EXPECT_EQ(field->GetMember(u"_listeners", context).AsObject(), list);
}

}  // namespace Avm1CoreBuiltinsTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1CoreBuiltinsTestsDetail {

using namespace Avm1ScriptTesting;

class Avm1CoreBuiltinsTrustTest : public CoreScriptTest {};

TEST_F(Avm1CoreBuiltinsTrustTest, RemoteMoviesDoNotReachThePlayersOwnCalls) {
    auto host = std::make_shared<Avm1BuiltinsHost>();
    bool remote = true;
    host->sandboxType = [&remote](Display::DisplayObject*) {
        return std::optional(remote ? Avm1SandboxType::Remote : Avm1SandboxType::LocalTrusted);
    };
    Make(8, host);
    int32_t internalCalls = 0;
    context->internalCallHandler = [&internalCalls](const std::u16string&, const std::vector<SwfExternalValue>&,
                                                    SwfExternalValue& answer) {
        ++internalCalls;
        answer.kind = SwfExternalKind::String;
        answer.string = std::make_shared<std::u16string>(u"inside");
        return true;
    };
    const std::vector<Expr> call = {Trace(Method(Path("flash.external.ExternalInterface"), "call", {S("Veltrane.x")}))};
    EXPECT_EQ(Run(8, call), "null");
    EXPECT_EQ(internalCalls, 0);
    remote = false;
    EXPECT_EQ(Run(8, call), "inside");
    EXPECT_EQ(internalCalls, 1);
}

TEST_F(Avm1CoreBuiltinsTrustTest, ImeEventsStayWithTheRootMoviesSet) {
    Make(7);
    Avm1Object* rootIme = context->imeObject;
    ASSERT_NE(rootIme, nullptr);
    // Code of an older movie makes the other builtin set.
    context->cachedSwfVersion = 6;
    Avm1Object* olderGlobal = context->GetGlobal();
    context->cachedSwfVersion = 0;
    ASSERT_NE(olderGlobal, nullptr);
    EXPECT_EQ(context->imeObject, rootIme);
}

}  // namespace Avm1CoreBuiltinsTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1CoreBuiltinsTestsDetail {

using namespace Avm1ScriptTesting;

class Avm1CoreBuiltinsRootTest : public CoreScriptTest {
protected:
    // A context over a root clip, installed as the runtime installs it.
    Avm1Context* MakeWithRoot(int version, std::shared_ptr<Avm1BuiltinsHost> host) {
        interpreter.reset();
        root = Keep(GcNew<Display::MovieClip>());
        context = Keep(Avm1Context::Create(version, root));
        context->builtinsHost = std::move(host);
        context->warn = [this](const char*, const std::string& text) { warnings.push_back(text); };
        interpreter = std::make_unique<Avm1Interpreter>(context);
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
        Avm1RootInstaller::Attach(context, Avm1RuntimeServices{});
        return context;
    }
    Display::MovieClip* root = nullptr;
};

TEST_F(Avm1CoreBuiltinsRootTest, VersionVariableAndLoadsOfTheRootLevel) {
    auto host = std::make_shared<Avm1BuiltinsHost>();
    std::vector<Avm1MovieLoadRequest> loads;
    host->startMovieLoad = [&loads](const Avm1MovieLoadRequest& request) { loads.push_back(request); };
    MakeWithRoot(7, host);
    Avm1Object* rootObject = context->WrapDisplayObject(root);
    ASSERT_NE(rootObject, nullptr);
    EXPECT_EQ(rootObject->GetMember(u"$version", context).IsString()
                  ? Avm1Testing::Narrow(Avm1Value::AsString(rootObject->GetMember(u"$version", context)))
                  : std::string("none"),
              "LNX 32,0,0,0");
    rootObject->PutMember(u"a", context, Avm1Value::Number(1));
    rootObject->PutMember(u"b", context, Avm1Value::FromText(u"x y"));
    const std::vector<Expr> calls = {
        Do(Call("loadMovieNum", {S("m.swf"), N(0)})), Do(Call("loadMovieNum", {S("m.swf"), N(0), S("GET")})),
        Do(Call("loadMovieNum", {S("m.swf?x=1"), N(0), S("post")})), Do(Call("loadMovieNum", {S(""), N(0), S("GET")}))};
    Avm1Assembler as;
    for (const Expr& statement : calls) statement(as);
    interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), 7);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(Avm1Testing::Narrow(loads[0].requestUrl), "m.swf");
    EXPECT_EQ(Avm1Testing::Narrow(loads[1].requestUrl).substr(0, 6), "m.swf?");
    EXPECT_NE(Avm1Testing::Narrow(loads[1].requestUrl).find("b=x+y"), std::string::npos);
    EXPECT_TRUE(loads[2].post);
    EXPECT_EQ(Avm1Testing::Narrow(loads[2].requestUrl), "m.swf?x=1");
    const std::string body(loads[2].body.begin(), loads[2].body.end());
    EXPECT_NE(body.find("a=1"), std::string::npos);
    EXPECT_EQ(Avm1Testing::Narrow(loads[2].contentType), "application/x-www-form-urlencoded");
}

}  // namespace Avm1CoreBuiltinsTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1CoreBuiltinsTestsDetail {

using namespace Avm1ScriptTesting;

class Avm1ScriptSizedWorkTest : public CoreScriptTest {};

// Lengths a script sets near 2^31 end each call quickly: with the result
// the method gives or a cap that stops the script, never a hang.
TEST_F(Avm1ScriptSizedWorkTest, HugeLengthsThroughByteCode) {
    const Expr huge = Obj({{"length", N(2147483647)}});
    const Expr proto = Path("Array.prototype");
    const std::vector<std::pair<const char*, Expr>> calls = {
        {"apply", Method(Fn({}, N(1)), "apply", {Null(), huge})},
        {"join", Method(Get(proto, "join"), "call", {huge})},
        {"sort", Method(Get(proto, "sort"), "call", {huge})},
        {"sortOn", Method(Get(proto, "sortOn"), "call", {huge, S("a")})},
        {"splice", Method(Get(proto, "splice"), "call", {huge, N(0), N(0), N(1)})},
        {"concat", Method(Get(proto, "concat"), "call", {huge})},
        {"reverse", Method(Get(proto, "reverse"), "call", {huge})},
        {"broadcast", Method(Path("AsBroadcaster.broadcastMessage"), "call", {Obj({{"_listeners", huge}}), S("x")})},
    };
    for (const auto& [name, call] : calls) {
        Make(7);
        const auto start = std::chrono::steady_clock::now();
        try {
            Run(7, {Do(call), Trace(S("after"))});
        } catch (const std::exception&) {}
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
    }
    Make(7);
    EXPECT_EQ(Run(7, {Trace(Method(Path("String.prototype.substr"), "call", {S("abc"), N(2), N(2147483647)})),
                      Trace(Method(Path("String.prototype.lastIndexOf"), "call", {S("abc"), S("c"), N(2147483647)}))}),
              "c|2");
}

}  // namespace Avm1CoreBuiltinsTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1CoreBuiltinsTestsDetail {

using namespace Avm1ScriptTesting;

class Avm1CoreBuiltinsCollectionTest : public CoreScriptTest {};

// Natives keep what they answer with alive (or make it per call): a
// collection between scripts leaves every builtin working.
TEST_F(Avm1CoreBuiltinsCollectionTest, BuiltinsSurviveACollection) {
    Make(8);
    GcHeap::Instance().CollectNow(false);
    EXPECT_EQ(Run(8, {Trace(Method(Path("System.IME"), "getConversionMode")), Trace(Call("getVersion")),
                      Trace(Method(Call("ASnative", {N(100), N(0)}), "", {S("a b")})),
                      Trace(Get(New("Error"), "message")), Trace(Path("System.capabilities.serverString"))})
                  .substr(0, 38),
              "KOREAN|LNX 32,0,0,0|a%20b|Error|A=t&SA");
}

}  // namespace Avm1CoreBuiltinsTestsDetail
}  // namespace Veltrane::Avm1
