#include "avm1/Avm1BitmapData.h"

#include <cmath>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "base/GcHeap.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using B = Avm1BitmapDataBuiltins;
using Args = std::vector<Avm1Value>;

Avm1BitmapDataObject* Avm1BitmapDataObject::Create(std::shared_ptr<Display::SwfBitmapSurface> surface,
                                                   Avm1Object* prototype) {
    return GcNew<Avm1BitmapDataObject>(std::move(surface), prototype);
}

Avm1BitmapDataObject::Avm1BitmapDataObject(std::shared_ptr<Display::SwfBitmapSurface> pixels, Avm1Object* prototype)
    : surface(std::move(pixels)) {
    SetPrototype(prototype);
}

Avm1BitmapDataObject::~Avm1BitmapDataObject() = default;

Avm1BitmapDataObject* B::Resolve(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return nullptr;
    if (auto* bitmap = dynamic_cast<Avm1BitmapDataObject*>(object)) return bitmap;
    if (object->hasNativeDelegate != 0) return dynamic_cast<Avm1BitmapDataObject*>(object->nativeDelegate);
    return nullptr;
}

std::shared_ptr<Display::SwfBitmapSurface> B::SurfaceOf(const Avm1Value& value) {
    Avm1BitmapDataObject* bitmap = Resolve(value);
    if (bitmap == nullptr || bitmap->disposed) return nullptr;
    return bitmap->surface;
}

void B::AddBitmapMethod(Avm1Object* prototype, const std::u16string& name, Avm1NativeMethod native,
                        Avm1Context* context) {
    G::AddMethod(
        prototype, name,
        [native = std::move(native)](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1BitmapDataObject* bitmap = Resolve(self);
            if (bitmap == nullptr || bitmap->disposed || !bitmap->surface) return Avm1Value::Number(-1);
            return native(c, self, arguments);
        },
        context);
}

namespace {

int32_t SizeArgument(Avm1Context* context, const Avm1Value& value) {
    return G::TruncateToInt32(G::NumberOf(context, value));
}

Avm1Value MakeBitmap(Avm1Context* context, const Args& arguments, Avm1Object* prototype) {
    const int32_t width = SizeArgument(context, G::ArgumentAt(arguments, 0));
    const int32_t height = SizeArgument(context, G::ArgumentAt(arguments, 1));
    if (width <= 0 || height <= 0) return Avm1Value();
    const int32_t version = context != nullptr ? context->RunningSwfVersion() : 8;
    if (version < 10) {
        if (width > B::kMaxSideBelow10 || height > B::kMaxSideBelow10) return Avm1Value();
    } else if (width > B::kMaxSide || height > B::kMaxSide || int64_t{width} * height >= B::kMaxPixels) {
        return Avm1Value();
    }
    const bool transparent = arguments.size() < 3 || G::Truth(context, arguments[2]);
    const uint32_t fill =
        arguments.size() < 4 ? 0xFFFFFFFFu : static_cast<uint32_t>(Avm1Value::ToInt32(arguments[3], context));
    auto surface = std::make_shared<Display::SwfBitmapSurface>(width, height, transparent, fill);
    return Avm1Value::Object(Avm1BitmapDataObject::Create(std::move(surface), prototype));
}

void DefineBitmapGetter(Avm1Object* prototype, const std::u16string& name,
                        std::function<Avm1Value(Avm1BitmapDataObject*)> getter, Avm1Context* context) {
    prototype->DefineNativeAccessor(
        name,
        [getter = std::move(getter)](Avm1Object* self) {
            Avm1BitmapDataObject* bitmap = B::Resolve(Avm1Value::Object(self));
            if (bitmap == nullptr || bitmap->disposed) return Avm1Value::Number(-1);
            return getter(bitmap);
        },
        [](Avm1Object*, const Avm1Value&) {}, context);
    prototype->SetMemberFlags(name, DontEnum, 0, context);
}

// A negative coordinate goes to the surface as -1 (outside).
int32_t Coordinate(Avm1Context* context, const Avm1Value& value) {
    const int32_t n = Avm1Value::ToInt32(value, context);
    return n < 0 ? -1 : n;
}

}  // namespace

