#include "rendering/movie/SwfShapePrefetch.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "base/SwfPerfScope.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/ShapeObject.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

namespace SwfShapePrefetchDetail {

Gfx::Matrix4x4 LocalMatrix(const Display::DisplayObject& object) {
    const Types::Matrix2D& m = object.matrix;
    return Gfx::Matrix4x4::Affine2D(m.a, m.b, m.c, m.d, m.tx * 0.05f, m.ty * 0.05f);
}

}  // namespace SwfShapePrefetchDetail

void SwfShapePrefetch::PrefetchStageShapes(Display::DisplayObject* root, const MeshCacheResolver& caches) {
    Core::SwfPerfScope scope(Core::SwfPerfCategory::ShapePrefetch);
    const uint64_t version = Display::DisplayList::displayListVersion;
    if (stageWalked_ && root == lastRoot_ && version == lastVersion_) return;
    stageWalked_ = true;
    lastRoot_ = root;
    lastVersion_ = version;
    PrefetchSubtreeShapes(root, caches, nullptr);
}

void SwfShapePrefetch::PrefetchSubtreeShapes(Display::DisplayObject* object, const MeshCacheResolver& caches,
                                             const Gfx::Matrix4x4* transform) {
    if (object == nullptr || !caches) return;
    Core::SwfPerfScope scope(Core::SwfPerfCategory::ShapePrefetch);
    ++walks_;
    lastKeys_.clear();
    lastBatch_ = 0;
    // The batch and the stack are emptied however the walk ends.
    struct Reset {
        SwfShapePrefetch* self;
        ~Reset() {
            self->batch_.clear();
            self->stack_.clear();
        }
    } reset{this};
    const bool known = transform != nullptr;
    const Gfx::Matrix4x4 start = known ? *transform : Gfx::Matrix4x4();
    stack_.clear();
    if (object->AsContainer() != nullptr && object->AsButton() == nullptr) {
        PushChildren(object, known, start);
    } else {
        stack_.push_back({object, start});
    }
    PrefetchObjectShapes(nullptr, caches, known, start);
    lastBatch_ = static_cast<uint32_t>(batch_.size());
    for (SwfMeshCache* cache : batch_) cache->FlushPrefetch();
}

void SwfShapePrefetch::PushChildren(Display::DisplayObject* object, bool known, const Gfx::Matrix4x4& transform) {
    Display::DisplayObjectContainer* container = object->AsContainer();
    if (container == nullptr) return;
    const std::vector<Display::DisplayObject*>& children = container->children;
    // Pushed last first, so they are visited in child order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Display::DisplayObject* child = *it;
        if (child == nullptr) continue;
        stack_.push_back({child, known ? transform * SwfShapePrefetchDetail::LocalMatrix(*child) : transform});
    }
}

void SwfShapePrefetch::Join(SwfMeshCache* cache) {
    if (std::find(batch_.begin(), batch_.end(), cache) == batch_.end()) batch_.push_back(cache);
}

void SwfShapePrefetch::PrefetchObjectShapes(Display::DisplayObject* object, const MeshCacheResolver& caches, bool known,
                                            const Gfx::Matrix4x4& transform) {
    if (object != nullptr) stack_.push_back({object, transform});
    while (!stack_.empty()) {
        const Step step = stack_.back();
        stack_.pop_back();
        Display::DisplayObject* x = step.object;
        // Invisible objects are skipped with their subtree, unless they mask.
        if (x == nullptr || (x->visible == 0 && x->clipDepth == 0)) continue;
        if (auto* shape = dynamic_cast<Display::ShapeObject*>(x)) {
            if (shape->drawingVersion > 0) continue;
            auto character = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(shape->character);
            if (!character) continue;
            SwfMeshCache* cache = caches(shape->movieId);
            if (cache == nullptr) continue;
            if (known) {
                std::shared_ptr<Tags::SwfShapeData> data;
                try {
                    data = character->GetShapeData();
                } catch (const std::exception&) {
                    // A shape that cannot be read is left to its draw, which reports it.
                    continue;
                }
                int32_t sx = 0, sy = 0, skew = 0;
                if (data && SwfMeshCache::ScaleKeysFromMatrix(data.get(), step.transform.m, sx, sy, skew)) {
                    if (cache->RequestScaledShape(data, sx, sy, skew)) {
                        Join(cache);
                        lastKeys_.push_back(SwfMeshCache::ScaledKey(data->CharacterId, sx, sy, skew));
                    }
                    continue;
                }
            }
            bool queued = false;
            try {
                queued = cache->PrefetchShape(character);
            } catch (const std::exception&) {
                // Reading the shape failed: its draw meets the same failure and reports it.
            }
            if (queued) {
                Join(cache);
                lastKeys_.push_back(SwfMeshCache::ShapeKey(character->Id));
            }
        } else if (Display::ButtonObject* button = x->AsButton()) {
            Display::DisplayObject* state = button->GetCurrentState();
            if (state == nullptr) continue;
            stack_.push_back(
                {state, known ? step.transform * SwfShapePrefetchDetail::LocalMatrix(*state) : step.transform});
        } else if (x->AsContainer() != nullptr) {
            PushChildren(x, known, step.transform);
        }
    }
}

}  // namespace Veltrane::Rendering
