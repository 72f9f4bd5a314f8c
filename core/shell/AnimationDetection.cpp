#include "core/shell/AnimationDetection.h"

#include <algorithm>
#include <cstdint>

#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Core {

namespace {

std::uint64_t BufferSize(const Tags::SwfBuffer& buffer) { return buffer ? buffer->size() : 0; }

}  // namespace

bool IsTimelineAnimation(const Tags::SwfMovie& movie) {
    if (!movie.MainTimeline) return false;
    const std::int64_t frames = static_cast<std::int64_t>(movie.MainTimeline->Frames.size());
    const double rate = (movie.Header && movie.Header->FrameRate > 0.0f) ? movie.Header->FrameRate : 24.0;
    if (frames < 240) return false;

    std::uint64_t scriptBytes = 0;
    for (const auto& block : movie.AbcBlocks)
        if (block) scriptBytes += BufferSize(block->Data);
    for (const auto& block : movie.InitActionBlocks)
        if (block) scriptBytes += BufferSize(block->Actions);
    std::int64_t actionFrames = 0;
    std::int64_t soundFrames = 0;
    for (const auto& frame : movie.MainTimeline->Frames) {
        if (!frame) continue;
        if (!frame->Actions.empty()) ++actionFrames;
        for (const Tags::SwfBuffer& actions : frame->Actions) scriptBytes += BufferSize(actions);
        if (frame->SoundStreamBlock) ++soundFrames;
    }
    if (scriptBytes > 16384) return false;
    if (actionFrames > std::max<std::int64_t>(8, frames / 100)) return false;
    const double seconds = static_cast<double>(frames) / rate;
    if (seconds >= 60.0) return true;
    return seconds >= 10.0 && soundFrames >= 30;
}

}  // namespace Veltrane::Core
