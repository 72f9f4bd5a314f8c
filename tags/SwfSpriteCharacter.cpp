#include "tags/SwfSpriteCharacter.h"

namespace Veltrane::Tags {

SwfSpriteDeferredParse::~SwfSpriteDeferredParse() = default;

SwfSpriteCharacter::SwfSpriteCharacter() : timeline_(std::make_shared<SwfTimeline>()) {}

SwfSpriteCharacter::~SwfSpriteCharacter() = default;

void SwfSpriteCharacter::SetDeferredParse(std::unique_ptr<SwfSpriteDeferredParse> parse, const void* dataIdentity) {
    std::lock_guard guard(lock_);
    deferred_ = std::move(parse);
    dataIdentity_ = dataIdentity;
    pending_.store(deferred_ != nullptr, std::memory_order_release);
}

std::int64_t SwfSpriteCharacter::PendingTagBytes() {
    if (!pending_.load(std::memory_order_acquire)) return 0;
    std::lock_guard guard(lock_);
    return deferred_ ? deferred_->BodyBytes() : 0;
}

const std::shared_ptr<SwfTimeline>& SwfSpriteCharacter::EnsureParsed() {
    if (!pending_.load(std::memory_order_acquire)) return timeline_;
    std::lock_guard guard(lock_);
    std::unique_ptr<SwfSpriteDeferredParse> parse = std::move(deferred_);
    if (parse) {
        try {
            parse->Run(*timeline_);
        } catch (...) {
            // Players expect at least one frame; the body is not tried again.
            if (timeline_->Frames.empty()) timeline_->CurrentFrame();
            pending_.store(false, std::memory_order_release);
            throw;
        }
    }
    // Cleared only now: readers that see it clear read a finished timeline.
    pending_.store(false, std::memory_order_release);
    return timeline_;
}

bool SwfSpriteCharacter::CollectPrefetchedActions(std::vector<SwfBuffer>& out) {
    out.clear();
    std::lock_guard guard(lock_);
    if (!pending_.load(std::memory_order_acquire) || !deferred_ || !dataIdentity_) return false;
    deferred_->CollectActions(out);
    return true;
}

}  // namespace Veltrane::Tags
