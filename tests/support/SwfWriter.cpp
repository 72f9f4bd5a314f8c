#include "tests/support/SwfWriter.h"

#include "tests/support/CodecTestData.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Veltrane::Testing {

// ---- bits -----------------------------------------------------------------

void SwfBitWriter::WriteBits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (bitPos_ == 0) bytes_.push_back(0);
        if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> bitPos_);
        bitPos_ = (bitPos_ + 1) & 7;
    }
}

void SwfBitWriter::WriteSignedBits(int32_t value, int count) {
    WriteBits(static_cast<uint32_t>(value) & (count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1u)), count);
}

void SwfBitWriter::Align() { bitPos_ = 0; }

const Bytes& SwfBitWriter::Data() {
    Align();
    return bytes_;
}

int SwfBitWriter::SignedBitCount(int32_t value) {
    int64_t v = value;
    int bits = 1;
    while (v < -(int64_t{1} << (bits - 1)) || v >= (int64_t{1} << (bits - 1))) ++bits;
    return bits;
}

int SwfBitWriter::UnsignedBitCount(uint32_t value) {
    int bits = 0;
    while (bits < 32 && (value >> bits) != 0) ++bits;
    return bits;
}

// ---- bytes ----------------------------------------------------------------

SwfByteWriter& SwfByteWriter::U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

SwfByteWriter& SwfByteWriter::U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

SwfByteWriter& SwfByteWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

SwfByteWriter& SwfByteWriter::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

SwfByteWriter& SwfByteWriter::String(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
}

SwfByteWriter& SwfByteWriter::Rect(const SwfRect& rect) {
    int bits = 0;
    for (int32_t v : {rect.xMin, rect.xMax, rect.yMin, rect.yMax})
        bits = std::max(bits, SwfBitWriter::SignedBitCount(v));
    SwfBitWriter w;
    w.WriteBits(static_cast<uint32_t>(bits), 5);
    for (int32_t v : {rect.xMin, rect.xMax, rect.yMin, rect.yMax}) w.WriteSignedBits(v, bits);
    return Raw(w.Data());
}

