#include "rendering/geometry/TessSweep.h"

#include <algorithm>
#include <cmath>

#include "rendering/geometry/TessPredicates.h"

namespace Veltrane::Rendering::LibTessDotNet {

using MeshUtils::HalfEdge;
using MeshUtils::Vertex;

namespace {

constexpr std::size_t kRegionBlock = 170;
// The sweep's nested calls (an event processed again after a connection, a
// dirty-region walk restarted after a crossing) stay shallow on real input;
// deeper nesting means the numerics went wrong.
constexpr std::int32_t kMaxNesting = 200;
// Every crossing adds a vertex, edges and later triangles: it counts this
// much toward the work limit, so that a scribble of long edges crossing each
// other (millions of crossings, a gigabyte of mesh) gives up after about
// 200,000 of them.
constexpr std::int64_t kCrossingWork = 2000;

bool VertexOrderFunction(Ref<Vertex> u, Ref<Vertex> v) { return VertexAtOrBefore(*u, *v); }

double BlendByWeights(double a, double x, double b, double y) {
    a = a < 0 ? 0 : a;
    b = b < 0 ? 0 : b;
    if (a <= b) return b == 0 ? (x + y) / 2 : x + (y - x) * (a / (a + b));
    return y + (x - y) * (b / (a + b));
}

// Where segments o1-d1 and o2-d2 cross, found separately along S and along T
// from the signed distances of the inner ends, so that the result lies
// within both segments' boxes even when they are nearly parallel.
void CrossingPoint(const Vertex* o1, const Vertex* d1, const Vertex* o2, const Vertex* d2, Vertex& v) {
    if (!VertexAtOrBefore(*o1, *d1)) std::swap(o1, d1);
    if (!VertexAtOrBefore(*o2, *d2)) std::swap(o2, d2);
    if (!VertexAtOrBefore(*o1, *o2)) {
        std::swap(o1, o2);
        std::swap(d1, d2);
    }
    double s;
    if (!VertexAtOrBefore(*o2, *d1)) {
        s = (double(o2->S) + d1->S) / 2;
    } else if (VertexAtOrBefore(*d1, *d2)) {
        double z1 = EdgeOffset(*o1, *o2, *d1), z2 = EdgeOffset(*o2, *d1, *d2);
        if (z1 + z2 < 0) {
            z1 = -z1;
            z2 = -z2;
        }
        s = BlendByWeights(z1, o2->S, z2, d1->S);
    } else {
        double z1 = EdgeSide(*o1, *o2, *d1), z2 = -EdgeSide(*o1, *d2, *d1);
        if (z1 + z2 < 0) {
            z1 = -z1;
            z2 = -z2;
        }
        s = BlendByWeights(z1, o2->S, z2, d2->S);
    }
    if (!VertexAtOrBeforeByT(*o1, *d1)) std::swap(o1, d1);
    if (!VertexAtOrBeforeByT(*o2, *d2)) std::swap(o2, d2);
    if (!VertexAtOrBeforeByT(*o1, *o2)) {
        std::swap(o1, o2);
        std::swap(d1, d2);
    }
    double t;
    if (!VertexAtOrBeforeByT(*o2, *d1)) {
        t = (double(o2->T) + d1->T) / 2;
    } else if (VertexAtOrBeforeByT(*d1, *d2)) {
        double z1 = EdgeOffsetByT(*o1, *o2, *d1), z2 = EdgeOffsetByT(*o2, *d1, *d2);
        if (z1 + z2 < 0) {
            z1 = -z1;
            z2 = -z2;
        }
        t = BlendByWeights(z1, o2->T, z2, d1->T);
    } else {
        double z1 = EdgeSideByT(*o1, *o2, *d1), z2 = -EdgeSideByT(*o1, *d2, *d1);
        if (z1 + z2 < 0) {
            z1 = -z1;
            z2 = -z2;
        }
        t = BlendByWeights(z1, o2->T, z2, d2->T);
    }
    v.S = static_cast<float>(s);
    v.T = static_cast<float>(t);
}

}  // namespace

class TessSweep::Nesting {
public:
    explicit Nesting(TessSweep& sweep) : sweep_(sweep) {
        if (++sweep_.depth_ > kMaxNesting) {
            --sweep_.depth_;
            throw InvalidOperationException("The tessellator's sweep nested too deeply.");
        }
    }
    ~Nesting() { --sweep_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    TessSweep& sweep_;
};

TessSweep::TessSweep(TessMesh& mesh, TessWindingRule rule, float sentinelExtent, const TessCombineCallback* combine,
                     std::int64_t workLimit)
    : mesh_(mesh),
      pools_(TessPoolSet::Current()),
      ringStart_(pools_.RingSteps),
      rule_(rule),
      sentinelExtent_(sentinelExtent),
      combine_(combine),
      workLimit_(workLimit),
      usedInRegionBlock_(kRegionBlock) {}

TessSweep::~TessSweep() = default;

void TessSweep::Spend(std::int64_t amount) {
    work_ += amount;
    if (work_ + (pools_.RingSteps - ringStart_) > workLimit_) [[unlikely]]
        throw TessWorkLimitException();
}

ActiveRegion* TessSweep::NewRegion() {
    if (usedInRegionBlock_ == kRegionBlock) {
        regionBlocks_.push_back(std::make_unique<ActiveRegion[]>(kRegionBlock));
        usedInRegionBlock_ = 0;
    }
    return &regionBlocks_.back()[usedInRegionBlock_++];
}

bool TessSweep::RegionOrder(void* context, RegionRef reg1, RegionRef reg2) {
    auto* sweep = static_cast<TessSweep*>(context);
    const VertexRef ev = sweep->event_;
    const EdgeRef e1 = reg1->UpperEdge;
    const EdgeRef e2 = reg2->UpperEdge;
    if (e1->Destination() == ev) {
        if (e2->Destination() == ev) {
            if (VertexAtOrBefore(e1->Origin, e2->Origin))
                return EdgeSide(e2->Destination(), e1->Origin, e2->Origin) <= 0;
            return EdgeSide(e1->Destination(), e2->Origin, e1->Origin) >= 0;
        }
        return EdgeSide(e2->Destination(), ev, e2->Origin) <= 0;
    }
    if (e2->Destination() == ev) return EdgeSide(e1->Destination(), ev, e1->Origin) >= 0;
    return EdgeOffset(e1->Destination(), ev, e1->Origin) >= EdgeOffset(e2->Destination(), ev, e2->Origin);
}

// ---- region helpers ----

TessSweep::RegionRef TessSweep::InsertRegionBelow(RegionRef above, EdgeRef edge) {
    RegionRef region = NewRegion();
    region->UpperEdge = edge;
    std::int64_t steps = 0;
    region->Node = dictionary_->InsertBefore(above->Node, region, steps);
    Spend(steps);
    edge->Region = region;
    return region;
}

void TessSweep::RemoveRegion(RegionRef region) {
    region->UpperEdge->Region = RegionRef();
    dictionary_->Remove(region->Node);
}

void TessSweep::UpdateRegionWinding(RegionRef region) {
    region->WindingNumber = RegionAbove(region)->WindingNumber + region->UpperEdge->Winding;
    region->Inside = Inside(region->WindingNumber);
}

void TessSweep::CloseRegion(RegionRef region) {
    mesh_.LabelLeftFace(region->UpperEdge, region->Inside, true);
    RemoveRegion(region);
}

void TessSweep::ReplaceTemporaryEdge(RegionRef region, EdgeRef newEdge) {
    mesh_.RemoveEdge(region->UpperEdge);
    region->TemporaryUpperEdge = false;
    region->UpperEdge = newEdge;
    newEdge->Region = region;
}

void TessSweep::MergeEdgeWindings(EdgeRef dst, EdgeRef src) {
    dst->Winding += src->Winding;
    dst->Twin->Winding += src->Twin->Winding;
}

TessSweep::RegionRef TessSweep::TopRegionAtOrigin(RegionRef region) {
    const VertexRef org = region->UpperEdge->Origin;
    do {
        region = RegionAbove(region);
        Spend(1);
    } while (region->UpperEdge->Origin == org);
    if (region->TemporaryUpperEdge) {
        EdgeRef e = mesh_.Connect(RegionBelow(region)->UpperEdge->Twin, region->UpperEdge->LeftNext);
        ReplaceTemporaryEdge(region, e);
        region = RegionAbove(region);
    }
    return region;
}

TessSweep::RegionRef TessSweep::TopRegionAtDestination(RegionRef region) {
    const VertexRef dst = region->UpperEdge->Destination();
    do {
        region = RegionAbove(region);
        Spend(1);
    } while (region->UpperEdge->Destination() == dst);
    return region;
}

// ---- set-up and tear-down ----

void TessSweep::DropZeroLengthEdges() {
    const EdgeRef head = mesh_.EdgeHead;
    EdgeRef eNext;
    for (EdgeRef e = head->Next; e != head; e = eNext) {
        Spend(1);
        eNext = e->Next;
        EdgeRef eLnext = e->LeftNext;
        if (VertexSamePlace(e->Origin, e->Destination()) && e->LeftNext->LeftNext != e) {
            // Zero-length edge in a contour of at least three: merge its ends.
            mesh_.Splice(eLnext, e);
            mesh_.RemoveEdge(e);
            e = eLnext;
            eLnext = e->LeftNext;
        }
        if (eLnext->LeftNext == e) {
            // A contour of one or two edges.
            if (eLnext != e) {
                if (eLnext == eNext || eLnext == eNext->Twin) eNext = eNext->Next;
                mesh_.RemoveEdge(eLnext);
            }
            if (e == eNext || e == eNext->Twin) eNext = eNext->Next;
            mesh_.RemoveEdge(e);
        }
    }
}

PQHandle TessSweep::QueueInsert(VertexRef v) {
    const PQHandle handle = queue_->Insert(v);
    if (handle == kInvalidPQHandle) throw InvalidOperationException("PQHandle should not be invalid");
    return handle;
}

void TessSweep::FillEventQueue() {
    std::int64_t count = 0;
    for (VertexRef v = mesh_.VertexHead->Next; v != mesh_.VertexHead; v = v->Next) ++count;
    Spend(count);
    queue_ = std::make_unique<TessEventQueue>(static_cast<std::int32_t>(std::min<std::int64_t>(count + 8, 1 << 30)),
                                              &VertexOrderFunction);
    for (VertexRef v = mesh_.VertexHead->Next; v != mesh_.VertexHead; v = v->Next) v->QueueHandle = QueueInsert(v);
    queue_->Init();
}

void TessSweep::DropTwoEdgeFaces() {
    Ref<MeshUtils::Face> fNext;
    for (Ref<MeshUtils::Face> f = mesh_.FaceHead->Next; f != mesh_.FaceHead; f = fNext) {
        Spend(1);
        fNext = f->Next;
        EdgeRef e = f->AnyEdge;
        if (e->LeftNext->LeftNext == e) {
            MergeEdgeWindings(e->OriginNext, e);
            mesh_.RemoveEdge(e);
        }
    }
}

void TessSweep::InitEdgeDict() {
    dictionary_ = std::make_unique<TessEdgeDictionary>(&TessSweep::RegionOrder, this);
    InsertSentinelRegion(-sentinelExtent_, sentinelExtent_, -sentinelExtent_);
    InsertSentinelRegion(-sentinelExtent_, sentinelExtent_, sentinelExtent_);
}

void TessSweep::InsertSentinelRegion(float smin, float smax, float t) {
    EdgeRef e = mesh_.MakeEdge();
    e->Origin->S = smax;
    e->Origin->T = t;
    e->Destination()->S = smin;
    e->Destination()->T = t;
    event_ = e->Destination();
    RegionRef region = NewRegion();
    region->UpperEdge = e;
    region->WindingNumber = 0;
    region->Inside = false;
    std::int64_t steps = 0;
    region->Node = dictionary_->Insert(region, steps);
    Spend(steps);
}

void TessSweep::ClearEdgeDictionary() {
    for (;;) {
        RegionRef region = dictionary_->Min()->Key;
        if (region.IsEmpty()) break;
        Spend(1);
        RemoveRegion(region);
    }
}

void TessSweep::SweepInterior() {
    DropZeroLengthEdges();
    FillEventQueue();
    DropTwoEdgeFaces();
    if (deferFaceLabels_) mesh_.DeferFaceLabels();
    InitEdgeDict();
    for (;;) {
        VertexRef v = queue_->ExtractMin();
        if (v.IsEmpty()) break;
        for (;;) {
            VertexRef next = queue_->Minimum();
            if (next.IsEmpty() || !VertexSamePlace(next, v)) break;
            next = queue_->ExtractMin();
            mesh_.Splice(v->AnyEdge, next->AnyEdge);
            Spend(1);
        }
        ProcessEvent(v);
    }
    ClearEdgeDictionary();
    queue_.reset();
    mesh_.RebuildFaces();
    Spend(0);
    DropTwoEdgeFaces();
}

// ---- events ----

void TessSweep::ProcessEvent(VertexRef v) {
    Nesting nesting(*this);
    Spend(1);
    event_ = v;
    EdgeRef e = v->AnyEdge;
    while (e->Region.IsEmpty()) {
        Spend(1);
        e = e->OriginNext;
        if (e == v->AnyEdge) {
            ConnectUnattachedVertex(v);
            return;
        }
    }
    RegionRef regionUp = TopRegionAtOrigin(e->Region);
    RegionRef region = RegionBelow(regionUp);
    EdgeRef topLeft = region->UpperEdge;
    EdgeRef bottomLeft = CloseLeftRegions(region, RegionRef());
    if (bottomLeft->OriginNext == topLeft)
        AddTemporaryRightEdge(regionUp, bottomLeft);
    else
        InsertRightEdges(regionUp, bottomLeft->OriginNext, topLeft, topLeft, true);
}

TessSweep::EdgeRef TessSweep::CloseLeftRegions(RegionRef first, RegionRef last) {
    RegionRef prev = first;
    EdgeRef prevEdge = first->UpperEdge;
    while (prev != last) {
        Spend(1);
        prev->TemporaryUpperEdge = false;
        RegionRef region = RegionBelow(prev);
        EdgeRef e = region->UpperEdge;
        if (e->Origin != prevEdge->Origin) {
            if (!region->TemporaryUpperEdge) {
                CloseRegion(prev);
                break;
            }
            e = mesh_.Connect(prevEdge->Lprev(), e->Twin);
            ReplaceTemporaryEdge(region, e);
        }
        if (prevEdge->OriginNext != e) {
            mesh_.Splice(e->Oprev(), e);
            mesh_.Splice(prevEdge, e);
        }
        CloseRegion(prev);
        prevEdge = region->UpperEdge;
        prev = region;
    }
    return prevEdge;
}

void TessSweep::InsertRightEdges(RegionRef regionUp, EdgeRef first, EdgeRef last, EdgeRef topLeft, bool cleanUp) {
    EdgeRef e = first;
    do {
        InsertRegionBelow(regionUp, e->Twin);
        e = e->OriginNext;
    } while (e != last);
    if (topLeft.IsEmpty()) topLeft = RegionBelow(regionUp)->UpperEdge->Rprev();
    RegionRef prev = regionUp;
    EdgeRef prevEdge = topLeft;
    bool firstTime = true;
    for (;;) {
        Spend(1);
        RegionRef region = RegionBelow(prev);
        e = region->UpperEdge->Twin;
        if (e->Origin != prevEdge->Origin) break;
        if (e->OriginNext != prevEdge) {
            mesh_.Splice(e->Oprev(), e);
            mesh_.Splice(prevEdge->Oprev(), e);
        }
        region->WindingNumber = prev->WindingNumber - e->Winding;
        region->Inside = Inside(region->WindingNumber);
        prev->Dirty = true;
        if (!firstTime && FixOriginOrder(prev)) {
            MergeEdgeWindings(e, prevEdge);
            RemoveRegion(prev);
            mesh_.RemoveEdge(prevEdge);
        }
        firstTime = false;
        prev = region;
        prevEdge = e;
    }
    prev->Dirty = true;
    if (cleanUp) RecheckDirtyRegions(prev);
}

void TessSweep::ConnectUnattachedVertex(VertexRef v) {
    ActiveRegion probe;
    probe.UpperEdge = v->AnyEdge->Twin;
    std::int64_t steps = 0;
    RegionRef regionUp = dictionary_->Find(RegionRef(&probe), steps)->Key;
    Spend(steps);
    RegionRef regionLo = RegionBelow(regionUp);
    if (regionLo.IsEmpty()) return;
    EdgeRef eUp = regionUp->UpperEdge;
    EdgeRef eLo = regionLo->UpperEdge;
    if (EdgeSide(eUp->Destination(), v, eUp->Origin) == 0) {
        SpliceOntoPassingEdge(regionUp, v);
        return;
    }
    RegionRef reg = VertexAtOrBefore(eLo->Destination(), eUp->Destination()) ? regionUp : regionLo;
    if (regionUp->Inside || reg->TemporaryUpperEdge) {
        EdgeRef eNew;
        if (reg == regionUp)
            eNew = mesh_.Connect(v->AnyEdge->Twin, eUp->LeftNext);
        else
            eNew = mesh_.Connect(eLo->Dnext(), v->AnyEdge)->Twin;
        if (reg->TemporaryUpperEdge)
            ReplaceTemporaryEdge(reg, eNew);
        else
            UpdateRegionWinding(InsertRegionBelow(regionUp, eNew));
        ProcessEvent(v);
    } else {
        InsertRightEdges(regionUp, v->AnyEdge, v->AnyEdge, EdgeRef(), true);
    }
}

void TessSweep::SpliceOntoPassingEdge(RegionRef regionUp, VertexRef v) {
    EdgeRef e = regionUp->UpperEdge;
    if (VertexSamePlace(e->Origin, v) || VertexSamePlace(e->Destination(), v))
        throw InvalidOperationException("Vertices should have been merged before");
    mesh_.SplitEdge(e->Twin);
    if (regionUp->TemporaryUpperEdge) {
        mesh_.RemoveEdge(e->OriginNext);
        regionUp->TemporaryUpperEdge = false;
    }
    mesh_.Splice(v->AnyEdge, e);
    ProcessEvent(v);
}

void TessSweep::AddTemporaryRightEdge(RegionRef regionUp, EdgeRef bottomLeft) {
    EdgeRef topLeft = bottomLeft->OriginNext;
    RegionRef regionLo = RegionBelow(regionUp);
    EdgeRef eUp = regionUp->UpperEdge;
    EdgeRef eLo = regionLo->UpperEdge;
    bool degenerate = false;
    if (eUp->Destination() != eLo->Destination()) SplitCrossingEdges(regionUp);
    if (VertexSamePlace(eUp->Origin, event_)) {
        mesh_.Splice(topLeft->Oprev(), eUp);
        regionUp = TopRegionAtOrigin(regionUp);
        topLeft = RegionBelow(regionUp)->UpperEdge;
        CloseLeftRegions(RegionBelow(regionUp), regionLo);
        degenerate = true;
    }
    if (VertexSamePlace(eLo->Origin, event_)) {
        mesh_.Splice(bottomLeft, eLo->Oprev());
        bottomLeft = CloseLeftRegions(regionLo, RegionRef());
        degenerate = true;
    }
    if (degenerate) {
        InsertRightEdges(regionUp, bottomLeft->OriginNext, topLeft, topLeft, true);
        return;
    }
    EdgeRef target = VertexAtOrBefore(eLo->Origin, eUp->Origin) ? eLo->Oprev() : eUp;
    EdgeRef eNew = mesh_.Connect(bottomLeft->Lprev(), target);
    InsertRightEdges(regionUp, eNew, eNew->OriginNext, eNew->OriginNext, false);
    eNew->Twin->Region->TemporaryUpperEdge = true;
    RecheckDirtyRegions(regionUp);
}

// ---- order fixes and crossings ----

void TessSweep::RecheckDirtyRegions(RegionRef regionUp) {
    Nesting nesting(*this);
    RegionRef regionLo = RegionBelow(regionUp);
    for (;;) {
        Spend(1);
        while (regionLo->Dirty) {
            Spend(1);
            regionUp = regionLo;
            regionLo = RegionBelow(regionLo);
        }
        if (!regionUp->Dirty) {
            regionLo = regionUp;
            regionUp = RegionAbove(regionUp);
            if (regionUp.IsEmpty() || !regionUp->Dirty) return;
        }
        regionUp->Dirty = false;
        EdgeRef eUp = regionUp->UpperEdge;
        EdgeRef eLo = regionLo->UpperEdge;
        if (eUp->Destination() != eLo->Destination()) {
            if (FixDestinationOrder(regionUp)) {
                if (regionLo->TemporaryUpperEdge) {
                    RemoveRegion(regionLo);
                    mesh_.RemoveEdge(eLo);
                    regionLo = RegionBelow(regionUp);
                    eLo = regionLo->UpperEdge;
                } else if (regionUp->TemporaryUpperEdge) {
                    RemoveRegion(regionUp);
                    mesh_.RemoveEdge(eUp);
                    regionUp = RegionAbove(regionLo);
                    eUp = regionUp->UpperEdge;
                }
            }
        }
        if (eUp->Origin != eLo->Origin) {
            if (eUp->Destination() != eLo->Destination() && !regionUp->TemporaryUpperEdge &&
                !regionLo->TemporaryUpperEdge && (eUp->Destination() == event_ || eLo->Destination() == event_)) {
                if (SplitCrossingEdges(regionUp)) return;
            } else {
                FixOriginOrder(regionUp);
            }
        }
        if (eUp->Origin == eLo->Origin && eUp->Destination() == eLo->Destination()) {
            MergeEdgeWindings(eLo, eUp);
            RemoveRegion(regionUp);
            mesh_.RemoveEdge(eUp);
            regionUp = RegionAbove(regionLo);
        }
    }
}

bool TessSweep::FixOriginOrder(RegionRef regionUp) {
    RegionRef regionLo = RegionBelow(regionUp);
    EdgeRef eUp = regionUp->UpperEdge;
    EdgeRef eLo = regionLo->UpperEdge;
    if (VertexAtOrBefore(eUp->Origin, eLo->Origin)) {
        if (EdgeSide(eLo->Destination(), eUp->Origin, eLo->Origin) > 0) return false;
        if (!VertexSamePlace(eUp->Origin, eLo->Origin)) {
            mesh_.SplitEdge(eLo->Twin);
            mesh_.Splice(eUp, eLo->Oprev());
            regionUp->Dirty = regionLo->Dirty = true;
        } else if (eUp->Origin != eLo->Origin) {
            queue_->Remove(eUp->Origin->QueueHandle);
            mesh_.Splice(eLo->Oprev(), eUp);
        }
    } else {
        if (EdgeSide(eUp->Destination(), eLo->Origin, eUp->Origin) < 0) return false;
        RegionAbove(regionUp)->Dirty = regionUp->Dirty = true;
        mesh_.SplitEdge(eUp->Twin);
        mesh_.Splice(eLo->Oprev(), eUp);
    }
    return true;
}

bool TessSweep::FixDestinationOrder(RegionRef regionUp) {
    RegionRef regionLo = RegionBelow(regionUp);
    EdgeRef eUp = regionUp->UpperEdge;
    EdgeRef eLo = regionLo->UpperEdge;
    if (VertexAtOrBefore(eUp->Destination(), eLo->Destination())) {
        if (EdgeSide(eUp->Destination(), eLo->Destination(), eUp->Origin) < 0) return false;
        RegionAbove(regionUp)->Dirty = regionUp->Dirty = true;
        EdgeRef e = mesh_.SplitEdge(eUp);
        mesh_.Splice(eLo->Twin, e);
        mesh_.LabelLeftFace(e, regionUp->Inside, false);
    } else {
        if (EdgeSide(eLo->Destination(), eUp->Destination(), eLo->Origin) > 0) return false;
        regionUp->Dirty = regionLo->Dirty = true;
        EdgeRef e = mesh_.SplitEdge(eLo);
        mesh_.Splice(eUp->LeftNext, eLo->Twin);
        mesh_.LabelLeftFace(e->Twin, regionUp->Inside, false);
    }
    return true;
}

bool TessSweep::SplitCrossingEdges(RegionRef regionUp) {
    RegionRef regionLo = RegionBelow(regionUp);
    EdgeRef eUp = regionUp->UpperEdge;
    EdgeRef eLo = regionLo->UpperEdge;
    const VertexRef orgUp = eUp->Origin;
    const VertexRef orgLo = eLo->Origin;
    const VertexRef dstUp = eUp->Destination();
    const VertexRef dstLo = eLo->Destination();
    if (orgUp == orgLo) return false;
    // NaN propagates and -0 counts as below +0, as the float min/max do.
    const float tMinUp = std::fmin(orgUp->T, dstUp->T);
    const float tMaxLo = std::fmax(orgLo->T, dstLo->T);
    if (tMinUp > tMaxLo) return false;
    if (VertexAtOrBefore(orgUp, orgLo)) {
        if (EdgeSide(dstLo, orgUp, orgLo) > 0) return false;
    } else {
        if (EdgeSide(dstUp, orgLo, orgUp) < 0) return false;
    }
    Vertex isect;
    CrossingPoint(dstUp.Get(), orgUp.Get(), dstLo.Get(), orgLo.Get(), isect);
    if (VertexAtOrBefore(isect, *event_)) {
        isect.S = event_->S;
        isect.T = event_->T;
    }
    const VertexRef orgMin = VertexAtOrBefore(orgUp, orgLo) ? orgUp : orgLo;
    if (VertexAtOrBefore(*orgMin, isect)) {
        isect.S = orgMin->S;
        isect.T = orgMin->T;
    }
    if (VertexSamePlace(isect, *orgUp) || VertexSamePlace(isect, *orgLo)) {
        FixOriginOrder(regionUp);
        return false;
    }
    const bool upWrong = !VertexSamePlace(dstUp, event_) && EdgeSide(*dstUp, *event_, isect) >= 0;
    const bool loWrong = !VertexSamePlace(dstLo, event_) && EdgeSide(*dstLo, *event_, isect) <= 0;
    if (upWrong || loWrong) {
        if (dstLo == event_) {
            mesh_.SplitEdge(eUp->Twin);
            mesh_.Splice(eLo->Twin, eUp);
            regionUp = TopRegionAtOrigin(regionUp);
            eUp = RegionBelow(regionUp)->UpperEdge;
            CloseLeftRegions(RegionBelow(regionUp), regionLo);
            InsertRightEdges(regionUp, eUp->Oprev(), eUp, eUp, true);
            return true;
        }
        if (dstUp == event_) {
            mesh_.SplitEdge(eLo->Twin);
            mesh_.Splice(eUp->LeftNext, eLo->Oprev());
            regionLo = regionUp;
            regionUp = TopRegionAtDestination(regionUp);
            EdgeRef e = RegionBelow(regionUp)->UpperEdge->Rprev();
            regionLo->UpperEdge = eLo->Oprev();
            eLo = CloseLeftRegions(regionLo, RegionRef());
            InsertRightEdges(regionUp, eLo->OriginNext, eUp->Rprev(), e, true);
            return true;
        }
        if (EdgeSide(*dstUp, *event_, isect) >= 0) {
            RegionAbove(regionUp)->Dirty = regionUp->Dirty = true;
            mesh_.SplitEdge(eUp->Twin);
            Vertex& o = *eUp->Origin;
            o.S = event_->S;
            o.T = event_->T;
            std::copy(event_->Coords, event_->Coords + 3, o.Coords);
        }
        if (EdgeSide(*dstLo, *event_, isect) <= 0) {
            regionUp->Dirty = regionLo->Dirty = true;
            mesh_.SplitEdge(eLo->Twin);
            Vertex& o = *eLo->Origin;
            o.S = event_->S;
            o.T = event_->T;
            std::copy(event_->Coords, event_->Coords + 3, o.Coords);
        }
        return false;
    }
    // The general case: both edges split at the crossing, which becomes a new
    // event.
    Spend(kCrossingWork);
    mesh_.SplitEdge(eUp->Twin);
    mesh_.SplitEdge(eLo->Twin);
    mesh_.Splice(eLo->Oprev(), eUp);
    VertexRef crossing = eUp->Origin;
    crossing->S = isect.S;
    crossing->T = isect.T;
    crossing->QueueHandle = QueueInsert(crossing);
    BlendIntersectionData(crossing, orgUp, dstUp, orgLo, dstLo);
    RegionAbove(regionUp)->Dirty = regionUp->Dirty = regionLo->Dirty = true;
    return false;
}

void TessSweep::BlendIntersectionData(VertexRef isect, VertexRef orgUp, VertexRef dstUp, VertexRef orgLo,
                                      VertexRef dstLo) {
    double coords[3] = {0, 0, 0};
    float weights[4];
    const VertexRef ends[4] = {orgUp, dstUp, orgLo, dstLo};
    for (int pair = 0; pair < 2; ++pair) {
        const Vertex& org = *ends[2 * pair];
        const Vertex& dst = *ends[2 * pair + 1];
        const double t1 = ManhattanDistance(org, *isect);
        const double t2 = ManhattanDistance(dst, *isect);
        double w0 = 0.25, w1 = 0.25;
        if (t1 + t2 > 0) {
            w0 = t2 / (t1 + t2) / 2;
            w1 = t1 / (t1 + t2) / 2;
        }
        weights[2 * pair] = static_cast<float>(w0);
        weights[2 * pair + 1] = static_cast<float>(w1);
        for (int k = 0; k < 3; ++k) coords[k] += w0 * org.Coords[k] + w1 * dst.Coords[k];
    }
    for (int k = 0; k < 3; ++k) isect->Coords[k] = static_cast<float>(coords[k]);
    if (combine_ != nullptr && *combine_) {
        void* data[4] = {orgUp->Data, dstUp->Data, orgLo->Data, dstLo->Data};
        isect->Data = (*combine_)(isect->Coords, data, weights);
    }
}

}  // namespace Veltrane::Rendering::LibTessDotNet
