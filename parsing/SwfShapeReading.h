// A DefineShape whose edges are counted after the tag loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tags/SwfCharacter.h"
#include "tags/SwfShapeCharacter.h"

namespace Veltrane::Parsing {

struct PendingShape {
    std::shared_ptr<Tags::SwfShapeCharacter> Character;
    Tags::SwfByteView Data;
    int ShapeVersion = 1;
    int TagCode = 2;
    std::shared_ptr<std::int32_t> EdgeCell;
    std::int32_t CountedEdges = 0;
    std::string ErrorText;

    // Counts the edges of Data, keeping the count or the error text.
    void CountEdges();
};

}  // namespace Veltrane::Parsing
