// TextField and Selection driven by small assembled scripts: fields made
// with createTextField, their properties and methods, focus and selection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1GraphicsSurface.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1SelectionBuiltins.h"
#include "avm1/Avm1TextFieldBuiltins.h"
#include "display/FlashTextFormat.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tags/SwfShapeData.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace Avm1TextFieldBuiltinsTestsDetail {

using Avm1Testing::Narrow;
using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Null;
using Testing::Avm1Op;
using Testing::Avm1PushValue;
using Testing::Avm1Undefined;

// Script pieces over dotted paths ("this.t.text": a variable, then members).
class Script {
public:
    Script& Value(const std::string& path) {
        std::size_t start = 0;
        bool first = true;
        while (start <= path.size()) {
            std::size_t dot = path.find('.', start);
            if (dot == std::string::npos) dot = path.size();
            as.Push({path.substr(start, dot - start)}).Op(first ? Avm1Op::GetVariable : Avm1Op::GetMember);
            first = false;
            start = dot + 1;
        }
        return *this;
    }
    Script& Set(const std::string& path, const Avm1PushValue& value) {
        const std::size_t dot = path.rfind('.');
        Value(path.substr(0, dot));
        as.Push({path.substr(dot + 1), value}).Op(Avm1Op::SetMember);
        return *this;
    }
    Script& Trace(const std::string& path) {
        Value(path);
        as.Op(Avm1Op::Trace);
        return *this;
    }
    Script& TraceText(const std::string& text) {
        as.Trace(text);
        return *this;
    }
    // Leaves the result on the stack.
    Script& Call(const std::string& path, const std::string& method, std::vector<Avm1PushValue> arguments) {
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) as.Push({*it});
        as.Push({Avm1Int{static_cast<int32_t>(arguments.size())}});
        Value(path);
        as.Push({method}).Op(Avm1Op::CallMethod);
        return *this;
    }
    Script& TraceCall(const std::string& path, const std::string& method, std::vector<Avm1PushValue> arguments) {
        Call(path, method, std::move(arguments));
        as.Op(Avm1Op::Trace);
        return *this;
    }
    Script& Discard(const std::string& path, const std::string& method, std::vector<Avm1PushValue> arguments) {
        Call(path, method, std::move(arguments));
        as.Op(Avm1Op::Pop);
        return *this;
    }
    // Each argument piece pushes one value; the result stays on the stack.
    Script& CallWith(const std::string& path, const std::string& method,
                     const std::vector<std::function<void(Script&)>>& arguments) {
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) (*it)(*this);
        as.Push({Avm1Int{static_cast<int32_t>(arguments.size())}});
        Value(path);
        as.Push({method}).Op(Avm1Op::CallMethod);
        return *this;
    }
    // A member of the value on the stack.
    Script& Member(const std::string& name) {
        as.Push({name}).Op(Avm1Op::GetMember);
        return *this;
    }
    Script& TraceTypeOf(const std::string& path) {
        Value(path);
        as.Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
        return *this;
    }
    // t = createTextField("t", depth, 10, 10, 100, 20) on this.
    Script& MakeField(const std::string& name, int32_t depth) {
        return Discard("this", "createTextField",
                       {name, Avm1Int{depth}, Avm1Int{10}, Avm1Int{10}, Avm1Int{100}, Avm1Int{20}});
    }

    Avm1Assembler as;
};

class Avm1TextFieldScriptTest : public Avm1Testing::ScriptTest {
protected:
    void SetUp() override {
        savedSlots = Avm1RootInstaller::slots;
        Avm1RootInstaller::slots.installTextField = &Avm1TextFieldBuiltins::InstallTextField;
        Avm1RootInstaller::slots.installSelection = &Avm1SelectionBuiltins::InstallSelection;
    }
    void TearDown() override {
        interpreter.reset();
        Avm1RootInstaller::slots = savedSlots;
        ScriptTest::TearDown();
    }

