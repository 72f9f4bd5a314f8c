// Sound characters, start-sound commands, SOUNDINFO records and stream headers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tags/SwfCharacter.h"

namespace Veltrane::Tags {

class SwfSoundCharacter : public SwfCharacter {
public:
    ~SwfSoundCharacter() override;

    std::int32_t Format = 0;
    std::int32_t SampleRate = 5512;
    bool Is16Bit = false;
    bool Stereo = false;
    std::uint32_t SampleCount = 0;
    SwfBuffer Data;
    SwfByteView DataView;
};

struct SwfSoundInfo {
    bool SyncStop = false;
    bool SyncNoMultiple = false;
    bool HasInPoint = false;
    std::uint32_t InPoint = 0;
    bool HasOutPoint = false;
    std::uint32_t OutPoint = 0;
    bool HasLoops = false;
    std::uint16_t LoopCount = 1;
    // Pos44 in bits 0-31, left level in 32-47, right level in 48-63.
    std::optional<std::vector<std::uint64_t>> Envelope;
};

struct SwfStartSoundCommand {
    std::uint16_t SoundId = 0;
    std::optional<std::u16string> ClassName;
    std::shared_ptr<SwfSoundInfo> SoundInfo;
};

struct SwfSoundStreamHeader {
    std::int32_t Format = 0;
    std::int32_t SampleRate = 5512;
    bool Is16Bit = false;
    bool Stereo = false;
    std::uint16_t SampleCount = 0;
    std::int16_t LatencySeek = 0;
};

}  // namespace Veltrane::Tags
