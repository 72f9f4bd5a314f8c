#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1XmlNode.h"
#include "base/GcHeap.h"
#include "base/LegacyXml.h"
#include "tests/avm1/Avm1ClassTestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Avm1Testing;
using namespace Avm1XmlBuiltins;

class Avm1XmlTest : public ClassTest {
protected:
    Avm1Context* Make(int version = 8) { return ClassContext(version, &Avm1XmlBuiltins::Install); }
    Avm1Value Parse(Avm1Context* context, const std::u16string& text, bool ignoreWhite = false) {
        const Avm1Value document = New(context, "XML");
        Put(document, "ignoreWhite", B(ignoreWhite), context);
        Call(document, "parseXML", context, {Avm1Value::FromString(text)});
        return document;
    }
    Avm1GuardedCalls& Guard() { return *guards.back(); }
};

struct DocumentCase {
    const char16_t* text;
    int status;
    const char16_t* serialised;  // null: same as the input
};

TEST_F(Avm1XmlTest, ParseStatusAndRoundTrip) {
    const DocumentCase cases[] = {
        {u"<a><b>x</b></a>", 0, nullptr},
        {u"<a b='1' c='2'/>", 0, u"<a b=\"1\" c=\"2\" />"},
        {u"<a>&lt;&#65;&#x42;&foo;&amp</a>", 0, u"<a>&lt;AB&amp;foo;&amp;amp</a>"},
        {u"<a>it's</a>", 0, u"<a>it&apos;s</a>"},
        {u"<a><![CDATA[<x>]]></a>", 0, u"<a>&lt;x&gt;</a>"},
        {u"<a><!-- c -->t</a>", 0, u"<a>t</a>"},
        {u"<?xml version=\"1.0\"?><a/>", 0, u"<?xml version=\"1.0\"?><a />"},
        {u"<?php x?><a/>", 0, u"<a />"},
        {u"<!DOCTYPE a [<!ENTITY x \">\">]><a/>", 0, u"<!DOCTYPE a [<!ENTITY x \">\">]><a />"},
        {u"<x:a xmlns:x='u'><x:b/></x:a>", 0, u"<x:a xmlns:x=\"u\"><x:b /></x:a>"},
        {u"<a>", -9, u"<a />"},
        {u"</a>", -10, u""},
        {u"<a></b>", -10, u"<a />"},
        {u"<a><b></a>", -9, u"<a><b /></a>"},
        {u"<a b=1>", -6, u""},
        {u"<a b='1>", -8, u""},
        {u"<!-- x", -5, u""},
        {u"<![CDATA[x", -2, u""},
        {u"<?xml", -3, u""},
        {u"<!DOCTYPE a", -4, u""},
        {u"<", -6, u""},
    };
    Avm1Context* context = Make();
    for (const DocumentCase& test : cases) {
        const Avm1Value document = Parse(context, test.text);
        EXPECT_EQ(Get(document, "status", context)._number, test.status) << Narrow(test.text);
        EXPECT_EQ(Text(Call(document, "toString", context), context),
                  Narrow(test.serialised ? test.serialised : test.text))
            << Narrow(test.text);
    }
}

TEST_F(Avm1XmlTest, IgnoreWhiteDeclarationsAndIds) {
    Avm1Context* context = Make();
    const Avm1Value kept = Parse(context, u"<a> <b/> </a>");
    EXPECT_EQ(Elements(Get(Get(kept, "firstChild", context), "childNodes", context), context).size(),
              std::string(" ,<b />, ").size());
    const Avm1Value dropped = Parse(context, u"<a> <b/> </a>", true);
    EXPECT_EQ(Text(Call(dropped, "toString", context), context), "<a><b /></a>");

    const Avm1Value declared = Parse(context, u"<?xml a?><?xml b?><r/>");
    Call(declared, "parseXML", context, {S("<?xml c?>")});
    EXPECT_EQ(Text(Get(declared, "xmlDecl", context), context), "<?xml a?><?xml b?><?xml c?>");

    const Avm1Value ids = Parse(context, u"<r><a id='k'/><b id='k'/></r>");
    EXPECT_EQ(Text(Get(Get(Get(ids, "idMap", context), "k", context), "nodeName", context), context), "b");
}

