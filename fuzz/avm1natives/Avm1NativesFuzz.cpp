// Calls random core natives (Number, Boolean, Math, String, Array,
// Function) with random arguments on random receivers, the way
// ASnative and ASSetNative let a movie do. Script-level errors (caps,
// overflow, bad lengths) are expected; a crash, a sanitizer report or a hang
// is a finding.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "avm1/Avm1Value.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "tests/support/FuzzReader.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

using Testing::Reader;

const double Numbers[] = {0.0,           -0.0,         1,     -1,     2.5,       16,         36,        2147483647.0,
                          -2147483648.0, 4294967296.0, 1e300, -1e300, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0, 65601,
                          5e-324};
const char16_t* const Texts[] = {u"", u"a", u"abc", u"a,b,,c", u",", u"--", u"0x1F", u"\u0141", u"length", u"12"};

struct World {
    std::vector<GcObject*> pinned;
    std::unique_ptr<Avm1GuardedCalls> guard;
    Avm1Context* context = nullptr;
    std::vector<Avm1Function*> natives;
    std::vector<Avm1Value> pool;

    template <class T>
    T* Pin(T* object) {
        GcHeap::Instance().Pin(object);
        pinned.push_back(object);
        return object;
    }
    void Keep(const Avm1Value& value) {
        if (Avm1Object* object = value.AsObject()) Pin(object);
        if (value.IsString() && Avm1Value::StringLength(value) > 4096) return;
        if (pool.size() < 256) pool.push_back(value);
    }
    void CollectNatives(Avm1Object* owner) {
        if (owner == nullptr) return;
        for (const auto& name : owner->GetOwnMemberNames(context)) {
            Avm1Value value;
            if (!owner->TryGetOwnMember(name, context, value)) continue;
            if (auto* function = dynamic_cast<Avm1Function*>(value.AsObject())) natives.push_back(function);
        }
    }
    ~World() {
        for (GcObject* object : pinned) GcHeap::Instance().Unpin(object);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    {
        World world;
        const int version = 4 + static_cast<int>(in.Below(7));
        world.context = world.Pin(Avm1Context::Create(version));
        world.guard = std::make_unique<Avm1GuardedCalls>(world.context);
        world.context->interpreter = world.guard.get();
        world.context->playerVersion = in.Byte() < 128 ? 9 : 32;
        Avm1Context* context = world.context;
        Avm1Function* classes[] = {Avm1Builtins::InstallNumber(context), Avm1Builtins::InstallBoolean(context),
                                   Avm1Builtins::InstallString(context), Avm1Builtins::InstallArray(context),
                                   Avm1Builtins::InstallFunction(context)};
        Avm1Object* math = Avm1Builtins::InstallMath(context);
        for (Avm1Function* function : classes) {
            world.natives.push_back(function);
            world.CollectNatives(function);
        }
        world.CollectNatives(math);
        world.CollectNatives(context->GetNumberPrototype());
        world.CollectNatives(context->GetBooleanPrototype());
        world.CollectNatives(context->GetStringPrototype());
        world.CollectNatives(context->GetArrayPrototype());
        world.CollectNatives(context->GetFunctionPrototype());
        // A stand-in for a script comparator: answers from the input.
        auto* comparator = world.Pin(
            Avm1Function::CreateNative(true, [&in](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                return Avm1Value::Number(static_cast<double>(static_cast<int32_t>(in.Below(3)) - 1));
            }));
        world.pool = {Avm1Value(), Avm1Value::Null(), Avm1Value::Boolean(true), Avm1Value::Object(comparator),
                      Avm1Value::Object(math)};
        for (Avm1Function* function : classes) world.pool.push_back(Avm1Value::Object(function));
        for (double number : Numbers) world.pool.push_back(Avm1Value::Number(number));
        for (const char16_t* text : Texts) world.pool.push_back(Avm1Value::FromText(text));
        world.Keep(Avm1Value::Object(Avm1Object::Create()));
        world.Keep(Avm1Value::Object(Avm1PrimitiveObject::Create(context->GetNumberPrototype(), Avm1Value::Number(3))));
        Avm1Array* array = context->CreateArray(0);
        array->Push(Avm1Value::Number(2));
        array->Push(Avm1Value::Object(array));
        world.Keep(Avm1Value::Object(array));

        for (int step = 0; step < 48 && in.More(); ++step) {
            const uint32_t op = in.Below(8);
            if (op == 0) {
                world.Keep(Avm1Value::Number(static_cast<double>(in.Int()) / static_cast<double>(1 + in.Below(8))));
                continue;
            }
            if (op == 1 && world.pool.size() > 2) {
                // Store a pool value as a member of a pool object (lengths, indices).
                Avm1Object* object = world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))].AsObject();
                const char16_t* names[] = {u"length", u"0", u"1", u"a", u"2147483646"};
                if (object != nullptr) {
                    try {
                        object->PutMember(names[in.Below(5)], context,
                                          world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))]);
                    } catch (const Exception&) {}
                }
                continue;
            }
            Avm1Function* native = world.natives[in.Below(static_cast<uint32_t>(world.natives.size()))];
            const Avm1Value receiver = world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))];
            std::vector<Avm1Value> arguments;
            const uint32_t count = in.Below(5);
            for (uint32_t i = 0; i < count; ++i)
                arguments.push_back(world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))]);
            try {
                const uint32_t how = in.Below(4);
                Avm1Value result;
                if (how == 0 && native->nativeConstructor) {
                    result = native->Construct(context, arguments);
                } else if (how == 1 && native->superCallNative) {
                    result = native->superCallNative(context, receiver, arguments);
                } else {
                    result = native->InvokeAsScriptFrame(context, receiver, arguments);
                }
                world.Keep(result);
            } catch (const Exception&) {}
        }
    }
    GcHeap::Instance().CollectNow(false);
    return 0;
}