    void Make(int version, int player = 32) {
        stage = Keep(GcNew<Display::Stage>());
        root = GcNew<Display::MovieClip>();
        root->isMovieRoot = 1;
        stage->PlaceChildAtDepth(root, 0);
        context = Keep(Avm1Context::Create(version, root));
        context->stage = stage;
        context->playerVersion = player;
        context->createTextField = [](Display::MovieClip* clip, const std::u16string& name, int32_t depth, float x,
                                      float y, float width, float height) {
            Display::TextFieldObject* field = Display::TextFieldObject::Create();
            field->SetNameString(name);
            field->SetTextBounds(Types::TwipsRect{0, static_cast<int32_t>(std::fabs(width) * 20), 0,
                                                  static_cast<int32_t>(std::fabs(height) * 20)});
            field->SetX(x);
            field->SetY(y);
            clip->PlaceChildAtDepth(field, depth);
            return field;
        };
        interpreter = std::make_unique<Avm1Interpreter>(context);
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Narrow(text)); };
        Avm1RootInstaller::InstallAll(context);
        this->version = version;
    }

    std::string Run(Script& script) {
        traces.clear();
        interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(script.as.BuildWithEnd()), version,
                                  context->WrapDisplayObject(root));
        std::string all;
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }

    Display::TextFieldObject* Field(const char16_t* name) {
        return dynamic_cast<Display::TextFieldObject*>(root->GetChildByName(name, Display::NameLookupMode::Exact));
    }

    Avm1InstallerSlots savedSlots;
    Display::Stage* stage = nullptr;
    Display::MovieClip* root = nullptr;
    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
    int version = 8;
};

struct ScriptCase {
    const char* name;
    int version;
    std::function<void(Script&)> body;
    const char* traced;
    int player = 32;
};

TEST_F(Avm1TextFieldScriptTest, PropertiesTable) {
    const std::vector<ScriptCase> cases = {
        {"TextAndLength", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.text", std::string("hello")).Trace("this.t.text").Trace("this.t.length");
         },
         "hello|5"},
        {"HtmlTextParsesOnlyInHtmlMode", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.htmlText", std::string("<b>hi</b>")).Trace("this.t.text");
             s.Set("this.t.html", true).Set("this.t.htmlText", std::string("<b>hi</b>")).Trace("this.t.text");
         },
         "<b>hi</b>|hi"},
        {"HtmlFromStringBySwfVersion7", 7,
         [](Script& s) { s.MakeField("t", 1).Set("this.t.html", std::string("false")).Trace("this.t.html"); }, "true"},
        {"HtmlFromStringBySwfVersion6", 6,
         [](Script& s) { s.MakeField("t", 1).Set("this.t.html", std::string("false")).Trace("this.t.html"); }, "false"},
        {"BorderColorDropsHighBits", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.borderColor", Avm1Int{0x12345678}).Trace("this.t.borderColor");
         },
         "3430008"},
        {"MaxChars", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.maxChars", Avm1Int{0}).Trace("this.t.maxChars");
             s.Set("this.t.maxChars", Avm1Int{-5}).Trace("this.t.maxChars");
         },
         "null|-5"},
        {"RestrictEmptyRemovesFromPlayer18", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.restrict", std::string("abc")).Trace("this.t.restrict");
             s.Set("this.t.restrict", std::string("")).Trace("this.t.restrict");
         },
         "abc|null"},
        {"RestrictEmptyKeptAtPlayer17", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.restrict", std::string("")).Value("this.t.restrict");
             s.as.Push({Avm1Null{}}).Op(Avm1Op::Equals2).Op(Avm1Op::Trace);
         },
         "false", 17},
        {"Type", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.type", std::string("INPUT")).Trace("this.t.type");
             s.Set("this.t.type", std::string("static")).Trace("this.t.type");
             s.Set("this.t.type", std::string("dynamic")).Trace("this.t.type");
         },
         "input|input|dynamic"},
        {"AutoSize", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.autoSize", true).Trace("this.t.autoSize");
             s.Set("this.t.autoSize", std::string("CENTER")).Trace("this.t.autoSize");
             s.Set("this.t.autoSize", std::string("middle")).Trace("this.t.autoSize");
             s.Set("this.t.autoSize", false).Trace("this.t.autoSize");
         },
         "left|center|none|none"},
        {"RenderingTypesMatchCase", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.antiAliasType", std::string("Advanced")).Trace("this.t.antiAliasType");
             s.Set("this.t.antiAliasType", std::string("advanced")).Trace("this.t.antiAliasType");
             s.Set("this.t.gridFitType", std::string("subpixel")).Trace("this.t.gridFitType");
         },
         "normal|advanced|subpixel"},
        {"ScrollBelowOneIsOne", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.scroll", Avm1Int{-7}).Trace("this.t.scroll");
             s.Set("this.t.scroll", Avm1Int{1000000000}).Value("this.t.scroll").Value("this.t.maxscroll");
             s.as.Op(Avm1Op::Equals2).Op(Avm1Op::Trace);
         },
         "1|true"},
        {"MetricsOfAnEmptyField", 8,
         [](Script& s) { s.MakeField("t", 1).Trace("this.t.textWidth").Trace("this.t.textHeight"); }, "0|12"},
        {"VariableNames", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.variable", Avm1Undefined{}).Trace("this.t.variable");
             s.Set("this.t.variable", std::string("")).Value("this.t.variable").as.Op(Avm1Op::TypeOf);
             s.as.Op(Avm1Op::Trace);
             s.Set("this.t.variable", std::string("score")).Trace("this.t.variable");
         },
         "null|string|score"},
        {"TextColorKeepsTwentyFourBits", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.text", std::string("abc"));
             s.Set("this.t.textColor", Avm1Int{0x7FFF0000}).Trace("this.t.textColor");
         },
         "16711680"},
        {"HScrollStaysInRange", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.hscroll", Avm1Int{-5}).Trace("this.t.hscroll");
             s.Set("this.t.hscroll", Avm1Int{1000000}).Value("this.t.hscroll").Value("this.t.maxhscroll");
             s.as.Op(Avm1Op::Equals2).Op(Avm1Op::Trace);
         },
         "0|true"},
        {"TabIndex", 8,
         [](Script& s) {
             s.MakeField("t", 1).Trace("this.t.tabIndex").Set("this.t.tabIndex", Avm1Int{-3}).Trace("this.t.tabIndex");
         },
         "undefined|-3"},
        {"StyleSheetRejectsClips", 8,
         [](Script& s) {
             s.MakeField("t", 1).Value("this.t");
             s.as.Push({std::string("styleSheet")});
             s.Value("this").as.Op(Avm1Op::SetMember);
             s.Trace("this.t.styleSheet");
         },
         "undefined"},
    };
    for (const ScriptCase& test : cases) {
        SCOPED_TRACE(test.name);
        Make(test.version, test.player);
        Script script;
        test.body(script);
        EXPECT_EQ(Run(script), test.traced);
    }
}

