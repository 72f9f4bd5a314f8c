// Per-movie cache of shape meshes: one mesh table per quality level (two kept
// at most), failed builds remembered per level, morph ratios and scaled
// variants under keys of their own, and the work that prepares shapes before
// they are needed: a background thread (or between-frames steps) over the
// movie's larger shapes in a learned order, prefetch batches and
// asynchronous requests on a bounded pool.
//
// Meshes are built and released on the main thread only. Threads that
// prepare shapes touch only shared records (entries, jobs), each of which
// always reaches a final state, so the main thread never waits for ever.
// Morph and scaled variants are bounded in memory per table: the oldest are
// dropped past the bound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rendering/meshes/SwfMeshBuilder.h"

namespace Veltrane::Core {
class SwfDiagnostics;
}
namespace Veltrane::Tags {
class SwfMovie;
class SwfShapeCharacter;
class SwfMorphShapeCharacter;
}  // namespace Veltrane::Tags

namespace Veltrane::Rendering {

class ShapeJobPool;

class SwfMeshCache {
public:
    struct QualityCache {
        std::unordered_map<std::uint64_t, std::shared_ptr<ShapeMesh>> meshes;
        std::unordered_set<std::uint64_t> failed;
        std::int64_t lastUse = 0;
        // Morph ratios and scaled variants, oldest first, with their bytes.
        std::deque<std::pair<std::uint64_t, std::int64_t>> variants;
        std::int64_t variantBytes = 0;
        void Release();
    };

    struct AheadShared {
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        std::atomic<float> tolerance{2.0f};
        std::mutex mutex;
        std::condition_variable ended;
    };

    enum class AheadState : std::int32_t { Queued = 0, Preparing = 1, Ready = 2, Claimed = 3 };

    struct AheadEntry {
        std::shared_ptr<Tags::SwfShapeCharacter> character;
        std::atomic<std::int32_t> state{0};
        bool leftToFrame = false;
        std::shared_ptr<SwfMeshBuilder::PreparedShape> prepared;
        std::int64_t edgeBytes = 0;
        std::int64_t preparedBytes = 0;
        std::mutex mutex;
        std::condition_variable ready;
        ~AheadEntry();
    };

    struct AsyncShapeJob {
        std::shared_ptr<Tags::SwfShapeData> shape;
        float tolerance = 1;
        std::mutex mutex;
        std::condition_variable done;
        std::atomic<std::int32_t> state{0};  // 0 new, 1 running, 2 done
        std::shared_ptr<SwfMeshBuilder::PreparedShape> result;
    };

    // What a script-drawn shape object shows: its drawing (null when nothing
    // was drawn), the version every change raises, and an optional refresh
    // of shader paints run before each use.
    struct ScriptDrawing {
        std::shared_ptr<Tags::SwfShapeData> drawing;
        std::int32_t version = 0;
        std::function<void()> refreshPaint;
    };

    struct DynamicEntry {
        std::int32_t x = 0, y = 0, skew = 0;
        bool forceNonZero = false;
        std::int32_t version = 0;
        std::uint64_t lastUse = 0;
        std::shared_ptr<ShapeMesh> mesh;
        ~DynamicEntry();  // hands the mesh to the release queue
    };

    using BitmapSource = SwfMeshBuilder::BitmapProvider;
    using GradientRampSource = SwfMeshBuilder::GradientRampProvider;

    // Bytes of morph and scaled variants one table keeps before it drops the
    // oldest: a morph can ask for 65,536 ratios and scaled keys multiply.
    static constexpr std::int64_t VariantByteLimit = 64ll << 20;
    // Failed keys kept per table; past this the set starts over.
    static constexpr std::size_t FailedKeyLimit = 65536;
    // Distinct build-failure warnings per cache: one broken movie must not
    // fill the diagnostics with its own keys.
    static constexpr std::int32_t BuildFailureReportLimit = 32;
    // Jobs kept for asynchronous requests, and the threads that serve them.
    static constexpr std::size_t AsyncJobLimit = 16;
    static constexpr std::size_t AsyncThreadLimit = 2;
    // A waiting build gives up on a preparation after this long and builds
    // the shape itself.
    static constexpr std::chrono::milliseconds PreparedWaitLimit{10000};
    // The cache waits this long for its threads at the end.
    static constexpr std::chrono::milliseconds ThreadJoinLimit{2000};

