// The ActionScript 1/2 function object. Native functions run their
// Avm1NativeMethod; script functions (DefineFunction bodies) hold their code,
// parameters, scope chain and pool, and the context's interpreter runs them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "avm1/Avm1DecodedCode.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Avm1 {

// A declared parameter; registerIndex is the DefineFunction2 register that
// receives the argument, 0 when it is stored as a local variable.
struct Avm1FunctionParameter {
    std::u16string name;
    int32_t registerIndex = 0;
};

using Avm1NativeMethod = std::function<Avm1Value(Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&)>;

class Avm1Function final : public Avm1Object {
public:
    // Throws ArgumentNullException "Value cannot be null. (Parameter 'native')"
    // for an empty native.
    static Avm1Function* CreateNative(bool argumentsReusable, Avm1NativeMethod native);
    // The script form over a body of an action block; throws
    // ArgumentNullException "Value cannot be null. (Parameter 'code')" for a
    // null block. The caller fills the definition fields.
    static Avm1Function* CreateScript(Avm1Code code, int32_t codeStart, int32_t codeLength);
    ~Avm1Function() override;
    void Trace(GcTracer& tracer) override;
    // The function an object is, else null. The class is final and its type
    // record is emitted once, with the destructor: the address test is exact
    // and skips the name compare a different type would cost.
    static Avm1Function* From(Avm1Object* object) {
        return object != nullptr && &typeid(*object) == &typeid(Avm1Function) ? static_cast<Avm1Function*>(object)
                                                                              : nullptr;
    }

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
    // A parameter named exactly "this" held as a local, not in a register.
    bool HasThisParameter();
    bool IsNative() const { return static_cast<bool>(native); }

    // The call entry of natives, builtins and the interpreter. Deep native
    // recursion (a getter reading itself without an interpreter guard) ends
    // with InsufficientExecutionStackException instead of exhausting the stack.
    Avm1Value InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                  const std::vector<Avm1Value>& arguments, int32_t superDepth = 1);

    // DefineFunction2 flag bits the object model reads.
    static constexpr int32_t PreloadThisFlag = 0x001;
    static constexpr int32_t SuppressThisFlag = 0x002;
    static constexpr int32_t PreloadArgumentsFlag = 0x004;
    static constexpr int32_t SuppressArgumentsFlag = 0x008;
    static constexpr int32_t PreloadSuperFlag = 0x010;
    static constexpr int32_t SuppressSuperFlag = 0x020;
    static constexpr int32_t PreloadRootFlag = 0x040;
    static constexpr int32_t PreloadParentFlag = 0x080;
    static constexpr int32_t PreloadGlobalFlag = 0x100;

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
    // Script functions: what DefineFunction/DefineFunction2 declared and
    // what the defining frame had.
    std::vector<Avm1FunctionParameter> parameters;
    int32_t registerCount = 0;
    int32_t flags = 0;
    Avm1PoolValues constantPool;
    int32_t swfVersion = 0;
    std::vector<Avm1Object*> scopeChain;
    Display::DisplayObject* definingClip = nullptr;
    int32_t rootGeneration = 0;
    uint8_t isFunction2 = 0;
    // Set by the definition: a DefineFunction2 body without preload flags
    // whose every parameter has a register below the count (the call's
    // set-up then stores the arguments without checks).
    uint8_t registerParameters = 0;
    Avm1Code code;
    int32_t codeStart = 0;
    int32_t codeLength = 0;
    // The interpreter's decoded form of `code`, valid for decodedFor only.
    std::shared_ptr<Avm1DecodedCode> decodedCode;
    const void* decodedFor = nullptr;
    uint8_t thisParameterState = 0;
    std::u16string displayName;
    // Runs the body of a script function made without code (test doubles);
    // functions with code go to the context's interpreter.
    std::function<Avm1Value(Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&, int32_t)> scriptInvoker;

    // Made by GcNew only.
    Avm1Function();

private:
    Avm1Value RunNative(Avm1Context* context, const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments);
    Avm1Value RunScript(Avm1Context* context, const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments,
                        int32_t superDepth);
};

}  // namespace Veltrane::Avm1