// Script's own pieces used by the table above.
TEST_F(Avm1TextFieldScriptTest, MethodsTable) {
    const std::vector<ScriptCase> cases = {
        {"CreateTextFieldBeforeSwf8ReturnsUndefined", 7,
         [](Script& s) {
             s.TraceCall("this", "createTextField",
                         {std::string("t"), Avm1Int{5}, Avm1Int{10}, Avm1Int{10}, Avm1Int{100}, Avm1Int{20}});
             s.Trace("this.t._x").TraceCall("this.t", "getDepth", {});
         },
         "undefined|10|5"},
        {"CreateTextFieldFromSwf8ReturnsTheField", 8,
         [](Script& s) {
             s.TraceCall("this", "createTextField",
                         {std::string("t"), Avm1Int{5}, Avm1Int{10}, Avm1Int{10}, Avm1Int{100}, Avm1Int{20}});
         },
         "_level0.t"},
        {"CreateTextFieldAtAnUnusableDepth", 8,
         [](Script& s) {
             s.TraceCall("this", "createTextField",
                         {std::string("t"), Avm1Int{2130690045}, Avm1Int{0}, Avm1Int{0}, Avm1Int{1}, Avm1Int{1}});
             s.TraceCall("this", "createTextField",
                         {std::string("u"), Avm1Int{2147483647}, Avm1Int{0}, Avm1Int{0}, Avm1Int{1}, Avm1Int{1}});
             s.TraceTypeOf("this.t").TraceTypeOf("this.u");
             s.TraceCall("this", "createTextField", {std::string("v"), Avm1Int{1}});
         },
         "undefined|undefined|undefined|undefined|undefined"},
        {"ReplaceText", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.text", std::string("abcdef"));
             s.Discard("this.t", "replaceText", {Avm1Int{-1}, Avm1Int{2}, std::string("X")}).Trace("this.t.text");
             s.Discard("this.t", "replaceText", {Avm1Int{1}, Avm1Int{3}, std::string("XY")}).Trace("this.t.text");
             s.Discard("this.t", "replaceText", {Avm1Int{1}, Avm1Int{3}}).Trace("this.t.text");
         },
         "abcdef|aXYdef|aXYdef"},
        {"ReplaceSelEmptyDeletesFromSwf8", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.text", std::string("abcdef"));
             s.Discard("Selection", "setFocus", {std::string("t")});
             s.Discard("Selection", "setSelection", {Avm1Int{1}, Avm1Int{3}});
             s.Discard("this.t", "replaceSel", {std::string("")}).Trace("this.t.text");
             s.TraceCall("Selection", "getCaretIndex", {});
             s.Discard("this.t", "replaceSel", {std::string("ZZ")}).Trace("this.t.text");
             s.TraceCall("Selection", "getCaretIndex", {});
         },
         "adef|1|aZZdef|3"},
        {"ReplaceSelEmptyKeepsTextBeforeSwf8", 7,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.text", std::string("abcdef"));
             s.Discard("Selection", "setFocus", {std::string("t")});
             s.Discard("this.t", "replaceSel", {std::string("")}).Trace("this.t.text");
         },
         "abcdef"},
        {"RemoveTextField", 8,
         [](Script& s) { s.MakeField("t", 1).Discard("this.t", "removeTextField", {}).TraceTypeOf("this.t"); },
         "undefined"},
        {"ScriptMemberOnThePrototypeWinsOverTheProperty", 8,
         [](Script& s) {
             s.Set("TextField.prototype.text", std::string("mine")).MakeField("t", 1);
             s.Set("this.t.text", std::string("typed")).Trace("this.t.text").Trace("this.t.length");
         },
         "typed|0"},
        {"NewTextFieldIsAPlainObjectListeningToItself", 8,
         [](Script& s) {
             s.as.Push({Avm1Int{0}, std::string("TextField")}).Op(Avm1Op::NewObject);
             s.as.Push({std::string("o")}).Op(Avm1Op::StackSwap).Op(Avm1Op::SetVariable);
             s.Trace("o.text");
             s.Value("o._listeners.0").Value("o").as.Op(Avm1Op::StrictEquals).Op(Avm1Op::Trace);
         },
         "undefined|true"},
        {"GatesBySwfVersion6", 6,
         [](Script& s) {
             s.MakeField("t", 1);
             s.TraceTypeOf("TextField.prototype.replaceSel").TraceTypeOf("TextField.prototype.replaceText");
             s.TraceTypeOf("TextField.prototype.getDepth");
         },
         "function|undefined|function"},
        {"GatesBySwfVersion5", 5,
         [](Script& s) {
             s.TraceTypeOf("TextField.prototype").TraceTypeOf("TextField.prototype.getDepth");
             s.TraceTypeOf("Selection.setFocus");
         },
         "undefined|undefined|function"},
        {"FontListIsANewArrayEachTime", 8,
         [](Script& s) {
             s.Call("TextField", "getFontList", {}).Call("TextField", "getFontList", {});
             s.as.Op(Avm1Op::StrictEquals).Op(Avm1Op::Trace);
         },
         "false"},
    };
    for (const ScriptCase& test : cases) {
        SCOPED_TRACE(test.name);
        Make(test.version, test.player);
        Script script;
        test.body(script);
        EXPECT_EQ(Run(script), test.traced);
    }
}

