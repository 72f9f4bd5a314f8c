// The runtime's clip-action queue records as the ActionScript 1/2 machine
// runs them, the clip and button event methods ("onLoad", "onPress"...) and
// the classes scripts register for library symbols.
#include <exception>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1HostTables.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/HashSet.h"
#include "core/IMovieClipTimelines.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Avm1 {

namespace Flags = Tags::SwfClipEventFlags;
using Core::ClipActionKind;

const char16_t* Avm1ScriptMachineHost::EventMethodName(std::uint32_t code) {
    switch (code) {
    case Flags::Load: return u"onLoad";
    case Flags::EnterFrame: return u"onEnterFrame";
    case Flags::Unload: return u"onUnload";
    case Flags::MouseMove: return u"onMouseMove";
    case Flags::MouseDown: return u"onMouseDown";
    case Flags::MouseUp: return u"onMouseUp";
    case Flags::KeyDown: return u"onKeyDown";
    case Flags::KeyUp: return u"onKeyUp";
    case Flags::Data: return u"onData";
    case Flags::Press: return u"onPress";
    case Flags::Release: return u"onRelease";
    case Flags::ReleaseOutside: return u"onReleaseOutside";
    case Flags::RollOver: return u"onRollOver";
    case Flags::RollOut: return u"onRollOut";
    case Flags::DragOver: return u"onDragOver";
    case Flags::DragOut: return u"onDragOut";
    case Flags::Construct: return u"onConstruct";
    default: return nullptr;
    }
}

bool Avm1ScriptMachineHost::IsActionOwnerActive(Display::DisplayObject* owner) const {
    if (owner == nullptr || runtime_.stage == nullptr) return false;
    for (Display::DisplayObject* at = owner; at != nullptr; at = at->parent) {
        if (at == runtime_.stage) return true;
    }
    // Off the stage: a loaded movie's root decides by whether it has a parent.
    for (Display::DisplayObject* at = owner; at != nullptr; at = at->parent) {
        Display::MovieClip* clip = at->AsMovieClip();
        if (clip != nullptr && clip->isMovieRoot != 0 && clip->loadedMovieRoot != 0) return clip->parent != nullptr;
    }
    return false;
}

void Avm1ScriptMachineHost::RunClipActionsQueuedSince(std::uint64_t marker) {
    if (!interpreter_ || runningQueuedSince_) return;
    runningQueuedSince_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{runningQueuedSince_};
    Core::ClipActionRecord record;
    // Bounded like a drain: records that queue more records cannot hang the script.
    for (std::size_t ran = 0; ran < kMaxRecordsPerDrain && runtime_.TakeClipActionQueuedAfter(marker, record); ++ran)
        ExecuteClipAction(record);
}