namespace {

int32_t ToFixed16(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

}  // namespace

SwfByteWriter& SwfByteWriter::Matrix(const SwfMatrix& m) {
    SwfBitWriter w;
    const bool hasScale = m.scaleX != 1.0 || m.scaleY != 1.0;
    w.WriteBits(hasScale, 1);
    if (hasScale) {
        const int32_t sx = ToFixed16(m.scaleX), sy = ToFixed16(m.scaleY);
        const int bits = std::max(SwfBitWriter::SignedBitCount(sx), SwfBitWriter::SignedBitCount(sy));
        w.WriteBits(static_cast<uint32_t>(bits), 5);
        w.WriteSignedBits(sx, bits);
        w.WriteSignedBits(sy, bits);
    }
    const bool hasRotate = m.rotateSkew0 != 0.0 || m.rotateSkew1 != 0.0;
    w.WriteBits(hasRotate, 1);
    if (hasRotate) {
        const int32_t r0 = ToFixed16(m.rotateSkew0), r1 = ToFixed16(m.rotateSkew1);
        const int bits = std::max(SwfBitWriter::SignedBitCount(r0), SwfBitWriter::SignedBitCount(r1));
        w.WriteBits(static_cast<uint32_t>(bits), 5);
        w.WriteSignedBits(r0, bits);
        w.WriteSignedBits(r1, bits);
    }
    int bits = 0;
    if (m.translateX != 0 || m.translateY != 0)
        bits = std::max(SwfBitWriter::SignedBitCount(m.translateX), SwfBitWriter::SignedBitCount(m.translateY));
    w.WriteBits(static_cast<uint32_t>(bits), 5);
    if (bits > 0) {
        w.WriteSignedBits(m.translateX, bits);
        w.WriteSignedBits(m.translateY, bits);
    }
    return Raw(w.Data());
}

SwfByteWriter& SwfByteWriter::Rgb(const SwfRgba& c) { return U8(c.r).U8(c.g).U8(c.b); }

SwfByteWriter& SwfByteWriter::Rgba(const SwfRgba& c) { return U8(c.r).U8(c.g).U8(c.b).U8(c.a); }

// ---- tags -----------------------------------------------------------------

SwfTagStream& SwfTagStream::Tag(uint16_t code, const Bytes& body, bool forceLong) {
    if (code > 0x3FF) throw std::invalid_argument("tag code above 1023");
    SwfByteWriter w;
    if (body.size() >= 0x3F || forceLong) {
        w.U16(static_cast<uint16_t>((code << 6) | 0x3F)).U32(static_cast<uint32_t>(body.size()));
    } else {
        w.U16(static_cast<uint16_t>((code << 6) | body.size()));
    }
    w.Raw(body);
    bytes_.insert(bytes_.end(), w.Data().begin(), w.Data().end());
    if (code == kShowFrame) ++showFrames_;
    return *this;
}

SwfTagStream& SwfTagStream::ShowFrame() { return Tag(kShowFrame, {}); }

SwfTagStream& SwfTagStream::End() { return Tag(kEnd, {}); }

SwfTagStream& SwfTagStream::SetBackgroundColor(SwfRgba color) {
    return Tag(kSetBackgroundColor, SwfByteWriter().Rgb(color).Take());
}

SwfTagStream& SwfTagStream::FileAttributes(bool actionScript3, bool useNetwork, bool hasMetadata) {
    uint32_t flags = 0;
    if (hasMetadata) flags |= 0x10;
    if (actionScript3) flags |= 0x08;
    if (useNetwork) flags |= 0x01;
    return Tag(kFileAttributes, SwfByteWriter().U32(flags).Take());
}

SwfTagStream& SwfTagStream::DefineShape(uint16_t id, const SwfRect& rect, SwfRgba fill, int shapeVersion) {
    SwfByteWriter w;
    w.U16(id).Rect(rect);
    // One solid fill style, no line styles.
    w.U8(1).U8(0x00);
    if (shapeVersion >= 3) {
        w.Rgba(fill);
    } else {
        w.Rgb(fill);
    }
    w.U8(0);
    SwfBitWriter b;
    b.WriteBits(1, 4);  // fill index bits
    b.WriteBits(0, 4);  // line index bits
    // Style change: move to the top-left corner. The outline runs clockwise on
    // screen, so the inside lies to the right of each edge: fill style 1.
    const int32_t moveBits = std::max(SwfBitWriter::SignedBitCount(rect.xMin), SwfBitWriter::SignedBitCount(rect.yMin));
    b.WriteBits(0, 1);        // non-edge
    b.WriteBits(0b00101, 5);  // StateFillStyle1 | StateMoveTo
    b.WriteBits(static_cast<uint32_t>(moveBits), 5);
    b.WriteSignedBits(rect.xMin, moveBits);
    b.WriteSignedBits(rect.yMin, moveBits);
    b.WriteBits(1, 1);  // fill style 1
    auto straight = [&b](int32_t dx, int32_t dy) {
        const int bits = std::max({2, SwfBitWriter::SignedBitCount(dx), SwfBitWriter::SignedBitCount(dy)});
        b.WriteBits(1, 1);  // edge
        b.WriteBits(1, 1);  // straight
        b.WriteBits(static_cast<uint32_t>(bits - 2), 4);
        if (dx != 0 && dy != 0) {
            b.WriteBits(1, 1);  // general line
            b.WriteSignedBits(dx, bits);
            b.WriteSignedBits(dy, bits);
        } else {
            b.WriteBits(0, 1);
            b.WriteBits(dx == 0 ? 1 : 0, 1);  // vertical?
            b.WriteSignedBits(dx == 0 ? dy : dx, bits);
        }
    };
    const int32_t w2 = rect.xMax - rect.xMin, h = rect.yMax - rect.yMin;
    straight(w2, 0);
    straight(0, h);
    straight(-w2, 0);
    straight(0, -h);
    b.WriteBits(0, 1);
    b.WriteBits(0, 5);  // end of shape
    w.Raw(b.Data());
    const uint16_t code = shapeVersion >= 3 ? kDefineShape3 : shapeVersion == 2 ? kDefineShape2 : kDefineShape;
    return Tag(code, w.Take());
}

SwfTagStream& SwfTagStream::DefinePolygon(uint16_t id, int sides, SwfRgba fill) {
    sides = std::clamp(sides, 3, 200);
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int i = 0; i <= sides; ++i) {
        const double a = 2 * 3.14159265358979 * (i % sides) / sides;
        points.emplace_back(2000 + static_cast<int32_t>(std::lround(1000 * std::cos(a))),
                            2000 + static_cast<int32_t>(std::lround(1000 * std::sin(a))));
    }
    SwfByteWriter w;
    w.U16(id).Rect(SwfRect{1000, 3000, 1000, 3000});
    w.U8(1).U8(0x00).Rgba(fill);  // one solid fill
    w.U8(0);                      // no line styles
    SwfBitWriter b;
    b.WriteBits(1, 4);  // fill index bits
    b.WriteBits(0, 4);  // line index bits
    b.WriteBits(0, 1);
    b.WriteBits(0b00101, 5);  // fill style 1, move to
    b.WriteBits(13, 5);
    b.WriteSignedBits(points[0].first, 13);
    b.WriteSignedBits(points[0].second, 13);
    b.WriteBits(1, 1);
    for (int i = 0; i < sides; ++i) {
        b.WriteBits(1, 1);  // edge
        b.WriteBits(1, 1);  // straight
        b.WriteBits(12 - 2, 4);
        b.WriteBits(1, 1);  // general line
        b.WriteSignedBits(points[i + 1].first - points[i].first, 12);
        b.WriteSignedBits(points[i + 1].second - points[i].second, 12);
    }
    b.WriteBits(0, 6);  // end of shape
    w.Raw(b.Data());
    return Tag(kDefineShape3, w.Take());
}

