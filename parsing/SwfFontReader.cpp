// DefineFont/2/3/4, DefineFontInfo/2 and DefineFontName.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"
#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "parsing/SwfReadException.h"
#include "parsing/SwfShapeParser.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Parsing {

namespace Cat = Core::SwfDiagnosticCategories;

namespace SwfFontReaderDetail {

void TrimTrailingNuls(std::u16string& text) {
    while (!text.empty() && text.back() == u'\0') text.pop_back();
}

bool SameInfoName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Types::SwfCaseMapping::UpperCaseUnit(a[i]) != Types::SwfCaseMapping::UpperCaseUnit(b[i])) return false;
    }
    return true;
}

// Reads the glyphs of an offset table. Glyphs at one offset share their shape,
// and once the shapes read add up to twice the tag (offsets pointing into each
// other's records) the rest stay empty, so a small tag cannot cost quadratic work.
void ReadGlyphTable(SwfParser& parser, SwfBitReader& reader, std::int64_t tableStart,
                    const std::vector<std::uint32_t>& offsets, bool defineFont3, std::uint16_t fontId,
                    std::vector<std::shared_ptr<Tags::SwfGlyph>>& glyphs) {
    struct ReadGlyphAt {
        std::shared_ptr<Tags::SwfGlyph> glyph;
        std::int32_t end = 0;
    };
    std::unordered_map<std::int64_t, ReadGlyphAt> byPosition;
    const std::int64_t budget = 2 * static_cast<std::int64_t>(reader.WindowEnd() - reader.WindowStart());
    std::int64_t consumed = 0;
    bool overBudget = false;
    glyphs.reserve(offsets.size());
    for (const std::uint32_t offset : offsets) {
        const std::int64_t position = tableStart + offset;
        if (position < reader.WindowStart() || position >= reader.WindowEnd()) {
            glyphs.push_back(std::make_shared<Tags::SwfGlyph>());
            continue;
        }
        if (const auto found = byPosition.find(position); found != byPosition.end()) {
            auto copy = std::make_shared<Tags::SwfGlyph>(*found->second.glyph);
            glyphs.push_back(std::move(copy));
            reader.Seek(found->second.end);
            continue;
        }
        if (consumed > budget) {
            if (!overBudget)
                parser.Diagnostics()->Warn(Cat::Parser,
                                           "Font " + std::to_string(fontId) +
                                               " has overlapping glyph shapes; the remaining glyphs are left empty.");
            overBudget = true;
            glyphs.push_back(std::make_shared<Tags::SwfGlyph>());
            continue;
        }
        reader.Seek(static_cast<std::int32_t>(position));
        auto glyph = SwfParser::ReadGlyph(reader, defineFont3);
        consumed += reader.Position() - position;
        byPosition.emplace(position, ReadGlyphAt{glyph, reader.Position()});
        glyphs.push_back(std::move(glyph));
    }
}

}  // namespace SwfFontReaderDetail

std::u16string SwfParser::CutAtFirstNul(const std::u16string& text) {
    const std::size_t nul = text.find(u'\0');
    return nul == std::u16string::npos ? text : text.substr(0, nul);
}

std::shared_ptr<Tags::SwfGlyph> SwfParser::ReadGlyph(SwfBitReader& reader, bool defineFont3) {
    auto glyph = std::make_shared<Tags::SwfGlyph>();
    glyph->Shape = SwfShapeParser::ParseGlyph(reader);
    Tags::SwfShapeData& shape = *glyph->Shape;
    if (defineFont3) shape.UsesFillWindingRule = true;
    shape.EnsureDecoded();
    glyph->Bounds = {shape.ShapeBounds.XMin, shape.ShapeBounds.XMax, shape.ShapeBounds.YMin, shape.ShapeBounds.YMax};
    return glyph;
}

