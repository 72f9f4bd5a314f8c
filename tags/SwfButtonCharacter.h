// Button characters: state records, transition actions, sounds and colour transforms.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/ColorTransform.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"
#include "tags/SwfCharacter.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Tags {

struct SwfSoundInfo;

struct SwfButtonRecord {
    std::uint8_t States = 0;
    std::uint16_t CharacterId = 0;
    std::uint16_t Depth = 0;
    Types::Matrix2D Matrix;
    Types::ColorTransform ColorTransform;
    std::vector<std::shared_ptr<SwfFilter>> Filters;
    std::uint8_t BlendMode = 0;
};

struct SwfButtonAction {
    std::uint32_t Conditions = 0;
    std::uint32_t KeyCode = 0;
    SwfBuffer ActionBytes;
};

class SwfButtonCharacter : public SwfCharacter {
public:
    ~SwfButtonCharacter() override;

    bool TrackAsMenu = false;
    std::vector<std::shared_ptr<SwfButtonRecord>> Records;
    std::vector<std::shared_ptr<SwfButtonAction>> Actions;
    std::vector<std::array<std::uint16_t, 4>> SoundIds;
    std::vector<std::shared_ptr<SwfSoundInfo>> SoundInfos;
    std::optional<Types::ColorTransform> ColorTransform;
    std::vector<Types::ColorTransform> ColorTransforms;
    std::optional<Types::TwipsRect> ScalingGrid;
};

}  // namespace Veltrane::Tags
