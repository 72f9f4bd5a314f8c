// Render-state codes of shader passes and the property type codes.
#pragma once

#include <cstdint>

namespace Veltrane::Gfx {

enum class CullMode : int32_t { Off = 0, Front = 1, Back = 2 };

// 0 and values above 7 compare as Always.
enum class CompareFunction : int32_t {
    Disabled = 0,
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8
};

enum class BlendMode : int32_t {
    Zero = 0,
    One = 1,
    DstColor = 2,
    SrcColor = 3,
    OneMinusDstColor = 4,
    SrcAlpha = 5,
    OneMinusSrcColor = 6,
    DstAlpha = 7,
    OneMinusDstAlpha = 8,
    SrcAlphaSaturate = 9,
    OneMinusSrcAlpha = 10
};

enum class BlendOp : int32_t { Add = 0, Subtract = 1, ReverseSubtract = 2, Min = 3, Max = 4 };

enum class StencilOp : int32_t {
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrementSaturate = 3,
    DecrementSaturate = 4,
    Invert = 5,
    IncrementWrap = 6,
    DecrementWrap = 7
};

enum class ColorWriteMask : int32_t { Alpha = 1, Blue = 2, Green = 4, Red = 8, All = 15 };

enum class ShaderPropertyType : uint32_t {
    Float = 0,
    Range = 1,
    Int = 2,
    Color = 3,
    Vector = 4,
    Texture = 5,
    Cube = 6
};

}  // namespace Veltrane::Gfx
