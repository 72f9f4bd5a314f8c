// Predecoding of large bitmaps between frames or on a thread, so that their
// first frame on screen does not stall. Estimates come from per-pixel costs
// that adapt to the machine as bitmaps are measured.
#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "base/LoadTiming.h"
#include "base/ParallelHelpers.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"
#include "platform/Log.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Rendering {

namespace SwfTexturePredecodeDetail {

std::atomic<std::int64_t> predecodedBytes{0};
std::atomic<std::int64_t> predecodeHits{0};

// Nanoseconds a pixel: base 10 (lossless) or 30 (JPEG) scaled by factor / 1024.
std::int64_t decodeFactor = 1024;
// Nanoseconds per 1000 pixels of a texture upload; 2000 at first use.
std::int64_t textureFactor = 0;

constexpr std::int64_t kMinimumPixels = 16384;
constexpr std::int64_t kMinimumLosslessThreaded = 262144;
constexpr std::int64_t kBudget = 8388608;
constexpr std::int64_t kBudgetThreaded = 16777216;
constexpr std::int64_t kFrameLimit = 17066667008;    // base x factor of a 16.666667 ms estimate
constexpr std::int64_t kTextureLimit = 13333334000;  // pixels x texture factor of a 13.333334 ms estimate
constexpr std::int64_t kDeadlineMargin = 100000;
constexpr std::int64_t kDecodeAdaptMinimum = 4096;
constexpr std::int64_t kTextureAdaptMinimum = 65536;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t BasePerPixel(const Tags::SwfBitmapCharacter& c) {
    return c.Kind == Tags::SwfBitmapKind::Lossless ? 10 : 30;
}

// A faster-than-estimated step lowers the factor by a quarter of the gap, a slower one raises it by half.
std::int64_t Adapt(std::int64_t factor, std::int64_t measured) {
    return measured > factor ? (measured + factor) / 2 : (3 * factor + measured) / 4;
}

}  // namespace SwfTexturePredecodeDetail

namespace PD = SwfTexturePredecodeDetail;

SwfTextureCache::PredecodeEntry::~PredecodeEntry() { PD::predecodedBytes -= bytesHeld; }

void SwfTextureCache::PredecodeEntry::Run() {
    std::optional<PixelBuffer> decoded;
    std::int32_t w = 0;
    std::int32_t h = 0;
    try {
        if (character->Kind == Tags::SwfBitmapKind::Lossless) {
            decoded = DecodeLosslessPixels(*character, nullptr);
            w = character->Width;
            h = character->Height;
        } else {
            decoded = DecodeJpegPixels(*character, jpegTables, w, h);
        }
    } catch (const std::exception&) {
        decoded.reset();
        w = h = 0;
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        const std::int64_t bytes = decoded ? std::int64_t(decoded->size()) * 4 : 0;
        PD::predecodedBytes += bytes - bytesHeld;
        bytesHeld = bytes;
        pixels = std::move(decoded);
        width = w;
        height = h;
        state.exchange(2);
    }
    done.notify_all();
}

std::int64_t SwfTextureCache::PredecodedBytes() { return PD::predecodedBytes.load(); }

std::int64_t SwfTextureCache::PredecodeHits() { return PD::predecodeHits.load(); }

