// The ActionScript 1/2 drawing API of movie clips. Each clip draws into one
// shape child at depth -16384 (below every timeline and script depth); the
// surface turns drawing calls into the same fill styles, line styles and edge
// records the SWF reader makes from DefineShape, so the mesh builder draws
// them like timeline shapes.
//
// Invariants: every change of the geometry raises the shape's drawingVersion
// (the renderers rebuild the shape's dynamic mesh when it moves) and installs
// the pending decoder that recomputes the bounds once before the next reader.
// The decoder captures nothing but the bounds rule, so a shape that outlives
// its surface never calls into freed memory. Coordinates saturate to 32-bit
// twips and NaN draws at 0; edges, styles and gradient records are capped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1GraphicsSurface.h"
#include "avm1/Avm1Value.h"
#include "base/GcObject.h"
#include "base/Matrix2D.h"

namespace Veltrane::Display {
class MovieClip;
class ShapeObject;
}  // namespace Veltrane::Display

namespace Veltrane::Tags {
struct SwfFillStyle;
struct SwfGradient;
struct SwfGradientRecord;
struct SwfShapeData;
}  // namespace Veltrane::Tags

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

// The drawing members of MovieClip.prototype and the readers of their arguments.
class Avm1MovieClipDrawing {
public:
    using Args = std::vector<Avm1Value>;

    // Gradient stops a drawing keeps: the SWF format's limit, which the
    // renderers and the shape reader assume.
    static constexpr int32_t kMaxGradientRecords = 15;
    static constexpr double kGradientSquare = 1638.4;

    // The clip's surface, made (with its shape child) on first use.
    static Avm1GraphicsSurface* GetGraphicsSurface(Avm1Context* context, Display::MovieClip* clip);
    // The surface a clip has, without making one.
    static Avm1GraphicsSurface* FindGraphicsSurface(Display::MovieClip* clip);
    // A duplicated clip starts with a copy of its source's drawing.
    static void CloneGraphicsSurface(Avm1Context* context, Display::MovieClip* source, Display::MovieClip* copy);

    // Clip methods (installed by the MovieClip class).
    static Avm1Value Clear(Display::MovieClip* clip, Avm1Context* context, const Args& arguments);
    static Avm1Value LineStyle(Display::MovieClip* clip, Avm1Context* context, const Args& arguments);
    static Avm1Value BeginFill(Display::MovieClip* clip, Avm1Context* context, const Args& arguments);
    static Avm1Value BeginGradientFill(Display::MovieClip* clip, Avm1Context* context, const Args& arguments);
    static Avm1Value EndFill(Display::MovieClip* clip, Avm1Context* context, const Args& arguments);
    static Avm1Value MoveTo(Display::MovieClip* clip, Avm1Context* context, const Args& arguments);
    static Avm1Value LineTo(Display::MovieClip* clip, Avm1Context* context, const Args& arguments);
    static Avm1Value CurveTo(Display::MovieClip* clip, Avm1Context* context, const Args& arguments);
    // "beginBitmapFill" and "lineGradientStyle" (the caller gates them to SWF 8).
    static void InstallMovieClipDrawingExtensions(Avm1Object* prototype, Avm1Context* context);

    // --- Readers ---
    // 0xRRGGBB and a 0-100 alpha to a packed colour (alpha rounded half to even).
    static uint32_t PackColor(int32_t rgb, float alphaPercent);
    static int32_t ReadRgb(const Avm1Value& value, Avm1Context* context);
    static bool ReadGradientRecords(Avm1Object* colors, Avm1Object* alphas, Avm1Object* ratios, Avm1Context* context,
                                    std::vector<Tags::SwfGradientRecord>& records);
    static int32_t ReadListLength(Avm1Object* list, Avm1Context* context);
    static double ReadListNumber(Avm1Object* list, int32_t index, bool convert, Avm1Context* context, bool& present);
    static Avm1Value ReadListElement(Avm1Object* list, int32_t index, Avm1Context* context);
    static Types::Matrix2D ReadGradientMatrix(Avm1Object* matrix, Avm1Context* context);
    static float ReadNumberMember(Avm1Object* object, Avm1Context* context, const std::u16string& name, float fallback);
    static bool HasAffineMatrixMembers(Avm1Object* object, Avm1Context* context);
    static uint8_t ParseSpreadMethod(const std::u16string& text);
    static float QuantizeFocalPointRatio(double value);
    // Bitmap-fill matrix (script pixels to twips, every entry times 20).
    static Types::Matrix2D ReadMatrixArgument(Avm1Object* matrix, Avm1Context* context);
};

}  // namespace Veltrane::Avm1
