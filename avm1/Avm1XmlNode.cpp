#include "avm1/Avm1XmlNode.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/LegacyXml.h"

namespace Veltrane::Avm1::Avm1XmlBuiltins {

namespace NodeDetail {

std::u16string NodeText(const Avm1Value& value, Avm1Context* context) {
    return value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToString(value, context);
}

// A method's or accessor's receiver: a node that is not empty.
XmlNodeObject* Usable(const Avm1Value& value) {
    XmlNodeObject* node = ResolveNode(value);
    return node != nullptr && !node->isEmpty ? node : nullptr;
}

Avm1Value NodeValue(XmlNodeObject* node) { return node != nullptr ? Avm1Value::Object(node) : Avm1Value::Null(); }

void DefineMethod(Avm1Object* target, const std::u16string& name, Avm1NativeMethod native, Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(false, std::move(native));
    function->name = name;
    context->InitializeFunctionObject(function);
    target->SetMember(name, Avm1Value::Object(function), context);
}

bool CheckCycles(Avm1Context* context) {
    return context == nullptr || !(context->playerVersion <= 10 && context->RunningSwfVersion() <= 7);
}

int64_t IndexOf(const std::vector<XmlNodeObject*>& list, XmlNodeObject* node) {
    auto found = std::find(list.begin(), list.end(), node);
    return found == list.end() ? -1 : found - list.begin();
}

XmlNodeObject* Sibling(XmlNodeObject* node, int64_t step) {
    if (node->parent == nullptr) return nullptr;
    const std::vector<XmlNodeObject*>& list = node->parent->children;
    const int64_t index = IndexOf(list, node);
    if (index < 0) return nullptr;
    const int64_t other = index + step;
    return other >= 0 && other < static_cast<int64_t>(list.size()) ? list[static_cast<std::size_t>(other)] : nullptr;
}

void Halt(Avm1Context* context) {
    if (context != nullptr && context->interpreter != nullptr) context->interpreter->Halt(kCycleMessage);
}

void CopyAttributes(XmlNodeObject* source, XmlNodeObject* copy, Avm1Context* context) {
    for (const std::u16string& name : source->AttributeNames(context)) {
        copy->Attributes()->SetMember(name, source->attributes->GetMember(name, context), context);
    }
}

XmlNodeObject* ShallowCopy(XmlNodeObject* source, Avm1Object* prototype, Avm1Context* context) {
    XmlNodeObject* copy = NewNode();
    copy->type = source->type;
    copy->name = source->name;
    copy->value = source->value;
    copy->SetPrototype(prototype);
    CopyAttributes(source, copy, context);
    return copy;
}

}  // namespace NodeDetail

using namespace NodeDetail;

void XmlNodeObject::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    if (namespaceUriCache.IsObject() || namespaceUriCache.IsString()) tracer.Mark(namespaceUriCache._ref);
    tracer.Mark(parent);
    for (XmlNodeObject* child : children) tracer.Mark(child);
    tracer.Mark(attributes);
    tracer.Mark(childNodesCache);
}

void XmlDocumentObject::Trace(GcTracer& tracer) {
    XmlNodeObject::Trace(tracer);
    if (loaded.IsObject() || loaded.IsString()) tracer.Mark(loaded._ref);
    tracer.Mark(idMap);
}

Avm1Object* XmlNodeObject::Attributes() {
    if (attributes == nullptr) attributes = Avm1Object::Create();
    return attributes;
}

std::vector<std::u16string> XmlNodeObject::AttributeNames(Avm1Context* context) {
    return attributes != nullptr ? attributes->GetEnumerableNames(context) : std::vector<std::u16string>();
}

XmlNodeObject* NewNode() {
    auto* node = GcNew<XmlNodeObject>();
    return node;
}

XmlDocumentObject* NewDocument() {
    auto* document = GcNew<XmlDocumentObject>();
    document->idMap = Avm1Object::Create();
    return document;
}

