#include "avm1/Avm1BitmapDataArguments.h"

#include <algorithm>
#include <cmath>

#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Object.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using A = Avm1BitmapDataArguments;

int32_t A::Clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int32_t A::ReadBitmapDataArgument(const std::vector<Avm1Value>& arguments, std::size_t index, SurfacePtr& surface) {
    surface.reset();
    Avm1BitmapDataObject* bitmap = Avm1BitmapDataBuiltins::Resolve(G::ArgumentAt(arguments, index));
    if (bitmap == nullptr) return -2;
    if (bitmap->disposed || !bitmap->surface || bitmap->surface->disposed) return -3;
    surface = bitmap->surface;
    return 0;
}

bool A::ReadRectangle(Avm1Context* context, const Avm1Value& value, Types::RectInt& rect) {
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return false;
    for (const std::u16string& name : G::RectangleNames()) {
        if (!object->HasMember(name, context)) return false;
    }
    rect.x = Avm1Value::ToInt32(object->GetMember(u"x", context), context);
    rect.y = Avm1Value::ToInt32(object->GetMember(u"y", context), context);
    rect.width = Avm1Value::ToInt32(object->GetMember(u"width", context), context);
    rect.height = Avm1Value::ToInt32(object->GetMember(u"height", context), context);
    return true;
}

void A::ReadPointArgument(Avm1Context* context, const std::vector<Avm1Value>& arguments, std::size_t index, int32_t& x,
                          int32_t& y) {
    x = y = 0;
    Avm1Object* object = G::ArgumentAt(arguments, index).AsObject();
    if (object == nullptr) return;
    x = G::SaturateToInt32(std::trunc(G::NumberOf(context, object->GetMember(u"x", context))));
    y = G::SaturateToInt32(std::trunc(G::NumberOf(context, object->GetMember(u"y", context))));
}

void A::ReadPlainPoint(Avm1Context* context, const Avm1Value& value, int32_t& x, int32_t& y) {
    x = y = 0;
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return;
    x = Avm1Value::ToInt32(object->GetMember(u"x", context), context);
    y = Avm1Value::ToInt32(object->GetMember(u"y", context), context);
}

bool A::ReadOwnIntPoint(Avm1Context* context, Avm1Object* object, int32_t& x, int32_t& y) {
    if (object == nullptr) return false;
    Avm1Value vx, vy;
    if (!object->TryGetOwnValue(u"x", context, vx) || !object->TryGetOwnValue(u"y", context, vy)) return false;
    x = Avm1Value::ToInt32(vx, context);
    y = Avm1Value::ToInt32(vy, context);
    return true;
}

std::vector<uint32_t> A::ReadPaletteChannel(Avm1Context* context, const Avm1Value& value, int32_t shift) {
    std::vector<uint32_t> table(Avm1BitmapDataBuiltins::kPaletteEntries);
    Avm1Object* object = value.AsObject();
    for (int32_t i = 0; i < Avm1BitmapDataBuiltins::kPaletteEntries; ++i) {
        table[static_cast<std::size_t>(i)] =
            object != nullptr ? static_cast<uint32_t>(Avm1Value::ToInt32(
                                    object->GetMember(Avm1Value::IntegerToString(i), context), context))
                              : static_cast<uint32_t>(i) << shift;
    }
    return table;
}

Types::Matrix2D A::ReadMatrix(Avm1Context* context, Avm1Object* object) {
    Types::Matrix2D m;
    if (object == nullptr) return m;
    auto read = [&](const char16_t* name, float fallback) {
        const Avm1Value value = object->GetMember(name, context);
        return value.IsUndefined() ? fallback : static_cast<float>(G::NumberOf(context, value));
    };
    m.a = read(u"a", 1);
    m.b = read(u"b", 0);
    m.c = read(u"c", 0);
    m.d = read(u"d", 1);
    const float tx = read(u"tx", 0) * 20.0f, ty = read(u"ty", 0) * 20.0f;
    m.tx = std::isfinite(tx) ? tx : 0.0f;
    m.ty = std::isfinite(ty) ? ty : 0.0f;
    return m;
}

std::optional<Types::Rect> A::ReadClipRectangle(Avm1Context* context, Avm1Object* object) {
    if (object == nullptr) return std::nullopt;
    const double x = G::NumberOf(context, object->GetMember(u"x", context));
    const double y = G::NumberOf(context, object->GetMember(u"y", context));
    const double w = G::NumberOf(context, object->GetMember(u"width", context));
    const double h = G::NumberOf(context, object->GetMember(u"height", context));
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    return Types::Rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(std::max(w, 0.0)),
                       static_cast<float>(std::max(h, 0.0))};
}

