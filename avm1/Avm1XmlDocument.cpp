// The XML document class and the installation of XMLNode and XML.
#include <cmath>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1XmlNode.h"

namespace Veltrane::Avm1::Avm1XmlBuiltins {

namespace DocumentDetail {

using V = Avm1Value;
using Args = std::vector<V>;

std::u16string DocText(const V& value, Avm1Context* context) {
    return value.IsString() ? V::AsString(value) : V::ToString(value, context);
}

Avm1Function* CreateNativeFunction(const std::u16string& name, Avm1NativeMethod body, Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(false, std::move(body));
    function->name = name;
    context->InitializeFunctionObject(function);
    return function;
}

void DefineDocMethod(Avm1Object* target, const std::u16string& name, Avm1NativeMethod body, Avm1Context* context) {
    target->SetMember(name, V::Object(CreateNativeFunction(name, std::move(body), context)), context);
}

V CallHandler(Avm1Context* context, Avm1Object* object, const std::u16string& name, const Args& arguments) {
    auto* function = dynamic_cast<Avm1Function*>(object->GetMember(name, context).AsObject());
    return function != nullptr ? function->InvokeAsScriptFrame(context, V::Object(object), arguments) : V();
}

void AttachAccessor(Avm1Object* prototype, const std::u16string& name, Avm1Context* context,
                    std::function<V(XmlDocumentObject*)> get, std::function<void(XmlDocumentObject*, const V&)> set) {
    if (prototype->HasOwnMember(name, context)) return;
    Avm1Accessor::Setter setter;
    if (set) {
        setter = [set = std::move(set)](Avm1Object* self, const V& value) {
            if (XmlDocumentObject* document = ResolveDocument(V::Object(self))) set(document, value);
        };
    }
    prototype->DefineNativeAccessor(
        name,
        [get = std::move(get)](Avm1Object* self) -> V {
            XmlDocumentObject* document = ResolveDocument(V::Object(self));
            return document != nullptr ? get(document) : V();
        },
        std::move(setter), context);
}

V OptionalText(const std::optional<std::u16string>& text) { return text ? V::FromString(*text) : V(); }

void SetOptionalText(std::optional<std::u16string>& field, const V& value, Avm1Context* context) {
    if (value.IsUndefined()) {
        field.reset();
    } else {
        field = DocText(value, context);
    }
}

// The body of XMLNode for plain calls and `new`.
V NodeBody(Avm1Context* context, const V& self, const Args& args, Avm1Object* prototype) {
    XmlNodeObject* node = ResolveNode(self);
    if (node == nullptr) node = NewNode();
    if (node->prototype == nullptr) node->SetPrototype(prototype);
    if (args.size() < 2) {
        node->type = kTextNode;
        node->value = u"";
        node->isEmpty = true;
        return V::Object(node);
    }
    const double number =
        args[0].Type == Avm1ValueType::Boolean || args[0].IsNumber() ? args[0]._number : V::ToNumber(args[0], context);
    const double truncated = std::trunc(number);
    const bool fits = truncated >= -2147483648.0 && truncated <= 2147483647.0;
    node->type = fits ? static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(truncated)) & 0xFF) : 0;
    SetNameOrValue(node, DocText(args[1], context));
    return V::Object(node);
}

V DocumentBody(Avm1Context* context, const V& self, const Args& args, Avm1Object* prototype) {
    XmlDocumentObject* document = ResolveDocument(self);
    if (document == nullptr) document = NewDocument();
    if (document->prototype == nullptr) document->SetPrototype(prototype);
    AttachDocumentProperties(document->prototype, context);
    if (!args.empty() && !args[0].IsUndefined()) ParseInto(document, DocText(args[0], context), context);
    return V::Object(document);
}

// A shared network native, looked up at call time (the networking builtins
// may install theirs after XML); without one, the fallback answer.
Avm1NativeMethod Shared(Avm1NativeMethod NetworkNatives::*native, V fallback) {
    return [native, fallback](Avm1Context* context, const V& self, const Args& args) {
        const Avm1NativeMethod& installed = networkNatives.*native;
        return installed ? installed(context, self, args) : fallback;
    };
}

}  // namespace DocumentDetail

using namespace DocumentDetail;

