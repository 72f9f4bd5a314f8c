#include "core/SwfMovieContext.h"

#include <algorithm>

#include "base/GcTracer.h"
#include "base/LoadTiming.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfMovieClipTimelines.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "display/SwfTextureCache.h"
#include "platform/Log.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfSpriteCharacter.h"

namespace Veltrane::Core {

SwfMovieContext::SwfMovieContext(SwfRuntime* owner, std::shared_ptr<Tags::SwfMovie> contextMovie, std::int32_t id,
                                 std::int32_t contextQuality, std::shared_ptr<SwfDiagnostics> sink)
    : runtime(owner),
      movie(std::move(contextMovie)),
      movieId(id),
      quality(contextQuality),
      diagnostics(std::move(sink)) {
    clipHost = MakeMovieClipHost(*this);
    spriteDefinitions.Build(movie);
    if (movie) {
        auto fallback = [this](std::uint16_t id, bool readable) -> std::shared_ptr<Gfx::Texture2D> {
            SwfMovieContext* owner = this;
            std::uint16_t finalId = id;
            std::shared_ptr<Tags::SwfCharacter> character;
            if (runtime == nullptr || !runtime->ResolveCharacter(this, id, owner, finalId, character)) return nullptr;
            if (owner == nullptr || owner == this || !owner->textureCache ||
                dynamic_cast<Tags::SwfBitmapCharacter*>(character.get()) == nullptr)
                return nullptr;
            return readable ? owner->textureCache->GetReadableTexture(finalId)
                            : owner->textureCache->GetOrMakeTexture(finalId);
        };
        textureCache = std::make_unique<Rendering::SwfTextureCache>(movie, diagnostics, std::move(fallback));
        // Large bitmaps start decoding while the first frame is prepared.
        textureCache->PlanPredecode();
        meshCache = std::make_unique<Rendering::SwfMeshCache>(movie, diagnostics, quality);
        Rendering::SwfTextureCache* textures = textureCache.get();
        meshCache->SetTextureSources(
            [textures](std::uint16_t bitmapId) { return textures->GetOrMakeTexture(bitmapId); },
            [textures](const std::shared_ptr<Tags::SwfGradient>& gradient) {
                return textures->GetGradientRamp(gradient);
            });
        // Between frames a mesh waits for its bitmaps rather than decoding them.
        meshCache->SetBitmapKnownCheck([textures](std::uint16_t bitmapId) { return textures->HoldsBitmap(bitmapId); });
        bitmapTable.movie = movie;
        bitmapTable.textureCache = textureCache.get();
        shapeTable.movie = movie;
        shapeTable.meshCache = meshCache.get();
        // Larger shapes are prepared before their first frame, in the order a previous run learned.
        meshCache->StartShapeAhead();
    }
}

SwfMovieContext::~SwfMovieContext() {
    // The tables hold what the caches made; the mesh cache draws from the
    // texture cache: it goes first.
    shapeTable.Clear();
    shapeTable.meshCache = nullptr;
    bitmapTable = MovieBitmapTable();
    meshCache.reset();
    if (textureCache) textureCache->Dispose();
}

void SwfMovieContext::DisposeCaches() {
    if (meshCache) meshCache->Dispose();
    if (textureCache) textureCache->Dispose();
}

void SwfMovieContext::Trace(GcTracer& tracer) {
    tracer.Mark(runtime);
    tracer.Mark(root);
    for (auto& [id, redirect] : importRedirects) tracer.Mark(redirect.library);
}

void SwfMovieContext::DeclareSymbolName(std::uint16_t id, const std::u16string& name) {
    declaredImportIds.Add(id);
    if (!name.empty()) symbolNames.Set(name, id);
}

void SwfMovieContext::ClearImportRedirect(std::uint16_t id) {
    if (importRedirects.Remove(id)) replacementEpoch_.fetch_add(1, std::memory_order_relaxed);
}

void SwfMovieContext::SetImportRedirect(std::uint16_t id, SwfMovieContext* library, std::uint16_t libraryId,
                                        const std::u16string& name) {
    importRedirects.Set(id, ImportRedirect{library, libraryId});
    DeclareSymbolName(id, name);
    replacementEpoch_.fetch_add(1, std::memory_order_relaxed);
}

bool SwfMovieContext::TryResolveCharacter(std::uint16_t id, SwfMovieContext*& owner,
                                          std::shared_ptr<Tags::SwfCharacter>& character) {
    std::uint16_t finalId = 0;
    owner = this;
    if (runtime == nullptr) {
        character = movie ? movie->FindCharacter(id) : nullptr;
        return character != nullptr;
    }
    return runtime->ResolveCharacter(this, id, owner, finalId, character);
}

Display::DisplayObject* SwfMovieContext::InstantiateCharacter(std::uint16_t id, Display::MovieClip* parent,
                                                              const std::shared_ptr<Tags::SwfPlaceCommand>& place) {
    return runtime != nullptr ? runtime->InstantiateFrom(this, id, parent, place) : nullptr;
}

void SwfMovieContext::NoteRootFrame(std::int32_t frameIndex) {
    if (frameIndex > highestRootFrame) highestRootFrame = frameIndex;
}

void SwfMovieContext::SetQuality(std::int32_t level) {
    quality = level;
    shapeTable.Clear();
    if (meshCache) meshCache->SetQuality(level);
}

}  // namespace Veltrane::Core

