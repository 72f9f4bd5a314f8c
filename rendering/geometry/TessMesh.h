// The tessellator's half-edge mesh (quad-edge scheme: Org, Sym, Onext, Lnext)
// and the per-thread pools its objects come from. Objects are reached through
// checked handles: a step through an empty handle throws instead of crashing,
// so broken topology from bad numerics surfaces as an exception the fill
// tessellation can catch and retry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Exception.h"

namespace Veltrane::Rendering::LibTessDotNet {

class NullReferenceException : public SystemException {
public:
    NullReferenceException();
    ~NullReferenceException() override;
};

[[noreturn]] void ThrowNullReference();
[[noreturn]] void ThrowIndexOutOfRange();

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* object) : object_(object) {}  // NOLINT(google-explicit-constructor)
    T* operator->() const {
        if (object_ == nullptr) [[unlikely]]
            ThrowNullReference();
        return object_;
    }
    T& operator*() const { return *operator->(); }
    T* Get() const { return object_; }
    bool IsEmpty() const { return object_ == nullptr; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const Ref& other) const { return object_ == other.object_; }
    bool operator!=(const Ref& other) const { return object_ != other.object_; }

private:
    T* object_ = nullptr;
};

// Index into a vector, throwing IndexOutOfRangeException outside it.
template <class V>
auto& CheckedAt(V& values, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= values.size()) [[unlikely]]
        ThrowIndexOutOfRange();
    return values[static_cast<std::size_t>(index)];
}

using PQHandle = std::int32_t;
constexpr PQHandle kInvalidPQHandle = 0x0FFFFFFF;

struct ActiveRegion;

namespace MeshUtils {

struct HalfEdge;
struct Face;

struct Vertex {
    std::int32_t FreeCount = 0;
    Ref<Vertex> Prev, Next;
    Ref<HalfEdge> AnyEdge;
    float Coords[3] = {0, 0, 0};
    float S = 0, T = 0;
    PQHandle QueueHandle = 0;
    std::int32_t OutputIndex = 0;
    void* Data = nullptr;
};

struct Face {
    std::int32_t FreeCount = 0;
    Ref<Face> Prev, Next;
    Ref<HalfEdge> AnyEdge;
    std::int32_t OutputIndex = 0;
    bool Inside = false;
};

struct HalfEdge {
    std::int32_t FreeCount = 0;
    Ref<HalfEdge> PairFirst, PairSecond;
    Ref<HalfEdge> Next;
    Ref<HalfEdge> Twin;
    Ref<HalfEdge> OriginNext;
    Ref<HalfEdge> LeftNext;
    Ref<Vertex> Origin;
    Ref<Face> LeftFace;
    Ref<ActiveRegion> Region;
    std::int32_t Winding = 0;
    // While face labels are deferred: (sequence << 1) | inside of the last
    // region that closed the face on this edge's left, 0 when none did.
    std::int64_t InsideMark = 0;

    // Derived relations of the quad-edge notation.
    Ref<Vertex> Destination() const { return Twin->Origin; }
    Ref<Face> RightFace() const { return Twin->LeftFace; }
    Ref<HalfEdge> Oprev() const { return Twin->LeftNext; }
    Ref<HalfEdge> Lprev() const { return OriginNext->Twin; }
    Ref<HalfEdge> Rprev() const { return Twin->OriginNext; }
    Ref<HalfEdge> Dnext() const { return Rprev()->Twin; }
};

}  // namespace MeshUtils

// One kind of mesh object: objects handed out (owned), a free list of objects
// given back during a run, and a reserve of cleared objects kept between runs.
template <class T>
class TessPool {
public:
    static constexpr std::size_t kMaxFree = 8192;
    static constexpr std::size_t kMaxReserve = 8192;

    TessPool() = default;
    ~TessPool();
    TessPool(const TessPool&) = delete;
    TessPool& operator=(const TessPool&) = delete;

    T* Take();
    void GiveBack(T* object);
    void Recycle();

    std::size_t IssuedCount() const { return issued_.size(); }
    std::size_t FreeCount() const { return free_.size(); }
    std::size_t ReserveCount() const { return reserve_.size(); }

private:
    std::vector<T*> issued_;
    std::vector<T*> free_;
    std::vector<T*> reserve_;
};

