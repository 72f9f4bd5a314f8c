// Calls the display natives (MovieClip, clip creation, drawing, Color,
// Button) and the display accessors with random receivers and arguments on a
// small clip tree, then builds the meshes of every script drawing the way
// the renderer does. Script-level errors are expected; a crash, a sanitizer
// report or a hang is a finding.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1MovieClipDrawing.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1Value.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "rendering/meshes/SwfMeshBuilder.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfTimeline.h"
#include "tests/support/FuzzReader.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

using Testing::Reader;

const double Numbers[] = {0.0,
                          -0.0,
                          1,
                          -1,
                          2.5,
                          3,
                          5,
                          50,
                          100,
                          255,
                          256,
                          -16384,
                          -16385,
                          1048576,
                          2147483647.0,
                          -2147483648.0,
                          4294967296.0,
                          1e9,
                          -1e9,
                          1e300,
                          1.0 / 0.0,
                          -1.0 / 0.0,
                          0.0 / 0.0,
                          16711680,
                          0x1FF0000};
const char16_t* const Texts[] = {u"",        u"a",      u"b",         u"_root.b", u"box",   u"linear",  u"radial",
                                 u"reflect", u"repeat", u"linearRGB", u"intro",   u"+3",    u"a:intro", u"_parent",
                                 u"add",     u"layer",  u"none",      u"square",  u"miter", u"POST",    u"box"};
const char16_t* const Names[] = {u"length",     u"0",  u"1",  u"2",  u"x",  u"y",  u"width", u"height",
                                 u"matrixType", u"w",  u"h",  u"r",  u"a",  u"b",  u"c",     u"d",
                                 u"tx",         u"ty", u"ra", u"rb", u"aa", u"ab", u"target"};
const char16_t* const Properties[] = {u"blendMode", u"opaqueBackground", u"scrollRect",    u"scale9Grid",
                                      u"_lockroot", u"tabIndex",         u"cacheAsBitmap", u"_x",
                                      u"_xscale",   u"_rotation",        u"_alpha",        u"transform"};

struct World {
    std::vector<GcObject*> pinned;
    std::unique_ptr<Avm1GuardedCalls> guard;
    Avm1Context* context = nullptr;
    std::vector<Avm1Function*> natives;
    std::vector<Avm1Value> pool;
    std::vector<Display::MovieClip*> clips;