void SwfParser::DefineFont(SwfBitReader& reader) {
    reader.Align();
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->Id = reader.ReadUI16();
    font->LookupName = std::u16string();
    font->EmSize = 1024.0f;
    const std::int64_t tableStart = reader.Position();
    const std::uint16_t first = reader.ReadUI16();
    if (first >= 2) {
        std::vector<std::uint32_t> offsets;
        offsets.reserve(first / 2);
        offsets.push_back(first);
        for (int i = 1; i < first / 2; ++i) offsets.push_back(reader.ReadUI16());
        SwfFontReaderDetail::ReadGlyphTable(*this, reader, tableStart, offsets, false, font->Id, font->Glyphs);
    }
    AddCharacter(std::move(font));
}

void SwfParser::DefineFont2(SwfBitReader& reader, bool defineFont3) {
    reader.Align();
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->Id = reader.ReadUI16();
    font->EmSize = defineFont3 ? 20480.0f : 1024.0f;
    const std::uint32_t flags = reader.ReadUBits(8);
    const bool hasLayout = (flags & 0x80) != 0;
    const bool wideOffsets = (flags & 0x08) != 0;
    const bool wideCodes = (flags & 0x04) != 0;
    font->Bold = font->LookupBold = (flags & 0x01) != 0;
    font->Italic = font->LookupItalic = (flags & 0x02) != 0;
    font->SmallText = (flags & 0x20) != 0;
    font->OwnStyle = true;
    font->LanguageCode = reader.ReadUI8();
    font->FontName = reader.ReadLengthPrefixedString(swfVersion_);
    SwfFontReaderDetail::TrimTrailingNuls(font->FontName);
    font->LookupName = CutAtFirstNul(font->FontName);
    reader.Align();
    const std::uint16_t glyphCount = reader.ReadUI16();

    if (glyphCount == 0) {
        font->EmSize = 0.0f;
        font->HasLayout = hasLayout;
        AddCharacter(font);
        RegisterFontName(*font, font->FontName);
        return;
    }

    const std::int64_t tableStart = reader.Position();
    std::vector<std::uint32_t> offsets(glyphCount);
    for (auto& offset : offsets) offset = wideOffsets ? reader.ReadUI32() : reader.ReadUI16();
    const std::uint32_t codeTableOffset = wideOffsets ? reader.ReadUI32() : reader.ReadUI16();
    SwfFontReaderDetail::ReadGlyphTable(*this, reader, tableStart, offsets, defineFont3, font->Id, font->Glyphs);

    const std::int64_t codeTable = tableStart + codeTableOffset;
    if (codeTable >= reader.WindowStart() && codeTable < reader.WindowEnd()) {
        reader.Seek(static_cast<std::int32_t>(codeTable));
        for (std::uint32_t j = 0; j < glyphCount && reader.Position() < reader.WindowEnd(); ++j) {
            const std::uint32_t code = wideCodes ? reader.ReadUI16() : reader.ReadUI8();
            font->CodeTable.Set(code, j);
        }
    }

    if (hasLayout && reader.Remaining() >= 1) {
        font->HasLayout = true;
        font->Ascent = reader.ReadSI16();
        font->Descent = reader.ReadSI16();
        reader.Align();
        font->Leading = reader.ReadSI16();
        for (std::uint32_t j = 0; j < glyphCount && reader.Remaining() >= 2; ++j) {
            reader.Align();
            const std::uint16_t advance = reader.ReadUI16();
            if (j < font->Glyphs.size()) font->Glyphs[j]->Advance = advance;
        }
        for (std::uint32_t j = 0; j < glyphCount && reader.Remaining() > 0; ++j) {
            const Types::TwipsRect bounds = reader.ReadRect();
            if (j < font->Glyphs.size()) font->Glyphs[j]->Bounds = bounds;
        }
        if (reader.Remaining() >= 2) ReadKerning(reader, *font, wideCodes);
    }

    AddCharacter(font);
    RegisterFontName(*font, font->FontName);
}

