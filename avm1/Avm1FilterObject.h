// The ActionScript 1/2 flash.filters classes. Every filter a script holds is
// an Avm1BitmapFilterObject over its own Avm1FilterRecord; records are never
// shared: clone, assignment to a clip and reading a clip's list all copy.
//
// An Avm1FilterRecord is the renderer's filter record (Tags::SwfFilter) plus
// what only scripts see: the angle in degrees as script set it, the staging
// area of the gradient setters and the displacement-map parameters. Copies
// handed to display objects are Avm1FilterRecords too (recognised by their
// deleter), so a displacement map survives a trip through a clip; they never
// hold the script BitmapData object, which the display list does not trace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Object.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Display {
class SwfBitmapSurface;
}

namespace Veltrane::Avm1 {

class Avm1Context;

// Filter kinds 0-7 are the SWF ones; displacement maps are the player's own.
inline constexpr Tags::SwfFilterType kDisplacementMapFilter = static_cast<Tags::SwfFilterType>(8);

enum class Avm1DisplacementMode : uint8_t { Wrap = 0, Clamp = 1, Ignore = 2, Color = 3 };

struct Avm1FilterRecord : Tags::SwfFilter {
    // Fields of the kinds, as the script classes name them: glow, drop-shadow
    // and displacement colours are Color; the bevel highlight is
    // HighlightColor and its shadow Color (the tag's order); quality is
    // Passes; the matrices are Values.
    Avm1FilterRecord();

    // Degrees as script set them; NaN when not set (then from Angle).
    double angleDegrees;
    // The gradient setters' 16 entries, made on the first gradient write.
    std::optional<std::vector<Tags::SwfGradientEntry>> gradientStaging;
    std::shared_ptr<Display::SwfBitmapSurface> mapBitmap;
    // The BitmapData object last seen for mapBitmap (script records only).
    Avm1Object* mapBitmapObject = nullptr;
    int32_t mapPointX = 0;
    int32_t mapPointY = 0;
    int32_t componentX = 0;
    int32_t componentY = 0;
    float scaleX = 0;
    float scaleY = 0;
    Avm1DisplacementMode mode = Avm1DisplacementMode::Wrap;
};

class Avm1BitmapFilterObject final : public Avm1Object {
public:
    static Avm1BitmapFilterObject* Create(const std::u16string& className, std::shared_ptr<Avm1FilterRecord> record,
                                          Avm1Object* prototype);
    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return className; }
    bool HasPrimitiveValue() const override { return record != nullptr; }

    // Empty for BitmapFilter and for objects whose class constructor has not run.
    std::shared_ptr<Avm1FilterRecord> record;
    std::u16string className;

    // Made by GcNew only.
    Avm1BitmapFilterObject() = default;
};

// Records a factory makes from constructor arguments (empty for BitmapFilter).
using Avm1FilterRecordFactory =
    std::function<std::shared_ptr<Avm1FilterRecord>(Avm1Context*, const std::vector<Avm1Value>&)>;

class Avm1FilterObjects {
public:
    // Most filters one list takes; the renderer runs every one each frame.
    static constexpr std::size_t MaxFiltersPerList = 64;
    // Most matrix entries a ConvolutionFilter keeps (15 x 15).
    static constexpr int64_t MaxConvolutionEntries = 225;

    // The filter object a value is or stands for (native delegate), else null.
    static Avm1BitmapFilterObject* FilterObjectOf(const Avm1Value& value);
    // The record of a script filter (for BitmapData.applyFilter); null when
    // the value is no filter or has no record. Do not keep it past the call:
    // its BitmapData object is traced only through the script object.
    static std::shared_ptr<const Avm1FilterRecord> RecordOf(const Avm1Value& value);
    // "DropShadowFilter" ... "DisplacementMapFilter"; "BitmapFilter" otherwise.
    static std::u16string ClassName(Tags::SwfFilterType type);
    static std::shared_ptr<Avm1FilterRecord> Copy(const Avm1FilterRecord& record);

    // The `filters` property of clips and buttons. Setting: the display list
    // a script value stands for (arrays by index, other objects by their
    // enumeration; null and non-objects give an empty list). Entries that
    // are no filter with a record are skipped; every record is copied.
    static std::vector<std::shared_ptr<Tags::SwfFilter>> ToDisplayFilters(Avm1Context* context, const Avm1Value& value);
    // Reading: a new Array of new filter objects over copies of the list.
    static Avm1Value ToScriptArray(Avm1Context* context, const std::vector<std::shared_ptr<Tags::SwfFilter>>& list);
    // One display record, copied as a script record (SWF records keep their
    // radians and have no degrees).
    static std::shared_ptr<Avm1FilterRecord> FromDisplayFilter(const std::shared_ptr<Tags::SwfFilter>& filter);
    static std::shared_ptr<Tags::SwfFilter> ToDisplayFilter(const Avm1FilterRecord& record);

    // The BitmapData services the filters need, installed by the BitmapData
    // builtins: the pixel store of a BitmapData object (null for other
    // objects), and a new BitmapData object over a store with a prototype.
    static inline std::shared_ptr<Display::SwfBitmapSurface> (*bitmapSurfaceOf)(Avm1Object* object) = nullptr;
    static inline Avm1Object* (*makeBitmapObject)(Avm1Context* context,
                                                  const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                                                  Avm1Object* prototype) = nullptr;
};

class Avm1FilterBuiltins {
public:
    // flash.filters into the current builtin set (SWF 8 and later see it).
    static void Install(Avm1Context* context);
    // The class's prototype under _global.flash ("BitmapData" in display,
    // "Point" in geom, others in filters), else Object.prototype.
    static Avm1Object* FlashClassPrototype(Avm1Context* context, const std::u16string& className);

    // Per-class pieces, defined in their own files.
    static Avm1FilterRecordFactory Factory(Tags::SwfFilterType type);
    static std::shared_ptr<Avm1FilterRecord> NewRecord(Tags::SwfFilterType type);
    static void DefineProperties(Tags::SwfFilterType type, Avm1Object* prototype, Avm1Context* context);
};

}  // namespace Veltrane::Avm1
