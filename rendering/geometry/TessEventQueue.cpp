#include "rendering/geometry/TessEventQueue.h"

#include <utility>

namespace Veltrane::Rendering::LibTessDotNet {

using MeshUtils::Vertex;

// ---- heap ----

TessEventHeap::TessEventHeap(std::int32_t initialSize, VertexOrder predicate)
    : predicate_(predicate), capacity_(initialSize < 1 ? 1 : initialSize) {
    nodes_.assign(static_cast<std::size_t>(capacity_) + 1, 0);
    handles_.resize(static_cast<std::size_t>(capacity_) + 1);
    nodes_[1] = 1;
    handles_[1] = std::make_unique<HandleRecord>();
}

TessEventHeap::~TessEventHeap() = default;

TessEventHeap::HandleRecord& TessEventHeap::Record(std::int32_t handle) const {
    auto& record = CheckedAt(handles_, handle);
    if (!record) ThrowNullReference();
    return *record;
}

Ref<Vertex> TessEventHeap::KeyAt(std::int32_t position) const { return Record(CheckedAt(nodes_, position)).Key; }

void TessEventHeap::SiftDown(std::int32_t curr) {
    const std::int32_t hCurr = CheckedAt(nodes_, curr);
    for (;;) {
        std::int32_t child = curr << 1;
        if (child < size_ && predicate_(KeyAt(child + 1), KeyAt(child))) ++child;
        if (child > size_ || predicate_(Record(hCurr).Key, KeyAt(child))) {
            CheckedAt(nodes_, curr) = hCurr;
            Record(hCurr).Position = curr;
            return;
        }
        const std::int32_t hChild = CheckedAt(nodes_, child);
        CheckedAt(nodes_, curr) = hChild;
        Record(hChild).Position = curr;
        curr = child;
    }
}

void TessEventHeap::SiftUp(std::int32_t curr) {
    const std::int32_t hCurr = CheckedAt(nodes_, curr);
    for (;;) {
        const std::int32_t parent = curr >> 1;
        if (parent == 0 || predicate_(KeyAt(parent), Record(hCurr).Key)) {
            CheckedAt(nodes_, curr) = hCurr;
            Record(hCurr).Position = curr;
            return;
        }
        const std::int32_t hParent = CheckedAt(nodes_, parent);
        CheckedAt(nodes_, curr) = hParent;
        Record(hParent).Position = curr;
        curr = parent;
    }
}

void TessEventHeap::Init() {
    for (std::int32_t i = size_; i >= 1; --i) SiftDown(i);
    initialized_ = true;
}

PQHandle TessEventHeap::Insert(Ref<Vertex> vertex) {
    if (size_ >= kInvalidPQHandle - 1) return kInvalidPQHandle;
    const std::int32_t curr = ++size_;
    if (static_cast<std::int64_t>(curr) * 2 > capacity_) {
        capacity_ = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(capacity_) * 2, INT32_MAX - 1));
        nodes_.resize(static_cast<std::size_t>(capacity_) + 1, 0);
        handles_.resize(static_cast<std::size_t>(capacity_) + 1);
    }
    std::int32_t handle;
    if (freeList_ == 0) {
        handle = curr;
    } else {
        handle = freeList_;
        freeList_ = Record(handle).Position;
    }
    CheckedAt(nodes_, curr) = handle;
    auto& record = CheckedAt(handles_, handle);
    if (!record) record = std::make_unique<HandleRecord>();
    record->Key = vertex;
    record->Position = curr;
    if (initialized_) SiftUp(curr);
    return handle;
}

Ref<Vertex> TessEventHeap::Minimum() const { return KeyAt(1); }

Ref<Vertex> TessEventHeap::ExtractMin() {
    const std::int32_t hMin = CheckedAt(nodes_, 1);
    Ref<Vertex> min = Record(hMin).Key;
    if (size_ > 0) {
        const std::int32_t last = CheckedAt(nodes_, size_);
        CheckedAt(nodes_, 1) = last;
        Record(last).Position = 1;
        HandleRecord& freed = Record(hMin);
        freed.Key = Ref<Vertex>();
        freed.Position = freeList_;
        freeList_ = hMin;
        if (--size_ > 0) SiftDown(1);
    }
    return min;
}

void TessEventHeap::Remove(PQHandle hCurr) {
    const std::int32_t curr = Record(hCurr).Position;
    const std::int32_t last = CheckedAt(nodes_, size_);
    CheckedAt(nodes_, curr) = last;
    Record(last).Position = curr;
    if (curr <= --size_) {
        if (curr <= 1 || predicate_(KeyAt(curr >> 1), KeyAt(curr)))
            SiftDown(curr);
        else
            SiftUp(curr);
    }
    HandleRecord& freed = Record(hCurr);
    freed.Key = Ref<Vertex>();
    freed.Position = freeList_;
    freeList_ = hCurr;
}

// ---- queue ----

TessEventQueue::TessEventQueue(std::int32_t initialSize, VertexOrder predicate)
    : predicate_(predicate), heap_(initialSize, predicate), capacity_(initialSize < 1 ? 1 : initialSize) {
    keys_.resize(static_cast<std::size_t>(capacity_));
}

TessEventQueue::~TessEventQueue() = default;

