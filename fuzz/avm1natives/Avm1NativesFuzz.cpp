// Calls random core natives (every native reachable from _global of a fully
// installed builtin set, and every ASnative pair) with random arguments on
// random receivers, the way ASnative and ASSetNative let a movie do: half
// the calls run as `f.call(receiver, ...)` byte code through the
// interpreter, half call the native directly with the raw receiver.
// Script-level errors (caps, overflow, bad lengths) are expected; a crash, a
// sanitizer report or a hang is a finding.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1NativeTable.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1Value.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/HashSet.h"
#include "tests/support/FuzzReader.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

using Testing::Reader;

const double Numbers[] = {0.0,           -0.0,         1,     -1,     2.5,       16,         36,        2147483647.0,
                          -2147483648.0, 4294967296.0, 1e300, -1e300, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0, 65601,
                          5e-324,        100,          200,   252,    101,       4,          1106};
const char16_t* const Texts[] = {u"",       u"a",  u"abc",  u"a,b,,c", u",",   u"--",    u"0x1F",      u"\u0141",
                                 u"length", u"12", u"%41+", u"8x,1",   u"onX", u"<&\">", u"_listeners"};

// Lengths a fuzz input may store: the natives' own caps (tested elsewhere)
// refuse far larger ones at once, but lengths just below them make single
// calls take seconds, which only slows the search down.
constexpr double kMaxStoredLength = 1 << 16;
// Calls of the comparator stand-in per native call; a script comparator is
// stopped by the script time-out in the same way.
constexpr int32_t kComparatorBudget = 20000;

struct World {
    std::vector<GcObject*> pinned;
    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter;
    std::vector<Avm1Function*> natives;
    std::vector<Avm1Value> pool;
    int32_t comparatorCalls = 0;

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
    const Avm1Value& Pick(Reader& in) { return pool[in.Below(static_cast<uint32_t>(pool.size()))]; }
    void CollectNatives() {
        HashSet<const Avm1Object*> seen;
        std::vector<std::pair<Avm1Object*, int32_t>> work{{context->GetGlobal(), 0}};
        while (!work.empty()) {
            auto [object, depth] = work.back();
            work.pop_back();
            if (object == nullptr || depth > 4 || seen.Contains(object)) continue;
            seen.Add(object);
            for (const std::u16string& name : object->GetOwnMemberNames(context)) {
                Avm1Value value;
                if (name == u"__proto__" || !object->TryGetOwnValue(name, context, value)) continue;
                if (auto* function = dynamic_cast<Avm1Function*>(value.AsObject()); function && function->IsNative()) {
                    natives.push_back(function);
                }
                work.emplace_back(value.AsObject(), depth + 1);
            }
        }
        for (const auto& [number, category] : context->GetNativeTable()->categories) {
            for (const auto& [index, entry] : category->entries) {
                const Avm1Value made =
                    Avm1NativeTable::Create(context, static_cast<uint32_t>(number), static_cast<uint32_t>(index));
                if (auto* function = dynamic_cast<Avm1Function*>(made.AsObject())) natives.push_back(Pin(function));
            }
        }
    }
    ~World() {
        interpreter.reset();
        for (GcObject* object : pinned) GcHeap::Instance().Unpin(object);
    }
};

void PushString(std::vector<uint8_t>& code, const char* text) {
    const std::size_t length = std::strlen(text) + 2;
    code.push_back(0x96);
    code.push_back(static_cast<uint8_t>(length));
    code.push_back(0);
    code.push_back(0);
    code.insert(code.end(), text, text + length - 1);
}

