// One TrueType or OpenType face held whole in memory: character map, advances,
// kerning, outlines, vertical metrics and family name. No shaping, hinting or
// rasterising.
//
// Reading rules shared by every table reader: values are big-endian;
// positions are computed in 64-bit and checked against the data, so no offset
// a file gives can wrap; the 16- and 32-bit reads return 0 for a position
// outside the data and never fail; ReadByte raises IndexOutOfRangeException
// ("Index was outside the bounds of the array.") and is used only where a
// truncated structure must fail (cmap format 0, glyph flags, CFF data).
//
// After a factory returns, the data and parsed members never change; only the
// lookup caches grow. A font has no lock: query one font from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rendering/fonts/SwfGlyphOutline.h"

namespace Veltrane::Rendering {

class SwfCffFont;

struct SwfFontTableRecord {
    std::int32_t offset = 0;
    std::int32_t length = 0;
};

class SwfOpenTypeFont {
public:
    std::shared_ptr<void> owner;
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::unordered_map<std::uint32_t, SwfFontTableRecord> tables;
    std::int32_t unitsPerEm = 1000;
    std::int32_t numGlyphs = 0;
    std::int32_t ascender = 0, descender = 0, lineGap = 0;
    bool hasTypoMetrics = false;
    std::int32_t typoAscender = 0, typoDescender = 0, typoLineGap = 0;
    std::int32_t winAscent = 0, winDescent = 0;
    std::int32_t strikeoutSize = 0, strikeoutPosition = 0;
    std::int32_t subscriptYSize = 0, subscriptYOffset = 0, superscriptYSize = 0, superscriptYOffset = 0;
    std::int32_t underlinePosition = 0, underlineThickness = 0;
    std::optional<std::u16string> familyName;
    std::int32_t fsSelection = 0;
    std::int32_t numberOfHMetrics = 0;
    std::int32_t hmtxOffset = -1;
    std::int32_t cmapSubtableOffset = -1;
    std::int32_t cmapFormat = 0;
    bool cmapIsSymbol = false;
    std::int32_t locaOffset = -1;
    bool longLocaOffsets = false;
    std::int32_t glyfOffset = -1;
    std::unique_ptr<SwfCffFont> cff;
    std::optional<std::unordered_map<std::uint64_t, std::int16_t>> kernPairs;
    std::optional<std::vector<std::int32_t>> gposPairSubtables;
    std::int32_t gposOffset = -1;
    std::unordered_map<std::int32_t, std::int32_t> glyphIndexCache;
    std::unordered_map<std::int32_t, std::vector<SwfGlyphSegment>> outlineCache;
    std::unordered_map<std::uint64_t, std::int16_t> kerningCache;

    SwfOpenTypeFont();
    ~SwfOpenTypeFont();
    SwfOpenTypeFont(const SwfOpenTypeFont&) = delete;
    SwfOpenTypeFont& operator=(const SwfOpenTypeFont&) = delete;

    // Factories: a new font, or empty when the bytes are not a usable font.
    // directoryOffset is the position of the face's table directory (0 for a
    // plain file; 0 on a collection opens its first face). Never a face index:
    // use CollectionFaceOffset to turn an index into an offset.
    static std::shared_ptr<SwfOpenTypeFont> Load(const std::string& path, std::uint64_t directoryOffset);
    static std::shared_ptr<SwfOpenTypeFont> FromMappedFile(std::shared_ptr<std::vector<std::uint8_t>> bytes,
                                                           std::uint64_t directoryOffset);
    static std::shared_ptr<SwfOpenTypeFont> FromMemory(std::shared_ptr<void> owner, const std::uint8_t* data,
                                                       std::uint64_t size, std::uint64_t directoryOffset);

    // Offset of face `faceIndex` of a collection ("ttcf"); an index outside the
    // collection selects face 0, a header too short gives 0.
    static std::uint64_t CollectionFaceOffset(const std::uint8_t* data, std::uint64_t size, std::int32_t faceIndex);

    // Raises IndexOutOfRangeException when a format 0 character map ends early.
    std::int32_t GetGlyphIndex(std::int32_t codePoint);
    // The same, with 0 for a character map that ends early: text layout and
    // drawing use it so that a damaged host font cannot end them.
    std::int32_t FindGlyphIndex(std::int32_t codePoint);
    std::int32_t GetAdvanceWidth(std::int32_t glyph) const;
    std::int32_t GetKerning(std::int32_t left, std::int32_t right);
    std::int32_t GetKernTableValue(std::int32_t left, std::int32_t right) const;
    // Reference into the outline cache, valid while the font lives.
    const std::vector<SwfGlyphSegment>& GetGlyphOutline(std::int32_t glyph);

    static std::u16string DecodeUtf16BigEndian(const std::uint8_t* bytes, std::size_t length);
    static std::u16string DecodeSingleByte(const std::uint8_t* bytes, std::size_t length);

    // Non-failing reads: 0 outside the data. Inline: the glyph readers call
    // them for every point.
    std::uint32_t U8(std::int64_t position) const {
        if (position < 0 || static_cast<std::uint64_t>(position) >= size) return 0;
        return data[position];
    }
    std::uint32_t U16(std::int64_t position) const {
        if (position < 0 || static_cast<std::uint64_t>(position) + 2 > size) return 0;
        return (static_cast<std::uint32_t>(data[position]) << 8) | data[position + 1];
    }
    std::int32_t S16(std::int64_t position) const {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(U16(position)));
    }
    std::uint32_t U32(std::int64_t position) const;
    // Checked read: IndexOutOfRangeException outside the data.
    std::uint8_t ReadByte(std::int64_t position) const {
        if (position < 0 || static_cast<std::uint64_t>(position) >= size) ThrowOutsideData();
        return data[position];
    }
    [[noreturn]] static void ThrowOutsideData();

    bool GetGlyphLocation(std::int32_t glyph, std::int64_t& start, std::int64_t& end) const;
    void BuildGlyfOutline(std::int32_t glyph, SwfOutlineBuilder& builder, const SwfGlyphTransform& transform,
                          std::int32_t depth);
    void BuildCompositeGlyph(std::int64_t position, std::int64_t end, SwfOutlineBuilder& builder,
                             const SwfGlyphTransform& transform, std::int32_t depth);

    const SwfFontTableRecord* FindTable(std::uint32_t tag) const;

private:
    bool Parse(std::uint64_t directoryOffset);
    void SelectCmapSubtable();
    std::int32_t LookupCmap(std::int64_t codePoint) const;
    std::optional<std::u16string> ReadFamilyName() const;
    void LoadKernTable();
    void CollectGposKerning();
    std::int32_t GetGposKerning(std::int32_t left, std::int32_t right) const;
    std::int32_t CoverageIndex(std::int64_t position, std::int32_t glyph) const;
    std::int32_t GlyphClass(std::int64_t position, std::int32_t glyph) const;
};

// Big-endian tag value of four ASCII letters ('head' = 0x68656164).
constexpr std::uint32_t FontTag(const char (&s)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

}  // namespace Veltrane::Rendering