std::vector<std::uint16_t> SwfTextureCache::PredecodeIds() const {
    std::vector<std::uint16_t> ids;
    for (const auto& [id, entry] : predecodeEntries_) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void SwfTextureCache::PlanPredecode() {
    if (!movie_ || !predecodeEntries_.Empty()) return;
    const bool single = Core::ParallelHelpersDisabled();
    struct Candidate {
        std::uint16_t id;
        std::shared_ptr<Tags::SwfBitmapCharacter> character;
        std::int64_t pixels;
    };
    std::vector<Candidate> candidates;
    std::int32_t bitmaps = 0, unreadable = 0, tooBig = 0, characters = 0;
    for (const auto& [id, character] : movie_->Characters) {
        ++characters;
        auto bitmap = std::dynamic_pointer_cast<Tags::SwfBitmapCharacter>(character);
        if (!bitmap) continue;
        ++bitmaps;
        std::int32_t w = 0, h = 0;
        std::int64_t minimum = PD::kMinimumPixels;
        if (bitmap->Kind == Tags::SwfBitmapKind::Lossless) {
            w = bitmap->Width;
            h = bitmap->Height;
            minimum = single ? PD::kMinimumPixels : PD::kMinimumLosslessThreaded;
        } else if (bitmap->Kind == Tags::SwfBitmapKind::Gif) {
            continue;
        } else if (!bitmap->ImageData || !ReadImageSize(*bitmap->ImageData, w, h)) {
            ++unreadable;
            continue;
        }
        const std::int64_t pixels = std::int64_t(w) * h;
        if (w <= 0 || h <= 0 || pixels < minimum) continue;
        const std::int32_t m = Display::SwfBitmapSurface::MaxTextureSize();
        if (w > m || h > m) continue;
        if (single &&
            std::max<std::int64_t>(PD::BasePerPixel(*bitmap) * pixels, 1) * PD::decodeFactor >= PD::kFrameLimit) {
            ++tooBig;
            continue;
        }
        candidates.push_back({id, bitmap, pixels});
    }
    if (candidates.empty()) return;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.pixels > b.pixels; });
    const std::int64_t budget = single ? PD::kBudget : PD::kBudgetThreaded;
    std::int64_t remaining = budget;
    EntryList jobs;
    std::int64_t mark = Core::LoadTimingNow();
    for (const Candidate& c : candidates) {
        if (c.pixels > remaining) continue;
        auto entry = std::make_shared<PredecodeEntry>();
        entry->character = c.character;
        if (c.character->Kind == Tags::SwfBitmapKind::Jpeg) entry->jpegTables = movie_->JpegTables;
        entry->pixelCount = c.pixels;
        predecodeEntries_.Set(c.id, entry);
        remaining -= c.pixels;
        jobs.push_back(entry);
    }
    if (Core::LoadTimingEnabled()) {
        const std::string stage =
            "bitmap predecode: " + std::to_string(jobs.size()) + " of " + std::to_string(bitmaps) + " bitmaps (" +
            std::to_string(candidates.size()) + " big enough, " + std::to_string(unreadable) +
            " without a readable size, " + std::to_string(tooBig) + " too big to decode between frames), " +
            std::to_string((budget - remaining) / 1000) + " Kpx, characters " + std::to_string(characters);
        Core::LogLoadTiming(mark, stage.c_str());
    }
    if (jobs.empty()) return;
    textureQueue_ = jobs;
    std::stable_sort(textureQueue_.begin(), textureQueue_.end(),
                     [](const auto& a, const auto& b) { return a->character->Id < b->character->Id; });
    textureNext_ = 0;
    if (single) {
        decodeQueue_ = textureQueue_;
        decodeNext_ = 0;
        return;
    }
    try {
        std::thread(PredecodeThreadMain, std::move(jobs), predecodeCancel_).detach();
    } catch (const std::system_error&) {
        textureQueue_.clear();
    }
}

void SwfTextureCache::PredecodeThreadMain(EntryList jobs, std::shared_ptr<std::atomic<bool>> cancel) {
    for (const auto& entry : jobs) {
        if (cancel->load()) break;
        std::int32_t expected = 0;
        if (entry->state.compare_exchange_strong(expected, 1)) entry->Run();
    }
}

void SwfTextureCache::DoIdleWork(std::int64_t deadline) {
    if (Core::ParallelHelpersDisabled()) DecodeBetweenFrames(deadline);
    MakeTexturesBetweenFrames(deadline);
}

void SwfTextureCache::DecodeBetweenFrames(std::int64_t deadline) {
    if (decodeNext_ >= decodeQueue_.size()) return;
    std::int64_t now = PD::Now();
    bool contiguous = true;
    for (std::size_t i = decodeNext_; i < decodeQueue_.size(); ++i) {
        if (deadline - now < PD::kDeadlineMargin) return;
        const auto& entry = decodeQueue_[i];
        const std::int64_t p = std::max<std::int64_t>(entry->pixelCount, 1);
        const std::int64_t base = std::max<std::int64_t>(PD::BasePerPixel(*entry->character) * p, 1);
        const std::int64_t estimate = std::max<std::int64_t>(base * PD::decodeFactor / 1024, 1);
        if (entry->state.load() != 0 || base * PD::decodeFactor >= PD::kFrameLimit) {
            if (contiguous) decodeNext_ = i + 1;
            continue;
        }
        if (now + estimate > deadline) {
            contiguous = false;
            continue;
        }
        entry->state.exchange(1);
        entry->Run();
        const std::int64_t elapsed = PD::Now() - now;
        if (entry->pixelCount >= PD::kDecodeAdaptMinimum) {
            const std::int64_t measured = std::clamp<std::int64_t>(elapsed * 1024 / base, 256, 8192);
            PD::decodeFactor = PD::Adapt(PD::decodeFactor, measured);
        }
        if (Core::LoadTimingEnabled())
            Log::Info("[Veltrane load] bitmap %d (%d Kpx) decoded between frames: estimate %.1f ms, took %.1f ms",
                      int(entry->character->Id), int(p / 1000), double(estimate) / 1e6, double(elapsed) / 1e6);
        now = PD::Now();
        if (contiguous) decodeNext_ = i + 1;
    }
    if (decodeNext_ >= decodeQueue_.size()) {
        EntryList().swap(decodeQueue_);
        decodeNext_ = 0;
    }
}