void AttachDocumentProperties(Avm1Object* prototype, Avm1Context* context) {
    if (prototype == nullptr) return;
    AttachAccessor(
        prototype, u"contentType", context, [](XmlDocumentObject* d) { return V::FromString(d->contentType); },
        [context](XmlDocumentObject* d, const V& v) { d->contentType = DocText(v, context); });
    AttachAccessor(
        prototype, u"docTypeDecl", context, [](XmlDocumentObject* d) { return OptionalText(d->docTypeDecl); },
        [context](XmlDocumentObject* d, const V& v) { SetOptionalText(d->docTypeDecl, v, context); });
    AttachAccessor(
        prototype, u"ignoreWhite", context, [](XmlDocumentObject* d) { return V::Boolean(d->ignoreWhite); },
        [context](XmlDocumentObject* d, const V& v) { d->ignoreWhite = Truth(v, context); });
    AttachAccessor(
        prototype, u"loaded", context, [](XmlDocumentObject* d) { return d->loaded; },
        [context](XmlDocumentObject* d, const V& v) { d->loaded = V::Boolean(Truth(v, context)); });
    AttachAccessor(
        prototype, u"status", context, [](XmlDocumentObject* d) { return V::Number(d->status); },
        [context](XmlDocumentObject* d, const V& v) {
            if (context->playerVersion < 10) {
                d->status = V::ToInt32(v, context);
                return;
            }
            const double number =
                std::trunc(v.Type == Avm1ValueType::Boolean || v.IsNumber() ? v._number : V::ToNumber(v, context));
            d->status = number >= -2147483648.0 && number <= 2147483647.0 ? static_cast<int32_t>(number) : INT32_MIN;
        });
    AttachAccessor(
        prototype, u"xmlDecl", context, [](XmlDocumentObject* d) { return OptionalText(d->xmlDecl); },
        [context](XmlDocumentObject* d, const V& v) { SetOptionalText(d->xmlDecl, v, context); });
    AttachAccessor(
        prototype, u"idMap", context, [](XmlDocumentObject* d) { return V::Object(d->idMap); }, nullptr);
}