    SwfMeshCache(std::shared_ptr<Tags::SwfMovie> movie, std::shared_ptr<Core::SwfDiagnostics> diagnostics,
                 std::int32_t quality);
    ~SwfMeshCache();
    SwfMeshCache(const SwfMeshCache&) = delete;
    SwfMeshCache& operator=(const SwfMeshCache&) = delete;

    // Texture lookups for bitmap fills and gradient ramps (the movie's
    // texture cache); either may be empty.
    void SetTextureSources(BitmapSource bitmaps, GradientRampSource ramps);
    // Whether the texture cache already holds a bitmap (a lookup that makes
    // nothing). When set, meshes built between frames wait until their
    // bitmap fills' textures are there.
    void SetBitmapKnownCheck(std::function<bool(std::uint16_t)> known) { bitmapKnown_ = std::move(known); }

    void SetQuality(std::int32_t level);
    std::int32_t Quality() const { return level_; }
    float Tolerance() const { return tolerance_; }
    std::shared_ptr<ShapeMesh> GetShapeMesh(const std::shared_ptr<Tags::SwfShapeCharacter>& character);
    std::shared_ptr<ShapeMesh> BuildDefinitionMesh(const std::shared_ptr<Tags::SwfShapeData>& shape, std::uint64_t key);
    std::shared_ptr<ShapeMesh> BuildMorphMesh(const std::shared_ptr<Tags::SwfMorphShapeCharacter>& morph,
                                              std::uint16_t ratio);
    bool HasMorphMesh(const std::shared_ptr<Tags::SwfMorphShapeCharacter>& morph, std::uint16_t ratio);
    std::shared_ptr<ShapeMesh> GetScaledShapeMesh(const std::shared_ptr<Tags::SwfShapeData>& shape, std::uint16_t id,
                                                  std::int32_t x, std::int32_t y, std::int32_t skew);
    bool TryGetCached(std::uint64_t key, std::shared_ptr<ShapeMesh>& mesh) const;
    std::shared_ptr<ShapeMesh> GetOrBuild(std::uint64_t key, const std::function<std::shared_ptr<ShapeMesh>()>& build);
    SwfMeshBuilder::BitmapProvider BitmapProvider();
    SwfMeshBuilder::GradientRampProvider GradientRampProvider();

    static std::uint64_t ShapeKey(std::uint16_t id) { return static_cast<std::uint64_t>(id) << 32; }
    static std::uint64_t MorphKey(std::uint16_t id, std::uint16_t ratio);
    static std::uint64_t ScaledKey(std::uint16_t id, std::int32_t x, std::int32_t y, std::int32_t skew);
    // Tolerance of a quality level; other levels act as level 2.
    static float ToleranceOf(std::int32_t level);

    // Meshes of dropped dynamic entries wait here for the main thread.
    static void QueueRelease(std::shared_ptr<ShapeMesh> mesh);
    static void DrainReleasedMeshes();
    void Dispose();

    // Morph shapes at a ratio (clamped to 0..1; NaN counts as 0).
    static std::shared_ptr<Tags::SwfShapeData> InterpolateMorph(const Tags::SwfMorphShapeCharacter& morph, float t);
    static std::shared_ptr<Tags::SwfFillStyle> InterpolateFillStyle(const Tags::SwfFillStyle& start,
                                                                    const Tags::SwfFillStyle& end, float t);

