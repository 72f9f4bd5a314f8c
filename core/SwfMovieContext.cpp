#include "core/SwfMovieContext.h"

#include "base/GcTracer.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"

namespace Veltrane::Core {

SwfMovieContext::SwfMovieContext(SwfRuntime* owner, std::shared_ptr<Tags::SwfMovie> contextMovie,
                                 std::int32_t id, std::int32_t contextQuality,
                                 std::shared_ptr<SwfDiagnostics> sink)
    : runtime(owner), movie(std::move(contextMovie)), movieId(id), quality(contextQuality),
      diagnostics(std::move(sink))
{
}

SwfMovieContext::~SwfMovieContext() = default;

void SwfMovieContext::Trace(GcTracer& tracer)
{
    tracer.Mark(runtime);
    tracer.Mark(root);
    for (auto& [id, redirect] : importRedirects)
        tracer.Mark(redirect.library);
}

void SwfMovieContext::DeclareSymbolName(std::uint16_t id, const std::u16string& name)
{
    declaredImportIds.Add(id);
    if (!name.empty())
        symbolNames.Set(name, id);
}

void SwfMovieContext::ClearImportRedirect(std::uint16_t id)
{
    if (importRedirects.Remove(id))
        replacementEpoch_.fetch_add(1, std::memory_order_relaxed);
}

void SwfMovieContext::SetImportRedirect(std::uint16_t id, SwfMovieContext* library, std::uint16_t libraryId,
                                        const std::u16string& name)
{
    importRedirects.Set(id, ImportRedirect{library, libraryId});
    DeclareSymbolName(id, name);
    replacementEpoch_.fetch_add(1, std::memory_order_relaxed);
}

bool SwfMovieContext::TryResolveCharacter(std::uint16_t id, SwfMovieContext*& owner,
                                          std::shared_ptr<Tags::SwfCharacter>& character)
{
    std::uint16_t finalId = 0;
    owner = this;
    if (runtime == nullptr) {
        character = movie ? movie->FindCharacter(id) : nullptr;
        return character != nullptr;
    }
    return runtime->ResolveCharacter(this, id, owner, finalId, character);
}

Display::DisplayObject* SwfMovieContext::InstantiateCharacter(std::uint16_t id, Display::MovieClip* parent,
                                                              const std::shared_ptr<Tags::SwfPlaceCommand>& place)
{
    return runtime != nullptr ? runtime->InstantiateFrom(this, id, parent, place) : nullptr;
}

void SwfMovieContext::NoteRootFrame(std::int32_t frameIndex)
{
    if (frameIndex > highestRootFrame)
        highestRootFrame = frameIndex;
}

}  // namespace Veltrane::Core