PQHandle TessEventQueue::Insert(Ref<Vertex> vertex) {
    if (initialized_) return heap_.Insert(vertex);
    const std::int32_t curr = size_;
    if (curr >= kInvalidPQHandle - 1) return kInvalidPQHandle;
    if (++size_ >= capacity_) {
        capacity_ = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(capacity_) * 2, INT32_MAX - 1));
        keys_.resize(static_cast<std::size_t>(capacity_));
    }
    CheckedAt(keys_, curr) = vertex;
    return -(curr + 1);
}

Ref<Vertex> TessEventQueue::SortedAt(std::int32_t index) const { return CheckedAt(keys_, CheckedAt(order_, index)); }

void TessEventQueue::Init() {
    order_.resize(static_cast<std::size_t>(size_) + 1);
    for (std::int32_t i = 0; i <= size_; ++i) order_[static_cast<std::size_t>(i)] = i;
    struct Range {
        std::int32_t P, R;
    };
    std::vector<Range> stack;
    stack.push_back({0, size_ - 1});
    std::uint32_t seed = 2016473283u;
    auto key = [this](std::int32_t i) { return CheckedAt(keys_, CheckedAt(order_, i)); };
    while (!stack.empty()) {
        std::int32_t p = stack.back().P, r = stack.back().R;
        stack.pop_back();
        while (r > p + 10) {
            seed = seed * 1539415821u + 1u;
            std::int32_t i = p + static_cast<std::int32_t>(seed % static_cast<std::uint32_t>(r - p + 1));
            std::swap(CheckedAt(order_, i), CheckedAt(order_, p));
            const Ref<Vertex> pivot = key(p);
            i = p - 1;
            std::int32_t j = r + 1;
            do {
                do {
                    ++i;
                } while (!predicate_(key(i), pivot));
                do {
                    --j;
                } while (!predicate_(pivot, key(j)));
                std::swap(CheckedAt(order_, i), CheckedAt(order_, j));
            } while (i < j);
            std::swap(CheckedAt(order_, i), CheckedAt(order_, j));
            if (i - p < r - j) {
                stack.push_back({j + 1, r});
                r = i - 1;
            } else {
                stack.push_back({p, i - 1});
                p = j + 1;
            }
        }
        for (std::int32_t i = p + 1; i <= r; ++i) {
            const std::int32_t moving = CheckedAt(order_, i);
            const Ref<Vertex> movingKey = CheckedAt(keys_, moving);
            std::int32_t j = i;
            for (; j > p && !predicate_(movingKey, key(j - 1)); --j) CheckedAt(order_, j) = CheckedAt(order_, j - 1);
            CheckedAt(order_, j) = moving;
        }
    }
    capacity_ = size_;
    initialized_ = true;
    heap_.Init();
}

Ref<Vertex> TessEventQueue::ExtractMin() {
    if (size_ == 0) return heap_.ExtractMin();
    Ref<Vertex> sortMin = SortedAt(size_ - 1);
    if (!heap_.IsEmpty()) {
        Ref<Vertex> heapMin = heap_.Minimum();
        if (predicate_(heapMin, sortMin)) return heap_.ExtractMin();
    }
    do {
        --size_;
    } while (size_ > 0 && SortedAt(size_ - 1).IsEmpty());
    return sortMin;
}

Ref<Vertex> TessEventQueue::Minimum() const {
    if (size_ == 0) return heap_.Minimum();
    Ref<Vertex> sortMin = SortedAt(size_ - 1);
    if (!heap_.IsEmpty()) {
        Ref<Vertex> heapMin = heap_.Minimum();
        if (predicate_(heapMin, sortMin)) return heapMin;
    }
    return sortMin;
}

void TessEventQueue::Remove(PQHandle handle) {
    if (handle >= 0) {
        heap_.Remove(handle);
        return;
    }
    const std::int64_t index = -(std::int64_t(handle) + 1);
    CheckedAt(keys_, index) = Ref<Vertex>();
    while (size_ > 0 && SortedAt(size_ - 1).IsEmpty()) --size_;
}

// ---- dictionary ----

TessEdgeDictionary::TessEdgeDictionary(RegionOrder predicate, void* context)
    : predicate_(predicate), context_(context) {
    head_ = NewNode();
    head_->Prev = head_->Next = head_;
}

TessEdgeDictionary::~TessEdgeDictionary() = default;

TessEdgeDictionary::Node* TessEdgeDictionary::NewNode() {
    if (usedInBlock_ == kBlock) {
        blocks_.push_back(std::make_unique<Node[]>(kBlock));
        usedInBlock_ = 0;
    }
    return &blocks_.back()[usedInBlock_++];
}

TessEdgeDictionary::Node* TessEdgeDictionary::InsertBefore(Node* node, Ref<ActiveRegion> key, std::int64_t& steps) {
    do {
        node = node->Prev;
        ++steps;
    } while (!node->Key.IsEmpty() && !predicate_(context_, node->Key, key));
    Node* added = NewNode();
    added->Key = key;
    added->Next = node->Next;
    node->Next->Prev = added;
    added->Prev = node;
    node->Next = added;
    return added;
}

TessEdgeDictionary::Node* TessEdgeDictionary::Find(Ref<ActiveRegion> key, std::int64_t& steps) const {
    Node* node = head_;
    do {
        node = node->Next;
        ++steps;
    } while (!node->Key.IsEmpty() && !predicate_(context_, key, node->Key));
    return node;
}

void TessEdgeDictionary::Remove(Node* node) {
    node->Next->Prev = node->Prev;
    node->Prev->Next = node->Next;
}

}  // namespace Veltrane::Rendering::LibTessDotNet
