#include "rendering/fonts/SwfOpenTypeFont.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <unordered_set>

#include "base/Exception.h"
#include "platform/SystemFonts.h"
#include "rendering/fonts/SwfCffFont.h"

namespace Veltrane::Rendering {

namespace {

constexpr std::uint64_t MaxOpenTypeFontSize = 0x7FFFFFFFu;
// Fonts list a few thousand kerning pairs and a handful of pair-adjustment
// subtables; these ceilings only stop tables that repeat themselves from
// costing more than the file could honestly hold.
constexpr std::int64_t MaxKernPairReads = 1 << 20;
constexpr std::size_t MaxGposPairSubtables = 4096;
constexpr std::int32_t MaxCompositeDepth = 8;

}  // namespace

SwfOpenTypeFont::SwfOpenTypeFont() = default;
SwfOpenTypeFont::~SwfOpenTypeFont() = default;

std::uint32_t SwfOpenTypeFont::U32(std::int64_t position) const {
    if (position < 0 || static_cast<std::uint64_t>(position) + 4 > size) return 0;
    return (static_cast<std::uint32_t>(data[position]) << 24) | (static_cast<std::uint32_t>(data[position + 1]) << 16) |
           (static_cast<std::uint32_t>(data[position + 2]) << 8) | data[position + 3];
}

// Apart, so that the checked read stays small enough to inline into the glyph loops.
void SwfOpenTypeFont::ThrowOutsideData() { throw IndexOutOfRangeException(); }

const SwfFontTableRecord* SwfOpenTypeFont::FindTable(std::uint32_t tag) const {
    auto it = tables.find(tag);
    return it == tables.end() ? nullptr : &it->second;
}

std::uint64_t SwfOpenTypeFont::CollectionFaceOffset(const std::uint8_t* data, std::uint64_t size,
                                                    std::int32_t faceIndex) {
    if (!data || size < 12 || std::memcmp(data, "ttcf", 4) != 0) return 0;
    auto u32 = [&](std::uint64_t p) -> std::uint64_t {
        if (p + 4 > size) return 0;
        return (static_cast<std::uint32_t>(data[p]) << 24) | (static_cast<std::uint32_t>(data[p + 1]) << 16) |
               (static_cast<std::uint32_t>(data[p + 2]) << 8) | data[p + 3];
    };
    std::uint64_t count = u32(8);
    std::uint64_t index = (faceIndex < 0 || static_cast<std::uint64_t>(faceIndex) >= count) ? 0 : faceIndex;
    std::uint64_t entry = 12 + 4 * index;
    if (entry + 4 > size) return 0;
    return u32(entry);
}

// ---- factories ----

std::shared_ptr<SwfOpenTypeFont> SwfOpenTypeFont::Load(const std::string& path, std::uint64_t directoryOffset) {
    try {
        if (auto mapped = Platform::MapFontFile(path)) {
            const std::uint8_t* bytes = mapped->data;
            std::uint64_t length = mapped->size;
            return FromMemory(std::move(mapped), bytes, length, directoryOffset);
        }
        std::ifstream stream(path, std::ios::binary);
        if (!stream) return nullptr;
        stream.seekg(0, std::ios::end);
        std::streamoff length = stream.tellg();
        if (length < 0 || static_cast<std::uint64_t>(length) > MaxOpenTypeFontSize) return nullptr;
        stream.seekg(0, std::ios::beg);
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(length));
        stream.read(reinterpret_cast<char*>(bytes->data()), length);
        if (stream.fail() || stream.bad()) return nullptr;
        return FromMappedFile(std::move(bytes), directoryOffset);
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<SwfOpenTypeFont> SwfOpenTypeFont::FromMappedFile(std::shared_ptr<std::vector<std::uint8_t>> bytes,
                                                                 std::uint64_t directoryOffset) {
    if (!bytes) return nullptr;
    const std::uint8_t* data = bytes->data();
    std::uint64_t size = bytes->size();
    return FromMemory(std::move(bytes), data, size, directoryOffset);
}

std::shared_ptr<SwfOpenTypeFont> SwfOpenTypeFont::FromMemory(std::shared_ptr<void> owner, const std::uint8_t* data,
                                                             std::uint64_t size, std::uint64_t directoryOffset) {
    if (!data || size < 12 || size > MaxOpenTypeFontSize) return nullptr;
    auto font = std::make_shared<SwfOpenTypeFont>();
    font->owner = std::move(owner);
    font->data = data;
    font->size = size;
    if (directoryOffset == 0 && std::memcmp(data, "ttcf", 4) == 0) directoryOffset = size < 16 ? 0 : font->U32(12);
    try {
        if (!font->Parse(directoryOffset)) return nullptr;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return nullptr;
    }
    return font;
}

// ---- parsing ----

bool SwfOpenTypeFont::Parse(std::uint64_t directoryOffset) {
    if (directoryOffset > size) return false;
    const std::int64_t dir = static_cast<std::int64_t>(directoryOffset);
    std::uint32_t numTables = U16(dir + 4);
    for (std::uint32_t i = 0; i < numTables; ++i) {
        std::int64_t record = dir + 12 + 16 * static_cast<std::int64_t>(i);
        if (static_cast<std::uint64_t>(record + 16) > size) break;
        std::uint32_t tag = U32(record);
        std::uint32_t offset = U32(record + 8);
        std::uint32_t length = U32(record + 12);
        if ((offset & 0x80000000u) || (length & 0x80000000u) || static_cast<std::uint64_t>(offset) + length > size)
            continue;
        tables[tag] = {static_cast<std::int32_t>(offset), static_cast<std::int32_t>(length)};
    }
    const SwfFontTableRecord* head = FindTable(FontTag("head"));
    if (tables.empty() || !head || head->length < 54) return false;

    unitsPerEm = static_cast<std::int32_t>(U16(head->offset + 18));
    if (unitsPerEm < 17) unitsPerEm = 16;
    longLocaOffsets = U16(head->offset + 50) != 0;

    if (auto* maxp = FindTable(FontTag("maxp")); maxp && maxp->length >= 6)
        numGlyphs = static_cast<std::int32_t>(U16(maxp->offset + 4));
    if (auto* hhea = FindTable(FontTag("hhea")); hhea && hhea->length >= 36) {
        ascender = S16(hhea->offset + 4);
        descender = S16(hhea->offset + 6);
        lineGap = S16(hhea->offset + 8);
        numberOfHMetrics = static_cast<std::int32_t>(U16(hhea->offset + 34));
    }
    if (auto* hmtx = FindTable(FontTag("hmtx"))) hmtxOffset = hmtx->offset;
    if (auto* os2 = FindTable(FontTag("OS/2")); os2 && os2->length >= 78) {
        std::int64_t o = os2->offset;
        subscriptYSize = S16(o + 12);
        subscriptYOffset = S16(o + 16);
        superscriptYSize = S16(o + 20);
        superscriptYOffset = S16(o + 24);
        strikeoutSize = S16(o + 26);
        strikeoutPosition = S16(o + 28);
        fsSelection = static_cast<std::int32_t>(U16(o + 62));
        typoAscender = S16(o + 68);
        typoDescender = S16(o + 70);
        typoLineGap = S16(o + 72);
        winAscent = static_cast<std::int32_t>(U16(o + 74));
        winDescent = static_cast<std::int32_t>(U16(o + 76));
        hasTypoMetrics = typoAscender != 0 || typoDescender != 0;
    }
    if (!hasTypoMetrics) {
        typoAscender = ascender;
        typoDescender = descender;
        typoLineGap = lineGap;
    }
    if (ascender == 0 && descender == 0) {
        ascender = typoAscender;
        descender = typoDescender;
    }
    if (auto* post = FindTable(FontTag("post")); post && post->length >= 12) {
        underlinePosition = S16(post->offset + 8);
        underlineThickness = S16(post->offset + 10);
    }
    if (underlineThickness == 0) {
        underlineThickness = unitsPerEm / 20;
        underlinePosition = -(unitsPerEm / 10);
    }
    if (strikeoutSize == 0) {
        strikeoutSize = underlineThickness;
        strikeoutPosition = (22 * unitsPerEm) / 100;
    }
    SelectCmapSubtable();
    auto* loca = FindTable(FontTag("loca"));
    auto* glyf = FindTable(FontTag("glyf"));
    if (loca && glyf) {
        locaOffset = loca->offset;
        glyfOffset = glyf->offset;
    }
    if (auto* cffTable = FindTable(FontTag("CFF ")))
        cff = SwfCffFont::Create(*this, cffTable->offset, cffTable->length);
    LoadKernTable();
    CollectGposKerning();
    familyName = ReadFamilyName();
    return cmapSubtableOffset >= 0 || numGlyphs > 0;
}

void SwfOpenTypeFont::SelectCmapSubtable() {
    auto* cmap = FindTable(FontTag("cmap"));
    if (!cmap) return;
    std::int64_t base = cmap->offset;
    std::uint32_t count = U16(base + 2);
    int bestRank = 99;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int64_t record = base + 4 + 8 * static_cast<std::int64_t>(i);
        std::uint32_t platform = U16(record);
        std::uint32_t encoding = U16(record + 2);
        std::int64_t offset = base + static_cast<std::int64_t>(U32(record + 4));
        std::uint32_t format = U16(offset);
        if (format != 0 && format != 4 && format != 6 && format != 12) continue;
        int rank = -1;
        if (platform == 3 && encoding == 10)
            rank = format == 12 ? 0 : -1;
        else if (platform == 0)
            rank = format == 12 ? 1 : 3;
        else if (platform == 3 && encoding == 1)
            rank = 2;
        else if (platform == 3 && encoding == 0)
            rank = 4;
        else if (platform == 1 && encoding == 0)
            rank = 5;
        if (rank < 0 || rank >= bestRank) continue;
        if (offset > 0x7FFFFFFF) continue;
        bestRank = rank;
        cmapSubtableOffset = static_cast<std::int32_t>(offset);
        cmapFormat = static_cast<std::int32_t>(format);
        cmapIsSymbol = platform == 3 && encoding == 0;
    }
}

std::int32_t SwfOpenTypeFont::LookupCmap(std::int64_t codePoint) const {
    if (cmapSubtableOffset < 0) return 0;
    const std::int64_t t = cmapSubtableOffset;
    switch (cmapFormat) {
    case 0:
        if (codePoint < 0 || codePoint > 255) return 0;
        return ReadByte(t + 6 + codePoint);
    case 4: {
        if (codePoint < 0 || codePoint > 0xFFFF) return 0;
        std::int64_t segCountX2 = U16(t + 6);
        if (segCountX2 < 2) return 0;
        std::int64_t segCount = segCountX2 / 2;
        std::int64_t endCodes = t + 14;
        std::int64_t startCodes = endCodes + segCountX2 + 2;
        std::int64_t idDeltas = startCodes + segCountX2;
        std::int64_t idRangeOffsets = idDeltas + segCountX2;
        std::int64_t lo = 0, hi = segCount - 1;
        while (lo <= hi) {
            std::int64_t mid = (lo + hi) / 2;
            std::int64_t endCode = U16(endCodes + 2 * mid);
            if (endCode < codePoint) {
                lo = mid + 1;
                continue;
            }
            std::int64_t startCode = U16(startCodes + 2 * mid);
            if (codePoint < startCode) {
                hi = mid - 1;
                continue;
            }
            std::int64_t idDelta = U16(idDeltas + 2 * mid);
            std::int64_t rangeEntry = idRangeOffsets + 2 * mid;
            std::int64_t idRangeOffset = U16(rangeEntry);
            if (idRangeOffset == 0) return static_cast<std::int32_t>((codePoint + idDelta) & 0xFFFF);
            std::int64_t glyph = U16(rangeEntry + idRangeOffset + 2 * (codePoint - startCode));
            if (glyph == 0) return 0;
            return static_cast<std::int32_t>((glyph + idDelta) & 0xFFFF);
        }
        return 0;
    }
    case 6: {
        std::int64_t firstCode = U16(t + 6);
        std::int64_t entryCount = U16(t + 8);
        if (codePoint < firstCode || codePoint >= firstCode + entryCount) return 0;
        return static_cast<std::int32_t>(U16(t + 10 + 2 * (codePoint - firstCode)));
    }
    case 12: {
        std::uint32_t groups = U32(t + 12);
        if (groups == 0 || (groups & 0x80000000u)) return 0;
        if (codePoint < 0 || codePoint > 0xFFFFFFFFll) return 0;
        std::uint32_t c = static_cast<std::uint32_t>(codePoint);
        std::int64_t lo = 0, hi = static_cast<std::int64_t>(groups) - 1;
        while (lo <= hi) {
            std::int64_t mid = (lo + hi) / 2;
            std::int64_t group = t + 16 + 12 * mid;
            std::uint32_t startChar = U32(group);
            std::uint32_t endChar = U32(group + 4);
            if (c < startChar)
                hi = mid - 1;
            else if (c > endChar)
                lo = mid + 1;
            else
                return static_cast<std::int32_t>(c - startChar + U32(group + 8));
        }
        return 0;
    }
    default: return 0;
    }
}

std::int32_t SwfOpenTypeFont::GetGlyphIndex(std::int32_t codePoint) {
    if (auto it = glyphIndexCache.find(codePoint); it != glyphIndexCache.end()) return it->second;
    std::int32_t g = LookupCmap(codePoint);
    if (g == 0 && codePoint >= 0 && codePoint <= 255 && cmapIsSymbol)
        g = LookupCmap(static_cast<std::int64_t>(codePoint) + 0xF000);
    if (numGlyphs >= 1 && (g < 0 || g >= numGlyphs)) g = 0;
    glyphIndexCache.emplace(codePoint, g);
    return g;
}

std::int32_t SwfOpenTypeFont::FindGlyphIndex(std::int32_t codePoint) {
    try {
        return GetGlyphIndex(codePoint);
    } catch (const IndexOutOfRangeException&) {
        return 0;
    }
}

std::int32_t SwfOpenTypeFont::GetAdvanceWidth(std::int32_t glyph) const {
    if (hmtxOffset >= 0 && numberOfHMetrics > 0) {
        std::int64_t index = std::min<std::int64_t>(std::max(glyph, 0), numberOfHMetrics - 1);
        return static_cast<std::int32_t>(U16(static_cast<std::int64_t>(hmtxOffset) + 4 * index));
    }
    return unitsPerEm / 2;
}

std::optional<std::u16string> SwfOpenTypeFont::ReadFamilyName() const {
    auto* name = FindTable(FontTag("name"));
    if (!name || name->length < 6) return std::nullopt;
    std::int64_t base = name->offset;
    std::uint32_t count = U16(base + 2);
    if (count == 0) return std::nullopt;
    std::int64_t storage = base + U16(base + 4);
    std::optional<std::u16string> macName;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int64_t record = base + 6 + 12 * static_cast<std::int64_t>(i);
        if (static_cast<std::uint64_t>(record) >= size) break;
        if (U16(record + 6) != 1) continue;
        std::uint32_t platform = U16(record);
        std::uint32_t encoding = U16(record + 2);
        std::int64_t length = U16(record + 8);
        std::int64_t start = storage + U16(record + 10);
        if (static_cast<std::uint64_t>(start + length) > size) continue;
        if (platform == 0 || platform == 3) return DecodeUtf16BigEndian(data + start, static_cast<std::size_t>(length));
        if (platform == 1 && encoding == 0) macName = DecodeSingleByte(data + start, static_cast<std::size_t>(length));
    }
    return macName;
}

