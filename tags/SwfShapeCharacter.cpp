#include "tags/SwfShapeCharacter.h"

namespace Veltrane::Tags {

SwfShapeCharacter::~SwfShapeCharacter() = default;

void SwfShapeCharacter::SetDeferredParse(DeferredParser parser, std::int32_t edgeCount) {
    std::lock_guard guard(lock_);
    data_.reset();
    failure_ = nullptr;
    parser_ = std::move(parser);
    edgeCount_ = edgeCount;
    decoded_ = false;
}

void SwfShapeCharacter::SetEdgeCount(std::int32_t edgeCount) {
    std::lock_guard guard(lock_);
    edgeCount_ = edgeCount;
}

std::shared_ptr<SwfShapeData> SwfShapeCharacter::GetShapeData() {
    std::lock_guard guard(lock_);
    if (decoded_) return data_;
    if (failure_) std::rethrow_exception(failure_);
    if (!data_ && parser_) {
        try {
            data_ = parser_();
        } catch (...) {
            // Draw and mesh jobs ask again every frame; decode only once.
            failure_ = std::current_exception();
            throw;
        }
        parser_ = nullptr;
    }
    decoded_ = true;
    return data_;
}

std::int32_t SwfShapeCharacter::EdgeCount() {
    std::lock_guard guard(lock_);
    if (data_) return static_cast<std::int32_t>(data_->Edges.size());
    return edgeCount_;
}

std::optional<Types::TwipsRect> SwfShapeCharacter::ScalingGrid() {
    std::lock_guard guard(lock_);
    return scalingGrid_;
}

void SwfShapeCharacter::SetScalingGrid(const Types::TwipsRect& grid) {
    std::lock_guard guard(lock_);
    scalingGrid_ = grid;
}

}  // namespace Veltrane::Tags
