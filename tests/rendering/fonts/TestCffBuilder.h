// Builds small CFF tables (and OpenType files around them) for the font tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/rendering/fonts/TestFontBuilder.h"

namespace Veltrane::Tests {

using CffBytes = std::vector<std::uint8_t>;

// INDEX with 4-byte offsets (offSize given for hostile variants).
inline CffBytes CffIndex(const std::vector<CffBytes>& objects, std::uint32_t offSize = 4) {
    FontBytes out;
    out.U16(static_cast<std::uint32_t>(objects.size()));
    if (objects.empty()) return out.bytes;
    out.U8(offSize);
    std::uint32_t offset = 1;
    auto putOffset = [&](std::uint32_t v) {
        for (int k = static_cast<int>(offSize) - 1; k >= 0; --k) out.U8(k >= 4 ? 0 : (v >> (8 * k)) & 0xFF);
    };
    putOffset(offset);
    for (const auto& o : objects) {
        offset += static_cast<std::uint32_t>(o.size());
        putOffset(offset);
    }
    for (const auto& o : objects) out.Append(o);
    return out.bytes;
}

// DICT integer in the fixed five-byte form, so sizes do not depend on values.
inline void CffDictInt(CffBytes& out, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    out.insert(out.end(), {29, static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                           static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
}

// Charstring number (type 2): the 16.16 form covers every value used by tests.
inline void CsNumber(CffBytes& out, double v) {
    auto fixed = static_cast<std::int32_t>(v * 65536.0);
    auto u = static_cast<std::uint32_t>(fixed);
    out.insert(out.end(), {255, static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                           static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
}

// A charstring from numbers and operators: operators are written as strings
// ("rlineto", "esc:div") and numbers as doubles.
struct Cs {
    CffBytes bytes;

    Cs& N(double v) {
        CsNumber(bytes, v);
        return *this;
    }
    Cs& Op(std::uint8_t op) {
        bytes.push_back(op);
        return *this;
    }
    Cs& Esc(std::uint8_t op) {
        bytes.push_back(12);
        bytes.push_back(op);
        return *this;
    }
    Cs& Raw(std::uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
};

struct CffFontParts {
    std::vector<CffBytes> charStrings;
    std::vector<CffBytes> globalSubrs;
    std::optional<std::vector<CffBytes>> localSubrs;
    // CID-keyed: per font DICT its local subrs (none = no Private), and FDSelect bytes.
    std::optional<std::vector<std::optional<std::vector<CffBytes>>>> fdSubrs;
    CffBytes fdSelect;
};

// Lays out: header, Name INDEX, Top DICT INDEX, String INDEX, Global Subr INDEX,
// CharStrings, Private DICT + Subrs, then FDArray with its Privates and FDSelect.
inline CffBytes BuildCff(const CffFontParts& parts) {
    CffBytes header = {1, 0, 4, 4};
    CffBytes names = CffIndex({{'T'}});
    CffBytes strings = CffIndex({});
    CffBytes globals = CffIndex(parts.globalSubrs);
    CffBytes charStrings = CffIndex(parts.charStrings);

    // The top DICT has a fixed size: up to 4 entries of 5-byte operands.
    auto topSize = [&]() {
        std::size_t n = 6;  // CharStrings
        if (parts.localSubrs) n += 11;
        if (parts.fdSubrs) n += 7 + 7;
        return n;
    }();
    std::size_t topIndexSize = CffIndex({CffBytes(topSize, 0)}).size();
    std::size_t charStringsAt = header.size() + names.size() + topIndexSize + strings.size() + globals.size();
    std::size_t next = charStringsAt + charStrings.size();

    auto privateFor = [](const std::vector<CffBytes>& subrs, CffBytes& privateDict, CffBytes& subrIndex) {
        privateDict.clear();
        CffDictInt(privateDict, 6);  // Subrs right after this 6-byte Private DICT
        privateDict.push_back(19);
        subrIndex = CffIndex(subrs);
    };

    CffBytes tail;
    CffBytes top;
    CffDictInt(top, static_cast<std::int32_t>(charStringsAt));
    top.push_back(17);
    if (parts.localSubrs) {
        CffBytes priv, subrs;
        privateFor(*parts.localSubrs, priv, subrs);
        CffDictInt(top, static_cast<std::int32_t>(priv.size()));
        CffDictInt(top, static_cast<std::int32_t>(next + tail.size()));
        top.push_back(18);
        tail.insert(tail.end(), priv.begin(), priv.end());
        tail.insert(tail.end(), subrs.begin(), subrs.end());
    }
    if (parts.fdSubrs) {
        // Privates first, then the FDArray, then FDSelect.
        std::vector<CffBytes> fontDicts;
        for (const auto& fd : *parts.fdSubrs) {
            CffBytes dict;
            if (fd) {
                CffBytes priv, subrs;
                privateFor(*fd, priv, subrs);
                CffDictInt(dict, static_cast<std::int32_t>(priv.size()));
                CffDictInt(dict, static_cast<std::int32_t>(next + tail.size()));
                dict.push_back(18);
                tail.insert(tail.end(), priv.begin(), priv.end());
                tail.insert(tail.end(), subrs.begin(), subrs.end());
            }
            fontDicts.push_back(dict);
        }
        CffBytes fdArray = CffIndex(fontDicts);
        CffDictInt(top, static_cast<std::int32_t>(next + tail.size()));
        top.push_back(12);
        top.push_back(36);
        tail.insert(tail.end(), fdArray.begin(), fdArray.end());
        CffDictInt(top, static_cast<std::int32_t>(next + tail.size()));
        top.push_back(12);
        top.push_back(37);
        tail.insert(tail.end(), parts.fdSelect.begin(), parts.fdSelect.end());
    }
    CffBytes out = header;
    out.insert(out.end(), names.begin(), names.end());
    CffBytes topIndex = CffIndex({top});
    out.insert(out.end(), topIndex.begin(), topIndex.end());
    out.insert(out.end(), strings.begin(), strings.end());
    out.insert(out.end(), globals.begin(), globals.end());
    out.insert(out.end(), charStrings.begin(), charStrings.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// An OpenType file holding the CFF table, maxp and a cmap ('A' onward to glyph 1 onward).
inline std::vector<std::uint8_t> CffFont(const CffBytes& cff, std::uint32_t numGlyphs) {
    return BuildSfnt({{"head", HeadTable(1000)},
                      {"maxp", MaxpTable(numGlyphs)},
                      {"cmap", CmapFormat4('A', 'A' + (numGlyphs > 1 ? numGlyphs - 2 : 0), 1)},
                      {"CFF ", cff}},
                     0x4F54544F);
}

}  // namespace Veltrane::Tests
