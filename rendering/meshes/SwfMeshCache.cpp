#include "rendering/meshes/SwfMeshCache.h"

#include <algorithm>
#include <vector>
#include <cinttypes>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Exception.h"
#include "base/LoadTiming.h"
#include "base/SwfDiagnostics.h"
#include "gfx/Mesh.h"
#include "platform/Log.h"
#include "rendering/meshes/ShapeJobPool.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfMovie.h"
#include "tags/SwfShapeCharacter.h"

namespace Veltrane::Rendering {

namespace {

// Shapes with fewer edges are cheap enough to build when first drawn.
constexpr std::int32_t AheadMinEdges = 16;
constexpr std::int32_t AsyncMinEdges = 64;
constexpr std::size_t LearnedOrderLimit = 4096;
constexpr const char* LearnedOrderHeader = "veltrane shape order 1";
constexpr std::int64_t AheadBudget = 12582912;
constexpr std::int64_t EdgeBytes = 48;
// Ahead preparation between frames: per-edge time estimate and the limits of
// what one idle step takes on.
constexpr std::int64_t InitialNanosPerEdge = 2500;
constexpr std::int64_t SmallPreparationNanos = 10000000;
constexpr std::int64_t MediumPreparationNanos = 160000000;
constexpr std::int64_t DeadlineMarginNanos = 100000;

std::atomic<std::int64_t> g_preparedBytes{0};
std::atomic<std::int64_t> g_nanosPerEdge{InitialNanosPerEdge};
// Building a prepared mesh: nanoseconds per KB of prepared data.
constexpr std::int64_t InitialNanosPerKB = 4000;
std::atomic<std::int64_t> g_nanosPerKB{InitialNanosPerKB};
// A prepared mesh estimated above this (per-KB estimate times bytes, about
// 13.3 ms) is left to its frame.
constexpr std::int64_t MaxBuildEstimate = 13653334015;

bool EnvironmentIs(const char* name, const char* value) {
    const char* set = std::getenv(name);
    return set != nullptr && std::string(set) == value;
}

bool ShapeAheadDisabled() {
    static const bool disabled = EnvironmentIs("VELTRANE_SHAPE_AHEAD", "0");
    return disabled;
}

bool AsyncShapesEnabled() {
    static const bool enabled = EnvironmentIs("VELTRANE_ASYNC_SHAPES", "1");
    return enabled;
}

bool PrefetchLogEnabled() {
    static const bool enabled = EnvironmentIs("VELTRANE_PREFETCH_LOG", "1");
    return enabled;
}

bool LoadTimingEnabled() { return Core::LoadTimingEnabled(); }

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::mutex& ReleaseMutex() {
    static std::mutex mutex;
    return mutex;
}

std::deque<std::shared_ptr<ShapeMesh>>& ReleaseQueue() {
    // Never destroyed: it holds meshes, whose destructors must not run at exit
    // after the driver is gone.
    static auto& queue = *new std::deque<std::shared_ptr<ShapeMesh>>;
    return queue;
}

std::int64_t MeshBytes(const ShapeMesh& mesh) {
    if (!mesh.mesh) return 0;
    std::int64_t bytes = static_cast<std::int64_t>(mesh.mesh->GetVertexCount()) * 24;
    for (std::int32_t s = 0; s < mesh.mesh->GetSubMeshCount(); ++s)
        bytes += static_cast<std::int64_t>(mesh.mesh->GetSubMesh(s).indices.size()) * 4;
    return bytes + 256;
}

bool IsVariantKey(std::uint64_t key) { return (key & 0x30000u) != 0 && (key >> 61) == 0; }

float Lerp(float a, float b, float t) { return (b - a) * t + a; }

std::uint32_t LerpColor(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float value = Lerp(static_cast<float>((a >> shift) & 0xFF), static_cast<float>((b >> shift) & 0xFF), t);
        value = std::clamp(value, 0.0f, 255.0f);  // t is clamped, this only guards rounding
        out |= (static_cast<std::uint32_t>(value) & 0xFFu) << shift;
    }
    return out;
}

float ClampRatio(float t) {
    if (std::isnan(t)) return 0;  // a plain clamp would let NaN through to the integer casts
    return std::clamp(t, 0.0f, 1.0f);
}

std::int32_t RoundToInt(float value, std::int32_t low, std::int32_t high) {
    float rounded = std::nearbyint(value);
    if (!(rounded >= static_cast<float>(low))) return low;
    if (!(rounded <= static_cast<float>(high))) return high;
    return static_cast<std::int32_t>(rounded);
}

std::string CacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && *xdg != 0) return std::string(xdg) + "/Veltrane";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != 0) return std::string(home) + "/.cache/Veltrane";
    return {};
}

}  // namespace

std::uint64_t MovieContentFingerprint(const std::uint8_t* data, std::size_t n) {
    if (data == nullptr || n == 0) return 0;
    std::uint64_t hash = 0x14650fb0739d0383ull;
    auto mix = [&hash](const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            hash ^= bytes[i];
            hash *= 0x100000001b3ull;
        }
    };
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i));
    mix(length, 8);
    mix(data, std::min<std::size_t>(n, 65536));
    const std::size_t step = n / 64;
    for (std::size_t k = 1; k <= 63 && k * step < n; ++k) mix(data + k * step, std::min(k * step + 1024, n) - k * step);
    std::size_t tail = std::min<std::size_t>(n, 65536);
    mix(data + n - tail, tail);
    return hash;
}

void SwfMeshCache::QualityCache::Release() {
    for (auto& [key, mesh] : meshes) mesh->Release();
    meshes.clear();
    failed.clear();
    variants.clear();
    variantBytes = 0;
}

SwfMeshCache::AheadEntry::~AheadEntry() { g_preparedBytes -= preparedBytes; }

SwfMeshCache::DynamicEntry::~DynamicEntry() { QueueRelease(std::move(mesh)); }

bool SwfMeshCache::IsMeshUsable(const ShapeMesh* mesh) {
    if (mesh == nullptr || !mesh->mesh || mesh->paints.empty()) return false;
    if (mesh->mesh->GetSubMeshCount() != static_cast<std::int32_t>(mesh->paints.size())) return false;
    return mesh->mesh->GetVertexCount() > 0;
}

void SwfMeshCache::ForgetDynamicMesh(const void* owner) { dynamic_.erase(owner); }

