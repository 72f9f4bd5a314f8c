// ActionScript 1/2 startup wrappers: a root timeline whose frame 1 loads the
// real content (loadMovie, MovieClipLoader) or checks the sandbox and holds
// the root there until that works. The tracker recognises such a frame 1 from
// its actions, notes the loads and navigations made while the root is on it,
// and, with the host's watch on, lets the root play once the evidence says
// the wrapper can never get further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Display {
class MovieClip;
}

namespace Veltrane::Tags {
class SwfMovie;
}

namespace Veltrane::Core {

class SwfDiagnostics;

class SwfStartupWrapperTracker {
public:
    // What the tracker reads of a movie-load request; the loader updates it.
    struct LoadRequest {
        std::int32_t kind = 0;  // 1: a movie load
        bool loaderHasErrorHandler = false;
        std::int32_t state = 0;      // 0 pending, 1 complete, 2 cancelled
        std::int32_t result = 0;     // when complete: 1 succeeded, 2 failed
        std::int32_t placement = 0;  // 0 none yet, 1 placed, 2 not placed
    };
    // What frame 1's actions show.
    struct FrameOneFlags {
        bool load = false;
        bool sandbox = false;
        bool loadError = false;
    };

    static constexpr const char* kResumeMessage =
        "Resumed an unavailable/obsolete AVM1 startup wrapper on root frame 1.";
    // Function bodies, try blocks and with bodies deeper than this are not scanned.
    static constexpr std::int32_t kMaxScanDepth = 32;

    static std::unique_ptr<SwfStartupWrapperTracker> Create(std::shared_ptr<SwfDiagnostics> diagnostics,
                                                            const std::shared_ptr<Tags::SwfMovie>& movie);

    void NoteMovieLoadRequest(const std::shared_ptr<const LoadRequest>& request, Display::MovieClip* root);
    void NoteBrowserNavigation(Display::MovieClip* root);
    void NoteTargetLoad(Display::MovieClip* root, bool answered);
    // Once per movie frame with the root clip and the host's watch switch.
    void CheckFrame(Display::MovieClip* root, bool watch);

    bool Finished() const { return finished_; }
    const FrameOneFlags& Flags() const { return flags_; }

    // The scanner (total over any bytes).
    using Pool = std::shared_ptr<const std::vector<std::u16string>>;
    static FrameOneFlags ScanFrameOne(const Tags::SwfMovie& movie);
    static void ScanActionRange(const std::vector<std::uint8_t>& bytes, std::int64_t first, std::int64_t end,
                                Pool& pool, FrameOneFlags& flags, std::int32_t depth);
    static bool ParseConstantPool(const std::uint8_t* record, std::size_t length, std::vector<std::u16string>& pool);
    static std::optional<std::u16string> LastPushedString(const std::uint8_t* record, std::size_t length,
                                                          const Pool& pool, FrameOneFlags& flags);
    static bool IsLoadCallName(const std::u16string& name) { return name == u"loadMovie" || name == u"loadClip"; }
    static bool ParseFunctionCodeSize(const std::uint8_t* record, std::size_t length, bool defineFunction2,
                                      std::int32_t& codeSize);

private:
    SwfStartupWrapperTracker() = default;

    bool OnFrameOne(Display::MovieClip* root) const;

    std::shared_ptr<SwfDiagnostics> diagnostics_;
    bool multiFrame_ = false;
    FrameOneFlags flags_;
    std::vector<std::shared_ptr<const LoadRequest>> requests_;
    bool handledLoader_ = false;
    bool browserNavigation_ = false;
    bool answeredTargetLoad_ = false;
    bool unansweredTargetLoad_ = false;
    bool finished_ = false;
    std::int32_t qualifyingFrames_ = 0;
};

// The run times of the last nine movie frames; caps the owed frames one tick runs.
class FrameTimeRing {
public:
    static constexpr std::int32_t kSize = 9;
    // NaN, infinities and negative values (but -0) are ignored.
    void Add(double seconds);
    // At least one; at most the owed frames, and at most the frames of the
    // recent mean cost that fit into one frame period.
    std::int32_t FramesThisTick(std::int32_t owed, double periodSeconds) const;
    void Reset();
    std::int32_t Count() const { return count_; }

private:
    double samples_[kSize] = {};
    std::int32_t count_ = 0;
    std::int32_t next_ = 0;
};

}  // namespace Veltrane::Core