std::u16string SwfOpenTypeFont::DecodeUtf16BigEndian(const std::uint8_t* bytes, std::size_t length) {
    std::u16string out;
    std::size_t units = length / 2;
    out.reserve(units + 1);
    for (std::size_t i = 0; i < units; ++i) {
        char16_t unit = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < units) {
                char16_t next = static_cast<char16_t>((bytes[2 * i + 2] << 8) | bytes[2 * i + 3]);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    out.push_back(unit);
                    out.push_back(next);
                    ++i;
                    continue;
                }
            }
            out.push_back(u'\uFFFD');
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out.push_back(u'\uFFFD');
        } else {
            out.push_back(unit);
        }
    }
    if (length % 2) out.push_back(u'\uFFFD');
    return out;
}

std::u16string SwfOpenTypeFont::DecodeSingleByte(const std::uint8_t* bytes, std::size_t length) {
    std::u16string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) out.push_back(bytes[i] < 0x80 ? static_cast<char16_t>(bytes[i]) : u'?');
    return out;
}

// ---- outlines ----

const std::vector<SwfGlyphSegment>& SwfOpenTypeFont::GetGlyphOutline(std::int32_t glyph) {
    if (auto it = outlineCache.find(glyph); it != outlineCache.end()) return it->second;
    // The builder grows in a per-thread scratch list; the cache gets an exact-size copy.
    thread_local std::vector<SwfGlyphSegment> scratch;
    SwfOutlineBuilder builder;
    builder.segments.swap(scratch);
    builder.segments.clear();
    bool overBudget = false;
    try {
        if (cff)
            cff->BuildOutline(glyph, builder);
        else if (glyfOffset >= 0)
            BuildGlyfOutline(glyph, builder, SwfGlyphTransform{}, 0);
    } catch (const SwfGlyphBudgetExceeded&) {
        overBudget = true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // A damaged glyph keeps what was drawn before the damage.
    }
    if (overBudget) {
        builder.segments.clear();
        builder.contourOpen = false;
    } else {
        try {
            builder.CloseContour();
        } catch (const SwfGlyphBudgetExceeded&) {
            builder.segments.clear();
        }
    }
    auto& cached =
        outlineCache.emplace(glyph, std::vector<SwfGlyphSegment>(builder.segments.begin(), builder.segments.end()))
            .first->second;
    builder.segments.swap(scratch);
    return cached;
}