void SwfMeshCache::TrimDynamicMeshes(const void* keep) {
    std::vector<std::uint64_t> uses;
    uses.reserve(dynamic_.size());
    for (const auto& [owner, entry] : dynamic_) uses.push_back(entry->lastUse);
    auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const std::uint64_t cut = *middle;
    for (auto it = dynamic_.begin(); it != dynamic_.end();) {
        if (it->first != keep && it->second->lastUse < cut) {
            it = dynamic_.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<ShapeMesh> SwfMeshCache::GetDynamicMesh(const void* owner, const ScriptDrawing& drawing, std::int32_t x,
                                                        std::int32_t y, std::int32_t skew, bool forceNonZeroForMasks) {
    if (owner == nullptr || !drawing.drawing) return nullptr;
    if (drawing.refreshPaint) drawing.refreshPaint();
    DrainReleasedMeshes();
    const Tags::SwfShapeData& shape = *drawing.drawing;
    bool forceNonZero = false;
    if (forceNonZeroForMasks) {
        for (const auto& style : shape.FillStyles) {
            bool nonZero = style ? style->UsesNonZeroWinding(&shape) : shape.UsesFillWindingRule;
            if (!nonZero) {
                forceNonZero = true;
                break;
            }
        }
    }
    if (dynamic_.size() >= kMaxDynamicMeshes && dynamic_.find(owner) == dynamic_.end()) TrimDynamicMeshes(owner);
    auto& slot = dynamic_[owner];
    if (!slot) {
        slot = std::make_shared<DynamicEntry>();
    } else if (slot->version == drawing.version && slot->forceNonZero == forceNonZero && slot->x == x && slot->y == y &&
               slot->skew == skew) {
        slot->lastUse = ++dynamicClock_;
        if (!slot->mesh) return nullptr;
        if (IsMeshUsable(slot->mesh.get())) return slot->mesh;
    }
    DynamicEntry& entry = *slot;
    entry.lastUse = ++dynamicClock_;
    std::shared_ptr<ShapeMesh> old = std::move(entry.mesh);
    entry.mesh.reset();
    entry.x = x;
    entry.y = y;
    entry.skew = skew;
    entry.forceNonZero = forceNonZero;
    const float sx = std::exp2(static_cast<float>(x) / 2);
    const float sy = std::exp2(static_cast<float>(y) / 2);
    float tolerance = tolerance_;
    if (x != 0 || y != 0) tolerance = std::max(0.25f, tolerance / std::max({1.0f, sx, sy}));
    std::shared_ptr<ShapeMesh> result;
    try {
        result = SwfMeshBuilder::Build(drawing.drawing, BitmapProvider(), GradientRampProvider(), old, true, tolerance,
                                       sx, sy, skew == 64 ? NAN : static_cast<float>(skew) / 8, diagnostics_.get(),
                                       forceNonZero);
    } catch (const std::exception& error) {
        if (diagnostics_)
            diagnostics_->Warn(Core::SwfDiagnosticCategories::Rendering,
                               std::string("Script-drawn shape failed to build: ") + Exception::TypeNameOf(error) +
                                   ": " + error.what() + " at ");
        result.reset();
    }
    if (!result && old) old->Release();
    entry.version = drawing.version;
    entry.mesh = result;
    return result;
}

SwfMeshCache::SwfMeshCache(std::shared_ptr<Tags::SwfMovie> movie, std::shared_ptr<Core::SwfDiagnostics> diagnostics,
                           std::int32_t quality)
    : movie_(std::move(movie)), diagnostics_(std::move(diagnostics)), aheadShared_(std::make_shared<AheadShared>()) {
    SetQuality(quality);
}

SwfMeshCache::~SwfMeshCache() {
    try {
        SaveLearnedOrder();
    } catch (...) {}
    CancelAhead();
    JoinAheadThread();
    if (asyncPool_) asyncPool_->Shutdown(ThreadJoinLimit);
}

void SwfMeshCache::SetTextureSources(BitmapSource bitmaps, GradientRampSource ramps) {
    bitmaps_ = std::move(bitmaps);
    ramps_ = std::move(ramps);
}

float SwfMeshCache::ToleranceOf(std::int32_t level) {
    switch (level) {
    case 0: return 30;
    case 1: return 10;
    case 3: return 1;
    default: return 2;
    }
}

std::uint64_t SwfMeshCache::MorphKey(std::uint16_t id, std::uint16_t ratio) { return ShapeKey(id) + 0x20000u + ratio; }

std::uint64_t SwfMeshCache::ScaledKey(std::uint16_t id, std::int32_t x, std::int32_t y, std::int32_t skew) {
    return ShapeKey(id) + (static_cast<std::uint64_t>(skew + 16) << 17) + 0x10000u +
           (static_cast<std::uint64_t>(x + 64) << 8) + static_cast<std::uint64_t>(y + 64);
}

void SwfMeshCache::SetQuality(std::int32_t level) {
    if (level < 0 || level > 3) level = 2;
    const float tolerance = ToleranceOf(level);
    if (levelSet_ && level == level_) return;
    tolerance_ = tolerance;
    aheadShared_->tolerance.exchange(tolerance);
    prefetched_.clear();
    prefetchedScaled_.clear();
    asyncJobs_.clear();
    asyncOrder_.clear();
    dynamic_.clear();
    DrainReleasedMeshes();
    std::shared_ptr<QualityCache> table;
    for (auto& [stored, cache] : tables_) {
        if (stored == level) table = cache;
    }
    if (!table) {
        if (tables_.size() >= 2) EvictOldestQualityCache();
        table = std::make_shared<QualityCache>();
        tables_.emplace_back(level, table);
    }
    level_ = level;
    levelSet_ = true;
    current_ = table;
    table->lastUse = ++useCounter_;
}

void SwfMeshCache::EvictOldestQualityCache() {
    if (tables_.empty()) return;
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < tables_.size(); ++i) {
        if (tables_[i].second->lastUse < tables_[oldest].second->lastUse) oldest = i;
    }
    tables_[oldest].second->Release();
    tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(oldest));
}

void SwfMeshCache::ReleaseAllQualityCaches() {
    for (auto& [level, table] : tables_) table->Release();
    tables_.clear();
    current_.reset();
}

bool SwfMeshCache::TryGetCached(std::uint64_t key, std::shared_ptr<ShapeMesh>& mesh) const {
    mesh.reset();
    if (!current_) return true;  // disposed: nothing to draw
    auto found = current_->meshes.find(key);
    if (found != current_->meshes.end()) {
        mesh = found->second;
        return true;
    }
    return current_->failed.count(key) != 0;
}

void SwfMeshCache::ReportBuildFailure(std::uint64_t key, const std::exception* error) {
    if (!diagnostics_ || error == nullptr || buildFailuresReported_ >= BuildFailureReportLimit) return;
    ++buildFailuresReported_;
    diagnostics_->Warn(Core::SwfDiagnosticCategories::Rendering,
                       "Mesh build failed for key " + std::to_string(static_cast<std::int64_t>(key)) + ": " +
                           Exception::TypeNameOf(*error) + ": " + error->what());
}

void SwfMeshCache::RememberVariant(std::uint64_t key, const std::shared_ptr<ShapeMesh>& mesh) {
    if (!IsVariantKey(key) || !current_) return;
    std::int64_t bytes = MeshBytes(*mesh);
    current_->variants.emplace_back(key, bytes);
    current_->variantBytes += bytes;
    while (current_->variantBytes > VariantByteLimit && current_->variants.size() > 1) {
        auto [oldKey, oldBytes] = current_->variants.front();
        current_->variants.pop_front();
        current_->variantBytes -= oldBytes;
        auto found = current_->meshes.find(oldKey);
        if (found != current_->meshes.end()) {
            QueueRelease(found->second);
            current_->meshes.erase(found);
        }
    }
}

std::shared_ptr<ShapeMesh> SwfMeshCache::GetOrBuild(std::uint64_t key,
                                                    const std::function<std::shared_ptr<ShapeMesh>()>& build) {
    std::shared_ptr<ShapeMesh> mesh;
    if (TryGetCached(key, mesh)) return mesh;
    const bool log = PrefetchLogEnabled();
    const auto start = log ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    try {
        mesh = build();
        if (log) {
            const double ms = MillisecondsSince(start);
            if (ms >= 2.0) {
                char line[96];
                std::snprintf(line, sizeof line, "[Veltrane build] %lld@%llX: %.1f ms",
                              static_cast<long long>(key >> 32), static_cast<unsigned long long>(key & 0xFFFFFFFFu),
                              ms);
                Platform::WriteLog(LogLevel::Info, line);
            }
        }
    } catch (const std::exception& error) {
        ReportBuildFailure(key, &error);
        mesh.reset();
    } catch (...) {
        mesh.reset();
    }
    if (!current_) return mesh;
    if (!mesh) {
        if (current_->failed.size() >= FailedKeyLimit) current_->failed.clear();
        current_->failed.insert(key);
        return nullptr;
    }
    current_->meshes[key] = mesh;
    RememberVariant(key, mesh);
    return mesh;
}

SwfMeshBuilder::BitmapProvider SwfMeshCache::BitmapProvider() {
    return [this](std::uint16_t id) -> std::shared_ptr<Gfx::Texture2D> { return bitmaps_ ? bitmaps_(id) : nullptr; };
}

SwfMeshBuilder::GradientRampProvider SwfMeshCache::GradientRampProvider() {
    return [this](const std::shared_ptr<Tags::SwfGradient>& gradient) -> std::shared_ptr<Gfx::Texture2D> {
        return ramps_ ? ramps_(gradient) : nullptr;
    };
}

std::shared_ptr<ShapeMesh> SwfMeshCache::GetShapeMesh(const std::shared_ptr<Tags::SwfShapeCharacter>& character) {
    if (!character) return nullptr;
    const std::uint64_t key = ShapeKey(character->Id);
    try {
        if (!character->GetShapeData()) return nullptr;
    } catch (const std::exception& error) {
        // A body that does not decode is a failed mesh, not an error of the frame.
        if (current_ && !current_->failed.count(key) && !current_->meshes.count(key)) {
            ReportBuildFailure(key, &error);
            current_->failed.insert(key);
        }
        return nullptr;
    }
    std::shared_ptr<ShapeMesh> mesh;
    if (TryGetCached(key, mesh)) {
        if (mesh && mesh->heldAheadBytes != 0) {
            builtAheadBytes_ = std::max<std::int64_t>(0, builtAheadBytes_ - mesh->heldAheadBytes);
            mesh->heldAheadBytes = 0;
        }
        return mesh;
    }
    return BuildShapeMesh(character, key);
}

std::shared_ptr<ShapeMesh> SwfMeshCache::BuildShapeMesh(const std::shared_ptr<Tags::SwfShapeCharacter>& character,
                                                        std::uint64_t key) {
    const bool timing = LoadTimingEnabled();
    const auto start = timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    bool usedPrepared = false;
    auto mesh = GetOrBuild(key, [&]() {
        auto shape = character->GetShapeData();
        auto prepared = TakePrepared(character->Id);
        usedPrepared = prepared != nullptr;
        return SwfMeshBuilder::BuildPrepared(shape, BitmapProvider(), GradientRampProvider(), std::move(prepared),
                                             tolerance_);
    });
    if (!buildingBetweenFrames_ && mesh) RecordFirstUse(character);
    if (timing) {
        const double ms = MillisecondsSince(start);
        if (ms >= 1.0) {
            char queue[128] = "";
            if (!usedPrepared && !betweenQueue_.empty()) {
                std::snprintf(queue, sizeof queue, " (between-frames queue at %d of %d, %lld of %lld KB held)",
                              static_cast<int>(betweenNext_), static_cast<int>(betweenQueue_.size()),
                              static_cast<long long>(betweenHeld_ / 1024),
                              static_cast<long long>(betweenBudget_ / 1024));
            }
            Log::Info("[Veltrane load] shape %d (%d edges) built %s: %.1f ms%s%s", static_cast<int>(character->Id),
                      static_cast<int>(character->EdgeCount()),
                      buildingBetweenFrames_ ? "between frames" : "on first use", ms,
                      usedPrepared ? " (prepared ahead)" : "", queue);
        }
    }
    return mesh;
}

std::shared_ptr<ShapeMesh> SwfMeshCache::BuildDefinitionMesh(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                                             std::uint64_t key) {
    if (!shape) return nullptr;
    return GetOrBuild(key, [&]() {
        return SwfMeshBuilder::Build(shape, BitmapProvider(), GradientRampProvider(), nullptr, false, tolerance_, 1, 1,
                                     0, nullptr, false);
    });
}

std::shared_ptr<ShapeMesh> SwfMeshCache::BuildMorphMesh(const std::shared_ptr<Tags::SwfMorphShapeCharacter>& morph,
                                                        std::uint16_t ratio) {
    if (!morph || !morph->StartShape || !morph->EndShape) return nullptr;
    return GetOrBuild(MorphKey(morph->Id, ratio), [&]() {
        auto shape = InterpolateMorph(*morph, static_cast<float>(ratio) / 65535.0f);
        return SwfMeshBuilder::Build(shape, BitmapProvider(), GradientRampProvider(), nullptr, false, tolerance_, 1, 1,
                                     0, nullptr, false);
    });
}

bool SwfMeshCache::HasMorphMesh(const std::shared_ptr<Tags::SwfMorphShapeCharacter>& morph, std::uint16_t ratio) {
    if (!morph) return false;
    std::shared_ptr<ShapeMesh> mesh;
    return TryGetCached(MorphKey(morph->Id, ratio), mesh);
}

std::shared_ptr<ShapeMesh> SwfMeshCache::GetScaledShapeMesh(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                                            std::uint16_t id, std::int32_t x, std::int32_t y,
                                                            std::int32_t skew) {
    if (!shape) return nullptr;
    x = std::clamp(x, -16, 16);
    y = std::clamp(y, -16, 16);
    if (skew != 64) skew = std::clamp(skew, -7, 7);
    const std::uint64_t key = ScaledKey(id, x, y, skew);
    std::shared_ptr<ShapeMesh> mesh;
    if (TryGetCached(key, mesh)) return mesh;
    const float sx = std::exp2(static_cast<float>(x) / 2);
    const float sy = std::exp2(static_cast<float>(y) / 2);
    std::shared_ptr<SwfMeshBuilder::PreparedShape> prepared;
    auto found = prefetchedScaled_.find(key);
    if (found != prefetchedScaled_.end()) {
        prepared = std::move(found->second);
        prefetchedScaled_.erase(found);
    }
    const float tolerance = std::max(0.25f, tolerance_ / std::max({1.0f, sx, sy}));
    return GetOrBuild(key, [&]() {
        return SwfMeshBuilder::BuildScaled(shape, BitmapProvider(), GradientRampProvider(), nullptr, false, tolerance,
                                           sx, sy, skew == 64 ? NAN : static_cast<float>(skew) / 8, nullptr,
                                           std::move(prepared));
    });
}

void SwfMeshCache::QueueRelease(std::shared_ptr<ShapeMesh> mesh) {
    if (!mesh) return;
    std::lock_guard<std::mutex> lock(ReleaseMutex());
    ReleaseQueue().push_back(std::move(mesh));
}

void SwfMeshCache::DrainReleasedMeshes() {
    for (;;) {
        std::shared_ptr<ShapeMesh> mesh;
        {
            std::lock_guard<std::mutex> lock(ReleaseMutex());
            if (ReleaseQueue().empty()) return;
            mesh = std::move(ReleaseQueue().front());
            ReleaseQueue().pop_front();
        }
        mesh->Release();
    }
}

void SwfMeshCache::Dispose() {
    CancelAhead();
    prefetched_.clear();
    prefetchedScaled_.clear();
    ReleaseAllQualityCaches();
    dynamic_.clear();
    DrainReleasedMeshes();
    levelSet_ = false;
}

std::shared_ptr<Tags::SwfFillStyle> SwfMeshCache::InterpolateFillStyle(const Tags::SwfFillStyle& start,
                                                                       const Tags::SwfFillStyle& end, float t) {
    t = ClampRatio(t);
    auto style = std::make_shared<Tags::SwfFillStyle>();
    style->Type = start.Type;
    style->BitmapId = start.BitmapId;
    style->Color = LerpColor(start.Color, end.Color, t);
    for (int i = 0; i < 6; ++i) style->Matrix[i] = Lerp(start.Matrix[i], end.Matrix[i], t);
    if (start.Gradient && end.Gradient) {
        auto gradient = std::make_shared<Tags::SwfGradient>();
        gradient->SpreadMode = start.Gradient->SpreadMode;
        gradient->InterpolationMode = start.Gradient->InterpolationMode;
        gradient->FocalPoint = Lerp(start.Gradient->FocalPoint, end.Gradient->FocalPoint, t);
        std::size_t count = std::min(start.Gradient->Records.size(), end.Gradient->Records.size());
        for (std::size_t i = 0; i < count; ++i) {
            const auto& a = start.Gradient->Records[i];
            const auto& b = end.Gradient->Records[i];
            Tags::SwfGradientRecord record;
            record.Ratio = static_cast<std::uint8_t>(
                RoundToInt(Lerp(static_cast<float>(a.Ratio), static_cast<float>(b.Ratio), t), 0, 255));
            record.Color = LerpColor(a.Color, b.Color, t);
            gradient->Records.push_back(record);
        }
        style->Gradient = gradient;
    } else {
        style->Gradient = start.Gradient;
    }
    return style;
}

std::shared_ptr<Tags::SwfShapeData> SwfMeshCache::InterpolateMorph(const Tags::SwfMorphShapeCharacter& morph, float t) {
    t = ClampRatio(t);
    auto shape = std::make_shared<Tags::SwfShapeData>();
    shape->CharacterId = morph.Id;
    const Tags::SwfShapeData* start = morph.StartShape.get();
    const Tags::SwfShapeData* end = morph.EndShape.get();
    if (start == nullptr || end == nullptr) return shape;
    shape->UsesFillWindingRule = start->UsesFillWindingRule;
    const std::size_t fills = std::min(start->FillStyles.size(), end->FillStyles.size());
    for (std::size_t i = 0; i < fills; ++i) {
        const auto& a = start->FillStyles[i];
        const auto& b = end->FillStyles[i];
        shape->FillStyles.push_back(a && b ? InterpolateFillStyle(*a, *b, t) : a);
    }
    const std::size_t lines = std::min(start->LineStyles.size(), end->LineStyles.size());
    for (std::size_t i = 0; i < lines; ++i) {
        const auto& a = start->LineStyles[i];
        const auto& b = end->LineStyles[i];
        if (!a || !b) {
            shape->LineStyles.push_back(a);
            continue;
        }
        auto line = std::make_shared<Tags::SwfLineStyle>();
        line->Width = static_cast<std::uint16_t>(
            RoundToInt(Lerp(static_cast<float>(a->Width), static_cast<float>(b->Width), t), 0, 65535));
        line->Color = LerpColor(a->Color, b->Color, t);
        line->StartCap = a->StartCap;
        line->EndCap = a->EndCap;
        line->Join = a->Join;
        line->MiterLimitFactor = a->MiterLimitFactor;
        line->NoHScale = a->NoHScale;
        line->NoVScale = a->NoVScale;
        line->NoClose = a->NoClose;
        shape->LineStyles.push_back(line);
    }
    const std::size_t edges = std::min(start->Edges.size(), end->Edges.size());
    shape->Edges.reserve(edges);
    for (std::size_t i = 0; i < edges; ++i) {
        const Tags::SwfShapeEdge& a = start->Edges[i];
        const Tags::SwfShapeEdge& b = end->Edges[i];
        Tags::SwfShapeEdge edge = a;
        edge.StartX = Lerp(a.StartX, b.StartX, t);
        edge.StartY = Lerp(a.StartY, b.StartY, t);
        edge.ControlX = Lerp(a.ControlX, b.ControlX, t);
        edge.ControlY = Lerp(a.ControlY, b.ControlY, t);
        edge.EndX = Lerp(a.EndX, b.EndX, t);
        edge.EndY = Lerp(a.EndY, b.EndY, t);
        edge.IsCurve = a.IsCurve || b.IsCurve;
        shape->Edges.push_back(edge);
    }
    shape->ShapeBounds = shape->ComputeBounds();
    shape->EdgeBounds = shape->ShapeBounds;
    return shape;
}

std::string SwfMeshCache::LearnedOrderPath() const {
    if (!movie_ || !movie_->Body || movie_->Body->empty()) return {};
    std::string folder;
    const char* dir = std::getenv("VELTRANE_SHAPE_ORDER_DIR");
    if (dir != nullptr && *dir != 0) {
        folder = dir;
    } else {
        std::string cache = CacheFolder();
        if (cache.empty()) return {};
        folder = cache + "/veltrane-shapes";
    }
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.txt",
                  static_cast<unsigned long long>(MovieContentFingerprint(movie_->Body->data(), movie_->Body->size())));
    return folder + name;
}

