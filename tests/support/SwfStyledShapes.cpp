#include "tests/support/SwfStyledShapes.h"

#include <algorithm>

namespace Veltrane::Testing {

void RectangleRecords(SwfBitWriter& b, const SwfRect& rect) {
    b.WriteBits(1, 4);  // fill index bits
    b.WriteBits(0, 4);  // line index bits
    const int32_t moveBits = std::max(SwfBitWriter::SignedBitCount(rect.xMin), SwfBitWriter::SignedBitCount(rect.yMin));
    b.WriteBits(0, 1);
    b.WriteBits(0b00101, 5);  // fill style 1, move to
    b.WriteBits(static_cast<uint32_t>(moveBits), 5);
    b.WriteSignedBits(rect.xMin, moveBits);
    b.WriteSignedBits(rect.yMin, moveBits);
    b.WriteBits(1, 1);
    auto straight = [&b](int32_t delta, bool vertical) {
        const int bits = std::max(2, SwfBitWriter::SignedBitCount(delta));
        b.WriteBits(1, 1);
        b.WriteBits(1, 1);
        b.WriteBits(static_cast<uint32_t>(bits - 2), 4);
        b.WriteBits(0, 1);
        b.WriteBits(vertical ? 1 : 0, 1);
        b.WriteSignedBits(delta, bits);
    };
    const int32_t w = rect.xMax - rect.xMin, h = rect.yMax - rect.yMin;
    straight(w, false);
    straight(h, true);
    straight(-w, false);
    straight(-h, true);
    b.WriteBits(0, 1);
    b.WriteBits(0, 5);
}

void DefineStyledRect(SwfTagStream& tags, uint16_t id, const SwfRect& rect, const Bytes& fillStyle) {
    SwfByteWriter w;
    w.U16(id).Rect(rect);
    w.U8(1).Raw(fillStyle);
    w.U8(0);  // no line styles
    SwfBitWriter b;
    RectangleRecords(b, rect);
    w.Raw(b.Data());
    tags.Tag(SwfTagStream::kDefineShape3, w.Data());
}

Bytes LinearGradientFill(const SwfRect& rect, SwfRgba from, SwfRgba to) {
    SwfByteWriter w;
    w.U8(0x10);
    SwfMatrix m;
    m.scaleX = (rect.xMax - rect.xMin) / 32768.0;
    m.scaleY = (rect.yMax - rect.yMin) / 32768.0;
    m.translateX = (rect.xMin + rect.xMax) / 2;
    m.translateY = (rect.yMin + rect.yMax) / 2;
    w.Matrix(m);
    w.U8(2);  // pad, normal interpolation, two records
    w.U8(0).Rgba(from);
    w.U8(255).Rgba(to);
    return w.Take();
}

Bytes BitmapFill(uint16_t bitmapId, double scale, int32_t x, int32_t y) {
    SwfByteWriter w;
    w.U8(0x43);
    w.U16(bitmapId);
    SwfMatrix m;
    m.scaleX = scale;
    m.scaleY = scale;
    m.translateX = x;
    m.translateY = y;
    w.Matrix(m);
    return w.Take();
}

void DefineSolidBitmap(SwfTagStream& tags, uint16_t id, uint16_t width, uint16_t height, SwfRgba colour) {
    Bytes pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.push_back(colour.a);
        pixels.push_back(colour.r);
        pixels.push_back(colour.g);
        pixels.push_back(colour.b);
    }
    tags.DefineBitsLossless(id, 5, width, height, 0, Testing::ZlibCompress(pixels), true);
}

void PlaceObject3(SwfTagStream& tags, const Placement& p) {
    SwfByteWriter w;
    uint8_t flags = 0x02 | 0x04;  // character, matrix
    if (p.colourTransform) flags |= 0x08;
    if (p.clipDepth != 0) flags |= 0x40;
    uint8_t flags2 = 0;
    if (p.shadow) flags2 |= 0x01;
    if (p.blendMode != 0) flags2 |= 0x02;
    w.U8(flags).U8(flags2).U16(p.depth).U16(p.id);
    SwfMatrix m;
    m.translateX = p.x;
    m.translateY = p.y;
    w.Matrix(m);
    if (p.colourTransform) {
        SwfBitWriter b;
        b.WriteBits(1, 1);
        b.WriteBits(1, 1);
        b.WriteBits(11, 4);
        for (int32_t v : p.mul) b.WriteSignedBits(v, 11);
        for (int32_t v : p.add) b.WriteSignedBits(v, 11);
        w.Raw(b.Data());
    }
    if (p.clipDepth != 0) w.U16(p.clipDepth);
    if (p.shadow) {
        w.U8(1).U8(0);                    // one filter: drop shadow
        w.Rgba(SwfRgba{0, 0, 255, 255});  // blue
        w.U32(1 << 16).U32(1 << 16);      // blur 1 x 1
        w.U32(0);                         // angle 0
        w.U32(6 << 16);                   // distance 6
        w.U16(1 << 8);                    // strength 1
        w.U8(0x20 | 1);                   // composite source, one pass
    }
    if (p.blendMode != 0) w.U8(p.blendMode);
    tags.Tag(70, w.Data());
}

}  // namespace Veltrane::Testing
