// Per-pixel access to a Texture2D's CPU copy and read-back from the current
// render target.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture2D.h"

namespace Veltrane::Gfx {

namespace {

uint8_t PixelUnitToByte(float value) {
    float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::nearbyint(v * 255.0f));
}

Color32 PixelPackColor(const Color& c) {
    return MakeColor32(PixelUnitToByte(c.r), PixelUnitToByte(c.g), PixelUnitToByte(c.b), PixelUnitToByte(c.a));
}

Color PixelUnpackColor(Color32 c) {
    return {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}

// floor() as an integer within GL's int range; NaN gives 0.
int64_t PixelFloorToInt(float value) {
    if (!(value == value)) return 0;
    double floored = std::floor(static_cast<double>(value));
    return static_cast<int64_t>(std::clamp(floored, -2147483648.0, 2147483647.0));
}

}  // namespace

uint16_t FloatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF) return mantissa ? static_cast<uint16_t>(sign | 0x7E00) : static_cast<uint16_t>(sign | 0x7C00);
    int32_t e = static_cast<int32_t>(exponent) - 127 + 15;
    if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00);
    if (e <= 0) {
        // Subnormal half (or zero): shift the full significand into place, ties to even.
        if (e < -10) return sign;
        uint32_t m = mantissa | 0x800000;
        uint32_t shift = static_cast<uint32_t>(14 - e);
        uint32_t half = m >> shift;
        uint32_t remainder = m & ((1u << shift) - 1);
        uint32_t halfway = 1u << (shift - 1);
        if (remainder > halfway || (remainder == halfway && (half & 1))) ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
    uint32_t remainder = mantissa & 0x1FFF;
    if (remainder > 0x1000 || (remainder == 0x1000 && (half & 1))) ++half;  // may carry into infinity
    return static_cast<uint16_t>(sign | half);
}

float HalfToFloat(uint16_t half) {
    uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            int32_t e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | (static_cast<uint32_t>(127 - 15 - e) << 23) | ((mantissa & 0x3FF) << 13);
        }
    } else if (exponent == 31) {
        bits = sign | 0x7F800000 | (mantissa << 13);
    } else {
        bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

Color32 Texture2D::GetPixel32(int32_t x, int32_t y) const {
    if (pixels_.empty()) return 0;
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = pixels_.data() + PixelOffset(x, y);
    switch (format_) {
    case 0: return MakeColor32(0, 0, 0, p[0]);
    case 1: return MakeColor32(p[0], p[1], p[2], 255);
    case 3: return MakeColor32(p[0], 0, 0, 255);
    case 4:
    case 5:
    case 6: return PixelPackColor(GetPixel(x, y));
    case 7: return MakeColor32(p[1], p[2], p[3], p[0]);
    case 8: return MakeColor32(p[0], p[0], p[0], p[1]);
    default: return MakeColor32(p[0], p[1], p[2], p[3]);
    }
}

Color Texture2D::GetPixel(int32_t x, int32_t y) const {
    if (pixels_.empty()) return {};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = pixels_.data() + PixelOffset(x, y);
    if (format_ == 4) {
        float r;
        std::memcpy(&r, p, 4);
        return {r, 0.0f, 0.0f, 1.0f};
    }
    if (format_ == 6) {
        Color c;
        std::memcpy(&c, p, 16);
        return c;
    }
    if (format_ == 5) {
        uint16_t h[4];
        std::memcpy(h, p, 8);
        return {HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3])};
    }
    return PixelUnpackColor(GetPixel32(x, y));
}

void Texture2D::SetPixel32(int32_t x, int32_t y, Color32 color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return;
    uint8_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF, a = color >> 24;
    uint8_t* p = pixels_.data() + PixelOffset(x, y);
    if (!StoreBytePixel(format_, p, r, g, b, a)) {
        SetPixel(x, y, PixelUnpackColor(color));
        return;
    }
    pixelsDirty_ = true;
    mipsDirty_ = true;
}

void Texture2D::SetPixel(int32_t x, int32_t y, const Color& color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return;
    uint8_t* p = pixels_.data() + PixelOffset(x, y);
    if (format_ == 4) {
        std::memcpy(p, &color.r, 4);
    } else if (format_ == 6) {
        float values[4] = {color.r, color.g, color.b, color.a};
        std::memcpy(p, values, 16);
    } else if (format_ == 5) {
        uint16_t h[4] = {FloatToHalf(color.r), FloatToHalf(color.g), FloatToHalf(color.b), FloatToHalf(color.a)};
        std::memcpy(p, h, 8);
    } else {
        SetPixel32(x, y, PixelPackColor(color));
        return;
    }
    pixelsDirty_ = true;
    mipsDirty_ = true;
}

