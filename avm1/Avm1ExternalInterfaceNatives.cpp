// flash.external.ExternalInterface: available, addCallback, call, and the
// script-visible helpers that write values in the bridge's XML form and read
// them back.
//
// The XML writers are bounded: nesting deeper than MaxXmlDepth, a container
// already being written (a structure that contains itself), and everything
// past MaxXmlValues values are written as <null/>.
#include <cmath>
#include <typeinfo>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "base/Exception.h"
#include "base/HashSet.h"
#include "base/Log.h"

namespace Veltrane::Avm1 {

namespace Avm1ExternalInterfaceNativesDetail {

Avm1Value Arg(const std::vector<Avm1Value>& arguments, std::size_t i) {
    return i < arguments.size() ? arguments[i] : Avm1Value();
}

std::u16string ReplaceAll(const std::u16string& text, const std::u16string& search, const std::u16string& replacement) {
    if (search.empty()) return text;
    std::u16string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(search, start);
        if (found == std::u16string::npos) break;
        out.append(text, start, found - start);
        out += replacement;
        start = found + search.size();
    }
    out.append(text, start, std::u16string::npos);
    return out;
}

Avm1Value StringOrNull(std::u16string text) {
    return text.empty() ? Avm1Value::Null() : Avm1Value::FromString(std::move(text));
}

struct XmlWriter {
    Avm1Context* context;
    std::u16string out;
    HashSet<const Avm1Object*> active;
    int64_t values = 0;

    bool Enter(Avm1Object* object, int32_t depth) {
        if (depth > Avm1Builtins::MaxXmlDepth || values > Avm1Builtins::MaxXmlValues || active.Contains(object)) {
            out += u"<null/>";
            return false;
        }
        active.Add(object);
        return true;
    }
    void Leave(Avm1Object* object) { active.Remove(object); }

    void Value(const Avm1Value& value, int32_t depth) {
        ++values;
        switch (value.Type) {
        case Avm1ValueType::Null: out += u"<null/>"; return;
        case Avm1ValueType::Boolean:
            out += value._number != 0 && !std::isnan(value._number) ? u"<true/>" : u"<false/>";
            return;
        case Avm1ValueType::Number:
            out += u"<number>" + Avm1Value::NumberToString(value._number) + u"</number>";
            return;
        case Avm1ValueType::String: {
            const std::u16string escaped = Avm1Builtins::XmlEscape(Avm1Value::AsString(value));
            out += u"<string>" + (escaped.empty() ? std::u16string(u"null") : escaped) + u"</string>";
            return;
        }
        case Avm1ValueType::Object: break;
        default: out += u"<undefined/>"; return;
        }
        Avm1Object* object = value.AsObject();
        if (object == nullptr) {
            out += u"<null/>";
            return;
        }
        if (dynamic_cast<Avm1Function*>(object->GetMember(u"valueOf", context).AsObject()) == nullptr) {
            out += u"<null/>";
            return;
        }
        const bool arrayLike = dynamic_cast<Avm1Array*>(object) != nullptr || object->HasOwnMember(u"length", context);
        if (arrayLike) {
            Array(object, depth);
        } else if (dynamic_cast<Avm1Function*>(object) != nullptr) {
            out += u"<null/>";
        } else {
            Object(object, depth);
        }
    }

    void Array(Avm1Object* object, int32_t depth) {
        if (!Enter(object, depth)) return;
        out += u"<array>";
        const int32_t length = Avm1Builtins::ArrayLikeLength(object, context);
        for (int32_t i = 0; i < length; ++i) {
            if (values > Avm1Builtins::MaxXmlValues) break;
            out += u"<property id=\"" + Avm1Value::IntegerToString(i) + u"\">";
            Value(Element(object, i), depth + 1);
            out += u"</property>";
        }
        out += u"</array>";
        Leave(object);
    }

    void Object(Avm1Object* object, int32_t depth) {
        if (!Enter(object, depth)) return;
        out += u"<object>";
        const bool skipLength = dynamic_cast<Avm1Array*>(object) != nullptr || object->GetClassName() == u"String";
        for (const std::u16string& name : object->GetEnumerableNames(context)) {
            if (values > Avm1Builtins::MaxXmlValues) break;
            if (name == u"__proto__" || name == u"__constructor__" || name == u"constructor" ||
                (skipLength && name == u"length")) {
                continue;
            }
            out += u"<property id=\"" + name + u"\">";
            Value(object->GetMember(name, context), depth + 1);
            out += u"</property>";
        }
        out += u"</object>";
        Leave(object);
    }