void SwfParser::ReadKerning(SwfBitReader& reader, Tags::SwfFontCharacter& font, bool wideCodes) {
    reader.Align();
    const std::uint16_t count = reader.ReadUI16();
    if (count == 0) return;
    font.Kerning = Dictionary<std::uint64_t, std::int16_t>(count);
    const std::int32_t recordSize = wideCodes ? 6 : 4;
    for (std::uint32_t i = 0; i < count && reader.Remaining() >= recordSize; ++i) {
        const std::uint32_t first = wideCodes ? reader.ReadUI16() : reader.ReadUI8();
        const std::uint32_t second = wideCodes ? reader.ReadUI16() : reader.ReadUI8();
        const std::int16_t adjustment = reader.ReadSI16();
        font.Kerning.Set(Tags::SwfFontCharacter::KerningKey(first, second), adjustment);
    }
}

void SwfParser::RegisterFontName(const Tags::SwfFontCharacter& font, const std::u16string& name) {
    const std::u16string cut = CutAtFirstNul(name);
    if (cut.empty()) return;
    Tags::SwfFontKey key;
    key.Name = Types::SwfCaseMapping::ChangeCase(cut.data(), cut.size(), false);
    key.Bold = font.LookupBold;
    key.Italic = font.LookupItalic;
    movie_->FontNames.TryAdd(std::move(key), font.Id);
}

void SwfParser::DefineFont4(SwfBitReader& reader) {
    reader.Align();
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->Id = reader.ReadUI16();
    reader.ReadUBits(5);
    const bool hasFontData = reader.ReadBit();
    font->Italic = reader.ReadBit();
    font->Bold = reader.ReadBit();
    reader.Align();
    font->EmSize = 1024.0f;
    font->IsCff = true;
    font->FontName = reader.ReadString(swfVersion_);
    font->LookupName = font->FontName;
    if (hasFontData) {
        reader.Align();
        font->CffData = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
    }
    diagnostics_->Warn(Cat::Rendering, "DefineFont4 '" + TextEncoding::Utf16ToUtf8(font->FontName) + "' (id " +
                                           std::to_string(font->Id) +
                                           ") supplies CFF outlines; text using it renders with a device font.");
    AddCharacter(std::move(font));
}

void SwfParser::DefineFontInfo(SwfBitReader& reader, bool defineFontInfo2) {
    reader.Align();
    const std::uint16_t id = reader.ReadUI16();
    auto font = std::dynamic_pointer_cast<Tags::SwfFontCharacter>(movie_->FindCharacter(id));
    std::u16string name = reader.ReadLengthPrefixedString(swfVersion_);
    SwfFontReaderDetail::TrimTrailingNuls(name);
    reader.ReadUBits(2);
    const bool smallText = reader.ReadBit();
    reader.ReadBit();  // Shift-JIS
    reader.ReadBit();  // ANSI
    const bool italic = reader.ReadBit();
    const bool bold = reader.ReadBit();
    const bool wideCodes = reader.ReadBit();
    reader.Align();
    if (defineFontInfo2) reader.ReadUI8();  // language code
    if (!font) return;

    const std::u16string cut = CutAtFirstNul(name);
    bool known = false;
    for (const auto& existing : font->InfoNames) {
        if (SwfFontReaderDetail::SameInfoName(existing, cut)) {
            known = true;
            break;
        }
    }
    if (!known) font->InfoNames.push_back(cut);
    if (!font->OwnStyle) {
        font->LookupBold = bold;
        font->LookupItalic = italic;
    }
    RegisterFontName(*font, cut);
    font->FontName = std::move(name);
    font->SmallText = smallText;
    font->Italic = italic;
    font->Bold = bold;

    for (std::uint32_t j = 0; reader.Position() < reader.WindowEnd(); ++j) {
        const std::uint32_t code = wideCodes ? reader.ReadUI16() : reader.ReadUI8();
        font->CodeTable.Set(code, j);
    }
}

void SwfParser::DefineFontName(SwfBitReader& reader) {
    reader.Align();
    const std::uint16_t id = reader.ReadUI16();
    std::u16string name = reader.ReadString(swfVersion_);
    reader.ReadString(swfVersion_);  // copyright
    auto font = std::dynamic_pointer_cast<Tags::SwfFontCharacter>(movie_->FindCharacter(id));
    if (font && !name.empty() && font->FontName.empty()) font->FontName = std::move(name);
}

}  // namespace Veltrane::Parsing
