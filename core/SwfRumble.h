// Gamepad rumble made up from what the movie shows and plays: short bass-heavy
// impact sounds and a large container jittering back and forth. Requests of
// one tick accumulate by maximum and are applied at most every 80 ms. One set
// for the process (there is one gamepad to drive); main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Matrix2D.h"

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
class Stage;
}  // namespace Veltrane::Display

namespace Veltrane::Core {

// The sound side of a started sound: the audio layer's clip seen through this.
class IRumbleSound {
public:
    virtual ~IRumbleSound() = default;
    // 0 for a streaming sound.
    virtual std::int32_t SampleRate() const = 0;
    virtual std::int64_t FrameCount() const = 0;
    virtual std::int32_t Channels() const = 0;
    // |frames| interleaved frames from |offset|; false when they cannot be read.
    virtual bool ReadFrames(std::int64_t offset, std::int64_t frames, std::vector<float>& samples) const = 0;
};

class SwfRumble {
public:
    struct Request {
        float low = 0.0f;
        float high = 0.0f;
        float duration = 0.0f;
    };
    struct SoundResult {
        float strength = 0.0f;
        float duration = 0.0f;
    };

    static SwfRumble& Shared();

    // Strength and duration of an impact sound started at |start| frames (0 strength: none).
    static SoundResult AnalyseSound(const IRumbleSound& sound, std::int64_t start);

    void OnSoundStarted(const std::shared_ptr<IRumbleSound>& sound, std::int64_t start, float volume);
    void DetectScreenShake(Display::Stage* stage, Display::MovieClip* root);
    // Hands the pending request to |rumble| (gamepad index, low, high, seconds) when one is due.
    void Apply(std::int32_t gamepad, double now, const std::function<void(std::int32_t, float, float, float)>& rumble);
    void Reset();

    bool vibrationEnabled = true;
    Request request;
    double nextAllowedTime = 0.0;
    static constexpr std::size_t kMaxCachedSounds = 512;
    static constexpr std::size_t kMaxShakeChildren = 32;

    std::size_t CachedSoundCount() const { return sounds_.size(); }
    std::size_t TrackedShakeCount() const { return shakes_.size(); }

private:
    struct SoundEntry {
        std::weak_ptr<IRumbleSound> sound;
        SoundResult result;
    };
    struct ShakeEntry {
        Types::Vector2 last;
        Types::Vector2 movement;
        std::uint32_t history = 0;
        bool shaking = false;
        std::int32_t countdown = 0;
        bool seen = false;
    };
    void TrackShakeCandidate(Display::DisplayObject* object, float& score, float size, float visibleWidth,
                             float visibleHeight);

    std::unordered_map<const IRumbleSound*, SoundEntry> sounds_;
    std::unordered_map<Display::DisplayObject*, ShakeEntry> shakes_;
};

}  // namespace Veltrane::Core
