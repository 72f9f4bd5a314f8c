// A small SWF writer for test fixtures made in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Veltrane::Testing {

using Bytes = std::vector<uint8_t>;

// Rectangle in twips.
struct SwfRect {
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;
};

struct SwfRgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

// 2x3 matrix; scale and rotate-skew in 16.16 fixed point units of 1.0, translation in twips.
struct SwfMatrix {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotateSkew0 = 0.0;
    double rotateSkew1 = 0.0;
    int32_t translateX = 0;
    int32_t translateY = 0;
};

enum class SwfCompression { None, Zlib, Lzma };

// Writes SWF bit fields: unsigned and signed values most significant bit first.
class SwfBitWriter {
public:
    void WriteBits(uint32_t value, int count);
    void WriteSignedBits(int32_t value, int count);
    void Align();
    const Bytes& Data();

    // Bits needed for a value as a signed or unsigned field.
    static int SignedBitCount(int32_t value);
    static int UnsignedBitCount(uint32_t value);

private:
    Bytes bytes_;
    int bitPos_ = 0;
};

// Little-endian byte output with the SWF record helpers.
class SwfByteWriter {
public:
    SwfByteWriter& U8(uint8_t v);
    SwfByteWriter& U16(uint16_t v);
    SwfByteWriter& U32(uint32_t v);
    SwfByteWriter& Raw(const Bytes& bytes);
    SwfByteWriter& String(const std::string& text);  // null-terminated
    SwfByteWriter& Rect(const SwfRect& rect);
    SwfByteWriter& Matrix(const SwfMatrix& matrix);
    SwfByteWriter& Rgb(const SwfRgba& color);
    SwfByteWriter& Rgba(const SwfRgba& color);
    const Bytes& Data() const { return bytes_; }
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// PlaceObject2 fields; unset optionals are left out of the record.
struct SwfPlaceObject {
    uint16_t depth = 1;
    bool move = false;
    std::optional<uint16_t> characterId;
    std::optional<SwfMatrix> matrix;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
};

// A sequence of tags: the body of a movie or of a sprite.
class SwfTagStream {
public:
    enum Code : uint16_t {
        kEnd = 0,
        kShowFrame = 1,
        kDefineShape = 2,
        kSetBackgroundColor = 9,
        kDoAction = 12,
        kDefineShape2 = 22,
        kPlaceObject2 = 26,
        kRemoveObject2 = 28,
        kDefineShape3 = 32,
        kFrameLabel = 43,
        kDefineSprite = 39,
        kDoInitAction = 59,
        kFileAttributes = 69,
        kDoAbc1 = 72,
        kSymbolClass = 76,
        kDoAbc = 82,
    };

    // Any tag; bodies of 63 bytes or more, or forceLong, get the long header.
    SwfTagStream& Tag(uint16_t code, const Bytes& body, bool forceLong = false);
    SwfTagStream& ShowFrame();
    SwfTagStream& End();
    SwfTagStream& SetBackgroundColor(SwfRgba color);
    SwfTagStream& FileAttributes(bool actionScript3, bool useNetwork = false, bool hasMetadata = false);
    // A rectangle filled with one solid colour. shapeVersion 1 and 2 write RGB, 3 writes RGBA.
    SwfTagStream& DefineShape(uint16_t id, const SwfRect& rect, SwfRgba fill, int shapeVersion = 1);
    // DefineShape3 of a regular polygon of 3 to 200 straight sides, radius 1000 twips around (2000, 2000),
    // filled with one solid colour: shapes with many edges.
    SwfTagStream& DefinePolygon(uint16_t id, int sides, SwfRgba fill);
    SwfTagStream& PlaceObject2(const SwfPlaceObject& place);
    SwfTagStream& RemoveObject2(uint16_t depth);
    SwfTagStream& FrameLabel(const std::string& name, bool namedAnchor = false);
    // The nested tags should end with End(); the frame count is the caller's.
    SwfTagStream& DefineSprite(uint16_t id, uint16_t frameCount, const SwfTagStream& tags);
    // Action bytes as given, followed by the end-of-actions byte.
    SwfTagStream& DoAction(const Bytes& actions);
    // Initialisation actions of a sprite, run once before its first frame.
    SwfTagStream& DoInitAction(uint16_t spriteId, const Bytes& actions);
    // DoABC with its flags and name; the ABC bytes as given.
    SwfTagStream& DoAbc(const Bytes& abc, const std::string& name = "", uint32_t flags = 1);
    SwfTagStream& SymbolClass(const std::vector<std::pair<uint16_t, std::string>>& symbols);

    // Bitmap tags; image and zlib bytes as given.
    SwfTagStream& JpegTables(const Bytes& tables);
    SwfTagStream& DefineBits(uint16_t id, const Bytes& jpeg);
    SwfTagStream& DefineBitsJpeg2(uint16_t id, const Bytes& image);
    // DefineBitsJPEG3, or DefineBitsJPEG4 with a deblocking value (8.8 fixed point).
    SwfTagStream& DefineBitsJpeg3(uint16_t id, const Bytes& image, const Bytes& zlibAlpha,
                                  std::optional<int16_t> deblocking = std::nullopt);
    // DefineBitsLossless (alpha false) or DefineBitsLossless2; the colour table
    // size byte only for format 3.
    SwfTagStream& DefineBitsLossless(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                                     uint8_t colorTableSizeMinusOne, const Bytes& zlibData, bool alpha);

    const Bytes& Data() const { return bytes_; }
    uint16_t ShowFrameCount() const { return showFrames_; }

private:
    Bytes bytes_;
    uint16_t showFrames_ = 0;
};

// A whole movie: header fields and the top-level tags.
class SwfWriter : public SwfTagStream {
public:
    explicit SwfWriter(uint8_t version = 10, SwfRect stage = {0, 11000, 0, 8000}, double frameRate = 24.0);

    // Frame count written to the header; defaults to the number of ShowFrame tags.
    SwfWriter& SetFrameCount(uint16_t count);
    // The file: header, then the body compressed as asked ("FWS", "CWS" or "ZWS").
    Bytes Build(SwfCompression compression = SwfCompression::None) const;

private:
    uint8_t version_;
    SwfRect stage_;
    double frameRate_;
    std::optional<uint16_t> frameCount_;
};

// zlib and LZMA helpers shared by the writer and the test reader.
Bytes ZlibCompress(const Bytes& data);
Bytes ZlibDecompress(const Bytes& data, size_t expectedSize);
// Raw LZMA as in a ZWS file: 5 property bytes, then the compressed data.
Bytes LzmaCompressSwf(const Bytes& data, Bytes& properties);
Bytes LzmaDecompressSwf(const Bytes& properties, const uint8_t* data, size_t size, size_t expectedSize);

}  // namespace Veltrane::Testing
