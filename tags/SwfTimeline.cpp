#include "tags/SwfTimeline.h"

#include "tags/SwfMovie.h"

namespace Veltrane::Tags {

namespace {

char16_t FoldLabelUnit(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

std::uint64_t SwfLabelHash::operator()(const std::u16string& label) const noexcept {
    std::uint32_t hash = 17;
    for (char16_t c : label) hash = hash * 31u + FoldLabelUnit(c);
    return hash;
}

bool SwfLabelEqual::operator()(const std::u16string& a, const std::u16string& b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldLabelUnit(a[i]) != FoldLabelUnit(b[i])) return false;
    }
    return true;
}

void SwfFrame::AppendCommandOrder(SwfFrameCommandKind kind, std::size_t index) {
    CommandOrder.push_back(static_cast<std::uint64_t>(kind) | (static_cast<std::uint64_t>(index) << 32));
}

void SwfFrame::AddPlaceCommand(std::shared_ptr<SwfPlaceCommand> command) {
    PlaceCommands.push_back(std::move(command));
    AppendCommandOrder(SwfFrameCommandKind::Place, PlaceCommands.size() - 1);
}

void SwfFrame::AddActions(SwfBuffer actions) {
    Actions.push_back(std::move(actions));
    AppendCommandOrder(SwfFrameCommandKind::Actions, Actions.size() - 1);
}

void SwfFrame::AddStartSound(std::shared_ptr<SwfStartSoundCommand> sound) {
    StartSounds.push_back(std::move(sound));
    AppendCommandOrder(SwfFrameCommandKind::StartSound, StartSounds.size() - 1);
}

void SwfFrame::SetSoundStreamBlock(SwfBuffer block) {
    SoundStreamBlock = std::move(block);
    AppendCommandOrder(SwfFrameCommandKind::SoundStreamBlock, 0);
}

void SwfFrame::AddInitAction(std::shared_ptr<SwfInitActionBlock> block) {
    InitActions.push_back(std::move(block));
    AppendCommandOrder(SwfFrameCommandKind::InitAction, InitActions.size() - 1);
}

bool SwfFrame::IsEmpty() const {
    return PlaceCommands.empty() && Actions.empty() && InitActions.empty() && StartSounds.empty() &&
           CommandOrder.empty() && !SoundStreamBlock && !Label && !IsAnchor;
}

const std::shared_ptr<SwfFrame>& SwfFrame::SharedEmpty() {
    static const std::shared_ptr<SwfFrame> empty = std::make_shared<SwfFrame>();
    return empty;
}

SwfFrame& SwfTimeline::CurrentFrame() {
    if (Frames.empty()) Frames.push_back(std::make_shared<SwfFrame>());
    return FrameAt(Frames.size() - 1);
}

SwfFrame& SwfTimeline::FrameAt(std::size_t index) {
    std::shared_ptr<SwfFrame>& slot = Frames.at(index);
    if (slot == SwfFrame::SharedEmpty()) slot = std::make_shared<SwfFrame>();
    return *slot;
}

std::int32_t SwfTimeline::CurrentFrameIndex() const {
    return Frames.empty() ? 0 : static_cast<std::int32_t>(Frames.size() - 1);
}

void SwfTimeline::ShowFrame() {
    const std::shared_ptr<SwfFrame>& empty = SwfFrame::SharedEmpty();
    if (Frames.empty()) {
        Frames.push_back(empty);
    } else if (Frames.back() != empty && Frames.back()->IsEmpty()) {
        Frames.back() = empty;
    }
    Frames.push_back(empty);
}

bool SwfTimeline::TrimTrailingEmptyFrame() {
    if (Frames.size() >= 2 && Frames.back()->IsEmpty()) {
        Frames.pop_back();
        return true;
    }
    return false;
}

void SwfTimeline::AddFrameLabel(const std::u16string& label, std::int32_t frame) {
    if (label.empty()) return;
    LabelFrames.TryAdd(label, frame);
    std::u16string pairKey = label;
    pairKey.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(frame) & 0xFFFF));
    pairKey.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(frame) >> 16));
    if (!labelPairs_.insert(std::move(pairKey)).second) return;
    Labels.emplace_back(label, frame);
}

void SwfTimeline::ClearLabels() {
    LabelFrames.Clear();
    Labels.clear();
    labelPairs_.clear();
}

void SwfTimeline::ApplySceneLabels() {
    if (!UsesSceneLabels || !SceneLabels) return;
    for (const auto& [label, frame] : *SceneLabels) {
        if (frame < 0 || static_cast<std::size_t>(frame) >= Frames.size()) continue;
        if (Frames[frame]->Label) continue;
        FrameAt(static_cast<std::size_t>(frame)).Label = label;
    }
}

std::int32_t SwfTimeline::FindFrameLabel(const std::u16string& label) const {
    if (label.empty()) return -1;
    const std::int32_t* frame = LabelFrames.Find(label);
    return frame ? *frame : -1;
}

}  // namespace Veltrane::Tags