void Avm1ScriptMachineHost::ExecuteClipAction(const Core::ClipActionRecord& record) {
    if (!interpreter_) return;
    Display::DisplayObject* target = record.target;
    Display::DisplayObject* owner = record.thisObject != nullptr ? record.thisObject : record.target;
    const std::uint32_t event = record.flags;
    Display::MovieClip* clip = target != nullptr ? target->AsMovieClip() : nullptr;
    if (event == Flags::Construct && clip != nullptr) clip->constructPending = false;
    if (event != Flags::Unload && !IsActionOwnerActive(owner)) {
        // Clips kept on the stage for their unload handlers still run what builds them.
        const bool waiting =
            clip != nullptr && clip->unloadPending && clip->GetStage() != nullptr && context_->playerVersion >= 9;
        bool runs = false;
        if (waiting) {
            if (event == Flags::Load || event == Flags::Initialize || event == Flags::Construct) {
                runs = true;
            } else if (context_->playerVersion >= 10) {
                runs = (record.kind == ClipActionKind::FrameActions && event == 0 && !clip->lostActivity) ||
                       (event == Flags::EnterFrame && clip->enterFrameWhileDeferred);
            }
        }
        if (!runs) return;
    }
    // A movie loading into a clip collects the records of its content; the loader runs them later.
    if (record.thisObject != nullptr && runtime_.CollectClipAction(record)) return;

    // A building record whose owner leaves the display list while it runs
    // marks its clip: the clip's frame actions stop once it is detached.
    const bool building = clip != nullptr && (event == Flags::Initialize || event == Flags::Construct);
    const bool activeBefore = building && IsActionOwnerActive(owner);
    struct MarkLostActivity {
        Avm1ScriptMachineHost& host;
        Display::MovieClip* clip;
        Display::DisplayObject* owner;
        bool watch;
        ~MarkLostActivity() {
            if (watch && !host.IsActionOwnerActive(owner)) clip->lostActivity = true;
        }
    } markLostActivity{*this, clip, owner, activeBefore};

    switch (record.kind) {
    case ClipActionKind::FrameActions:
        RunBlock(target, record.actions);
        runtime_.frameActionsRan.Invoke(target, record.actions);
        break;
    case ClipActionKind::ClipActions:
    case ClipActionKind::ButtonActions: RunBlock(target, record.actions); break;
    case ClipActionKind::EventMethod:
        if (target != nullptr) RunClipEventMethod(*target, event);
        break;
    case ClipActionKind::ButtonEvent:
        if (owner != nullptr) RunClipEventMethod(*owner, event);
        break;
    case ClipActionKind::ClipEventNotify: runtime_.clipEventRaised.Invoke(target, event); break;
    case ClipActionKind::RegisterPrototype: {
        auto* constructor = static_cast<Avm1Function*>(record.extra);
        Avm1Object* self = ScriptObjectOf(target);
        if (constructor != nullptr && self != nullptr) {
            Avm1Value prototype;
            if (constructor->TryGetOwnValue(u"prototype", context_, prototype))
                self->SetMember(u"__proto__", prototype, context_);
            else
                self->ClearPrototype();
        }
        break;
    }
    case ClipActionKind::RegisteredConstructor: {
        auto* constructor = static_cast<Avm1Function*>(record.extra);
        Avm1Object* self = ScriptObjectOf(target);
        if (constructor != nullptr && self != nullptr) CallMethod(constructor, self, {}, true);
        if (target != nullptr) runtime_.ReleaseOnLoadHeldForConstructor(*target);
        break;
    }
    case ClipActionKind::DeferredClassBinding:
        // The class may have been registered since the clip was made (init
        // actions of the same frame): bind it now, construct at record 7.
        if (target != nullptr) {
            if (auto* constructor = static_cast<Avm1Function*>(runtime_.CompletePendingConstruction(*target)))
                Bindings()->deferred.Set(target, constructor);
        }
        break;
    case ClipActionKind::DeferredConstructor:
        if (target != nullptr && bindings_ != nullptr) {
            Avm1Function** found = bindings_->deferred.Find(target);
            if (found != nullptr) {
                Avm1Function* constructor = *found;
                bindings_->deferred.Remove(target);
                if (Avm1Object* self = ScriptObjectOf(target)) CallMethod(constructor, self, {}, true);
                runtime_.ReleaseOnLoadHeldForConstructor(*target);
            }
        }
        break;
    }

    // An unload handler that ran brings a deferred removal one step closer.
    if (event == Flags::Unload && clip != nullptr &&
        (record.kind == ClipActionKind::ClipActions || record.kind == ClipActionKind::EventMethod)) {
        // The last one completes the removal of a clip already off the list.
        if (clip->pendingUnloadCount > 0 && --clip->pendingUnloadCount == 0 && clip->removedFromList &&
            clip->scriptHooks != nullptr)
            clip->scriptHooks->ReleaseRemovedClip();
    }
}

void Avm1ScriptMachineHost::CallMethod(Avm1Function* function, Avm1Object* self,
                                       const std::vector<Avm1Value>& arguments, bool construct) {
    if (function == nullptr || self == nullptr) return;
    // With no script running, the function binds by the rules of the event's movie.
    const Avm1Interpreter::EventVersionScope event(
        interpreter_.get(), runtime_.ObjectSwfVersion(Avm1DisplayObjectWrapper::DisplayObjectOf(self)));
    try {
        if (construct)
            function->ConstructExisting(context_, self, arguments);
        else
            function->InvokeAsScriptFrame(context_, Avm1Value::Object(self), arguments);
    } catch (const Avm1ThrownException& thrown) {
        if (interpreter_) interpreter_->ReportUncaughtException(thrown.value);
    } catch (const std::exception& error) {
        if (context_->warn) context_->warn("Avm1", error.what());
    }
}

