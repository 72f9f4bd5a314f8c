#include "core/SwfStartupWrapperTracker.h"

#include <algorithm>
#include <cmath>

#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "display/MovieClip.h"
#include "tags/SwfMovie.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Core {

namespace {

std::uint16_t ReadU16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// A zero-terminated string starting at |at|; false when it is not terminated before |end|.
bool ReadString(const std::uint8_t* record, std::size_t length, std::size_t& at, std::string* text) {
    const std::size_t start = at;
    while (at < length && record[at] != 0) ++at;
    if (at >= length) return false;
    if (text != nullptr) text->assign(reinterpret_cast<const char*>(record + start), at - start);
    ++at;
    return true;
}

}  // namespace

std::unique_ptr<SwfStartupWrapperTracker> SwfStartupWrapperTracker::Create(
    std::shared_ptr<SwfDiagnostics> diagnostics, const std::shared_ptr<Tags::SwfMovie>& movie) {
    std::unique_ptr<SwfStartupWrapperTracker> tracker(new SwfStartupWrapperTracker());
    tracker->diagnostics_ = std::move(diagnostics);
    if (movie) {
        tracker->multiFrame_ = movie->MainTimeline && movie->MainTimeline->Frames.size() > 1;
        tracker->flags_ = ScanFrameOne(*movie);
    }
    return tracker;
}

// --- Scanning frame 1 ---

SwfStartupWrapperTracker::FrameOneFlags SwfStartupWrapperTracker::ScanFrameOne(const Tags::SwfMovie& movie) {
    FrameOneFlags flags;
    if (!movie.MainTimeline || movie.MainTimeline->Frames.empty() || !movie.MainTimeline->Frames[0]) return flags;
    // One pool for the whole frame: a pool one block defines holds for the next.
    Pool pool;
    for (const Tags::SwfBuffer& block : movie.MainTimeline->Frames[0]->Actions) {
        if (!block || block->empty()) continue;
        ScanActionRange(*block, 0, static_cast<std::int64_t>(block->size()), pool, flags, 0);
    }
    return flags;
}

void SwfStartupWrapperTracker::ScanActionRange(const std::vector<std::uint8_t>& bytes, std::int64_t first,
                                               std::int64_t end, Pool& pool, FrameOneFlags& flags, std::int32_t depth) {
    if (depth > kMaxScanDepth) return;
    const std::int64_t limit = std::min<std::int64_t>(end, static_cast<std::int64_t>(bytes.size()));
    std::int64_t at = std::max<std::int64_t>(first, 0);
    std::optional<std::u16string> last;
    const auto lastIs = [&last](const char16_t* name) { return last && *last == name; };
    while (at < limit) {
        const std::uint8_t code = bytes[static_cast<std::size_t>(at)];
        if (code == 0) return;
        ++at;
        std::size_t length = 0;
        const std::uint8_t* record = nullptr;
        if (code >= 0x80) {
            if (at + 2 > limit) return;
            length = ReadU16(bytes.data() + at);
            at += 2;
            if (at + static_cast<std::int64_t>(length) > limit) return;
            record = bytes.data() + at;
            at += static_cast<std::int64_t>(length);
        }
        // A nested body that fits: scanned one level deeper with the pool as it stands.
        const auto scanBody = [&](std::int64_t size) {
            if (size < 0 || at + size > limit) return false;
            Pool inner = pool;
            ScanActionRange(bytes, at, at + size, inner, flags, depth + 1);
            at += size;
            return true;
        };
        switch (code) {
        case 0x96: last = LastPushedString(record, length, pool, flags); break;
        case 0x3D:
        case 0x52:
            if (last && IsLoadCallName(*last)) flags.load = true;
            last.reset();
            break;
        case 0x40:
        case 0x53:
            if (lastIs(u"MovieClipLoader")) flags.load = true;
            last.reset();
            break;
        case 0x4E:
            if (lastIs(u"sandboxType")) flags.sandbox = true;
            last.reset();
            break;
        case 0x9A:
            if (length > 0 && (record[0] & 0x40) != 0) flags.load = true;
            last.reset();
            break;
        case 0x88: {
            auto parsed = std::make_shared<std::vector<std::u16string>>();
            if (ParseConstantPool(record, length, *parsed)) pool = std::move(parsed);
            last.reset();
            break;
        }
        case 0x9B:
        case 0x8E: {
            std::int32_t size = 0;
            if (!ParseFunctionCodeSize(record, length, code == 0x8E, size) || !scanBody(size)) return;
            last.reset();
            break;
        }
        case 0x8F: {
            if (length <= 6) {
                last.reset();
                break;
            }
            const std::int64_t trySize = ReadU16(record + 1);
            const std::int64_t catchSize = ReadU16(record + 3);
            const std::int64_t finallySize = ReadU16(record + 5);
            if (at + trySize + catchSize + finallySize > limit) return;
            scanBody(trySize);
            scanBody(catchSize);
            scanBody(finallySize);
            last.reset();
            break;
        }
        case 0x94: {
            if (length <= 1) {
                last.reset();
                break;
            }
            if (!scanBody(ReadU16(record))) return;
            last.reset();
            break;
        }
        default: last.reset(); break;
        }
    }
}