std::vector<Color32> Texture2D::GetPixels32() const {
    size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    std::vector<Color32> colors(count, 0);
    if (pixels_.empty()) return colors;
    if (format_ == 2) {
        std::memcpy(colors.data(), pixels_.data(), count * 4);
        return colors;
    }
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) colors[static_cast<size_t>(y) * width_ + x] = GetPixel32(x, y);
    }
    return colors;
}

void Texture2D::SetPixels32(const std::vector<Color32>& colors) {
    size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (colors.size() < count || pixels_.empty()) return;
    if (format_ == 2) {
        std::memcpy(pixels_.data(), colors.data(), count * 4);
    } else {
        for (size_t i = 0; i < count; ++i) {
            SetPixel32(static_cast<int32_t>(i % width_), static_cast<int32_t>(i / width_), colors[i]);
        }
    }
    pixelsDirty_ = true;
    mipsDirty_ = true;
}

void Texture2D::SetPixels(const std::vector<Color>& colors) {
    size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (colors.size() < count) return;
    for (size_t i = 0; i < count; ++i) {
        SetPixel(static_cast<int32_t>(i % width_), static_cast<int32_t>(i / width_), colors[i]);
    }
}

void Texture2D::ReadPixels(float x, float y, float width, float height, int32_t destX, int32_t destY,
                           bool recalculateMipmaps) {
    int64_t sx = PixelFloorToInt(x);
    int64_t sy = PixelFloorToInt(y);
    int64_t sw = PixelFloorToInt(width);
    int64_t sh = PixelFloorToInt(height);
    int64_t dx = destX;
    int64_t dy = destY;
    if (sx < 0) {
        dx -= sx;
        sw += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        sh += sy;
        sy = 0;
    }
    RenderTexture* active = RenderTexture::GetActivePointer();
    if (active) {
        sw = std::min<int64_t>(sw, active->GetWidth() - sx);
        sh = std::min<int64_t>(sh, active->GetHeight() - sy);
    }
    if (dx < 0) {
        sw += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        sh += dy;
        sy -= dy;
        dy = 0;
    }
    int64_t columns = std::min<int64_t>(width_ - dx, sw);
    int64_t rows = std::min<int64_t>(height_ - dy, sh);
    if (columns < 1 || rows < 1 || pixels_.empty()) return;
    if (active && active->GetColorFormat() == 0) return;

    if (active) {
        active->Create();
        active->ResolveAntiAliasing();
        uint32_t fb = active->GetFramebuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        glReadBuffer(fb ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    if (active && IsFloatGraphicsFormat(active->GetColorFormat())) {
        std::vector<Color> scratch(count);
        glReadPixels(static_cast<GLint>(sx), static_cast<GLint>(sy), static_cast<GLsizei>(columns),
                     static_cast<GLsizei>(rows), GL_RGBA, GL_FLOAT, scratch.data());
        for (int64_t row = 0; row < rows; ++row) {
            for (int64_t col = 0; col < columns; ++col) {
                SetPixel(static_cast<int32_t>(dx + col), static_cast<int32_t>(dy + row),
                         scratch[static_cast<size_t>(row * columns + col)]);
            }
        }
    } else {
        std::vector<Color32> scratch(count);
        glReadPixels(static_cast<GLint>(sx), static_cast<GLint>(sy), static_cast<GLsizei>(columns),
                     static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
        for (int64_t row = 0; row < rows; ++row) {
            if (format_ == 2) {
                std::memcpy(pixels_.data() + PixelOffset(static_cast<int32_t>(dx), static_cast<int32_t>(dy + row)),
                            scratch.data() + row * columns, static_cast<size_t>(columns) * 4);
            } else {
                for (int64_t col = 0; col < columns; ++col) {
                    SetPixel32(static_cast<int32_t>(dx + col), static_cast<int32_t>(dy + row),
                               scratch[static_cast<size_t>(row * columns + col)]);
                }
            }
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, active ? active->GetDrawingFramebuffer() : 0);
    RenderTexture::IncrementBindingEpoch();
    pixelsDirty_ = true;
    if (recalculateMipmaps) mipsDirty_ = true;
}

}  // namespace Veltrane::Gfx