void SwfMeshCache::LoadLearnedOrder() {
    orderPath_ = LearnedOrderPath();
    if (orderPath_.empty()) return;
    std::ifstream file(orderPath_, std::ios::binary);
    if (!file) return;
    std::string line;
    if (!std::getline(file, line) || line.compare(0, std::strlen(LearnedOrderHeader), LearnedOrderHeader) != 0) return;
    while (learnedOrder_.size() < LearnedOrderLimit && std::getline(file, line)) {
        std::size_t i = 0;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        bool negative = false;
        if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(line[i] - '0'), 1u << 20);
            ++i;
            ++digits;
        }
        if (digits == 0 || value >= 65536 || (negative && value != 0)) continue;
        auto id = static_cast<std::uint16_t>(value);
        if (seen_.insert(id).second) learnedOrder_.push_back(id);
    }
    persistedCount_ = learnedOrder_.size();
}

void SwfMeshCache::RecordFirstUse(const std::shared_ptr<Tags::SwfShapeCharacter>& character) {
    if (orderPath_.empty() || learnedOrder_.size() >= LearnedOrderLimit || !character) return;
    if (character->EdgeCount() < AheadMinEdges) return;
    if (seen_.insert(character->Id).second) learnedOrder_.push_back(character->Id);
}

void SwfMeshCache::SaveLearnedOrder() {
    if (orderPath_.empty() || learnedOrder_.size() <= persistedCount_) return;
    persistedCount_ = learnedOrder_.size();
    lastSave_ = std::chrono::steady_clock::now();
    try {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(orderPath_).parent_path(), ignored);
        std::string text = std::string(LearnedOrderHeader) + "\n";
        for (std::uint16_t id : learnedOrder_) text += std::to_string(id) + "\n";
        const std::string temporary = orderPath_ + ".tmp";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            if (!file) return;
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
            file.close();
            if (!file) {
                std::filesystem::remove(temporary, ignored);
                return;
            }
        }
        std::filesystem::rename(temporary, orderPath_, ignored);
        if (ignored) std::filesystem::remove(temporary, ignored);
    } catch (const std::exception&) {}
}

