// Builds small TrueType/OpenType files in memory for the font tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Veltrane::Tests {

// Big-endian byte writer.
struct FontBytes {
    std::vector<std::uint8_t> bytes;

    FontBytes& U8(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    FontBytes& U16(std::uint32_t v) { return U8(v >> 8).U8(v); }
    FontBytes& S16(std::int32_t v) { return U16(static_cast<std::uint16_t>(v)); }
    FontBytes& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    FontBytes& Tag(const char* tag) {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(tag[i]));
        return *this;
    }
    FontBytes& Append(const std::vector<std::uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    FontBytes& Zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    std::size_t Size() const { return bytes.size(); }
    void Put16(std::size_t at, std::uint32_t v) {
        bytes[at] = static_cast<std::uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(v);
    }
};

// An sfnt file from tables (tag -> bytes), records in map order.
inline std::vector<std::uint8_t> BuildSfnt(const std::map<std::string, std::vector<std::uint8_t>>& tables,
                                           std::uint32_t version = 0x00010000) {
    FontBytes out;
    out.U32(version).U16(static_cast<std::uint32_t>(tables.size())).U16(0).U16(0).U16(0);
    std::size_t offset = 12 + 16 * tables.size();
    std::vector<std::size_t> offsets;
    for (const auto& [tag, data] : tables) {
        out.Tag(tag.c_str())
            .U32(0)
            .U32(static_cast<std::uint32_t>(offset))
            .U32(static_cast<std::uint32_t>(data.size()));
        offsets.push_back(offset);
        offset += (data.size() + 3) & ~std::size_t(3);
    }
    for (const auto& [tag, data] : tables) {
        out.Append(data);
        while (out.Size() % 4) out.U8(0);
    }
    return out.bytes;
}

inline std::vector<std::uint8_t> HeadTable(std::uint32_t unitsPerEm, bool longLoca = false) {
    FontBytes t;
    t.Zeros(54);
    t.Put16(18, unitsPerEm);
    t.Put16(50, longLoca ? 1 : 0);
    return t.bytes;
}

inline std::vector<std::uint8_t> MaxpTable(std::uint32_t numGlyphs) {
    FontBytes t;
    t.U32(0x00005000).U16(numGlyphs);
    return t.bytes;
}

inline std::vector<std::uint8_t> HheaTable(std::int32_t ascender, std::int32_t descender, std::int32_t lineGap,
                                           std::uint32_t numberOfHMetrics) {
    FontBytes t;
    t.Zeros(36);
    t.Put16(4, static_cast<std::uint16_t>(ascender));
    t.Put16(6, static_cast<std::uint16_t>(descender));
    t.Put16(8, static_cast<std::uint16_t>(lineGap));
    t.Put16(34, numberOfHMetrics);
    return t.bytes;
}

// cmap with one format 4 subtable (3,1) mapping [first, last] to glyphs from firstGlyph.
inline std::vector<std::uint8_t> CmapFormat4(std::uint32_t first, std::uint32_t last, std::uint32_t firstGlyph) {
    FontBytes t;
    t.U16(0).U16(1).U16(3).U16(1).U32(12);
    // two segments: the range and the 0xFFFF terminator
    t.U16(4).U16(32).U16(0).U16(4).U16(0).U16(0);
    t.U16(last).U16(0xFFFF).U16(0);
    t.U16(first).U16(0xFFFF);
    t.S16(static_cast<std::int32_t>(firstGlyph) - static_cast<std::int32_t>(first)).S16(1);
    t.U16(0).U16(0);
    return t.bytes;
}

// A simple glyph from contours of (x, y, onCurve) points, with full 16-bit coordinates.
struct TestPoint {
    std::int32_t x, y;
    bool on;
};

inline std::vector<std::uint8_t> SimpleGlyph(const std::vector<std::vector<TestPoint>>& contours) {
    FontBytes g;
    g.S16(static_cast<std::int32_t>(contours.size())).S16(0).S16(0).S16(0).S16(0);
    std::uint32_t end = 0;
    std::vector<TestPoint> all;
    for (const auto& c : contours) {
        end += static_cast<std::uint32_t>(c.size());
        g.U16(end - 1);
        all.insert(all.end(), c.begin(), c.end());
    }
    g.U16(0);
    for (const auto& p : all) g.U8(p.on ? 1 : 0);
    std::int32_t prev = 0;
    for (const auto& p : all) {
        g.S16(p.x - prev);
        prev = p.x;
    }
    prev = 0;
    for (const auto& p : all) {
        g.S16(p.y - prev);
        prev = p.y;
    }
    return g.bytes;
}

// A font from glyph records (glyph 0 first); long loca; cmap maps 'A'.. onto glyphs 1...
inline std::vector<std::uint8_t> GlyfFont(const std::vector<std::vector<std::uint8_t>>& glyphs,
                                          std::map<std::string, std::vector<std::uint8_t>> extra = {}) {
    FontBytes glyf, loca;
    for (const auto& g : glyphs) {
        loca.U32(static_cast<std::uint32_t>(glyf.Size()));
        glyf.Append(g);
        while (glyf.Size() % 4) glyf.U8(0);
    }
    loca.U32(static_cast<std::uint32_t>(glyf.Size()));
    std::map<std::string, std::vector<std::uint8_t>> tables = {
        {"head", HeadTable(1000, true)},
        {"maxp", MaxpTable(static_cast<std::uint32_t>(glyphs.size()))},
        {"cmap", CmapFormat4('A', 'A' + static_cast<std::uint32_t>(glyphs.size()) - 2, 1)},
        {"loca", loca.bytes},
        {"glyf", glyf.bytes},
    };
    for (auto& [tag, data] : extra) tables[tag] = data;
    return BuildSfnt(tables);
}

}  // namespace Veltrane::Tests
