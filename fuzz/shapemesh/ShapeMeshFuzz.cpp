// Arbitrary shape records through the SWF reader's shape parser into mesh
// building: geometry, every fill strategy, strokes and validation. Byte 0
// picks the DefineShape version, byte 1 the tolerance and the stroke scale;
// the rest is the shape body.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Exception.h"
#include "gfx/Mesh.h"
#include "parsing/SwfBitReader.h"
#include "parsing/SwfShapeParser.h"
#include "rendering/geometry/FillTessellation.h"
#include "rendering/geometry/ShapeGeometry.h"
#include "rendering/meshes/SwfMeshBuilder.h"
#include "tags/SwfShapeData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane;
    if (size < 2 || size > (1u << 20)) return 0;
    const int version = 1 + data[0] % 4;
    static const float tolerances[] = {1.0f, 0.25f, 4.0f, 20.0f};
    const float tolerance = tolerances[data[1] % 4];
    const float scale = (data[1] >> 2) % 4 == 0 ? 1.0f : static_cast<float>((data[1] >> 2) % 16);
    auto shape = std::make_shared<Tags::SwfShapeData>();
    try {
        Parsing::SwfBitReader reader(data + 2, static_cast<std::uint32_t>(size - 2), 0,
                                     static_cast<std::int32_t>(size - 2));
        Parsing::SwfShapeParser::ReadShapeBody(reader, version, *shape);
    } catch (const Exception&) {
        // A truncated body keeps the edges read so far.
    }
    auto mesh = Rendering::SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, false, tolerance, scale, scale,
                                                 (data[1] & 0x80) ? NAN : 0.0f, nullptr, (data[1] & 0x40) != 0);
    if (mesh) {
        const auto vertexCount = static_cast<std::size_t>(mesh->mesh->GetVertexCount());
        for (std::int32_t s = 0; s < mesh->mesh->GetSubMeshCount(); ++s) {
            for (std::uint32_t index : mesh->mesh->GetSubMesh(s).indices) {
                if (index >= vertexCount) __builtin_trap();
            }
        }
        if (mesh->paints.size() != static_cast<std::size_t>(mesh->mesh->GetSubMeshCount())) __builtin_trap();
    }
    // Every fill also through the sweep alone, which the ladder may skip.
    auto geometry = Rendering::ShapeGeometry::Build(shape.get(), tolerance);
    for (const auto& fill : geometry->Fills) {
        std::vector<Rendering::GeometryPoint> vertices;
        std::vector<std::uint32_t> indices;
        Rendering::TessellateContourSelection(fill.get(), nullptr, 0, static_cast<std::int32_t>(fill->Contours.size()),
                                              vertices, indices, false);
        for (std::uint32_t index : indices) {
            if (index >= vertices.size()) __builtin_trap();
        }
    }
    return 0;
}