bool SwfOpenTypeFont::GetGlyphLocation(std::int32_t glyph, std::int64_t& start, std::int64_t& end) const {
    if (glyph < 0 || glyph >= numGlyphs || locaOffset < 0 || glyfOffset < 0) return false;
    if (longLocaOffsets) {
        start = U32(locaOffset + 4ll * glyph);
        end = U32(locaOffset + 4ll * glyph + 4);
    } else {
        start = 2ll * U16(locaOffset + 2ll * glyph);
        end = 2ll * U16(locaOffset + 2ll * glyph + 2);
    }
    start += glyfOffset;
    end += glyfOffset;
    return start < end && static_cast<std::uint64_t>(end) <= size;
}

void SwfOpenTypeFont::BuildGlyfOutline(std::int32_t glyph, SwfOutlineBuilder& builder,
                                       const SwfGlyphTransform& transform, std::int32_t depth) {
    std::int64_t start = 0, end = 0;
    if (depth > MaxCompositeDepth || !GetGlyphLocation(glyph, start, end)) return;
    builder.Spend(1);
    std::int32_t contours = S16(start);
    if (contours < 0) {
        BuildCompositeGlyph(start + 10, end, builder, transform, depth);
        return;
    }
    if (contours == 0) return;
    std::int64_t endPoints = start + 10;
    std::int64_t lastEndPosition = endPoints + 2ll * (contours - 1);
    std::int64_t pointCount = static_cast<std::uint64_t>(lastEndPosition + 2) <= size
                                  ? static_cast<std::int64_t>(U16(lastEndPosition)) + 1
                                  : 1;
    // Every point needs at least one flag byte: a count the file cannot hold
    // fails here instead of allocating for it.
    if (pointCount > static_cast<std::int64_t>(size)) throw IndexOutOfRangeException();
    builder.Spend(pointCount);
    std::int64_t instructionLength = U16(endPoints + 2ll * contours);
    std::int64_t p = endPoints + 2ll * contours + 2 + instructionLength;

    // Scratch reused by the thread's simple glyphs (the simple path never recurses).
    thread_local std::vector<std::uint8_t> flags;
    thread_local std::vector<std::int32_t> xs, ys;
    flags.clear();
    flags.reserve(static_cast<std::size_t>(pointCount));
    while (static_cast<std::int64_t>(flags.size()) < pointCount) {
        std::uint8_t flag = ReadByte(p++);
        flags.push_back(flag);
        if (flag & 8) {
            std::int64_t repeat = ReadByte(p++);
            while (repeat-- > 0 && static_cast<std::int64_t>(flags.size()) < pointCount) flags.push_back(flag);
        }
    }
    xs.resize(flags.size());
    ys.resize(flags.size());
    auto readAxis = [&](std::vector<std::int32_t>& out, std::uint8_t shortBit, std::uint8_t sameBit) {
        std::int32_t value = 0;
        // No point takes more than two bytes: when that much data is left, read it unchecked.
        if (p >= 0 && static_cast<std::uint64_t>(p) + 2 * static_cast<std::uint64_t>(flags.size()) <= size) {
            const std::uint8_t* at = data + p;
            const std::uint8_t* const flagData = flags.data();
            std::int32_t* const target = out.data();
            for (std::size_t i = 0, n = flags.size(); i < n; ++i) {
                const std::uint8_t flag = flagData[i];
                if (flag & shortBit) {
                    const std::int32_t delta = *at++;
                    value += (flag & sameBit) ? delta : -delta;
                } else if (!(flag & sameBit)) {
                    value += static_cast<std::int16_t>(static_cast<std::uint16_t>((at[0] << 8) | at[1]));
                    at += 2;
                }
                target[i] = value;
            }
            p = at - data;
            return;
        }
        for (std::size_t i = 0; i < flags.size(); ++i) {
            std::uint8_t flag = flags[i];
            if (flag & shortBit) {
                std::int32_t delta = ReadByte(p++);
                value += (flag & sameBit) ? delta : -delta;
            } else if (!(flag & sameBit)) {
                value += S16(p);
                p += 2;
            }
            out[i] = value;
        }
    };
    readAxis(xs, 2, 16);
    readAxis(ys, 4, 32);

    std::int32_t first = 0;
    for (std::int32_t i = 0; i < contours; ++i) {
        std::int32_t last = static_cast<std::int32_t>(U16(endPoints + 2ll * i));
        builder.AddQuadraticContour(transform, xs, ys, flags, first, last);
        first = last + 1;
    }
}

