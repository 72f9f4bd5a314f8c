// Timelines of a movie and of its sprites: frames of commands and labels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Dictionary.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Tags {

struct SwfInitActionBlock;
struct SwfStartSoundCommand;
struct SwfSoundStreamHeader;

enum class SwfFrameCommandKind : std::uint8_t {
    Place = 0,
    Actions = 1,
    StartSound = 2,
    SoundStreamBlock = 3,
    InitAction = 4,
};

struct SwfFrame {
    std::optional<std::u16string> Label;
    bool IsAnchor = false;
    std::vector<std::shared_ptr<SwfPlaceCommand>> PlaceCommands;
    std::vector<SwfBuffer> Actions;
    std::vector<std::shared_ptr<SwfInitActionBlock>> InitActions;
    std::vector<std::shared_ptr<SwfStartSoundCommand>> StartSounds;
    // Kind in the low 8 bits, index into that kind's list in the high 32 bits.
    std::vector<std::uint64_t> CommandOrder;
    SwfBuffer SoundStreamBlock;

    void AppendCommandOrder(SwfFrameCommandKind kind, std::size_t index);
    void AddPlaceCommand(std::shared_ptr<SwfPlaceCommand> command);
    void AddActions(SwfBuffer actions);
    void AddStartSound(std::shared_ptr<SwfStartSoundCommand> sound);
    void SetSoundStreamBlock(SwfBuffer block);
    void AddInitAction(std::shared_ptr<SwfInitActionBlock> block);
    bool IsEmpty() const;

    static SwfFrameCommandKind OrderKind(std::uint64_t entry) { return static_cast<SwfFrameCommandKind>(entry & 0xFF); }
    static std::uint32_t OrderIndex(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }

    // The process-wide frame that stands for every frame without content.
    static const std::shared_ptr<SwfFrame>& SharedEmpty();
};

// Label keys fold ASCII letters only.
struct SwfLabelHash {
    std::uint64_t operator()(const std::u16string& label) const noexcept;
};
struct SwfLabelEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const noexcept;
};

struct SwfTimeline {
    std::vector<std::shared_ptr<SwfFrame>> Frames;
    std::int32_t BodyLength = 0;
    bool LastFrameOpen = false;
    std::int32_t DeclaredFrameCount = -1;
    Dictionary<std::u16string, std::int32_t, SwfLabelHash, SwfLabelEqual> LabelFrames;
    std::vector<std::pair<std::u16string, std::int32_t>> Labels;
    std::optional<std::vector<std::pair<std::u16string, std::int32_t>>> Scenes;
    bool UsesSceneLabels = false;
    // While set, a clip's _currentframe reads 0.
    bool CurrentFrameReadsZero = false;
    // The movie's data ended before the length its header declares.
    bool IncompleteData = false;
    std::optional<std::vector<std::pair<std::u16string, std::int32_t>>> SceneLabels;
    std::shared_ptr<SwfSoundStreamHeader> StreamHeader;
    // Net effects of frame runs kept by the display list for gotos (main thread).
    std::shared_ptr<void> RewindCache;

    SwfFrame& CurrentFrame();
    SwfFrame& FrameAt(std::size_t index);
    // Index of the frame being filled: frame count less one, 0 when empty.
    std::int32_t CurrentFrameIndex() const;
    void ShowFrame();
    // Returns true when a frame was dropped.
    bool TrimTrailingEmptyFrame();
    void AddFrameLabel(const std::u16string& label, std::int32_t frame);
    void ApplySceneLabels();
    // Forgets LabelFrames and Labels (scene data takes the labels over).
    void ClearLabels();
    std::int32_t FindFrameLabel(const std::u16string& label) const;

private:
    // (label, frame) pairs already in Labels, so that a long label list stays linear.
    std::unordered_set<std::u16string> labelPairs_;
};

}  // namespace Veltrane::Tags
