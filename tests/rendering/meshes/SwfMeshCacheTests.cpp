#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../geometry/GeometryTestSupport.h"
#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "gfx/Mesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfMovie.h"
#include "tags/SwfShapeCharacter.h"
#include "tests/support/EnvironmentScope.h"

namespace Veltrane::Rendering {
namespace {

using Testing::Line;
using Testing::MakeShape;

std::shared_ptr<Tags::SwfShapeData> PolygonShape(int n, float radius, std::int32_t fill = 0) {
    std::vector<Tags::SwfShapeEdge> edges;
    for (int i = 0; i < n; ++i) {
        double a0 = 2 * 3.14159265 * i / n, a1 = 2 * 3.14159265 * (i + 1) / n;
        edges.push_back(Line(radius * float(std::cos(a0)), radius * float(std::sin(a0)), radius * float(std::cos(a1)),
                             radius * float(std::sin(a1)), -1, fill));
    }
    return MakeShape(1, 0, edges);
}

std::shared_ptr<Tags::SwfShapeCharacter> ShapeCharacter(std::uint16_t id, std::shared_ptr<Tags::SwfShapeData> shape) {
    auto character = std::make_shared<Tags::SwfShapeCharacter>();
    character->Id = id;
    shape->CharacterId = id;
    auto edges = static_cast<std::int32_t>(shape->Edges.size());
    character->SetDeferredParse([shape] { return shape; }, edges);
    return character;
}

TEST(SwfMeshCache, QualityLevelsKeepTwoTables) {
    SwfMeshCache cache(nullptr, nullptr, 7);
    EXPECT_EQ(cache.Quality(), 2);
    EXPECT_EQ(cache.Tolerance(), 2);
    auto character = ShapeCharacter(5, PolygonShape(8, 1000));
    auto atTwo = cache.GetShapeMesh(character);
    ASSERT_NE(atTwo, nullptr);
    EXPECT_EQ(cache.GetShapeMesh(character), atTwo);  // built once
    cache.SetQuality(0);
    auto atZero = cache.GetShapeMesh(character);
    cache.SetQuality(1);
    auto atOne = cache.GetShapeMesh(character);
    // Table 2 is the oldest and goes; 0 and 1 stay.
    EXPECT_EQ(atTwo->mesh, nullptr);
    EXPECT_NE(atZero->mesh, nullptr);
    cache.SetQuality(0);
    EXPECT_EQ(cache.GetShapeMesh(character), atZero);
    cache.SetQuality(3);  // evicts 1, the least recently used
    EXPECT_EQ(atOne->mesh, nullptr);
    EXPECT_NE(atZero->mesh, nullptr);
    cache.Dispose();
    EXPECT_EQ(atZero->mesh, nullptr);
    cache.SetQuality(3);
    EXPECT_NE(cache.GetShapeMesh(character), nullptr);
}

TEST(SwfMeshCache, BrokenShapesFailOncePerLevelWithOneMessage) {
    auto diagnostics = std::make_shared<Core::SwfDiagnostics>();
    SwfMeshCache cache(nullptr, diagnostics, 2);
    auto character = std::make_shared<Tags::SwfShapeCharacter>();
    character->Id = 9;
    int calls = 0;
    character->SetDeferredParse(
        [&calls]() -> std::shared_ptr<Tags::SwfShapeData> {
            ++calls;
            throw InvalidDataException("broken shape");
        },
        20);
    EXPECT_EQ(cache.GetShapeMesh(character), nullptr);
    EXPECT_EQ(cache.GetShapeMesh(character), nullptr);
    EXPECT_EQ(calls, 1);
    std::shared_ptr<ShapeMesh> mesh;
    EXPECT_TRUE(cache.TryGetCached(SwfMeshCache::ShapeKey(9), mesh));
    // A build function that throws is caught the same way.
    int builds = 0;
    auto key = SwfMeshCache::ShapeKey(10);
    auto throwing = [&builds]() -> std::shared_ptr<ShapeMesh> {
        ++builds;
        throw std::runtime_error("no");
    };
    EXPECT_EQ(cache.GetOrBuild(key, throwing), nullptr);
    EXPECT_EQ(cache.GetOrBuild(key, throwing), nullptr);
    EXPECT_EQ(builds, 1);
    cache.SetQuality(0);
    EXPECT_EQ(cache.GetOrBuild(key, throwing), nullptr);
    EXPECT_EQ(builds, 2);
}

TEST(SwfMeshCache, KeysOfMorphsAndScaledShapes) {
    EXPECT_EQ(SwfMeshCache::MorphKey(3, 0), (3ull << 32) + 0x20000);
    EXPECT_EQ(SwfMeshCache::MorphKey(3, 65535), (3ull << 32) + 0x2FFFF);
    EXPECT_EQ(SwfMeshCache::ScaledKey(3, 0, 0, 64), (3ull << 32) + 0xA14040);
    SwfMeshCache cache(nullptr, nullptr, 3);
    auto shape = PolygonShape(8, 1000);
    shape->CharacterId = 4;
    auto mesh = cache.GetScaledShapeMesh(shape, 4, 4, 0, 64);
    ASSERT_NE(mesh, nullptr);
    std::shared_ptr<ShapeMesh> cached;
    EXPECT_TRUE(cache.TryGetCached(SwfMeshCache::ScaledKey(4, 4, 0, 64), cached));
    EXPECT_EQ(cached, mesh);
}

TEST(SwfMeshCache, MorphVariantsStayWithinTheMemoryBound) {
    auto morph = std::make_shared<Tags::SwfMorphShapeCharacter>();
    morph->Id = 12;
    morph->StartShape = PolygonShape(2000, 10000);
    morph->EndShape = PolygonShape(2000, 20000);
    SwfMeshCache cache(nullptr, nullptr, 2);
    std::vector<std::shared_ptr<ShapeMesh>> meshes;
    for (int ratio = 0; ratio < 1200; ++ratio) {
        auto mesh = cache.BuildMorphMesh(morph, static_cast<std::uint16_t>(ratio * 50));
        ASSERT_NE(mesh, nullptr);
        if (ratio == 0) meshes.push_back(mesh);
    }
    SwfMeshCache::DrainReleasedMeshes();
    // The first ratio was dropped (and released) to keep the table bounded.
    EXPECT_EQ(meshes[0]->mesh, nullptr);
    EXPECT_FALSE(cache.HasMorphMesh(morph, 0));
    EXPECT_TRUE(cache.HasMorphMesh(morph, 1199 * 50));
}

TEST(SwfMeshCache, MorphInterpolation) {
    Tags::SwfMorphShapeCharacter morph;
    morph.Id = 7;
    morph.StartShape = MakeShape(3, 1, {Line(0, 0, 100, 0, -1, 0), Line(100, 0, 0, 0, -1, 0)});
    morph.EndShape = MakeShape(2, 1, {Line(0, 100, 200, 100, -1, 0)});
    morph.EndShape->Edges[0].IsCurve = true;
    morph.StartShape->LineStyles[0]->Width = 20;
    morph.EndShape->LineStyles[0]->Width = 41;
    morph.StartShape->FillStyles[0]->Color = 0xFF000000u;
    morph.EndShape->FillStyles[0]->Color = 0xFF0000FFu;
    auto half = SwfMeshCache::InterpolateMorph(morph, 0.5f);
    EXPECT_EQ(half->CharacterId, 7);
    EXPECT_EQ(half->FillStyles.size(), 2u);
    EXPECT_EQ(half->Edges.size(), 1u);
    EXPECT_TRUE(half->Edges[0].IsCurve);
    EXPECT_EQ(half->LineStyles[0]->Width, 30);  // 30.5 to the even neighbour
    EXPECT_EQ(half->FillStyles[0]->Color & 0xFF, 127u);
    EXPECT_EQ(half->Edges[0].EndX, 150);
    auto beyond = SwfMeshCache::InterpolateMorph(morph, 1.5f);
    EXPECT_EQ(beyond->Edges[0].EndY, 100);
    EXPECT_EQ(beyond->FillStyles[0]->Color, 0xFF0000FFu);
    auto nan = SwfMeshCache::InterpolateMorph(morph, NAN);
    EXPECT_EQ(nan->Edges[0].EndY, 0);
    EXPECT_EQ(nan->FillStyles[0]->Color, 0xFF000000u);
}

TEST(SwfMeshCache, ScaleKeysFromMatrix) {
    auto fillOnly = MakeShape(1, 0, {});
    auto lined = MakeShape(1, 1, {});
    std::int32_t x, y, s;
    float onePointFive[16] = {1.5f, 0, 0, 0, 0, 1.5f, 0, 0};
    EXPECT_FALSE(SwfMeshCache::ScaleKeysFromMatrix(fillOnly.get(), onePointFive, x, y, s));
    EXPECT_EQ(x, 0);
    float two[16] = {2, 0, 0, 0, 0, 2, 0, 0};
    EXPECT_TRUE(SwfMeshCache::ScaleKeysFromMatrix(fillOnly.get(), two, x, y, s));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
    float shear[16] = {1, 0, 0, 0, 1, 1, 0, 0};
    EXPECT_TRUE(SwfMeshCache::ScaleKeysFromMatrix(lined.get(), shear, x, y, s));
    EXPECT_EQ(s, 6);
    float broken[16] = {NAN, INFINITY, 0, 0, 1e30f, 1e30f, 0, 0};
    SwfMeshCache::ScaleKeysFromMatrix(lined.get(), broken, x, y, s);
    EXPECT_LE(std::abs(x), 16);
    EXPECT_LE(std::abs(y), 16);
    EXPECT_LE(std::abs(s), 7);
}

TEST(SwfMeshCache, PrefetchAndTakePrepared) {
    SwfMeshCache cache(nullptr, nullptr, 2);
    auto a = ShapeCharacter(1, PolygonShape(40, 1000));
    auto b = ShapeCharacter(2, PolygonShape(50, 1000));
    EXPECT_TRUE(cache.PrefetchShape(a));
    EXPECT_TRUE(cache.PrefetchShape(a));  // queued once
    cache.FlushPrefetch();                // one request: dropped unprepared
    EXPECT_EQ(cache.TakePrepared(1), nullptr);
    cache.PrefetchShape(a);
    cache.PrefetchShape(b);
    cache.FlushPrefetch();
    if (SwfMeshBuilder::CanPrepareInParallel()) {
        auto prepared = cache.TakePrepared(2);
        ASSERT_NE(prepared, nullptr);
        EXPECT_EQ(prepared->Tolerance, 2);
    }
    auto mesh = cache.GetShapeMesh(a);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(cache.PrefetchShape(a));  // cached now
}

class ShapeOrderFolder {
public:
    ShapeOrderFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("veltrane-shape-order-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        environment_.Set("VELTRANE_SHAPE_ORDER_DIR", path_.c_str());
    }
    ~ShapeOrderFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    Veltrane::Testing::EnvironmentScope environment_;
};

std::shared_ptr<Tags::SwfMovie> MovieWithBytes(std::uint8_t seed) {
    auto movie = std::make_shared<Tags::SwfMovie>();
    movie->Body = std::make_shared<std::vector<std::uint8_t>>(100, seed);
    return movie;
}

TEST(SwfMeshCache, LearnedOrderFilesRoundTrip) {
    ShapeOrderFolder folder;
    auto movie = MovieWithBytes(1);
    std::string path;
    {
        SwfMeshCache cache(movie, nullptr, 2);
        path = cache.LearnedOrderPath();
        EXPECT_EQ(path.rfind(folder.Path().string(), 0), 0u);
        EXPECT_NE(path, SwfMeshCache(MovieWithBytes(2), nullptr, 2).LearnedOrderPath());
        std::filesystem::create_directories(folder.Path());
        std::ofstream(path, std::ios::binary) << "veltrane shape order 1\r\n12\r\n7\r\n7\r\n70000\r\nabc\r\n";
        cache.LoadLearnedOrder();
        EXPECT_EQ(cache.LearnedOrder(), (std::vector<std::uint16_t>{12, 7}));
        cache.RecordFirstUse(ShapeCharacter(30, PolygonShape(15, 100)));  // too few edges
        cache.RecordFirstUse(ShapeCharacter(31, PolygonShape(16, 100)));
        EXPECT_EQ(cache.LearnedOrder(), (std::vector<std::uint16_t>{12, 7, 31}));
    }
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text, "veltrane shape order 1\n12\n7\n31\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SwfMeshCache, AheadEntriesEndReadyEvenWhenParsingThrows) {
    ShapeOrderFolder folder;
    auto movie = MovieWithBytes(3);
    auto good = ShapeCharacter(1, PolygonShape(64, 1000));
    auto broken = std::make_shared<Tags::SwfShapeCharacter>();
    broken->Id = 2;
    broken->SetDeferredParse([]() -> std::shared_ptr<Tags::SwfShapeData> { throw std::runtime_error("bad body"); }, 64);
    movie->Characters.Add(2, broken);
    movie->Characters.Add(1, good);
    SwfMeshCache cache(movie, nullptr, 2);
    cache.StartShapeAhead();
    EXPECT_EQ(cache.AheadCount(), 2u);
    cache.RunBetweenFrames(std::chrono::steady_clock::now() + std::chrono::milliseconds(200), true);
    // Neither take hangs: the broken entry ends ready without a result.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cache.GetShapeMesh(broken), nullptr);
    EXPECT_NE(cache.GetShapeMesh(good), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(SwfMeshCache, DestroyingTheCacheEndsItsThreads) {
    auto movie = MovieWithBytes(4);
    for (std::uint16_t id = 1; id <= 50; ++id) movie->Characters.Add(id, ShapeCharacter(id, PolygonShape(400, 1000)));
    auto start = std::chrono::steady_clock::now();
    {
        SwfMeshCache cache(movie, nullptr, 2);
        cache.StartShapeAhead();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(SwfMeshCache::PreparedBytes(), 0);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// Runs in its own process with VELTRANE_ASYNC_SHAPES=1 and helpers on.
TEST(SwfMeshCacheAsyncProcess, JobsAreBoundedAndTakenWithoutHanging) {
    if (!std::getenv("VELTRANE_SEPARATE_PROCESS") || !SwfMeshBuilder::CanPrepareInParallel())
        GTEST_SKIP() << "needs its own process with helper threads";
    SwfMeshCache cache(nullptr, nullptr, 2);
    cache.RequestAsyncShape(ShapeCharacter(100, PolygonShape(63, 1000)));
    EXPECT_FALSE(cache.HasAsyncJob(100));
    std::vector<std::shared_ptr<Tags::SwfShapeCharacter>> characters;
    for (std::uint16_t id = 1; id <= 17; ++id) {
        characters.push_back(ShapeCharacter(id, PolygonShape(64 + id, 1000)));
        cache.RequestAsyncShape(characters.back());
    }
    EXPECT_EQ(cache.AsyncJobCount(), SwfMeshCache::AsyncJobLimit);
    EXPECT_FALSE(cache.HasAsyncJob(1));
    EXPECT_TRUE(cache.HasAsyncJob(17));
    for (const auto& character : characters) EXPECT_NE(cache.GetShapeMesh(character), nullptr);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// Owners that die without telling the cache cannot grow it without bound;
// the most recently drawn keep their meshes.
TEST(SwfMeshCacheDynamic, EntriesOfVanishedOwnersAreBounded) {
    SwfMeshCache cache(nullptr, std::make_shared<Core::SwfDiagnostics>(), 3);
    SwfMeshCache::ScriptDrawing drawing{PolygonShape(4, 100), 1, nullptr};
    std::vector<int> owners(3 * SwfMeshCache::kMaxDynamicMeshes);
    int kept = 0;
    auto keptMesh = cache.GetDynamicMesh(&kept, drawing, 0, 0, 0, false);
    ASSERT_NE(keptMesh, nullptr);
    for (int& owner : owners) {
        ASSERT_NE(cache.GetDynamicMesh(&owner, drawing, 0, 0, 0, false), nullptr);
        EXPECT_LE(cache.DynamicMeshCount(), SwfMeshCache::kMaxDynamicMeshes);
        // One owner is drawn every time: it is never trimmed, so its mesh stays.
        ASSERT_EQ(cache.GetDynamicMesh(&kept, drawing, 0, 0, 0, false), keptMesh);
    }
    SwfMeshCache::DrainReleasedMeshes();
    EXPECT_NE(keptMesh->mesh, nullptr);
}

TEST(SwfMeshCacheDynamic, RebuildsOnlyWhenSomethingChanges) {
    SwfMeshCache cache(nullptr, std::make_shared<Core::SwfDiagnostics>(), 3);
    int owner = 0;
    SwfMeshCache::ScriptDrawing drawing{PolygonShape(12, 1000), 1, nullptr};
    auto first = cache.GetDynamicMesh(&owner, drawing, 0, 0, 0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetDynamicMesh(&owner, drawing, 0, 0, 0, false), first);
    auto gfx = first->mesh;
    auto rescaled = cache.GetDynamicMesh(&owner, drawing, 2, 0, 0, false);
    EXPECT_EQ(rescaled, first);  // refilled in place
    EXPECT_EQ(rescaled->mesh, gfx);
    // A broken drawing fails once per version.
    drawing.version = 2;
    drawing.drawing = MakeShape(
        1, 0, {Line(0, 0, 1e20f, 0, -1, 0), Line(1e20f, 0, 1e20f, 1e20f, -1, 0), Line(1e20f, 1e20f, 0, 0, -1, 0)});
    EXPECT_EQ(cache.GetDynamicMesh(&owner, drawing, 2, 0, 0, false), nullptr);
    EXPECT_EQ(first->mesh, nullptr);  // the old mesh was released
    drawing.version = 3;
    drawing.drawing = PolygonShape(6, 500);
    EXPECT_NE(cache.GetDynamicMesh(&owner, drawing, 2, 0, 0, false), nullptr);
    // The owner goes: its mesh is released at the next drain.
    auto last = cache.GetDynamicMesh(&owner, drawing, 2, 0, 0, false);
    cache.ForgetDynamicMesh(&owner);
    EXPECT_NE(last->mesh, nullptr);
    SwfMeshCache::DrainReleasedMeshes();
    EXPECT_EQ(last->mesh, nullptr);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// Without helper threads the ahead work runs between frames: small shapes
// are prepared whole, medium ones in steps, and meshes are built ahead.
TEST(SwfMeshCacheBetweenFrames, PreparesAndBuildsWithinIdleTime) {
    if (SwfMeshBuilder::CanPrepareInParallel()) GTEST_SKIP() << "helpers on: the ahead thread does the work";
    auto movie = MovieWithBytes(9);
    std::vector<std::shared_ptr<Tags::SwfShapeCharacter>> characters;
    for (std::uint16_t id = 1; id <= 6; ++id) {
        characters.push_back(ShapeCharacter(id, PolygonShape(100 + id, 1000)));
        movie->Characters.Add(id, characters.back());
    }
    SwfMeshCache cache(movie, nullptr, 2);
    cache.StartShapeAhead();
    for (int frame = 0; frame < 20; ++frame)
        cache.RunBetweenFrames(std::chrono::steady_clock::now() + std::chrono::milliseconds(20), true);
    EXPECT_GT(cache.BuiltAheadBytes(), 0);
    for (const auto& character : characters) {
        auto mesh = cache.GetShapeMesh(character);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->heldAheadBytes, 0);
    }
    EXPECT_EQ(cache.BuiltAheadBytes(), 0);
}

TEST(SwfMeshCacheBetweenFrames, AFrameFinishesAStartedStepwisePreparation) {
    if (SwfMeshBuilder::CanPrepareInParallel()) GTEST_SKIP() << "helpers on: the ahead thread does the work";
    auto movie = MovieWithBytes(10);
    auto medium = ShapeCharacter(1, PolygonShape(60000, 100000));
    movie->Characters.Add(1, medium);
    SwfMeshCache cache(movie, nullptr, 2);
    cache.StartShapeAhead();
    cache.RunBetweenFrames(std::chrono::steady_clock::now() + std::chrono::microseconds(5200), true);
    auto start = std::chrono::steady_clock::now();
    auto mesh = cache.GetShapeMesh(medium);
    EXPECT_NE(mesh, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

TEST(SwfMeshCacheOrder, FingerprintAndLearnedOrderComeFirst) {
    std::vector<std::uint8_t> bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(MovieContentFingerprint(bytes.data(), bytes.size()), 0xab043f290f6d6026ull);
    EXPECT_EQ(MovieContentFingerprint(nullptr, 0), 0u);
    ShapeOrderFolder folder;
    auto movie = MovieWithBytes(11);
    for (std::uint16_t id : {2, 4, 7, 9}) movie->Characters.Add(id, ShapeCharacter(id, PolygonShape(20, 1000)));
    std::string path = SwfMeshCache(movie, nullptr, 2).LearnedOrderPath();
    std::filesystem::create_directories(folder.Path());
    std::string text = "veltrane shape order 1\n9\n4\n";
    for (int i = 0; i < 5000; ++i) text += std::to_string(10000 + i) + "\n";
    std::ofstream(path, std::ios::binary) << text;
    SwfMeshCache cache(movie, nullptr, 2);
    cache.StartShapeAhead();
    EXPECT_EQ(cache.AheadOrder(), (std::vector<std::uint16_t>{9, 4, 2, 7}));
    EXPECT_EQ(cache.LearnedOrder().size(), 4096u);
    cache.RecordFirstUse(ShapeCharacter(60000, PolygonShape(20, 100)));
    EXPECT_EQ(cache.LearnedOrder().size(), 4096u);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// Runs in its own process with VELTRANE_SHAPE_AHEAD=0.
TEST(SwfMeshCacheAheadOffProcess, NothingIsPreparedOrRecorded) {
    const char* ahead = std::getenv("VELTRANE_SHAPE_AHEAD");
    if (ahead == nullptr || std::string(ahead) != "0") GTEST_SKIP() << "needs VELTRANE_SHAPE_AHEAD=0";
    ShapeOrderFolder folder;
    auto movie = MovieWithBytes(12);
    auto character = ShapeCharacter(3, PolygonShape(40, 1000));
    movie->Characters.Add(3, character);
    {
        SwfMeshCache cache(movie, nullptr, 2);
        cache.StartShapeAhead();
        EXPECT_EQ(cache.AheadCount(), 0u);
        EXPECT_NE(cache.GetShapeMesh(character), nullptr);
        EXPECT_TRUE(cache.LearnedOrder().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path()));
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// Runs in its own process with VELTRANE_PREFETCH_LOG=1 and VELTRANE_LOAD_TIMING=1.
TEST(SwfMeshCacheLogProcess, PrefetchBuildAndLoadLines) {
    const char* log = std::getenv("VELTRANE_PREFETCH_LOG");
    if (log == nullptr || std::string(log) != "1" || std::getenv("VELTRANE_LOAD_TIMING") == nullptr)
        GTEST_SKIP() << "needs VELTRANE_PREFETCH_LOG=1 and VELTRANE_LOAD_TIMING=1";
    SwfMeshCache cache(nullptr, nullptr, 2);
    auto a = ShapeCharacter(1, PolygonShape(40, 1000));
    auto big = ShapeCharacter(2, PolygonShape(200000, 100000));  // takes well over 2 ms to build
    testing::internal::CaptureStderr();
    cache.PrefetchShape(a);
    cache.PrefetchShape(big);
    cache.FlushPrefetch();
    cache.TakePrepared(2);  // build the big one from scratch
    ASSERT_NE(cache.GetShapeMesh(big), nullptr);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[Veltrane prefetch] 2: 1/"), std::string::npos) << out;
    EXPECT_NE(out.find("[Veltrane build] 2@0: "), std::string::npos) << out;
    EXPECT_NE(out.find("[Veltrane load] shape 2 ("), std::string::npos) << out;
    EXPECT_NE(out.find("built on first use: "), std::string::npos) << out;
}

// The start of the ahead work names its list in the load-timing log.
TEST(SwfMeshCacheLogProcess, ShapeAheadStageLine) {
    if (std::getenv("VELTRANE_LOAD_TIMING") == nullptr) GTEST_SKIP() << "needs VELTRANE_LOAD_TIMING=1";
    ShapeOrderFolder folder;
    auto movie = MovieWithBytes(21);
    movie->Characters.Add(1, ShapeCharacter(1, PolygonShape(40, 1000)));
    movie->Characters.Add(2, ShapeCharacter(2, PolygonShape(8, 1000)));  // too small to prepare ahead
    movie->Characters.Add(3, ShapeCharacter(3, PolygonShape(16, 1000)));
    SwfMeshCache cache(movie, nullptr, 2);
    testing::internal::CaptureStderr();
    cache.StartShapeAhead();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[Veltrane load] shape ahead: 2 of 3 shapes, 56 edges, 0 in learned order "), std::string::npos)
        << out;
    EXPECT_NE(out.find(" ms"), std::string::npos) << out;
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// A shape too big for idle time is deferred in the first pass and looked at
// again in the second; a medium one whose steps never fit is parked after
// 2 s. Either way its frame gets the mesh without waiting long.
TEST(SwfMeshCacheBetweenFrames, DeferredAndParkedShapesReachTheirFrames) {
    if (SwfMeshBuilder::CanPrepareInParallel()) GTEST_SKIP() << "helpers on: the ahead thread does the work";
    auto movie = MovieWithBytes(11);
    auto huge = ShapeCharacter(1, PolygonShape(90000, 100000));
    auto medium = ShapeCharacter(2, PolygonShape(30000, 100000));
    auto small = ShapeCharacter(3, PolygonShape(300, 1000));
    for (const auto& c : {huge, medium, small}) movie->Characters.Add(c->Id, c);
    SwfMeshCache cache(movie, nullptr, 2);
    cache.StartShapeAhead();
    const auto start = std::chrono::steady_clock::now();
    // Idle slices too short for any step of the big ones, for a little over 2 s.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2300))
        cache.RunBetweenFrames(std::chrono::steady_clock::now() + std::chrono::microseconds(300), false);
    for (const auto& c : {huge, medium, small}) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_NE(cache.GetShapeMesh(c), nullptr) << c->Id;
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << c->Id;
    }
}

}  // namespace
}  // namespace Veltrane::Rendering