TEST_F(Avm1XmlTest, DocumentDefaultsAndAccessors) {
    Avm1Context* context = Make();
    const Avm1Value document = New(context, "XML", {S("<a/>")});
    EXPECT_EQ(Get(document, "status", context)._number, 0);
    EXPECT_TRUE(Get(document, "loaded", context).IsUndefined());
    EXPECT_TRUE(Get(document, "xmlDecl", context).IsUndefined());
    EXPECT_TRUE(Get(document, "docTypeDecl", context).IsUndefined());
    EXPECT_EQ(Text(Get(document, "contentType", context), context), "application/x-www-form-urlencoded");
    EXPECT_EQ(Text(Get(Get(document, "firstChild", context), "nodeName", context), context), "a");
    EXPECT_EQ(Text(Call(New(context, "XML", {Avm1Value::Null()}), "toString", context), context), "null");
    EXPECT_EQ(Text(Call(New(context, "XML"), "toString", context), context), "");

    Avm1Object* xmlPrototype = GlobalFunction(context, "XML")->GetMember(u"prototype", context).AsObject();
    EXPECT_TRUE(Get(Avm1Value::Object(xmlPrototype), "status", context).IsUndefined());
    EXPECT_EQ(Text(Call(Avm1Value::Object(xmlPrototype), "toString", context), context), "< />");
    Avm1Value own;
    EXPECT_FALSE(xmlPrototype->TryGetOwnValue(u"constructor", context, own));

    Put(document, "status", N(3000000000.0), context);
    EXPECT_EQ(Get(document, "status", context)._number, -2147483648.0);
    context->playerVersion = 9;
    Put(document, "status", N(3000000000.0), context);
    EXPECT_EQ(Get(document, "status", context)._number, -1294967296.0);
    Put(document, "docTypeDecl", S("<!DOCTYPE a>"), context);
    Put(document, "docTypeDecl", Avm1Value(), context);
    EXPECT_EQ(Text(Call(document, "toString", context), context), "<a />");
}

TEST_F(Avm1XmlTest, LoadedTruthByVersion) {
    for (int version : {6, 7}) {
        Avm1Context* context = Make(version);
        const Avm1Value document = New(context, "XML");
        Put(document, "loaded", S("0"), context);
        EXPECT_EQ(Get(document, "loaded", context)._number != 0, version >= 7) << version;
    }
}

TEST_F(Avm1XmlTest, ParseXmlArgumentsAndOnData) {
    Avm1Context* context = Make(7);
    const Avm1Value document = New(context, "XML", {S("<a/>")});
    Call(document, "parseXML", context);
    EXPECT_TRUE(Get(document, "firstChild", context).IsNull());
    Call(document, "parseXML", context, {Avm1Value()});
    EXPECT_EQ(Text(Call(document, "toString", context), context), "undefined");

    std::vector<Avm1Value> outcomes;
    Avm1Function* onLoad = Keep(Avm1Function::CreateNative(
        true, [&outcomes](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& args) {
            outcomes.push_back(args.empty() ? Avm1Value() : args[0]);
            return Avm1Value();
        }));
    Put(document, "onLoad", Avm1Value::Object(onLoad), context);
    Call(document, "onData", context, {Avm1Value()});
    Call(document, "onData", context, {S("<b/>")});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0]._number, 0);
    EXPECT_EQ(outcomes[1]._number, 1);
    EXPECT_EQ(Get(document, "loaded", context)._number, 1);
    EXPECT_EQ(Text(Call(document, "toString", context), context), "<b />");
}

TEST_F(Avm1XmlTest, NodeConstructorsAndNames) {
    Avm1Context* context = Make();
    const Avm1Value empty = New(context, "XMLNode", {N(1)});
    EXPECT_TRUE(Get(empty, "nodeType", context).IsUndefined());
    EXPECT_TRUE(Call(empty, "toString", context).IsUndefined());
    const Avm1Value element = New(context, "XMLNode", {N(257), S("a")});
    EXPECT_EQ(Get(element, "nodeType", context)._number, 1);
    EXPECT_EQ(Text(Get(element, "nodeName", context), context), "a");
    const Avm1Value zero = New(context, "XMLNode", {N(NAN), S("a")});
    EXPECT_EQ(Get(zero, "nodeType", context)._number, 0);
    EXPECT_TRUE(Get(zero, "nodeName", context).IsNull());
    EXPECT_EQ(Text(Get(zero, "nodeValue", context), context), "a");
    const Avm1Value text = New(context, "XMLNode", {N(3.9), S("t")});
    EXPECT_EQ(Text(Call(text, "toString", context), context), "t");
    Call(element, "appendChild", context, {empty});
    EXPECT_FALSE(Call(element, "hasChildNodes", context)._number != 0);

    Put(text, "nodeName", S("b"), context);
    EXPECT_TRUE(Get(text, "nodeValue", context).IsNull());
    context->playerVersion = 9;
    const Avm1Value old = New(context, "XMLNode", {N(3), S("t")});
    Put(old, "nodeName", S("b"), context);
    EXPECT_EQ(Text(Get(old, "nodeValue", context), context), "t");
    const Avm1Value unnamed = New(context, "XMLNode", {N(1), S("")});
    EXPECT_TRUE(Get(unnamed, "nodeName", context).IsString());
    context->playerVersion = 10;
    EXPECT_TRUE(Get(unnamed, "nodeName", context).IsNull());
}