    // Meshes of script-drawn shapes, one entry per owner object. The owner's
    // layer drops the entry (ForgetDynamicMesh) when the object dies; its mesh
    // is then released at the next drain on the main thread.
    std::shared_ptr<ShapeMesh> GetDynamicMesh(const void* owner, const ScriptDrawing& drawing, std::int32_t x,
                                              std::int32_t y, std::int32_t skew, bool forceNonZeroForMasks);
    void ForgetDynamicMesh(const void* owner);
    std::size_t DynamicMeshCount() const { return dynamic_.size(); }
    // Entries of owners that died without telling the cache would pile up:
    // past this many the least recently used half goes (a live owner's mesh
    // is only rebuilt on its next draw).
    static constexpr std::size_t kMaxDynamicMeshes = 4096;
    static bool IsMeshUsable(const ShapeMesh* mesh);

    // Learned shape order.
    std::string LearnedOrderPath() const;
    void LoadLearnedOrder();
    void RecordFirstUse(const std::shared_ptr<Tags::SwfShapeCharacter>& character);
    void SaveLearnedOrder();
    const std::vector<std::uint16_t>& LearnedOrder() const { return learnedOrder_; }

    // Preparation ahead of use.
    void StartShapeAhead();
    void RunBetweenFrames(std::chrono::steady_clock::time_point deadline, bool allowSlice);
    std::shared_ptr<SwfMeshBuilder::PreparedShape> TakeAheadPrepared(std::uint16_t id);
    void CancelAhead();
    bool IsAheadRunning() const { return aheadThread_.joinable(); }
    std::int64_t BuiltAheadBytes() const { return builtAheadBytes_; }
    // Ids of the shapes the ahead work goes through, in its order.
    std::vector<std::uint16_t> AheadOrder() const;
    std::size_t AheadCount() const { return aheadMap_.size(); }
    // Bytes of prepared shapes held by ahead entries, over all caches.
    static std::int64_t PreparedBytes();

    // Prefetch and asynchronous requests.
    bool NeedsPreparation(std::uint16_t id) const;
    bool PrefetchShape(const std::shared_ptr<Tags::SwfShapeCharacter>& character);
    static bool ScaleKeysFromMatrix(const Tags::SwfShapeData* shape, const float* matrix, std::int32_t& x,
                                    std::int32_t& y, std::int32_t& skew);
    bool RequestScaledShape(const std::shared_ptr<Tags::SwfShapeData>& shape, std::int32_t x, std::int32_t y,
                            std::int32_t skew);
    void FlushPrefetch();
    void RequestAsyncShape(const std::shared_ptr<Tags::SwfShapeCharacter>& character);
    std::shared_ptr<SwfMeshBuilder::PreparedShape> TakePrepared(std::uint16_t id);
    bool IsAheadPending(std::uint16_t id);
    std::size_t AsyncJobCount() const { return asyncJobs_.size(); }
    bool HasAsyncJob(std::uint16_t id) const { return asyncJobs_.count(id) != 0; }
    static void RunAsyncShapeJob(const std::shared_ptr<AsyncShapeJob>& job);

private:
    void EvictOldestQualityCache();
    void ReleaseAllQualityCaches();
    std::shared_ptr<ShapeMesh> BuildShapeMesh(const std::shared_ptr<Tags::SwfShapeCharacter>& character,
                                              std::uint64_t key);
    void RememberVariant(std::uint64_t key, const std::shared_ptr<ShapeMesh>& mesh);
    void ReportBuildFailure(std::uint64_t key, const std::exception* error);
    static std::int64_t PrepareAheadEntry(AheadEntry& entry, float tolerance);
    static void RunAheadThread(std::vector<std::shared_ptr<AheadEntry>> list, std::shared_ptr<AheadShared> shared,
                               std::int64_t budget);
    void PrepareAheadBetweenFrames(std::chrono::steady_clock::time_point deadline, bool allowSlice);
    bool StepPiecewisePreparation(std::chrono::steady_clock::time_point deadline, bool allowSlice, bool first);
    void FinishPiecewisePreparation();
    void BuildAheadMeshesBetweenFrames(std::chrono::steady_clock::time_point deadline);
    void JoinAheadThread();