void SwfOpenTypeFont::BuildCompositeGlyph(std::int64_t position, std::int64_t end, SwfOutlineBuilder& builder,
                                          const SwfGlyphTransform& transform, std::int32_t depth) {
    while (position + 4 <= end) {
        builder.Spend(1);
        std::uint32_t flags = U8(position + 1);
        std::int32_t component = static_cast<std::int32_t>(U16(position + 2));
        position += 4;
        float arg1, arg2;
        if (flags & 1) {
            arg1 = static_cast<float>(S16(position));
            arg2 = static_cast<float>(S16(position + 2));
            position += 4;
        } else {
            arg1 = static_cast<float>(static_cast<std::int8_t>(ReadByte(position)));
            arg2 = static_cast<float>(static_cast<std::int8_t>(ReadByte(position + 1)));
            position += 2;
        }
        float ox = 0.0f, oy = 0.0f;
        if (flags & 2) {
            ox = arg1;
            oy = arg2;
        }
        float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
        if (flags & 8) {
            a = d = static_cast<float>(S16(position)) / 16384.0f;
            position += 2;
        } else if (flags & 64) {
            a = static_cast<float>(S16(position)) / 16384.0f;
            d = static_cast<float>(S16(position + 2)) / 16384.0f;
            position += 4;
        } else if (flags & 128) {
            a = static_cast<float>(S16(position)) / 16384.0f;
            b = static_cast<float>(S16(position + 2)) / 16384.0f;
            c = static_cast<float>(S16(position + 4)) / 16384.0f;
            d = static_cast<float>(S16(position + 6)) / 16384.0f;
            position += 8;
        }
        SwfGlyphTransform child;
        child.a = transform.a * a + transform.c * b;
        child.b = transform.b * a + transform.d * b;
        child.c = transform.a * c + transform.c * d;
        child.d = transform.b * c + transform.d * d;
        child.tx = transform.a * ox + transform.c * oy + transform.tx;
        child.ty = transform.b * ox + transform.d * oy + transform.ty;
        BuildGlyfOutline(component, builder, child, depth + 1);
        if (!(flags & 32)) break;
    }
}

