// DefineMorphShape and DefineMorphShape2: start and end shapes with paired styles.
#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "parsing/SwfShapeParser.h"
#include "tags/SwfMorphShapeCharacter.h"

namespace Veltrane::Parsing {

namespace Cat = Core::SwfDiagnosticCategories;

namespace MorphReaderDetail {

void StoreMorphMatrix(Tags::SwfFillStyle& fill, const Types::Matrix2D& m) {
    fill.Matrix[0] = m.a;
    fill.Matrix[1] = m.b;
    fill.Matrix[2] = m.c;
    fill.Matrix[3] = m.d;
    fill.Matrix[4] = m.tx;
    fill.Matrix[5] = m.ty;
}

std::int32_t ReadMorphCount(SwfBitReader& reader) {
    reader.Align();
    std::int32_t count = reader.ReadUI8();
    if (count == 0xFF) count = reader.ReadUI16();
    return count;
}

Tags::SwfShapeRect ToShapeRect(const Types::TwipsRect& r) { return Tags::SwfShapeRect{r.xMin, r.xMax, r.yMin, r.yMax}; }

Types::TwipsRect ToTwipsRect(const Tags::SwfShapeRect& r) {
    Types::TwipsRect out;
    out.xMin = r.XMin;
    out.xMax = r.XMax;
    out.yMin = r.YMin;
    out.yMax = r.YMax;
    return out;
}

}  // namespace MorphReaderDetail

void SwfParser::ReadMorphFillStyle(SwfBitReader& reader, Tags::SwfShapeData& start, Tags::SwfShapeData& end) {
    reader.Align();
    auto from = std::make_shared<Tags::SwfFillStyle>();
    auto to = std::make_shared<Tags::SwfFillStyle>();
    from->Type = to->Type = reader.ReadUI8();
    switch (from->Type) {
    case 0x00:
        from->Color = reader.ReadRgba().Packed();
        to->Color = reader.ReadRgba().Packed();
        break;
    case 0x10:
    case 0x12:
    case 0x13: {
        MorphReaderDetail::StoreMorphMatrix(*from, reader.ReadMatrix());
        MorphReaderDetail::StoreMorphMatrix(*to, reader.ReadMatrix());
        reader.Align();
        const std::uint8_t modes = reader.ReadUI8();
        from->Gradient = std::make_shared<Tags::SwfGradient>();
        to->Gradient = std::make_shared<Tags::SwfGradient>();
        for (auto* gradient : {from->Gradient.get(), to->Gradient.get()}) {
            gradient->SpreadMode = modes >> 6;
            gradient->InterpolationMode = (modes >> 4) & 3;
        }
        for (int i = 0; i < (modes & 0x0F); ++i) {
            Tags::SwfGradientRecord a;
            a.Ratio = reader.ReadUI8();
            a.Color = reader.ReadRgba().Packed();
            Tags::SwfGradientRecord b;
            b.Ratio = reader.ReadUI8();
            b.Color = reader.ReadRgba().Packed();
            from->Gradient->Records.push_back(a);
            to->Gradient->Records.push_back(b);
        }
        if (from->Type == 0x13) {
            from->Gradient->FocalPoint = static_cast<float>(reader.ReadSI16()) / 256.0f;
            to->Gradient->FocalPoint = static_cast<float>(reader.ReadSI16()) / 256.0f;
        }
        break;
    }
    default:
        from->BitmapId = to->BitmapId = reader.ReadUI16();
        MorphReaderDetail::StoreMorphMatrix(*from, reader.ReadMatrix());
        MorphReaderDetail::StoreMorphMatrix(*to, reader.ReadMatrix());
        break;
    }
    start.FillStyles.push_back(std::move(from));
    end.FillStyles.push_back(std::move(to));
}

void SwfParser::ReadMorphFillStyles(SwfBitReader& reader, Tags::SwfMorphShapeCharacter& morph,
                                    Tags::SwfShapeData& start, Tags::SwfShapeData& end) {
    const std::int32_t count = MorphReaderDetail::ReadMorphCount(reader);
    for (std::int32_t i = 0; i < count; ++i) {
        ReadMorphFillStyle(reader, start, end);
        morph.EndFillStyles.push_back(end.FillStyles.back());
    }
}

void SwfParser::ReadMorphLineStyles(SwfBitReader& reader, Tags::SwfMorphShapeCharacter& morph,
                                    Tags::SwfShapeData& start, Tags::SwfShapeData& end, bool morphShape2) {
    const std::int32_t count = MorphReaderDetail::ReadMorphCount(reader);
    for (std::int32_t i = 0; i < count; ++i) {
        auto from = std::make_shared<Tags::SwfLineStyle>();
        auto to = std::make_shared<Tags::SwfLineStyle>();
        reader.Align();
        from->Width = reader.ReadUI16();
        to->Width = reader.ReadUI16();
        if (morphShape2) {
            from->StartCap = static_cast<std::uint8_t>(reader.ReadUBits(2));
            from->Join = static_cast<std::uint8_t>(reader.ReadUBits(2));
            from->HasFill = reader.ReadBit();
            from->NoHScale = reader.ReadBit();
            from->NoVScale = reader.ReadBit();
            from->PixelHinting = reader.ReadBit();
            reader.ReadUBits(5);
            from->NoClose = reader.ReadBit();
            from->EndCap = static_cast<std::uint8_t>(reader.ReadUBits(2));
            reader.Align();
            if (from->Join == 2) from->MiterLimitFactor = static_cast<float>(reader.ReadSI16()) / 256.0f;
            to->StartCap = from->StartCap;
            to->EndCap = from->EndCap;
            to->Join = from->Join;
            to->MiterLimitFactor = from->MiterLimitFactor;
            to->HasFill = from->HasFill;
            to->NoHScale = from->NoHScale;
            to->NoVScale = from->NoVScale;
            to->PixelHinting = from->PixelHinting;
            to->NoClose = from->NoClose;
            if (from->HasFill) {
                Tags::SwfShapeData scratchStart, scratchEnd;
                ReadMorphFillStyle(reader, scratchStart, scratchEnd);
                from->Fill = scratchStart.FillStyles.back();
                to->Fill = scratchEnd.FillStyles.back();
            } else {
                from->Color = reader.ReadRgba().Packed();
                to->Color = reader.ReadRgba().Packed();
            }
        } else {
            from->Color = reader.ReadRgba().Packed();
            to->Color = reader.ReadRgba().Packed();
        }
        start.LineStyles.push_back(from);
        end.LineStyles.push_back(to);
        morph.EndLineStyles.push_back(std::move(to));
    }
}

void SwfParser::DefineMorphShape(SwfBitReader& reader, bool morphShape2) {
    reader.Align();
    auto morph = std::make_shared<Tags::SwfMorphShapeCharacter>();
    morph->IsMorphShape2 = morphShape2;
    morph->Id = reader.ReadUI16();
    morph->StartBounds = reader.ReadRect();
    morph->EndBounds = reader.ReadRect();
    if (morphShape2) {
        morph->StartEdgeBounds = reader.ReadRect();
        morph->EndEdgeBounds = reader.ReadRect();
        reader.ReadUBits(6);
        reader.ReadBit();
        reader.ReadBit();
    } else {
        morph->StartEdgeBounds = morph->StartBounds;
        morph->EndEdgeBounds = morph->EndBounds;
    }
    reader.Align();
    const std::uint32_t offset = reader.ReadUI32();
    const std::int64_t endRecords = static_cast<std::int64_t>(reader.Position()) + offset;

    auto start = std::make_shared<Tags::SwfShapeData>();
    auto end = std::make_shared<Tags::SwfShapeData>();
    for (auto* shape : {start.get(), end.get()}) {
        shape->CharacterId = morph->Id;
        shape->IsVersion3OrLater = true;
    }
    ReadMorphFillStyles(reader, *morph, *start, *end);
    ReadMorphLineStyles(reader, *morph, *start, *end, morphShape2);
    const int version = morphShape2 ? 4 : 3;
    SwfShapeParser::ReadRecords(reader, *start, version);
    if (endRecords < reader.WindowEnd()) {
        reader.Seek(static_cast<std::int32_t>(endRecords));
        SwfShapeParser::ReadRecords(reader, *end, version);
    }
    start->EnsureDecoded();
    end->EnsureDecoded();
    start->ShapeBounds = MorphReaderDetail::ToShapeRect(morph->StartBounds);
    end->ShapeBounds = MorphReaderDetail::ToShapeRect(morph->EndBounds);
    if (morphShape2) {
        start->EdgeBounds = MorphReaderDetail::ToShapeRect(morph->StartEdgeBounds);
        end->EdgeBounds = MorphReaderDetail::ToShapeRect(morph->EndEdgeBounds);
    } else {
        start->EdgeBounds = start->ComputeBounds();
        end->EdgeBounds = end->ComputeBounds();
    }
    if (start->Edges.size() != end->Edges.size())
        diagnostics_->Warn(Cat::Rendering, "Morph shape " + std::to_string(morph->Id) + " has " +
                                               std::to_string(start->Edges.size()) + " start edges and " +
                                               std::to_string(end->Edges.size()) +
                                               " end edges; interpolation uses the shorter list.");
    morph->StartShape = std::move(start);
    morph->EndShape = std::move(end);
    AddCharacter(std::move(morph));
}

}  // namespace Veltrane::Parsing