TEST_F(Avm1XmlTest, TreeOperations) {
    Avm1Context* context = Make();
    const Avm1Value a = New(context, "XMLNode", {N(1), S("a")});
    const Avm1Value b = New(context, "XMLNode", {N(1), S("b")});
    const Avm1Value c = New(context, "XMLNode", {N(1), S("c")});
    const Avm1Value aChildren = Get(a, "childNodes", context);
    Call(a, "appendChild", context, {b});
    Call(a, "appendChild", context, {c});
    Call(a, "appendChild", context, {b});  // already a child: stays first
    EXPECT_EQ(Text(Call(a, "toString", context), context), "<a><b /><c /></a>");
    EXPECT_EQ(Get(a, "childNodes", context).AsObject(), aChildren.AsObject());
    EXPECT_EQ(Elements(aChildren, context), "<b />,<c />");
    Call(b, "appendChild", context, {a});  // an ancestor: refused
    EXPECT_TRUE(Get(a, "parentNode", context).IsNull());
    const Avm1Value d = New(context, "XMLNode", {N(1), S("d")});
    const Avm1Value dChildren = Get(d, "childNodes", context);
    Call(d, "appendChild", context, {c});  // moves
    EXPECT_EQ(Elements(aChildren, context), "<b />");
    EXPECT_EQ(Elements(dChildren, context), "<c />");
    Call(a, "insertBefore", context, {c, d});  // d is no child of a
    EXPECT_EQ(Elements(aChildren, context), "<b />");
    Call(a, "insertBefore", context, {c, b});
    EXPECT_EQ(Elements(aChildren, context), "<c />,<b />");
    EXPECT_EQ(Text(Get(Get(b, "previousSibling", context), "nodeName", context), context), "c");
    Call(c, "removeNode", context);
    EXPECT_EQ(Elements(aChildren, context), "<b />");

    Get(b, "attributes", context).AsObject()->SetMember(u"k", N(1), context);
    const Avm1Value shallow = Call(a, "cloneNode", context, {B(false)});
    EXPECT_EQ(Text(Call(shallow, "toString", context), context), "<a />");
    const Avm1Value deep = Call(a, "cloneNode", context, {B(true)});
    EXPECT_EQ(Text(Call(deep, "toString", context), context), "<a><b k=\"1\" /></a>");
    EXPECT_TRUE(Get(deep, "parentNode", context).IsNull());
}

TEST_F(Avm1XmlTest, CycleCheckOffForOldMoviesAndCyclesHaltSerialisation) {
    Avm1Context* context = Make(7);
    context->playerVersion = 10;
    const Avm1Value a = New(context, "XMLNode", {N(1), S("a")});
    const Avm1Value b = New(context, "XMLNode", {N(1), S("b")});
    Call(a, "appendChild", context, {b});
    Call(b, "appendChild", context, {a});
    EXPECT_EQ(Text(Get(b, "parentNode", context), context), "");  // the cycle makes toString empty
    ASSERT_FALSE(Guard().halts.empty());
    EXPECT_NE(Guard().halts.back().find("contains itself"), std::string::npos);
    Guard().halts.clear();
    Call(a, "cloneNode", context, {B(true)});
    EXPECT_FALSE(Guard().halts.empty());
}

// An attribute's conversion may write the same tree from inside a
// serialisation: neither sees the other's open nodes as a cycle, and the
// outer one goes on whole.
TEST_F(Avm1XmlTest, SerialisationRunFromAnAttributeConversion) {
    Avm1Context* context = Make();
    const Avm1Value document = Parse(context, u"<r><a/><b>t</b></r>");
    XmlNodeObject* root = ResolveNode(document)->children[0];
    int conversions = 0;
    Avm1Object* value = Avm1Object::Create();
    Avm1Function* toString =
        Avm1Function::CreateNative(false, [&](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>&) {
            return conversions++ == 0 ? Avm1Value::FromString(SerializeDocument(root, c)) : S("x");
        });
    value->SetMember(u"toString", Avm1Value::Object(toString), context);
    root->children[1]->Attributes()->SetMember(u"k", Avm1Value::Object(value), context);
    const std::u16string inner = u"<r><a /><b k=\"x\">t</b></r>";
    std::u16string expected = u"<r><a /><b k=\"";
    Core::LegacyXml::AppendEscaped(expected, std::u16string_view(inner));
    expected += u"\">t</b></r>";
    EXPECT_EQ(Narrow(SerializeDocument(root, context)), Narrow(expected));
    EXPECT_EQ(Narrow(SerializeDocument(root, context)), Narrow(inner));
    EXPECT_TRUE(Guard().halts.empty());
}