TEST_F(Avm1TextFieldScriptTest, SelectionTable) {
    const std::vector<ScriptCase> cases = {
        {"FocusSelectsTheWholeText", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.text", std::string("hello"));
             s.TraceCall("Selection", "getFocus", {}).TraceCall("Selection", "getBeginIndex", {});
             s.TraceCall("Selection", "setFocus", {std::string("t")}).TraceCall("Selection", "getFocus", {});
             s.TraceCall("Selection", "getBeginIndex", {}).TraceCall("Selection", "getEndIndex", {});
             s.TraceCall("Selection", "getCaretIndex", {});
         },
         "null|-1|true|_level0.t|0|5|5"},
        {"SetSelectionBackwards", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.text", std::string("0123456789"));
             s.Discard("Selection", "setFocus", {std::string("t")});
             s.Discard("Selection", "setSelection", {Avm1Int{5}, Avm1Int{2}});
             s.TraceCall("Selection", "getBeginIndex", {}).TraceCall("Selection", "getEndIndex", {});
             s.TraceCall("Selection", "getCaretIndex", {});
             s.Discard("Selection", "setSelection", {Avm1Int{-4}, Avm1Int{100}});
             s.TraceCall("Selection", "getBeginIndex", {}).TraceCall("Selection", "getEndIndex", {});
             s.Discard("Selection", "setSelection", {Avm1Int{3}});
             s.Discard("Selection", "setSelection", {Avm1Int{1}, Avm1Int{2}, Avm1Int{3}});
             s.TraceCall("Selection", "getBeginIndex", {});
         },
         "2|5|2|0|10|0"},
        {"RemovingTheFocus", 8,
         [](Script& s) {
             s.MakeField("t", 1).Discard("Selection", "setFocus", {std::string("t")});
             s.TraceCall("Selection", "setFocus", {Avm1Null{}, Avm1Int{1}}).TraceCall("Selection", "getFocus", {});
             s.Discard("Selection", "setFocus", {std::string("t")});
             s.TraceCall("Selection", "setFocus", {Avm1Null{}}).TraceCall("Selection", "setFocus", {});
             s.TraceCall("Selection", "getEndIndex", {});
         },
         "false|null|true|false|-1"},
        {"ClipsNeedFocusEnabledAndLevelsNever", 8,
         [](Script& s) {
             s.TraceCall("Selection", "setFocus", {std::string("_level0")});
             s.TraceCall("Selection", "setFocus", {std::string("nothing")});
         },
         "false|false"},
        {"SelectionByObject", 8,
         [](Script& s) {
             s.MakeField("t", 1).Set("this.t.text", std::string("abc"));
             s.Value("this.t");
             s.as.Push({Avm1Int{1}, std::string("Selection")}).Op(Avm1Op::GetVariable);
             s.as.Push({std::string("setFocus")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Trace);
             s.TraceCall("Selection", "getEndIndex", {});
         },
         "true|3"},
    };
    for (const ScriptCase& test : cases) {
        SCOPED_TRACE(test.name);
        Make(test.version, test.player);
        Script script;
        test.body(script);
        EXPECT_EQ(Run(script), test.traced);
    }
}

