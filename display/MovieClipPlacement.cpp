// What one place command does to the object at its depth: create, replace,
// update or leave it, and the common tail of every timeline placement.
#include <string>

#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Display {

namespace MovieClipPlacementDetail {

using Tags::SwfPlaceFlags::HasCharacter;
using Tags::SwfPlaceFlags::IsMove;

std::u16string DepthWarning(std::int32_t depth) {
    std::u16string text = u"Warning: Failed to place object at depth ";
    for (char c : std::to_string(depth)) text.push_back(static_cast<char16_t>(c));
    text.push_back(u'.');
    return text;
}

}  // namespace MovieClipPlacementDetail

std::uint16_t MovieClip::CharacterIdOf(const DisplayObject* object) {
    if (object == nullptr) return 0;
    if (object->characterId != 0) return object->characterId;
    return object->character ? object->character->Id : 0;
}

void MovieClip::ApplyPlaceCommand(const PlaceCommandPtr& command, bool rewinding) {
    namespace D = MovieClipPlacementDetail;
    if (!command) return;
    DisplayObject* existing = nullptr;
    if (DisplayObject** slot = depthMap.Find(command->Depth)) existing = *slot;
    const bool hasCharacter = command->Has(D::HasCharacter);
    const bool move = command->Has(D::IsMove);

    if (move && !hasCharacter) {
        if (existing != nullptr) UpdateFromCommand(existing, *command, false);
        return;
    }
    if (!hasCharacter) {
        if (command->Has(Tags::SwfPlaceFlags::HasClassName) && command->Extension &&
            !command->Extension->ClassName.empty() && host != nullptr)
            PlaceByClassName(command, existing, rewinding);
        return;
    }
    if (existing != nullptr) {
        const bool sameCharacter =
            (existing->character || existing->characterId != 0) && CharacterIdOf(existing) == command->CharacterId;
        if (sameCharacter) {
            if (rewinding || move) {
                if (rewinding) CountReplayApproximation(command);
                UpdateFromCommand(existing, *command, false);
                return;
            }
            if (existing->timelineOriginOnSwap) return;
        } else if (move) {
            if (IMovieClipCharacterReplacementHost* replacement = Companions().characterReplacement)
                replacement->ReplaceCharacter(existing, command->CharacterId, this, command);
            UpdateFromCommand(existing, *command, false);
            return;
        } else if (rewinding) {
            CountReplayApproximation(command);
            UpdateFromCommand(existing, *command, false);
            return;
        } else if (existing->timelineOriginOnSwap) {
            return;
        }
    } else if (move) {
        return;
    }

    // A new object.
    bool stacked = false;
    if (existing != nullptr && existing->createdByTimeline) {
        IMovieClipStackedPlacementHost* stacking = Companions().stackedPlacement;
        stacked = stacking != nullptr && stacking->UsesStackedPlacement();
        if (!stacked) {
            if (IMovieClipPlayerWarningHost* warning = Companions().playerWarning)
                warning->ReportPlayerWarning(D::DepthWarning(command->Depth));
            return;
        }
    }
    if (host == nullptr) return;
    DisplayObject* object = host->InstantiateCharacter(command->CharacterId, this, command);
    if (object == nullptr) return;
    if (existing != nullptr && !stacked && existing->parent == this) RemoveTimelineChild(existing);
    object->createdByTimeline = 1;
    UpdateFromCommand(object, *command, true);
    if (stacked)
        InsertChildStacked(object, command->Depth);
    else
        PlaceChildAtDepth(object, command->Depth);
    CompleteTimelinePlacement(object);
}

