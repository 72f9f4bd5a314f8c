// flash.display.BitmapData of ActionScript 1/2: the script object over a
// shared pixel surface, its installer and the natives. Every native resolves
// its receiver first; a missing or disposed BitmapData answers -1 and no
// pixel of a disposed surface is ever read or written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Display {
class SwfBitmapSurface;
}
namespace Veltrane::Tags {
struct SwfFilter;
}

namespace Veltrane::Avm1 {

class Avm1BitmapDataObject final : public Avm1Object {
public:
    static Avm1BitmapDataObject* Create(std::shared_ptr<Display::SwfBitmapSurface> surface, Avm1Object* prototype);
    Avm1BitmapDataObject(std::shared_ptr<Display::SwfBitmapSurface> surface, Avm1Object* prototype);
    ~Avm1BitmapDataObject() override;

    std::u16string GetClassName() const override { return u"BitmapData"; }
    bool HasPrimitiveValue() const override { return true; }

    std::shared_ptr<Display::SwfBitmapSurface> surface;
    bool disposed = false;
};

class Avm1BitmapDataBuiltins {
public:
    // Largest side below SWF 10; from SWF 10 the side and area limits below.
    static constexpr int32_t kMaxSideBelow10 = 2880;
    static constexpr int32_t kMaxSide = 8191;
    static constexpr int64_t kMaxPixels = 16777215;
    // Entries of one paletteMap channel table.
    static constexpr int32_t kPaletteEntries = 256;
    // perlinNoise octaves times pixels one call may cost (each octave is a
    // pass over the picture): past it the octave count is cut, so a script
    // cannot freeze the player for minutes. Small bitmaps keep the surface's
    // own cap.
    static constexpr int64_t kPerlinWorkBudget = int64_t{1} << 27;
    static int32_t PerlinOctaveLimit(int32_t width, int32_t height);

    // Installs flash.display.BitmapData into the current builtin set; run it
    // after the geometry classes (it looks up flash.geom.Rectangle).
    static void Install(Avm1Context* context);
    // What other display classes ask of BitmapData values (attachBitmap,
    // beginBitmapFill, DisplacementMapFilter); Install runs it.
    static void InstallServices(Avm1Context* context);

    // The BitmapData a value stands for (directly or as a native delegate); null otherwise.
    static Avm1BitmapDataObject* Resolve(const Avm1Value& value);
    // The surface of a live BitmapData value, else empty.
    static std::shared_ptr<Display::SwfBitmapSurface> SurfaceOf(const Avm1Value& value);

    // Reads the filter record of a filter object (the filter classes install
    // it); false for anything that is not a filter. Without it applyFilter copies.
    static inline bool (*readFilter)(Avm1Object* object, Tags::SwfFilter& filter) = nullptr;

    // Natives of the prototype, by group (receiver already resolved and live).
    static void InstallPixelMembers(Avm1Context* context, Avm1Object* prototype, Avm1Object* rectanglePrototype);
    static void InstallOperationMembers(Avm1Context* context, Avm1Object* prototype);
    static void InstallQueryMembers(Avm1Context* context, Avm1Object* prototype, Avm1Object* rectanglePrototype);
    // A method that runs only for a live BitmapData receiver, else answers -1.
    static void AddBitmapMethod(Avm1Object* prototype, const std::u16string& name, Avm1NativeMethod native,
                                Avm1Context* context);
};

}  // namespace Veltrane::Avm1
