// The DoInitAction blocks that run while the machine is set up: those of
// frame 1 of a movie with imports, interleaved with the blocks of the
// libraries it imports, in import order.
#include <algorithm>
#include <limits>

#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/HashSet.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Avm1 {

void Avm1ScriptMachineHost::RunMovieInitActions(Core::SwfMovieContext* context, Display::MovieClip* clip,
                                                HashSet<std::int32_t>& visited, bool final, std::int32_t depth) {
    if (context == nullptr || !context->movie || clip == nullptr) return;
    // Import chains are bounded by the visited set; the depth guards the native stack besides.
    if (depth > kMaxInitActionImportDepth || !visited.Add(context->movieId)) return;
    std::int32_t position = 0;
    for (const std::shared_ptr<Tags::SwfImportBlock>& block : context->movie->ImportBlocks) {
        if (!block) continue;
        if (block->InitActionCount > position) {
            RunInitActionRange(context, clip, position, block->InitActionCount, false);
            position = block->InitActionCount;
        }
        for (const std::shared_ptr<Tags::SwfImportedAsset>& asset : block->Assets) {
            if (!asset) continue;
            const Core::SwfMovieContext::ImportRedirect* redirect = context->FindImportRedirect(asset->Id);
            if (redirect == nullptr || redirect->library == nullptr) continue;
            RunMovieInitActions(redirect->library, clip, visited, false, depth + 1);
            break;
        }
    }
    visited.Remove(context->movieId);
    RunInitActionRange(context, clip, position, std::numeric_limits<std::int32_t>::max(),
                       final && context->movie->ImportBlocks.empty());
}

void Avm1ScriptMachineHost::RunInitActionRange(Core::SwfMovieContext* context, Display::MovieClip* clip,
                                               std::int32_t first, std::int32_t end, bool skipFirstFrameBlocks) {
    if (context == nullptr || !interpreter_ || !context->movie || clip == nullptr) return;
    const auto& blocks = context->movie->InitActionBlocks;
    for (std::int64_t i = first > 0 ? first : 0; i < end && i < static_cast<std::int64_t>(blocks.size()); ++i) {
        const std::shared_ptr<Tags::SwfInitActionBlock>& block = blocks[static_cast<std::size_t>(i)];
        if (!block || (skipFirstFrameBlocks && block->IsFirstFrame) || !block->Actions || block->Actions->empty() ||
            !block->TargetKnown)
            continue;
        const bool newBlock = context->ranInitBlocks.Add(block.get());
        const bool newSprite = context->ranInitSprites.Add(block->SpriteId);
        if (newBlock && newSprite) RunBlock(clip, block->Actions);
    }
}

// A sprite's own init actions, run when its first instance is built so the
// class they register binds that instance. The sets shared with the timeline
// keep every block to one run per movie.
void Avm1ScriptMachineHost::RunInitActionsForSprite(Core::SwfMovieContext& context, std::uint16_t id,
                                                    Display::MovieClip& clip) {
    if (!interpreter_ || !context.movie || context.movie->IsActionScript3) return;
    const auto& blocks = context.movie->InitActionBlocks;
    const auto forSprite = [id](const std::shared_ptr<Tags::SwfInitActionBlock>& block) {
        return block && block->SpriteId == id;
    };
    if (std::none_of(blocks.begin(), blocks.end(), forSprite)) return;
    // A movie's own first frame runs its blocks as the timeline reaches them.
    const bool skipFirstFrame = context.root != nullptr && context.movie->ImportBlocks.empty();
    interpreter_->BeginUpdateExecution();
    try {
        // By index: a block may load more of the movie while it runs.
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::shared_ptr<Tags::SwfInitActionBlock> block = blocks[i];
            if (!forSprite(block) || (skipFirstFrame && block->IsFirstFrame) || !block->Actions ||
                block->Actions->empty() || (!block->TargetKnown && !context.movie->FindCharacter(id)))
                continue;
            const bool newBlock = context.ranInitBlocks.Add(block.get());
            const bool newSprite = context.ranInitSprites.Add(block->SpriteId);
            if (newBlock && newSprite) RunBlock(&clip, block->Actions);
        }
    } catch (...) {
        interpreter_->EndUpdateExecution();
        throw;
    }
    interpreter_->EndUpdateExecution();
}

}  // namespace Veltrane::Avm1
