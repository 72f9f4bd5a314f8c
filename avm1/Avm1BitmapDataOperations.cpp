// BitmapData fills, copies, channel operations and noise. The pixel work is
// the surface's; the natives turn script arguments into its parameters.
// Rectangles are clipped in 64-bit arithmetic before any loop runs.
#include <algorithm>
#include <cmath>

#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1BitmapDataArguments.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using B = Avm1BitmapDataBuiltins;
using A = Avm1BitmapDataArguments;
using Args = std::vector<Avm1Value>;
using SurfacePtr = std::shared_ptr<Display::SwfBitmapSurface>;

namespace {

// Script code run while the arguments were read (valueOf, getters) may have
// disposed a bitmap: the surface is taken only now and refused when gone.
SurfacePtr Receiver(const Avm1Value& self) {
    Avm1BitmapDataObject* bitmap = B::Resolve(self);
    if (bitmap == nullptr || bitmap->disposed || !bitmap->surface || bitmap->surface->disposed) return nullptr;
    return bitmap->surface;
}

bool Gone(const SurfacePtr& surface) { return !surface || surface->disposed; }

// copyChannel: the channel's shift in an ARGB word; -1 for anything but one channel bit.
int32_t ChannelShift(int32_t channel) {
    switch (channel) {
    case 1: return 16;
    case 2: return 8;
    case 4: return 0;
    case 8: return 24;
    default: return -1;
    }
}

// Copy-shaped operations: source, rectangle (argument 1) and destination point (argument 2).
struct CopyArguments {
    SurfacePtr source;
    Types::RectInt rect;
    int32_t dx = 0, dy = 0;
    int32_t status = 0;
};

CopyArguments ReadCopyArguments(Avm1Context* c, const Args& arguments, bool saturatedPoint) {
    CopyArguments result;
    result.status = A::ReadBitmapDataArgument(arguments, 0, result.source);
    if (result.status != 0) return result;
    if (!A::ReadRectangle(c, G::ArgumentAt(arguments, 1), result.rect)) {
        result.status = -4;
        return result;
    }
    if (saturatedPoint) {
        A::ReadPointArgument(c, arguments, 2, result.dx, result.dy);
    } else {
        A::ReadPlainPoint(c, G::ArgumentAt(arguments, 2), result.dx, result.dy);
    }
    return result;
}

// Reads the source rectangle's words, maps each, writes them at the destination (both clipped).
template <class Map>
void MapPixels(const SurfacePtr& dest, const CopyArguments& copy, Map&& map) {
    if (Gone(dest) || Gone(copy.source)) return;
    A::Span span;
    if (!A::ClipCopy(*copy.source, *dest, copy.rect, copy.dx, copy.dy, span)) return;
    std::vector<uint32_t> from = copy.source->ReadRectToVector(span.sx, span.sy, span.w, span.h);
    std::vector<uint32_t> to = dest->ReadRectToVector(span.dx, span.dy, span.w, span.h);
    if (from.size() != to.size()) return;
    for (std::size_t i = 0; i < from.size(); ++i) to[i] = map(from[i], to[i]);
    dest->SetVector(span.dx, span.dy, span.w, span.h, to);
}

}  // namespace

int32_t B::PerlinOctaveLimit(int32_t width, int32_t height) {
    const int64_t area = std::max<int64_t>(1, int64_t{width} * height);
    return static_cast<int32_t>(
        std::clamp<int64_t>(kPerlinWorkBudget / area, 1, Display::SwfBitmapSurface::MaxPerlinOctaves));
}

