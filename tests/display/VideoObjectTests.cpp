#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/VideoObject.h"
#include "tags/SwfVideoCharacter.h"

namespace Veltrane::Display {
namespace {

// Records the frames it decodes (by their first byte's low bits) and returns
// a 2 x 1 picture.
class RecordingDecoder : public EmbeddedVideoDecoder {
public:
    explicit RecordingDecoder(std::vector<int>* log) : log_(log) {}
    void SetDisplaySize(std::int32_t, std::int32_t) override {}
    void SetDeblocking(std::int32_t) override {}
    bool Decode(const std::uint8_t* data, std::size_t length, std::int32_t, DecodedVideoPicture& picture,
                std::string& error) override {
        if (length >= 2 && data[1] == 0xEE) {
            error = "bad frame";
            return false;
        }
        log_->push_back(length >= 2 ? data[1] : -1);
        picture.width = 2;
        picture.height = 1;
        picture.rgba = {1, 2, 3, 4, 5, 6, 7, 8};
        return true;
    }
    void Dispose() override {}

private:
    std::vector<int>* log_;
};

class VideoObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        VideoObject::decoderFactory = [this](std::uint8_t) -> std::unique_ptr<EmbeddedVideoDecoder> {
            if (!haveDecoder) return nullptr;
            return std::make_unique<RecordingDecoder>(&decoded);
        };
        video.warn = [this](const std::string& text) { warnings.push_back(text); };
    }
    void TearDown() override { VideoObject::decoderFactory = nullptr; }

    // Frames 0..count-1, keyframes as given, for a codec (VP6: top bit clear = key).
    void Stream(std::uint8_t codec, int count, std::vector<int> keys) {
        auto character = std::make_shared<Tags::SwfVideoCharacter>();
        character->Id = 3;
        character->CodecId = codec;
        character->FrameCount = static_cast<std::uint32_t>(count);
        for (int i = 0; i < count; ++i) {
            const bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
            character->Frames.Set(i, std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{
                                         static_cast<std::uint8_t>(key ? 0x00 : 0x80), static_cast<std::uint8_t>(i)}));
        }
        video.stream = character;
    }
    std::vector<int> Show(int frame) {
        decoded.clear();
        video.ratio = static_cast<std::uint16_t>(frame);
        video.GetPicture();
        return decoded;
    }

    VideoObject video;
    std::vector<int> decoded;
    std::vector<std::string> warnings;
    bool haveDecoder = true;
};

TEST_F(VideoObjectTest, SeeksFromTheNearestKeyframe) {
    Stream(4, 12, {0, 8});
    EXPECT_EQ(Show(0), (std::vector<int>{0}));
    EXPECT_EQ(Show(1), (std::vector<int>{1}));
    EXPECT_EQ(Show(2), (std::vector<int>{2}));
    EXPECT_EQ(Show(2), (std::vector<int>{}));
    EXPECT_EQ(Show(10), (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(Show(9), (std::vector<int>{8, 9}));
    EXPECT_EQ(Show(12 + 3), (std::vector<int>{0, 1, 2, 3})) << "ratios wrap around the frame count";
    EXPECT_EQ(video.pictureSize.width, 2);
    EXPECT_EQ(video.uploadPixels[0], 0x04030201u);
}

TEST_F(VideoObjectTest, AvcHasNoKeyframes) {
    Stream(7, 6, {});
    EXPECT_EQ(Show(0), (std::vector<int>{0}));
    EXPECT_EQ(Show(3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Show(2), (std::vector<int>{0, 1, 2}));
}

TEST_F(VideoObjectTest, MissingDecoderWarnsOnceAndFailedFramesKeepThePicture) {
    haveDecoder = false;
    Stream(4, 4, {0});
    Show(1);
    Show(2);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Video 3 uses codec VP6, which has no decoder.");

    VideoObject other;
    haveDecoder = true;
    other.warn = video.warn;
    other.stream = video.stream;
    (*other.stream->Frames.Find(1))->at(1) = 0xEE;
    other.ratio = 1;
    other.GetPicture();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1], "Video 3 frame 1 could not be decoded: bad frame");
    EXPECT_EQ(other.lastDecodedFrame, 0) << "the previous picture stays";
}

TEST_F(VideoObjectTest, PictureSizesAreBoundedByWhatTheDecoderSupplied) {
    DecodedVideoPicture empty;
    video.UploadPicture(empty);
    EXPECT_EQ(video.pictureSize.width, 1);
    EXPECT_EQ(video.pictureSize.height, 1);
    DecodedVideoPicture huge;
    huge.width = 65535;
    huge.height = 65535;
    huge.rgba.assign(16384 * 4 * 2, 7);
    video.UploadPicture(huge);
    EXPECT_EQ(video.pictureSize.width, VideoObject::kMaxPictureSide);
    EXPECT_EQ(video.pictureSize.height, 2) << "only the rows the decoder's pixels hold";
    EXPECT_EQ(video.rgbaPixels.size(), 16384u * 2 * 4);
}

TEST_F(VideoObjectTest, SmoothingRulesAndBounds) {
    Stream(4, 2, {0});
    std::u16string quality = u"best";
    video.qualityName = [&] { return quality; };
    video.swfVersion = 7;
    EXPECT_TRUE(video.IsSmoothed());
    quality = u"high";
    EXPECT_FALSE(video.IsSmoothed()) << "SWF 7 at HIGH smooths only one-frame streams";
    video.swfVersion = 8;
    video.smoothing = true;
    video.smoothingSet = true;
    quality = u"MEDIUM";
    EXPECT_TRUE(video.IsSmoothed());
    quality = u"low";
    EXPECT_FALSE(video.IsSmoothed());
    video.width = 320;
    video.height = -5;
    EXPECT_EQ(video.GetLocalBounds(), (TwipsRect{0, 6400, 0, 0}));
}

TEST_F(VideoObjectTest, ClearedExternalPictureStaysHiddenUntilANewOne) {
    auto first = std::shared_ptr<Gfx::Texture>(reinterpret_cast<Gfx::Texture*>(0x10), [](Gfx::Texture*) {});
    auto second = std::shared_ptr<Gfx::Texture>(reinterpret_cast<Gfx::Texture*>(0x20), [](Gfx::Texture*) {});
    std::shared_ptr<Gfx::Texture> current = first;
    video.pictureProvider = [&] { return current; };
    video.ClearExternalPicture();
    EXPECT_EQ(video.GetPicture(), nullptr);
    EXPECT_EQ(video.GetPicture(), nullptr);
    current = second;
    EXPECT_EQ(video.GetPicture(), second);
    current = first;
    EXPECT_EQ(video.GetPicture(), first) << "the stream's own provider is back";
}

}  // namespace
}  // namespace Veltrane::Display