void B::InstallPixelMembers(Avm1Context* context, Avm1Object* proto, Avm1Object* rectanglePrototype) {
    AddBitmapMethod(
        proto, u"dispose",
        [](Avm1Context*, const Avm1Value& self, const Args&) {
            Avm1BitmapDataObject* bitmap = Resolve(self);
            bitmap->disposed = true;
            bitmap->surface->disposed = true;
            bitmap->surface->Dispose();
            return Avm1Value();
        },
        context);
    DefineBitmapGetter(
        proto, u"width", [](Avm1BitmapDataObject* b) { return Avm1Value::Number(b->surface ? b->surface->width : 0); },
        context);
    DefineBitmapGetter(
        proto, u"height",
        [](Avm1BitmapDataObject* b) { return Avm1Value::Number(b->surface ? b->surface->height : 0); }, context);
    DefineBitmapGetter(
        proto, u"transparent",
        [](Avm1BitmapDataObject* b) { return Avm1Value::Boolean(b->surface && b->surface->transparent); }, context);
    DefineBitmapGetter(
        proto, u"rectangle",
        [context](Avm1BitmapDataObject* b) {
            Avm1Function* rectangle = G::FindFlashClass(context, u"geom", u"Rectangle");
            if (rectangle == nullptr) return Avm1Value::Number(-1);
            const double w = b->surface ? b->surface->width : 0, h = b->surface ? b->surface->height : 0;
            return rectangle->Construct(
                context, {Avm1Value::Number(0), Avm1Value::Number(0), Avm1Value::Number(w), Avm1Value::Number(h)});
        },
        context);
    AddBitmapMethod(
        proto, u"getPixel",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 2) return Avm1Value::Number(-1);
            const int32_t x = Coordinate(c, arguments[0]);
            const int32_t y = Coordinate(c, arguments[1]);
            return Avm1Value::Number(Resolve(self)->surface->GetPixel32(x, y) & 0xFFFFFFu);
        },
        context);
    AddBitmapMethod(
        proto, u"getPixel32",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 2) return Avm1Value::Number(-1);
            const int32_t x = Coordinate(c, arguments[0]);
            const int32_t y = Coordinate(c, arguments[1]);
            return Avm1Value::Number(static_cast<int32_t>(Resolve(self)->surface->GetPixel32(x, y)));
        },
        context);
    AddBitmapMethod(
        proto, u"setPixel",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 3) return Avm1Value::Number(-1);
            const int32_t x = Coordinate(c, arguments[0]);
            const int32_t y = Coordinate(c, arguments[1]);
            const uint32_t color = static_cast<uint32_t>(Avm1Value::ToInt32(arguments[2], c));
            Resolve(self)->surface->SetPixel(x, y, color);
            return Avm1Value::Number(0);
        },
        context);
    AddBitmapMethod(
        proto, u"setPixel32",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 3) return Avm1Value::Number(-1);
            const int32_t x = Coordinate(c, arguments[0]);
            const int32_t y = Coordinate(c, arguments[1]);
            const uint32_t color = static_cast<uint32_t>(Avm1Value::ToInt32(arguments[2], c));
            Resolve(self)->surface->SetPixel32(x, y, color);
            return Avm1Value::Number(0);
        },
        context);
    (void)rectanglePrototype;
}