bool SwfStartupWrapperTracker::ParseConstantPool(const std::uint8_t* record, std::size_t length,
                                                 std::vector<std::u16string>& pool) {
    if (record == nullptr || length < 2) return false;
    const std::size_t count = ReadU16(record);
    std::size_t at = 2;
    pool.clear();
    pool.reserve(std::min<std::size_t>(count, length));
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (!ReadString(record, length, at, &text)) return false;
        pool.push_back(TextEncoding::Utf8ToUtf16(text));
    }
    return true;
}

std::optional<std::u16string> SwfStartupWrapperTracker::LastPushedString(const std::uint8_t* record, std::size_t length,
                                                                         const Pool& pool, FrameOneFlags& flags) {
    std::optional<std::u16string> last;
    std::size_t at = 0;
    const auto note = [&](std::optional<std::u16string> value) {
        if (value && *value == u"onLoadError") flags.loadError = true;
        last = std::move(value);
    };
    const auto constant = [&](std::size_t index) -> std::optional<std::u16string> {
        if (!pool || index >= pool->size()) return std::nullopt;
        return (*pool)[index];
    };
    while (record != nullptr && at < length) {
        const std::uint8_t type = record[at++];
        std::size_t size = 0;
        switch (type) {
        case 0: {
            std::string text;
            if (!ReadString(record, length, at, &text)) return std::nullopt;
            note(TextEncoding::Utf8ToUtf16(text));
            continue;
        }
        case 1: size = 4; break;
        case 2:
        case 3: size = 0; break;
        case 4:
        case 5: size = 1; break;
        case 6: size = 8; break;
        case 7: size = 4; break;
        case 8:
            if (at + 1 > length) return std::nullopt;
            note(constant(record[at]));
            at += 1;
            continue;
        case 9:
            if (at + 2 > length) return std::nullopt;
            note(constant(ReadU16(record + at)));
            at += 2;
            continue;
        default: return std::nullopt;
        }
        if (at + size > length) return std::nullopt;
        at += size;
        last.reset();
    }
    return last;
}

bool SwfStartupWrapperTracker::ParseFunctionCodeSize(const std::uint8_t* record, std::size_t length,
                                                     bool defineFunction2, std::int32_t& codeSize) {
    if (record == nullptr) return false;
    std::size_t at = 0;
    if (!ReadString(record, length, at, nullptr) || at + 2 > length) return false;
    const std::size_t parameters = ReadU16(record + at);
    at += 2;
    if (defineFunction2) {
        if (at + 3 > length) return false;
        at += 3;  // register count, flags
    }
    for (std::size_t i = 0; i < parameters; ++i) {
        if (defineFunction2) {
            if (at + 1 > length) return false;
            ++at;
        }
        if (!ReadString(record, length, at, nullptr)) return false;
    }
    if (at + 2 > length) return false;
    codeSize = ReadU16(record + at);
    return true;
}