TEST_F(Avm1TextFieldScriptTest, FocusEventsRunInOrderAndResetTheLostSelection) {
    Make(8);
    Script make;
    make.MakeField("a", 1)
        .MakeField("b", 2)
        .Set("this.a.text", std::string("first"))
        .Set("this.b.text", std::string("second"));
    Run(make);
    Display::TextFieldObject* a = Field(u"a");
    Display::TextFieldObject* b = Field(u"b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Avm1Object* aObject = context->WrapDisplayObject(a);
    Avm1Object* bObject = context->WrapDisplayObject(b);
    std::vector<std::string> events;
    auto name = [&](const Avm1Value& value) {
        if (value.AsObject() == aObject) return std::string("a");
        if (value.AsObject() == bObject) return std::string("b");
        return value.IsNull() ? std::string("null") : std::string("?");
    };
    auto recorder = [&](const std::string& event) {
        return Avm1Value::Object(Keep(Avm1Function::CreateNative(
            true, [&, event](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>& args) {
                std::string line = name(self) + "." + event + "(";
                for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + name(args[i]);
                events.push_back(line + ")");
                return Avm1Value();
            })));
    };
    for (Avm1Object* object : {aObject, bObject}) {
        object->SetMember(u"onKillFocus", recorder("onKillFocus"), context);
        object->SetMember(u"onSetFocus", recorder("onSetFocus"), context);
    }
    Avm1Object* listener = Keep(Avm1Object::Create());
    listener->SetMember(u"onSetFocus", recorder("listener.onSetFocus"), context);
    Avm1Object* selection = context->GetGlobal()->GetMember(u"Selection", context).AsObject();
    ASSERT_NE(selection, nullptr);
    auto* listeners = dynamic_cast<Avm1Array*>(selection->GetMember(u"_listeners", context).AsObject());
    ASSERT_NE(listeners, nullptr);
    listeners->Push(Avm1Value::Object(listener));

    stage->SetFocus(a, false);
    context->SetTextSelection(a, 1, 3);
    events.clear();
    stage->SetFocus(b, false);
    EXPECT_EQ(events, (std::vector<std::string>{"a.onKillFocus(b)", "b.onSetFocus(a)", "?.listener.onSetFocus(a,b)"}));
    int32_t begin = 0;
    int32_t end = 0;
    int32_t caret = 0;
    EXPECT_FALSE(context->HasTextSelection(a));
    context->GetTextSelection(a, begin, end, caret);
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 0);
    events.clear();
    stage->SetFocus(nullptr, false);
    EXPECT_EQ(events, (std::vector<std::string>{"b.onKillFocus(null)", "?.listener.onSetFocus(b,null)"}));
}

