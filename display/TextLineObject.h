// The display object behind a text-engine TextLine: a container of the
// line's glyph shape and inline graphics, with the line's own rectangle and
// an optional text field drawing its device-font text.
#pragma once

#include "display/DisplayObjectContainer.h"

namespace Veltrane::Display {

class ShapeObject;
class TextFieldObject;

class TextLineObject : public DisplayObjectContainer {
public:
    TextLineObject();
    ~TextLineObject() override;

    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;
    TwipsRect GetLocalBounds() override;
    bool HitTestContent(bool shapeFlag, Vector2 stagePoint) override;

    // The shape at the drawing depth and first child index, made when missing.
    ShapeObject* EnsureGlyphShape();

    TwipsRect lineRect = TwipsRect::Empty;
    TextFieldObject* proxyField = nullptr;
    Vector2 proxyOffset{0.0f, 0.0f};  // pixels
    GcObject* lineState = nullptr;
};

}  // namespace Veltrane::Display
