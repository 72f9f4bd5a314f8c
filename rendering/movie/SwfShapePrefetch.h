// Before a renderer draws the stage, or one object into a target, it asks
// the movies' mesh caches for the meshes of every plain shape it is about to
// meet, so each cache can build its missing meshes together (in parallel
// where it can) instead of one at a time as they are drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "gfx/Matrix4x4.h"

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Rendering {

class SwfMeshCache;

class SwfShapePrefetch {
public:
    using MeshCacheResolver = std::function<SwfMeshCache*(int32_t movieId)>;

    // The stage walk: repeated only when the root changed or the display
    // list's structure moved since the last one; shapes at definition quality.
    void PrefetchStageShapes(Display::DisplayObject* root, const MeshCacheResolver& caches);
    // A subtree about to be drawn under |transform| (object pixels to target
    // pixels; null when unknown): with a known transform a shape is asked for
    // at the scaled key its draw will use, when it wants one.
    void PrefetchSubtreeShapes(Display::DisplayObject* object, const MeshCacheResolver& caches,
                               const Gfx::Matrix4x4* transform);

    // Mesh keys queued and caches that built in the last walk, for tests.
    const std::vector<uint64_t>& LastQueuedKeys() const { return lastKeys_; }
    uint32_t LastQueuedCount() const { return static_cast<uint32_t>(lastKeys_.size()); }
    uint32_t LastBatchSize() const { return lastBatch_; }
    uint32_t WalkCount() const { return walks_; }

private:
    struct Step {
        Display::DisplayObject* object;
        Gfx::Matrix4x4 transform;
    };
    // The per-object step, over an explicit stack: trees of any depth walk.
    void PrefetchObjectShapes(Display::DisplayObject* object, const MeshCacheResolver& caches, bool known,
                              const Gfx::Matrix4x4& transform);
    void PushChildren(Display::DisplayObject* container, bool known, const Gfx::Matrix4x4& transform);
    void Join(SwfMeshCache* cache);

    std::vector<SwfMeshCache*> batch_;
    std::vector<Step> stack_;
    bool stageWalked_ = false;
    Display::DisplayObject* lastRoot_ = nullptr;
    uint64_t lastVersion_ = 0;
    std::vector<uint64_t> lastKeys_;
    uint32_t lastBatch_ = 0;
    uint32_t walks_ = 0;
};

}  // namespace Veltrane::Rendering