int32_t A::ParseBlendMode(Avm1Context* context, const Avm1Value& value) {
    if (value.IsNumber() || value.Type == Avm1ValueType::Boolean) {
        const double n = value._number;
        if (!(n >= 0 && n <= 14) || n != std::trunc(n)) return 0;
        return static_cast<int32_t>(n);
    }
    if (!value.IsString()) return 0;
    static const char16_t* const kNames[15] = {u"normal",  nullptr,   u"layer",      u"multiply", u"screen",
                                               u"lighten", u"darken", u"difference", u"add",      u"subtract",
                                               u"invert",  u"alpha",  u"erase",      u"overlay",  u"hardlight"};
    const std::u16string& text = Avm1Value::AsString(value);
    for (int32_t i = 0; i < 15; ++i) {
        if (kNames[i] != nullptr && text == kNames[i]) return i;
    }
    (void)context;
    return 0;
}

bool A::ClipToSurface(const Display::SwfBitmapSurface& surface, const Types::RectInt& rect, Types::RectInt& clipped) {
    const int64_t left = std::max<int64_t>(rect.x, 0), top = std::max<int64_t>(rect.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.width, surface.width);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.height, surface.height);
    if (right <= left || bottom <= top) return false;
    clipped = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
               static_cast<int32_t>(bottom - top)};
    return true;
}

bool A::ClipCopy(const Display::SwfBitmapSurface& source, const Display::SwfBitmapSurface& dest,
                 const Types::RectInt& rect, int32_t dx, int32_t dy, Span& span) {
    int64_t sx = rect.x, sy = rect.y, w = rect.width, h = rect.height, tx = dx, ty = dy;
    if (w <= 0 || h <= 0) return false;
    auto clip = [](int64_t& s, int64_t& t, int64_t& size, int64_t sourceSize, int64_t destSize) {
        if (s < 0) {
            t -= s;
            size += s;
            s = 0;
        }
        if (t < 0) {
            s -= t;
            size += t;
            t = 0;
        }
        size = std::min({size, sourceSize - s, destSize - t});
    };
    clip(sx, tx, w, source.width, dest.width);
    clip(sy, ty, h, source.height, dest.height);
    if (w <= 0 || h <= 0) return false;
    span = {static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(tx),
            static_cast<int32_t>(ty), static_cast<int32_t>(w),  static_cast<int32_t>(h)};
    return true;
}

int32_t A::PixelDissolve(const SurfacePtr& dest, const SurfacePtr& source, const Types::RectInt& rect, int32_t dx,
                         int32_t dy, int32_t seed, int32_t numPixels, uint32_t fill) {
    Span span;
    if (!ClipCopy(*source, *dest, rect, dx, dy, span)) return seed;
    const uint64_t area = uint64_t(span.w) * uint64_t(span.h);
    const uint64_t count = std::min<uint64_t>(numPixels > 0 ? uint64_t(numPixels) : 0, area);
    std::vector<uint32_t> from = source->ReadRectToVector(span.sx, span.sy, span.w, span.h);
    std::vector<uint32_t> to = dest->ReadRectToVector(span.dx, span.dy, span.w, span.h);
    if (from.size() != area || to.size() != area) return seed;
    // A full-period linear congruential walk over the next power of two visits
    // every index once; the seed picks the starting point.
    uint64_t size = 1;
    while (size < area) size <<= 1;
    uint64_t index = static_cast<uint32_t>(seed) & (size - 1);
    const bool self = source == dest;
    uint64_t done = 0;
    for (uint64_t steps = 0; done < count && steps < size; ++steps) {
        index = (index * 5 + 1) & (size - 1);
        if (index >= area) continue;
        to[index] = self ? fill : from[index];
        ++done;
    }
    dest->SetVector(span.dx, span.dy, span.w, span.h, to);
    return static_cast<int32_t>(static_cast<uint32_t>(index) * 1103515245u + 12345u) & 0x7FFFFFFF;
}

uint32_t A::ReadArgb(Display::SwfBitmapSurface& surface, const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
    const uint32_t stored = pixels[std::size_t(x) + std::size_t(surface.height - 1 - y) * std::size_t(surface.width)];
    return surface.transparent ? Display::SwfBitmapSurface::StoredToArgbRoundTrip(stored)
                               : Display::SwfBitmapSurface::StoredToArgb(stored);
}

}  // namespace Veltrane::Avm1
