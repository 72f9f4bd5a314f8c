// DefineText/2, DefineEditText and CsmTextSettings.
#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "parsing/SwfReadException.h"
#include "tags/SwfTextCharacter.h"

namespace Veltrane::Parsing {

namespace Cat = Core::SwfDiagnosticCategories;

void SwfParser::DefineText(SwfBitReader& reader, bool defineText2) {
    reader.Align();
    auto text = std::make_shared<Tags::SwfTextCharacter>();
    text->Id = reader.ReadUI16();
    text->HasAlpha = defineText2;
    text->Bounds = reader.ReadRect();
    text->Matrix = reader.ReadMatrix();
    reader.Align();
    const std::int32_t glyphBits = reader.ReadUI8();
    const std::int32_t advanceBits = reader.ReadUI8();
    while (reader.Position() < reader.WindowEnd()) {
        reader.Align();
        const std::uint8_t flags = reader.ReadUI8();
        if ((flags & 0x80) == 0) break;
        auto record = std::make_shared<Tags::SwfTextRecord>();
        record->HasFont = flags & 0x08;
        record->HasColor = flags & 0x04;
        record->HasYOffset = flags & 0x02;
        record->HasXOffset = flags & 0x01;
        if (record->HasFont) record->FontId = reader.ReadUI16();
        if (record->HasColor) {
            if (defineText2) {
                record->Color = reader.ReadRgba();
            } else {
                record->Color = reader.ReadRgb();
                record->Color.a = 255;
            }
        }
        if (record->HasXOffset) record->XOffset = reader.ReadSI16();
        if (record->HasYOffset) record->YOffset = reader.ReadSI16();
        if (record->HasFont) record->TextHeight = reader.ReadUI16();
        reader.Align();
        const std::uint8_t count = reader.ReadUI8();
        record->Glyphs.reserve(count);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t index = reader.ReadUBits(glyphBits);
            const std::int32_t advance = advanceBits > 0 ? reader.ReadSBits(advanceBits) : 0;
            record->Glyphs.push_back(static_cast<std::uint64_t>(index) |
                                     (static_cast<std::uint64_t>(static_cast<std::uint32_t>(advance)) << 32));
        }
        reader.Align();
        text->Records.push_back(std::move(record));
    }
    AddCharacter(std::move(text));
}

void SwfParser::DefineEditText(SwfBitReader& reader) {
    reader.Align();
    auto edit = std::make_shared<Tags::SwfEditTextCharacter>();
    edit->Id = reader.ReadUI16();
    edit->Bounds = reader.ReadRect();
    const bool hasText = reader.ReadBit();
    edit->WordWrap = reader.ReadBit();
    edit->Multiline = reader.ReadBit();
    edit->Password = reader.ReadBit();
    edit->ReadOnly = reader.ReadBit();
    edit->HasTextColor = reader.ReadBit();
    edit->HasMaxLength = reader.ReadBit();
    edit->HasFont = reader.ReadBit();
    const bool hasFontClass = reader.ReadBit();
    edit->AutoSize = reader.ReadBit();
    edit->HasLayout = reader.ReadBit();
    edit->NoSelect = reader.ReadBit();
    edit->Border = reader.ReadBit();
    edit->WasStatic = reader.ReadBit();
    edit->Html = reader.ReadBit();
    edit->UseOutlines = reader.ReadBit();
    if (edit->HasFont) edit->FontId = reader.ReadUI16();
    if (hasFontClass) edit->FontClass = ReadString(reader);
    if (edit->HasFont || hasFontClass) {
        reader.Align();
        edit->FontHeight = reader.ReadUI16();
    }
    if (edit->HasTextColor) edit->TextColor = reader.ReadRgba();
    if (edit->HasMaxLength) {
        reader.Align();
        edit->MaxLength = reader.ReadUI16();
    }
    if (edit->HasLayout) {
        reader.Align();
        edit->Align = reader.ReadUI8();
        edit->LeftMargin = reader.ReadUI16();
        edit->RightMargin = reader.ReadUI16();
        edit->Indent = reader.ReadSI16();
        edit->Leading = reader.ReadSI16();
    }
    edit->VariableName = reader.ReadString(swfVersion_);
    if (hasText) edit->InitialText = reader.ReadString(swfVersion_);
    AddCharacter(std::move(edit));
}

void SwfParser::CsmTextSettings(SwfBitReader& reader) {
    reader.Align();
    const std::uint16_t id = reader.ReadUI16();
    const std::uint8_t flags = reader.ReadUI8();
    const bool useFlashType = (flags & 0x40) != 0;
    const std::uint8_t gridFit = (flags >> 3) & 3;
    const float thickness = reader.ReadFloat();
    const float sharpness = reader.ReadFloat();
    reader.Align();
    reader.ReadUI8();
    if (gridFit == 3)
        throw SwfReadException("CSMTextSettings for character " + std::to_string(id) + " has invalid grid fit 3.");
    auto character = movie_->FindCharacter(id);
    if (!character) {
        diagnostics_->Warn(Cat::Parser, "CSMTextSettings references undefined character " + std::to_string(id) + ".");
        return;
    }
    if (auto* text = dynamic_cast<Tags::SwfTextCharacter*>(character.get())) {
        text->UseFlashType = useFlashType;
        text->GridFit = gridFit;
        text->Thickness = thickness;
        text->Sharpness = sharpness;
    } else if (auto* edit = dynamic_cast<Tags::SwfEditTextCharacter*>(character.get())) {
        edit->UseFlashType = useFlashType;
        edit->GridFit = gridFit;
        edit->Thickness = thickness;
        edit->Sharpness = sharpness;
    } else {
        diagnostics_->Warn(Cat::Parser, "CSMTextSettings references non-text character " + std::to_string(id) + ".");
    }
}

}  // namespace Veltrane::Parsing
