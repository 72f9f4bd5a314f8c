// The display list's hooks whose providers live in the rendering library:
// morph shapes at a ratio for hit tests, and device-font measuring for text
// layout. Installed once, with the first runtime.
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/SwfRuntime.h"
#include "core/SwfDeviceTextView.h"
#include "display/ShapeObject.h"
#include "display/TextFieldObject.h"
#include "display/TextLayout.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/fonts/SwfFontFamilies.h"
#include "rendering/fonts/SwfHostFontRegistry.h"
#include "rendering/meshes/SwfMeshCache.h"

namespace Veltrane::Core {

namespace {

double MeasureDeviceCharAdvance(const Display::TextFieldObject&, const std::u16string& fontName, bool bold, bool italic,
                                char32_t ch, std::int32_t next, double sizePixels) {
    if (!(sizePixels > 0.0) || !std::isfinite(sizePixels)) return std::nan("");
    return Rendering::SwfDeviceFontProvider::MeasureCharAdvance(fontName, bold, italic, static_cast<std::uint32_t>(ch),
                                                                next, static_cast<float>(sizePixels));
}

bool DeviceFaceMetrics(const Display::TextFieldObject&, const std::u16string& family, bool bold, bool italic,
                       double& ascentFraction, double& descentFraction) {
    float ascent = 0.0f;
    float descent = 0.0f;
    if (!Rendering::SwfHostFontRegistry::FindFaceMetrics(Rendering::ResolveFontFamilies(family), bold, italic, ascent,
                                                         descent))
        return false;
    ascentFraction = ascent;
    descentFraction = descent;
    return true;
}

// The field's layout from the host fonts the renderer draws it with, so that
// its metrics and scroll limits agree with the picture; false leaves the
// estimate to the display list.
bool LayoutDeviceField(Display::TextFieldObject& field) {
    Rendering::SwfDeviceFontProvider* provider = field.deviceFontProvider;
    if (provider == nullptr || field.embedFonts) return false;
    // Reading the field for the view must not lay it out again through here.
    thread_local bool active = false;
    if (active) return false;
    active = true;
    struct Clear {
        ~Clear() { active = false; }
    } clear;
    Rendering::SwfDeviceTextField view = DeviceTextView(field);
    float width = 0.0f;
    float height = 0.0f;
    provider->GetTextBounds(view, width, height);
    if (!view.reported) return false;
    field.SetLayoutMetrics(view.reportedLines, view.reportedWidth, view.reportedLineHeight);
    return true;
}

}  // namespace

std::array<float, 4> SwfRuntime::DeviceTextBounds(Display::TextFieldObject* field) {
    std::array<float, 4> bounds{};
    Rendering::SwfDeviceFontProvider* provider = deviceFontProvider.get();
    if (field == nullptr || provider == nullptr || field->embedFonts) return bounds;
    // The fields the provider's layout reads, as the text renderer fills them.
    Rendering::SwfDeviceTextField view = DeviceTextView(*field);
    float width = 0.0f;
    float height = 0.0f;
    provider->GetTextBounds(view, width, height);
    if (view.reported) field->SetLayoutMetrics(view.reportedLines, view.reportedWidth, view.reportedLineHeight);
    bounds[2] = width;
    bounds[3] = height;
    return bounds;
}

void SwfRuntime::InstallDisplayHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!Display::ShapeObject::morphBlender)
            Display::ShapeObject::morphBlender = [](const Tags::SwfMorphShapeCharacter& morph, float t) {
                return Rendering::SwfMeshCache::InterpolateMorph(morph, t);
            };
        Display::DeviceFontHooks& hooks = Display::TextLayout::deviceFontHooks;
        if (hooks.measureCharAdvance == nullptr) hooks.measureCharAdvance = &MeasureDeviceCharAdvance;
        if (hooks.faceMetrics == nullptr) hooks.faceMetrics = &DeviceFaceMetrics;
        if (hooks.layoutField == nullptr) hooks.layoutField = &LayoutDeviceField;
    });
}

}  // namespace Veltrane::Core