namespace Veltrane::Core {

void SwfMovieContext::ParseSpritesAhead(std::int64_t deadline, const std::function<std::int64_t()>& now) {
    if (!parseAheadBuilt) {
        parseAheadBuilt = true;
        if (!movie) return;
        for (auto& [id, character] : movie->Characters) {
            auto sprite = std::dynamic_pointer_cast<Tags::SwfSpriteCharacter>(character);
            if (sprite && sprite->IsPending()) parseAheadList.push_back(std::move(sprite));
        }
        std::sort(parseAheadList.begin(), parseAheadList.end(),
                  [](const auto& a, const auto& b) { return a->Id < b->Id; });
        parseAheadBudget = constrainedMemory ? 2'097'152 : 4'194'304;
        parseAheadStart = now();
    }
    if (parseAheadNext >= parseAheadList.size()) return;
    if (ParseCostEstimate() <= 0) SetParseCostEstimate(kDefaultParseCost);
    std::int64_t t = now();
    bool allDoneSoFar = true;
    for (std::size_t i = parseAheadNext; i < parseAheadList.size() && parseAheadBudget > 0; ++i) {
        if (deadline - t < 100'000) return;
        const std::shared_ptr<Tags::SwfSpriteCharacter>& sprite = parseAheadList[i];
        const std::int64_t c = sprite->PendingTagBytes();
        const std::int64_t estimate = ParseCostEstimate();
        // Bodies are below 2 GiB and the estimate is bounded: no overflow here.
        const bool small = c > 0 && c * estimate < 10'240'000'000LL;
        if (small) {
            std::int64_t predicted = c * estimate / 1024;
            if (predicted < 2) predicted = 1;
            if (t + predicted > deadline) {
                allDoneSoFar = false;
                continue;
            }
            try {
                sprite->EnsureParsed();
            } catch (...) {
                // A broken body is the on-demand parse's to report.
            }
            const std::int64_t t2 = now();
            parseAheadBudget -= c;
            parseAheadBytes += c;
            ++parseAheadCount;
            if (c >= 4096) {
                std::int64_t measured = std::max<std::int64_t>(((t2 - t) * 1024) / c, 1);
                measured = std::min(measured, 4 * estimate);
                const std::int64_t next =
                    measured > estimate ? (estimate + measured) / 2 : (3 * estimate + measured) / 4;
                SetParseCostEstimate(std::clamp<std::int64_t>(next, 1, kMaxParseCost));
            }
            t = t2;
        }
        if (allDoneSoFar) parseAheadNext = i + 1;
    }
    if (parseAheadNext < parseAheadList.size() && parseAheadBudget > 0) return;
    if (LoadTimingEnabled())
        Log::Info("[Veltrane load] sprite parse ahead done: %d of %d sprites, %lld KB of tags, %.1f s", parseAheadCount,
                  static_cast<int>(parseAheadList.size()), static_cast<long long>(parseAheadBytes / 1024),
                  static_cast<double>(now() - parseAheadStart) / 1e9);
    parseAheadNext = 0;
    parseAheadList.clear();
    parseAheadList.shrink_to_fit();
}

}  // namespace Veltrane::Core
