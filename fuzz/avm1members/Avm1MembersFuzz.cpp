// Drives the script object member protocol with operation sequences read
// from the input, on a graph of plain objects and arrays: reads, stores,
// deletes, prototype links (also around the cycle rule), accessors,
// watchers, flags, gates, enumeration, conversions, array operations,
// member caches and collections. Script-level errors (join caps, nesting
// limits) are expected; anything else, a crash, a hang or a cached read that
// differs from the plain one, is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1MemberCache.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Value.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "tests/support/FuzzReader.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

using Testing::Reader;

const char16_t* const Names[] = {u"a",       u"b",          u"A",          u"length", u"__proto__", u"constructor",
                                 u"0",       u"1",          u"2",          u"65535",  u"65536",     u"-1",
                                 u"01",      u" 3",         u"3abc",       u"+4",     u"__resolve", u"toString",
                                 u"valueOf", u"2147483647", u"2147483646", u"x",      u"",          u"prototype"};
constexpr uint32_t NameCount = sizeof(Names) / sizeof(Names[0]);

struct World {
    std::vector<Avm1Context*> contexts;
    std::vector<std::unique_ptr<Avm1GuardedCalls>> guards;
    std::vector<Avm1Object*> objects;
    std::vector<std::unique_ptr<Avm1Object::MemberCache>> caches;
    std::vector<GcObject*> pinned;
    bool sideEffects = false;
    uint32_t rootId = 0;

    World() {
        // Caches are traced by their owner, as the interpreter's code objects do.
        rootId = GcHeap::Instance().AddRoot([this](GcTracer& tracer) {
            for (const auto& cache : caches) cache->Trace(tracer);
        });
    }

    template <class T>
    T* Pin(T* object) {
        GcHeap::Instance().Pin(object);
        pinned.push_back(object);
        return object;
    }
    ~World() {
        GcHeap::Instance().RemoveRoot(rootId);
        for (GcObject* object : pinned) GcHeap::Instance().Unpin(object);
    }
};

Avm1Value MakeValue(Reader& in, World& world) {
    switch (in.Below(7)) {
    case 0: return Avm1Value();
    case 1: return Avm1Value::Null();
    case 2: return Avm1Value::Boolean(in.Byte() & 1);
    case 3: return Avm1Value::Number(static_cast<double>(in.Int()) / (1 + in.Below(4)));
    case 4: return Avm1Value::FromString(Names[in.Below(NameCount)]);
    default: return Avm1Value::Object(world.objects[in.Below(static_cast<uint32_t>(world.objects.size()))]);
    }
}