// Handlers that hand the focus back and forth would recurse without end.
TEST_F(Avm1TextFieldScriptTest, FocusPingPongEnds) {
    Make(8);
    Script make;
    make.MakeField("a", 1).MakeField("b", 2);
    Run(make);
    Display::TextFieldObject* a = Field(u"a");
    Display::TextFieldObject* b = Field(u"b");
    int calls = 0;
    auto bounce = [&](Display::TextFieldObject* other) {
        return Avm1Value::Object(Keep(
            Avm1Function::CreateNative(true, [&, other](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                ++calls;
                stage->SetFocus(other, false);
                return Avm1Value();
            })));
    };
    context->WrapDisplayObject(a)->SetMember(u"onSetFocus", bounce(b), context);
    context->WrapDisplayObject(b)->SetMember(u"onSetFocus", bounce(a), context);
    stage->SetFocus(a, false);
    EXPECT_GT(calls, 0);
    EXPECT_LE(calls, Avm1TextFieldBuiltins::MaxFocusEventDepth * 2);
}

TEST_F(Avm1TextFieldScriptTest, VariableBindingGoesToTheRuntime) {
    Make(8);
    std::vector<std::string> bound;
    int pushes = 0;
    context->bindTextFieldVariable = [&](Display::TextFieldObject* field, const std::optional<std::u16string>& name) {
        bound.push_back(name ? Narrow(*name) : "none");
        field->variable = name;
    };
    context->pushTextFieldVariable = [&](Display::TextFieldObject*) { ++pushes; };
    Script script;
    script.MakeField("t", 1).Set("this.t.variable", std::string("score")).Set("this.t.text", std::string("9"));
    script.Set("this.t.variable", Avm1Null{}).Trace("this.t.variable");
    EXPECT_EQ(Run(script), "null");
    EXPECT_EQ(bound, (std::vector<std::string>{"score", "none"}));
    EXPECT_EQ(pushes, 1);
}