void B::InstallOperationMembers(Avm1Context* context, Avm1Object* proto) {
    AddBitmapMethod(
        proto, u"fillRect",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 2) return Avm1Value::Number(-1);
            Types::RectInt rect;
            if (!A::ReadRectangle(c, arguments[0], rect)) return Avm1Value::Number(-1);
            const uint32_t color = static_cast<uint32_t>(Avm1Value::ToInt32(arguments[1], c));
            SurfacePtr surface = Receiver(self);
            if (!surface) return Avm1Value::Number(-1);
            Types::RectInt clipped;
            if (A::ClipToSurface(*surface, rect, clipped))
                surface->FillRect(clipped.x, clipped.y, clipped.width, clipped.height, color);
            return Avm1Value::Number(0);
        },
        context);
    AddBitmapMethod(
        proto, u"copyPixels",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 3) return Avm1Value::Number(-1);
            const CopyArguments copy = ReadCopyArguments(c, arguments, true);
            if (copy.status != 0) return Avm1Value::Number(copy.status);
            const bool mergeAlpha = arguments.size() >= 6 && G::Truth(c, arguments[5]);
            SurfacePtr alpha;
            int32_t ax = 0, ay = 0;
            if (arguments.size() >= 5 && A::ReadBitmapDataArgument(arguments, 3, alpha) == 0) {
                A::ReadPointArgument(c, arguments, 4, ax, ay);
            } else {
                alpha.reset();
            }
            SurfacePtr dest = Receiver(self);
            if (!dest) return Avm1Value::Number(-1);
            if (Gone(copy.source)) return Avm1Value::Number(-3);
            if (Gone(alpha)) alpha.reset();
            A::Span span;
            if (A::ClipCopy(*copy.source, *dest, copy.rect, copy.dx, copy.dy, span)) {
                // The alpha point moves with the clipped source corner.
                const int64_t ox = int64_t{ax} + (int64_t{span.sx} - copy.rect.x);
                const int64_t oy = int64_t{ay} + (int64_t{span.sy} - copy.rect.y);
                dest->CopyPixels(copy.source, span.sx, span.sy, span.w, span.h, span.dx, span.dy, alpha, A::Clamp32(ox),
                                 A::Clamp32(oy), mergeAlpha);
            }
            return Avm1Value::Number(0);
        },
        context);
    AddBitmapMethod(
        proto, u"clone",
        [](Avm1Context*, const Avm1Value& self, const Args&) {
            Avm1BitmapDataObject* bitmap = Resolve(self);
            if (!bitmap->surface) return Avm1Value();
            Avm1Object* prototype = self.AsObject()->prototype;
            return Avm1Value::Object(Avm1BitmapDataObject::Create(bitmap->surface->Clone(), prototype));
        },
        context);
    AddBitmapMethod(
        proto, u"floodFill",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 3) return Avm1Value::Number(-1);
            const int32_t x = Avm1Value::ToInt32(arguments[0], c);
            const int32_t y = Avm1Value::ToInt32(arguments[1], c);
            const uint32_t color = static_cast<uint32_t>(Avm1Value::ToInt32(arguments[2], c));
            SurfacePtr surface = Receiver(self);
            if (!surface) return Avm1Value::Number(-1);
            const uint32_t compare = surface->transparent ? Display::SwfBitmapSurface::StoredToArgbRoundTrip(
                                                                Display::SwfBitmapSurface::ArgbToStored(color, true))
                                                          : (color | 0xFF000000u);
            if (x < 0 || y < 0 || x >= surface->width || y >= surface->height) return Avm1Value::Number(0);
            if (surface->GetPixel32(x, y) == compare) return Avm1Value::Number(0);
            surface->FloodFill(x, y, color);
            return Avm1Value::Number(1);
        },
        context);
    AddBitmapMethod(
        proto, u"scroll",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 2) return Avm1Value::Number(-1);
            SurfacePtr surface = Receiver(self);
            if (!surface) return Avm1Value::Number(-1);
            // Offsets past a whole side leave the picture as it is; clamping keeps them from overflowing.
            const int32_t x = std::clamp(Avm1Value::ToInt32(arguments[0], c), -surface->width, surface->width);
            const int32_t y = std::clamp(Avm1Value::ToInt32(arguments[1], c), -surface->height, surface->height);
            surface->Scroll(x, y);
            return Avm1Value::Number(0);
        },
        context);
    AddBitmapMethod(
        proto, u"colorTransform",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 2) return Avm1Value::Number(-1);
            Types::RectInt rect;
            if (!A::ReadRectangle(c, arguments[0], rect)) return Avm1Value::Number(-2);
            Avm1Object* transform = arguments[1].AsObject();
            if (!G::HasChannelStore(transform)) return Avm1Value::Number(-3);
            static const char16_t* const kNames[8] = {u"redMultiplier",   u"greenMultiplier", u"blueMultiplier",
                                                      u"alphaMultiplier", u"redOffset",       u"greenOffset",
                                                      u"blueOffset",      u"alphaOffset"};
            float v[8];
            for (int i = 0; i < 8; ++i) {
                const Avm1Value value = transform->GetMember(kNames[i], c);
                double number = std::nan("");
                if (!value.IsUndefined() && !value.IsNull()) number = G::NumberOf(c, value);
                if (std::isnan(number)) number = i < 4 ? 1.0 : 0.0;
                v[i] = static_cast<float>(number);
            }
            if (Display::SwfBitmapSurface::ColorTransformSkipTest(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
                return Avm1Value::Number(-1);
            const int64_t left = std::max<int64_t>(rect.x, 0), top = std::max<int64_t>(rect.y, 0);
            const int64_t right = int64_t{rect.x} + rect.width, bottom = int64_t{rect.y} + rect.height;
            Types::RectInt moved{A::Clamp32(left), A::Clamp32(top), A::Clamp32(right - left), A::Clamp32(bottom - top)};
            SurfacePtr surface = Receiver(self);
            if (!surface) return Avm1Value::Number(-1);
            Types::RectInt clipped;
            if (A::ClipToSurface(*surface, moved, clipped)) {
                surface->ColorTransformRect(clipped.x, clipped.y, clipped.width, clipped.height, v[0], v[1], v[2], v[3],
                                            v[4], v[5], v[6], v[7]);
            }
            return Avm1Value::Number(-1);
        },
        context);
    AddBitmapMethod(
        proto, u"merge",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 6) return Avm1Value::Number(-1);
            const CopyArguments copy = ReadCopyArguments(c, arguments, true);
            if (copy.status != 0) return Avm1Value::Number(copy.status);
            const int32_t r = Avm1Value::ToInt32(arguments[3], c);
            const int32_t g = Avm1Value::ToInt32(arguments[4], c);
            const int32_t b = Avm1Value::ToInt32(arguments[5], c);
            const int32_t a = arguments.size() >= 7 ? Avm1Value::ToInt32(arguments[6], c) : 255;
            SurfacePtr dest = Receiver(self);
            if (!dest) return Avm1Value::Number(-1);
            if (Gone(copy.source)) return Avm1Value::Number(-3);
            A::Span span;
            if (A::ClipCopy(*copy.source, *dest, copy.rect, copy.dx, copy.dy, span)) {
                dest->Merge(copy.source, span.sx, span.sy, span.w, span.h, span.dx, span.dy, std::clamp(r, 0, 256),
                            std::clamp(g, 0, 256), std::clamp(b, 0, 256), std::clamp(a, 0, 256));
            }
            return Avm1Value::Number(-1);
        },
        context);
    AddBitmapMethod(
        proto, u"threshold",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 5) return Avm1Value::Number(-1);
            const CopyArguments copy = ReadCopyArguments(c, arguments, true);
            if (copy.status != 0) return Avm1Value::Number(copy.status);
            std::u16string operation = G::TextOf(c, arguments[3]);
            if (Display::SwfBitmapSurface::ParseThresholdOperation(operation) < 0) operation = u"<";
            const uint32_t threshold = static_cast<uint32_t>(Avm1Value::ToInt32(arguments[4], c));
            const uint32_t color = static_cast<uint32_t>(Avm1Value::ToInt32(G::ArgumentAt(arguments, 5), c));
            const uint32_t mask =
                arguments.size() >= 7 ? static_cast<uint32_t>(Avm1Value::ToInt32(arguments[6], c)) : 0xFFFFFFFFu;
            const bool copySource = G::Truth(c, G::ArgumentAt(arguments, 7));
            SurfacePtr dest = Receiver(self);
            if (!dest) return Avm1Value::Number(-1);
            if (Gone(copy.source)) return Avm1Value::Number(-3);
            A::Span span;
            if (!A::ClipCopy(*copy.source, *dest, copy.rect, copy.dx, copy.dy, span)) return Avm1Value::Number(0);
            const uint32_t count = dest->Threshold(copy.source, span.sx, span.sy, span.w, span.h, span.dx, span.dy,
                                                   operation, threshold, color, mask, copySource);
            return Avm1Value::Number(count);
        },
        context);
    AddBitmapMethod(
        proto, u"copyChannel",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 5) return Avm1Value::Number(-1);
            const CopyArguments copy = ReadCopyArguments(c, arguments, false);
            if (copy.status != 0) return Avm1Value::Number(copy.status);
            const int32_t from = ChannelShift(Avm1Value::ToInt32(arguments[3], c));
            const int32_t to = ChannelShift(Avm1Value::ToInt32(arguments[4], c));
            if (from < 0 || to < 0) return Avm1Value::Number(-1);
            MapPixels(Receiver(self), copy, [from, to](uint32_t source, uint32_t dest) {
                const uint32_t value = (source >> from) & 0xFFu;
                return (dest & ~(0xFFu << to)) | (value << to);
            });
            return Avm1Value::Number(-1);
        },
        context);
    AddBitmapMethod(
        proto, u"paletteMap",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 4) return Avm1Value::Number(-1);
            const CopyArguments copy = ReadCopyArguments(c, arguments, true);
            if (copy.status != 0) return Avm1Value::Number(copy.status);
            const std::vector<uint32_t> red = A::ReadPaletteChannel(c, G::ArgumentAt(arguments, 3), 16);
            const std::vector<uint32_t> green = A::ReadPaletteChannel(c, G::ArgumentAt(arguments, 4), 8);
            const std::vector<uint32_t> blue = A::ReadPaletteChannel(c, G::ArgumentAt(arguments, 5), 0);
            const std::vector<uint32_t> alpha = A::ReadPaletteChannel(c, G::ArgumentAt(arguments, 6), 24);
            MapPixels(Receiver(self), copy, [&](uint32_t source, uint32_t) {
                return red[(source >> 16) & 0xFFu] + green[(source >> 8) & 0xFFu] + blue[source & 0xFFu] +
                       alpha[source >> 24];
            });
            return Avm1Value::Number(-1);
        },
        context);
    AddBitmapMethod(
        proto, u"pixelDissolve",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 4) return Avm1Value::Number(-1);
            const CopyArguments copy = ReadCopyArguments(c, arguments, true);
            if (copy.status != 0) return Avm1Value::Number(copy.status);
            const int32_t seed = Avm1Value::ToInt32(arguments[3], c);
            if (arguments.size() == 4) return Avm1Value::Number(-1);
            const int32_t numPixels = Avm1Value::ToInt32(arguments[4], c);
            const uint32_t fill =
                arguments.size() >= 6 ? static_cast<uint32_t>(Avm1Value::ToInt32(arguments[5], c)) : 0u;
            SurfacePtr dest = Receiver(self);
            if (Gone(dest) || Gone(copy.source)) return Avm1Value::Number(-1);
            return Avm1Value::Number(
                A::PixelDissolve(dest, copy.source, copy.rect, copy.dx, copy.dy, seed, numPixels, fill));
        },
        context);
    AddBitmapMethod(
        proto, u"noise",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.empty()) return Avm1Value::Number(-1);
            const int32_t low = std::clamp(Avm1Value::ToInt32(G::ArgumentAt(arguments, 1), c), 0, 255);
            int32_t high = arguments.size() >= 3 ? std::clamp(Avm1Value::ToInt32(arguments[2], c), 0, 255) : 255;
            const int32_t seed = Avm1Value::ToInt32(arguments[0], c);
            const uint32_t channels =
                arguments.size() >= 4 ? static_cast<uint32_t>(Avm1Value::ToInt32(arguments[3], c)) & 0xFFu : 7u;
            const bool gray = G::Truth(c, G::ArgumentAt(arguments, 4));
            if (high < low) high = low;
            SurfacePtr surface = Receiver(self);
            if (!surface) return Avm1Value::Number(-1);
            surface->Noise(seed, static_cast<uint32_t>(low), static_cast<uint32_t>(high), channels, gray);
            return Avm1Value::Number(0);
        },
        context);
    AddBitmapMethod(
        proto, u"perlinNoise",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (arguments.size() < 6) return Avm1Value::Number(-1);
            const double baseX = G::NumberOf(c, arguments[0]);
            const double baseY = G::NumberOf(c, arguments[1]);
            // The octave count is bounded by the work budget; offsets are read that far only.
            SurfacePtr sized = Receiver(self);
            if (!sized) return Avm1Value::Number(-1);
            const int32_t octaves =
                std::clamp(Avm1Value::ToInt32(arguments[2], c), 0, PerlinOctaveLimit(sized->width, sized->height));
            const int32_t seed = Avm1Value::ToInt32(arguments[3], c);
            const bool stitch = G::Truth(c, arguments[4]);
            const bool fractal = G::Truth(c, arguments[5]);
            const int32_t channels = arguments.size() >= 7 ? Avm1Value::ToInt32(arguments[6], c) & 0xFF : 7;
            const bool gray = G::Truth(c, G::ArgumentAt(arguments, 7));
            std::vector<Types::Vector2> offsets;
            if (Avm1Object* list = G::ArgumentAt(arguments, 8).AsObject()) {
                offsets.reserve(static_cast<std::size_t>(octaves));
                for (int32_t i = 0; i < octaves; ++i) {
                    Avm1Object* point = list->GetMember(Avm1Value::IntegerToString(i), c).AsObject();
                    Types::Vector2 offset;
                    if (point != nullptr) {
                        offset.x = static_cast<float>(G::NumberOf(c, point->GetMember(u"x", c)));
                        offset.y = static_cast<float>(G::NumberOf(c, point->GetMember(u"y", c)));
                    }
                    offsets.push_back(offset);
                }
            }
            SurfacePtr surface = Receiver(self);
            if (!surface) return Avm1Value::Number(-1);
            surface->PerlinNoise(octaves, seed, stitch, fractal, channels, baseX, baseY, gray, offsets);
            return Avm1Value::Number(0);
        },
        context);
}

}  // namespace Veltrane::Avm1
