#include "avm1/Avm1GraphicsSurface.h"

#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/ShapeObject.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Avm1 {

Avm1GraphicsSurface* Avm1GraphicsSurface::Create(Display::ShapeObject* shape) {
    return GcNew<Avm1GraphicsSurface>(shape);
}

Avm1GraphicsSurface::Avm1GraphicsSurface(Display::ShapeObject* target)
    : shape(target), data(std::make_shared<Tags::SwfShapeData>()) {
    data->IsVersion3OrLater = true;
    if (shape != nullptr) {
        shape->shapeData = data;
        ++shape->drawingVersion;
    }
}

Avm1GraphicsSurface::~Avm1GraphicsSurface() {
    decodeFunction = nullptr;
    fillPool.clear();
    data.reset();
}

void Avm1GraphicsSurface::Trace(GcTracer& tracer) { tracer.Mark(shape); }

void Avm1GraphicsSurface::CopyShapeData(const Tags::SwfShapeData& source, Tags::SwfShapeData& target) {
    target.IsVersion3OrLater = source.IsVersion3OrLater;
    target.UsesFillWindingRule = source.UsesFillWindingRule;
    target.UsesNonScalingStrokes = source.UsesNonScalingStrokes;
    target.UsesScalingStrokes = source.UsesScalingStrokes;
    target.FillStyles.clear();
    target.FillStyles.reserve(source.FillStyles.size());
    for (const auto& fill : source.FillStyles) {
        target.FillStyles.push_back(fill ? std::make_shared<Tags::SwfFillStyle>(*fill) : nullptr);
    }
    target.LineStyles.clear();
    target.LineStyles.reserve(source.LineStyles.size());
    for (const auto& line : source.LineStyles) {
        if (!line) {
            target.LineStyles.push_back(nullptr);
            continue;
        }
        auto copy = std::make_shared<Tags::SwfLineStyle>(*line);
        if (line->Fill) copy->Fill = std::make_shared<Tags::SwfFillStyle>(*line->Fill);
        target.LineStyles.push_back(std::move(copy));
    }
    target.Edges = source.Edges;
    target.TriangleBatches.clear();
    for (const auto& batch : source.TriangleBatches) {
        if (batch) target.TriangleBatches.push_back(std::make_shared<Tags::SwfTriangleBatch>(*batch));
    }
    target.ShapeBounds = source.ShapeBounds;
    target.EdgeBounds = source.EdgeBounds;
    target.HitIndex.reset();
}

Avm1GraphicsSurface* Avm1GraphicsSurface::CloneFor(Display::ShapeObject* newShape) const {
    Avm1GraphicsSurface* copy = Create(newShape);
    copy->legacyBounds = legacyBounds;
    copy->penX = penX;
    copy->penY = penY;
    copy->fillIndex = fillIndex;
    copy->lineIndex = lineIndex;
    copy->styleVersion = styleVersion;
    copy->subpathStartX = subpathStartX;
    copy->subpathStartY = subpathStartY;
    copy->subpathStartSet = subpathStartSet;
    copy->closingEdgeIndex = closingEdgeIndex;
    copy->pathNumber = pathNumber;
    copy->pathBreakPending = pathBreakPending;
    if (data) {
        // Bring pending geometry in before copying it.
        data->EnsureDecoded();
        CopyShapeData(*data, *copy->data);
    }
    if (newShape != nullptr) ++newShape->drawingVersion;
    return copy;
}

}  // namespace Veltrane::Avm1
