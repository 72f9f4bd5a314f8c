// The ActionScript 1/2 function object. Native functions run their
// Avm1NativeMethod; script functions (DefineFunction bodies) are run by the
// interpreter, which installs itself through scriptInvoker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

using Avm1NativeMethod = std::function<Avm1Value(Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&)>;

class Avm1Function : public Avm1Object {
public:
    // Throws ArgumentNullException "Value cannot be null. (Parameter 'native')"
    // for an empty native.
    static Avm1Function* CreateNative(bool argumentsReusable, Avm1NativeMethod native);
    ~Avm1Function() override;
    void Trace(GcTracer& tracer) override;

    std::u16string GetClassName() const override { return u"Function"; }
    std::u16string DescribeObject() const override;
    // A member named "prototype" (any letter case) becomes DontEnum and DontDelete.
    void OnMemberAdded(const std::u16string& name, Avm1Context* context) override;

    // `new`: the instance made through the object factories and linked to
    // the function's prototype; a script function's result is the instance.
    Avm1Value Construct(Avm1Context* context, const std::vector<Avm1Value>& arguments);
    void ConstructExisting(Avm1Context* context, Avm1Object* instance, const std::vector<Avm1Value>& arguments);
    void SetConstructorLinks(Avm1Object* instance, Avm1Context* context);
    const std::u16string& GetDisplayName();
    bool NeedsSuper() const;
    bool IsNative() const { return static_cast<bool>(native); }

    // The call entry of natives, builtins and the interpreter. Deep native
    // recursion (a getter reading itself without an interpreter guard) ends
    // with InsufficientExecutionStackException instead of exhausting the stack.
    Avm1Value InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                  const std::vector<Avm1Value>& arguments, int32_t superDepth = 1);

    // DefineFunction2 flag bits the object model reads.
    static constexpr int32_t SuppressSuperFlag = 0x20;
    static constexpr int32_t PreloadSuperFlag = 0x10;

    std::u16string name;
    Avm1NativeMethod native;
    std::vector<GcObject*> nativeReferences;
    uint8_t argumentsReusable = 0;
    // A native that must see the script frame that called it (its target
    // clip and base URL): the interpreter runs it inside a frame of its own.
    uint8_t runsInScriptFrame = 0;
    Avm1NativeMethod nativeConstructor;
    Avm1Object* builtinPrototype = nullptr;
    Avm1NativeMethod superCallNative;
    // Consulted by Construct first: true makes `new` yield undefined.
    std::function<bool(Avm1Context*, const std::vector<Avm1Value>&)> constructFilter;
    int32_t flags = 0;
    int32_t codeStart = 0;
    uint8_t isFunction2 = 0;
    std::u16string displayName;
    // Runs a script function's body; set by the interpreter, which owns frames.
    std::function<Avm1Value(Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&, int32_t)> scriptInvoker;

    // Made by GcNew only.
    Avm1Function();
};

}  // namespace Veltrane::Avm1