class TessPoolSet {
public:
    TessPool<MeshUtils::Vertex> Vertices;
    TessPool<MeshUtils::Face> Faces;
    TessPool<MeshUtils::HalfEdge> Edges;
    // Half-edges visited by ring walks (vertex and face relabelling), so
    // that the sweep's work limit also bounds them.
    std::int64_t RingSteps = 0;

    // The pool set of the Tess at work on this thread; throws
    // InvalidOperationException when there is none.
    static TessPoolSet& Current();
    static std::unique_ptr<TessPoolSet> AcquireForThread();
    static void ReleaseForThread(std::unique_ptr<TessPoolSet> set);
};

// Makes a pool set the thread's current one for the scope's life.
class CurrentPoolScope {
public:
    explicit CurrentPoolScope(TessPoolSet* set);
    ~CurrentPoolScope();
    CurrentPoolScope(const CurrentPoolScope&) = delete;
    CurrentPoolScope& operator=(const CurrentPoolScope&) = delete;

private:
    TessPoolSet* previous_;
};

namespace MeshUtils {

Ref<HalfEdge> MakeEdgePair(Ref<HalfEdge> nextEdge);
void Splice(Ref<HalfEdge> a, Ref<HalfEdge> b);
void AttachNewVertex(Ref<HalfEdge> edge, Ref<Vertex> nextVertex);
void AttachNewFace(Ref<HalfEdge> edge, Ref<Face> nextFace);
void FreeEdgePair(Ref<HalfEdge> edge);
void FreeVertex(Ref<Vertex> vertex, Ref<Vertex> newOrigin);
void FreeFace(Ref<Face> face, Ref<Face> newLeftFace);
double FaceArea(Ref<Face> face);
std::int32_t FaceVertexCount(Ref<Face> face);

}  // namespace MeshUtils

class TessMesh {
public:
    TessMesh();
    ~TessMesh() = default;  // the objects belong to the pools
    TessMesh(const TessMesh&) = delete;
    TessMesh& operator=(const TessMesh&) = delete;

    Ref<MeshUtils::HalfEdge> MakeEdge();
    void Splice(Ref<MeshUtils::HalfEdge> org, Ref<MeshUtils::HalfEdge> dst);
    void RemoveEdge(Ref<MeshUtils::HalfEdge> edge);
    Ref<MeshUtils::HalfEdge> ExtendEdge(Ref<MeshUtils::HalfEdge> edge);
    Ref<MeshUtils::HalfEdge> SplitEdge(Ref<MeshUtils::HalfEdge> edge);
    Ref<MeshUtils::HalfEdge> Connect(Ref<MeshUtils::HalfEdge> org, Ref<MeshUtils::HalfEdge> dst);
    // Merges inside triangles into convex polygons of at most maxVertsPerFace
    // vertices; budget counts edge visits and throws when spent.
    void MergeIntoConvexPolygons(std::int32_t maxVertsPerFace, std::int64_t& budget);
    void ReleaseAll();

    // With labels deferred the operations keep the rings but leave LeftFace
    // stale: relabelling a split or joined face walks its ring, and while a
    // sweep runs the contour's two faces hold nearly every edge, so each
    // crossing would cost a walk of the whole outline. The sweep marks the
    // edges its regions close instead, and RebuildFaces makes one face per
    // ring afterwards, inside when the ring's latest mark says so.
    void DeferFaceLabels();
    bool FaceLabelsDeferred() const { return deferFaceLabels_; }
    // Sets the face on e's left inside or outside now, or marks e when
    // labels are deferred; makeAnyEdge also makes e the face's edge.
    void LabelLeftFace(Ref<MeshUtils::HalfEdge> e, bool inside, bool makeAnyEdge);
    // Ends the deferral: every face is made anew from the rings, in edge
    // list order. Returns the half-edges visited.
    std::int64_t RebuildFaces();

    Ref<MeshUtils::Vertex> VertexHead;
    Ref<MeshUtils::Face> FaceHead;
    Ref<MeshUtils::HalfEdge> EdgeHead;
    Ref<MeshUtils::HalfEdge> EdgeHeadTwin;

private:
    bool deferFaceLabels_ = false;
    std::int64_t markSequence_ = 0;
};

}  // namespace Veltrane::Rendering::LibTessDotNet
