// Placement commands of a frame, with their filters and clip actions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Color32.h"
#include "base/ColorTransform.h"
#include "base/Matrix2D.h"
#include "tags/SwfCharacter.h"

namespace Veltrane::Display {
// Only held here: the display layer makes and reads the surface.
class SwfBitmapSurface;
}  // namespace Veltrane::Display

namespace Veltrane::Tags {

using Types::Color32;

enum class SwfFilterType : std::uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
    // Made by scripts only; no SWF filter list holds it.
    DisplacementMap = 8,
};

struct SwfGradientEntry {
    std::uint8_t Ratio = 0;
    Color32 Color;
};

struct SwfFilter {
    SwfFilterType Type = SwfFilterType::DropShadow;
    Color32 Color;
    Color32 HighlightColor;
    std::vector<SwfGradientEntry> GradientEntries;
    float BlurX = 0;
    float BlurY = 0;
    float Angle = 0;
    // Left for the script filter classes; the reader only creates them.
    std::int32_t ScriptSlot = 0;
    std::uint64_t ScriptValueBits = 0x7FF8000000000000ull;
    float Distance = 0;
    float Strength = 0;
    bool Inner = false;
    bool Knockout = false;
    bool CompositeSource = true;
    bool OnTop = false;
    std::int32_t Passes = 1;
    std::vector<float> Values;
    std::int32_t MatrixX = 0;
    std::int32_t MatrixY = 0;
    float Divisor = 0;
    float Bias = 0;
    Color32 DefaultColor;
    bool Clamp = false;
    bool PreserveAlpha = false;
    // Displacement map: the map surface, its corner in pixels of the filtered
    // image, the channel read per axis (1 red, 2 green, 4 blue, 8 alpha), the
    // scales, and the edge mode (0 wrap, 1 clamp, 2 ignore, 3 fill with Color).
    std::shared_ptr<Display::SwfBitmapSurface> MapBitmap;
    std::int32_t MapPointX = 0;
    std::int32_t MapPointY = 0;
    std::int32_t ComponentX = 0;
    std::int32_t ComponentY = 0;
    float ScaleX = 0;
    float ScaleY = 0;
    std::uint8_t MapMode = 0;
};

namespace SwfClipEventFlags {
inline constexpr std::uint32_t Load = 1u << 0;
inline constexpr std::uint32_t EnterFrame = 1u << 1;
inline constexpr std::uint32_t Unload = 1u << 2;
inline constexpr std::uint32_t MouseMove = 1u << 3;
inline constexpr std::uint32_t MouseDown = 1u << 4;
inline constexpr std::uint32_t MouseUp = 1u << 5;
inline constexpr std::uint32_t KeyDown = 1u << 6;
inline constexpr std::uint32_t KeyUp = 1u << 7;
inline constexpr std::uint32_t Data = 1u << 8;
inline constexpr std::uint32_t Initialize = 1u << 9;
inline constexpr std::uint32_t Press = 1u << 10;
inline constexpr std::uint32_t Release = 1u << 11;
inline constexpr std::uint32_t ReleaseOutside = 1u << 12;
inline constexpr std::uint32_t RollOver = 1u << 13;
inline constexpr std::uint32_t RollOut = 1u << 14;
inline constexpr std::uint32_t DragOver = 1u << 15;
inline constexpr std::uint32_t DragOut = 1u << 16;
inline constexpr std::uint32_t KeyPress = 1u << 17;
inline constexpr std::uint32_t Construct = 1u << 18;
}  // namespace SwfClipEventFlags

struct SwfClipActionRecord {
    std::uint32_t Events = 0;
    std::uint32_t EnabledEvents = 0;
    std::uint8_t KeyCode = 0;
    SwfBuffer Actions;
};

// The blend-mode byte as read.
using SwfBlendMode = std::uint8_t;

struct SwfPlaceExtension {
    std::u16string Name;
    std::u16string ClassName;
    std::vector<std::shared_ptr<SwfClipActionRecord>> ClipActions;
    std::vector<std::shared_ptr<SwfFilter>> Filters;
    SwfBuffer AmfData;
    std::uint32_t AllEventFlags = 0;
    std::int32_t TabIndex = 0;
    Color32 OpaqueBackground;
};

namespace SwfPlaceFlags {
inline constexpr std::uint32_t IsRemove = 1u << 0;
inline constexpr std::uint32_t HasCharacter = 1u << 1;
inline constexpr std::uint32_t IsMove = 1u << 2;
inline constexpr std::uint32_t HasMatrix = 1u << 3;
inline constexpr std::uint32_t HasColorTransform = 1u << 4;
inline constexpr std::uint32_t HasRatio = 1u << 5;
inline constexpr std::uint32_t HasName = 1u << 6;
inline constexpr std::uint32_t HasClipDepth = 1u << 7;
inline constexpr std::uint32_t HasClipActions = 1u << 8;
inline constexpr std::uint32_t HasTabIndex = 1u << 9;
inline constexpr std::uint32_t HasImage = 1u << 10;
inline constexpr std::uint32_t HasFilterList = 1u << 11;
inline constexpr std::uint32_t HasBlendMode = 1u << 12;
inline constexpr std::uint32_t HasCacheAsBitmap = 1u << 13;
inline constexpr std::uint32_t CacheAsBitmap = 1u << 14;
inline constexpr std::uint32_t HasVisible = 1u << 15;
inline constexpr std::uint32_t Visible = 1u << 16;
inline constexpr std::uint32_t HasOpaqueBackground = 1u << 17;
inline constexpr std::uint32_t HasClassName = 1u << 18;
}  // namespace SwfPlaceFlags

struct SwfPlaceCommand {
    std::int32_t Depth = 0;
    std::uint16_t ClipDepth = 0;
    std::uint16_t CharacterId = 0;
    std::uint16_t Ratio = 0;
    std::uint8_t PlaceVersion = 0;
    SwfBlendMode BlendMode = 0;
    std::uint32_t Flags = SwfPlaceFlags::Visible;
    Types::Matrix2D Matrix;
    std::unique_ptr<Types::ColorTransform> ColorTransform;
    std::unique_ptr<SwfPlaceExtension> Extension;
    // The command's reset form for rewinding timelines, made on first use.
    mutable std::shared_ptr<SwfPlaceCommand> ResetForm;

    bool Has(std::uint32_t flag) const { return (Flags & flag) != 0; }
    void Set(std::uint32_t flag, bool on = true) { Flags = on ? (Flags | flag) : (Flags & ~flag); }

    SwfPlaceExtension& EnsureExtension();
    // Keeps the transform unless it is the identity.
    void SetColorTransform(const Types::ColorTransform& transform);
    void SetFilters(std::vector<std::shared_ptr<SwfFilter>> filters);
    void SetClipActions(std::vector<std::shared_ptr<SwfClipActionRecord>> actions, std::uint32_t allEventFlags);
    void SetTabIndex(std::int32_t tabIndex);
};

}  // namespace Veltrane::Tags