XmlNodeObject* ResolveNode(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return nullptr;
    if (auto* node = dynamic_cast<XmlNodeObject*>(object)) return node;
    if (object->hasNativeDelegate == 0) return nullptr;
    return dynamic_cast<XmlNodeObject*>(object->nativeDelegate);
}

XmlDocumentObject* ResolveDocument(const Avm1Value& value) {
    return dynamic_cast<XmlDocumentObject*>(ResolveNode(value));
}

bool IsXmlNode(Avm1Object* object) { return dynamic_cast<XmlNodeObject*>(object) != nullptr; }

void SetNameOrValue(XmlNodeObject* node, const std::u16string& text) {
    if (node->type == kElementNode) {
        node->name = text;
    } else {
        node->value = text;
    }
}

bool Truth(const Avm1Value& value, Avm1Context* context) { return Avm1Value::ToBoolean(value, context); }

void RefreshChildNodes(XmlNodeObject* node, Avm1Context* context) {
    Avm1Array* cache = node->childNodesCache;
    if (cache == nullptr) return;
    cache->SetLength(0, context);
    for (XmlNodeObject* child : node->children) cache->Push(NodeValue(child));
}

void RemoveFromParent(XmlNodeObject* node, Avm1Context* context) {
    XmlNodeObject* parent = node->parent;
    if (parent == nullptr) return;
    auto found = std::find(parent->children.begin(), parent->children.end(), node);
    if (found != parent->children.end()) parent->children.erase(found);
    node->parent = nullptr;
    RefreshChildNodes(parent, context);
}

void InsertChild(XmlNodeObject* parent, int64_t index, XmlNodeObject* child, bool checkCycle, Avm1Context* context) {
    if (parent == nullptr || child == nullptr) return;
    if (checkCycle) {
        int32_t walked = 0;
        for (XmlNodeObject* walk = parent; walk != nullptr && walked < kMaxAncestorWalk;
             walk = walk->parent, ++walked) {
            if (walk == child) return;
        }
    }
    if (child->parent != nullptr && child->parent != parent) RemoveFromParent(child, context);
    child->parent = parent;
    const auto size = static_cast<int64_t>(parent->children.size());
    const int64_t at = std::clamp<int64_t>(index, 0, size);
    parent->children.insert(parent->children.begin() + at, child);
    RefreshChildNodes(parent, context);
}

XmlNodeObject* CloneNode(XmlNodeObject* source, bool deep, Avm1Context* context) {
    if (source == nullptr) return nullptr;
    Avm1Object* prototype = CurrentNodePrototype(context);
    XmlNodeObject* root = ShallowCopy(source, prototype, context);
    if (!deep) return root;
    // Depth-first with an explicit stack; `onPath` holds the sources being copied.
    struct Frame {
        XmlNodeObject* source;
        XmlNodeObject* copy;
        std::size_t next;
    };
    std::vector<Frame> stack{{source, root, 0}};
    std::unordered_set<XmlNodeObject*> onPath{source};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.source->children.size()) {
            onPath.erase(frame.source);
            stack.pop_back();
            continue;
        }
        XmlNodeObject* child = frame.source->children[frame.next++];
        if (child == nullptr) continue;
        if (!onPath.insert(child).second) {
            Halt(context);
            return root;
        }
        XmlNodeObject* copy = ShallowCopy(child, prototype, context);
        copy->parent = frame.copy;
        frame.copy->children.push_back(copy);
        stack.push_back({child, copy, 0});
    }
    return root;
}

Avm1Object* CurrentNodePrototype(Avm1Context* context) {
    if (context == nullptr) return nullptr;
    Avm1Value function;
    if (context->GetGlobal()->TryGetOwnValue(u"XMLNode", context, function) &&
        dynamic_cast<Avm1Function*>(function.AsObject()) != nullptr) {
        const Avm1Value prototype = function.AsObject()->GetMember(u"prototype", context);
        if (prototype.AsObject() != nullptr) return prototype.AsObject();
    }
    return context->GetObjectPrototype();
}

