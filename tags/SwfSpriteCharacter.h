// DefineSprite: a movie clip with a timeline of its own, parsed on first use
// when the load could defer its body.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/TwipsRect.h"
#include "tags/SwfCharacter.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Tags {

// The deferred reading of a sprite body, installed by the reader.
class SwfSpriteDeferredParse {
public:
    virtual ~SwfSpriteDeferredParse();
    // Parses the body into the timeline, taking action buffers recorded by
    // CollectActions when there are any.
    virtual void Run(SwfTimeline& timeline) = 0;
    // Records the body's action buffers on the first call; every call hands
    // out the recorded buffers in order.
    virtual void CollectActions(std::vector<SwfBuffer>& out) = 0;
    // Bytes of tags the body still has to parse.
    virtual std::int64_t BodyBytes() const { return 0; }
};

class SwfSpriteCharacter : public SwfCharacter {
public:
    SwfSpriteCharacter();
    ~SwfSpriteCharacter() override;

    std::optional<Types::TwipsRect> ScalingGrid;

    // Replaces any installed parse; its recorded actions go with it.
    void SetDeferredParse(std::unique_ptr<SwfSpriteDeferredParse> parse, const void* dataIdentity);
    // Runs the deferred parse once; later callers wait for it.
    const std::shared_ptr<SwfTimeline>& EnsureParsed();
    // True with the sprite's action buffers while its body is still deferred.
    bool CollectPrefetchedActions(std::vector<SwfBuffer>& out);

    // The timeline as it is now, without parsing.
    const std::shared_ptr<SwfTimeline>& RawTimeline() const { return timeline_; }
    bool IsPending() const { return pending_.load(std::memory_order_acquire); }
    // Bytes of tags not parsed yet; 0 once parsed.
    std::int64_t PendingTagBytes();

private:
    std::mutex lock_;
    std::shared_ptr<SwfTimeline> timeline_;
    std::unique_ptr<SwfSpriteDeferredParse> deferred_;
    const void* dataIdentity_ = nullptr;
    std::atomic<bool> pending_{false};
};

}  // namespace Veltrane::Tags