TEST_F(Avm1XmlTest, Namespaces) {
    Avm1Context* context = Make();
    const Avm1Value document = Parse(context, u"<r xmlns:x='u' xmlns='d'><x:y/><y/><x:/></r>");
    const Avm1Value root = Get(document, "firstChild", context);
    const Avm1Value xy = Get(root, "firstChild", context);
    EXPECT_EQ(Text(Get(xy, "prefix", context), context), "x");
    EXPECT_EQ(Text(Get(xy, "localName", context), context), "y");
    EXPECT_EQ(Text(Get(xy, "namespaceURI", context), context), "u");
    const Avm1Value y = Get(xy, "nextSibling", context);
    EXPECT_EQ(Text(Get(y, "prefix", context), context), "");
    EXPECT_EQ(Text(Get(y, "namespaceURI", context), context), "d");
    const Avm1Value colon = Get(root, "lastChild", context);
    EXPECT_EQ(Text(Get(colon, "localName", context), context), "x:");
    EXPECT_EQ(Text(Call(xy, "getPrefixForNamespace", context, {S("d")}), context), "");
    EXPECT_EQ(Text(Call(xy, "getPrefixForNamespace", context, {S("u")}), context), "x");
    EXPECT_TRUE(Call(xy, "getPrefixForNamespace", context, {S("z")}).IsNull());
    EXPECT_EQ(Text(Call(xy, "getNamespaceForPrefix", context, {S("x")}), context), "u");
    // The answer is cached across a move.
    const Avm1Value other = New(context, "XMLNode", {N(1), S("o")});
    Call(other, "appendChild", context, {xy});
    EXPECT_EQ(Text(Get(xy, "namespaceURI", context), context), "u");
    Put(xy, "nodeName", S("x:y"), context);
    EXPECT_EQ(Text(Get(xy, "namespaceURI", context), context), "");
}

TEST_F(Avm1XmlTest, ToXmlStringAndCreateDocument) {
    Avm1Context* context = Make();
    std::u16string text = u"stale";
    EXPECT_FALSE(ToXmlString(Keep(Avm1Object::Create()), context, text));
    EXPECT_TRUE(text.empty());
    const Avm1Value made = CreateXmlDocument(context, u"<m/>");
    EXPECT_TRUE(ToXmlString(made.AsObject(), context, text));
    EXPECT_EQ(Narrow(text), "<m />");
    EXPECT_TRUE(IsXmlNode(made.AsObject()));
    const Avm1Value element = Call(made, "createElement", context, {S("e")});
    EXPECT_EQ(Text(Call(element, "toString", context), context), "<e />");
}

TEST_F(Avm1XmlTest, SubclassGetsADelegateDocument) {
    Avm1Context* context = Make();
    Avm1Function* xml = GlobalFunction(context, "XML");
    Avm1Object* subPrototype = Keep(Avm1Object::Create());
    Avm1Object* instance = Keep(Avm1Object::Create());
    instance->SetPrototype(subPrototype);
    xml->superCallNative(context, Avm1Value::Object(instance), {S("<a/>")});
    EXPECT_EQ(Text(Get(Avm1Value::Object(instance), "status", context), context), "0");
    EXPECT_NE(ResolveDocument(Avm1Value::Object(instance)), nullptr);
}

TEST_F(Avm1XmlTest, ReplacedPrototypeReachesNewNodes) {
    Avm1Context* context = Make();
    Avm1Object* replacement = Keep(Avm1Object::Create());
    GlobalFunction(context, "XMLNode")->SetMember(u"prototype", Avm1Value::Object(replacement), context);
    EXPECT_EQ(New(context, "XMLNode", {N(1), S("a")}).AsObject()->prototype, replacement);
}

TEST_F(Avm1XmlTest, NetworkNativesAreLookedUpAtCallTime) {
    Avm1Context* context = Make();
    const Avm1Value document = New(context, "XML");
    EXPECT_EQ(Call(document, "load", context, {S("a.xml")}).Type, Avm1ValueType::Boolean);
    EXPECT_EQ(Call(document, "load", context, {S("a.xml")})._number, 0);
    networkNatives.load = [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return B(true); };
    EXPECT_EQ(Call(document, "load", context, {S("a.xml")})._number, 1);
    networkNatives = {};
    EXPECT_TRUE(Call(document, "addRequestHeader", context, {S("a"), S("b")}).IsUndefined());
}

