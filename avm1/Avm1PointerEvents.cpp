// ActionScript 1/2 pointer and key deliveries: which clips act as buttons,
// how a pointer event reaches a button's conditions, a clip's clip actions or
// its handler, the global mouse events, and the keyPress conditions of
// buttons and clips.
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RuntimeBuiltins.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "core/IMovieClipTimelines.h"
#include "core/ISwfInputManager.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "input/SwfInputManager.h"
#include "tags/SwfButtonCharacter.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfSoundCharacter.h"

namespace Veltrane::Avm1 {

namespace Flags = Tags::SwfClipEventFlags;
using Core::ClipActionKind;

namespace {

constexpr std::uint32_t kButtonCodes = Flags::Press | Flags::Release | Flags::ReleaseOutside | Flags::RollOver |
                                       Flags::RollOut | Flags::DragOver | Flags::DragOut;

Display::MovieClip* NearestClip(Display::DisplayObject* object) {
    for (Display::DisplayObject* at = object != nullptr ? object->parent : nullptr; at != nullptr; at = at->parent) {
        if (Display::MovieClip* clip = at->AsMovieClip()) return clip;
    }
    return nullptr;
}

}  // namespace

bool Avm1ScriptMachineHost::IsButtonLikeClip(Display::MovieClip& clip) {
    const std::uint32_t mask = runtime_.timelines ? runtime_.timelines->ClipEventMask(clip) : clip.clipEventMask;
    if ((mask & (kButtonCodes | Flags::KeyPress)) != 0) return true;
    if (context_ == nullptr || clip.isAvm1RootInAvm2) return false;
    if (clip.isMovieRoot != 0 && (clip.parent == nullptr || clip.parent == runtime_.stage)) return false;
    Avm1Object* self = context_->WrapDisplayObject(&clip);
    if (self == nullptr) return false;
    for (const std::u16string& name : Core::SwfRuntime::ButtonEventNames()) {
        if (self->HasMember(name, context_)) return true;
    }
    return false;
}

bool Avm1ScriptMachineHost::HasClipHandler(Display::MovieClip& clip, std::uint32_t code) {
    if (runtime_.timelines) {
        for (const auto& block : runtime_.timelines->ClipActions(clip)) {
            if (block && (block->Events & code) != 0 && block->Actions && !block->Actions->empty()) return true;
        }
    }
    const char16_t* name = EventMethodName(code);
    if (context_ == nullptr || name == nullptr || runtime_.ObjectSwfVersion(&clip) < 6) return false;
    Avm1Object* self = nullptr;
    if (!context_->TryGetScriptObject(&clip, self) || self == nullptr) {
        Avm1Object* prototype = context_->GetMovieClipPrototype();
        if (prototype == nullptr || !prototype->HasMember(name, context_)) return false;
        self = context_->WrapDisplayObject(&clip);
        if (self == nullptr) return false;
    }
    Avm1Value value;
    return self->TryGetMember(name, context_, value) && dynamic_cast<Avm1Function*>(value.AsObject()) != nullptr;
}

bool Avm1ScriptMachineHost::IsEnabled(Display::DisplayObject& object) {
    if (context_ == nullptr) return true;
    Avm1Object* self = context_->WrapDisplayObject(&object);
    if (self == nullptr) return true;
    Avm1Value value;
    if (!self->TryGetMember(u"enabled", context_, value) || value.IsUndefined()) return true;
    if (value.IsString()) return Avm1Value::StringToBoolean(value, context_->CurrentSwfVersion());
    return Avm1Value::ToBoolean(value, context_);
}

std::uint32_t Avm1ScriptMachineHost::ButtonConditionBits(std::uint32_t code, bool trackAsMenu, bool pressedHere) {
    switch (code) {
    case Flags::RollOver: return 0x0001;
    case Flags::RollOut: return 0x0002;
    case Flags::Press: return 0x0004;
    case Flags::Release: return 0x0008;
    case Flags::DragOut: return trackAsMenu && !pressedHere ? 0x0100 : 0x0010;
    case Flags::DragOver: return trackAsMenu && !pressedHere ? 0x0080 : 0x0020;
    case Flags::ReleaseOutside: return 0x0040;
    default: return 0;
    }
}

std::uint32_t Avm1ScriptMachineHost::RunButtonConditionActions(Display::ButtonObject& button, std::uint32_t code) {
    const auto& character = button.buttonCharacter;
    if (!character) return 0;
    // Which button took the last press: the drag transitions of menu buttons differ.
    const bool pressedHere = lastPressedButton_ == &button;
    const std::uint32_t bits = ButtonConditionBits(code, character->TrackAsMenu || button.trackAsMenu, pressedHere);
    if (bits == 0) return 0;
    Display::DisplayObject* target = NearestClip(&button);
    if (target == nullptr) target = runtime_.rootClip;
    Display::DisplayObject* owner = target;
    for (Display::DisplayObject* at = button.parent; at != nullptr && at->AsMovieClip() == nullptr; at = at->parent) {
        if (at->AsButton() != nullptr) {
            owner = at;
            break;
        }
    }
    if (owner == target) owner = &button;
    for (const auto& action : character->Actions) {
        if (!action || (action->Conditions & bits) == 0 || !action->ActionBytes || action->ActionBytes->empty())
            continue;
        Core::ClipActionRecord record;
        record.kind = ClipActionKind::ButtonActions;
        record.target = target;
        record.thisObject = owner;
        record.actions = action->ActionBytes;
        record.flags = code;
        record.sequence = ++sequence_;
        runtime_.EnqueueClipAction(record);
    }
    PlayButtonStateSound(target->movieId, *character, bits);
    return bits;
}

std::int32_t Avm1ScriptMachineHost::ButtonSoundSlot(std::uint32_t transition) {
    switch (transition) {
    case 0x0001: return 1;  // idle to over
    case 0x0002: return 0;  // over to idle
    case 0x0004: return 2;  // over to down
    case 0x0008: return 3;  // down to over
    default: return -1;
    }
}

void Avm1ScriptMachineHost::PlayButtonStateSound(std::int32_t movieId, const Tags::SwfButtonCharacter& character,
                                                 std::uint32_t transition) {
    const std::int32_t slot = ButtonSoundSlot(transition);
    if (slot < 0 || character.SoundIds.empty()) return;
    Core::SwfMovieContext* context = runtime_.FindMovieContext(movieId);
    if (context == nullptr) return;
    const std::uint16_t id = character.SoundIds.front()[static_cast<std::size_t>(slot)];
    if (id == 0) return;
    auto command = std::make_shared<Tags::SwfStartSoundCommand>();
    command->SoundId = id;
    // A definition with fewer sound infos than slots plays with the default info.
    if (static_cast<std::size_t>(slot) < character.SoundInfos.size())
        command->SoundInfo = character.SoundInfos[static_cast<std::size_t>(slot)];
    runtime_.StartSound(context, command);
}

void Avm1ScriptMachineHost::QueueButtonEvent(Display::ButtonObject& button, std::uint32_t code) {
    if (context_ == nullptr || runtime_.ObjectSwfVersion(&button) < 6 || EventMethodName(code) == nullptr) return;
    if (code == Flags::Initialize || code == Flags::Construct) return;
    Core::ClipActionRecord record;
    record.kind = ClipActionKind::ButtonEvent;
    Display::DisplayObject* target = NearestClip(&button);
    record.target = target != nullptr ? target : runtime_.rootClip;
    record.thisObject = &button;
    record.flags = code;
    record.sequence = ++sequence_;
    runtime_.EnqueueClipAction(record);
}

void Avm1ScriptMachineHost::DeliverAvm1PointerEvent(Core::SwfRuntime& runtime, Display::DisplayObject& target,
                                                    std::uint32_t code) {
    if (context_ == nullptr) return;
    const UserGestureScope gesture(*this,
                                   code == Flags::Press || code == Flags::Release || code == Flags::ReleaseOutside);
    if (code == Flags::Press) {
        lastPressedButton_ = nullptr;
        for (Display::DisplayObject* at = &target; at != nullptr; at = at->parent) {
            if (at->AsButton() != nullptr) {
                lastPressedButton_ = at;
                break;
            }
        }
    }
    if (!PassesDragFilter(runtime, target, code)) return;
    const bool buttonEvent = (code & kButtonCodes) != 0;
    for (Display::DisplayObject* at = &target; at != nullptr; at = at->parent) {
        if (Display::ButtonObject* button = at->AsButton()) {
            if (!IsEnabled(*button)) {
                // A disabled button stops being the pointer's over and pressed target.
                if (Input::SwfInputManager* input = runtime.movieInput) {
                    if (input->pointerTarget == button) {
                        input->pointerTarget = nullptr;
                        input->pointerTargetIdentity = nullptr;
                    }
                    if (input->pressedTarget == button) {
                        input->pressedTarget = nullptr;
                        input->pressedTargetIdentity = nullptr;
                    }
                }
                return;
            }
            RunButtonConditionActions(*button, code);
            QueueButtonEvent(*button, code);
            RunPostActions(runtime);
            return;
        }
        Display::MovieClip* clip = at->AsMovieClip();
        if (clip == nullptr) continue;
        if (buttonEvent && clip->isMovieRoot == 0) {
            const bool buttonLike = IsButtonLikeClip(*clip);
            const bool handler = HasClipHandler(*clip, code);
            if (!IsEnabled(*clip)) {
                if (buttonLike || handler) return;
                continue;
            }
            if (buttonLike) {
                runtime.GotoButtonStateFrame(clip, code);
                if (handler) {
                    runtime.RaiseClipEvent(clip, code);
                    RunPostActions(runtime);
                }
                return;
            }
        }
        if (HasClipHandler(*clip, code)) {
            runtime.RaiseClipEvent(clip, code);
            RunPostActions(runtime);
            return;
        }
    }
}

bool Avm1ScriptMachineHost::PassesDragFilter(Core::SwfRuntime& runtime, Display::DisplayObject& target,
                                             std::uint32_t code) {
    if (code != Flags::DragOver && code != Flags::DragOut) return true;
    Input::SwfInputManager* input = runtime.movieInput;
    if (input == nullptr || input->pressedTarget == nullptr) return true;
    if (!runtime.inputManager || !runtime.inputManager->PrimaryButtonDown()) return true;
    if (Display::ButtonObject* button = target.AsButton()) {
        if (button->trackAsMenu || (button->buttonCharacter && button->buttonCharacter->TrackAsMenu)) return true;
    }
    // Dragging over other objects reaches only menu clips and what holds the pressed object.
    if (Display::MovieClip* clip = target.AsMovieClip(); clip != nullptr && context_ != nullptr) {
        if (Avm1Object* self = context_->WrapDisplayObject(clip)) {
            Avm1Value value;
            if (self->TryGetMember(u"trackAsMenu", context_, value) && !value.IsUndefined() && !value.IsNull()) {
                const bool menu = value.IsString() ? Avm1Value::StringToBoolean(value, context_->CurrentSwfVersion())
                                                   : Avm1Value::ToBoolean(value, context_);
                if (menu) return true;
            }
        }
    }
    for (Display::DisplayObject* at = input->pressedTarget; at != nullptr; at = at->parent) {
        if (at == &target) return true;
    }
    return false;
}

void Avm1ScriptMachineHost::SetAvm1OverTarget(Display::DisplayObject* object, bool runPostActions) {
    Input::SwfInputManager* input = runtime_.movieInput;
    if (context_ == nullptr || input == nullptr) return;
    Display::DisplayObject* previous = input->pointerTarget;
    if (previous == object) return;
    input->pointerTarget = object;
    input->pointerTargetIdentity = nullptr;
    const auto roll = [this](Display::DisplayObject* at, std::uint32_t code) {
        if (at == nullptr) return;
        if (Display::ButtonObject* button = at->AsButton()) {
            RunButtonConditionActions(*button, code);
            QueueButtonEvent(*button, code);
        } else if (at->AsMovieClip() != nullptr) {
            runtime_.RaiseClipEvent(at, code);
        }
    };
    roll(previous, Flags::RollOut);
    roll(object, Flags::RollOver);
    if (runPostActions) RunPostActions(runtime_);
}

Display::DisplayObject* Avm1ScriptMachineHost::HitAreaOf(Display::MovieClip& clip) {
    if (context_ == nullptr) return nullptr;
    Avm1Object* self = nullptr;
    if (!context_->TryGetScriptObject(&clip, self) || self == nullptr) return nullptr;
    Avm1Value value;
    if (!self->TryGetOwnValue(u"hitArea", context_, value) || !value.IsObject()) return nullptr;
    Display::MovieClip* area = Avm1DisplayMembers::ClipOf(value);
    return area != &clip ? area : nullptr;
}

void Avm1ScriptMachineHost::BroadcastClipEventToTree(Display::DisplayObjectContainer& container, std::uint32_t code) {
    // Iterative post-order: children first (topmost first for the mouse
    // codes), then the container; deep script-made trees cannot exhaust the stack.
    const bool topmostFirst = code == Flags::MouseMove || code == Flags::MouseDown || code == Flags::MouseUp;
    struct Step {
        Display::DisplayObjectContainer* container;
        std::size_t next;
        std::size_t count;
    };
    std::vector<Step> stack{{&container, 0, container.children.size()}};
    while (!stack.empty()) {
        Step& step = stack.back();
        if (step.next < step.count) {
            const std::size_t i = topmostFirst ? step.count - 1 - step.next : step.next;
            ++step.next;
            if (i >= step.container->children.size()) continue;
            Display::DisplayObject* child = step.container->children[i];
            Display::DisplayObjectContainer* inner = child != nullptr ? child->AsContainer() : nullptr;
            if (inner != nullptr && child->parent == step.container)
                stack.push_back({inner, 0, inner->children.size()});
            continue;
        }
        Display::DisplayObjectContainer* done = step.container;
        stack.pop_back();
        if (Display::MovieClip* clip = done->AsMovieClip()) runtime_.RaiseClipEvent(clip, code);
    }
}

void Avm1ScriptMachineHost::DispatchAvm1GlobalEvent(Core::SwfRuntime&, std::uint32_t code) {
    if (context_ == nullptr) return;
    const UserGestureScope gesture(*this, code != Flags::MouseMove);
    if (code == Flags::KeyDown || code == Flags::KeyUp) {
        try {
            Avm1RuntimeBuiltins::BroadcastGlobal(context_, u"Key", code == Flags::KeyDown ? u"onKeyDown" : u"onKeyUp",
                                                 {});
        } catch (const std::exception& error) {
            if (context_->warn) context_->warn("Avm1", error.what());
        }
        RunPostActions(runtime_);
        return;
    }
    if (code == Flags::MouseMove || code == Flags::MouseDown || code == Flags::MouseUp) OnGlobalMouseEvent(code);
}

void Avm1ScriptMachineHost::OnGlobalMouseEvent(std::uint32_t code) {
    if (context_ == nullptr) return;
    runtime_.NotifyUserInput();
    if (runtime_.stage != nullptr && runtime_.stage->dragState != nullptr)
        runtime_.stage->UpdateDrag(runtime_.inputManager ? runtime_.inputManager->PointerPosition() : Types::Vector2{});
    if (runtime_.rootClip != nullptr) BroadcastClipEventToTree(*runtime_.rootClip, code);
    RunPostActions(runtime_);
    const char16_t* name = code == Flags::MouseMove   ? u"onMouseMove"
                           : code == Flags::MouseDown ? u"onMouseDown"
                                                      : u"onMouseUp";
    try {
        Avm1RuntimeBuiltins::BroadcastGlobal(context_, u"Mouse", name, {});
    } catch (const std::exception& error) {
        if (context_->warn) context_->warn("Avm1", error.what());
    }
    RunPostActions(runtime_);
}

// --- Keys ---

bool Avm1ScriptMachineHost::QueueButtonKeyPressActions(Display::ButtonObject& button, std::uint8_t code) {
    const auto& character = button.buttonCharacter;
    if (!character) return false;
    bool queued = false;
    for (const auto& action : character->Actions) {
        if (!action || action->KeyCode != code || !action->ActionBytes || action->ActionBytes->empty()) continue;
        Display::DisplayObject* target = NearestClip(&button);
        if (target == nullptr) target = runtime_.rootClip;
        Core::ClipActionRecord record;
        record.kind = ClipActionKind::ButtonActions;
        record.target = target;
        record.thisObject = target;
        record.actions = action->ActionBytes;
        record.flags = Flags::KeyPress;
        record.sequence = ++sequence_;
        runtime_.EnqueueClipAction(record);
        queued = true;
    }
    return queued;
}

bool Avm1ScriptMachineHost::QueueClipKeyPressActions(Display::MovieClip& clip, std::uint8_t code) {
    if (!runtime_.timelines) return false;
    bool queued = false;
    for (const auto& block : runtime_.timelines->ClipActions(clip)) {
        if (!block || (block->Events & Flags::KeyPress) == 0 || block->KeyCode != code || !block->Actions ||
            block->Actions->empty())
            continue;
        Core::ClipActionRecord record;
        record.kind = ClipActionKind::ClipActions;
        record.target = &clip;
        record.thisObject = &clip;
        record.actions = block->Actions;
        record.flags = Flags::KeyPress;
        record.sequence = ++sequence_;
        runtime_.EnqueueClipAction(record);
        queued = true;
    }
    return queued;
}

bool Avm1ScriptMachineHost::DispatchKeyPress(Core::SwfRuntime& runtime, std::uint8_t code) {
    if (context_ == nullptr || code == 0 || runtime.rootClip == nullptr) return false;
    // Every button and clip below the root, in tree order.
    bool handled = false;
    std::vector<Display::DisplayObject*> pending{runtime.rootClip};
    while (!pending.empty()) {
        Display::DisplayObject* current = pending.back();
        pending.pop_back();
        if (Display::ButtonObject* button = current->AsButton()) {
            if (IsEnabled(*button)) handled = QueueButtonKeyPressActions(*button, code) || handled;
            continue;
        }
        if (Display::MovieClip* clip = current->AsMovieClip()) {
            if (clip != runtime.rootClip) handled = QueueClipKeyPressActions(*clip, code) || handled;
        }
        if (Display::DisplayObjectContainer* container = current->AsContainer()) {
            for (auto it = container->children.rbegin(); it != container->children.rend(); ++it) {
                if (*it != nullptr && (*it)->parent == container) pending.push_back(*it);
            }
        }
    }
    return handled;
}

void Avm1ScriptMachineHost::ActivateByKey(Core::SwfRuntime& runtime, Display::DisplayObject& object) {
    DeliverAvm1PointerEvent(runtime, object, Flags::Press);
    DeliverAvm1PointerEvent(runtime, object, Flags::Release);
}

void Avm1ScriptMachineHost::QueueAvm1ButtonEvent(Core::SwfRuntime&, Display::DisplayObject& button,
                                                 std::uint32_t code) {
    if (Display::ButtonObject* asButton = button.AsButton()) QueueButtonEvent(*asButton, code);
}

}  // namespace Veltrane::Avm1