    std::shared_ptr<Tags::SwfMovie> movie_;
    std::shared_ptr<Core::SwfDiagnostics> diagnostics_;
    BitmapSource bitmaps_;
    GradientRampSource ramps_;
    std::vector<std::pair<std::int32_t, std::shared_ptr<QualityCache>>> tables_;  // in insertion order
    std::shared_ptr<QualityCache> current_;
    std::int32_t level_ = 2;
    bool levelSet_ = false;
    std::int64_t useCounter_ = 0;
    float tolerance_ = 2;
    std::int32_t buildFailuresReported_ = 0;
    bool buildingBetweenFrames_ = false;

    std::string orderPath_;
    std::vector<std::uint16_t> learnedOrder_;
    std::unordered_set<std::uint16_t> seen_;
    std::size_t persistedCount_ = 0;
    std::chrono::steady_clock::time_point lastSave_{};

    std::unordered_map<std::uint16_t, std::shared_ptr<AheadEntry>> aheadMap_;
    std::shared_ptr<AheadShared> aheadShared_;
    std::thread aheadThread_;
    std::vector<std::shared_ptr<AheadEntry>> betweenQueue_;
    std::size_t betweenNext_ = 0;
    std::int64_t betweenHeld_ = 0;
    std::int64_t betweenBudget_ = 0;
    // The medium shape being prepared in steps between frames.
    struct SteppedPreparation {
        std::shared_ptr<AheadEntry> entry;
        std::unique_ptr<SwfMeshBuilder::PrepareJob> job;
        std::chrono::steady_clock::time_point lastStep;
        std::int64_t totalNanos = 0;
    };
    std::unique_ptr<SteppedPreparation> stepped_;
    // Stepped preparations that made no step for 2 s; their frame finishes them.
    std::unordered_map<std::uint16_t, std::unique_ptr<SteppedPreparation>> parked_;
    std::vector<std::shared_ptr<AheadEntry>> deferred_;
    bool secondPass_ = false;
    bool betweenStarted_ = false;
    std::chrono::steady_clock::time_point betweenStart_{};
    std::int32_t preparedCount_ = 0;
    std::int32_t leftCount_ = 0;
    std::int64_t edgesLeft_ = 0;
    std::int32_t builtCount_ = 0;
    std::int64_t pendingSize_ = 0;
    std::function<bool(std::uint16_t)> bitmapKnown_;
    bool BitmapsReady(const Tags::SwfShapeData& shape) const;
    void FinishParkedPreparation(const std::shared_ptr<AheadEntry>& entry);
    // Meshes built between frames from prepared shapes, in preparation order.
    std::vector<std::shared_ptr<AheadEntry>> buildList_;
    std::size_t buildNext_ = 0;
    std::int64_t builtAheadBytes_ = 0;

    std::vector<std::shared_ptr<Tags::SwfShapeCharacter>> shapeRequests_;
    struct ScaledRequest {
        std::shared_ptr<Tags::SwfShapeData> shape;
        std::uint64_t key;
        float tolerance;
    };
    std::vector<ScaledRequest> scaledRequests_;
    std::unordered_map<std::uint16_t, std::shared_ptr<SwfMeshBuilder::PreparedShape>> prefetched_;
    std::unordered_map<std::uint64_t, std::shared_ptr<SwfMeshBuilder::PreparedShape>> prefetchedScaled_;
    std::unordered_map<std::uint16_t, std::shared_ptr<AsyncShapeJob>> asyncJobs_;
    std::deque<std::uint16_t> asyncOrder_;
    std::unique_ptr<ShapeJobPool> asyncPool_;
    std::unordered_map<const void*, std::shared_ptr<DynamicEntry>> dynamic_;
    std::uint64_t dynamicClock_ = 0;
    void TrimDynamicMeshes(const void* keep);
};

// Fingerprint of a movie's bytes that names its learned shape-order file.
std::uint64_t MovieContentFingerprint(const std::uint8_t* data, std::size_t size);

}  // namespace Veltrane::Rendering
