#include "avm1/Avm1ScriptMachineHost.h"

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Avm1 {

Avm1ScriptMachineHost::Avm1ScriptMachineHost(Core::SwfRuntime& runtime) : runtime_(runtime) {}

Avm1ScriptMachineHost::~Avm1ScriptMachineHost() { ShutDown(runtime_); }

void Avm1ScriptMachineHost::Install() { Core::SwfRuntime::scriptMachineFactory = &Avm1ScriptMachineHost::Create; }

std::unique_ptr<Core::IScriptMachineHost> Avm1ScriptMachineHost::Create(Core::SwfRuntime& runtime) {
    return std::make_unique<Avm1ScriptMachineHost>(runtime);
}

void Avm1ScriptMachineHost::SetUp(Core::SwfRuntime& runtime, bool actionScript3) {
    if (actionScript3 || interpreter_) return;
    int32_t version = 8;
    if (runtime.movie && runtime.movie->Header) version = runtime.movie->Header->Version;
    context_ = Avm1Context::Create(version, runtime.rootClip);
    GcHeap::Instance().Pin(context_);
    context_->playerVersion = runtime.playerVersion;
    interpreter_ = std::make_unique<Avm1Interpreter>(context_);
}

void Avm1ScriptMachineHost::ShutDown(Core::SwfRuntime&) noexcept {
    interpreter_.reset();
    if (context_ != nullptr) {
        context_->Shutdown();
        GcHeap::Instance().Unpin(context_);
        context_ = nullptr;
    }
}

void Avm1ScriptMachineHost::RunInitActionsForSprite(Core::SwfMovieContext&, std::uint16_t, Display::MovieClip&) {}

void Avm1ScriptMachineHost::RunClipActions(Display::DisplayObject& clip,
                                           const std::shared_ptr<std::vector<std::uint8_t>>& actions) {
    if (!interpreter_ || !actions) return;
    const int32_t version = runtime_.ObjectSwfVersion(&clip);
    Avm1Object* self = context_->WrapDisplayObject(&clip);
    interpreter_->ExecuteBlock(actions, version > 0 ? version : context_->rootSwfVersion, self);
}

std::int32_t Avm1ScriptMachineHost::AddNavigationHandler(NavigationHandler handler) {
    if (context_ == nullptr || !handler) return 0;
    return context_->navigationRequested.Add(std::move(handler));
}

void Avm1ScriptMachineHost::RemoveNavigationHandler(std::int32_t id) {
    if (context_ != nullptr) context_->navigationRequested.Remove(id);
}

std::int32_t Avm1ScriptMachineHost::AddFsCommandHandler(FsCommandHandler handler) {
    if (context_ == nullptr || !handler) return 0;
    return context_->fsCommandRequested.Add(std::move(handler));
}

void Avm1ScriptMachineHost::RemoveFsCommandHandler(std::int32_t id) {
    if (context_ != nullptr) context_->fsCommandRequested.Remove(id);
}

}  // namespace Veltrane::Avm1
