// Plays arbitrary place, remove and goto sequences on a timeline built from
// the bytes, then checks the container's invariants after every operation.
//
// Byte 0: frame count (1-64). Byte 1: host options (bit 0 stacked placement,
// bit 1 an ActionScript 1/2 execution list with transient replay and removal
// deferral, bit 2 children advance first). Byte 2: number of commands; each
// command is 4 bytes (frame, kind, depth, value). The remaining bytes are
// operations on the clip, one or two bytes each.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "display/ShapeObject.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfTimeline.h"

namespace {

using Veltrane::Display::DisplayObject;
using Veltrane::Display::DisplayObjectContainer;
using Veltrane::Display::MovieClip;
using Veltrane::Display::ShapeObject;
namespace Tags = Veltrane::Tags;
namespace Display = Veltrane::Display;

class FuzzHost : public Display::IMovieClipHost,
                 public Display::IMovieClipStackedPlacementHost,
                 public Display::IMovieClipExecutionListHost,
                 public Display::IMovieClipRewindReplayHost,
                 public Display::IMovieClipAvm1RemovalHost,
                 public Display::IMovieClipFrameOrderHost {
public:
    FuzzHost(std::uint8_t options, std::shared_ptr<Tags::SwfTimeline> inner)
        : options_(options), inner_(std::move(inner)) {}
    ~FuzzHost() override {
        while (!objects_.empty()) {
            delete objects_.back();
            objects_.pop_back();
        }
    }

    template <typename T, typename... Args>
    T* Own(Args&&... args) {
        objects_.push_back(nullptr);
        T* object = new T(std::forward<Args>(args)...);
        objects_.back() = object;
        return object;
    }

    DisplayObject* InstantiateCharacter(std::uint16_t id, MovieClip*,
                                        const std::shared_ptr<Tags::SwfPlaceCommand>&) override {
        // Bound the objects one input can make.
        if (objects_.size() > 4000 || id == 0) return nullptr;
        DisplayObject* object = nullptr;
        if (id % 4 == 1)
            object = Own<MovieClip>(this, inner_);
        else
            object = Own<ShapeObject>();
        object->characterId = id;
        return object;
    }
    DisplayObject* InstantiateByClassName(const std::u16string&, MovieClip*,
                                          const std::shared_ptr<Tags::SwfPlaceCommand>&) override {
        return objects_.size() > 4000 ? nullptr : Own<MovieClip>(this, inner_);
    }
    void QueueFrameActions(MovieClip*, const std::vector<Tags::SwfBuffer>&) override {}
    void RaiseClipEvent(DisplayObject*, std::uint32_t) override {}
    void StartSound(const std::shared_ptr<Tags::SwfStartSoundCommand>&) override {}
    void SoundStreamBlock(MovieClip*, const Tags::SwfBuffer&, std::int32_t) override {}

    bool UsesStackedPlacement() override { return (options_ & 1) != 0; }
    void EnqueueClip(MovieClip* clip) override { clip->inExecutionList = true; }
    bool IsExecutionListActive() override { return (options_ & 2) != 0; }
    bool NeedsTransientReplay(MovieClip*, const std::shared_ptr<Tags::SwfPlaceCommand>& c) override {
        return (c->CharacterId & 8) != 0;
    }
    bool IsReplayableCharacter(MovieClip*, std::uint16_t) override { return true; }
    void CountApproximatedPlacement() override {}
    bool TryDeferRemoval(MovieClip* clip, bool alreadyMoved) override {
        if ((options_ & 2) == 0 || clip->parent == nullptr || (clip->characterId & 16) == 0) return false;
        MovieClip::RaiseUnloadRecursive(clip);
        if (!alreadyMoved) clip->parent->MoveChildToDepth(clip, -clip->depth - 1);
        clip->removalDeferred = true;
        return true;
    }
    bool AdvanceChildrenFirst() override { return (options_ & 4) != 0; }

private:
    std::uint8_t options_;
    std::shared_ptr<Tags::SwfTimeline> inner_;
    std::vector<DisplayObject*> objects_;
};

void CheckInvariants(const DisplayObjectContainer& container) {
    for (const auto& [depth, object] : container.depthMap) {
        if (object == nullptr || object->parent != &container) std::abort();
    }
    for (const DisplayObject* child : container.children)
        if (child == nullptr || child->parent != &container) std::abort();
    for (const DisplayObject* child : container.frameAdvanceChildren)
        if (child == nullptr || child->parent != &container) std::abort();
}

std::shared_ptr<Tags::SwfPlaceCommand> MakeCommand(std::uint8_t kind, std::uint8_t depth, std::uint8_t value) {
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->Depth = static_cast<std::int32_t>(depth % 24) - 2;
    using namespace Tags::SwfPlaceFlags;
    switch (kind % 6) {
    case 0: command->Flags = IsRemove; break;
    case 1: command->Flags = HasCharacter | HasMatrix | Visible; break;
    case 2: command->Flags = IsMove | HasMatrix | HasRatio | Visible; break;
    case 3: command->Flags = IsMove | HasCharacter | Visible; break;
    case 4: command->Flags = HasCharacter | HasRatio | HasName | HasClipDepth | Visible; break;
    default: command->Flags = HasClassName | Visible; break;
    }
    command->CharacterId = static_cast<std::uint16_t>(value & 31);
    command->Ratio = static_cast<std::uint16_t>(value >> 5);
    command->Matrix.tx = value * 20.0f;
    command->ClipDepth = static_cast<std::uint16_t>(value % 30);
    if (command->Has(HasName)) command->EnsureExtension().Name = (value & 1) ? u"a" : u"b";
    if (command->Has(HasClassName)) command->EnsureExtension().ClassName = u"C";
    if (kind & 0x80) {
        // A replacement form with cached merging.
        command->Flags |= HasColorTransform | HasBlendMode;
        command->BlendMode = static_cast<std::uint8_t>(kind & 15);
    }
    return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int frames = 1 + data[0] % 64;
    const std::uint8_t options = data[1];
    const std::size_t commandCount = data[2];
    std::size_t at = 3;

    auto timeline = std::make_shared<Tags::SwfTimeline>();
    for (int f = 0; f < frames; ++f) timeline->ShowFrame();
    timeline->FrameAt(0).Label = u"L";
    auto inner = std::make_shared<Tags::SwfTimeline>();
    inner->ShowFrame();
    inner->ShowFrame();
    {
        auto place = std::make_shared<Tags::SwfPlaceCommand>();
        place->Depth = 1;
        place->Flags = Tags::SwfPlaceFlags::HasCharacter | Tags::SwfPlaceFlags::Visible;
        place->CharacterId = 2;
        inner->FrameAt(0).AddPlaceCommand(place);
    }
    for (std::size_t c = 0; c < commandCount && at + 4 <= size; ++c, at += 4) {
        Tags::SwfFrame& frame = timeline->FrameAt(data[at] % frames);
        auto command = MakeCommand(data[at + 1], data[at + 2], data[at + 3]);
        // Half of the frames keep only the plain command list.
        if (data[at] & 0x80) {
            frame.PlaceCommands.push_back(command);
        } else {
            frame.AddPlaceCommand(command);
        }
    }

    FuzzHost host(options, inner);
    MovieClip* clip = host.Own<MovieClip>(&host, timeline);
    clip->isMovieRoot = 1;
    const auto frameCount = static_cast<std::int32_t>(timeline->Frames.size());
    int operations = 0;
    while (at < size && operations++ < 256) {
        const std::uint8_t op = data[at++];
        const std::uint8_t arg = at < size ? data[at] : 0;
        switch (op % 10) {
        case 0: clip->AdvanceFrame(); break;
        case 1:
            clip->GotoFrame(static_cast<std::int32_t>(arg) - 8, (op & 16) != 0);
            ++at;
            break;
        case 2: clip->NextFrame(); break;
        case 3: clip->PrevFrame(); break;
        case 4: clip->GotoLabel(u"L", (op & 16) != 0); break;
        case 5:
            if (!clip->children.empty()) {
                DisplayObject* child = clip->children[arg % clip->children.size()];
                if (op & 16) child->OnRemoved();
                clip->RemoveChild(child);
            }
            ++at;
            break;
        case 6:
            if (!clip->children.empty()) {
                DisplayObject* child = clip->children[arg % clip->children.size()];
                child->timelineOriginOnSwap = child->createdByTimeline;
                clip->MoveChildToDepth(child, static_cast<std::int32_t>(arg % 40) - 4);
            }
            ++at;
            break;
        case 7:
            if (!clip->children.empty()) clip->children[arg % clip->children.size()]->SetX(arg);
            ++at;
            break;
        case 8:
            if (!clip->children.empty()) clip->children[arg % clip->children.size()]->scriptReordered = 1;
            ++at;
            break;
        default: clip->StepOrInitialize(); break;
        }
        CheckInvariants(*clip);
        if (clip->currentFrame < 0 || clip->currentFrame >= frameCount) std::abort();
    }
    return 0;
}
