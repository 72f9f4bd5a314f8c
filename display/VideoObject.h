// Display object of moving pictures: an embedded video stream decoded by the
// object itself (frame chosen by the ratio, keyframe-aware seeking), or an
// external picture installed by a stream, camera or stage-video source.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/DisplayObject.h"

namespace Veltrane::Tags {
class SwfVideoCharacter;
}

namespace Veltrane::Gfx {
class Texture;
}

namespace Veltrane::Core {
class SwfDiagnostics;
}

namespace Veltrane::Display {

// A decoded picture: RGBA rows from the top.
struct DecodedVideoPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;
    bool hasAlpha = false;
};

// Decoder of one embedded stream, made by the video codec layer.
class EmbeddedVideoDecoder {
public:
    virtual ~EmbeddedVideoDecoder() = default;
    virtual void SetDisplaySize(std::int32_t width, std::int32_t height) = 0;
    // Sorenson Spark only; others ignore it.
    virtual void SetDeblocking(std::int32_t deblocking) = 0;
    // frameType 1 key, 2 inter. False with |error| set when the frame cannot
    // be decoded; true with an empty picture when no picture came back.
    virtual bool Decode(const std::uint8_t* data, std::size_t length, std::int32_t frameType,
                        DecodedVideoPicture& picture, std::string& error) = 0;
    virtual void Dispose() = 0;
};

class VideoObject : public DisplayObject {
public:
    struct PictureSize {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    // Largest picture side kept; decoders may report up to 65535, which the
    // texture cannot hold and whose RGBA buffer would reach 17 GB.
    static constexpr std::int32_t kMaxPictureSide = 16384;

    // Installed by the video codec layer; null (or a null result) means no decoder for the codec.
    inline static std::function<std::unique_ptr<EmbeddedVideoDecoder>(std::uint8_t codecId)> decoderFactory;
    // Reports a Rendering warning; installed with the runtime's diagnostics.
    std::function<void(const std::string&)> warn;

    VideoObject();
    ~VideoObject() override;

    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;
    TwipsRect GetLocalBounds() override;
    void OnRemoved() override;

    // The external picture, or (after seeking to the ratio's frame) the decoded one.
    std::shared_ptr<Gfx::Texture> GetPicture();
    bool IsSmoothed() const;
    bool HasAlpha() const;
    void ClearExternalPicture();
    void SeekEmbeddedFrame(std::int32_t frame);
    bool CreateDecoder();
    void DecodeEmbeddedFrame(std::int32_t frame);
    void UploadPicture(const DecodedVideoPicture& picture);

    static bool IsKeyframe(std::uint8_t codecId, const std::vector<std::uint8_t>* bytes);
    static std::string CodecName(std::uint8_t codecId);

    std::shared_ptr<Tags::SwfVideoCharacter> stream;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t swfVersion = 10;
    std::function<std::u16string()> qualityName;
    bool smoothing = false;
    bool smoothingSet = false;
    std::function<std::shared_ptr<Gfx::Texture>()> pictureProvider;
    std::function<bool()> alphaProvider;
    std::function<PictureSize()> sizeProvider;
    GcObject* source = nullptr;
    std::int32_t deblocking = 0;
    std::unique_ptr<EmbeddedVideoDecoder> decoder;
    std::set<std::int32_t> keyframes;
    std::int32_t lastDecodedFrame = -1;
    // The decoded embedded picture; the renderer uploads it (GL step) into |texture|.
    std::shared_ptr<Gfx::Texture> texture;
    PictureSize pictureSize;
    std::vector<std::uint32_t> uploadPixels;  // bottom row first
    std::vector<std::uint8_t> rgbaPixels;     // top row first
    std::uint64_t pictureVersion = 0;
    bool noDecoder = false;
    bool pictureHasAlpha = false;
};

}  // namespace Veltrane::Display
