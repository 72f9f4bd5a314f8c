// The sweep's two ordered containers: the event queue (vertices present at
// the start sorted once, vertices made during the sweep in a handle heap) and
// the edge dictionary (active regions bottom to top, a sorted linked list).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rendering/geometry/TessMesh.h"

namespace Veltrane::Rendering::LibTessDotNet {

using VertexOrder = bool (*)(Ref<MeshUtils::Vertex>, Ref<MeshUtils::Vertex>);

class TessEventHeap {
public:
    TessEventHeap(std::int32_t initialSize, VertexOrder predicate);
    ~TessEventHeap();
    TessEventHeap(const TessEventHeap&) = delete;
    TessEventHeap& operator=(const TessEventHeap&) = delete;

    void Init();
    PQHandle Insert(Ref<MeshUtils::Vertex> vertex);
    Ref<MeshUtils::Vertex> ExtractMin();
    Ref<MeshUtils::Vertex> Minimum() const;
    void Remove(PQHandle handle);
    bool IsEmpty() const { return size_ == 0; }

private:
    struct HandleRecord {
        Ref<MeshUtils::Vertex> Key;
        std::int32_t Position = 0;
    };
    Ref<MeshUtils::Vertex> KeyAt(std::int32_t position) const;
    HandleRecord& Record(std::int32_t handle) const;
    void SiftDown(std::int32_t position);
    void SiftUp(std::int32_t position);

    VertexOrder predicate_;
    std::vector<std::int32_t> nodes_;
    mutable std::vector<std::unique_ptr<HandleRecord>> handles_;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t freeList_ = 0;
    bool initialized_ = false;
};

class TessEventQueue {
public:
    TessEventQueue(std::int32_t initialSize, VertexOrder predicate);
    ~TessEventQueue();
    TessEventQueue(const TessEventQueue&) = delete;
    TessEventQueue& operator=(const TessEventQueue&) = delete;

    PQHandle Insert(Ref<MeshUtils::Vertex> vertex);
    void Init();
    Ref<MeshUtils::Vertex> ExtractMin();
    Ref<MeshUtils::Vertex> Minimum() const;
    void Remove(PQHandle handle);

private:
    Ref<MeshUtils::Vertex> SortedAt(std::int32_t index) const;

    VertexOrder predicate_;
    TessEventHeap heap_;
    std::vector<Ref<MeshUtils::Vertex>> keys_;
    std::vector<std::int32_t> order_;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
    bool initialized_ = false;
};

// Regions sorted bottom to top. The order predicate is a plain function with
// a context (the sweep), true when the first region is below the second or
// at the same place.
class TessEdgeDictionary {
public:
    struct Node {
        Ref<ActiveRegion> Key;
        Node* Prev = nullptr;
        Node* Next = nullptr;
    };
    using RegionOrder = bool (*)(void* context, Ref<ActiveRegion>, Ref<ActiveRegion>);

    TessEdgeDictionary(RegionOrder predicate, void* context);
    ~TessEdgeDictionary();
    TessEdgeDictionary(const TessEdgeDictionary&) = delete;
    TessEdgeDictionary& operator=(const TessEdgeDictionary&) = delete;

    // Each walk step is counted in *steps so the caller can bound its work.
    Node* InsertBefore(Node* node, Ref<ActiveRegion> key, std::int64_t& steps);
    Node* Insert(Ref<ActiveRegion> key, std::int64_t& steps) { return InsertBefore(head_, key, steps); }
    Node* Find(Ref<ActiveRegion> key, std::int64_t& steps) const;
    Node* Min() const { return head_->Next; }
    void Remove(Node* node);
    static Node* Above(Node* node) { return node->Next; }
    static Node* Below(Node* node) { return node->Prev; }

private:
    static constexpr std::size_t kBlock = 170;
    Node* NewNode();

    RegionOrder predicate_;
    void* context_;
    Node* head_;
    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::size_t usedInBlock_ = kBlock;
};

}  // namespace Veltrane::Rendering::LibTessDotNet