// ---- kerning ----

void SwfOpenTypeFont::LoadKernTable() {
    auto* kern = FindTable(FontTag("kern"));
    if (!kern || kern->length < 4 || U16(kern->offset) != 0) return;
    std::int64_t tableEnd = static_cast<std::int64_t>(kern->offset) + kern->length;
    std::uint32_t nTables = U16(kern->offset + 2);
    std::int64_t sub = static_cast<std::int64_t>(kern->offset) + 4;
    std::int64_t budget = MaxKernPairReads;
    for (std::uint32_t i = 0; i < nTables && sub + 6 <= tableEnd; ++i) {
        std::int64_t length = U16(sub + 2);
        std::uint32_t format = U8(sub + 4);
        std::uint32_t coverage = U8(sub + 5);
        if (format == 0 && (coverage & 1) && !(coverage & 4)) {
            std::uint32_t nPairs = U16(sub + 6);
            if (!kernPairs) {
                kernPairs.emplace();
                kernPairs->reserve(nPairs);
            }
            for (std::uint32_t k = 0; k < nPairs && budget > 0; ++k, --budget) {
                std::int64_t pair = sub + 14 + 6ll * k;
                if (static_cast<std::uint64_t>(pair + 6) > size) break;
                std::uint64_t key = (static_cast<std::uint64_t>(U16(pair)) << 32) | U16(pair + 2);
                (*kernPairs)[key] = static_cast<std::int16_t>(S16(pair + 4));
            }
        }
        sub += length < 7 ? 6 : length;
    }
}