void Avm1ScriptMachineHost::RunClipEventMethod(Display::DisplayObject& target, std::uint32_t code) {
    const char16_t* name = EventMethodName(code);
    if (name == nullptr || context_ == nullptr) return;
    Display::MovieClip* clip = target.AsMovieClip();
    if (clip != nullptr && runtime_.IsUnloaded(&target) && clip->pendingUnloadCount <= 0 && code != Flags::Unload)
        return;
    Avm1Object* self = nullptr;
    if (!context_->TryGetScriptObject(&target, self) || self == nullptr) {
        // Only a prototype that has the handler is worth a script object.
        Avm1Object* prototype =
            target.AsButton() != nullptr ? context_->GetButtonPrototype() : context_->GetMovieClipPrototype();
        if (prototype == nullptr || !prototype->HasMember(name, context_)) return;
        self = context_->WrapDisplayObject(&target);
        if (self == nullptr) return;
    }
    Avm1Value method;
    if (!self->TryGetMember(name, context_, method)) return;
    CallMethod(dynamic_cast<Avm1Function*>(method.AsObject()), self, {}, false);
}

std::int32_t Avm1ScriptMachineHost::CountUnloadHandlers(Display::DisplayObject& target) {
    std::int32_t count = 0;
    if (runtime_.timelines) {
        for (const auto& block : runtime_.timelines->ClipActions(target)) {
            if (block && (block->Events & Flags::Unload) != 0 && block->Actions && !block->Actions->empty()) ++count;
        }
    }
    Avm1Object* self = nullptr;
    if (context_ != nullptr && runtime_.ObjectSwfVersion(&target) >= 6 && context_->TryGetScriptObject(&target, self) &&
        self != nullptr && self->HasMember(u"onUnload", context_))
        ++count;
    return count;
}

// --- Registered classes ---

Avm1ScriptMachineHost::ClassBindings* Avm1ScriptMachineHost::Bindings() {
    if (bindings_ == nullptr) {
        bindings_ = GcNew<ClassBindings>();
        GcHeap::Instance().Pin(bindings_);
    }
    return bindings_;
}

std::u16string Avm1ScriptMachineHost::LinkageName(Core::SwfMovieContext* movieContext, std::uint16_t id,
                                                  Display::MovieClip& clip, std::shared_ptr<Tags::SwfMovie>& movie,
                                                  const std::u16string& given) {
    Core::SwfMovieContext* own = runtime_.FindMovieContext(clip.movieId);
    movie = own != nullptr ? own->movie : runtime_.movie;
    // The given name, else the export of the id, else of the clip's own
    // character, else its class name.
    auto exportOf = [](const std::shared_ptr<Tags::SwfMovie>& of, std::uint16_t character) {
        std::u16string found;
        if (!of || character == 0) return found;
        for (const auto& [exported, exportedId] : of->ExportIds) {
            if (exportedId == character) {
                found = exported;
                break;
            }
        }
        return found;
    };
    std::u16string name = given;
    if (name.empty() && movieContext != nullptr) name = exportOf(movieContext->movie, id);
    if (name.empty()) name = exportOf(movie, Display::MovieClip::CharacterIdOf(&clip));
    if (name.empty() && clip.character && clip.character->ClassName) name = *clip.character->ClassName;
    return name;
}

void Avm1ScriptMachineHost::BindRegisteredClass(Core::SwfMovieContext* movieContext, std::uint16_t id,
                                                Display::MovieClip& clip) {
    BindRegisteredClass(movieContext, id, clip, std::u16string());
}