SwfTagStream& SwfTagStream::PlaceObject2(const SwfPlaceObject& p) {
    uint8_t flags = 0;
    if (p.clipDepth) flags |= 0x40;
    if (p.name) flags |= 0x20;
    if (p.ratio) flags |= 0x10;
    if (p.matrix) flags |= 0x04;
    if (p.characterId) flags |= 0x02;
    if (p.move) flags |= 0x01;
    SwfByteWriter w;
    w.U8(flags).U16(p.depth);
    if (p.characterId) w.U16(*p.characterId);
    if (p.matrix) w.Matrix(*p.matrix);
    if (p.ratio) w.U16(*p.ratio);
    if (p.name) w.String(*p.name);
    if (p.clipDepth) w.U16(*p.clipDepth);
    return Tag(kPlaceObject2, w.Take());
}

SwfTagStream& SwfTagStream::RemoveObject2(uint16_t depth) {
    return Tag(kRemoveObject2, SwfByteWriter().U16(depth).Take());
}

SwfTagStream& SwfTagStream::FrameLabel(const std::string& name, bool namedAnchor) {
    SwfByteWriter w;
    w.String(name);
    if (namedAnchor) w.U8(1);
    return Tag(kFrameLabel, w.Take());
}

SwfTagStream& SwfTagStream::JpegTables(const Bytes& tables) { return Tag(8, tables, true); }

SwfTagStream& SwfTagStream::DefineBits(uint16_t id, const Bytes& jpeg) {
    return Tag(6, SwfByteWriter().U16(id).Raw(jpeg).Take(), true);
}

SwfTagStream& SwfTagStream::DefineBitsJpeg2(uint16_t id, const Bytes& image) {
    return Tag(21, SwfByteWriter().U16(id).Raw(image).Take(), true);
}

SwfTagStream& SwfTagStream::DefineBitsJpeg3(uint16_t id, const Bytes& image, const Bytes& zlibAlpha,
                                            std::optional<int16_t> deblocking) {
    SwfByteWriter w;
    w.U16(id).U32(static_cast<uint32_t>(image.size()));
    if (deblocking) w.U16(static_cast<uint16_t>(*deblocking));
    w.Raw(image).Raw(zlibAlpha);
    return Tag(deblocking ? 90 : 35, w.Take(), true);
}

SwfTagStream& SwfTagStream::DefineBitsLossless(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                                               uint8_t colorTableSizeMinusOne, const Bytes& zlibData, bool alpha) {
    SwfByteWriter w;
    w.U16(id).U8(format).U16(width).U16(height);
    if (format == 3) w.U8(colorTableSizeMinusOne);
    w.Raw(zlibData);
    return Tag(alpha ? 36 : 20, w.Take(), true);
}

SwfTagStream& SwfTagStream::DefineSprite(uint16_t id, uint16_t frameCount, const SwfTagStream& tags) {
    return Tag(kDefineSprite, SwfByteWriter().U16(id).U16(frameCount).Raw(tags.Data()).Take());
}

SwfTagStream& SwfTagStream::DoAction(const Bytes& actions) {
    return Tag(kDoAction, SwfByteWriter().Raw(actions).U8(0).Take());
}