void SwfTextureCache::MakeTexturesBetweenFrames(std::int64_t deadline) {
    if (textureNext_ >= textureQueue_.size()) return;
    // Without a graphics device (a runtime with no window yet, or none at all)
    // the pixels wait: the first draw makes the texture from them.
    if (Gfx::SystemInfo::GetGraphicsDeviceType() == Gfx::GraphicsDeviceType::Null) return;
    if (PD::textureFactor == 0) PD::textureFactor = 2000;
    std::int64_t now = PD::Now();
    bool contiguous = true;
    for (std::size_t i = textureNext_; i < textureQueue_.size(); ++i) {
        if (deadline - now < PD::kDeadlineMargin) return;
        const auto& entry = textureQueue_[i];
        const std::uint16_t id = entry->character->Id;
        const auto* planned = predecodeEntries_.Find(id);
        if (planned == nullptr || planned->get() != entry.get()) {
            if (contiguous) textureNext_ = i + 1;
            continue;
        }
        if (entry->state.load() != 2) {
            if (Core::ParallelHelpersDisabled() && decodeQueue_.empty() && contiguous)
                textureNext_ = i + 1;
            else
                contiguous = false;
            continue;
        }
        if (!entry->pixels) {
            if (contiguous) textureNext_ = i + 1;
            continue;
        }
        const std::int64_t e = std::int64_t(entry->width) * entry->height;
        const std::int64_t cost = e * PD::textureFactor;
        const std::int64_t estimate = std::max<std::int64_t>(cost / 1000, 1);
        if (cost >= PD::kTextureLimit) {
            if (contiguous) textureNext_ = i + 1;
            continue;
        }
        if (now + estimate > deadline) {
            contiguous = false;
            continue;
        }
        makingBetweenFrames_ = true;
        try {
            GetOrMakeTexture(id);
        } catch (...) {
            makingBetweenFrames_ = false;
            throw;
        }
        makingBetweenFrames_ = false;
        const std::int64_t elapsed = PD::Now() - now;
        if (e >= PD::kTextureAdaptMinimum) {
            const std::int64_t measured = std::clamp<std::int64_t>(elapsed * 1000 / e, 250, 128000);
            PD::textureFactor = PD::Adapt(PD::textureFactor, measured);
        }
        if (Core::LoadTimingEnabled())
            Log::Info("[Veltrane load] bitmap %d (%d Kpx) texture made between frames: estimate %.1f ms, took %.1f ms",
                      int(id), int(e / 1000), double(estimate) / 1e6, double(elapsed) / 1e6);
        now = PD::Now();
        if (contiguous) textureNext_ = i + 1;
    }
    if (textureNext_ >= textureQueue_.size()) {
        EntryList().swap(textureQueue_);
        textureNext_ = 0;
    }
}

std::optional<SwfTextureCache::PixelBuffer> SwfTextureCache::TakePredecoded(const Tags::SwfBitmapCharacter& c,
                                                                            std::int32_t* width, std::int32_t* height) {
    std::shared_ptr<PredecodeEntry> entry;
    if (predecodeEntries_.Empty() || !predecodeEntries_.Remove(c.Id, entry)) return std::nullopt;
    std::int32_t expected = 0;
    if (entry->state.compare_exchange_strong(expected, 1))
        return std::nullopt;  // nobody had started it: the caller decodes, everyone else skips it
    std::unique_lock<std::mutex> lock(entry->mutex);
    entry->done.wait(lock, [&] { return entry->state.load() == 2; });
    std::optional<PixelBuffer> pixels = std::move(entry->pixels);
    entry->pixels.reset();
    PD::predecodedBytes -= entry->bytesHeld;
    entry->bytesHeld = 0;
    if (pixels) ++PD::predecodeHits;
    if (width != nullptr) *width = entry->width;
    if (height != nullptr) *height = entry->height;
    return pixels;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::MakeTextureFromPredecoded(Tags::SwfBitmapCharacter& c) {
    std::int32_t w = 0, h = 0;
    std::optional<PixelBuffer> pixels = TakePredecoded(c, &w, &h);
    if (!pixels || w <= 0 || h <= 0 || pixels->size() != std::size_t(w) * std::size_t(h)) return nullptr;
    auto texture = CreateTexture(w, h, *pixels);
    c.Width = w;
    c.Height = h;
    return texture;
}

}  // namespace Veltrane::Rendering
