// DefineSprite: nested timelines, deferred until first use when the body
// holds only timeline tags, with the action-prefetch recording.
#include <memory>

#include "parsing/ActionPrefetchCache.h"
#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "tags/SwfSpriteCharacter.h"

namespace Veltrane::Parsing {

namespace Cat = Core::SwfDiagnosticCategories;

namespace SpriteReaderDetail {

// Makes a cache the calling thread's current one for a scope.
class CurrentCacheScope {
public:
    explicit CurrentCacheScope(ActionPrefetchCache* cache) : previous_(ActionPrefetchCache::Current()) {
        ActionPrefetchCache::SetCurrent(cache);
    }
    ~CurrentCacheScope() { ActionPrefetchCache::SetCurrent(previous_); }
    CurrentCacheScope(const CurrentCacheScope&) = delete;
    CurrentCacheScope& operator=(const CurrentCacheScope&) = delete;

private:
    ActionPrefetchCache* previous_;
};

}  // namespace SpriteReaderDetail

// The kept state of a deferred sprite body and its action-prefetch cache.
class SwfSpriteBodyParse final : public Tags::SwfSpriteDeferredParse {
public:
    SwfParser::Buffer body;
    std::int32_t offset = 0;
    std::int32_t length = 0;
    bool actionScript3 = false;
    std::shared_ptr<Core::SwfDiagnostics> diagnostics;
    std::weak_ptr<Tags::SwfMovie> movie;
    int swfVersion = 0;
    std::uint16_t spriteId = 0;
    std::int32_t declaredFrames = 0;
    int depth = 0;
    std::unique_ptr<ActionPrefetchCache> cache;

    void Parse(Tags::SwfTimeline& timeline) {
        SwfParser parser(diagnostics);
        // Holding the movie keeps it alive for the whole parse; a movie that is
        // already gone is replaced by a throw-away one.
        std::shared_ptr<Tags::SwfMovie> kept = movie.lock();
        if (!kept) {
            kept = std::make_shared<Tags::SwfMovie>();
            kept->Body = body;
        }
        parser.movie_ = kept;
        parser.swfVersion_ = swfVersion;
        parser.actionScript3Override_ = actionScript3;
        SwfBitReader reader(body, offset, length);
        parser.ParseSpriteBody(reader, timeline, spriteId, declaredFrames, depth);
    }

    std::int64_t BodyBytes() const override { return length; }

    void Run(Tags::SwfTimeline& timeline) override {
        std::unique_ptr<ActionPrefetchCache> taken = std::move(cache);
        SpriteReaderDetail::CurrentCacheScope scope(taken.get());
        Parse(timeline);
    }