TEST_F(Avm1TextFieldScriptTest, PrototypeGetsItsDeferredMembersWithTheFirstField) {
    Make(8);
    Avm1Object* prototype = context->GetTextFieldPrototype();
    EXPECT_FALSE(prototype->HasOwnMember(u"text", context));
    EXPECT_TRUE(prototype->HasOwnMember(u"antiAliasType", context));
    Script script;
    script.MakeField("t", 1);
    Run(script);
    EXPECT_TRUE(prototype->HasOwnMember(u"text", context));
    // The order list ends the member order, gridFitType first among them.
    const std::vector<std::u16string>& order = prototype->memberOrder;
    auto position = [&](const char16_t* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(position(u"gridFitType"), position(u"scroll"));
    EXPECT_LT(position(u"scroll"), position(u"styleSheet"));
    EXPECT_EQ(order.back(), u"styleSheet");
    for (const std::u16string& name : prototype->GetEnumerableNames(context)) EXPECT_NE(name, u"constructor");
}

// TextFormat objects are another unit's: stand-ins carry the colour only.
TEST_F(Avm1TextFieldScriptTest, TextFormatRangesThroughTheFormatHooks) {
    struct Hooks {
        Hooks() {
            Avm1TextFieldBuiltins::fromFormat = [](Avm1Context* context,
                                                   const std::shared_ptr<Display::FlashTextFormat>& format) {
                Avm1Object* object = Avm1Object::Create();
                if (format->color) object->SetMember(u"color", Avm1Value::Number(*format->color), context);
                if (format->display) object->SetMember(u"display", Avm1Value::FromString(*format->display), context);
                return object;
            };
            Avm1TextFieldBuiltins::toFormat = [](Avm1Object* object) {
                auto format = std::make_shared<Display::FlashTextFormat>();
                const Avm1Value color = object->GetMember(u"color", nullptr);
                if (color.IsNumber()) format->color = static_cast<int32_t>(color._number);
                return format;
            };
        }
        ~Hooks() {
            Avm1TextFieldBuiltins::fromFormat = nullptr;
            Avm1TextFieldBuiltins::toFormat = nullptr;
        }
    } hooks;
    Make(8);
    Script s;
    s.MakeField("t", 1).Set("this.t.text", std::string("abcde"));
    // f = {color: 255}
    s.as.Push({std::string("f"), std::string("color"), Avm1Int{255}, Avm1Int{1}}).Op(Avm1Op::InitObject);
    s.as.Op(Avm1Op::SetVariable);
    auto literal = [](Avm1PushValue value) { return [value](Script& script) { script.as.Push({value}); }; };
    auto variable = [](std::string name) { return [name](Script& script) { script.Value(name); }; };
    // A string is no format: nothing changes.
    s.CallWith("this.t", "setTextFormat", {literal(Avm1Int{2}), literal(Avm1Int{5}), literal(std::string("x"))});
    s.as.Op(Avm1Op::Pop);
    s.CallWith("this.t", "setTextFormat", {literal(Avm1Int{2}), variable("f")}).as.Op(Avm1Op::Pop);
    s.CallWith("this.t", "getTextFormat", {literal(Avm1Int{2})}).Member("color").as.Op(Avm1Op::Trace);
    s.CallWith("this.t", "getTextFormat", {literal(Avm1Int{1})}).Member("color").as.Op(Avm1Op::Trace);
    s.CallWith("this.t", "getTextFormat", {literal(Avm1Int{1}), literal(Avm1Int{3})}).Member("color");
    s.as.Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
    s.CallWith("this.t", "getTextFormat", {literal(Avm1Int{100})}).Member("display").as.Op(Avm1Op::Trace);
    s.CallWith("this.t", "getTextFormat", {literal(Avm1Int{-3})}).Member("color").as.Op(Avm1Op::TypeOf);
    s.as.Op(Avm1Op::Trace);
    // One argument formats the whole text.
    s.CallWith("this.t", "setTextFormat", {variable("f")}).as.Op(Avm1Op::Pop);
    s.CallWith("this.t", "getTextFormat", {}).Member("color").as.Op(Avm1Op::Trace);
    EXPECT_EQ(Run(s), "255|0|undefined|block|undefined|255");
}

TEST(Avm1TextFieldHelpers, EscapeUnescapeAndParseInt) {
    EXPECT_EQ(Narrow(Avm1TextFieldBuiltins::EscapeUrl(u"a b+c_\u00e9")), "a%20b%2Bc%5F%C3%A9");
    EXPECT_EQ(Narrow(Avm1TextFieldBuiltins::EscapeUrl(std::u16string(u"ab\0cd", 5))), "ab");
    const std::pair<const char16_t*, const char16_t*> unescapes[] = {
        {u"a%20b+c", u"a b c"}, {u"%4G", u""}, {u"%4", u""}, {u"x%%41", u"xA"}, {u"%C3%A9", u"\u00e9"}, {u"", u""},
    };
    for (const auto& [input, expected] : unescapes) EXPECT_EQ(Avm1TextFieldBuiltins::UnescapeUrl(input), expected);
    struct Case {
        const char16_t* text;
        std::optional<int32_t> radix;
        double expected;
    };
    const Case cases[] = {
        {u"0x1A", 10, 1},
        {u"0x1A", std::nullopt, 26},
        {u"-0x1A", std::nullopt, NAN},
        {u"019", std::nullopt, 19},
        {u"012", std::nullopt, 10},
        {u"0", std::nullopt, 0},
        {u"  -42z", std::nullopt, -42},
        {u"z", 36, 35},
        {u"12", 1, NAN},
        {u"12", 37, NAN},
        {u"-0x1A", 34, 33 * 34 * 34 + 34 + 10},
        {u"", std::nullopt, NAN},
        {u"ff", 16, 255},
        {u"-0x1", 36, 33 * 36 + 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(Narrow(test.text));
        const double result = Avm1TextFieldBuiltins::ParseIntRadix(test.text, test.radix);
        if (std::isnan(test.expected)) {
            EXPECT_TRUE(std::isnan(result));
        } else {
            EXPECT_EQ(result, test.expected);
        }
    }
}

TEST_F(Avm1TextFieldScriptTest, LevelClipsAndDrawingSurfaces) {
    Make(7);
    Display::MovieClip* level = Avm1TextFieldBuiltins::CreateLevelClip(context, 3);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->parent, stage);
    EXPECT_EQ(level->depth, 3);
    EXPECT_EQ(Narrow(*level->levelName), "_level3");
    EXPECT_TRUE(level->name && level->name->empty());
    EXPECT_EQ(context->FindLevel(3), level);
    EXPECT_EQ(context->RootOf(level), level);
    Avm1Context* detached = Keep(Avm1Context::Create(7, GcNew<Display::MovieClip>()));
    EXPECT_EQ(Avm1TextFieldBuiltins::CreateLevelClip(detached, 1), nullptr);

    // A shape already at the drawing depth is drawn into.
    auto* clip = GcNew<Display::MovieClip>();
    root->PlaceChildAtDepth(clip, 1);
    auto* shape = Display::ShapeObject::Create();
    clip->PlaceChildAtDepth(shape, -16384);
    Avm1GraphicsSurface* surface = context->GetGraphicsSurface(clip);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Shape(), shape);
    EXPECT_EQ(shape->shapeData, surface->Data());
    EXPECT_TRUE(surface->legacyBounds);
    EXPECT_EQ(context->GetGraphicsSurface(clip), surface);
    EXPECT_EQ(context->GetGraphicsSurface(nullptr), nullptr);
    surface->Data()->Edges.push_back(Tags::SwfShapeEdge{});
    surface->Data()->FillStyles.push_back(std::make_shared<Tags::SwfFillStyle>());

    auto* copy = GcNew<Display::MovieClip>();
    root->PlaceChildAtDepth(copy, 2);
    auto* neverDrew = GcNew<Display::MovieClip>();
    root->PlaceChildAtDepth(neverDrew, 3);
    context->CloneGraphicsSurface(neverDrew, copy);
    EXPECT_EQ(copy->depthMap.Find(-16384), nullptr);
    context->CloneGraphicsSurface(clip, copy);
    Avm1GraphicsSurface* cloned = context->GetGraphicsSurface(copy);
    ASSERT_NE(cloned, surface);
    EXPECT_NE(cloned->Shape(), shape);
    EXPECT_EQ(cloned->Data()->Edges.size(), 1u);
    ASSERT_EQ(cloned->Data()->FillStyles.size(), 1u);
    EXPECT_NE(cloned->Data()->FillStyles[0], surface->Data()->FillStyles[0]);
    EXPECT_TRUE(cloned->legacyBounds);
    context->RemoveGraphicsSurface(clip);
    EXPECT_NE(context->GetGraphicsSurface(clip), surface);
    EXPECT_EQ(clip->depthMap.Find(-16384) != nullptr, true);
    GcHeap::Instance().CollectNow(false);
    EXPECT_EQ(context->GetGraphicsSurface(copy), cloned);
}