void Avm1ScriptMachineHost::BindRegisteredClass(Core::SwfMovieContext* movieContext, std::uint16_t id,
                                                Display::MovieClip& clip, const std::u16string& exportName) {
    if (context_ == nullptr || !context_->HasRegisteredClasses()) return;
    ClassBindings* bindings = Bindings();
    if (bindings->pending.Find(&clip) != nullptr || bindings->constructed.Contains(&clip)) return;
    std::shared_ptr<Tags::SwfMovie> movie;
    const std::u16string name = LinkageName(movieContext, id, clip, movie, exportName);
    if (name.empty()) return;
    const std::uint16_t ownId = Display::MovieClip::CharacterIdOf(&clip);

    const std::int32_t version = movie && movie->Header ? movie->Header->Version : context_->rootSwfVersion;
    Avm1Function* constructor = nullptr;
    if (!context_->TryGetRegisteredClass(version, name, constructor) && movie && ownId != 0) {
        for (const auto& [exported, exportedId] : movie->ExportIds) {
            if (exportedId == ownId && context_->TryGetRegisteredClass(version, exported, constructor)) break;
        }
    }
    if (constructor == nullptr) return;
    Avm1Object* self = context_->WrapDisplayObject(&clip);
    if (self == nullptr) return;
    Avm1Value prototype;
    if (constructor->TryGetOwnValue(u"prototype", context_, prototype))
        self->SetMember(u"__proto__", prototype, context_);
    else
        self->ClearPrototype();
    bindings->pending.Set(&clip, constructor);
}

Core::IScriptMachineHost::ClassState Avm1ScriptMachineHost::ClassStateOf(Display::DisplayObject& target) {
    if (bindings_ == nullptr) return ClassState::None;
    if (bindings_->constructed.Contains(&target)) return ClassState::Constructed;
    return bindings_->pending.Find(&target) != nullptr ? ClassState::Bound : ClassState::None;
}

void Avm1ScriptMachineHost::AssignClassPrototype(Display::DisplayObject& object) {
    if (context_ == nullptr || !interpreter_) return;
    try {
        context_->InvokeDisplayClassConstructor(&object);
    } catch (const Avm1ThrownException& thrown) {
        interpreter_->ReportUncaughtException(thrown.value);
    } catch (const std::exception& error) {
        if (context_->warn) context_->warn("Avm1", error.what());
    }
}

bool Avm1ScriptMachineHost::ClipPrototypeHandlesUnload() {
    Avm1Object* prototype = context_ != nullptr ? context_->GetMovieClipPrototype() : nullptr;
    return prototype != nullptr && prototype->HasMember(u"onUnload", context_);
}

bool Avm1ScriptMachineHost::HasRegisteredClasses() { return context_ != nullptr && context_->HasRegisteredClasses(); }

bool Avm1ScriptMachineHost::IsRegisteredSymbol(const std::u16string& name) {
    return context_ != nullptr && context_->IsRegisteredSymbol(name);
}

void* Avm1ScriptMachineHost::TakeRegisteredConstructor(Display::DisplayObject& target) {
    Display::MovieClip* clip = target.AsMovieClip();
    if (clip == nullptr || context_ == nullptr) return nullptr;
    // Timeline clips are bound when their Construct event comes.
    BindRegisteredClass(nullptr, 0, *clip);
    if (bindings_ == nullptr) return nullptr;
    Avm1Function** found = bindings_->pending.Find(&target);
    if (found == nullptr || bindings_->constructed.Contains(&target)) return nullptr;
    Avm1Function* constructor = *found;
    bindings_->pending.Remove(&target);
    bindings_->constructed.Add(&target);
    bindings_->inFlight.Add(constructor);
    return constructor;
}

bool Avm1ScriptMachineHost::RunPendingRegisteredConstructor(Display::MovieClip& clip) {
    auto* constructor = static_cast<Avm1Function*>(TakeRegisteredConstructor(clip));
    if (constructor == nullptr) return false;
    CallMethod(constructor, context_->WrapDisplayObject(&clip), {}, true);
    return true;
}

void Avm1ScriptMachineHost::ForgetUnloadedClip(Display::DisplayObject& target) {
    if (bindings_ == nullptr) return;
    bindings_->pending.Remove(&target);
    bindings_->constructed.Remove(&target);
    bindings_->deferred.Remove(&target);
}

void Avm1ScriptMachineHost::CopyInitObject(Display::MovieClip& clip, GcObject& initObject) {
    auto* source = dynamic_cast<Avm1Object*>(&initObject);
    Avm1Object* self = context_ != nullptr ? context_->WrapDisplayObject(&clip) : nullptr;
    if (source == nullptr || self == nullptr) return;
    // The names a for-in lists (never the hidden __proto__), last to first,
    // each through the member store so setters and clip properties apply.
    const std::vector<std::u16string> names = source->GetEnumerableNames(context_);
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        self->PutMember(*name, context_, source->GetMember(*name, context_));
}

}  // namespace Veltrane::Avm1
