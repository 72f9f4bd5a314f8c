// Display-host operations the timelines call on the runtime: default
// instance names, character replacement, the state switch of ActionScript 1/2
// buttons and the deferred removal of clips whose unload handlers still have
// to run.
#include <string>
#include <typeinfo>

#include "base/StackGuard.h"
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/StaticTextObject.h"
#include "display/TextFieldObject.h"
#include "display/VideoObject.h"
#include "tags/SwfButtonCharacter.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfTextCharacter.h"

namespace Veltrane::Core {

namespace {

constexpr std::int32_t kBackgroundShapeDepth = -16384;

}  // namespace

bool SwfRuntime::IsAvm2Object(Display::DisplayObject* object) const {
    if (object == nullptr || !scriptMachines || !scriptMachines->HasAvm2()) return false;
    SwfMovieContext* context = FindMovieContext(object->movieId);
    if (context != nullptr && context->movie) return context->movie->IsActionScript3;
    return movie ? movie->IsActionScript3 : true;
}

void SwfRuntime::GiveDefaultInstanceName(Display::DisplayObject* object) {
    if (object == nullptr || object->namedByPlacement != 0) return;
    if (object->name && !object->name->empty()) return;
    const bool nameable = object->AsMovieClip() != nullptr || object->AsButton() != nullptr ||
                          dynamic_cast<Display::TextFieldObject*>(object) != nullptr;
    if (!nameable) return;
    ++instanceNameCounter;
    std::u16string name = u"instance";
    for (const char digit : std::to_string(instanceNameCounter)) name.push_back(static_cast<char16_t>(digit));
    object->SetName(name);
}

void SwfRuntime::NameButtonStateChildren(Display::ButtonObject* button) {
    if (button == nullptr) return;
    Display::DisplayObjectContainer* state = button->GetCurrentState();
    if (state == nullptr) return;
    const std::vector<Display::DisplayObject*> children = state->children;
    for (Display::DisplayObject* child : children) GiveDefaultInstanceName(child);
}

void SwfRuntime::BindTimelineChild(Display::MovieClip* parent, Display::DisplayObject* child) {
    if (parent == nullptr || child == nullptr || !scriptMachines || !scriptMachines->HasAvm1()) return;
    if (IsAvm2Object(parent)) return;
    // A clip of a symbol with a registered class takes the class now, looked
    // up in the placing movie; its constructor runs with its Construct event.
    if (Display::MovieClip* clip = child->AsMovieClip()) BindTimelineClipClass(parent, clip);
    GiveDefaultInstanceName(child);
    if (Display::ButtonObject* button = child->AsButton()) NameButtonStateChildren(button);
    // Buttons, fields and videos take their script class at once.
    const bool classed = child->AsButton() != nullptr || dynamic_cast<Display::TextFieldObject*>(child) != nullptr ||
                         dynamic_cast<Display::VideoObject*>(child) != nullptr;
    if (classed && SwfVersionOf(parent) >= 6) scriptMachines->AssignClassPrototype(*child);
}

bool SwfRuntime::IsInsideButtonHitArea(Display::DisplayObject* object) {
    for (Display::DisplayObject* below = object; below != nullptr && below->parent != nullptr; below = below->parent) {
        Display::ButtonObject* button = below->parent->AsButton();
        if (button != nullptr && button->states[Display::ButtonObject::kHitState] == below) return true;
    }
    return false;
}

bool SwfRuntime::ReplaceCharacterInContext(SwfMovieContext* context, Display::DisplayObject* target, std::uint16_t id) {
    if (target == nullptr) return false;
    if (context == nullptr) context = MainContext();
    SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    if (!ResolveCharacter(context, id, owner, ownerId, character) || !character) return false;
    Tags::SwfCharacter& c = *character;

    bool accepted = false;
    if (typeid(*target) == typeid(Display::ShapeObject)) {
        auto* shape = static_cast<Display::ShapeObject*>(target);
        if (typeid(c) == typeid(Tags::SwfShapeCharacter)) {
            if (!shape->morph) {
                std::shared_ptr<Tags::SwfShapeData> data = static_cast<Tags::SwfShapeCharacter&>(c).GetShapeData();
                shape->bounds = data ? Types::TwipsRect{data->ShapeBounds.XMin, data->ShapeBounds.XMax,
                                                        data->ShapeBounds.YMin, data->ShapeBounds.YMax}
                                     : Types::TwipsRect::Empty;
                shape->shapeData = std::move(data);
                shape->morph.reset();
                shape->ratio = 0;
                accepted = true;
            }
        } else if (auto morph = std::dynamic_pointer_cast<Tags::SwfMorphShapeCharacter>(character)) {
            if (shape->morph) {
                shape->shapeData.reset();
                shape->bounds = morph->StartBounds;
                shape->morph = std::move(morph);
                shape->ratio = 0;
                accepted = true;
            }
        }
        if (accepted) {
            // Cached hit-test outlines and ratio history belong to the old character.
            shape->hitTestShape.reset();
            shape->hitTestRatio = -1;
            shape->ratioHistory.reset();
        }
    } else if (typeid(*target) == typeid(Display::StaticTextObject)) {
        if (auto text = std::dynamic_pointer_cast<Tags::SwfTextCharacter>(character)) {
            auto* staticText = static_cast<Display::StaticTextObject*>(target);
            staticText->textCharacter = std::move(text);
            staticText->fontCache.clear();
            accepted = true;
        }
    }
    if (accepted) {
        target->character = character;
        target->movieId = owner != nullptr ? owner->movieId : context != nullptr ? context->movieId : 0;
        target->characterId = id;
        target->InvalidateTransform();
        ++Display::DisplayList::displayListVersion;
        if (Display::DisplayList::treeChangeTrackingCount > 0) Display::DisplayObject::MarkTreeChanged(target);
        return true;
    }
    if (target->AsButton() != nullptr && dynamic_cast<Tags::SwfButtonCharacter*>(&c) != nullptr)
        target->characterId = id;
    return false;
}

void SwfRuntime::SwitchButtonState(Display::ButtonObject* button, std::int32_t movieId) {
    if (button == nullptr || !button->buttonCharacter) return;
    const ButtonBuild building = BeginButtonBuild(button->buttonCharacter.get());
    SwfMovieContext* context = FindMovieContext(movieId);
    const bool avm1Only = scriptMachines && scriptMachines->HasAvm1() && !scriptMachines->HasAvm2();
    const std::int32_t depthOffset = avm1Only ? 1 : 0;
    auto containerOf = [&](std::int32_t state) -> Display::DisplayObjectContainer* {
        if (state < Display::ButtonObject::kUpState || state > Display::ButtonObject::kDownState) return nullptr;
        return button->states[static_cast<std::size_t>(state)];
    };
    Display::DisplayObjectContainer* current = containerOf(button->currentState);
    Display::DisplayObjectContainer* old = containerOf(button->previousState);
    static constexpr std::uint8_t kBits[3] = {1, 2, 4};
    const std::uint8_t bit =
        button->currentState >= 0 && button->currentState <= 2 ? kBits[button->currentState] : std::uint8_t{1};

    if (current != nullptr && current != old) {
        while (!current->children.empty()) {
            Display::DisplayObject* child = current->children.back();
            child->OnRemoved();
            if (!current->RemoveChild(child)) break;
        }
        for (const auto& record : button->buttonCharacter->Records) {
            if (!record || (record->States & bit) == 0) continue;
            const std::int32_t depth = static_cast<std::int32_t>(record->Depth) + depthOffset;
            Display::DisplayObject* kept = nullptr;
            if (old != nullptr) {
                if (Display::DisplayObject** slot = old->depthMap.Find(depth)) kept = *slot;
            }
            if (kept != nullptr && kept->characterId == record->CharacterId) {
                // Shared with the old state: the same object moves on, keeping
                // what scripts did to it.
                old->RemoveChild(kept);
                if (kept->scriptTransformed == 0) {
                    kept->SetMatrix(record->Matrix);
                    kept->SetColorTransform(record->ColorTransform);
                }
                kept->blendMode = record->BlendMode;
                kept->filters = record->Filters;
                current->PlaceChildAtDepth(kept, depth);
            } else {
                BuildButtonStateChild(current, *record, bit, context, depthOffset);
            }
        }
    }
    NameButtonStateChildren(button);

    if (old == nullptr || old == current) return;
    const std::vector<Display::DisplayObject*> leaving = old->children;
    for (Display::DisplayObject* child : leaving) {
        if (child->parent != old) continue;
        Display::MovieClip* clip = child->AsMovieClip();
        if (clip != nullptr && (IsRemovalPending(clip) || DeferAvm1Removal(clip, false))) {
            // Kept for its unload handlers; it goes with the shown state.
            // Without a shown state it stays where it is until removed.
            if (current != nullptr) {
                const std::int32_t depth = clip->depth;
                old->RemoveChild(clip);
                current->PlaceChildAtDepth(clip, depth);
            }
            continue;
        }
        child->OnRemoved();
        old->RemoveChild(child);
    }
}

std::int32_t SwfRuntime::UnloadHandlerCount(Display::MovieClip* clip) const {
    return clip != nullptr && scriptMachines ? scriptMachines->CountUnloadHandlers(*clip) : 0;
}

bool SwfRuntime::SubtreeHasUnloadHandlerScripts(Display::DisplayObject* object) const {
    std::vector<Display::DisplayObject*> pending{object};
    while (!pending.empty()) {
        Display::DisplayObject* current = pending.back();
        pending.pop_back();
        if (current == nullptr) continue;
        if (Display::MovieClip* clip = current->AsMovieClip(); clip != nullptr && UnloadHandlerCount(clip) > 0)
            return true;
        if (Display::DisplayObjectContainer* container = current->AsContainer())
            pending.insert(pending.end(), container->children.begin(), container->children.end());
    }
    return false;
}

bool SwfRuntime::TakeAwayChildrenForUnload(Display::MovieClip* clip) {
    // Too deep to look further: keep what is left, which only delays its removal.
    if (!StackGuard::HasHeadroom()) return true;
    std::vector<Display::DisplayObject*> children = clip->children;
    std::size_t keepFrom = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        Display::MovieClip* child = children[i]->AsMovieClip();
        if (child == nullptr) continue;
        const bool keptInside = TakeAwayChildrenForUnload(child);
        if (UnloadHandlerCount(child) > 0 || keptInside) {
            keepFrom = i;
            break;
        }
    }
    for (std::size_t i = 0; i < keepFrom; ++i) {
        Display::DisplayObject* child = children[i];
        if (child->parent != clip) continue;
        if (dynamic_cast<Display::ShapeObject*>(child) != nullptr && child->depth == kBackgroundShapeDepth) continue;
        child->OnRemoved();
        clip->RemoveChild(child);
    }
    return keepFrom < children.size();
}