void Install(Avm1Context* context) {
    Avm1Object* nodePrototype = Avm1Object::Create();
    nodePrototype->SetPrototype(context->GetObjectPrototype());
    InstallNodeSurface(nodePrototype, context);
    Avm1NativeMethod nodeBody = [nodePrototype](Avm1Context* c, const V& self, const Args& args) {
        return NodeBody(c, self, args, nodePrototype);
    };
    Avm1Function* xmlNode = CreateNativeFunction(u"XMLNode", nodeBody, context);
    xmlNode->nativeReferences.push_back(nodePrototype);
    xmlNode->nativeConstructor = nodeBody;
    xmlNode->builtinPrototype = nodePrototype;
    xmlNode->superCallNative = [nodeBody](Avm1Context* c, const V& self, const Args& args) {
        Avm1Object* object = self.AsObject();
        if (object == nullptr || ResolveNode(self) != nullptr) return nodeBody(c, self, args);
        XmlNodeObject* fresh = NewNode();
        fresh->SetPrototype(object);
        object->SetNativeDelegate(fresh);
        nodeBody(c, V::Object(fresh), args);
        return self;
    };
    context->SetObjectFactory(nodePrototype, []() -> Avm1Object* { return NewNode(); });
    xmlNode->SetMember(u"prototype", V::Object(nodePrototype), context);
    nodePrototype->SetMember(u"constructor", V::Object(xmlNode), context);
    nodePrototype->HideMember(u"constructor", context);
    context->GetGlobal()->SetMember(u"XMLNode", V::Object(xmlNode), context);

    XmlNodeObject* xmlPrototype = NewNode();
    xmlPrototype->SetPrototype(nodePrototype);
    xmlPrototype->name = u"";
    xmlPrototype->noConstructorLink = 1;
    DefineDocMethod(
        xmlPrototype, u"createElement",
        [nodePrototype](Avm1Context* c, const V&, const Args& args) {
            XmlNodeObject* node = NewNode();
            node->name = DocText(args.empty() ? V() : args[0], c);
            node->SetPrototype(nodePrototype);
            return V::Object(node);
        },
        context);
    DefineDocMethod(
        xmlPrototype, u"createTextNode",
        [nodePrototype](Avm1Context* c, const V&, const Args& args) {
            XmlNodeObject* node = NewNode();
            node->type = kTextNode;
            node->value = DocText(args.empty() ? V() : args[0], c);
            node->SetPrototype(nodePrototype);
            return V::Object(node);
        },
        context);
    DefineDocMethod(
        xmlPrototype, u"parseXML",
        [](Avm1Context* c, const V& self, const Args& args) {
            XmlDocumentObject* document = ResolveDocument(self);
            if (document == nullptr) return V();
            for (XmlNodeObject* child : document->children) {
                if (child != nullptr) child->parent = nullptr;
            }
            document->children.clear();
            document->parsedNodes = 0;
            RefreshChildNodes(document, c);
            if (!args.empty()) ParseInto(document, DocText(args[0], c), c);
            return V();
        },
        context);
    DefineDocMethod(xmlPrototype, u"load", Shared(&NetworkNatives::load, V::Boolean(false)), context);
    DefineDocMethod(xmlPrototype, u"send", Shared(&NetworkNatives::send, V::Boolean(false)), context);
    DefineDocMethod(xmlPrototype, u"sendAndLoad", Shared(&NetworkNatives::sendAndLoad, V::Boolean(false)), context);
    DefineDocMethod(
        xmlPrototype, u"onLoad", [](Avm1Context*, const V&, const Args&) { return V(); }, context);
    DefineDocMethod(
        xmlPrototype, u"onData",
        [](Avm1Context* c, const V& self, const Args& args) {
            Avm1Object* object = self.AsObject();
            if (object == nullptr) return V();
            if (args.empty() || args[0].IsUndefined()) {
                CallHandler(c, object, u"onLoad", {V::Boolean(false)});
                return V();
            }
            CallHandler(c, object, u"parseXML", {V::FromString(DocText(args[0], c))});
            object->PutMember(u"loaded", c, V::Boolean(true));
            CallHandler(c, object, u"onLoad", {V::Boolean(true)});
            return V();
        },
        context);
    DefineDocMethod(
        xmlPrototype, u"getBytesLoaded",
        [](Avm1Context* c, const V& self, const Args&) {
            Avm1Object* object = self.AsObject();
            return object != nullptr ? object->GetMember(u"_bytesLoaded", c) : V();
        },
        context);
    DefineDocMethod(
        xmlPrototype, u"getBytesTotal",
        [](Avm1Context* c, const V& self, const Args&) {
            Avm1Object* object = self.AsObject();
            return object != nullptr ? object->GetMember(u"_bytesTotal", c) : V();
        },
        context);
    DefineDocMethod(xmlPrototype, u"addRequestHeader", Shared(&NetworkNatives::addRequestHeader, V()), context);

    Avm1NativeMethod documentBody = [xmlPrototype](Avm1Context* c, const V& self, const Args& args) {
        return DocumentBody(c, self, args, xmlPrototype);
    };
    Avm1Function* xml = CreateNativeFunction(u"XML", documentBody, context);
    xml->nativeReferences.push_back(xmlPrototype);
    xml->nativeConstructor = documentBody;
    xml->builtinPrototype = xmlPrototype;
    xml->superCallNative = [documentBody](Avm1Context* c, const V& self, const Args& args) {
        Avm1Object* object = self.AsObject();
        if (object == nullptr || ResolveNode(self) != nullptr) return documentBody(c, self, args);
        XmlDocumentObject* fresh = NewDocument();
        fresh->SetPrototype(object);
        object->SetNativeDelegate(fresh);
        AttachDocumentProperties(object->prototype, c);
        if (!args.empty() && !args[0].IsUndefined()) ParseInto(fresh, DocText(args[0], c), c);
        return self;
    };
    context->SetObjectFactory(xmlPrototype, []() -> Avm1Object* { return NewDocument(); });
    xml->SetMember(u"prototype", V::Object(xmlPrototype), context);
    context->GetGlobal()->SetMember(u"XML", V::Object(xml), context);
}

Avm1Value CreateXmlDocument(Avm1Context* context, const std::u16string& text) {
    if (context == nullptr) return V::Object(Avm1Object::Create());
    auto* xml = dynamic_cast<Avm1Function*>(context->GetGlobal()->GetMember(u"XML", context).AsObject());
    if (xml == nullptr) {
        Avm1Object* plain = Avm1Object::Create();
        plain->SetPrototype(context->GetObjectPrototype());
        return V::Object(plain);
    }
    const V made = xml->Construct(context, {V::FromString(text)});
    return made.IsObject() ? made : V::Null();
}

}  // namespace Veltrane::Avm1::Avm1XmlBuiltins
