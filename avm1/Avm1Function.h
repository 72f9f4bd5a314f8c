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

    // The call entry of natives, builtins and the interpreter. Deep native
    // recursion (a getter reading itself without an interpreter guard) ends
    // with InsufficientExecutionStackException instead of exhausting the stack.
    Avm1Value InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                  const std::vector<Avm1Value>& arguments);

    std::u16string name;
    Avm1NativeMethod native;
    std::vector<GcObject*> nativeReferences;
    uint8_t argumentsReusable = 0;
    // Set by the interpreter for script functions.
    Avm1NativeMethod scriptInvoker;

    // Made by GcNew only.
    Avm1Function();

};

}  // namespace Veltrane::Avm1