std::int64_t SwfMeshCache::PreparedBytes() { return g_preparedBytes.load(); }

std::int64_t SwfMeshCache::PrepareAheadEntry(AheadEntry& entry, float tolerance) {
    std::int32_t expected = static_cast<std::int32_t>(AheadState::Queued);
    if (!entry.state.compare_exchange_strong(expected, static_cast<std::int32_t>(AheadState::Preparing))) return -1;
    std::int64_t edgeBytes = 0;
    std::shared_ptr<SwfMeshBuilder::PreparedShape> prepared;
    // Parsing and tessellating may throw anything; the entry must still end
    // ready, or a build waiting for it would wait for ever.
    try {
        auto shape = entry.character ? entry.character->GetShapeData() : nullptr;
        if (shape) {
            edgeBytes = EdgeBytes * static_cast<std::int64_t>(shape->Edges.size());
            auto many = SwfMeshBuilder::PrepareMany({shape}, {tolerance}, false);
            if (many && !many->empty()) prepared = (*many)[0];
        }
    } catch (...) {
        prepared.reset();
    }
    std::int64_t preparedBytes = prepared ? prepared->EstimatedBytes : 0;
    {
        std::lock_guard<std::mutex> lock(entry.mutex);
        entry.edgeBytes = edgeBytes;
        g_preparedBytes += preparedBytes - entry.preparedBytes;
        entry.preparedBytes = preparedBytes;
        entry.prepared = std::move(prepared);
        entry.state = static_cast<std::int32_t>(AheadState::Ready);
    }
    entry.ready.notify_all();
    return edgeBytes + preparedBytes;
}

