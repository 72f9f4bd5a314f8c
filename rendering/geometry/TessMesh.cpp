#include "rendering/geometry/TessMesh.h"

#include <algorithm>
#include <new>

#include "rendering/geometry/TessPredicates.h"

namespace Veltrane::Rendering::LibTessDotNet {

NullReferenceException::NullReferenceException()
    : SystemException("Object reference not set to an instance of an object.") {}
NullReferenceException::~NullReferenceException() = default;

void ThrowNullReference() { throw NullReferenceException(); }
void ThrowIndexOutOfRange() { throw IndexOutOfRangeException("Index was outside the bounds of the array."); }

// ---- pools ----

namespace {

template <class T>
void ClearObject(T* object) {
    const std::int32_t freeCount = object->FreeCount;
    *object = T{};
    object->FreeCount = freeCount;
}

thread_local std::unique_ptr<TessPoolSet> tCachedPoolSet;
thread_local TessPoolSet* tCurrentPoolSet = nullptr;

}  // namespace

template <class T>
TessPool<T>::~TessPool() {
    for (T* object : issued_) delete object;
    for (T* object : reserve_) delete object;
}

template <class T>
T* TessPool<T>::Take() {
    if (!free_.empty()) {
        T* object = free_.back();
        free_.pop_back();
        --object->FreeCount;
        return object;
    }
    if (!reserve_.empty()) {
        T* object = reserve_.back();
        reserve_.pop_back();
        issued_.push_back(object);
        return object;
    }
    if (issued_.size() == issued_.capacity())  // grown first: no leak when growing fails
        issued_.reserve(std::max<std::size_t>(64, issued_.size() * 2));
    T* object = new T();
    issued_.push_back(object);
    return object;
}

template <class T>
void TessPool<T>::GiveBack(T* object) {
    ClearObject(object);
    if (free_.size() < kMaxFree) {
        free_.push_back(object);
        ++object->FreeCount;
    }
}

template <class T>
void TessPool<T>::Recycle() {
    const std::size_t target = std::min(reserve_.size() + issued_.size(), kMaxReserve);
    if (reserve_.capacity() < target) {
        try {
            reserve_.reserve(target);
        } catch (const std::bad_alloc&) {}
    }
    std::size_t kept = 0;
    for (T* object : issued_) {
        if (object->FreeCount > 0) {
            issued_[kept++] = object;
        } else if (reserve_.size() >= kMaxReserve || reserve_.size() >= reserve_.capacity()) {
            delete object;
        } else {
            ClearObject(object);
            reserve_.push_back(object);
        }
    }
    issued_.resize(kept);
}

template class TessPool<MeshUtils::Vertex>;
template class TessPool<MeshUtils::Face>;
template class TessPool<MeshUtils::HalfEdge>;

TessPoolSet& TessPoolSet::Current() {
    if (tCurrentPoolSet == nullptr)
        throw InvalidOperationException("LibTess mesh objects need a Tess at work on this thread.");
    return *tCurrentPoolSet;
}

std::unique_ptr<TessPoolSet> TessPoolSet::AcquireForThread() {
    if (tCachedPoolSet) return std::move(tCachedPoolSet);
    return std::make_unique<TessPoolSet>();
}

void TessPoolSet::ReleaseForThread(std::unique_ptr<TessPoolSet> set) {
    if (!set) return;
    set->Vertices.Recycle();
    set->Faces.Recycle();
    set->Edges.Recycle();
    if (!tCachedPoolSet) tCachedPoolSet = std::move(set);
}

CurrentPoolScope::CurrentPoolScope(TessPoolSet* set) : previous_(tCurrentPoolSet) { tCurrentPoolSet = set; }
CurrentPoolScope::~CurrentPoolScope() { tCurrentPoolSet = previous_; }

// ---- mesh primitives ----

namespace MeshUtils {

Ref<HalfEdge> MakeEdgePair(Ref<HalfEdge> nextEdge) {
    TessPoolSet& pools = TessPoolSet::Current();
    Ref<HalfEdge> e = pools.Edges.Take();
    Ref<HalfEdge> eSym;
    try {
        eSym = pools.Edges.Take();
    } catch (...) {
        pools.Edges.GiveBack(e.Get());
        throw;
    }
    nextEdge = nextEdge->PairFirst;
    // Insert the pair before nextEdge's: first halves run forwards, second
    // halves backwards.
    Ref<HalfEdge> ePrev = nextEdge->Twin->Next;
    eSym->Next = ePrev;
    ePrev->Twin->Next = e;
    e->Next = nextEdge;
    nextEdge->Twin->Next = eSym;

    e->PairFirst = e;
    e->PairSecond = Ref<HalfEdge>();
    eSym->PairFirst = e;
    eSym->PairSecond = eSym;
    e->Twin = eSym;
    e->OriginNext = e;
    e->LeftNext = eSym;
    eSym->Twin = e;
    eSym->OriginNext = eSym;
    eSym->LeftNext = e;
    return e;
}

void Splice(Ref<HalfEdge> a, Ref<HalfEdge> b) {
    Ref<HalfEdge> aOnext = a->OriginNext;
    Ref<HalfEdge> bOnext = b->OriginNext;
    aOnext->Twin->LeftNext = b;
    bOnext->Twin->LeftNext = a;
    a->OriginNext = bOnext;
    b->OriginNext = aOnext;
}

void AttachNewVertex(Ref<HalfEdge> edge, Ref<Vertex> nextVertex) {
    TessPoolSet& pools = TessPoolSet::Current();
    Ref<Vertex> vNew = pools.Vertices.Take();
    Ref<Vertex> vPrev = nextVertex->Prev;
    vNew->Prev = vPrev;
    vPrev->Next = vNew;
    vNew->Next = nextVertex;
    nextVertex->Prev = vNew;
    vNew->AnyEdge = edge;
    Ref<HalfEdge> e = edge;
    std::int64_t steps = 0;
    do {
        e->Origin = vNew;
        e = e->OriginNext;
        ++steps;
    } while (e != edge);
    pools.RingSteps += steps;
}

void AttachNewFace(Ref<HalfEdge> edge, Ref<Face> nextFace) {
    TessPoolSet& pools = TessPoolSet::Current();
    Ref<Face> fNew = pools.Faces.Take();
    Ref<Face> fPrev = nextFace->Prev;
    fNew->Prev = fPrev;
    fPrev->Next = fNew;
    fNew->Next = nextFace;
    nextFace->Prev = fNew;
    fNew->AnyEdge = edge;
    fNew->Inside = nextFace->Inside;
    Ref<HalfEdge> e = edge;
    std::int64_t steps = 0;
    do {
        e->LeftFace = fNew;
        e = e->LeftNext;
        ++steps;
    } while (e != edge);
    pools.RingSteps += steps;
}

void FreeEdgePair(Ref<HalfEdge> edge) {
    edge = edge->PairFirst;
    Ref<HalfEdge> eNext = edge->Next;
    Ref<HalfEdge> ePrev = edge->Twin->Next;
    eNext->Twin->Next = ePrev;
    ePrev->Twin->Next = eNext;
    TessPoolSet::Current().Edges.GiveBack(edge.Get());
}

void FreeVertex(Ref<Vertex> vertex, Ref<Vertex> newOrigin) {
    TessPoolSet& pools = TessPoolSet::Current();
    Ref<HalfEdge> start = vertex->AnyEdge;
    Ref<HalfEdge> e = start;
    std::int64_t steps = 0;
    do {
        e->Origin = newOrigin;
        e = e->OriginNext;
        ++steps;
    } while (e != start);
    pools.RingSteps += steps;
    Ref<Vertex> vPrev = vertex->Prev;
    Ref<Vertex> vNext = vertex->Next;
    vNext->Prev = vPrev;
    vPrev->Next = vNext;
    pools.Vertices.GiveBack(vertex.Get());
}

void FreeFace(Ref<Face> face, Ref<Face> newLeftFace) {
    TessPoolSet& pools = TessPoolSet::Current();
    Ref<HalfEdge> start = face->AnyEdge;
    Ref<HalfEdge> e = start;
    std::int64_t steps = 0;
    do {
        e->LeftFace = newLeftFace;
        e = e->LeftNext;
        ++steps;
    } while (e != start);
    pools.RingSteps += steps;
    Ref<Face> fPrev = face->Prev;
    Ref<Face> fNext = face->Next;
    fNext->Prev = fPrev;
    fPrev->Next = fNext;
    pools.Faces.GiveBack(face.Get());
}

double FaceArea(Ref<Face> face) {
    double area = 0;
    Ref<HalfEdge> e = face->AnyEdge;
    do {
        const Vertex& o = *e->Origin;
        const Vertex& d = *e->Destination();
        area += (double(o.S) - d.S) * (double(o.T) + d.T);
        e = e->LeftNext;
    } while (e != face->AnyEdge);
    return area;
}

std::int32_t FaceVertexCount(Ref<Face> face) {
    std::int32_t count = 0;
    Ref<HalfEdge> e = face->AnyEdge;
    do {
        ++count;
        e = e->LeftNext;
    } while (e != face->AnyEdge);
    return count;
}

}  // namespace MeshUtils

// ---- mesh operations ----

using MeshUtils::Face;
using MeshUtils::HalfEdge;
using MeshUtils::Vertex;

namespace {

// True when a's left ring is no longer than b's, found by walking both
// together: the cost is twice the shorter ring.
bool LeftRingNoLonger(Ref<HalfEdge> a, Ref<HalfEdge> b) {
    Ref<HalfEdge> ea = a, eb = b;
    std::int64_t steps = 0;
    bool result;
    for (;;) {
        ea = ea->LeftNext;
        eb = eb->LeftNext;
        steps += 2;
        if (ea == a) {
            result = true;
            break;
        }
        if (eb == b) {
            result = false;
            break;
        }
    }
    TessPoolSet::Current().RingSteps += steps;
    return result;
}

// A face was just cut into the rings of a and b: a new face takes a's ring
// and the old one stays on b's, or the other way round when a's ring is the
// longer, so that only the shorter ring is relabelled. Both faces carry the
// same fields; only which object sits where differs.
void LabelSplitFace(Ref<HalfEdge> a, Ref<HalfEdge> b, Ref<Face> face) {
    if (LeftRingNoLonger(a, b)) {
        MeshUtils::AttachNewFace(a, face);
        face->AnyEdge = b;
    } else {
        MeshUtils::AttachNewFace(b, face);
        face->AnyEdge = a;
    }
}

// Two faces become one (their rings are about to be joined): the shorter
// ring is relabelled, and the surviving object takes the fields of `kept`.
void JoinFaces(Ref<Face> dropped, Ref<Face> kept) {
    if (LeftRingNoLonger(dropped->AnyEdge, kept->AnyEdge)) {
        MeshUtils::FreeFace(dropped, kept);
    } else {
        dropped->AnyEdge = kept->AnyEdge;
        dropped->Inside = kept->Inside;
        MeshUtils::FreeFace(kept, dropped);
    }
}

}  // namespace

TessMesh::TessMesh() {
    TessPoolSet& pools = TessPoolSet::Current();
    VertexHead = pools.Vertices.Take();
    FaceHead = pools.Faces.Take();
    EdgeHead = pools.Edges.Take();
    EdgeHeadTwin = pools.Edges.Take();
    VertexHead->Prev = VertexHead->Next = VertexHead;
    FaceHead->Prev = FaceHead->Next = FaceHead;
    EdgeHead->Next = EdgeHead;
    EdgeHead->Twin = EdgeHeadTwin;
    EdgeHead->PairFirst = EdgeHead;
    EdgeHeadTwin->Next = EdgeHeadTwin;
    EdgeHeadTwin->Twin = EdgeHead;
    EdgeHeadTwin->PairFirst = EdgeHead;
    EdgeHeadTwin->PairSecond = EdgeHeadTwin;
}

Ref<HalfEdge> TessMesh::MakeEdge() {
    Ref<HalfEdge> e = MeshUtils::MakeEdgePair(EdgeHead);
    MeshUtils::AttachNewVertex(e, VertexHead);
    MeshUtils::AttachNewVertex(e->Twin, VertexHead);
    MeshUtils::AttachNewFace(e, FaceHead);
    return e;
}

void TessMesh::Splice(Ref<HalfEdge> eOrg, Ref<HalfEdge> eDst) {
    if (eOrg == eDst) return;
    bool joiningVertices = false;
    bool joiningLoops = false;
    if (eDst->Origin != eOrg->Origin) {
        joiningVertices = true;
        MeshUtils::FreeVertex(eDst->Origin, eOrg->Origin);
    }
    if (!deferFaceLabels_ && eDst->LeftFace != eOrg->LeftFace) {
        joiningLoops = true;
        JoinFaces(eDst->LeftFace, eOrg->LeftFace);
    }
    MeshUtils::Splice(eDst, eOrg);
    if (!joiningVertices) {
        MeshUtils::AttachNewVertex(eDst, eOrg->Origin);
        eOrg->Origin->AnyEdge = eOrg;
    }
    if (!deferFaceLabels_ && !joiningLoops) LabelSplitFace(eDst, eOrg, eOrg->LeftFace);
}

void TessMesh::RemoveEdge(Ref<HalfEdge> eDel) {
    Ref<HalfEdge> eDelSym = eDel->Twin;
    if (deferFaceLabels_) {
        // The rings only; faces are made anew afterwards.
        if (eDel->OriginNext == eDel) {
            MeshUtils::FreeVertex(eDel->Origin, Ref<Vertex>());
        } else {
            const Ref<HalfEdge> oprev = eDel->Oprev();
            eDel->Origin->AnyEdge = eDel->OriginNext;
            MeshUtils::Splice(eDel, oprev);
        }
        if (eDelSym->OriginNext == eDelSym) {
            MeshUtils::FreeVertex(eDelSym->Origin, Ref<Vertex>());
        } else {
            eDelSym->Origin->AnyEdge = eDelSym->OriginNext;
            MeshUtils::Splice(eDelSym, eDelSym->Oprev());
        }
        MeshUtils::FreeEdgePair(eDel);
        return;
    }
    bool joiningLoops = false;
    if (eDel->LeftFace != eDel->RightFace()) {
        joiningLoops = true;
        MeshUtils::FreeFace(eDel->LeftFace, eDel->RightFace());
    }
    if (eDel->OriginNext == eDel) {
        MeshUtils::FreeVertex(eDel->Origin, Ref<Vertex>());
    } else {
        const Ref<HalfEdge> oprev = eDel->Oprev();
        eDel->RightFace()->AnyEdge = oprev;
        eDel->Origin->AnyEdge = eDel->OriginNext;
        MeshUtils::Splice(eDel, oprev);
        if (!joiningLoops) LabelSplitFace(eDel, oprev, eDel->LeftFace);
    }
    if (eDelSym->OriginNext == eDelSym) {
        MeshUtils::FreeVertex(eDelSym->Origin, Ref<Vertex>());
        MeshUtils::FreeFace(eDelSym->LeftFace, Ref<Face>());
    } else {
        eDel->LeftFace->AnyEdge = eDelSym->Oprev();
        eDelSym->Origin->AnyEdge = eDelSym->OriginNext;
        MeshUtils::Splice(eDelSym, eDelSym->Oprev());
    }
    MeshUtils::FreeEdgePair(eDel);
}

Ref<HalfEdge> TessMesh::ExtendEdge(Ref<HalfEdge> eOrg) {
    Ref<HalfEdge> eNew = MeshUtils::MakeEdgePair(eOrg);
    Ref<HalfEdge> eNewSym = eNew->Twin;
    MeshUtils::Splice(eNew, eOrg->LeftNext);
    eNew->Origin = eOrg->Destination();
    MeshUtils::AttachNewVertex(eNewSym, eNew->Origin);
    eNew->LeftFace = eNewSym->LeftFace = eOrg->LeftFace;
    return eNew;
}

Ref<HalfEdge> TessMesh::SplitEdge(Ref<HalfEdge> eOrg) {
    Ref<HalfEdge> temp = ExtendEdge(eOrg);
    Ref<HalfEdge> eNew = temp->Twin;
    MeshUtils::Splice(eOrg->Twin, eOrg->Twin->Oprev());
    MeshUtils::Splice(eOrg->Twin, eNew);
    eOrg->Twin->Origin = eNew->Origin;
    eNew->Destination()->AnyEdge = eNew->Twin;
    eNew->Twin->LeftFace = eOrg->RightFace();
    eNew->Winding = eOrg->Winding;
    eNew->Twin->Winding = eOrg->Twin->Winding;
    return eNew;
}

Ref<HalfEdge> TessMesh::Connect(Ref<HalfEdge> eOrg, Ref<HalfEdge> eDst) {
    Ref<HalfEdge> eNew = MeshUtils::MakeEdgePair(eOrg);
    Ref<HalfEdge> eNewSym = eNew->Twin;
    bool joiningLoops = false;
    if (!deferFaceLabels_ && eDst->LeftFace != eOrg->LeftFace) {
        joiningLoops = true;
        JoinFaces(eDst->LeftFace, eOrg->LeftFace);
    }
    MeshUtils::Splice(eNew, eOrg->LeftNext);
    MeshUtils::Splice(eNewSym, eDst);
    eNew->Origin = eOrg->Destination();
    eNewSym->Origin = eDst->Origin;
    if (deferFaceLabels_) return eNew;
    eNew->LeftFace = eNewSym->LeftFace = eOrg->LeftFace;
    eOrg->LeftFace->AnyEdge = eNewSym;
    if (!joiningLoops) LabelSplitFace(eNew, eNewSym, eOrg->LeftFace);
    return eNew;
}

void TessMesh::DeferFaceLabels() { deferFaceLabels_ = true; }

void TessMesh::LabelLeftFace(Ref<HalfEdge> e, bool inside, bool makeAnyEdge) {
    if (deferFaceLabels_) {
        e->InsideMark = (++markSequence_ << 1) | (inside ? 1 : 0);
        return;
    }
    Ref<Face> f = e->LeftFace;
    f->Inside = inside;
    if (makeAnyEdge) f->AnyEdge = e;
}

std::int64_t TessMesh::RebuildFaces() {
    if (!deferFaceLabels_) return 0;
    deferFaceLabels_ = false;
    markSequence_ = 0;
    TessPoolSet& pools = TessPoolSet::Current();
    for (Ref<Face> f = FaceHead->Next; f != FaceHead;) {
        Ref<Face> next = f->Next;
        pools.Faces.GiveBack(f.Get());
        f = next;
    }
    FaceHead->Next = FaceHead->Prev = FaceHead;
    std::int64_t steps = 0;
    for (Ref<HalfEdge> e = EdgeHead->Next; e != EdgeHead; e = e->Next) {
        e->LeftFace = Ref<Face>();
        e->Twin->LeftFace = Ref<Face>();
        ++steps;
    }
    // A ring is never longer than all half-edges; a longer walk means broken links.
    const std::int64_t maxRing = 2 * steps + 2;
    for (Ref<HalfEdge> pair = EdgeHead->Next; pair != EdgeHead; pair = pair->Next) {
        for (Ref<HalfEdge> start : {pair, pair->Twin}) {
            if (start->LeftFace) continue;
            Ref<Face> f = pools.Faces.Take();
            Ref<Face> last = FaceHead->Prev;
            f->Prev = last;
            f->Next = FaceHead;
            last->Next = f;
            FaceHead->Prev = f;
            Ref<HalfEdge> marked = start;
            std::int64_t best = 0;
            Ref<HalfEdge> e = start;
            std::int64_t ring = 0;
            do {
                if (++ring > maxRing) throw InvalidOperationException("The tessellator's mesh has a broken face ring.");
                e->LeftFace = f;
                if (e->InsideMark > best) {
                    best = e->InsideMark;
                    marked = e;
                }
                e->InsideMark = 0;
                e = e->LeftNext;
                ++steps;
            } while (e != start);
            f->AnyEdge = marked;
            f->Inside = (best & 1) != 0;
        }
    }
    pools.RingSteps += steps;
    return steps;
}

void TessMesh::MergeIntoConvexPolygons(std::int32_t maxVertsPerFace, std::int64_t& budget) {
    for (Ref<Face> f = FaceHead->Next; f != FaceHead; f = f->Next) {
        if (!f->Inside) continue;
        Ref<HalfEdge> eCur = f->AnyEdge;
        Ref<Vertex> vStart = eCur->Origin;
        for (;;) {
            if (--budget < 0)
                throw InvalidOperationException("The tessellator gave up on a fill that needs too much work.");
            Ref<HalfEdge> eNext = eCur->LeftNext;
            Ref<HalfEdge> eSym = eCur->Twin;
            bool merged = false;
            if (eSym->LeftFace && eSym->LeftFace->Inside) {
                const std::int32_t curCount = MeshUtils::FaceVertexCount(f);
                const std::int32_t symCount = MeshUtils::FaceVertexCount(eSym->LeftFace);
                budget -= curCount + symCount;
                if (curCount + symCount - 2 <= maxVertsPerFace &&
                    TurnsLeft(*eCur->Lprev()->Origin, *eCur->Origin, *eSym->LeftNext->LeftNext->Origin) &&
                    TurnsLeft(*eSym->Lprev()->Origin, *eSym->Origin, *eCur->LeftNext->LeftNext->Origin)) {
                    eNext = eSym->LeftNext;
                    RemoveEdge(eSym);
                    merged = true;
                }
            }
            if (!merged && eCur->LeftNext->Origin == vStart) break;
            eCur = eNext;
        }
    }
}

void TessMesh::ReleaseAll() {
    TessPoolSet& pools = TessPoolSet::Current();
    for (Ref<Face> f = FaceHead->Next; f != FaceHead;) {
        Ref<Face> next = f->Next;
        pools.Faces.GiveBack(f.Get());
        f = next;
    }
    for (Ref<Vertex> v = VertexHead->Next; v != VertexHead;) {
        Ref<Vertex> next = v->Next;
        pools.Vertices.GiveBack(v.Get());
        v = next;
    }
    for (Ref<HalfEdge> e = EdgeHead->Next; e != EdgeHead;) {
        Ref<HalfEdge> next = e->Next;
        pools.Edges.GiveBack(e.Get());
        e = next;
    }
    VertexHead = Ref<Vertex>();
    FaceHead = Ref<Face>();
    EdgeHead = Ref<HalfEdge>();
    EdgeHeadTwin = Ref<HalfEdge>();
}

}  // namespace Veltrane::Rendering::LibTessDotNet