void SwfOpenTypeFont::CollectGposKerning() {
    auto* gpos = FindTable(FontTag("GPOS"));
    if (!gpos || gpos->length < 10) return;
    gposOffset = gpos->offset;
    std::int64_t base = gpos->offset;
    std::int64_t featureList = base + U16(base + 6);
    std::int64_t lookupList = base + U16(base + 8);
    std::vector<std::uint32_t> lookups;
    std::unordered_set<std::uint32_t> seenLookups;
    std::unordered_set<std::int64_t> seenFeatures;
    std::uint32_t featureCount = U16(featureList);
    for (std::uint32_t i = 0; i < featureCount; ++i) {
        std::int64_t record = featureList + 2 + 6ll * i;
        if (static_cast<std::uint64_t>(record) >= size) break;
        if (U32(record) != FontTag("kern")) continue;
        std::int64_t feature = featureList + U16(record + 4);
        // A feature listed twice adds no lookup the first listing did not.
        if (!seenFeatures.insert(feature).second) continue;
        std::uint32_t indexCount = U16(feature + 2);
        for (std::uint32_t k = 0; k < indexCount; ++k) {
            std::uint32_t index = U16(feature + 4 + 2ll * k);
            if (seenLookups.insert(index).second) lookups.push_back(index);
        }
    }
    std::vector<std::int32_t> subtables;
    for (std::uint32_t index : lookups) {
        std::int64_t lookup = lookupList + U16(lookupList + 2 + 2ll * index);
        std::uint32_t type = U16(lookup);
        std::uint32_t count = U16(lookup + 4);
        for (std::uint32_t k = 0; k < count && subtables.size() < MaxGposPairSubtables; ++k) {
            std::int64_t subtable = lookup + U16(lookup + 6 + 2ll * k);
            if (type == 9) {
                if (U16(subtable + 2) != 2) continue;
                subtable += U32(subtable + 4);
            } else if (type != 2) {
                continue;
            }
            if (subtable < 0 || static_cast<std::uint64_t>(subtable) >= size) continue;
            subtables.push_back(static_cast<std::int32_t>(subtable));
        }
    }
    if (!subtables.empty()) gposPairSubtables = std::move(subtables);
}

