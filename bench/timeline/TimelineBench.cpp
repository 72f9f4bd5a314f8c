// Gotos on a long timeline: our cached net effects and survivors against
// replaying every frame from the start into a fresh clip (the naive peer).
// 1000 frames, 200 depths placed on frame 0, 20 moves a frame and a
// replacement every 10 frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "display/ShapeObject.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfTimeline.h"

namespace {

using Veltrane::Display::DisplayObject;
using Veltrane::Display::MovieClip;
using Veltrane::Display::ShapeObject;
namespace Tags = Veltrane::Tags;

// Makes shapes and frees those that left the display list at each sweep.
class BenchHost : public Veltrane::Display::IMovieClipHost {
public:
    ~BenchHost() override { Sweep(true); }
    DisplayObject* InstantiateCharacter(std::uint16_t id, MovieClip*,
                                        const std::shared_ptr<Tags::SwfPlaceCommand>&) override {
        auto* shape = new ShapeObject();
        shape->characterId = id;
        objects.push_back(shape);
        return shape;
    }
    DisplayObject* InstantiateByClassName(const std::u16string&, MovieClip*,
                                          const std::shared_ptr<Tags::SwfPlaceCommand>&) override {
        return nullptr;
    }
    void QueueFrameActions(MovieClip*, const std::vector<Tags::SwfBuffer>&) override {}
    void RaiseClipEvent(DisplayObject*, std::uint32_t) override {}
    void StartSound(const std::shared_ptr<Tags::SwfStartSoundCommand>&) override {}
    void SoundStreamBlock(MovieClip*, const Tags::SwfBuffer&, std::int32_t) override {}

    void Sweep(bool all) {
        std::vector<DisplayObject*> kept;
        for (DisplayObject* object : objects) {
            if (!all && object->parent != nullptr)
                kept.push_back(object);
            else
                delete object;
        }
        objects.swap(kept);
    }
    std::vector<DisplayObject*> objects;
};

std::shared_ptr<Tags::SwfTimeline> LongTimeline() {
    auto timeline = std::make_shared<Tags::SwfTimeline>();
    using namespace Tags::SwfPlaceFlags;
    for (int f = 0; f < 1000; ++f) {
        timeline->ShowFrame();
        Tags::SwfFrame& frame = timeline->FrameAt(static_cast<std::size_t>(f));
        auto add = [&](std::uint32_t flags, int depth, std::uint16_t id, float x) {
            auto command = std::make_shared<Tags::SwfPlaceCommand>();
            command->Flags = flags | Visible;
            command->Depth = depth;
            command->CharacterId = id;
            command->Matrix.tx = x;
            frame.AddPlaceCommand(command);
        };
        if (f == 0) {
            for (int d = 1; d <= 200; ++d) add(HasCharacter | HasMatrix, d, 1, 0);
            continue;
        }
        for (int k = 0; k < 20; ++k) add(IsMove | HasMatrix, 1 + (f * 7 + k * 13) % 200, 0, static_cast<float>(f * 20));
        if (f % 10 == 0) {
            const int depth = 1 + f % 200;
            add(IsRemove, depth, 0, 0);
            add(HasCharacter | HasMatrix, depth, static_cast<std::uint16_t>(1 + f % 3), 0);
        }
    }
    return timeline;
}

void LoopBackToStart(benchmark::State& state) {
    const auto timeline = LongTimeline();
    BenchHost host;
    MovieClip clip(&host, timeline);
    clip.AdvanceFrame();
    for (auto _ : state) {
        clip.GotoFrame(999, true);
        clip.GotoFrame(0, true);
        host.Sweep(false);
    }
}

void LoopBackToStartByReplay(benchmark::State& state) {
    const auto timeline = LongTimeline();
    BenchHost host;
    for (auto _ : state) {
        // Reaching frame 999 and then frame 0 by playing every frame into fresh clips.
        MovieClip forward(&host, timeline);
        for (int f = 0; f < 1000; ++f) forward.AdvanceFrame();
        MovieClip back(&host, timeline);
        back.AdvanceFrame();
        while (!forward.children.empty()) forward.RemoveChild(forward.children.back());
        while (!back.children.empty()) back.RemoveChild(back.children.back());
        host.Sweep(false);
    }
}

}  // namespace

BENCHMARK(LoopBackToStart)->Name("GotoLastThenFirst/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(LoopBackToStartByReplay)->Name("GotoLastThenFirst/peer:replay from frame 0")->Unit(benchmark::kMicrosecond);