bool SwfRuntime::DeferAvm1Removal(Display::MovieClip* clip, bool keepDepth) {
    if (clip == nullptr || !scriptMachines || !scriptMachines->HasAvm1() || clip->parent == nullptr ||
        clip->isMovieRoot != 0 || clip->loadedMovieRoot != 0)
        return false;
    if (scriptMachines->HasAvm2()) {
        bool inside = false;
        for (Display::DisplayObject* o = clip; o != nullptr && !inside; o = o->parent) {
            Display::MovieClip* c = o->AsMovieClip();
            inside = c != nullptr && c->isAvm1RootInAvm2;
        }
        if (!inside) return false;
    }
    Display::DisplayObjectContainer* parent = clip->parent;
    Display::MovieClip::RaiseUnloadRecursive(clip);
    if (!SubtreeHasUnloadHandlerScripts(clip) || clip->parent != parent) return false;
    // Out of the way of the depths scripts and timelines use. A clip already
    // at a negative depth stays there: -(depth + 1) would bring it back among
    // them and swap it with whatever lives there.
    if (!keepDepth && clip->depth >= 0) parent->MoveChildToDepth(clip, -(clip->depth + 1));
    DeferRemoval(clip);
    TakeAwayChildrenForUnload(clip);
    std::vector<Display::DisplayObject*> pending{clip};
    while (!pending.empty()) {
        Display::DisplayObject* current = pending.back();
        pending.pop_back();
        // The count itself rose as Unload was raised; each clip notes whether it
        // has handlers of its own, which keeps its building records running.
        if (Display::MovieClip* c = current->AsMovieClip()) c->unloadPending = UnloadHandlerCount(c) > 0;
        if (Display::DisplayObjectContainer* container = current->AsContainer())
            pending.insert(pending.end(), container->children.begin(), container->children.end());
    }
    return true;
}

}  // namespace Veltrane::Core
