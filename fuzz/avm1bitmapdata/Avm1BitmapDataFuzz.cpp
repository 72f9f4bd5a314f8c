// Calls random BitmapData, geometry, Stage and ContextMenu natives and
// accessors with random arguments on random receivers, the way a hostile
// movie can. Disposed bitmaps, huge rectangles and points, foreign receivers
// and script-set lengths are all in reach; a crash, a sanitizer report or a
// hang is a finding.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1ContextMenu.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1StageBuiltins.h"
#include "avm1/Avm1Value.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "tests/support/FuzzReader.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

using Testing::Reader;

// Sizes the constructor accepts stay small (a fuzz step must be quick); the
// others are refused by the size rules or reach the natives as coordinates.
const double Numbers[] = {0.0,          -0.0,          1,
                          -1,           2.5,           3,
                          16,           255,           256,
                          2881,         8192,          65601,
                          2147483647.0, -2147483648.0, 4294967296.0,
                          1e300,        -1e300,        1e-300,
                          1.0 / 0.0,    -1.0 / 0.0,    0.0 / 0.0,
                          4278190080.0};
const char16_t* const Texts[] = {u"",      u"x",     u"==",    u"=>",         u"erase",   u"multiply", u"alpha",
                                 u"layer", u"0x1F",  u"width", u"fullScreen", u"noScale", u"TL",       u"normal",
                                 u"wrap",  u"clamp", u"color", u"ignore",     u"inner",   u"outer",    u"full"};
const char16_t* const Members[] = {u"x",
                                   u"y",
                                   u"width",
                                   u"height",
                                   u"length",
                                   u"a",
                                   u"tx",
                                   u"0",
                                   u"1",
                                   u"redMultiplier",
                                   u"redOffset",
                                   u"rgb",
                                   u"left",
                                   u"right",
                                   u"topLeft",
                                   u"bottomRight",
                                   u"size",
                                   u"matrix",
                                   u"colorTransform",
                                   u"pixelBounds",
                                   u"transparent",
                                   u"rectangle",
                                   u"displayState",
                                   u"scaleMode",
                                   u"align",
                                   u"showMenu",
                                   u"customItems",
                                   u"builtInItems",
                                   u"valueOf",
                                   u"__proto__",
                                   u"mapBitmap",
                                   u"mapPoint",
                                   u"componentX",
                                   u"scaleX",
                                   u"mode",
                                   u"colors",
                                   u"alphas",
                                   u"ratios",
                                   u"distance",
                                   u"blurX",
                                   u"strength",
                                   u"quality",
                                   u"type",
                                   u"knockout"};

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
            auto* function = dynamic_cast<Avm1Function*>(value.AsObject());
            if (function == nullptr) continue;
            natives.push_back(function);
            if (name != u"constructor") CollectNatives(function->GetMember(u"prototype", context).AsObject());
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
        const int version = 7 + static_cast<int>(in.Below(4));
        world.context = world.Pin(Avm1Context::Create(version));
        world.guard = std::make_unique<Avm1GuardedCalls>(world.context);
        world.context->interpreter = world.guard.get();
        world.context->playerVersion = in.Byte() < 128 ? 9 : 32;
        Avm1Context* context = world.context;
        Avm1RootInstaller::InstallAll(context);
        Avm1GeometryBuiltins::Install(context);
        Avm1StageBuiltins::Install(context);
        Avm1ContextMenuBuiltins::Install(context);
        Avm1BitmapDataBuiltins::Install(context);
        // The filters reach applyFilter (gradient and displacement kernels).
        Avm1FilterBuiltins::Install(context);
        Avm1Object* global = context->GetGlobal();
        Avm1Value flash;
        global->TryGetSlotValue(u"flash", flash, context);
        if (Avm1Object* package = flash.AsObject()) {
            for (const char16_t* name : {u"geom", u"display", u"filters"}) {
                Avm1Value holder;
                if (package->TryGetSlotValue(name, holder, context)) world.CollectNatives(holder.AsObject());
            }
        }
        for (const char16_t* name : {u"ContextMenu", u"ContextMenuItem"}) {
            Avm1Value value = global->GetMember(name, context);
            if (auto* function = dynamic_cast<Avm1Function*>(value.AsObject())) {
                world.natives.push_back(function);
                world.CollectNatives(function->GetMember(u"prototype", context).AsObject());
            }
        }
        if (world.natives.empty()) return 0;

        world.pool = {Avm1Value(), Avm1Value::Null(), Avm1Value::Boolean(true), global->GetMember(u"Stage", context)};
        for (double number : Numbers) world.pool.push_back(Avm1Value::Number(number));
        for (const char16_t* text : Texts) world.pool.push_back(Avm1Value::FromText(text));
        world.Keep(Avm1Value::Object(Avm1Object::Create()));
        Avm1Array* array = context->CreateArray(0);
        array->Push(Avm1Value::Number(2));
        array->Push(Avm1Value::Object(array));
        world.Keep(Avm1Value::Object(array));
        for (Avm1Function* function : world.natives) world.pool.push_back(Avm1Value::Object(function));

        for (int step = 0; step < 48 && in.More(); ++step) {
            const uint32_t op = in.Below(10);
            if (op == 0) {
                world.Keep(Avm1Value::Number(static_cast<double>(in.Int()) / static_cast<double>(1 + in.Below(8))));
                continue;
            }
            const auto pick = [&] { return world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))]; };
            if (op == 1 || op == 2) {
                // Member writes and reads reach accessors (edges, channels, transform, Stage properties).
                Avm1Object* object = pick().AsObject();
                const char16_t* name = Members[in.Below(sizeof(Members) / sizeof(Members[0]))];
                if (object == nullptr) continue;
                try {
                    if (op == 1) {
                        object->PutMember(name, context, pick());
                    } else {
                        world.Keep(object->GetMember(name, context));
                    }
                } catch (const Exception&) {}
                continue;
            }
            Avm1Function* native = world.natives[in.Below(static_cast<uint32_t>(world.natives.size()))];
            const Avm1Value receiver = pick();
            std::vector<Avm1Value> arguments;
            const uint32_t count = in.Below(10);
            for (uint32_t i = 0; i < count; ++i) arguments.push_back(pick());
            try {
                const uint32_t how = in.Below(4);
                Avm1Value result;
                if (how == 0) {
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
