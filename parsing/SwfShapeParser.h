// Decodes SWF shape data (styles, gradients, shape records) into SwfShapeData.
#pragma once

#include <cstdint>
#include <memory>

#include "tags/SwfShapeData.h"

namespace Veltrane::Parsing {

class SwfBitReader;

class SwfShapeParser {
public:
    // 1-4 for DefineShape to DefineShape4.
    using ShapeVersion = int;

    static std::shared_ptr<Tags::SwfShapeData> ParseShape(SwfBitReader& reader, ShapeVersion version,
                                                          std::int32_t edgeHint);
    static void ReadShapeBody(SwfBitReader& reader, ShapeVersion version, Tags::SwfShapeData& shape);
    static void ReadFillStyles(SwfBitReader& reader, Tags::SwfShapeData& shape, ShapeVersion version);
    static void ReadLineStyles(SwfBitReader& reader, Tags::SwfShapeData& shape, ShapeVersion version);
    static void ReadShapeRecords(SwfBitReader& reader, Tags::SwfShapeData& shape, ShapeVersion version,
                                 std::int32_t fillBase, std::int32_t lineBase, Tags::SwfShapeRect* bounds);
    static void ReadRecords(SwfBitReader& reader, Tags::SwfShapeData& shape, ShapeVersion version);
    static std::shared_ptr<Tags::SwfShapeData> ParseGlyph(SwfBitReader& reader);
    static std::int32_t CountEdges(SwfBitReader& reader, ShapeVersion version);
    static std::shared_ptr<Tags::SwfFillStyle> ReadFillStyle(SwfBitReader& reader, ShapeVersion version);
    static std::shared_ptr<Tags::SwfLineStyle> ReadLineStyle(SwfBitReader& reader, ShapeVersion version);
    static std::shared_ptr<Tags::SwfGradient> ReadGradient(SwfBitReader& reader, ShapeVersion version, bool focal);

    static void SkipStyles(SwfBitReader& reader, ShapeVersion version);
    static void SkipFillStyle(SwfBitReader& reader, ShapeVersion version);
    static void SkipLineStyle(SwfBitReader& reader, ShapeVersion version);
};

}  // namespace Veltrane::Parsing