void MovieClip::PlaceByClassName(const PlaceCommandPtr& command, DisplayObject* existing, bool rewinding) {
    if (existing != nullptr) {
        if (rewinding) {
            CountReplayApproximation(command);
            UpdateFromCommand(existing, *command, false);
            return;
        }
        if (existing->timelineOriginOnSwap || existing->createdByTimeline) return;
    }
    DisplayObject* object = host->InstantiateByClassName(command->Extension->ClassName, this, command);
    if (object == nullptr) return;
    if (existing != nullptr && existing->parent == this) RemoveTimelineChild(existing);
    object->createdByTimeline = 1;
    UpdateFromCommand(object, *command, true);
    PlaceChildAtDepth(object, command->Depth);
    CompleteTimelinePlacement(object);
}

void MovieClip::UpdateFromCommand(DisplayObject* object, const Tags::SwfPlaceCommand& command, bool initial) {
    using namespace Tags::SwfPlaceFlags;
    if (object == nullptr) return;
    if (!initial && object->scriptTransformed) return;
    if (command.Has(HasMatrix))
        object->SetMatrix(command.Matrix);
    else if (initial)
        object->SetMatrix(Matrix2D{});
    if (command.Has(HasColorTransform))
        object->SetColorTransform(command.ColorTransform ? *command.ColorTransform : ColorTransform{});
    else if (initial)
        object->SetColorTransform(ColorTransform{});
    if (command.Has(HasRatio) && command.Ratio != object->ratio) {
        object->SetRatio(command.Ratio);
        object->ratio = command.Ratio;
    }
    if (command.Has(HasFilterList))
        object->filters =
            command.Extension ? command.Extension->Filters : std::vector<std::shared_ptr<Tags::SwfFilter>>{};
    if (command.Has(HasBlendMode)) object->blendMode = command.BlendMode;
    if (command.Has(HasCacheAsBitmap)) object->cacheAsBitmap = command.Has(CacheAsBitmap) ? 1 : 0;
    if (command.Has(HasVisible)) object->SetVisible(command.Has(Visible));
    if (command.Has(HasOpaqueBackground)) {
        const Color32 colour = command.Extension ? command.Extension->OpaqueBackground : Color32{};
        if (colour.a != 0)
            object->SetOpaqueBackground(colour);
        else
            object->SetOpaqueBackground(std::nullopt);
    }
    if (!initial) return;
    if (command.Has(HasName)) {
        object->SetName(command.Extension ? command.Extension->Name : std::u16string());
        object->namedByPlacement = 1;
    }
    object->clipDepth = command.Has(HasClipDepth) ? command.ClipDepth : 0;
    if (command.Has(HasTabIndex)) object->tabIndex = command.Extension ? command.Extension->TabIndex : 0;
    if (MovieClip* clip = object->AsMovieClip(); clip != nullptr && command.Has(HasClipActions) && command.Extension) {
        clip->clipActions = command.Extension->ClipActions;
        clip->clipEventMask = command.Extension->AllEventFlags;
    }
}

void MovieClip::CompleteTimelinePlacement(DisplayObject* object) {
    const MovieClipHostCompanions& companions = Companions();
    // The binding gives unnamed children their default names, which the
    // script side then registers on the parent.
    if (companions.timelineBinding != nullptr) companions.timelineBinding->BindTimelineChild(this, object);
    if (scriptHooks != nullptr) scriptHooks->OnTimelineInstancePlaced(object);
    if (companions.timelineLifecycle != nullptr) companions.timelineLifecycle->TimelineChildAdded(this, object);
    if (MovieClip* clip = object->AsMovieClip(); clip != nullptr && host != nullptr) {
        host->RaiseClipEvent(clip, static_cast<std::uint32_t>(ClipEvent::Initialize));
        host->RaiseClipEvent(clip, static_cast<std::uint32_t>(ClipEvent::Construct));
        host->RaiseClipEvent(clip, static_cast<std::uint32_t>(ClipEvent::Load));
        if (companions.immediateInitialization != nullptr)
            companions.immediateInitialization->InitializePlacedClip(this, clip);
    }
    if (ButtonObject* button = object->AsButton()) {
        if (companions.executionList != nullptr && companions.executionList->IsExecutionListActive())
            InitializeButtonTimelines(button);
    }
}

}  // namespace Veltrane::Display