TEST_F(Avm1TextFieldScriptTest, SurfaceClosesOpenFillsAndComputesBoundsLazily) {
    Make(8);
    auto* clip = GcNew<Display::MovieClip>();
    root->PlaceChildAtDepth(clip, 1);
    Avm1GraphicsSurface* surface = context->GetGraphicsSurface(clip);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->legacyBounds);
    const int32_t version = surface->Shape()->drawingVersion;
    surface->BeginFill(0x800000FFu);
    surface->LineTo(10, 0);  // from the origin: no moveTo needed
    // The edge and a provisional one closing the fill.
    ASSERT_EQ(surface->Data()->Edges.size(), 2u);
    surface->LineTo(10, 10);
    // The provisional edge is replaced by one from the new end.
    ASSERT_EQ(surface->Data()->Edges.size(), 3u);
    EXPECT_EQ(surface->Data()->Edges[2].EndX, 0);
    EXPECT_EQ(surface->Data()->Edges[2].StartY, 200);
    surface->LineTo(0, 10);
    ASSERT_EQ(surface->Data()->Edges.size(), 4u);
    EXPECT_EQ(surface->Data()->Edges[0].FillStyle1, 0);
    EXPECT_GT(surface->Shape()->drawingVersion, version);
    ASSERT_TRUE(static_cast<bool>(surface->Data()->PendingDecoder));
    surface->Data()->EnsureDecoded();
    EXPECT_EQ(surface->Data()->EdgeBounds, (Tags::SwfShapeRect{0, 200, 0, 200}));
    // Strokes widen the bounds by half their width; huge coordinates saturate.
    surface->LineStyle(0xFF000000u, true, false, u"normal", u"round", 2, 3, u"round");
    surface->MoveTo(NAN, 1e300);
    surface->MoveTo(0, 0);
    surface->LineTo(20, 0);
    surface->Data()->EnsureDecoded();
    EXPECT_EQ(surface->Data()->ShapeBounds.XMax, 420);
    surface->Clear();
    EXPECT_TRUE(surface->Data()->Edges.empty());
    EXPECT_TRUE(surface->Data()->FillStyles.empty());
    surface->BeginFill(1);
}

}  // namespace Avm1TextFieldBuiltinsTestsDetail
}  // namespace Veltrane::Avm1