std::int32_t SwfOpenTypeFont::GetKernTableValue(std::int32_t left, std::int32_t right) const {
    if (!kernPairs) return 0;
    std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) << 32) | static_cast<std::uint32_t>(right);
    auto it = kernPairs->find(key);
    return it == kernPairs->end() ? 0 : it->second;
}

std::int32_t SwfOpenTypeFont::GetKerning(std::int32_t left, std::int32_t right) {
    std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) << 32) | static_cast<std::uint32_t>(right);
    if (auto it = kerningCache.find(key); it != kerningCache.end()) return it->second;
    std::int32_t value = 0;
    bool found = false;
    if (kernPairs) {
        if (auto it = kernPairs->find(key); it != kernPairs->end()) {
            value = it->second;
            found = true;
        }
    }
    if (!found && gposPairSubtables) value = GetGposKerning(left, right);
    kerningCache.emplace(key, static_cast<std::int16_t>(value));
    return static_cast<std::int16_t>(value);
}

namespace {

std::int64_t GposValueRecordSize(std::uint32_t format) { return 2 * std::popcount(format & 0xFFu); }

// Offset of the x advance inside a value record of the given format.
std::int64_t GposXAdvanceOffset(std::uint32_t format) { return 2 * std::popcount(format & 3u); }

}  // namespace

