// One loaded SWF inside a runtime: the main movie, an imported library or a
// loaded movie. Holds the movie, its URL, its import redirections (local id
// to the library context and the id there) and its per-movie caches.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Dictionary.h"
#include "base/GcObject.h"
#include "base/HashSet.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Tags {
class SwfFontCharacter;
struct SwfPlaceCommand;
}  // namespace Veltrane::Tags

namespace Veltrane::Core {

class SwfDiagnostics;
class SwfRuntime;

// A font found for a text run and the movie index of the movie that defines it (-1 for none).
struct SwfFontResult {
    std::shared_ptr<Tags::SwfFontCharacter> font;
    std::int32_t movieIndex = -1;
};

class SwfMovieContext : public GcObject {
public:
    struct ImportRedirect {
        SwfMovieContext* library = nullptr;
        std::uint16_t id = 0;
    };

    SwfMovieContext(SwfRuntime* runtime, std::shared_ptr<Tags::SwfMovie> movie, std::int32_t movieId,
                    std::int32_t quality, std::shared_ptr<SwfDiagnostics> diagnostics);
    ~SwfMovieContext() override;

    void Trace(GcTracer& tracer) override;

    // Raised whenever any context marks or redirects a character id; font caches compare against it.
    static std::uint64_t ReplacementEpoch() noexcept { return replacementEpoch_.load(std::memory_order_relaxed); }

    void DeclareSymbolName(std::uint16_t id, const std::u16string& name);
    void ClearImportRedirect(std::uint16_t id);
    void SetImportRedirect(std::uint16_t id, SwfMovieContext* library, std::uint16_t libraryId,
                           const std::u16string& name);
    const ImportRedirect* FindImportRedirect(std::uint16_t id) const { return importRedirects.Find(id); }
    bool IsDeclaredImport(std::uint16_t id) const { return declaredImportIds.Contains(id); }

    // The character an id names for this movie, following imports.
    bool TryResolveCharacter(std::uint16_t id, SwfMovieContext*& owner, std::shared_ptr<Tags::SwfCharacter>& character);
    // Timeline placement through this movie (the movie clip host's factory).
    Display::DisplayObject* InstantiateCharacter(std::uint16_t id, Display::MovieClip* parent,
                                                 const std::shared_ptr<Tags::SwfPlaceCommand>& place);
    // A clip of this movie reports the root frame it reached (init-action timing).
    void NoteRootFrame(std::int32_t frameIndex);

    SwfRuntime* runtime;
    std::shared_ptr<Tags::SwfMovie> movie;
    std::int32_t movieId;
    std::int32_t quality;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::u16string url;
    std::u16string baseUrl;
    std::u16string sourceName;
    bool trustLocal = false;
    Display::MovieClip* root = nullptr;
    // Highest root frame index reported; characters defined later are not placed yet.
    std::int32_t highestRootFrame = 0;
    // Ids waiting for an import that has not arrived.
    HashSet<std::uint16_t> replacedIds;

    // Font lookups by (name, bold, italic), valid for one replacement epoch and character count.
    Dictionary<Tags::SwfFontKey, SwfFontResult> fontCache;
    std::uint64_t fontCacheEpoch = 0;
    std::int32_t fontCacheCharacterCount = -1;

private:
    static inline std::atomic<std::uint64_t> replacementEpoch_{0};

    Dictionary<std::uint16_t, ImportRedirect> importRedirects;
    HashSet<std::uint16_t> declaredImportIds;
    Dictionary<std::u16string, std::uint16_t> symbolNames;
};

}  // namespace Veltrane::Core