std::optional<Avm1Value> FindNamespaceForPrefix(XmlNodeObject* node, const std::u16string& prefix,
                                                Avm1Context* context) {
    int32_t walked = 0;
    for (XmlNodeObject* walk = node; walk != nullptr && walked < kMaxAncestorWalk; walk = walk->parent, ++walked) {
        for (const std::u16string& name : walk->AttributeNames(context)) {
            if (name.size() < 5 || name.compare(0, 5, u"xmlns") != 0) continue;
            const bool counts = prefix.empty() ? (name.size() < 7 || name[5] != u':')
                                               : (name.size() == 6 + prefix.size() && name[5] == u':' &&
                                                  name.compare(6, std::u16string::npos, prefix) == 0);
            if (counts) return walk->attributes->GetMember(name, context);
        }
    }
    return std::nullopt;
}

void InstallNodeSurface(Avm1Object* prototype, Avm1Context* context) {
    using V = Avm1Value;
    using Args = std::vector<V>;
    DefineMethod(
        prototype, u"cloneNode",
        [](Avm1Context* c, const V& self, const Args& args) -> V {
            XmlNodeObject* node = Usable(self);
            if (node == nullptr) return V();
            return NodeValue(CloneNode(node, !args.empty() && Truth(args[0], c), c));
        },
        context);
    DefineMethod(
        prototype, u"removeNode",
        [](Avm1Context* c, const V& self, const Args&) -> V {
            if (XmlNodeObject* node = Usable(self)) RemoveFromParent(node, c);
            return V();
        },
        context);
    DefineMethod(
        prototype, u"insertBefore",
        [](Avm1Context* c, const V& self, const Args& args) -> V {
            XmlNodeObject* node = Usable(self);
            XmlNodeObject* child = args.size() > 0 ? Usable(args[0]) : nullptr;
            XmlNodeObject* before = args.size() > 1 ? Usable(args[1]) : nullptr;
            if (node == nullptr || child == nullptr || before == nullptr || child->parent == node) return V();
            const int64_t index = IndexOf(node->children, before);
            if (index >= 0) InsertChild(node, index, child, CheckCycles(c), c);
            return V();
        },
        context);
    DefineMethod(
        prototype, u"appendChild",
        [](Avm1Context* c, const V& self, const Args& args) -> V {
            XmlNodeObject* node = Usable(self);
            XmlNodeObject* child = args.empty() ? nullptr : Usable(args[0]);
            if (node == nullptr || child == nullptr || child->parent == node) return V();
            InsertChild(node, static_cast<int64_t>(node->children.size()), child, CheckCycles(c), c);
            return V();
        },
        context);
    DefineMethod(
        prototype, u"hasChildNodes",
        [](Avm1Context*, const V& self, const Args&) -> V {
            XmlNodeObject* node = Usable(self);
            return node == nullptr ? V() : V::Boolean(!node->children.empty());
        },
        context);
    DefineMethod(
        prototype, u"toString",
        [](Avm1Context* c, const V& self, const Args&) -> V {
            XmlNodeObject* node = Usable(self);
            return node == nullptr ? V() : V::FromString(SerializeDocument(node, c));
        },
        context);
    DefineMethod(
        prototype, u"getNamespaceForPrefix",
        [](Avm1Context* c, const V& self, const Args& args) -> V {
            XmlNodeObject* node = Usable(self);
            if (node == nullptr || args.empty()) return V();
            std::optional<V> found = FindNamespaceForPrefix(node, NodeText(args[0], c), c);
            return found ? *found : V::Null();
        },
        context);
    DefineMethod(
        prototype, u"getPrefixForNamespace",
        [](Avm1Context* c, const V& self, const Args& args) -> V {
            XmlNodeObject* node = Usable(self);
            if (node == nullptr || args.empty()) return V();
            const std::u16string uri = NodeText(args[0], c);
            int32_t walked = 0;
            for (XmlNodeObject* walk = node; walk != nullptr && walked < kMaxAncestorWalk;
                 walk = walk->parent, ++walked) {
                for (const std::u16string& name : walk->AttributeNames(c)) {
                    if (name.size() < 5 || name.compare(0, 5, u"xmlns") != 0) continue;
                    if (NodeText(walk->attributes->GetMember(name, c), c) != uri) continue;
                    return V::FromString(name.size() > 5 && name[5] == u':' ? name.substr(6) : u"");
                }
            }
            return V::Null();
        },
        context);

    auto getter = [](std::function<V(XmlNodeObject*)> read) {
        return [read = std::move(read)](Avm1Object* self) -> V {
            XmlNodeObject* node = Usable(V::Object(self));
            return node == nullptr ? V() : read(node);
        };
    };
    auto define = [prototype, context](const char16_t* name, Avm1Accessor::Getter get,
                                       Avm1Accessor::Setter set = nullptr) {
        prototype->DefineNativeAccessor(name, std::move(get), std::move(set), context);
    };
    define(u"attributes", getter([](XmlNodeObject* node) { return V::Object(node->Attributes()); }));
    define(u"childNodes", getter([context](XmlNodeObject* node) {
               if (node->childNodesCache == nullptr) {
                   node->childNodesCache = context->CreateArray(0);
                   RefreshChildNodes(node, context);
               }
               return V::Object(node->childNodesCache);
           }));
    define(u"firstChild", getter([](XmlNodeObject* node) {
               return node->children.empty() ? V::Null() : NodeValue(node->children.front());
           }));
    define(u"lastChild", getter([](XmlNodeObject* node) {
               return node->children.empty() ? V::Null() : NodeValue(node->children.back());
           }));
    define(u"nextSibling", getter([](XmlNodeObject* node) { return NodeValue(Sibling(node, 1)); }));
    define(u"nodeName", getter([context](XmlNodeObject* node) {
               if (!node->name) return V::Null();
               if (node->name->empty()) return context->playerVersion <= 9 ? V::EmptyString() : V::Null();
               return V::FromString(*node->name);
           }),
           [context](Avm1Object* self, const V& value) {
               XmlNodeObject* node = Usable(V::Object(self));
               if (node == nullptr || value.IsUndefined()) return;
               node->name = NodeText(value, context);
               node->namespaceUriCached = false;
               node->namespaceUriCache = V();
               if (context->playerVersion >= 10) node->value.reset();
           });
    define(u"nodeType", getter([](XmlNodeObject* node) { return V::Number(node->type); }));
    define(u"nodeValue",
           getter([](XmlNodeObject* node) { return node->value ? V::FromString(*node->value) : V::Null(); }),
           [context](Avm1Object* self, const V& value) {
               XmlNodeObject* node = Usable(V::Object(self));
               if (node == nullptr || value.IsUndefined()) return;
               node->value = NodeText(value, context);
               if (context->playerVersion >= 10) {
                   node->name.reset();
                   node->namespaceUriCached = false;
                   node->namespaceUriCache = V();
               }
           });
    define(u"parentNode", getter([](XmlNodeObject* node) { return NodeValue(node->parent); }));
    define(u"previousSibling", getter([](XmlNodeObject* node) { return NodeValue(Sibling(node, -1)); }));
    define(u"prefix", getter([](XmlNodeObject* node) {
               auto prefix = Core::LegacyXml::Prefix(node->name);
               return prefix ? V::FromString(*prefix) : V::Null();
           }));
    define(u"localName", getter([](XmlNodeObject* node) {
               auto local = Core::LegacyXml::LocalName(node->name);
               return local ? V::FromString(*local) : V::Null();
           }));
    define(u"namespaceURI", getter([context](XmlNodeObject* node) {
               if (!node->name) return V::Null();
               if (!node->namespaceUriCached) {
                   const std::u16string prefix = Core::LegacyXml::Prefix(node->name).value_or(u"");
                   std::optional<V> found = FindNamespaceForPrefix(node, prefix, context);
                   node->namespaceUriCache = found ? *found : V::EmptyString();
                   node->namespaceUriCached = true;
               }
               return node->namespaceUriCache;
           }));
}

}  // namespace Veltrane::Avm1::Avm1XmlBuiltins