    template <class T>
    T* Pin(T* object) {
        GcHeap::Instance().Pin(object);
        pinned.push_back(object);
        return object;
    }
    void Keep(const Avm1Value& value) {
        if (Avm1Object* object = value.AsObject()) Pin(object);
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
    Display::MovieClip* NewClip(const std::u16string& name, int32_t depth, Display::DisplayObjectContainer* parent) {
        auto timeline = std::make_shared<Tags::SwfTimeline>();
        for (int i = 0; i < 5; ++i) timeline->Frames.push_back(std::make_shared<Tags::SwfFrame>());
        timeline->AddFrameLabel(u"intro", 2);
        auto* clip = Pin(GcNew<Display::MovieClip>());
        clip->timeline = timeline;
        clip->SetNameString(name);
        parent->PlaceChildAtDepth(clip, depth);
        clips.push_back(clip);
        return clip;
    }
    ~World() {
        for (GcObject* object : pinned) GcHeap::Instance().Unpin(object);
    }
};

// Creation without a movie runtime: empty clips at whatever depth the
// script asks, duplicates as empty clips that take the source's drawing.
class FuzzHost final : public Avm1DisplayHost {
public:
    explicit FuzzHost(World& world) : world_(world) {}
    Display::MovieClip* CreateEmptyClip(Display::MovieClip* parent, const std::u16string& name,
                                        int32_t depth) override {
        if (world_.clips.size() >= 64) return nullptr;
        return world_.NewClip(name, depth, parent);
    }
    Display::DisplayObject* DuplicateClip(Display::DisplayObject* source, const std::u16string& name, int32_t depth,
                                          Avm1Object*) override {
        Display::MovieClip* clip = source->AsMovieClip();
        if (clip == nullptr || source->parent == nullptr || world_.clips.size() >= 64) return nullptr;
        Display::MovieClip* copy = world_.NewClip(name, depth, source->parent);
        Avm1MovieClipDrawing::CloneGraphicsSurface(world_.context, clip, copy);
        return copy;
    }

private:
    World& world_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    {
        World world;
        const int version = 5 + static_cast<int>(in.Below(6));
        auto* stage = world.Pin(GcNew<Display::Stage>());
        Display::MovieClip* root = world.NewClip(u"root", 0, stage);
        root->isMovieRoot = 1;
        world.context = world.Pin(Avm1Context::Create(version, root));
        world.guard = std::make_unique<Avm1GuardedCalls>(world.context);
        world.context->interpreter = world.guard.get();
        world.context->stage = stage;
        world.context->playerVersion = in.Byte() < 128 ? 9 : 32;
        Avm1Context* context = world.context;
        Avm1DisplayBuiltins::FillInstallerSlots();
        Avm1RootInstaller::InstallAll(context);
        Avm1DisplayMembers::SetHost(context, std::make_shared<FuzzHost>(world));
        world.NewClip(u"a", 1, root);
        world.NewClip(u"b", 2, root);
        world.NewClip(u"c", 16384 + 3, world.clips[1]);
        world.CollectNatives(context->GetMovieClipPrototype());
        world.CollectNatives(context->GetButtonPrototype());
        Avm1Value color = context->GetGlobal()->GetMember(u"Color", context);
        world.CollectNatives(color.AsObject());
        if (color.AsObject() != nullptr)
            world.CollectNatives(color.AsObject()->GetMember(u"prototype", context).AsObject());
        if (world.natives.empty()) return 0;

        world.pool = {Avm1Value(), Avm1Value::Null(), Avm1Value::Boolean(true), Avm1Value::Boolean(false)};
        for (Display::MovieClip* clip : world.clips) world.Keep(Avm1Value::Object(context->WrapDisplayObject(clip)));
        for (double number : Numbers) world.pool.push_back(Avm1Value::Number(number));
        for (const char16_t* text : Texts) world.pool.push_back(Avm1Value::FromText(text));
        world.Keep(Avm1Value::Object(Avm1Object::Create()));
        for (int i = 0; i < 3; ++i) {
            Avm1Array* array = context->CreateArray(0);
            for (int k = 0; k <= i; ++k) array->Push(Avm1Value::Number(Numbers[(i * 7 + k) % 25]));
            world.Keep(Avm1Value::Object(array));
        }

        for (int step = 0; step < 64 && in.More(); ++step) {
            const uint32_t op = in.Below(10);
            try {
                if (op == 0) {
                    world.Keep(Avm1Value::Number(static_cast<double>(in.Int()) / static_cast<double>(1 + in.Below(8))));
                } else if (op == 1) {
                    Avm1Object* object = world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))].AsObject();
                    const Avm1Value value = world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))];
                    if (object != nullptr) object->PutMember(Names[in.Below(std::size(Names))], context, value);
                } else if (op == 2) {
                    Avm1Object* object = world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))].AsObject();
                    const Avm1Value value = world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))];
                    const char16_t* name = Properties[in.Below(std::size(Properties))];
                    if (object != nullptr) {
                        object->PutMember(name, context, value);
                        world.Keep(object->GetMember(name, context));
                    }
                } else {
                    Avm1Function* native = world.natives[in.Below(static_cast<uint32_t>(world.natives.size()))];
                    const Avm1Value receiver = world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))];
                    std::vector<Avm1Value> arguments;
                    const uint32_t count = in.Below(9);
                    for (uint32_t i = 0; i < count; ++i)
                        arguments.push_back(world.pool[in.Below(static_cast<uint32_t>(world.pool.size()))]);
                    world.Keep(native->InvokeAsScriptFrame(context, receiver, arguments));
                }
            } catch (const Exception&) {}
        }
        // The renderer's view of every drawing: bounds, then a dynamic mesh.
        for (Display::MovieClip* clip : world.clips) {
            (void)clip->GetBoundsRect();
            Avm1GraphicsSurface* surface = Avm1MovieClipDrawing::FindGraphicsSurface(clip);
            if (surface == nullptr) continue;
            auto mesh = Rendering::SwfMeshBuilder::Build(surface->Data(), nullptr, nullptr, nullptr, true, 2.0f, 1.0f,
                                                         1.0f, 0.0f, nullptr, false);
            (void)mesh;
        }
        Avm1RootInstaller::slots = Avm1InstallerSlots{};
    }
    GcHeap::Instance().CollectNow(false);
    return 0;
}
