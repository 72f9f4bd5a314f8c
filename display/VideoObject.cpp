#include "display/VideoObject.h"

#include <algorithm>
#include <cstring>

#include "base/GcTracer.h"
#include "base/SwfCaseMapping.h"
#include "tags/SwfVideoCharacter.h"

namespace Veltrane::Display {

VideoObject::VideoObject() = default;

VideoObject::~VideoObject() = default;

void VideoObject::Trace(GcTracer& tracer) {
    DisplayObject::Trace(tracer);
    tracer.Mark(source);
}

const char* VideoObject::GetClassName() const { return "VideoObject"; }

TwipsRect VideoObject::GetLocalBounds() {
    return TwipsRect{0, static_cast<std::int32_t>(std::min<std::int64_t>(std::max(0, width) * 20LL, INT32_MAX)), 0,
                     static_cast<std::int32_t>(std::min<std::int64_t>(std::max(0, height) * 20LL, INT32_MAX))};
}

void VideoObject::OnRemoved() {
    if (decoder) {
        decoder->Dispose();
        decoder.reset();
    }
    texture.reset();
}

std::string VideoObject::CodecName(std::uint8_t codecId) {
    switch (codecId) {
    case 0: return "Unknown";
    case 2: return "SorensonH263";
    case 3: return "ScreenVideo";
    case 4: return "VP6";
    case 5: return "VP6Alpha";
    case 6: return "ScreenVideoV2";
    case 7: return "Avc";
    default: return std::to_string(codecId);
    }
}

bool VideoObject::IsKeyframe(std::uint8_t codecId, const std::vector<std::uint8_t>* bytes) {
    if (bytes == nullptr || bytes->empty()) return false;
    const std::vector<std::uint8_t>& b = *bytes;
    switch (codecId) {
    case 2: {
        // Sorenson Spark picture header: 17-bit start code, version (5),
        // temporal reference (8), size code (3) with optional custom size,
        // then the picture type (2 bits), 0 meaning intra.
        std::uint64_t bits = 0;
        std::size_t bitCount = 0;
        std::size_t position = 0;
        auto read = [&](int count, std::uint32_t& out) {
            while (bitCount < static_cast<std::size_t>(count)) {
                if (position >= b.size()) return false;
                bits = (bits << 8) | b[position++];
                bitCount += 8;
            }
            out = static_cast<std::uint32_t>((bits >> (bitCount - count)) & ((1u << count) - 1));
            bitCount -= count;
            return true;
        };
        std::uint32_t v = 0;
        if (!read(17, v) || !read(5, v) || !read(8, v) || !read(3, v)) return false;
        if (v == 0 && !read(16, v)) return false;
        if (v == 1 && !read(32, v)) return false;
        return read(2, v) && v == 0;
    }
    case 3:
    case 6: return (b[0] >> 4) == 1;
    case 4: return (b[0] & 0x80) == 0;
    case 5: return b.size() >= 4 && (b[3] & 0x80) == 0;
    default: return false;
    }
}

std::shared_ptr<Gfx::Texture> VideoObject::GetPicture() {
    if (pictureProvider) return pictureProvider();
    if (!stream) return nullptr;
    SeekEmbeddedFrame(ratio);
    return texture;
}

bool VideoObject::HasAlpha() const {
    if (pictureProvider) return alphaProvider ? alphaProvider() : false;
    return stream ? pictureHasAlpha : false;
}

bool VideoObject::IsSmoothed() const {
    std::u16string q = qualityName ? qualityName() : u"HIGH";
    q = Types::SwfCaseMapping::ChangeCase(q.data(), q.size(), true);
    if (q == u"LOW") return false;
    if (swfVersion >= 8) return (smoothingSet || !stream) ? smoothing : stream->Smoothing;
    if (q == u"MEDIUM") return false;
    if (q == u"HIGH") return stream && stream->Frames.Count() == 1;
    return true;
}

void VideoObject::ClearExternalPicture() {
    if (!pictureProvider) return;
    const std::shared_ptr<Gfx::Texture> shown = pictureProvider();
    auto kept = pictureProvider;
    pictureProvider = [this, kept, shown]() -> std::shared_ptr<Gfx::Texture> {
        // Copies first: putting the kept provider back destroys this wrapper.
        auto provider = kept;
        auto hidden = shown;
        std::shared_ptr<Gfx::Texture> result = provider();
        if (result && result == hidden) return nullptr;
        pictureProvider = provider;
        return result;
    };
}

void VideoObject::SeekEmbeddedFrame(std::int32_t frame) {
    if (!stream) return;
    const auto n = static_cast<std::int64_t>(stream->FrameCount);
    const std::int32_t f = n > 0 ? static_cast<std::int32_t>(static_cast<std::int64_t>(frame) % n) : 0;
    if (f == lastDecodedFrame || noDecoder) return;
    if (!decoder && !CreateDecoder()) return;
    std::int32_t start = f;
    if (!(f == 0 || f == lastDecodedFrame + 1)) {
        std::int32_t k = 0;
        auto it = keyframes.upper_bound(f);
        if (it != keyframes.begin()) k = *std::prev(it);
        start = (lastDecodedFrame >= 0 && lastDecodedFrame < f && lastDecodedFrame + 1 >= k) ? lastDecodedFrame + 1 : k;
    }
    for (std::int32_t i = start; i <= f; ++i) DecodeEmbeddedFrame(i);
}

bool VideoObject::CreateDecoder() {
    if (!stream) return false;
    decoder = decoderFactory ? decoderFactory(stream->CodecId) : nullptr;
    if (!decoder) {
        noDecoder = true;
        if (warn)
            warn("Video " + std::to_string(stream->Id) + " uses codec " + CodecName(stream->CodecId) +
                 ", which has no decoder.");
        return false;
    }
    if (stream->CodecId == 2) decoder->SetDeblocking(deblocking != 0 ? deblocking : stream->Deblocking);
    decoder->SetDisplaySize(static_cast<std::int32_t>(std::min<std::uint32_t>(stream->Width, INT32_MAX)),
                            static_cast<std::int32_t>(std::min<std::uint32_t>(stream->Height, INT32_MAX)));
    keyframes.clear();
    for (const auto& [number, bytes] : stream->Frames)
        if (IsKeyframe(stream->CodecId, bytes.get())) keyframes.insert(number);
    return true;
}

void VideoObject::DecodeEmbeddedFrame(std::int32_t frame) {
    const Tags::SwfBuffer* stored = stream ? stream->Frames.Find(frame) : nullptr;
    if (stored == nullptr) {
        if (lastDecodedFrame >= 0) lastDecodedFrame = frame;
        return;
    }
    if (!decoder) return;
    const std::vector<std::uint8_t>* bytes = stored->get();
    const std::int32_t type = IsKeyframe(stream->CodecId, bytes) ? 1 : 2;
    DecodedVideoPicture picture;
    std::string error;
    const std::uint8_t* data = bytes != nullptr ? bytes->data() : nullptr;
    const std::size_t length = bytes != nullptr ? bytes->size() : 0;
    if (!decoder->Decode(data, length, type, picture, error)) {
        if (warn)
            warn("Video " + std::to_string(stream->Id) + " frame " + std::to_string(frame) +
                 " could not be decoded: " + error);
        return;
    }
    if (picture.rgba.empty() && picture.width <= 0 && picture.height <= 0) return;
    UploadPicture(picture);
    lastDecodedFrame = frame;
}

void VideoObject::UploadPicture(const DecodedVideoPicture& picture) {
    // Sizes are capped and multiplied in size_t: a decoder may report 65535 x
    // 65535, far beyond any texture and any buffer worth allocating.
    std::int32_t w = std::clamp(picture.width, 1, kMaxPictureSide);
    std::int32_t h = std::clamp(picture.height, 1, kMaxPictureSide);
    std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A size the decoder's own pixels do not back is cut to the rows they
    // hold, so the buffers never outgrow what the decoder produced.
    const std::size_t supplied = std::max<std::size_t>(picture.rgba.size(), 4);
    if (count * 4 > supplied) {
        h = static_cast<std::int32_t>(std::max<std::size_t>(1, supplied / (static_cast<std::size_t>(w) * 4)));
        count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (count * 4 > supplied) {
            w = 1;
            h = 1;
            count = 1;
        }
    }
    if (pictureSize.width != w || pictureSize.height != h || uploadPixels.size() != count) {
        texture.reset();
        pictureSize = {w, h};
        uploadPixels.assign(count, 0);
        rgbaPixels.assign(count * 4, 0);
    }
    // Rows the decoder supplied, within the kept size.
    const std::int32_t srcW = std::max(0, picture.width);
    const std::int32_t rows = std::min(h, std::max(0, picture.height));
    const std::int32_t cols = std::min(w, srcW);
    std::fill(rgbaPixels.begin(), rgbaPixels.end(), 0);
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::size_t srcOffset = static_cast<std::size_t>(y) * static_cast<std::size_t>(srcW) * 4;
        if (srcOffset + static_cast<std::size_t>(cols) * 4 > picture.rgba.size()) break;
        std::memcpy(&rgbaPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4],
                    &picture.rgba[srcOffset], static_cast<std::size_t>(cols) * 4);
    }
    pictureHasAlpha = picture.hasAlpha;
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = &rgbaPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4];
        std::uint32_t* out = &uploadPixels[static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w)];
        for (std::int32_t x = 0; x < w; ++x)
            out[x] = static_cast<std::uint32_t>(row[x * 4]) | (static_cast<std::uint32_t>(row[x * 4 + 1]) << 8) |
                     (static_cast<std::uint32_t>(row[x * 4 + 2]) << 16) |
                     (static_cast<std::uint32_t>(row[x * 4 + 3]) << 24);
    }
    ++pictureVersion;
}

}  // namespace Veltrane::Display
