// duplicateMovieClip: a copy of a clip, text field, button or video placed
// beside it, raising the events a timeline placement would.
#include "core/IMovieClipTimelines.h"
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfSpriteCharacter.h"
#include "tags/SwfVideoCharacter.h"

namespace Veltrane::Core {

namespace {

namespace Flags = Tags::SwfClipEventFlags;

Display::MovieClip* ParentClip(Display::DisplayObject* object) {
    return object != nullptr && object->parent != nullptr ? object->parent->AsMovieClip() : nullptr;
}

void PlaceCopy(Display::DisplayObject& copy, Display::DisplayObject& source, Display::MovieClip& parent,
               const std::u16string& name, std::int32_t depth) {
    copy.SetNameString(name);
    parent.PlaceChildAtDepth(&copy, depth);
    copy.SetMatrix(source.matrix);
    copy.SetColorTransform(source.colorTransform);
}

}  // namespace

bool SwfRuntime::IsValidScriptDepth(std::int32_t depth) { return static_cast<std::uint32_t>(depth) < 0x7EFFFFFDu; }

Display::DisplayObject* SwfRuntime::DuplicateDisplayObject(Display::DisplayObject* source, const std::u16string& name,
                                                           std::int32_t depth, GcObject* initObject) {
    if (source == nullptr) return nullptr;
    if (typeid(*source) == typeid(Display::TextFieldObject)) return DuplicateTextField(source, name, depth);
    if (source->AsButton() != nullptr || dynamic_cast<Tags::SwfVideoCharacter*>(source->character.get()) != nullptr)
        return DuplicateDefinedObject(source, name, depth);

    Display::MovieClip* sourceClip = source->AsMovieClip();
    Display::MovieClip* parent = ParentClip(source);
    if (sourceClip == nullptr || parent == nullptr || !IsValidScriptDepth(depth)) return nullptr;

    SwfMovieContext* context = FindMovieContext(parent->movieId);
    // The placed id, else the id its character carries.
    const std::uint16_t id = Display::MovieClip::CharacterIdOf(source);
    Display::MovieClip* clip = nullptr;
    if (dynamic_cast<Tags::SwfSpriteCharacter*>(source->character.get()) != nullptr && id != 0) {
        Display::DisplayObject* made = InstantiateFrom(context, id, parent, nullptr);
        clip = made != nullptr ? made->AsMovieClip() : nullptr;
        if (clip == nullptr) return nullptr;
    } else {
        auto timeline = std::make_shared<Tags::SwfTimeline>();
        timeline->Frames.push_back(std::make_shared<Tags::SwfFrame>());
        timeline->DeclaredFrameCount = 1;
        clip = NewMovieClip(context, std::move(timeline));
        clip->movieId = context != nullptr ? context->movieId : source->movieId;
    }

    PlaceCopy(*clip, *source, *parent, name, depth);
    if (timelines) {
        auto actions = clip != source ? timelines->ClipActions(*source)
                                      : std::vector<std::shared_ptr<Tags::SwfClipActionRecord>>();
        timelines->SetClipActions(*clip, std::move(actions), timelines->ClipEventMask(*source));
    }
    const bool avm1 = scriptMachines && scriptMachines->HasAvm1();
    if (avm1) {
        scriptMachines->CloneGraphicsSurface(*source, *clip);
        scriptMachines->BindRegisteredClass(context, id, *clip);
    }
    RaiseClipEvent(clip, Flags::Load);
    if (timelines) timelines->InitializeTimeline(*clip);
    if (avm1 && initObject != nullptr) scriptMachines->CopyInitObject(*clip, *initObject);
    if (!(avm1 && scriptMachines->RunPendingRegisteredConstructor(*clip))) {
        RaiseClipEvent(clip, Flags::Initialize);
        const bool ranNow = RunClipActionsNow(clip, Flags::Construct);
        RaiseClipEvent(clip, Flags::Construct, ranNow);
    }
    return clip;
}

Display::DisplayObject* SwfRuntime::DuplicateTextField(Display::DisplayObject* source, const std::u16string& name,
                                                       std::int32_t depth) {
    Display::MovieClip* parent = ParentClip(source);
    if (parent == nullptr || !IsValidScriptDepth(depth)) return nullptr;
    auto* sourceField = static_cast<Display::TextFieldObject*>(source);
    if (source->characterId == 0) {
        Display::TextFieldObject* field = CreateScriptTextField(parent, name, depth, 0.0f, 0.0f, 0.0f, 0.0f);
        field->SetMatrix(source->matrix);
        field->SetColorTransform(source->colorTransform);
        field->isInput = sourceField->isInput;
        return field;
    }
    Display::DisplayObject* made =
        InstantiateFrom(FindMovieContext(source->movieId), source->characterId, parent, nullptr);
    if (made == nullptr || typeid(*made) != typeid(Display::TextFieldObject)) return nullptr;
    PlaceCopy(*made, *source, *parent, name, depth);
    return made;
}

Display::DisplayObject* SwfRuntime::DuplicateDefinedObject(Display::DisplayObject* source, const std::u16string& name,
                                                           std::int32_t depth) {
    Display::MovieClip* parent = ParentClip(source);
    if (parent == nullptr || !IsValidScriptDepth(depth) || source->characterId == 0) return nullptr;
    Display::DisplayObject* made =
        InstantiateFrom(FindMovieContext(source->movieId), source->characterId, parent, nullptr);
    if (made == nullptr || typeid(*made) != typeid(*source)) return nullptr;
    PlaceCopy(*made, *source, *parent, name, depth);
    return made;
}

}  // namespace Veltrane::Core
