// Helpers of the class tests (filters, text formats, style sheets, XML, text
// snapshots): a context whose builtin sets hold the core classes and the
// classes under test, and short ways to construct, read and write.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1RootInstaller.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1::Avm1Testing {

inline Avm1Value S(const char* text) { return Avm1Value::FromString(Str(text)); }
inline Avm1Value N(double number) { return Avm1Value::Number(number); }
inline Avm1Value B(bool value) { return Avm1Value::Boolean(value); }

class ClassTest : public ScriptTest {
protected:
    // A context of that SWF version whose sets run the core installers, then `extra`.
    Avm1Context* ClassContext(int version, std::function<void(Avm1Context*)> extra) {
        Avm1Context* context = Context(version);
        context->installBuiltins = [extra](Avm1Context* made) {
            Avm1RootInstaller::InstallAll(made);
            if (extra) extra(made);
        };
        context->CreateBuiltinSet(version >= 7);
        return context;
    }
    static Avm1Function* GlobalFunction(Avm1Context* context, const char* name) {
        return dynamic_cast<Avm1Function*>(context->GetGlobal()->GetMember(Str(name), context).AsObject());
    }
    static Avm1Value New(Avm1Context* context, const char* name, const std::vector<Avm1Value>& arguments = {}) {
        Avm1Function* function = GlobalFunction(context, name);
        return function != nullptr ? function->Construct(context, arguments) : Avm1Value();
    }
    static Avm1Value Get(const Avm1Value& object, const char* name, Avm1Context* context) {
        Avm1Object* target = object.AsObject();
        return target != nullptr ? target->GetMember(Str(name), context) : Avm1Value();
    }
    static void Put(const Avm1Value& object, const char* name, const Avm1Value& value, Avm1Context* context) {
        if (Avm1Object* target = object.AsObject()) target->PutMember(Str(name), context, value);
    }
    static Avm1Value Call(const Avm1Value& object, const char* name, Avm1Context* context,
                          const std::vector<Avm1Value>& arguments = {}) {
        auto* function = dynamic_cast<Avm1Function*>(Get(object, name, context).AsObject());
        return function != nullptr ? function->InvokeAsScriptFrame(context, object, arguments) : Avm1Value();
    }
    static std::string Text(const Avm1Value& value, Avm1Context* context) {
        return Narrow(Avm1Value::ToText(value, context));
    }
    static Avm1Value Array(Avm1Context* context, const std::vector<Avm1Value>& values) {
        Avm1Array* array = context->CreateArray(0);
        for (const Avm1Value& value : values) array->Push(value);
        return Avm1Value::Object(array);
    }
    // The elements of an array as text joined by ",".
    static std::string Elements(const Avm1Value& value, Avm1Context* context) {
        auto* array = dynamic_cast<Avm1Array*>(value.AsObject());
        if (array == nullptr) return "<not an array>";
        std::string out;
        for (int32_t i = 0; i < array->GetLength(context); ++i) {
            if (i > 0) out += ",";
            out += Text(array->GetElement(i), context);
        }
        return out;
    }
};

}  // namespace Veltrane::Avm1::Avm1Testing