void SwfMeshCache::RunAheadThread(std::vector<std::shared_ptr<AheadEntry>> list, std::shared_ptr<AheadShared> shared,
                                  std::int64_t budget) {
    const auto started = std::chrono::steady_clock::now();
    std::int64_t bytes = 0, edges = 0;
    std::int32_t prepared = 0;
    const std::size_t length = list.size();
    for (const auto& entry : list) {
        if (shared->cancel || bytes >= budget) break;
        std::int64_t result = PrepareAheadEntry(*entry, shared->tolerance.load());
        if (result >= 0) {
            bytes += result;
            ++prepared;
            std::lock_guard<std::mutex> lock(entry->mutex);
            edges += entry->edgeBytes / EdgeBytes;
        }
    }
    list.clear();  // entries go before the cache is told the thread ended
    if (LoadTimingEnabled()) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "[Veltrane load] shape ahead done: %d of %d shapes, %lld edges, %lld KB, %.1f ms", prepared,
                      static_cast<int>(length), static_cast<long long>(edges), static_cast<long long>(bytes / 1024),
                      MillisecondsSince(started));
        Platform::WriteLog(LogLevel::Info, line);
    }
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished = true;
    }
    shared->ended.notify_all();
}

void SwfMeshCache::StartShapeAhead() {
    if (ShapeAheadDisabled() || !movie_ || !aheadMap_.empty()) return;
    std::int64_t timingMark = Core::LoadTimingEnabled() ? Core::LoadTimingNow() : 0;
    LoadLearnedOrder();
    std::vector<std::shared_ptr<AheadEntry>> list;
    std::int64_t shapeCount = 0, edgeSum = 0;
    for (const auto& entry : movie_->Characters) {
        auto character = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(entry.value);
        if (!character) continue;
        ++shapeCount;
        if (character->EdgeCount() < AheadMinEdges || aheadMap_.count(character->Id) != 0) continue;
        auto ahead = std::make_shared<AheadEntry>();
        ahead->character = character;
        aheadMap_[character->Id] = ahead;
        list.push_back(ahead);
        edgeSum += character->EdgeCount();
    }
    if (!learnedOrder_.empty()) {
        std::unordered_map<std::uint16_t, std::int32_t> position;
        for (std::size_t i = 0; i < learnedOrder_.size(); ++i)
            position.emplace(learnedOrder_[i], static_cast<std::int32_t>(i));
        auto rank = [&position](const std::shared_ptr<AheadEntry>& e) {
            auto found = position.find(e->character->Id);
            return found == position.end() ? INT32_MAX : found->second;
        };
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    }
    if (Core::LoadTimingEnabled()) {
        const std::string stage = "shape ahead: " + std::to_string(list.size()) + " of " + std::to_string(shapeCount) +
                                  " shapes, " + std::to_string(edgeSum) + " edges, " +
                                  std::to_string(learnedOrder_.size()) + " in learned order";
        Core::LogLoadTiming(timingMark, stage.c_str());
    }
    if (list.empty()) return;
    buildList_ = list;
    buildNext_ = 0;
    builtAheadBytes_ = 0;
    if (SwfMeshBuilder::CanPrepareInParallel()) {
        try {
            aheadShared_->finished = false;
            aheadThread_ = std::thread(&SwfMeshCache::RunAheadThread, list, aheadShared_, AheadBudget);
            return;
        } catch (const std::system_error&) {
            aheadShared_->finished = true;
        }
    }
    betweenQueue_ = std::move(list);
    betweenNext_ = 0;
    betweenHeld_ = 0;
    betweenBudget_ = AheadBudget;
}

std::vector<std::uint16_t> SwfMeshCache::AheadOrder() const {
    std::vector<std::uint16_t> ids;
    for (const auto& entry : buildList_) ids.push_back(entry->character ? entry->character->Id : 0);
    return ids;
}

void SwfMeshCache::RunBetweenFrames(std::chrono::steady_clock::time_point deadline, bool allowSlice) {
    const auto now = std::chrono::steady_clock::now();
    if (learnedOrder_.size() > persistedCount_ && now - lastSave_ > std::chrono::seconds(4) &&
        deadline - now >= std::chrono::milliseconds(3))
        SaveLearnedOrder();
    PrepareAheadBetweenFrames(deadline, allowSlice);
    BuildAheadMeshesBetweenFrames(deadline);
}

namespace {

std::int64_t NanosUntil(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now()).count();
}

std::int64_t NanosSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void UpdateEstimate(std::atomic<std::int64_t>& estimate, std::int64_t measured,
                    std::int64_t initial = InitialNanosPerEdge) {
    std::int64_t current = estimate.load();
    if (current <= 0) current = initial;
    estimate = measured > current ? (measured + current) / 2 : (measured + 3 * current) / 4;
}

}  // namespace

void SwfMeshCache::FinishPiecewisePreparation() {
    auto record = std::move(stepped_);
    AheadEntry& entry = *record->entry;
    auto prepared = std::move(record->job->Result);
    std::int64_t edgeBytes = 0;
    try {
        auto shape = entry.character ? entry.character->GetShapeData() : nullptr;
        edgeBytes = shape ? EdgeBytes * static_cast<std::int64_t>(shape->Edges.size()) : 0;
    } catch (const std::exception&) {}
    const std::int64_t preparedBytes = prepared ? prepared->EstimatedBytes : 0;
    {
        std::lock_guard<std::mutex> lock(entry.mutex);
        entry.edgeBytes = edgeBytes;
        g_preparedBytes += preparedBytes - entry.preparedBytes;
        entry.preparedBytes = preparedBytes;
        entry.prepared = std::move(prepared);
        entry.state = static_cast<std::int32_t>(AheadState::Ready);
    }
    entry.ready.notify_all();
    if (!betweenQueue_.empty()) betweenHeld_ += edgeBytes + preparedBytes;
    ++preparedCount_;
    const std::int64_t edges = edgeBytes / EdgeBytes;
    if (edges > 499) UpdateEstimate(g_nanosPerEdge, std::clamp<std::int64_t>(record->totalNanos / edges, 312, 10000));
}

