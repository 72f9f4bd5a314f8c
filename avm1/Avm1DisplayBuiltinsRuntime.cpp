// The display host over a movie runtime: clip creation through the runtime's
// placing services, and the root installer's display slots.
#include <algorithm>
#include <utility>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "core/IScriptMachineHost.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Avm1 {

namespace Avm1DisplayRuntimeDetail {

// Copies the init object's own members onto the new object's script object.
void CopyInitObject(Avm1Context* context, Display::DisplayObject* object, Avm1Object* init) {
    if (init == nullptr || object == nullptr) return;
    Avm1Object* target = context->WrapDisplayObject(object);
    if (target == nullptr) return;
    // From the last enumerated name to the first.
    const std::vector<std::u16string> names = init->GetEnumerableNames(context);
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        target->PutMember(*name, context, init->GetMember(*name, context));
}

class RuntimeDisplayHost final : public Avm1DisplayHost {
public:
    RuntimeDisplayHost(Avm1Context* context, Core::SwfRuntime& runtime) : context_(context), runtime_(runtime) {}

    Display::DisplayObject* AttachMovie(Display::MovieClip* parent, const std::u16string& linkage,
                                        const std::u16string& name, int32_t depth, Avm1Object* init) override {
        if (parent == nullptr || linkage.empty()) return nullptr;
        Core::SwfMovieContext* movie = runtime_.FindMovieContext(parent->movieId);
        if (movie == nullptr) return nullptr;
        // The symbol must be exported from a loaded frame and resolve (through
        // imports) before anything is made: a dangling export is no placement.
        uint16_t id = 0;
        if (!Core::FindExportedSymbol(movie->movie, linkage, id) || !runtime_.IsExportLoaded(movie, linkage))
            return nullptr;
        Core::SwfMovieContext* owner = nullptr;
        uint16_t ownerId = 0;
        std::shared_ptr<Tags::SwfCharacter> character;
        if (!runtime_.ResolveCharacter(movie, id, owner, ownerId, character)) return nullptr;
        Display::DisplayObject* made = runtime_.InstantiateFrom(movie, id, parent, nullptr);
        if (made == nullptr) return nullptr;
        made->SetNameString(name);
        parent->PlaceChildAtDepth(made, depth);
        Display::MovieClip* clip = made->AsMovieClip();
        // The registered class builds the clip before attachMovie returns, seeing
        // the init object's members; the clip's events follow in queue order.
        auto* machines = dynamic_cast<Avm1ScriptMachineHost*>(runtime_.scriptMachines.get());
        if (clip != nullptr && machines != nullptr) machines->BindRegisteredClass(movie, id, *clip, linkage);
        context_->WrapDisplayObject(made);
        if (clip == nullptr) return made;
        clip->InitializeTimeline();
        CopyInitObject(context_, made, init);
        if (machines != nullptr) machines->RunPendingRegisteredConstructor(*clip);
        runtime_.RaiseClipEvent(clip, Tags::SwfClipEventFlags::Initialize);
        runtime_.RaiseClipEvent(clip, Tags::SwfClipEventFlags::Construct);
        runtime_.RaiseClipEvent(clip, Tags::SwfClipEventFlags::Load);
        return made;
    }

    Display::DisplayObject* DuplicateClip(Display::DisplayObject* source, const std::u16string& name, int32_t depth,
                                          Avm1Object* init) override {
        // The runtime copies the drawing and the init object itself, before the
        // registered constructor runs.
        return runtime_.DuplicateDisplayObject(source, name, depth, init);
    }

    Display::MovieClip* CreateEmptyClip(Display::MovieClip* parent, const std::u16string& name,
                                        int32_t depth) override {
        return runtime_.CreateEmptyMovieClip(parent, name, depth);
    }

    bool IsLoadInProgress(Display::MovieClip* clip) override {
        if (clip->pendingLoadUrl) return true;
        return context_->isClipLoadPending && context_->isClipLoadPending(clip);
    }

    // The movie's length from its header: movies are read whole before they
    // play, so every clip of a movie reports all of it loaded.
    uint32_t BytesTotal(Display::MovieClip* clip) override {
        if (context_->clipBytesTotal) return context_->clipBytesTotal(clip);
        Core::SwfMovieContext* movie = runtime_.FindMovieContext(clip->movieId);
        if (movie == nullptr || !movie->movie || !movie->movie->Header) return 0;
        return static_cast<uint32_t>(std::max(movie->movie->Header->FileLength, 0));
    }

    uint32_t BytesLoaded(Display::MovieClip* clip) override {
        if (context_->clipBytesLoaded) return context_->clipBytesLoaded(clip);
        return BytesTotal(clip);
    }

private:
    Avm1Context* context_;
    Core::SwfRuntime& runtime_;
};

}  // namespace Avm1DisplayRuntimeDetail

void Avm1DisplayBuiltins::ConnectRuntime(Avm1Context* context, Core::SwfRuntime& runtime) {
    Avm1DisplayMembers::SetHost(context,
                                std::make_shared<Avm1DisplayRuntimeDetail::RuntimeDisplayHost>(context, runtime));
    if (context->stage == nullptr) context->stage = runtime.stage;
}

void Avm1DisplayBuiltins::FillInstallerSlots() {
    Avm1RootInstaller::slots.installMovieClip = &Avm1DisplayBuiltins::InstallMovieClip;
    Avm1RootInstaller::slots.installButton = &Avm1DisplayBuiltins::InstallButton;
    Avm1RootInstaller::slots.installDisplay = &Avm1DisplayBuiltins::Install;
}

}  // namespace Veltrane::Avm1
