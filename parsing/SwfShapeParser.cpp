#include "parsing/SwfShapeParser.h"

#include <cstdio>

#include "parsing/SwfBitReader.h"
#include "parsing/SwfReadException.h"

namespace Veltrane::Parsing {

namespace ShapeParserDetail {

[[noreturn]] void ThrowUnknownFill(std::uint8_t type) {
    char text[48];
    std::snprintf(text, sizeof text, "Unknown fill style type 0x%02X.", type);
    throw SwfReadException(text);
}

std::uint32_t PackColor(const Types::Color32& c) { return c.Packed(); }

std::uint32_t ReadStyleColor(SwfBitReader& reader, int version) {
    if (version >= 3) return PackColor(reader.ReadRgba());
    Types::Color32 c = reader.ReadRgb();
    c.a = 255;
    return PackColor(c);
}

std::int32_t ReadStyleCount(SwfBitReader& reader, int version) {
    reader.Align();
    std::int32_t count = reader.ReadUI8();
    if (version >= 2 && count == 0xFF) count = reader.ReadUI16();
    return count;
}

void SetMatrix(Tags::SwfFillStyle& fill, const Types::Matrix2D& m) {
    fill.Matrix[0] = m.a;
    fill.Matrix[1] = m.b;
    fill.Matrix[2] = m.c;
    fill.Matrix[3] = m.d;
    fill.Matrix[4] = m.tx;
    fill.Matrix[5] = m.ty;
}

struct StyleGroup {
    std::int32_t fillBase = 0;
    std::int32_t lineBase = 0;
    std::int32_t fillCount = 0;
    std::int32_t lineCount = 0;
};

std::int32_t ResolveStyle(std::uint32_t raw, std::int32_t base, std::int32_t count) {
    if (raw >= 1 && raw <= static_cast<std::uint32_t>(count)) return base + static_cast<std::int32_t>(raw) - 1;
    return -1;
}

}  // namespace ShapeParserDetail

std::shared_ptr<Tags::SwfShapeData> SwfShapeParser::ParseShape(SwfBitReader& reader, ShapeVersion version,
                                                               std::int32_t edgeHint) {
    auto shape = std::make_shared<Tags::SwfShapeData>();
    // The hint is a count of edge records in these same bytes, at least 6 bits each.
    if (edgeHint > 0 && static_cast<std::int64_t>(edgeHint) <= static_cast<std::int64_t>(reader.Remaining()) * 2)
        shape->Edges.reserve(static_cast<std::size_t>(edgeHint));
    ReadShapeBody(reader, version, *shape);
    return shape;
}

void SwfShapeParser::ReadShapeBody(SwfBitReader& reader, ShapeVersion version, Tags::SwfShapeData& shape) {
    shape.Clear();
    shape.IsVersion3OrLater = version > 2;
    shape.CharacterId = reader.ReadUI16();
    const Types::TwipsRect bounds = reader.ReadRect();
    shape.ShapeBounds = Tags::SwfShapeRect{bounds.xMin, bounds.xMax, bounds.yMin, bounds.yMax};
    if (version == 4) {
        const Types::TwipsRect edges = reader.ReadRect();
        shape.EdgeBounds = Tags::SwfShapeRect{edges.xMin, edges.xMax, edges.yMin, edges.yMax};
        reader.ReadUBits(5);
        shape.UsesFillWindingRule = reader.ReadBit();
        shape.UsesNonScalingStrokes = reader.ReadBit();
        shape.UsesScalingStrokes = reader.ReadBit();
        reader.Align();
        ReadFillStyles(reader, shape, version);
        ReadLineStyles(reader, shape, version);
        ReadShapeRecords(reader, shape, version, 0, 0, nullptr);
        return;
    }
    ReadFillStyles(reader, shape, version);
    ReadLineStyles(reader, shape, version);
    Tags::SwfShapeRect edgeBounds;
    ReadShapeRecords(reader, shape, version, 0, 0, &edgeBounds);
    shape.EdgeBounds = edgeBounds;
}

void SwfShapeParser::ReadFillStyles(SwfBitReader& reader, Tags::SwfShapeData& shape, ShapeVersion version) {
    const std::int32_t count = ShapeParserDetail::ReadStyleCount(reader, version);
    for (std::int32_t i = 0; i < count; ++i) shape.FillStyles.push_back(ReadFillStyle(reader, version));
}

void SwfShapeParser::ReadLineStyles(SwfBitReader& reader, Tags::SwfShapeData& shape, ShapeVersion version) {
    const std::int32_t count = ShapeParserDetail::ReadStyleCount(reader, version);
    for (std::int32_t i = 0; i < count; ++i) shape.LineStyles.push_back(ReadLineStyle(reader, version));
}

std::shared_ptr<Tags::SwfFillStyle> SwfShapeParser::ReadFillStyle(SwfBitReader& reader, ShapeVersion version) {
    reader.Align();
    auto fill = std::make_shared<Tags::SwfFillStyle>();
    fill->Type = reader.ReadUI8();
    switch (fill->Type) {
    case 0x00: fill->Color = ShapeParserDetail::ReadStyleColor(reader, version); break;
    case 0x10:
    case 0x12:
    case 0x13:
        ShapeParserDetail::SetMatrix(*fill, reader.ReadMatrix());
        fill->Gradient = ReadGradient(reader, version, fill->Type == 0x13);
        break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        fill->BitmapId = reader.ReadUI16();
        ShapeParserDetail::SetMatrix(*fill, reader.ReadMatrix());
        break;
    default: ShapeParserDetail::ThrowUnknownFill(fill->Type);
    }
    return fill;
}

std::shared_ptr<Tags::SwfGradient> SwfShapeParser::ReadGradient(SwfBitReader& reader, ShapeVersion version,
                                                                bool focal) {
    auto gradient = std::make_shared<Tags::SwfGradient>();
    gradient->SpreadMode = static_cast<std::uint8_t>(reader.ReadUBits(2));
    gradient->InterpolationMode = static_cast<std::uint8_t>(reader.ReadUBits(2));
    const std::uint32_t count = reader.ReadUBits(4);
    for (std::uint32_t i = 0; i < count; ++i) {
        Tags::SwfGradientRecord record;
        record.Ratio = reader.ReadUI8();
        record.Color = ShapeParserDetail::ReadStyleColor(reader, version);
        gradient->Records.push_back(record);
    }
    if (focal) gradient->FocalPoint = static_cast<float>(reader.ReadSI16()) / 256.0f;
    return gradient;
}

std::shared_ptr<Tags::SwfLineStyle> SwfShapeParser::ReadLineStyle(SwfBitReader& reader, ShapeVersion version) {
    reader.Align();
    auto line = std::make_shared<Tags::SwfLineStyle>();
    line->Width = reader.ReadUI16();
    if (version < 4) {
        line->Color = ShapeParserDetail::ReadStyleColor(reader, version);
        return line;
    }
    line->StartCap = static_cast<std::uint8_t>(reader.ReadUBits(2));
    line->Join = static_cast<std::uint8_t>(reader.ReadUBits(2));
    line->HasFill = reader.ReadBit();
    line->NoHScale = reader.ReadBit();
    line->NoVScale = reader.ReadBit();
    line->PixelHinting = reader.ReadBit();
    reader.ReadUBits(5);
    line->NoClose = reader.ReadBit();
    line->EndCap = static_cast<std::uint8_t>(reader.ReadUBits(2));
    reader.Align();
    if (line->Join == 2) line->MiterLimitFactor = static_cast<float>(reader.ReadSI16()) / 256.0f;
    if (line->HasFill)
        line->Fill = ReadFillStyle(reader, 4);
    else
        line->Color = ShapeParserDetail::PackColor(reader.ReadRgba());
    return line;
}

void SwfShapeParser::ReadShapeRecords(SwfBitReader& reader, Tags::SwfShapeData& shape, ShapeVersion version,
                                      std::int32_t fillBase, std::int32_t lineBase, Tags::SwfShapeRect* bounds) {
    reader.Align();
    std::int32_t fillBits = static_cast<std::int32_t>(reader.ReadUBits(4));
    std::int32_t lineBits = static_cast<std::int32_t>(reader.ReadUBits(4));
    float penX = 0, penY = 0;
    std::uint32_t rawFill0 = 0, rawFill1 = 0, rawLine = 0;
    std::int32_t fill0 = -1, fill1 = -1, line = -1;
    std::int32_t pathNumber = 0, styleGroup = 0;
    ShapeParserDetail::StyleGroup group;
    group.fillBase = fillBase;
    group.lineBase = lineBase;
    group.fillCount = static_cast<std::int32_t>(shape.FillStyles.size()) - fillBase;
    group.lineCount = static_cast<std::int32_t>(shape.LineStyles.size()) - lineBase;

    for (;;) {
        const bool isEdge = reader.ReadBit();
        if (!isEdge) {
            const bool newStyles = reader.ReadBit();
            const bool lineFlag = reader.ReadBit();
            const bool fill1Flag = reader.ReadBit();
            const bool fill0Flag = reader.ReadBit();
            const bool moveTo = reader.ReadBit();
            if (!newStyles && !lineFlag && !fill1Flag && !fill0Flag && !moveTo) {
                reader.Align();
                return;
            }
            if (moveTo) {
                const std::int32_t n = static_cast<std::int32_t>(reader.ReadUBits(5));
                if (n > 0) {
                    penX = static_cast<float>(reader.ReadSBits(n));
                    penY = static_cast<float>(reader.ReadSBits(n));
                } else {
                    penX = 0;
                    penY = 0;
                }
                ++pathNumber;
            }
            if (fill0Flag) rawFill0 = fillBits > 0 ? reader.ReadUBits(fillBits) : 0;
            if (fill1Flag) rawFill1 = fillBits > 0 ? reader.ReadUBits(fillBits) : 0;
            const std::uint32_t previousLine = rawLine;
            if (lineFlag) rawLine = lineBits > 0 ? reader.ReadUBits(lineBits) : 0;
            if (newStyles) {
                group.fillBase = static_cast<std::int32_t>(shape.FillStyles.size());
                group.lineBase = static_cast<std::int32_t>(shape.LineStyles.size());
                reader.Align();
                ReadFillStyles(reader, shape, version);
                ReadLineStyles(reader, shape, version);
                fillBits = static_cast<std::int32_t>(reader.ReadUBits(4));
                lineBits = static_cast<std::int32_t>(reader.ReadUBits(4));
                group.fillCount = static_cast<std::int32_t>(shape.FillStyles.size()) - group.fillBase;
                group.lineCount = static_cast<std::int32_t>(shape.LineStyles.size()) - group.lineBase;
                ++styleGroup;
                ++pathNumber;
            }
            fill0 = ShapeParserDetail::ResolveStyle(rawFill0, group.fillBase, group.fillCount);
            fill1 = ShapeParserDetail::ResolveStyle(rawFill1, group.fillBase, group.fillCount);
            line = ShapeParserDetail::ResolveStyle(rawLine, group.lineBase, group.lineCount);
            if (lineFlag && rawLine != previousLine) ++pathNumber;
            continue;
        }
        const bool straight = reader.ReadBit();
        const std::int32_t n = static_cast<std::int32_t>(reader.ReadUBits(4)) + 2;
        Tags::SwfShapeEdge edge;
        edge.StartX = penX;
        edge.StartY = penY;
        if (straight) {
            float dx = 0, dy = 0;
            if (reader.ReadBit()) {
                dx = static_cast<float>(reader.ReadSBits(n));
                dy = static_cast<float>(reader.ReadSBits(n));
            } else if (reader.ReadBit()) {
                dy = static_cast<float>(reader.ReadSBits(n));
            } else {
                dx = static_cast<float>(reader.ReadSBits(n));
            }
            edge.EndX = penX + dx;
            edge.EndY = penY + dy;
            edge.ControlX = (penX + edge.EndX) * 0.5f;
            edge.ControlY = (penY + edge.EndY) * 0.5f;
        } else {
            const float cdx = static_cast<float>(reader.ReadSBits(n));
            const float cdy = static_cast<float>(reader.ReadSBits(n));
            const float adx = static_cast<float>(reader.ReadSBits(n));
            const float ady = static_cast<float>(reader.ReadSBits(n));
            edge.ControlX = penX + cdx;
            edge.ControlY = penY + cdy;
            edge.EndX = edge.ControlX + adx;
            edge.EndY = edge.ControlY + ady;
            edge.IsCurve = true;
        }
        edge.FillStyle0 = fill0;
        edge.FillStyle1 = fill1;
        edge.LineStyle = line;
        edge.PathNumber = pathNumber;
        edge.StyleGroup = styleGroup;
        if (bounds) {
            bounds->Include(edge.StartX, edge.StartY);
            bounds->Include(edge.EndX, edge.EndY);
            if (edge.IsCurve) bounds->Include(edge.ControlX, edge.ControlY);
        }
        shape.Edges.push_back(edge);
        penX = edge.EndX;
        penY = edge.EndY;
    }
}

void SwfShapeParser::ReadRecords(SwfBitReader& reader, Tags::SwfShapeData& shape, ShapeVersion version) {
    ReadShapeRecords(reader, shape, version, 0, 0, nullptr);
}

std::shared_ptr<Tags::SwfShapeData> SwfShapeParser::ParseGlyph(SwfBitReader& reader) {
    auto shape = std::make_shared<Tags::SwfShapeData>();
    shape->IsVersion3OrLater = true;
    auto fill = std::make_shared<Tags::SwfFillStyle>();
    fill->Type = 0;
    fill->Color = 0xFFFFFFFFu;
    shape->FillStyles.push_back(std::move(fill));
    ReadShapeRecords(reader, *shape, 3, 0, 0, nullptr);
    shape->ShapeBounds = shape->ComputeBounds();
    shape->EdgeBounds = shape->ShapeBounds;
    return shape;
}

void SwfShapeParser::SkipFillStyle(SwfBitReader& reader, ShapeVersion version) {
    reader.Align();
    const std::uint8_t type = reader.ReadUI8();
    switch (type) {
    case 0x00:
        if (version >= 3)
            reader.ReadRgba();
        else
            reader.ReadRgb();
        return;
    case 0x10:
    case 0x12:
    case 0x13: {
        reader.ReadMatrix();
        reader.ReadUBits(4);
        const std::uint32_t count = reader.ReadUBits(4);
        for (std::uint32_t i = 0; i < count; ++i) {
            reader.ReadUI8();
            if (version >= 3)
                reader.ReadRgba();
            else
                reader.ReadRgb();
        }
        if (type == 0x13) reader.ReadSI16();
        return;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        reader.ReadUI16();
        reader.ReadMatrix();
        return;
    default: ShapeParserDetail::ThrowUnknownFill(type);
    }
}

void SwfShapeParser::SkipLineStyle(SwfBitReader& reader, ShapeVersion version) {
    reader.Align();
    reader.ReadUI16();
    if (version < 4) {
        if (version >= 3)
            reader.ReadRgba();
        else
            reader.ReadRgb();
        return;
    }
    reader.ReadUBits(2);
    const std::uint32_t join = reader.ReadUBits(2);
    const bool hasFill = reader.ReadBit();
    reader.ReadUBits(3);
    reader.ReadUBits(5);
    reader.ReadUBits(3);
    reader.Align();
    if (join == 2) reader.ReadSI16();
    if (hasFill)
        SkipFillStyle(reader, 4);
    else
        reader.ReadRgba();
}

void SwfShapeParser::SkipStyles(SwfBitReader& reader, ShapeVersion version) {
    const std::int32_t fills = ShapeParserDetail::ReadStyleCount(reader, version);
    for (std::int32_t i = 0; i < fills; ++i) SkipFillStyle(reader, version);
    const std::int32_t lines = ShapeParserDetail::ReadStyleCount(reader, version);
    for (std::int32_t i = 0; i < lines; ++i) SkipLineStyle(reader, version);
}

std::int32_t SwfShapeParser::CountEdges(SwfBitReader& reader, ShapeVersion version) {
    reader.ReadUI16();
    reader.ReadRect();
    if (version == 4) {
        reader.ReadRect();
        reader.ReadUI8();
    }
    SkipStyles(reader, version);
    reader.Align();
    std::int32_t fillBits = static_cast<std::int32_t>(reader.ReadUBits(4));
    std::int32_t lineBits = static_cast<std::int32_t>(reader.ReadUBits(4));
    std::int32_t count = 0;
    for (;;) {
        if (!reader.ReadBit()) {
            const bool newStyles = reader.ReadBit();
            const bool lineFlag = reader.ReadBit();
            const bool fill1Flag = reader.ReadBit();
            const bool fill0Flag = reader.ReadBit();
            const bool moveTo = reader.ReadBit();
            if (!newStyles && !lineFlag && !fill1Flag && !fill0Flag && !moveTo) return count;
            if (moveTo) {
                const std::int32_t n = static_cast<std::int32_t>(reader.ReadUBits(5));
                reader.ReadSBits(n);
                reader.ReadSBits(n);
            }
            if (fill0Flag) reader.ReadUBits(fillBits);
            if (fill1Flag) reader.ReadUBits(fillBits);
            if (lineFlag) reader.ReadUBits(lineBits);
            if (newStyles) {
                reader.Align();
                SkipStyles(reader, version);
                fillBits = static_cast<std::int32_t>(reader.ReadUBits(4));
                lineBits = static_cast<std::int32_t>(reader.ReadUBits(4));
            }
            continue;
        }
        const bool straight = reader.ReadBit();
        const std::int32_t n = static_cast<std::int32_t>(reader.ReadUBits(4)) + 2;
        if (straight) {
            if (reader.ReadBit()) {
                reader.ReadSBits(n);
                reader.ReadSBits(n);
            } else {
                reader.ReadBit();
                reader.ReadSBits(n);
            }
        } else {
            reader.ReadSBits(n);
            reader.ReadSBits(n);
            reader.ReadSBits(n);
            reader.ReadSBits(n);
        }
        ++count;
    }
}

}  // namespace Veltrane::Parsing