void SwfMeshCache::FinishParkedPreparation(const std::shared_ptr<AheadEntry>& entry) {
    if (!stepped_ || stepped_->entry != entry) {
        auto parked = parked_.find(entry->character ? entry->character->Id : 0);
        if (parked == parked_.end() || parked->second->entry != entry) return;
        if (stepped_) return;  // cannot happen: a parked record is never current
        stepped_ = std::move(parked->second);
        parked_.erase(parked);
    }
    while (!stepped_->job->IsDone()) {
        const auto started = std::chrono::steady_clock::now();
        stepped_->job->Step();
        stepped_->totalNanos += NanosSince(started);
    }
    FinishPiecewisePreparation();
}

bool SwfMeshCache::StepPiecewisePreparation(std::chrono::steady_clock::time_point deadline, bool allowSlice,
                                            bool first) {
    const std::int64_t edges = stepped_->entry->character ? stepped_->entry->character->EdgeCount() : 0;
    const double estimate = static_cast<double>(std::max<std::int64_t>(1, edges * g_nanosPerEdge.load()));
    bool firstStep = true;
    while (!stepped_->job->IsDone()) {
        const double cost = stepped_->job->NextStepCost() * estimate;
        const std::int64_t left = NanosUntil(deadline);
        if (static_cast<double>(left) < cost) {
            // One slice may overrun a little when enough of the frame is idle.
            if (!(allowSlice && first && firstStep && left >= 5000000 && cost <= 40000000)) break;
            const auto started = std::chrono::steady_clock::now();
            stepped_->job->Step();
            stepped_->totalNanos += NanosSince(started);
            stepped_->lastStep = std::chrono::steady_clock::now();
            if (!stepped_->job->IsDone()) return false;
            break;
        }
        const auto started = std::chrono::steady_clock::now();
        stepped_->job->Step();
        stepped_->totalNanos += NanosSince(started);
        stepped_->lastStep = std::chrono::steady_clock::now();
        firstStep = false;
    }
    if (!stepped_->job->IsDone()) {
        if (std::chrono::steady_clock::now() - stepped_->lastStep < std::chrono::seconds(2)) return false;
        // No idle time long enough for a step: its frame finishes it.
        stepped_->entry->leftToFrame = true;
        const std::uint16_t id = stepped_->entry->character ? stepped_->entry->character->Id : 0;
        parked_[id] = std::move(stepped_);
        return true;
    }
    FinishPiecewisePreparation();
    return true;
}

void SwfMeshCache::PrepareAheadBetweenFrames(std::chrono::steady_clock::time_point deadline, bool allowSlice) {
    if (betweenNext_ >= betweenQueue_.size() && !stepped_) return;
    if (!betweenStarted_) {
        betweenStarted_ = true;
        betweenStart_ = std::chrono::steady_clock::now();
    }
    if (stepped_) StepPiecewisePreparation(deadline, allowSlice, true);
    // To skip: consumed, the next index may move past it. To hold: it stays
    // for a later call, and so does everything after it.
    bool held = false;
    bool preparedAny = false;
    std::size_t i = betweenNext_;
    auto skip = [&]() {
        if (!held && i == betweenNext_) ++betweenNext_;
        ++i;
    };
    while (i < betweenQueue_.size() && betweenHeld_ < betweenBudget_) {
        if (NanosUntil(deadline) < DeadlineMarginNanos) return;
        const auto entry = betweenQueue_[i];
        const std::int64_t edges = entry->character ? entry->character->EdgeCount() : 0;
        const std::int64_t cost = edges * std::max<std::int64_t>(1, g_nanosPerEdge.load());
        const bool queued = entry->state == static_cast<std::int32_t>(AheadState::Queued);
        if (queued && cost > SmallPreparationNanos && cost <= MediumPreparationNanos) {
            if (stepped_) {
                held = true;
                ++i;
                continue;
            }
            std::int32_t expected = static_cast<std::int32_t>(AheadState::Queued);
            if (!entry->state.compare_exchange_strong(expected, static_cast<std::int32_t>(AheadState::Preparing))) {
                ++i;
                continue;
            }
            std::shared_ptr<Tags::SwfShapeData> shape;
            try {
                shape = entry->character ? entry->character->GetShapeData() : nullptr;
            } catch (const std::exception&) {}
            stepped_ = std::make_unique<SteppedPreparation>();
            stepped_->entry = entry;
            stepped_->job = std::make_unique<SwfMeshBuilder::PrepareJob>(shape, tolerance_);
            stepped_->lastStep = std::chrono::steady_clock::now();
            skip();
            StepPiecewisePreparation(deadline, allowSlice, !preparedAny);
            continue;
        }
        if (queued && cost <= SmallPreparationNanos) {
            if (std::chrono::steady_clock::now() + std::chrono::nanoseconds(cost) > deadline) {
                held = true;
                ++i;
                continue;
            }
            const auto started = std::chrono::steady_clock::now();
            const std::int64_t result = PrepareAheadEntry(*entry, tolerance_);
            if (result > 0) {
                betweenHeld_ += result;
                ++preparedCount_;
                preparedAny = true;
            }
            if (edges >= 500)
                UpdateEstimate(g_nanosPerEdge, std::clamp<std::int64_t>(NanosSince(started) / edges, 312, 10000));
            skip();
            continue;
        }
        // Claimed, being prepared elsewhere, or too big for idle time.
        if (held) {
            ++i;
            continue;
        }
        if (queued) {
            entry->leftToFrame = true;
            if (!secondPass_) {
                deferred_.push_back(entry);
            } else {
                ++leftCount_;
                edgesLeft_ += edges;
            }
        }
        skip();
    }
    if (betweenNext_ < betweenQueue_.size() || betweenQueue_.empty()) return;
    if (!secondPass_ && !deferred_.empty()) {
        // Second pass: the deferred entries once more, with what the
        // estimates have learnt; what is still too big is left to its frame.
        secondPass_ = true;
        for (const auto& entry : deferred_) entry->leftToFrame = false;
        betweenQueue_ = std::move(deferred_);
        deferred_.clear();
        betweenNext_ = 0;
        return;
    }
    if (LoadTimingEnabled()) {
        Log::Info(
            "[Veltrane load] shape ahead between frames done: %d of %d shapes prepared, %d left to their frames "
            "(%lld edges), %lld KB, %.1f s",
            preparedCount_, static_cast<int>(buildList_.size()), leftCount_, static_cast<long long>(edgesLeft_),
            static_cast<long long>(betweenHeld_ / 1024), MillisecondsSince(betweenStart_) / 1000.0);
    }
    betweenQueue_.clear();
    betweenQueue_.shrink_to_fit();
    betweenNext_ = 0;
}

