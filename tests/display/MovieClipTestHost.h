// A recording movie-clip host and SWF-writer helpers for timeline tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "display/ShapeObject.h"
#include "parsing/SwfParser.h"
#include "tags/SwfMovie.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfSpriteCharacter.h"
#include "tags/SwfTimeline.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::DisplayTesting {

using Display::DisplayObject;
using Display::IMovieClipHost;
using Display::IMovieClipPlayerWarningHost;
using Display::IMovieClipStackedPlacementHost;
using Display::MovieClip;
using Display::ShapeObject;
using Testing::SwfMatrix;
using Testing::SwfPlaceObject;
using Testing::SwfRect;
using Testing::SwfRgba;
using Testing::SwfTagStream;
using Testing::SwfWriter;

// Creates objects for the characters of one parsed movie and records what the
// timeline asks of it. It owns every object it made and frees them last-first.
class RecordingHost : public IMovieClipHost {
public:
    explicit RecordingHost(std::shared_ptr<Tags::SwfMovie> movie) : movie_(std::move(movie)) {}
    ~RecordingHost() override {
        while (!objects_.empty()) {
            delete objects_.back();
            objects_.pop_back();
        }
    }

    template <typename T, typename... Args>
    T* Own(Args&&... args) {
        objects_.push_back(nullptr);
        T* object = new T(std::forward<Args>(args)...);
        objects_.back() = object;
        return object;
    }

    DisplayObject* InstantiateCharacter(std::uint16_t characterId, MovieClip*,
                                        const std::shared_ptr<Tags::SwfPlaceCommand>&) override {
        ++instantiated;
        std::shared_ptr<Tags::SwfCharacter> character = movie_->FindCharacter(characterId);
        if (!character) return nullptr;
        DisplayObject* object = nullptr;
        if (auto sprite = std::dynamic_pointer_cast<Tags::SwfSpriteCharacter>(character))
            object = Own<MovieClip>(this, sprite->EnsureParsed());
        else
            object = Own<ShapeObject>();
        object->character = character;
        object->characterId = characterId;
        return object;
    }
    DisplayObject* InstantiateByClassName(const std::u16string&, MovieClip*,
                                          const std::shared_ptr<Tags::SwfPlaceCommand>&) override {
        return nullptr;
    }
    void QueueFrameActions(MovieClip* clip, const std::vector<Tags::SwfBuffer>& blocks) override {
        actions.push_back({clip, clip->currentFrame, static_cast<int>(blocks.size())});
    }
    void RaiseClipEvent(DisplayObject* object, std::uint32_t flag) override { events.push_back({object, flag}); }
    void StartSound(const std::shared_ptr<Tags::SwfStartSoundCommand>&) override {}
    void SoundStreamBlock(MovieClip*, const Tags::SwfBuffer&, std::int32_t) override {}

    struct QueuedActions {
        MovieClip* clip;
        std::int32_t frame;
        int blocks;
    };
    std::vector<QueuedActions> actions;
    std::vector<std::pair<DisplayObject*, std::uint32_t>> events;
    int instantiated = 0;

private:
    std::shared_ptr<Tags::SwfMovie> movie_;
    std::vector<DisplayObject*> objects_;
};

// Old movies stack placements on an occupied depth; newer ones warn.
class VersionedHost : public RecordingHost, public IMovieClipStackedPlacementHost, public IMovieClipPlayerWarningHost {
public:
    VersionedHost(std::shared_ptr<Tags::SwfMovie> movie, bool stacked)
        : RecordingHost(std::move(movie)), stacked_(stacked) {}
    bool UsesStackedPlacement() override { return stacked_; }
    void ReportPlayerWarning(const std::u16string& text) override { warnings.push_back(text); }
    std::vector<std::u16string> warnings;

private:
    bool stacked_;
};

inline std::shared_ptr<Tags::SwfMovie> Parse(const SwfWriter& writer) {
    Parsing::SwfParser parser;
    return parser.Parse(writer.Build());
}

inline SwfMatrix At(int32_t x) {
    SwfMatrix m;
    m.translateX = x;
    return m;
}

inline SwfPlaceObject Place(uint16_t depth, uint16_t id, int32_t x = 0, const char* name = nullptr,
                            uint16_t ratio = 0) {
    SwfPlaceObject p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = At(x);
    if (name != nullptr) p.name = name;
    if (ratio != 0) p.ratio = ratio;
    return p;
}

inline SwfPlaceObject Move(uint16_t depth, int32_t x) {
    SwfPlaceObject p;
    p.depth = depth;
    p.move = true;
    p.matrix = At(x);
    return p;
}

}  // namespace Veltrane::DisplayTesting