// A document nested deeper than any native stack allows: parse, serialise,
// clone and collect it.
TEST_F(Avm1XmlTest, DeepNestingUsesNoNativeRecursion) {
    Avm1Context* context = Make();
    constexpr int kDepth = 100000;
    std::u16string text;
    text.reserve(kDepth * 7);
    for (int i = 0; i < kDepth; ++i) text += u"<a>";
    for (int i = 0; i < kDepth; ++i) text += u"</a>";
    Avm1Value document = Parse(context, text);
    EXPECT_EQ(Get(document, "status", context)._number, 0);
    const std::u16string serialised = SerializeDocument(ResolveNode(document), context);
    EXPECT_EQ(serialised.size(), static_cast<std::size_t>(kDepth - 1) * 7 + 5);
    XmlNodeObject* copy = CloneNode(ResolveNode(document), true, context);
    int depth = 0;
    for (XmlNodeObject* walk = copy; !walk->children.empty(); walk = walk->children[0]) ++depth;
    EXPECT_EQ(depth, kDepth);
    document = Avm1Value();
    GcHeap::Instance().CollectNow(false);
}

TEST_F(Avm1XmlTest, WideDocument) {
    Avm1Context* context = Make();
    std::u16string text = u"<r>";
    for (int i = 0; i < 200000; ++i) text += u"<e v='1'>t</e>";
    text += u"</r>";
    const Avm1Value document = Parse(context, text);
    EXPECT_EQ(Get(document, "status", context)._number, 0);
    EXPECT_EQ(SerializeDocument(ResolveNode(document), context).size(), text.size());
}

// One parse makes at most kMaxParsedNodes nodes: the nodes made before the
// limit stay, the rest of the text makes nothing, and the status tells.
TEST_F(Avm1XmlTest, NodeCountIsBounded) {
    Avm1Context* context = Make();
    // <r> and pairs of <e> with a text child, then markers past the limit.
    const int pairs = (kMaxParsedNodes - 1) / 2;
    std::u16string text = u"<r>";
    text.reserve(static_cast<std::size_t>(pairs) * 8 + 64);
    for (int i = 0; i < pairs; ++i) text += u"<e>t</e>";
    text += u"<last/><past>x</past></r><after/>";
    Avm1Value document = Parse(context, text);
    EXPECT_EQ(Get(document, "status", context)._number, kStatusOutOfMemory);
    XmlNodeObject* root = ResolveNode(document);
    ASSERT_EQ(root->children.size(), 1u);
    XmlNodeObject* r = root->children[0];
    // 1 + 2 * pairs + 1 (<last/>) nodes fill the limit exactly.
    ASSERT_EQ(r->children.size(), static_cast<std::size_t>(pairs) + 1);
    EXPECT_EQ(r->children.back()->name, u"last");
    // A document below the limit still reads whole.
    document = Parse(context, u"<r><e>t</e></r>");
    EXPECT_EQ(Get(document, "status", context)._number, 0);
    document = Avm1Value();
    GcHeap::Instance().CollectNow(false);
}

// The limit holds for a document, not for each parse: the XML constructor
// called on an existing document appends, and its parses share the limit
// until parseXML clears the document.
TEST_F(Avm1XmlTest, NodeLimitCoversEveryParseIntoOneDocument) {
    Avm1Context* context = Make();
    const int half = kMaxParsedNodes / 2 + 1;
    std::u16string text;
    text.reserve(static_cast<std::size_t>(half) * 4);
    for (int i = 0; i < half; ++i) text += u"<e/>";
    const Avm1Value document = New(context, "XML", {Avm1Value::FromString(text)});
    EXPECT_EQ(Get(document, "status", context)._number, 0);
    GlobalFunction(context, "XML")->InvokeAsScriptFrame(context, document, {Avm1Value::FromString(text)});
    EXPECT_EQ(Get(document, "status", context)._number, kStatusOutOfMemory);
    EXPECT_EQ(ResolveNode(document)->children.size(), static_cast<std::size_t>(kMaxParsedNodes));
    // parseXML starts the document afresh, and its count with it.
    Call(document, "parseXML", context, {S("<a/><b/>")});
    EXPECT_EQ(Get(document, "status", context)._number, 0);
    EXPECT_EQ(ResolveNode(document)->children.size(), 2u);
    GcHeap::Instance().CollectNow(false);
}

}  // namespace
}  // namespace Veltrane::Avm1