SwfTagStream& SwfTagStream::DoInitAction(uint16_t spriteId, const Bytes& actions) {
    return Tag(kDoInitAction, SwfByteWriter().U16(spriteId).Raw(actions).U8(0).Take());
}

SwfTagStream& SwfTagStream::DoAbc(const Bytes& abc, const std::string& name, uint32_t flags) {
    return Tag(kDoAbc, SwfByteWriter().U32(flags).String(name).Raw(abc).Take());
}

SwfTagStream& SwfTagStream::SymbolClass(const std::vector<std::pair<uint16_t, std::string>>& symbols) {
    SwfByteWriter w;
    w.U16(static_cast<uint16_t>(symbols.size()));
    for (const auto& [id, name] : symbols) w.U16(id).String(name);
    return Tag(kSymbolClass, w.Take());
}

// ---- movie ----------------------------------------------------------------

SwfWriter::SwfWriter(uint8_t version, SwfRect stage, double frameRate)
    : version_(version), stage_(stage), frameRate_(frameRate) {}

SwfWriter& SwfWriter::SetFrameCount(uint16_t count) {
    frameCount_ = count;
    return *this;
}

Bytes SwfWriter::Build(SwfCompression compression) const {
    SwfByteWriter body;
    body.Rect(stage_);
    body.U16(static_cast<uint16_t>(std::lround(frameRate_ * 256.0)));
    body.U16(frameCount_ ? *frameCount_ : ShowFrameCount());
    body.Raw(Data());
    const Bytes& plain = body.Data();
    const uint32_t fileLength = static_cast<uint32_t>(plain.size() + 8);

    SwfByteWriter file;
    const char* signature = compression == SwfCompression::Zlib   ? "CWS"
                            : compression == SwfCompression::Lzma ? "ZWS"
                                                                  : "FWS";
    file.U8(static_cast<uint8_t>(signature[0]))
        .U8(static_cast<uint8_t>(signature[1]))
        .U8(static_cast<uint8_t>(signature[2]));
    file.U8(version_).U32(fileLength);
    switch (compression) {
    case SwfCompression::None: file.Raw(plain); break;
    case SwfCompression::Zlib: file.Raw(ZlibCompress(plain)); break;
    case SwfCompression::Lzma: {
        Bytes properties;
        Bytes data = LzmaCompressSwf(plain, properties);
        file.U32(static_cast<uint32_t>(data.size())).Raw(properties).Raw(data);
        break;
    }
    }
    return file.Take();
}

// ---- compression ----------------------------------------------------------

Bytes ZlibCompress(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(size);
    return out;
}

Bytes ZlibDecompress(const Bytes& data, size_t expectedSize) {
    Bytes out(expectedSize);
    uLongf size = static_cast<uLongf>(out.size());
    const int rc = uncompress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
    if (rc != Z_OK) throw std::runtime_error("zlib data is damaged or longer than declared");
    out.resize(size);
    return out;
}

Bytes LzmaCompressSwf(const Bytes& data, Bytes& properties) {
    const Bytes stream = CodecTestData::LiblzmaAloneEncode(data, 6);
    if (stream.size() < 13) throw std::runtime_error("lzma compression failed");
    // The .lzma container: 5 property bytes, 8 size bytes, then the data.
    properties.assign(stream.begin(), stream.begin() + 5);
    return Bytes(stream.begin() + 13, stream.end());
}

Bytes LzmaDecompressSwf(const Bytes& properties, const uint8_t* data, size_t size, size_t expectedSize) {
    if (properties.size() != 5) throw std::runtime_error("lzma properties must be 5 bytes");
    // Rebuild the .lzma container header with the known size so the decoder
    // stops there with or without an end marker.
    Bytes input(properties);
    for (int i = 0; i < 8; ++i) input.push_back(static_cast<uint8_t>(uint64_t{expectedSize} >> (8 * i)));
    input.insert(input.end(), data, data + size);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) throw std::runtime_error("lzma decoder failed");
    Bytes out(expectedSize);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    const lzma_ret rc = lzma_code(&stream, LZMA_FINISH);
    const size_t written = out.size() - stream.avail_out;
    lzma_end(&stream);
    if (rc != LZMA_STREAM_END || written != expectedSize) throw std::runtime_error("lzma data is damaged or truncated");
    return out;
}

}  // namespace Veltrane::Testing
