#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Tags {

SwfPlaceExtension& SwfPlaceCommand::EnsureExtension() {
    if (!Extension) Extension = std::make_unique<SwfPlaceExtension>();
    return *Extension;
}

void SwfPlaceCommand::SetColorTransform(const Types::ColorTransform& t) {
    const bool identity = t.redMultiplier == 1.0f && t.greenMultiplier == 1.0f && t.blueMultiplier == 1.0f &&
                          t.alphaMultiplier == 1.0f && t.redOffset == 0.0f && t.greenOffset == 0.0f &&
                          t.blueOffset == 0.0f && t.alphaOffset == 0.0f;
    if (identity)
        ColorTransform.reset();
    else
        ColorTransform = std::make_unique<Types::ColorTransform>(t);
}

void SwfPlaceCommand::SetFilters(std::vector<std::shared_ptr<SwfFilter>> filters) {
    if (filters.empty() && !Extension) return;
    EnsureExtension().Filters = std::move(filters);
}

void SwfPlaceCommand::SetClipActions(std::vector<std::shared_ptr<SwfClipActionRecord>> actions,
                                     std::uint32_t allEventFlags) {
    if (actions.empty() && allEventFlags == 0 && !Extension) return;
    SwfPlaceExtension& extension = EnsureExtension();
    extension.ClipActions = std::move(actions);
    extension.AllEventFlags = allEventFlags;
}

void SwfPlaceCommand::SetTabIndex(std::int32_t tabIndex) {
    if (tabIndex == 0 && !Extension) return;
    EnsureExtension().TabIndex = tabIndex;
}

}  // namespace Veltrane::Tags