// --- Evidence ---

bool SwfStartupWrapperTracker::OnFrameOne(Display::MovieClip* root) const {
    return root != nullptr && !finished_ && root->currentFrame == 0;
}

void SwfStartupWrapperTracker::NoteMovieLoadRequest(const std::shared_ptr<const LoadRequest>& request,
                                                    Display::MovieClip* root) {
    if (!request || !OnFrameOne(root) || request->kind != 1) return;
    if (request->loaderHasErrorHandler) handledLoader_ = true;
    if (std::find(requests_.begin(), requests_.end(), request) == requests_.end()) requests_.push_back(request);
}

void SwfStartupWrapperTracker::NoteBrowserNavigation(Display::MovieClip* root) {
    if (OnFrameOne(root)) browserNavigation_ = true;
}

void SwfStartupWrapperTracker::NoteTargetLoad(Display::MovieClip* root, bool answered) {
    if (!OnFrameOne(root)) return;
    if (answered)
        answeredTargetLoad_ = true;
    else
        unansweredTargetLoad_ = true;
}

void SwfStartupWrapperTracker::CheckFrame(Display::MovieClip* root, bool watch) {
    if (finished_) return;
    if (!watch) {
        qualifyingFrames_ = 0;
        return;
    }
    if (root == nullptr || !multiFrame_ || root->FrameCount() <= 1 || root->currentFrame != 0) {
        finished_ = true;
        return;
    }
    if (!root->initialised || root->playing) {
        qualifyingFrames_ = 0;
        return;
    }
    // The wrapper handles its own failures, or leaves the movie.
    if (flags_.loadError || handledLoader_ || browserNavigation_) {
        finished_ = true;
        return;
    }
    bool pending = answeredTargetLoad_;
    bool failed = unansweredTargetLoad_;
    bool arrived = false;
    for (const std::shared_ptr<const LoadRequest>& request : requests_) {
        if (request->state == 2) continue;
        if (request->state == 0) {
            pending = true;
        } else if (request->result == 2) {
            failed = true;
        } else if (request->placement == 1) {
            arrived = true;
        } else if (request->placement != 0) {
            failed = true;
        } else {
            pending = true;
        }
    }
    if (arrived) {
        finished_ = true;
        return;
    }
    if (!pending && (failed || (flags_.load && flags_.sandbox))) {
        if (qualifyingFrames_++ >= 2) {
            finished_ = true;
            if (!root->heldStopped) root->playing = true;
            if (diagnostics_) diagnostics_->Info(SwfDiagnosticCategories::Avm1, kResumeMessage);
        }
        return;
    }
    qualifyingFrames_ = 0;
}

// --- Frame times ---

void FrameTimeRing::Add(double seconds) {
    if (std::isnan(seconds) || std::isinf(seconds) || (seconds < 0.0)) return;
    samples_[next_] = seconds;
    next_ = (next_ + 1) % kSize;
    if (count_ < kSize) ++count_;
}

std::int32_t FrameTimeRing::FramesThisTick(std::int32_t owed, double periodSeconds) const {
    const std::int32_t result = owed >= 2 ? owed : 1;
    if (count_ == 0) return result;
    double sum = 0.0;
    for (std::int32_t i = 0; i < count_; ++i) sum += samples_[i];
    const double mean = sum / count_;
    if (!(mean > 0.0)) return result;
    const double x = periodSeconds / mean;
    if (std::isnan(x) || x < 1.0) return 1;
    if (x >= static_cast<double>(result)) return result;
    return static_cast<std::int32_t>(x);
}

void FrameTimeRing::Reset() {
    for (double& sample : samples_) sample = 0.0;
    count_ = 0;
    next_ = 0;
}

}  // namespace Veltrane::Core
