// Morph shapes: a start and an end shape of the same structure.
#pragma once

#include <memory>
#include <vector>

#include "base/TwipsRect.h"
#include "tags/SwfCharacter.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Tags {

class SwfMorphShapeCharacter : public SwfCharacter {
public:
    ~SwfMorphShapeCharacter() override;

    Types::TwipsRect StartBounds;
    Types::TwipsRect EndBounds;
    Types::TwipsRect StartEdgeBounds;
    Types::TwipsRect EndEdgeBounds;
    std::shared_ptr<SwfShapeData> StartShape;
    std::shared_ptr<SwfShapeData> EndShape;
    std::vector<std::shared_ptr<SwfFillStyle>> EndFillStyles;
    std::vector<std::shared_ptr<SwfLineStyle>> EndLineStyles;
    bool IsMorphShape2 = false;
};

}  // namespace Veltrane::Tags
