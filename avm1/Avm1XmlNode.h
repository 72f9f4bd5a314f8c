// The ActionScript 1/2 XML classes: XMLNode and XML (a document is a node).
//
// Invariants: a node is listed at most once in one `children` vector; a
// node's `parent` is the node whose `children` lists it, or null; whenever
// `children` changes, an existing `childNodesCache` is refilled. No walk of a
// tree recurses natively: parse, serialise, clone and teardown work with
// explicit stacks, so a document nested 100,000 deep costs heap, not stack.
// Ancestor walks (cycle check, namespaces) stop after 100,000 nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

class Avm1Array;

namespace Avm1XmlBuiltins {

// Ancestor walks stop after this many nodes.
inline constexpr int32_t kMaxAncestorWalk = 100000;
// Parses into one document make at most this many nodes between two
// clearings by parseXML (a node costs about 576 bytes); text past the limit
// is read but makes nothing, and the status is kStatusOutOfMemory.
inline constexpr int32_t kMaxParsedNodes = 1 << 19;
inline constexpr int32_t kStatusOutOfMemory = -7;
inline constexpr const char* kCycleMessage = "XML.toString wrote a node that contains itself.";

enum NodeType : int32_t { kElementNode = 1, kTextNode = 3 };

class XmlNodeObject : public Avm1Object {
public:
    void Trace(GcTracer& tracer) override;
    bool HasPrimitiveValue() const override { return !isEmpty; }

    int32_t type = kElementNode;
    // Made by XMLNode() with fewer than two arguments: members treat it as no node.
    bool isEmpty = false;
    std::optional<std::u16string> name;
    std::optional<std::u16string> value;
    bool namespaceUriCached = false;
    Avm1Value namespaceUriCache;
    XmlNodeObject* parent = nullptr;
    std::vector<XmlNodeObject*> children;
    // A plain object without prototype; made on first use (most parsed
    // nodes have no attributes, and a node costs half as much without).
    Avm1Object* attributes = nullptr;
    Avm1Object* Attributes();
    // The names of the attributes, newest first (none before the object exists).
    std::vector<std::u16string> AttributeNames(Avm1Context* context);
    Avm1Array* childNodesCache = nullptr;
    // Set by a serialisation while the node is on the path it writes: the
    // address of that call's own token.
    const void* writingMark = nullptr;

    // Made by GcNew only.
    XmlNodeObject() = default;
};

class XmlDocumentObject final : public XmlNodeObject {
public:
    void Trace(GcTracer& tracer) override;

    bool ignoreWhite = false;
    int32_t status = 0;
    Avm1Value loaded;
    std::u16string contentType = u"application/x-www-form-urlencoded";
    std::optional<std::u16string> xmlDecl;
    std::optional<std::u16string> docTypeDecl;
    Avm1Object* idMap = nullptr;
    // Nodes parses made into this document since parseXML last cleared it:
    // parses that append (the constructor on an existing document) share
    // one limit.
    int32_t parsedNodes = 0;

    // Made by GcNew only.
    XmlDocumentObject() = default;
};

// The natives XML shares with LoadVars (load, send, sendAndLoad,
// addRequestHeader); the networking builtins install them, before or after
// Install (they are looked up at each call). Empty: load, send and
// sendAndLoad answer false, addRequestHeader does nothing.
struct NetworkNatives {
    Avm1NativeMethod load;
    Avm1NativeMethod send;
    Avm1NativeMethod sendAndLoad;
    Avm1NativeMethod addRequestHeader;
};
inline NetworkNatives networkNatives;

XmlNodeObject* NewNode();
XmlDocumentObject* NewDocument();
// The node a value is or stands for (native delegate); empty nodes included.
XmlNodeObject* ResolveNode(const Avm1Value& value);
// The document a value is or stands for.
XmlDocumentObject* ResolveDocument(const Avm1Value& value);
// The name of an element, the value of any other node.
void SetNameOrValue(XmlNodeObject* node, const std::u16string& text);
void InsertChild(XmlNodeObject* parent, int64_t index, XmlNodeObject* child, bool checkCycle, Avm1Context* context);
void RemoveFromParent(XmlNodeObject* node, Avm1Context* context);
// A copy without parent; deep copies the subtree. A subtree that contains
// itself halts the interpreter and gives the copy made so far.
XmlNodeObject* CloneNode(XmlNodeObject* source, bool deep, Avm1Context* context);
void RefreshChildNodes(XmlNodeObject* node, Avm1Context* context);
// XMLNode.prototype as _global.XMLNode has it now, else Object.prototype.
Avm1Object* CurrentNodePrototype(Avm1Context* context);
std::optional<Avm1Value> FindNamespaceForPrefix(XmlNodeObject* node, const std::u16string& prefix,
                                                Avm1Context* context);
// The truth test of ignoreWhite, loaded and cloneNode's argument.
bool Truth(const Avm1Value& value, Avm1Context* context);
void InstallNodeSurface(Avm1Object* prototype, Avm1Context* context);

// Fills the document from the text (appending; nothing is cleared) and sets its status.
void ParseInto(XmlDocumentObject* document, const std::u16string& text, Avm1Context* context);
// The text of a node; empty for null and for a tree that contains itself.
std::u16string SerializeDocument(XmlNodeObject* node, Avm1Context* context);
// For the AMF0 writer: the serialisation of an XML node (or an object
// standing for one); false with empty text for other objects.
bool ToXmlString(Avm1Object* object, Avm1Context* context, std::u16string& text);

// XMLNode and XML into the current builtin set (the networking installer's step).
void Install(Avm1Context* context);
void AttachDocumentProperties(Avm1Object* prototype, Avm1Context* context);
// A document from received text (XMLSocket's default onData).
Avm1Value CreateXmlDocument(Avm1Context* context, const std::u16string& text);
// True for node and document objects themselves (not for delegating objects).
bool IsXmlNode(Avm1Object* object);

}  // namespace Avm1XmlBuiltins

}  // namespace Veltrane::Avm1