bool SwfMeshCache::BitmapsReady(const Tags::SwfShapeData& shape) const {
    if (!bitmapKnown_) return true;
    auto known = [this](const std::shared_ptr<Tags::SwfFillStyle>& style) {
        return !style || style->Type < 0x40 || style->Type > 0x43 || bitmapKnown_(style->BitmapId);
    };
    for (const auto& style : shape.FillStyles)
        if (!known(style)) return false;
    for (const auto& line : shape.LineStyles)
        if (line && line->HasFill && !known(line->Fill)) return false;
    return true;
}

void SwfMeshCache::BuildAheadMeshesBetweenFrames(std::chrono::steady_clock::time_point deadline) {
    if (buildNext_ >= buildList_.size() || !current_ || pendingSize_ + builtAheadBytes_ > AheadBudget) return;
    bool held = false;
    std::size_t i = buildNext_;
    auto skip = [&]() {
        if (!held && i == buildNext_) ++buildNext_;
        ++i;
    };
    while (i < buildList_.size()) {
        if (NanosUntil(deadline) < DeadlineMarginNanos) return;
        const auto entry = buildList_[i];
        const std::uint16_t id = entry->character ? entry->character->Id : 0;
        auto mapped = aheadMap_.find(id);
        if (mapped == aheadMap_.end() || mapped->second != entry) {
            skip();
            continue;
        }
        const std::int32_t state = entry->state;
        if (state == static_cast<std::int32_t>(AheadState::Ready)) {
            std::shared_ptr<Tags::SwfShapeData> shape;
            try {
                shape = entry->character->GetShapeData();
            } catch (const std::exception&) {}
            std::int64_t preparedBytes, edgeBytes;
            bool usable;
            {
                std::lock_guard<std::mutex> lock(entry->mutex);
                usable = entry->prepared && shape && entry->prepared->Tolerance == tolerance_;
                preparedBytes = entry->preparedBytes;
                edgeBytes = entry->edgeBytes;
            }
            const std::int64_t kb = std::max<std::int64_t>(1, g_nanosPerKB.load());
            if (!usable || (preparedBytes > 0 && kb > MaxBuildEstimate / preparedBytes)) {
                skip();
                continue;
            }
            const std::int64_t estimate = std::max<std::int64_t>(1, kb * preparedBytes / 1024);
            if (!BitmapsReady(*shape) ||
                std::chrono::steady_clock::now() + std::chrono::nanoseconds(estimate) > deadline) {
                held = true;
                ++i;
                continue;
            }
            const std::int64_t w = preparedBytes + edgeBytes;
            if (w > AheadBudget) {
                skip();
                continue;
            }
            if (builtAheadBytes_ + w > AheadBudget) {
                pendingSize_ = w;
                return;
            }
            pendingSize_ = 0;
            builtAheadBytes_ += w;
            buildingBetweenFrames_ = true;
            const auto started = std::chrono::steady_clock::now();
            std::shared_ptr<ShapeMesh> mesh;
            try {
                mesh = GetShapeMesh(entry->character);
            } catch (...) {
                buildingBetweenFrames_ = false;
                throw;
            }
            buildingBetweenFrames_ = false;
            // Uploaded now, between frames, instead of by the frame that first draws it.
            if (mesh && mesh->mesh) mesh->mesh->UploadIfNeeded();
            if (mesh && mesh->heldAheadBytes == 0)
                mesh->heldAheadBytes = w;  // held until the mesh's first use
            else
                builtAheadBytes_ = std::max<std::int64_t>(0, builtAheadBytes_ - w);
            ++builtCount_;
            if (w >= 16384)
                UpdateEstimate(g_nanosPerKB, std::clamp<std::int64_t>(NanosSince(started) * 1024 / w, 500, 128000),
                               InitialNanosPerKB);
            skip();
            continue;
        }
        if (aheadThread_.joinable()) {
            if (!aheadShared_->finished) return;  // the thread is still on its way to this entry
            skip();
            continue;
        }
        if (entry->leftToFrame) {
            skip();
            continue;
        }
        return;
    }
    if (buildNext_ < buildList_.size()) return;
    if (LoadTimingEnabled())
        Log::Info("[Veltrane load] shape meshes built between frames: %d of %d shapes", builtCount_,
                  static_cast<int>(buildList_.size()));
    buildList_.clear();
    buildList_.shrink_to_fit();
    buildNext_ = 0;
}

std::shared_ptr<SwfMeshBuilder::PreparedShape> SwfMeshCache::TakeAheadPrepared(std::uint16_t id) {
    auto found = aheadMap_.find(id);
    if (found == aheadMap_.end()) return nullptr;
    auto entry = std::move(found->second);
    aheadMap_.erase(found);
    std::int32_t expected = static_cast<std::int32_t>(AheadState::Queued);
    if (entry->state.compare_exchange_strong(expected, static_cast<std::int32_t>(AheadState::Claimed))) return nullptr;
    if (expected == static_cast<std::int32_t>(AheadState::Claimed)) return nullptr;
    // Its frame needs it now: a stepped or parked preparation finishes here.
    if (expected == static_cast<std::int32_t>(AheadState::Preparing)) FinishParkedPreparation(entry);
    std::unique_lock<std::mutex> lock(entry->mutex);
    // Preparation always ends in the ready state; the bound only guards
    // against a thread that is stuck for another reason.
    if (!entry->ready.wait_for(lock, PreparedWaitLimit,
                               [&] { return entry->state == static_cast<std::int32_t>(AheadState::Ready); }))
        return nullptr;
    auto prepared = std::move(entry->prepared);
    g_preparedBytes -= entry->preparedBytes;
    entry->preparedBytes = 0;
    if (!betweenQueue_.empty())
        betweenHeld_ =
            std::max<std::int64_t>(0, betweenHeld_ - (prepared ? prepared->EstimatedBytes : 0) - entry->edgeBytes);
    return prepared;
}

void SwfMeshCache::CancelAhead() {
    aheadShared_->cancel = true;
    aheadMap_.clear();
    betweenQueue_.clear();
    betweenNext_ = 0;
    deferred_.clear();
    buildList_.clear();
    buildNext_ = 0;
}

void SwfMeshCache::JoinAheadThread() {
    if (!aheadThread_.joinable()) return;
    std::unique_lock<std::mutex> lock(aheadShared_->mutex);
    bool ended = aheadShared_->ended.wait_for(lock, ThreadJoinLimit, [this] { return aheadShared_->finished.load(); });
    lock.unlock();
    if (ended) {
        aheadThread_.join();
    } else {
        // It holds only the shared record and its entries; it stops before its next shape.
        Log::Warning("The shape ahead thread did not end in time; it finishes in the background.");
        aheadThread_.detach();
    }
}

bool SwfMeshCache::NeedsPreparation(std::uint16_t id) const {
    if (!current_) return false;
    const std::uint64_t key = ShapeKey(id);
    if (current_->meshes.count(key) || current_->failed.count(key) || prefetched_.count(id) || asyncJobs_.count(id))
        return false;
    return true;
}

bool SwfMeshCache::IsAheadPending(std::uint16_t id) {
    auto found = aheadMap_.find(id);
    if (found == aheadMap_.end()) return false;
    auto& entry = *found->second;
    std::int32_t expected = static_cast<std::int32_t>(AheadState::Queued);
    entry.state.compare_exchange_strong(expected, static_cast<std::int32_t>(AheadState::Claimed));
    if (expected == static_cast<std::int32_t>(AheadState::Preparing)) return true;
    if (expected == static_cast<std::int32_t>(AheadState::Ready)) {
        std::lock_guard<std::mutex> lock(entry.mutex);
        if (entry.prepared && entry.prepared->Tolerance == tolerance_) return true;
    }
    aheadMap_.erase(found);
    return false;
}

