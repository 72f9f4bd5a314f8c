#include <gtest/gtest.h>

#include "core/shell/AnimationDetection.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Core {
namespace {

struct MovieSpec {
    int frames;
    float rate;
    int soundFrames = 0;
    int actionFrames = 0;
    std::size_t actionBytes = 1;
    std::size_t abcBytes = 0;
};

Tags::SwfMovie MakeMovie(const MovieSpec& spec) {
    Tags::SwfMovie movie;
    movie.Header = std::make_shared<Parsing::SwfHeader>();
    movie.Header->FrameRate = spec.rate;
    movie.MainTimeline = std::make_shared<Tags::SwfTimeline>();
    for (int i = 0; i < spec.frames; ++i) {
        auto frame = std::make_shared<Tags::SwfFrame>();
        if (i < spec.soundFrames) frame->SoundStreamBlock = std::make_shared<std::vector<std::uint8_t>>(4);
        if (i < spec.actionFrames)
            frame->Actions.push_back(std::make_shared<std::vector<std::uint8_t>>(spec.actionBytes));
        movie.MainTimeline->Frames.push_back(frame);
    }
    if (spec.abcBytes > 0) {
        auto block = std::make_shared<Tags::SwfAbcBlock>();
        block->Data = std::make_shared<std::vector<std::uint8_t>>(spec.abcBytes);
        movie.AbcBlocks.push_back(block);
    }
    return movie;
}

TEST(AnimationDetection, Table) {
    struct Case {
        const char* name;
        MovieSpec spec;
        bool animation;
    };
    const Case cases[] = {
        {"239 frames", {239, 1.0f}, false},
        {"1500 frames at 24", {1500, 24.0f}, true},
        {"300 frames, sound in 30", {300, 24.0f, 30}, true},
        {"300 frames, sound in 29", {300, 24.0f, 29}, false},
        {"16384 script bytes", {1500, 24.0f, 0, 0, 1, 16384}, true},
        {"16385 script bytes", {1500, 24.0f, 0, 0, 1, 16385}, false},
        {"20 action frames of 2000", {2000, 24.0f, 0, 20}, true},
        {"21 action frames of 2000", {2000, 24.0f, 0, 21}, false},
        {"rate 0 counts as 24", {1440, 0.0f}, true},
        {"rate 0: 1439 frames", {1439, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTimelineAnimation(MakeMovie(c.spec)), c.animation);
    }
    Tags::SwfMovie empty;
    EXPECT_FALSE(IsTimelineAnimation(empty));
}

}  // namespace
}  // namespace Veltrane::Core