    void CollectActions(std::vector<Tags::SwfBuffer>& out) override {
        if (!cache) {
            auto recording = std::make_unique<ActionPrefetchCache>();
            recording->dataIdentity = body.get();
            recording->recording = true;
            {
                SpriteReaderDetail::CurrentCacheScope scope(recording.get());
                try {
                    Tags::SwfTimeline scratch;
                    Parse(scratch);
                } catch (...) {}
            }
            recording->recording = false;
            cache = std::move(recording);
        }
        for (std::int32_t at : cache->offsets) {
            auto found = cache->buffers.find(at);
            if (found != cache->buffers.end()) out.push_back(found->second);
        }
    }
};

bool SwfParser::CanDeferSprite(const std::uint8_t* body, std::int64_t start, std::int64_t end) {
    std::int64_t at = start;
    while (end - at >= 2) {
        const std::uint16_t header = static_cast<std::uint16_t>(body[at] | (body[at + 1] << 8));
        at += 2;
        const int code = header >> 6;
        std::int64_t length = header & 63;
        if (length == 63) {
            if (end - at < 4) return false;
            length =
                static_cast<std::int64_t>(static_cast<std::uint32_t>(body[at]) | (std::uint32_t(body[at + 1]) << 8) |
                                          (std::uint32_t(body[at + 2]) << 16) | (std::uint32_t(body[at + 3]) << 24));
            at += 4;
        }
        if (length > end - at) return false;
        switch (static_cast<Tags::SwfTagCode>(code)) {
        case Tags::SwfTagCode::End: return true;
        case Tags::SwfTagCode::ShowFrame:
        case Tags::SwfTagCode::PlaceObject:
        case Tags::SwfTagCode::RemoveObject:
        case Tags::SwfTagCode::DoAction:
        case Tags::SwfTagCode::StartSound:
        case Tags::SwfTagCode::SoundStreamHead:
        case Tags::SwfTagCode::SoundStreamBlock:
        case Tags::SwfTagCode::PlaceObject2:
        case Tags::SwfTagCode::RemoveObject2:
        case Tags::SwfTagCode::FrameLabel:
        case Tags::SwfTagCode::SoundStreamHead2:
        case Tags::SwfTagCode::PlaceObject3: at += length; break;
        default: return false;
        }
    }
    return false;
}

void SwfParser::DefineSprite(SwfBitReader& reader, int depth) {
    const std::uint16_t id = reader.ReadUI16();
    const std::uint16_t declaredFrames = reader.ReadUI16();
    auto sprite = std::make_shared<Tags::SwfSpriteCharacter>();
    sprite->Id = id;
    if (depth >= MaxSpriteDepth) {
        diagnostics_->Warn(Cat::Parser, "DefineSprite " + std::to_string(id) + " exceeds the nesting limit of " +
                                            std::to_string(MaxSpriteDepth) + "; body skipped.");
        AddCharacter(sprite);
        return;
    }
    Tags::SwfTimeline& timeline = *sprite->RawTimeline();
    timeline.BodyLength = reader.Remaining();
    timeline.DeclaredFrameCount = declaredFrames;
    const SwfParser::Buffer& owner = reader.Owner();
    if (owner && CanDeferSprite(owner->data(), reader.Position(), reader.WindowEnd())) {
        auto parse = std::make_unique<SwfSpriteBodyParse>();
        parse->body = owner;
        parse->offset = reader.Position();
        parse->length = reader.Remaining();
        parse->actionScript3 = movie_->IsActionScript3;
        parse->diagnostics = diagnostics_;
        parse->movie = movie_;
        parse->swfVersion = swfVersion_;
        parse->spriteId = id;
        parse->declaredFrames = declaredFrames;
        parse->depth = depth;
        sprite->SetDeferredParse(std::move(parse), owner.get());
    } else {
        ParseSpriteBody(reader, timeline, id, declaredFrames, depth);
    }
    AddCharacter(sprite);
}

void SwfParser::ParseSpriteBody(SwfBitReader& reader, Tags::SwfTimeline& timeline, std::uint16_t spriteId,
                                std::int32_t declaredFrames, int depth) {
    bool endSeen = false;
    try {
        ParseTags(reader, timeline, depth + 1, endSeen);
    } catch (...) {
        if (!endSeen) timeline.LastFrameOpen = true;
        throw;
    }
    if (!endSeen) timeline.LastFrameOpen = true;
    const ActionPrefetchCache* cache = ActionPrefetchCache::Current();
    if (cache && cache->recording) return;
    const std::size_t frames = timeline.Frames.size();
    const bool trimmed = timeline.TrimTrailingEmptyFrame();
    if (frames >= 2 && !trimmed) timeline.LastFrameOpen = true;
    if (timeline.Frames.empty()) timeline.CurrentFrame();
    const auto frameCount = static_cast<std::int32_t>(timeline.Frames.size());
    if (declaredFrames > 0 && declaredFrames != frameCount)
        diagnostics_->Info(Cat::Parser, "Sprite " + std::to_string(spriteId) + " declares " +
                                            std::to_string(declaredFrames) + " frames but contains " +
                                            std::to_string(frameCount) + ".");
}

void SwfParser::PrefetchTag(int code, SwfBitReader& reader) {
    switch (static_cast<Tags::SwfTagCode>(code)) {
    case Tags::SwfTagCode::PlaceObject3: PlaceObject3(reader, 3); return;
    case Tags::SwfTagCode::PlaceObject2:
        reader.Align();
        if (reader.Remaining() > 0 && (reader.Data()[reader.Position()] & 0x80) != 0) PlaceObject2(reader);
        return;
    case Tags::SwfTagCode::DoAction:
        if (!ActionScript3Applies()) {
            reader.Align();
            reader.ReadSharedBytes(reader.Remaining());
        }
        return;
    default: return;
    }
}

}  // namespace Veltrane::Parsing
