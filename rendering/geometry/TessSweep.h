// The tessellator's sweep: a line moves through the projected vertices from
// small to large S, merging coincident vertices, splitting edges where they
// cross, giving each region between active edges its winding number and
// adding edges so that every inside face is monotone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rendering/geometry/Tess.h"
#include "rendering/geometry/TessEventQueue.h"
#include "rendering/geometry/TessMesh.h"

namespace Veltrane::Rendering::LibTessDotNet {

struct ActiveRegion {
    Ref<MeshUtils::HalfEdge> UpperEdge;
    TessEdgeDictionary::Node* Node = nullptr;
    std::int32_t WindingNumber = 0;
    bool Inside = false;
    bool Dirty = false;
    bool TemporaryUpperEdge = false;
};

class TessSweep {
public:
    TessSweep(TessMesh& mesh, TessWindingRule rule, float sentinelExtent, const TessCombineCallback* combine,
              std::int64_t workLimit);
    ~TessSweep();
    TessSweep(const TessSweep&) = delete;
    TessSweep& operator=(const TessSweep&) = delete;

    void SweepInterior();
    // Face labels deferred during the sweep (see TessMesh::DeferFaceLabels).
    void SetDeferFaceLabels(bool defer) { deferFaceLabels_ = defer; }
    std::int64_t WorkLeft() const { return workLimit_ - work_ - (pools_.RingSteps - ringStart_); }

private:
    using EdgeRef = Ref<MeshUtils::HalfEdge>;
    using VertexRef = Ref<MeshUtils::Vertex>;
    using RegionRef = Ref<ActiveRegion>;

    class Nesting;

    void Spend(std::int64_t amount);
    static bool RegionOrder(void* context, RegionRef a, RegionRef b);
    static RegionRef RegionAbove(RegionRef region) { return region->Node->Next->Key; }
    static RegionRef RegionBelow(RegionRef region) { return region->Node->Prev->Key; }
    ActiveRegion* NewRegion();

    void DropZeroLengthEdges();
    void FillEventQueue();
    void DropTwoEdgeFaces();
    void InitEdgeDict();
    void InsertSentinelRegion(float smin, float smax, float t);
    void ClearEdgeDictionary();

    RegionRef InsertRegionBelow(RegionRef above, EdgeRef edge);
    void RemoveRegion(RegionRef region);
    void UpdateRegionWinding(RegionRef region);
    void CloseRegion(RegionRef region);
    void ReplaceTemporaryEdge(RegionRef region, EdgeRef newEdge);
    static void MergeEdgeWindings(EdgeRef dst, EdgeRef src);
    RegionRef TopRegionAtOrigin(RegionRef region);
    RegionRef TopRegionAtDestination(RegionRef region);
    bool Inside(std::int32_t winding) const { return IsInsideByRule(rule_, winding); }

    void ProcessEvent(VertexRef v);
    EdgeRef CloseLeftRegions(RegionRef first, RegionRef last);
    void InsertRightEdges(RegionRef regionUp, EdgeRef first, EdgeRef last, EdgeRef topLeft, bool cleanUp);
    void ConnectUnattachedVertex(VertexRef v);
    void SpliceOntoPassingEdge(RegionRef regionUp, VertexRef v);
    void AddTemporaryRightEdge(RegionRef regionUp, EdgeRef bottomLeft);
    void RecheckDirtyRegions(RegionRef regionUp);
    bool FixOriginOrder(RegionRef regionUp);
    bool FixDestinationOrder(RegionRef regionUp);
    bool SplitCrossingEdges(RegionRef regionUp);
    void BlendIntersectionData(VertexRef isect, VertexRef orgUp, VertexRef dstUp, VertexRef orgLo, VertexRef dstLo);
    PQHandle QueueInsert(VertexRef v);

    TessMesh& mesh_;
    TessPoolSet& pools_;
    std::int64_t ringStart_;
    TessWindingRule rule_;
    float sentinelExtent_;
    const TessCombineCallback* combine_;
    std::int64_t workLimit_;
    bool deferFaceLabels_ = false;
    std::int64_t work_ = 0;
    std::int64_t dictionarySteps_ = 0;
    std::int32_t depth_ = 0;
    VertexRef event_;
    std::unique_ptr<TessEventQueue> queue_;
    std::unique_ptr<TessEdgeDictionary> dictionary_;
    std::vector<std::unique_ptr<ActiveRegion[]>> regionBlocks_;
    std::size_t usedInRegionBlock_;
};

}  // namespace Veltrane::Rendering::LibTessDotNet
