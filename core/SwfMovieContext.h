// One loaded SWF inside a runtime: the main movie, an imported library or a
// loaded movie. Holds the movie, its URL, its import redirections (local id
// to the library context and the id there) and its per-movie caches.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Dictionary.h"
#include "base/GcObject.h"
#include "base/HashSet.h"
#include "core/SwfMovieLookupTables.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Display {
class DisplayObject;
class IMovieClipHost;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Rendering {
class SwfMeshCache;
class SwfTextureCache;
}  // namespace Veltrane::Rendering

namespace Veltrane::Tags {
class SwfFontCharacter;
class SwfSpriteCharacter;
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

    // Empties the mesh and texture caches (meshes first: they draw from the
    // textures). Called while the graphics context surely lives, so GPU
    // objects are not left for the collector to free at some unknown time.
    void DisposeCaches();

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
    // A new stage quality (0 low .. 3 best; more counts as high for meshes):
    // the kept meshes are of the old one.
    void SetQuality(std::int32_t level);

    // Idle work: parses deferred sprite bodies, smallest id first, while the
    // predicted parse ends before |deadline| (steady-clock nanoseconds, read
    // through |now|). Stops for good after the byte budget or the last sprite.
    void ParseSpritesAhead(std::int64_t deadline, const std::function<std::int64_t()>& now);
    // Nanoseconds per KiB of tags, shared by every movie of the process.
    static std::int64_t ParseCostEstimate() { return parseCostEstimate_.load(std::memory_order_relaxed); }
    static void SetParseCostEstimate(std::int64_t value) { parseCostEstimate_.store(value, std::memory_order_relaxed); }
    static constexpr std::int64_t kDefaultParseCost = 20480;
    // The estimate never rises past this: one preempted parse must not stop
    // parse-ahead for every later movie.
    static constexpr std::int64_t kMaxParseCost = 16 * kDefaultParseCost;
    static inline bool constrainedMemory = false;

    std::vector<std::shared_ptr<Tags::SwfSpriteCharacter>> parseAheadList;
    std::size_t parseAheadNext = 0;
    bool parseAheadBuilt = false;
    std::int64_t parseAheadBudget = 0;
    std::int64_t parseAheadStart = 0;
    std::int64_t parseAheadBytes = 0;
    std::int32_t parseAheadCount = 0;

    SwfRuntime* runtime;
    // What this movie's clips ask of the runtime (placing, clip events).
    std::unique_ptr<Display::IMovieClipHost> clipHost;
    std::shared_ptr<Tags::SwfMovie> movie;
    std::int32_t movieId;
    std::int32_t quality;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    // The movie's bitmap textures, made with the context (null without a movie);
    // bitmaps imported from another movie come from that movie's cache.
    std::unique_ptr<Rendering::SwfTextureCache> textureCache;
    // The movie's shape meshes, drawing bitmap fills and gradient ramps from
    // textureCache (null without a movie).
    std::unique_ptr<Rendering::SwfMeshCache> meshCache;
    // Character-id tables in front of the dictionary and the caches above.
    // The sound table comes with the audio manager.
    SpriteDefinitionTable spriteDefinitions;
    MovieBitmapTable bitmapTable;
    MovieShapeTable shapeTable;
    std::u16string url;
    std::u16string baseUrl;
    std::u16string sourceName;
    bool trustLocal = false;
    Display::MovieClip* root = nullptr;
    // Highest root frame index reported; characters defined later are not placed yet.
    std::int32_t highestRootFrame = 0;
    // Ids waiting for an import that has not arrived.
    HashSet<std::uint16_t> replacedIds;
    // DoInitAction blocks that ran here, and the sprites they ran for: each
    // runs once per movie, and only the first block of a sprite does.
    HashSet<const void*> ranInitBlocks;
    HashSet<std::uint16_t> ranInitSprites;

    // Font lookups by (name, bold, italic), valid for one replacement epoch and character count.
    Dictionary<Tags::SwfFontKey, SwfFontResult> fontCache;
    std::uint64_t fontCacheEpoch = 0;
    std::int32_t fontCacheCharacterCount = -1;

private:
    static inline std::atomic<std::uint64_t> replacementEpoch_{0};
    static inline std::atomic<std::int64_t> parseCostEstimate_{0};

    Dictionary<std::uint16_t, ImportRedirect> importRedirects;
    HashSet<std::uint16_t> declaredImportIds;
    Dictionary<std::u16string, std::uint16_t> symbolNames;
};

}  // namespace Veltrane::Core