std::int32_t SwfOpenTypeFont::GetGposKerning(std::int32_t left, std::int32_t right) const {
    for (std::int32_t sub : *gposPairSubtables) {
        std::int64_t s = sub;
        std::uint32_t format = U16(s);
        std::int32_t coverage = CoverageIndex(s + U16(s + 2), left);
        if (coverage < 0) continue;
        std::uint32_t vf1 = U16(s + 4) & 0xFF;
        std::uint32_t vf2 = U16(s + 6) & 0xFF;
        std::int64_t size1 = GposValueRecordSize(vf1);
        std::int64_t size2 = GposValueRecordSize(vf2);
        if (format == 1) {
            if (static_cast<std::uint32_t>(coverage) >= U16(s + 8)) continue;
            std::int64_t pairSet = s + U16(s + 10 + 2ll * coverage);
            std::int64_t count = U16(pairSet);
            std::int64_t recordSize = 2 + size1 + size2;
            std::int64_t lo = 0, hi = count - 1;
            bool found = false;
            std::int32_t value = 0;
            while (lo <= hi) {
                std::int64_t mid = (lo + hi) / 2;
                std::int64_t record = pairSet + 2 + mid * recordSize;
                std::int64_t second = U16(record);
                if (second < right) {
                    lo = mid + 1;
                } else if (second > right) {
                    hi = mid - 1;
                } else {
                    found = true;
                    if (vf1 & 4) value = S16(record + 2 + GposXAdvanceOffset(vf1));
                    break;
                }
            }
            if (found) return value;
        } else if (format == 2) {
            std::int32_t class1 = GlyphClass(s + U16(s + 8), left);
            std::int32_t class2 = GlyphClass(s + U16(s + 10), right);
            std::int64_t class1Count = U16(s + 12);
            std::int64_t class2Count = U16(s + 14);
            if (class1 >= class1Count) continue;
            if (class2 < class2Count && (vf1 & 4)) {
                std::int64_t record = s + 16 + (class1 * class2Count + class2) * (size1 + size2);
                std::int32_t value = S16(record + GposXAdvanceOffset(vf1));
                if (value != 0) return value;
            }
        }
    }
    return 0;
}

std::int32_t SwfOpenTypeFont::CoverageIndex(std::int64_t position, std::int32_t glyph) const {
    std::uint32_t format = U16(position);
    std::int64_t count = U16(position + 2);
    std::int64_t lo = 0, hi = count - 1;
    if (format == 1) {
        while (lo <= hi) {
            std::int64_t mid = (lo + hi) / 2;
            std::int32_t g = static_cast<std::int32_t>(U16(position + 4 + 2 * mid));
            if (g < glyph)
                lo = mid + 1;
            else if (g > glyph)
                hi = mid - 1;
            else
                return static_cast<std::int32_t>(mid);
        }
        return -1;
    }
    if (format == 2) {
        while (lo <= hi) {
            std::int64_t mid = (lo + hi) / 2;
            std::int64_t range = position + 4 + 6 * mid;
            std::int32_t endGlyph = static_cast<std::int32_t>(U16(range + 2));
            if (endGlyph < glyph) {
                lo = mid + 1;
                continue;
            }
            std::int32_t startGlyph = static_cast<std::int32_t>(U16(range));
            if (glyph < startGlyph) {
                hi = mid - 1;
                continue;
            }
            return static_cast<std::int32_t>(U16(range + 4) + (glyph - startGlyph));
        }
        return -1;
    }
    return -1;
}

std::int32_t SwfOpenTypeFont::GlyphClass(std::int64_t position, std::int32_t glyph) const {
    std::uint32_t format = U16(position);
    if (format == 1) {
        std::int32_t startGlyph = static_cast<std::int32_t>(U16(position + 2));
        std::int32_t count = static_cast<std::int32_t>(U16(position + 4));
        if (glyph < startGlyph || glyph >= startGlyph + count) return 0;
        return static_cast<std::int32_t>(U16(position + 6 + 2ll * (glyph - startGlyph)));
    }
    if (format == 2) {
        std::int64_t count = U16(position + 2);
        std::int64_t lo = 0, hi = count - 1;
        while (lo <= hi) {
            std::int64_t mid = (lo + hi) / 2;
            std::int64_t range = position + 4 + 6 * mid;
            std::int32_t endGlyph = static_cast<std::int32_t>(U16(range + 2));
            if (endGlyph < glyph) {
                lo = mid + 1;
                continue;
            }
            if (glyph < static_cast<std::int32_t>(U16(range))) {
                hi = mid - 1;
                continue;
            }
            return static_cast<std::int32_t>(U16(range + 4));
        }
    }
    return 0;
}

}  // namespace Veltrane::Rendering
