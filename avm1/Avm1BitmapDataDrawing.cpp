// BitmapData drawing, filters, hit tests, comparison and bounds. Display
// objects are drawn through the context's draw hook (the renderer belongs to
// the movie runtime); temporary surfaces never exceed the receiver's size.
#include <algorithm>
#include <cmath>
#include <memory>

#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1BitmapDataArguments.h"
#include "avm1/Avm1BitmapDataFilters.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "base/Color32.h"
#include "display/DisplayObject.h"
#include "display/MovieClip.h"
#include "display/SwfBitmapSurface.h"
#include "display/TextFieldObject.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using B = Avm1BitmapDataBuiltins;
using A = Avm1BitmapDataArguments;
using Args = std::vector<Avm1Value>;
using Surface = Display::SwfBitmapSurface;
using SurfacePtr = std::shared_ptr<Surface>;

namespace {

SurfacePtr LiveReceiver(const Avm1Value& self) {
    Avm1BitmapDataObject* bitmap = B::Resolve(self);
    if (bitmap == nullptr || bitmap->disposed || !bitmap->surface || bitmap->surface->disposed) return nullptr;
    return bitmap->surface;
}

// Pixels outside the integer clip get their saved words back.
void RestoreOutside(Surface& surface, const std::vector<uint32_t>& saved, const Types::RectInt& clip) {
    std::vector<uint32_t>& pixels = surface.CpuPixels();
    if (pixels.size() != saved.size()) return;
    const int64_t left = clip.x, top = clip.y;
    const int64_t right = left + clip.width, bottom = top + clip.height;
    for (int32_t y = 0; y < surface.height; ++y) {
        for (int32_t x = 0; x < surface.width; ++x) {
            if (x >= left && x < right && y >= top && y < bottom) continue;
            const std::size_t index = std::size_t(x) + std::size_t(surface.height - 1 - y) * std::size_t(surface.width);
            pixels[index] = saved[index];
        }
    }
    surface.MarkCpuModified();
    ++surface.version;
}

Types::RectInt IntegerClip(const Types::Rect& clip) {
    auto saturate = [](double v) { return A::Clamp32(static_cast<int64_t>(std::clamp(v, -4.0e9, 4.0e9))); };
    return {saturate(std::floor(clip.x)), saturate(std::floor(clip.y)), saturate(std::ceil(clip.width)),
            saturate(std::ceil(clip.height))};
}

// What draw can draw: a movie clip or a text field, given by its script
// object or by a target path from the running script's clip.
Display::DisplayObject* DrawableOf(Avm1Context* c, const Avm1Value& value) {
    Display::DisplayObject* object = nullptr;
    if (value.IsObject()) {
        object = Avm1DisplayObjectWrapper::DisplayObjectOf(value.AsObject());
    } else if (value.IsString() && c != nullptr) {
        if (Avm1Value::StringLength(value) == 0) return nullptr;
        object = Avm1DisplayMembers::ResolveTarget(c, value, c->CurrentTargetClip());
    }
    if (object == nullptr) return nullptr;
    if (object->AsMovieClip() != nullptr || dynamic_cast<Display::TextFieldObject*>(object) != nullptr) return object;
    return nullptr;
}

Avm1Value Draw(Avm1Context* c, const Avm1Value& self, const Args& arguments) {
    Avm1Object* matrixObject = G::ArgumentAt(arguments, 1).AsObject();
    const Types::Matrix2D matrix = A::ReadMatrix(c, matrixObject);
    Avm1Object* transformObject = G::ArgumentAt(arguments, 2).AsObject();
    const Types::ColorTransform transform =
        transformObject != nullptr ? G::ReadColorTransformRecord(transformObject, c) : Types::ColorTransform{};
    const int32_t blend = arguments.size() >= 4 ? A::ParseBlendMode(c, arguments[3]) : 0;
    std::optional<Types::Rect> clip;
    if (arguments.size() >= 5) clip = A::ReadClipRectangle(c, arguments[4].AsObject());
    const bool smoothing = arguments.size() >= 6 && G::Truth(c, arguments[5]);

    SurfacePtr dest = LiveReceiver(self);
    if (!dest) return Avm1Value();
    const Avm1Value source = G::ArgumentAt(arguments, 0);
    if (Avm1BitmapDataObject* bitmap = B::Resolve(source)) {
        if (bitmap->disposed || !bitmap->surface || bitmap->surface->disposed) return Avm1Value::Number(-3);
        dest->DrawSurfaceAvm2(bitmap->surface, matrix, transform, blend, clip, smoothing);
        return Avm1Value::Number(0);
    }
    Display::DisplayObject* object = DrawableOf(c, source);
    if (object == nullptr) return Avm1Value::Number(-2);
    if (c == nullptr || !c->drawDisplayObject) return Avm1Value::Number(0);

    if (clip && (blend == 0 || blend == 2)) {
        // The drawing may apply the clip itself; then nothing is saved or restored.
        Surface::PostPendingDrawClip(IntegerClip(*clip));
        c->drawDisplayObject(object, dest, matrix, transform);
        Surface::WithdrawPendingDrawClip();
        if (Surface::DrawClipHonoured()) return Avm1Value::Number(0);
        if (dest->disposed) return Avm1Value::Number(0);
    }
    std::vector<uint32_t> saved;
    if (clip) saved = dest->CpuPixels();
    if (blend == 0 || blend == 2) {
        c->drawDisplayObject(object, dest, matrix, transform);
    } else if (blend == 11 || blend == 12) {
        auto layer = std::make_shared<Surface>(dest->width, dest->height, true, 0u);
        c->drawDisplayObject(object, layer, matrix, transform);
        dest->ApplyAlphaMaskAvm2(layer, blend == 12);
    } else {
        // The area the drawing can change, as the renderer knows it, else the
        // whole receiver; cut to the receiver, so a huge scale cannot make a huge layer.
        int64_t left = 0, top = 0, right = dest->width, bottom = dest->height;
        if (const std::optional<Types::RectInt> area =
                c->drawBounds ? c->drawBounds(object, dest->width, dest->height, matrix) : std::nullopt) {
            left = std::max<int64_t>(left, area->x);
            top = std::max<int64_t>(top, area->y);
            right = std::min<int64_t>(right, int64_t{area->x} + area->width);
            bottom = std::min<int64_t>(bottom, int64_t{area->y} + area->height);
        }
        if (right > left && bottom > top) {
            auto layer = std::make_shared<Surface>(static_cast<int32_t>(right - left),
                                                   static_cast<int32_t>(bottom - top), true, 0u);
            Types::Matrix2D moved = matrix;
            moved.tx -= static_cast<float>(left * 20);
            moved.ty -= static_cast<float>(top * 20);
            c->drawDisplayObject(object, layer, moved, transform);
            Types::Matrix2D place;
            place.tx = static_cast<float>(left * 20);
            place.ty = static_cast<float>(top * 20);
            dest->DrawSurfaceAvm2(layer, place, Types::ColorTransform{}, blend, std::nullopt, false);
        }
    }
    if (clip && !dest->disposed) RestoreOutside(*dest, saved, IntegerClip(*clip));
    return Avm1Value::Number(0);
}

uint32_t Argb(const Types::Color32& color) {
    return (uint32_t(color.a) << 24) | (uint32_t(color.r) << 16) | (uint32_t(color.g) << 8) | uint32_t(color.b);
}

// Said for objects that are no filter and for malformed matrices.
const char* const kFilterCopyWarning =
    "BitmapData.applyFilter with this filter copies the pixels unchanged; gradient/displacement filters need the "
    "display renderer path.";

// The filters worked here on the CPU, over the span of the source rectangle
// inside both bitmaps.
void ApplyLayerFilter(Surface& dest, Surface& source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                      int32_t dy, const Avm1FilterRecord& filter) {
    A::Span span;
    if (!A::ClipCopy(source, dest, Types::RectInt{sx, sy, w, h}, dx, dy, span)) return;
    if (filter.Type == Tags::SwfFilterType::GradientGlow)
        Avm1BitmapDataFilters::GradientGlow(dest, source, span, filter);
    else if (filter.Type == Tags::SwfFilterType::GradientBevel)
        Avm1BitmapDataFilters::GradientBevel(dest, source, span, filter);
    else
        Avm1BitmapDataFilters::DisplacementMap(dest, source, span, filter);
}

// Blur, colour matrix and convolution stay on the CPU; the others look as the
// renderer draws them on clips when the movie has a renderer.
bool DrawsThroughRenderer(Avm1Context* c, Tags::SwfFilterType type) {
    if (c == nullptr || !c->drawDisplayObject || !c->rendererDraws || !c->rendererDraws()) return false;
    switch (type) {
    case Tags::SwfFilterType::DropShadow:
    case Tags::SwfFilterType::Glow:
    case Tags::SwfFilterType::Bevel:
    case Tags::SwfFilterType::GradientGlow:
    case Tags::SwfFilterType::GradientBevel: return true;
    default: return type == kDisplacementMapFilter;
    }
}

Avm1Value ApplyFilter(Avm1Context* c, const Avm1Value& self, const Args& arguments) {
    // A disposed source is no source: its pixels are never read.
    Avm1BitmapDataObject* sourceBitmap = B::Resolve(G::ArgumentAt(arguments, 0));
    Avm1Object* rectObject = G::ArgumentAt(arguments, 1).AsObject();
    if (sourceBitmap == nullptr || rectObject == nullptr) return Avm1Value();
    auto member = [c](Avm1Object* object, const char16_t* name) {
        return G::TruncateToInt32(G::NumberOf(c, object->GetMember(name, c)));
    };
    const int32_t sx = member(rectObject, u"x"), sy = member(rectObject, u"y");
    const int32_t w = member(rectObject, u"width"), h = member(rectObject, u"height");
    int32_t dx = 0, dy = 0;
    if (Avm1Object* point = G::ArgumentAt(arguments, 2).AsObject()) {
        dx = member(point, u"x");
        dy = member(point, u"y");
    }
    // Script filters give their whole record (displacement maps included);
    // other objects go through the installed reader.
    Avm1FilterRecord filter;
    bool isFilter = false;
    const Avm1Value filterValue = G::ArgumentAt(arguments, 3);
    if (std::shared_ptr<const Avm1FilterRecord> record = Avm1FilterObjects::RecordOf(filterValue)) {
        filter = *record;
        isFilter = true;
    } else if (Avm1Object* filterObject = filterValue.AsObject(); filterObject != nullptr && B::readFilter) {
        isFilter = B::readFilter(filterObject, filter);
        if (!isFilter && filterObject->hasNativeDelegate != 0) {
            if (auto* delegate = dynamic_cast<Avm1Object*>(filterObject->nativeDelegate))
                isFilter = B::readFilter(delegate, filter);
        }
    }
    SurfacePtr dest = LiveReceiver(self);
    if (!dest || sourceBitmap->disposed || !sourceBitmap->surface || sourceBitmap->surface->disposed)
        return Avm1Value();
    const SurfacePtr& source = sourceBitmap->surface;
    bool copy = !isFilter;
    if (isFilter && DrawsThroughRenderer(c, filter.Type)) {
        dest->ApplyFilterThroughRenderer(source, sx, sy, w, h, dx, dy, std::make_shared<Avm1FilterRecord>(filter),
                                         c->drawDisplayObject);
    } else if (isFilter) {
        switch (filter.Type) {
        case Tags::SwfFilterType::Blur:
            dest->ApplyBlurFilter(source, sx, sy, w, h, dx, dy, filter.Passes, filter.BlurX, filter.BlurY);
            break;
        case Tags::SwfFilterType::Convolution:
            if (filter.MatrixX >= 1 && filter.MatrixY >= 1 &&
                static_cast<int64_t>(filter.Values.size()) >= int64_t{filter.MatrixX} * filter.MatrixY) {
                dest->ApplyConvolutionFilter(source, sx, sy, w, h, dx, dy, filter.Values, filter.Divisor, filter.Bias,
                                             filter.MatrixX, filter.MatrixY, filter.PreserveAlpha, filter.Clamp);
            } else {
                copy = true;
            }
            break;
        case Tags::SwfFilterType::ColorMatrix:
            if (filter.Values.size() >= 20) {
                dest->ApplyColorMatrixFilter(source, sx, sy, w, h, dx, dy, filter.Values);
            } else {
                copy = true;
            }
            break;
        case Tags::SwfFilterType::DropShadow:
            dest->ApplyDropShadowFilter(source, sx, sy, w, h, dx, dy, Argb(filter.Color), filter.BlurX, filter.BlurY,
                                        filter.Distance, filter.Angle * 57.29578f, filter.Strength, filter.Inner,
                                        filter.Knockout, !filter.CompositeSource);
            break;
        case Tags::SwfFilterType::Glow:
            dest->ApplyGlowFilter(source, sx, sy, w, h, dx, dy, Argb(filter.Color), filter.BlurX, filter.BlurY,
                                  filter.Strength, filter.Inner, filter.Knockout);
            break;
        case Tags::SwfFilterType::Bevel:
            dest->ApplyBevelFilter(source, sx, sy, w, h, dx, dy, Argb(filter.HighlightColor), filter.BlurX,
                                   filter.BlurY, filter.Distance, filter.Angle * 57.29578f, filter.Strength,
                                   Argb(filter.Color), filter.Knockout);
            break;
        case Tags::SwfFilterType::GradientGlow:
        case Tags::SwfFilterType::GradientBevel: ApplyLayerFilter(*dest, *source, sx, sy, w, h, dx, dy, filter); break;
        default:
            // Displacement maps are the player's own kind, outside the SWF numbering.
            if (filter.Type == kDisplacementMapFilter)
                ApplyLayerFilter(*dest, *source, sx, sy, w, h, dx, dy, filter);
            else
                copy = true;
            break;
        }
    }
    if (copy) {
        if (c != nullptr && c->warn) c->warn("Avm1", kFilterCopyWarning);
        A::Span span;
        if (A::ClipCopy(*source, *dest, Types::RectInt{sx, sy, w, h}, dx, dy, span))
            dest->CopyRect(source, span.sx, span.sy, span.w, span.h, span.dx, span.dy);
    }
    return Avm1Value();
}

int32_t ClampByte(int32_t value) { return std::clamp(value, 0, 255); }

Avm1Value HitTest(Avm1Context* c, const Avm1Value& self, const Args& arguments) {
    if (arguments.size() < 3) return Avm1Value::Number(-1);
    int32_t fx = 0, fy = 0;
    if (!A::ReadOwnIntPoint(c, arguments[0].AsObject(), fx, fy)) return Avm1Value::Number(-2);
    const int32_t firstThreshold = ClampByte(Avm1Value::ToInt32(arguments[1], c));
    Avm1Object* second = arguments[2].AsObject();
    if (second == nullptr) return Avm1Value::Number(-3);

    if (Avm1BitmapDataObject* other = B::Resolve(arguments[2])) {
        if (other->disposed || !other->surface) return Avm1Value::Number(-3);
        int32_t sx = 0, sy = 0, secondThreshold = 1;
        if (!A::ReadOwnIntPoint(c, G::ArgumentAt(arguments, 3).AsObject(), sx, sy)) {
            if (arguments.size() > 3) return Avm1Value::Number(-4);
            sx = sy = 0;
        } else if (arguments.size() >= 5) {
            secondThreshold = ClampByte(Avm1Value::ToInt32(arguments[4], c));
        }
        SurfacePtr mine = LiveReceiver(self);
        const SurfacePtr theirs = other->surface;
        if (!mine || theirs->disposed) return Avm1Value::Number(-1);
        // The overlap of the two placed bitmaps, in 64 bits.
        const int64_t left = std::max<int64_t>(fx, sx), top = std::max<int64_t>(fy, sy);
        const int64_t right = std::min<int64_t>(int64_t{fx} + mine->width, int64_t{sx} + theirs->width);
        const int64_t bottom = std::min<int64_t>(int64_t{fy} + mine->height, int64_t{sy} + theirs->height);
        const std::vector<uint32_t>& a = mine->CpuPixels();
        const std::vector<uint32_t>& b = theirs->CpuPixels();
        for (int64_t y = top; y < bottom; ++y) {
            for (int64_t x = left; x < right; ++x) {
                const uint32_t pa = A::ReadArgb(*mine, a, int32_t(x - fx), int32_t(y - fy));
                const uint32_t pb = A::ReadArgb(*theirs, b, int32_t(x - sx), int32_t(y - sy));
                const bool passA = !mine->transparent || int32_t(pa >> 24) >= std::max(firstThreshold, 1);
                const bool passB = !theirs->transparent || int32_t(pb >> 24) >= std::max(secondThreshold, 1);
                if (passA && passB) return Avm1Value::Boolean(true);
            }
        }
        return Avm1Value::Boolean(false);
    }

    int32_t px = 0, py = 0;
    if (!A::ReadOwnIntPoint(c, second, px, py)) return Avm1Value::Number(-3);
    Avm1Value width, height;
    const bool hasWidth = second->TryGetOwnValue(u"width", c, width);
    const bool hasHeight = second->TryGetOwnValue(u"height", c, height);
    if (hasWidth != hasHeight) return Avm1Value::Number(-3);
    SurfacePtr mine = LiveReceiver(self);
    if (!mine) return Avm1Value::Number(-1);
    const int32_t threshold = std::max(firstThreshold, 1);
    auto passes = [&](const std::vector<uint32_t>& pixels, int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= mine->width || y >= mine->height) return false;
        if (!mine->transparent) return true;
        return int32_t(A::ReadArgb(*mine, pixels, int32_t(x), int32_t(y)) >> 24) >= threshold;
    };
    const std::vector<uint32_t>& pixels = mine->CpuPixels();
    if (!hasWidth) return Avm1Value::Boolean(passes(pixels, int64_t{px} - fx, int64_t{py} - fy));
    const int64_t w = Avm1Value::ToInt32(width, c), h = Avm1Value::ToInt32(height, c);
    const int64_t left = std::max<int64_t>(int64_t{px} - fx, 0), top = std::max<int64_t>(int64_t{py} - fy, 0);
    const int64_t right = std::min<int64_t>(int64_t{px} - fx + w, mine->width);
    const int64_t bottom = std::min<int64_t>(int64_t{py} - fy + h, mine->height);
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            if (passes(pixels, x, y)) return Avm1Value::Boolean(true);
        }
    }
    return Avm1Value::Boolean(false);
}