void B::Install(Avm1Context* context) {
    Avm1Object* proto = Avm1Object::Create();
    proto->SetPrototype(context->GetObjectPrototype());
    Avm1Object* rectanglePrototype = nullptr;
    if (Avm1Function* rectangle = G::FindFlashClass(context, u"geom", u"Rectangle")) {
        Avm1Value value;
        if (rectangle->TryGetOwnValue(u"prototype", context, value)) rectanglePrototype = value.AsObject();
    }

    InstallPixelMembers(context, proto, rectanglePrototype);
    InstallOperationMembers(context, proto);
    InstallQueryMembers(context, proto, rectanglePrototype);

    Avm1Function* bitmapData = Avm1Function::CreateNative(
        true,
        [proto](Avm1Context* c, const Avm1Value&, const Args& arguments) { return MakeBitmap(c, arguments, proto); });
    bitmapData->name = u"BitmapData";
    if (context->GetFunctionPrototype() != nullptr) bitmapData->SetPrototype(context->GetFunctionPrototype());
    bitmapData->nativeReferences.push_back(proto);
    if (rectanglePrototype != nullptr) bitmapData->nativeReferences.push_back(rectanglePrototype);
    bitmapData->builtinPrototype = proto;
    bitmapData->SetMember(u"prototype", Avm1Value::Object(proto), context);
    // The hooks reach the function through its own native body (no capture of the function itself).
    bitmapData->nativeConstructor = [proto](Avm1Context* c, const Avm1Value&, const Args& arguments) {
        return MakeBitmap(c, arguments, proto);
    };
    bitmapData->superCallNative = [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
        const Avm1Value made = MakeBitmap(c, arguments, proto);
        Avm1Object* object = self.AsObject();
        if (object == nullptr) return made;
        auto* bitmap = dynamic_cast<Avm1BitmapDataObject*>(made.AsObject());
        if (bitmap == nullptr) return Avm1Value();
        object->SetNativeDelegate(bitmap);
        return self;
    };
    const std::pair<const char16_t*, double> channels[] = {
        {u"RED_CHANNEL", 1}, {u"GREEN_CHANNEL", 2}, {u"BLUE_CHANNEL", 4}, {u"ALPHA_CHANNEL", 8}};
    for (const auto& [name, value] : channels) bitmapData->SetMember(name, Avm1Value::Number(value), context);
    G::AddMethod(
        bitmapData, u"loadBitmap",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* holder = self.AsObject();
            if (holder == nullptr || holder->IsMovieClip()) return Avm1Value();
            const std::u16string id = G::TextOf(c, G::ArgumentAt(arguments, 0));
            std::shared_ptr<Display::SwfBitmapSurface> surface;
            if (c != nullptr && c->loadBitmapSurface) surface = c->loadBitmapSurface(id);
            if (!surface) return Avm1Value::Null();
            Avm1Object* prototype = holder->GetMember(u"prototype", c).AsObject();
            return Avm1Value::Object(Avm1BitmapDataObject::Create(std::move(surface), prototype));
        },
        context);

    Avm1Object* flash = G::GetOrCreatePackage(context, u"flash");
    Avm1Object* display = G::GetOrCreateChildObject(flash, u"display", context);
    display->SetMember(u"BitmapData", Avm1Value::Object(bitmapData), context);
    InstallServices(context);
}

void B::InstallServices(Avm1Context* context) {
    // attachBitmap and beginBitmapFill take live bitmaps only.
    Avm1DisplayState& state = Avm1DisplayMembers::StateOf(context);
    state.bitmapSurfaceOf = [](const Avm1Value& value) { return SurfaceOf(value); };
    state.bitmapIdOf = [](Avm1Context* c, const Avm1Value& value) -> uint16_t {
        std::shared_ptr<Display::SwfBitmapSurface> surface = SurfaceOf(value);
        if (!surface || c == nullptr || !c->registerFillBitmap) return 0;
        return c->registerFillBitmap(surface);
    };
    // The filter classes: a DisplacementMapFilter's map and its read-back object.
    Avm1FilterObjects::bitmapSurfaceOf = [](Avm1Object* object) -> std::shared_ptr<Display::SwfBitmapSurface> {
        auto* bitmap = dynamic_cast<Avm1BitmapDataObject*>(object);
        if (bitmap == nullptr || bitmap->disposed || !bitmap->surface || bitmap->surface->disposed) return nullptr;
        return bitmap->surface;
    };
    Avm1FilterObjects::makeBitmapObject = [](Avm1Context*, const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                                             Avm1Object* prototype) -> Avm1Object* {
        return Avm1BitmapDataObject::Create(surface, prototype);
    };
}

}  // namespace Veltrane::Avm1