    void Arguments(Avm1Object* object) {
        out += u"<arguments>";
        if (Enter(object, 0)) {
            const int32_t length = Avm1Builtins::ArrayLikeLength(object, context);
            for (int32_t i = 1; i < length && values <= Avm1Builtins::MaxXmlValues; ++i) Value(Element(object, i), 1);
            Leave(object);
        }
        out += u"</arguments>";
    }

    Avm1Value Element(Avm1Object* object, int32_t index) {
        if (auto* array = dynamic_cast<Avm1Array*>(object)) return array->GetElement(index);
        return object->GetOwnValue(Avm1Value::IntegerToString(index), context);
    }
};

Avm1Object* AsObject(const Avm1Value& value, Avm1Context* context) {
    if (Avm1Object* object = value.AsObject()) return object;
    if (!value.IsUndefined() && !value.IsNull()) {
        if (Avm1Object* boxed = Avm1Builtins::PrimitiveToObject(value, context)) return boxed;
    }
    return Avm1Builtins::CreatePlainObject(context);
}

Avm1Value XmlNodeToValue(Avm1Object* node, Avm1Context* context) {
    const Avm1Value nameValue = node->GetMember(u"nodeName", context);
    std::u16string name;
    if (nameValue.IsString()) {
        name = Avm1Value::AsString(nameValue);
    } else if (nameValue.AsObject() != nullptr && nameValue.AsObject()->GetClassName() == u"String") {
        name = Avm1Value::ToString(nameValue, context);
    } else {
        return Avm1Value();
    }
    const Avm1Value child = node->GetMember(u"firstChild", context);
    const std::u16string childText = Avm1Builtins::Text(child, context);
    if (name == u"null") return Avm1Value::Null();
    if (name == u"true") return Avm1Value::Boolean(true);
    if (name == u"false") return Avm1Value::Boolean(false);
    if (name == u"string") return Avm1Value::FromString(childText);
    if (name == u"number") return Avm1Value::Number(Avm1Value::ToNumber(Avm1Value::FromString(childText), context));
    if (name == u"class") {
        Avm1Value current = Avm1Value::Object(context->GetGlobal());
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = childText.find(u'.', start);
            const std::u16string piece = childText.substr(start, end == std::u16string::npos ? end : end - start);
            Avm1Object* holder = current.AsObject();
            if (piece.empty() || holder == nullptr) return Avm1Value();
            current = holder->GetMember(piece, context);
            if (end == std::u16string::npos) return current;
            start = end + 1;
        }
    }
    return Avm1Value();
}

using Native = Avm1NativeMethod;

}  // namespace Avm1ExternalInterfaceNativesDetail

std::u16string Avm1Builtins::XmlEscape(const std::u16string& text) {
    using Avm1ExternalInterfaceNativesDetail::ReplaceAll;
    std::u16string out = ReplaceAll(text, u"&", u"&amp;");
    out = ReplaceAll(out, u"\"", u"&quot;");
    out = ReplaceAll(out, u"'", u"&apos;");
    out = ReplaceAll(out, u"<", u"&lt;");
    return ReplaceAll(out, u">", u"&gt;");
}

std::u16string Avm1Builtins::ValueToXml(const Avm1Value& value, Avm1Context* context) {
    Avm1ExternalInterfaceNativesDetail::XmlWriter writer{context, {}, {}, 0};
    writer.Value(value, 0);
    return writer.out;
}