Avm1Value Compare(Avm1Context*, const Avm1Value& self, const Args& arguments, Avm1Object* bitmapPrototype) {
    SurfacePtr mine = LiveReceiver(self);
    if (!mine || arguments.empty()) return Avm1Value::Number(-1);
    Avm1BitmapDataObject* other = B::Resolve(arguments[0]);
    if (other == nullptr || other->disposed || !other->surface || other->surface->disposed)
        return Avm1Value::Number(-2);
    const SurfacePtr theirs = other->surface;
    if (theirs->width != mine->width) return Avm1Value::Number(-3);
    if (theirs->height != mine->height) return Avm1Value::Number(-4);
    const std::vector<uint32_t>& a = mine->CpuPixels();
    const std::vector<uint32_t>& b = theirs->CpuPixels();
    std::vector<uint32_t> difference;
    bool differs = false;
    for (int32_t y = 0; y < mine->height; ++y) {
        for (int32_t x = 0; x < mine->width; ++x) {
            const uint32_t p = A::ReadArgb(*mine, a, x, y), q = A::ReadArgb(*theirs, b, x, y);
            if (p == q) continue;
            if (!differs) difference.assign(std::size_t(mine->width) * std::size_t(mine->height), 0u);
            differs = true;
            uint32_t word;
            if ((p & 0xFFFFFFu) != (q & 0xFFFFFFu)) {
                word = 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8)
                    word |= ((((p >> shift) & 0xFFu) - ((q >> shift) & 0xFFu)) & 0xFFu) << shift;
            } else {
                word = 0x00FFFFFFu | ((((p >> 24) - (q >> 24)) & 0xFFu) << 24);
            }
            difference[std::size_t(y) * std::size_t(mine->width) + std::size_t(x)] = word;
        }
    }
    if (!differs) return Avm1Value::Number(0);
    auto result = std::make_shared<Surface>(mine->width, mine->height, true, 0u);
    result->SetVector(0, 0, mine->width, mine->height, difference);
    Avm1Object* prototype = self.AsObject() != nullptr ? self.AsObject()->prototype : nullptr;
    if (prototype == nullptr) prototype = bitmapPrototype;
    return Avm1Value::Object(Avm1BitmapDataObject::Create(std::move(result), prototype));
}