void Step(Reader& in, World& world) {
    const uint32_t op = in.Below(32);
    Avm1Object* object = world.objects[in.Below(static_cast<uint32_t>(world.objects.size()))];
    Avm1Array* array = dynamic_cast<Avm1Array*>(object);
    Avm1Context* context = world.contexts[in.Below(static_cast<uint32_t>(world.contexts.size()))];
    if (in.Below(8) == 0) context = nullptr;
    const std::u16string name = Names[in.Below(NameCount)];
    switch (op) {
    case 0:
    case 1: object->GetMember(name, context); break;
    case 2: {
        Avm1Value value;
        object->TryGetMember(name, context, value);
        object->TryGetMemberDataFirst(name, context, value);
        object->TryGetInheritedMember(name, context, value);
        break;
    }
    case 3:
    case 4: object->PutMember(name, context, MakeValue(in, world)); break;
    case 5: object->SetMember(name, MakeValue(in, world), context); break;
    case 6: object->DeleteMember(name, context); break;
    case 7:
        object->HasMember(name, context);
        object->HasOwnMember(name, context);
        object->LacksOwnMember(name);
        break;
    case 8:
        // Links made by native code skip the cycle rule; walks stay bounded.
        object->prototype =
            in.Below(3) == 0 ? nullptr : world.objects[in.Below(static_cast<uint32_t>(world.objects.size()))];
        break;
    case 9: object->SetPrototype(world.objects[in.Below(static_cast<uint32_t>(world.objects.size()))]); break;
    case 10: {
        world.sideEffects = true;
        const std::u16string other = Names[in.Below(NameCount)];
        const uint32_t kind = in.Below(3);
        // Script accessors: their calls go through the interpreter's guard.
        Avm1Function* getter = Avm1Function::CreateNative(
            true, [other, kind](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>&) {
                Avm1Object* target = self.AsObject();
                return kind == 0 || target == nullptr ? Avm1Value::Number(1) : target->GetMember(other, ctx);
            });
        Avm1Function* setter = in.Below(2) == 0
                                   ? nullptr
                                   : Avm1Function::CreateNative(true, [other](Avm1Context* ctx, const Avm1Value& self,
                                                                              const std::vector<Avm1Value>& args) {
                                         if (Avm1Object* target = self.AsObject()) {
                                             target->PutMember(other, ctx, args.empty() ? Avm1Value() : args[0]);
                                         }
                                         return Avm1Value();
                                     });
        object->DefineScriptAccessor(name, getter, setter, context);
        break;
    }
    case 11: {
        world.sideEffects = true;
        const std::u16string other = Names[in.Below(NameCount)];
        Avm1Function* callback = Avm1Function::CreateNative(
            true, [other](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>& args) {
                if (Avm1Object* target = self.AsObject())
                    target->PutMember(other, ctx, args.size() > 2 ? args[2] : Avm1Value());
                return args.size() > 2 ? args[2] : Avm1Value();
            });
        object->Watch(name, callback, context, MakeValue(in, world));
        break;
    }
    case 12: object->Unwatch(name, context); break;
    case 13:
        object->SetMemberFlags(name, static_cast<uint16_t>(in.Int()), static_cast<uint16_t>(in.Int()), context);
        break;
    case 14: object->SetMemberMinVersion(name, static_cast<int32_t>(in.Below(12)), context); break;
    case 15: {
        object->GetEnumerableNames(context);
        object->GetOwnMemberNames(context);
        object->ApplyMemberOrder({name, Names[in.Below(NameCount)]});
        break;
    }
    case 16: {
        const Avm1Value a = MakeValue(in, world);
        const Avm1Value b = MakeValue(in, world);
        Avm1Value::ToString(a, context);
        Avm1Value::ToNumber(a, context);
        Avm1Value::LooseEquals(a, b, context);
        Avm1Value::StrictEquals(a, b);
        Avm1Value::TypeOf(a);
        object->ToPrimitive(context);
        break;
    }
    case 17:
        if (array != nullptr) array->SetElement(in.Int() % 200000, context, MakeValue(in, world));
        break;
    case 18:
        if (array != nullptr) array->Push(MakeValue(in, world));
        break;
    case 19:
        if (array != nullptr) array->InsertElement(in.Int(), MakeValue(in, world));
        break;
    case 20:
        if (array != nullptr) array->Join(in.Below(2) ? u"," : u"", context);
        break;
    case 21:
        if (array != nullptr) array->PutMember(u"length", context, MakeValue(in, world));
        break;
    case 22:
        if (array != nullptr) array->DeleteElement(in.Int() % 70000, context);
        break;
    case 23: {
        Avm1Object::MemberCache* cache = world.caches[in.Below(static_cast<uint32_t>(world.caches.size()))].get();
        const Avm1Value cached = Avm1Object::MemberCache::GetThrough(cache, object, name, context);
        if (!world.sideEffects) {
            const Avm1Value plain = object->GetMember(name, context);
            if (!Avm1Value::StrictEquals(cached, plain) &&
                !(cached.IsNumber() && plain.IsNumber() && cached._number != cached._number &&
                  plain._number != plain._number)) {
                std::fprintf(stderr, "cached read differs from the plain read\n");
                std::abort();
            }
        }
        break;
    }
    case 24: {
        Avm1Object::MemberCache* cache = world.caches[in.Below(static_cast<uint32_t>(world.caches.size()))].get();
        Avm1Object::MemberCache::PutThrough(cache, object, name, MakeValue(in, world), context);
        break;
    }
    case 25: GcHeap::Instance().CollectNow(in.Below(2) == 0); break;
    case 26: {
        Avm1Value value = Avm1Value::FromString(Names[in.Below(NameCount)]);
        for (uint32_t i = in.Below(16); i > 0; --i) value = Avm1Value::ConcatStrings(value, value);
        Avm1Value::AsString(value);
        break;
    }
    case 28:
        if (context != nullptr) context->FromExternalValue(context->ToExternalValue(Avm1Value::Object(object), 0), 0);
        break;
    case 29: {
        if (context == nullptr) break;
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        for (uint32_t i = in.Below(64); i > 0; --i) bytes->push_back(static_cast<uint8_t>(in.Byte()));
        context->useCodepage = in.Below(2) == 0;
        context->DecodeLoadedText(bytes);
        break;
    }
    case 30:
        if (context != nullptr) {
            Avm1Array* made = context->CreateArrayWithConstructor(static_cast<int32_t>(in.Below(8)));
            made->Push(MakeValue(in, world));
            object->PutMember(name, context, Avm1Value::Object(made));
        }
        break;
    default: object->Reset(); break;
    }
}

void RunInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    World world;
    for (int version : {5, 6, 7, 8}) {
        Avm1Context* context = world.Pin(Avm1Context::Create(version));
        world.guards.push_back(std::make_unique<Avm1GuardedCalls>(context));
        context->interpreter = world.guards.back().get();
        // Small caps keep runs quick; the caps' own logic is the same.
        context->maxExternalValues = 4096;
        world.contexts.push_back(context);
    }
    const uint32_t count = 2 + in.Below(8);
    for (uint32_t i = 0; i < count; ++i) {
        world.objects.push_back(i % 3 == 2 ? static_cast<Avm1Object*>(world.Pin(Avm1Array::Create(0)))
                                           : world.Pin(Avm1Object::Create()));
    }
    for (int i = 0; i < 8; ++i) world.caches.push_back(std::make_unique<Avm1Object::MemberCache>());
    for (int steps = 0; steps < 400 && in.More(); ++steps) {
        try {
            Step(in, world);
        } catch (const Veltrane::InvalidOperationException&) {
        } catch (const Veltrane::InsufficientExecutionStackException&) {}
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunInput(data, size);
    // Nothing of the run is pinned any more: free it before the next input.
    Veltrane::GcHeap::Instance().CollectNow(false);
    return 0;
}