bool SwfMeshCache::PrefetchShape(const std::shared_ptr<Tags::SwfShapeCharacter>& character) {
    if (!character || !NeedsPreparation(character->Id) || IsAheadPending(character->Id) || !character->GetShapeData())
        return false;
    if (std::find(shapeRequests_.begin(), shapeRequests_.end(), character) == shapeRequests_.end())
        shapeRequests_.push_back(character);
    return true;
}

bool SwfMeshCache::ScaleKeysFromMatrix(const Tags::SwfShapeData* shape, const float* m, std::int32_t& x,
                                       std::int32_t& y, std::int32_t& skew) {
    x = y = skew = 0;
    if (shape == nullptr || m == nullptr) return false;
    const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    const float sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    auto step = [](float s) { return std::isfinite(s) && s > 0 ? RoundToInt(2 * std::log2(s), -16, 16) : 0; };
    x = step(sx);
    y = step(sy);
    const bool lines = !shape->LineStyles.empty();
    if (lines) {
        const float product = sx * sy;
        if (std::isfinite(product) && product > 0) skew = RoundToInt(8 * (m[0] * m[4] + m[1] * m[5]) / product, -7, 7);
        return x != 0 || y != 0 || skew != 0;
    }
    if (x == 0 && y == 0) return false;
    if (x > 1 || y > 1) return true;
    x = y = skew = 0;
    return false;
}

bool SwfMeshCache::RequestScaledShape(const std::shared_ptr<Tags::SwfShapeData>& shape, std::int32_t x, std::int32_t y,
                                      std::int32_t skew) {
    if (!shape || shape->Edges.empty() || !current_) return false;
    const std::uint64_t key = ScaledKey(shape->CharacterId, x, y, skew);
    if (current_->meshes.count(key) || current_->failed.count(key) || prefetchedScaled_.count(key)) return false;
    for (const auto& request : scaledRequests_) {
        if (request.key == key) return true;
    }
    const float scale = std::max({1.0f, std::exp2(static_cast<float>(x) / 2), std::exp2(static_cast<float>(y) / 2)});
    scaledRequests_.push_back({shape, key, std::max(0.25f, tolerance_ / scale)});
    return true;
}

void SwfMeshCache::FlushPrefetch() {
    const std::size_t n = shapeRequests_.size() + scaledRequests_.size();
    if (n >= 2) {
        std::vector<std::shared_ptr<Tags::SwfShapeData>> shapes;
        std::vector<float> tolerances;
        for (const auto& character : shapeRequests_) {
            std::shared_ptr<Tags::SwfShapeData> shape;
            try {
                shape = character->GetShapeData();
            } catch (const std::exception&) {}
            shapes.push_back(shape);
            tolerances.push_back(tolerance_);
        }
        for (const auto& request : scaledRequests_) {
            shapes.push_back(request.shape);
            tolerances.push_back(request.tolerance);
        }
        if (PrefetchLogEnabled()) {
            std::string line = "[Veltrane prefetch] " + std::to_string(n) + ":";
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                const auto& shape = shapes[i];
                line += " " + std::to_string(shape ? shape->CharacterId : 0);
                if (i >= shapeRequests_.size()) {
                    char key[16];
                    std::snprintf(key, sizeof key, "@%X",
                                  static_cast<unsigned>(scaledRequests_[i - shapeRequests_.size()].key & 0xFFFFFFFFu));
                    line += key;
                }
                line += "/" + std::to_string(shape ? shape->Edges.size() : 0);
            }
            Platform::WriteLog(LogLevel::Info, line);
        }
        std::optional<std::vector<std::shared_ptr<SwfMeshBuilder::PreparedShape>>> results;
        try {
            results = SwfMeshBuilder::PrepareMany(shapes, tolerances, true);
        } catch (const std::exception&) {
            // Helpers that cannot start leave the shapes to their first use.
        }
        if (results) {
            for (std::size_t i = 0; i < results->size(); ++i) {
                if (!(*results)[i]) continue;
                if (i < shapeRequests_.size())
                    prefetched_[shapeRequests_[i]->Id] = (*results)[i];
                else
                    prefetchedScaled_[scaledRequests_[i - shapeRequests_.size()].key] = (*results)[i];
            }
        }
    }
    shapeRequests_.clear();
    scaledRequests_.clear();
}

void SwfMeshCache::RunAsyncShapeJob(const std::shared_ptr<AsyncShapeJob>& job) {
    std::int32_t expected = 0;
    if (!job->state.compare_exchange_strong(expected, 1)) return;
    std::shared_ptr<SwfMeshBuilder::PreparedShape> result;
    try {
        auto many = SwfMeshBuilder::PrepareMany({job->shape}, {job->tolerance}, false);
        if (many && !many->empty()) result = (*many)[0];
    } catch (...) {
        result.reset();
    }
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->result = std::move(result);
        job->state = 2;
    }
    job->done.notify_all();
}

void SwfMeshCache::RequestAsyncShape(const std::shared_ptr<Tags::SwfShapeCharacter>& character) {
    if (!AsyncShapesEnabled() || !character) return;
    std::shared_ptr<Tags::SwfShapeData> shape;
    try {
        shape = character->GetShapeData();
    } catch (const std::exception&) {
        return;
    }
    if (!shape || shape->Edges.size() < static_cast<std::size_t>(AsyncMinEdges) || !shape->TriangleBatches.empty() ||
        !SwfMeshBuilder::CanPrepareInParallel() || !NeedsPreparation(character->Id) || IsAheadPending(character->Id))
        return;
    while (asyncJobs_.size() >= AsyncJobLimit && !asyncOrder_.empty()) {
        asyncJobs_.erase(asyncOrder_.front());
        asyncOrder_.pop_front();
    }
    auto job = std::make_shared<AsyncShapeJob>();
    job->shape = shape;
    job->tolerance = tolerance_;
    asyncJobs_[character->Id] = job;
    asyncOrder_.push_back(character->Id);
    if (!asyncPool_) asyncPool_ = std::make_unique<ShapeJobPool>(AsyncThreadLimit);
    // A job pushed out of the map before its turn is skipped by the pool
    // thread only if nobody holds it; either way it ends in the done state.
    std::weak_ptr<AsyncShapeJob> weak = job;
    asyncPool_->Post([weak] {
        if (auto held = weak.lock()) RunAsyncShapeJob(held);
    });
}

std::shared_ptr<SwfMeshBuilder::PreparedShape> SwfMeshCache::TakePrepared(std::uint16_t id) {
    auto prefetched = prefetched_.find(id);
    if (prefetched != prefetched_.end()) {
        auto prepared = std::move(prefetched->second);
        prefetched_.erase(prefetched);
        return prepared;
    }
    auto found = asyncJobs_.find(id);
    if (found != asyncJobs_.end()) {
        auto job = std::move(found->second);
        asyncJobs_.erase(found);
        RunAsyncShapeJob(job);
        std::unique_lock<std::mutex> lock(job->mutex);
        if (!job->done.wait_for(lock, PreparedWaitLimit, [&] { return job->state == 2; })) return nullptr;
        return std::move(job->result);
    }
    return TakeAheadPrepared(id);
}

}  // namespace Veltrane::Rendering
