// DefineShape characters, decoded once on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/TwipsRect.h"
#include "tags/SwfCharacter.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Tags {

class SwfShapeCharacter : public SwfCharacter {
public:
    using DeferredParser = std::function<std::shared_ptr<SwfShapeData>()>;

    ~SwfShapeCharacter() override;

    void SetDeferredParse(DeferredParser parser, std::int32_t edgeCount);
    void SetEdgeCount(std::int32_t edgeCount);
    // Decodes on the first call; later callers get the same object. A failed
    // decode is remembered and thrown again without decoding again.
    std::shared_ptr<SwfShapeData> GetShapeData();
    std::int32_t EdgeCount();

    std::optional<Types::TwipsRect> ScalingGrid();
    void SetScalingGrid(const Types::TwipsRect& grid);

private:
    std::mutex lock_;
    std::optional<Types::TwipsRect> scalingGrid_;
    bool decoded_ = true;
    std::shared_ptr<SwfShapeData> data_;
    DeferredParser parser_;
    std::int32_t edgeCount_ = 0;
    std::exception_ptr failure_;
};

}  // namespace Veltrane::Tags