void Avm1Builtins::InstallExternalInterfaceHelpers(Avm1Function* externalInterface, Avm1Context* context) {
    using namespace Avm1ExternalInterfaceNativesDetail;
    auto add = [externalInterface, context](const char16_t* name, Native native) {
        AddNativeMethod(externalInterface, name, std::move(native), context, 8);
        externalInterface->SetMemberFlags(name, DontEnum | DontDelete | ReadOnly, 0, context);
    };
    add(u"_escapeXML", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        if (a.empty()) return Avm1Value::Null();
        return StringOrNull(XmlEscape(Text(a[0], c)));
    });
    add(u"_unescapeXML", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        if (a.empty()) return Avm1Value::Null();
        std::u16string text = Text(a[0], c);
        text = ReplaceAll(text, u"&gt;", u">");
        text = ReplaceAll(text, u"&lt;", u"<");
        text = ReplaceAll(text, u"&apos;", u"'");
        text = ReplaceAll(text, u"&quot;", u"\"");
        return StringOrNull(ReplaceAll(text, u"&amp;", u"&"));
    });
    add(u"_jsQuoteString", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        if (a.empty()) return Avm1Value::Null();
        return StringOrNull(ReplaceAll(Text(a[0], c), u"\"", u"\\\""));
    });
    add(u"_arrayToXML", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        XmlWriter writer{c, {}, {}, 0};
        writer.Array(AsObject(Arg(a, 0), c), 0);
        return Avm1Value::FromString(std::move(writer.out));
    });
    add(u"_argumentsToXML", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        XmlWriter writer{c, {}, {}, 0};
        writer.Arguments(AsObject(Arg(a, 0), c));
        return Avm1Value::FromString(std::move(writer.out));
    });
    add(u"_objectToXML", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        XmlWriter writer{c, {}, {}, 0};
        writer.Object(AsObject(Arg(a, 0), c), 0);
        return Avm1Value::FromString(std::move(writer.out));
    });
    add(u"_toXML", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        return Avm1Value::FromString(ValueToXml(Arg(a, 0), c));
    });
    add(u"_toAS", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        return XmlNodeToValue(AsObject(Arg(a, 0), c), c);
    });
    for (const char16_t* name : {u"_arrayToAS", u"_argumentsToAS"}) {
        add(name, [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>&) {
            return Avm1Value::Object(c->CreateArray(0));
        });
    }
    add(u"_objectToAS", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::Object(CreatePlainObject(c));
    });
    for (const char16_t* name : {u"_initJS", u"_objectID", u"_addCallback", u"_evalJS", u"_callOut",
                                 u"_useSetReturnValueHack", u"_callIn", u"_arrayToJS", u"_objectToJS", u"_toJS"}) {
        add(name, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); });
    }
}

void Avm1Builtins::InstallExternalInterface(Avm1Context* context) {
    using namespace Avm1ExternalInterfaceNativesDetail;
    Avm1Object* global = context->GetGlobal();
    Avm1Object* flash = EnsureObjectMember(global, u"flash", context);
    global->SetMemberMinVersion(u"flash", 8, nullptr);
    Avm1Object* external = EnsureObjectMember(flash, u"external", context);
    Avm1Object* prototype = CreatePlainObject(context);
    Avm1Function* function = CreateNativeFunction(
        u"ExternalInterface", [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) { return self; },
        context);
    function->SetMember(u"prototype", Avm1Value::Object(prototype), nullptr);
    function->DefineNativeAccessor(
        u"available",
        [context](Avm1Object*) { return Avm1Value::Boolean(static_cast<bool>(context->externalCallHandler)); }, {},
        context);
    function->SetMemberMinVersion(u"available", 8, context);
    AddNativeMethod(
        function, u"addCallback",
        [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
            const Avm1Value nameValue = Arg(a, 0);
            const std::u16string name = nameValue.IsUndefined() || nameValue.IsNull() ? u"" : Text(nameValue, c);
            auto* method = dynamic_cast<Avm1Function*>(Arg(a, 2).AsObject());
            return Avm1Value::Boolean(c->AddExternalCallback(name, method, Arg(a, 1)));
        },
        context, 8);
    AddNativeMethod(
        function, u"call",
        [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) -> Avm1Value {
            // The player's own "Veltrane." calls answer local movies only.
            if (!a.empty() && a[0].IsString() && GetSandboxTypeName(c) != u"remote") {
                Avm1Value result;
                const std::vector<Avm1Value> rest(a.begin() + 1, a.end());
                if (c->TryCallInternal(Avm1Value::AsString(a[0]), rest, result)) return result;
            }
            if (!c->externalCallHandler || a.empty() || a[0].IsUndefined() || a[0].IsNull()) return Avm1Value::Null();
            try {
                const std::u16string name = Text(a[0], c);
                const std::vector<Avm1Value> rest(a.begin() + 1, a.end());
                return c->CallExternal(name, rest);
            } catch (const Avm1ThrownException&) {
                throw;
            } catch (const Exception& error) {
                const std::string message =
                    std::string("ExternalInterface.call failed: ") + error.TypeName() + ": " + error.what();
                if (c->warn) c->warn("Avm1", message);
            } catch (const std::exception& error) {
                const std::string message = std::string("ExternalInterface.call failed: Exception: ") + error.what();
                if (c->warn) c->warn("Avm1", message);
            }
            return Avm1Value::Null();
        },
        context, 0);
    for (const char16_t* name : {u"available", u"addCallback", u"call"}) {
        function->SetMemberFlags(name, DontEnum | DontDelete | ReadOnly, 0, context);
    }
    InstallExternalInterfaceHelpers(function, context);
    external->SetMember(u"ExternalInterface", Avm1Value::Object(function), nullptr);
    external->SetMemberFlags(u"ExternalInterface", DontEnum, 0, nullptr);
}

}  // namespace Veltrane::Avm1