void PushInt(std::vector<uint8_t>& code, int32_t value) {
    code.insert(code.end(), {0x96, 5, 0, 7});
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// `f.call(r, a0 .. aN-1)` with the values read from globals.
std::vector<uint8_t> CallThroughInterpreter(int32_t count) {
    std::vector<uint8_t> code;
    const char* names[] = {"a0", "a1", "a2", "a3"};
    for (int32_t i = count - 1; i >= 0; --i) {
        PushString(code, names[i]);
        code.push_back(0x1C);
    }
    PushString(code, "r");
    code.push_back(0x1C);
    PushInt(code, count + 1);
    PushString(code, "f");
    code.push_back(0x1C);
    PushString(code, "call");
    code.push_back(0x52);
    code.push_back(0x17);
    code.push_back(0x00);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    {
        World world;
        const int version = 5 + static_cast<int>(in.Below(6));
        Avm1Builtins::ConnectInstallerSlots();
        world.context = world.Pin(Avm1Context::Create(version));
        Avm1Context* context = world.context;
        context->playerVersion = in.Byte() < 128 ? 9 : 32;
        context->warn = [](const char*, const std::string&) {};
        world.interpreter = std::make_unique<Avm1Interpreter>(context);
        world.interpreter->traceOutput = [](const std::u16string&) {};
        Avm1RootInstaller::Attach(context, Avm1RuntimeServices{});
        world.CollectNatives();
        if (world.natives.empty()) return 0;

        // A stand-in for a script comparator: answers from the input.
        auto* comparator = world.Pin(Avm1Function::CreateNative(
            true, [&in, &world](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                if (++world.comparatorCalls > kComparatorBudget) {
                    throw InvalidOperationException("The comparator ran out of time.");
                }
                return Avm1Value::Number(static_cast<double>(static_cast<int32_t>(in.Below(3)) - 1));
            }));
        Avm1Object* global = context->GetGlobal();
        world.pool = {Avm1Value(), Avm1Value::Null(), Avm1Value::Boolean(true), Avm1Value::Object(comparator),
                      Avm1Value::Object(global)};
        for (const char16_t* name : {u"Math", u"System", u"Object", u"Array", u"String", u"AsBroadcaster", u"Error"}) {
            world.pool.push_back(global->GetMember(name, context));
        }
        for (double number : Numbers) world.pool.push_back(Avm1Value::Number(number));
        for (const char16_t* text : Texts) world.pool.push_back(Avm1Value::FromText(text));
        world.Keep(Avm1Value::Object(Avm1Builtins::CreatePlainObject(context)));
        world.Keep(Avm1Value::Object(Avm1PrimitiveObject::Create(context->GetNumberPrototype(), Avm1Value::Number(3))));
        Avm1Array* array = context->CreateArray(0);
        array->Push(Avm1Value::Number(2));
        array->Push(Avm1Value::Object(array));
        world.Keep(Avm1Value::Object(array));
        Avm1Object* cyclic = Avm1Builtins::CreatePlainObject(context);
        cyclic->SetMember(u"o", Avm1Value::Object(cyclic), context);
        world.Keep(Avm1Value::Object(cyclic));

        for (int step = 0; step < 40 && in.More(); ++step) {
            const uint32_t op = in.Below(8);
            if (op == 0) {
                world.Keep(Avm1Value::Number(static_cast<double>(in.Int()) / static_cast<double>(1 + in.Below(8))));
                continue;
            }
            if (op == 1) {
                // Store a pool value as a member of a pool object (lengths, indices).
                Avm1Object* object = world.Pick(in).AsObject();
                const char16_t* names[] = {u"length", u"0", u"1", u"a", u"2147483646", u"_listeners", u"onX"};
                const char16_t* name = names[in.Below(7)];
                Avm1Value value = world.Pick(in);
                if (std::u16string(name) == u"length" && value.IsNumber() && value._number > kMaxStoredLength) {
                    value = Avm1Value::Number(kMaxStoredLength);
                }
                if (object != nullptr) {
                    try {
                        object->PutMember(name, context, value);
                    } catch (const std::exception&) {}
                }
                continue;
            }
            Avm1Function* native = world.natives[in.Below(static_cast<uint32_t>(world.natives.size()))];
            const Avm1Value receiver = world.Pick(in);
            std::vector<Avm1Value> arguments;
            const uint32_t count = in.Below(5);
            for (uint32_t i = 0; i < count; ++i) arguments.push_back(world.Pick(in));
            world.comparatorCalls = 0;
            try {
                if (op >= 6) {
                    global->SetMember(u"f", Avm1Value::Object(native), context);
                    global->SetMember(u"r", receiver, context);
                    const char16_t* names[] = {u"a0", u"a1", u"a2", u"a3"};
                    for (uint32_t i = 0; i < count; ++i) global->SetMember(names[i], arguments[i], context);
                    world.interpreter->actionBudget = 100000;
                    world.interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(
                                                        CallThroughInterpreter(static_cast<int32_t>(count))),
                                                    version);
                } else {
                    world.Keep(native->InvokeAsScriptFrame(context, receiver, arguments));
                }
            } catch (const std::exception&) {
            } catch (const Avm1ThrownException&) {}
        }
    }
    GcHeap::Instance().CollectNow(false);
    return 0;
}