Avm1Object* RectangleResult(Avm1Context* c, Avm1Object* rectanglePrototype) {
    Avm1Object* made = Avm1Object::Create();
    made->SetPrototype(rectanglePrototype != nullptr ? rectanglePrototype : c->GetObjectPrototype());
    return made;
}

}  // namespace

void B::InstallQueryMembers(Avm1Context* context, Avm1Object* proto, Avm1Object* rectanglePrototype) {
    AddBitmapMethod(proto, u"draw", &Draw, context);
    AddBitmapMethod(proto, u"applyFilter", &ApplyFilter, context);
    AddBitmapMethod(proto, u"hitTest", &HitTest, context);
    AddBitmapMethod(
        proto, u"compare",
        [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            return Compare(c, self, arguments, proto);
        },
        context);
    G::RetainForMethod(proto, u"compare", proto, context);
    G::RetainForMethod(proto, u"compare", rectanglePrototype, context);
    AddBitmapMethod(
        proto, u"getColorBoundsRect",
        [rectanglePrototype](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 2) return Avm1Value::Number(-1);
            uint32_t mask = static_cast<uint32_t>(Avm1Value::ToInt32(arguments[0], c));
            uint32_t color = static_cast<uint32_t>(Avm1Value::ToInt32(arguments[1], c));
            const bool findColor = arguments.size() < 3 || G::Truth(c, arguments[2]);
            SurfacePtr surface = LiveReceiver(self);
            if (!surface) return Avm1Value::Number(-1);
            if (surface->transparent) {
                color = Surface::Premultiply(color);
            } else {
                mask |= 0xFF000000u;
                color |= 0xFF000000u;
            }
            Types::RectInt found{};
            const bool any = surface->GetColorBoundsRect(true, mask, color, findColor, found);
            if (!any || (found.x == 0 && found.y == 0 && found.width == 1 && found.height == 1)) found = {};
            Avm1Object* made = RectangleResult(c, rectanglePrototype);
            G::SetRectangleFields(made, found.x, found.y, found.width, found.height);
            return Avm1Value::Object(made);
        },
        context);
    G::RetainForMethod(proto, u"getColorBoundsRect", rectanglePrototype, context);
    AddBitmapMethod(
        proto, u"generateFilterRect",
        [rectanglePrototype](Avm1Context* c, const Avm1Value&, const Args& arguments) {
            Avm1Object* source = G::ArgumentAt(arguments, 0).AsObject();
            if (source == nullptr) return Avm1Value();
            Avm1Object* made = RectangleResult(c, rectanglePrototype);
            for (const std::u16string& name : G::RectangleNames())
                G::AssignNumber(made, name, G::NumberOf(c, source->GetMember(name, c)));
            return Avm1Value::Object(made);
        },
        context);
    G::RetainForMethod(proto, u"generateFilterRect", rectanglePrototype, context);
}

}  // namespace Veltrane::Avm1
