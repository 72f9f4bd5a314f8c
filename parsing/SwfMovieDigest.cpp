// Content digest and content key of a parsed movie.
#include <algorithm>
#include <mutex>

#include "base/Sha256.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Tags {

namespace MovieDigestDetail {

// Guards the digest caches: a first call may come from a loader thread while
// the main thread asks for the same movie.
std::mutex& DigestMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr std::uint64_t kKeyBasis = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;
constexpr std::size_t kKeyEdgeBytes = 65536;
constexpr std::size_t kKeyWindowBytes = 1024;
constexpr std::size_t kKeyWindows = 64;

inline void Mix(std::uint64_t& h, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * kFnvPrime;
}

}  // namespace MovieDigestDetail

SwfContentDigest SwfMovie::ContentSha256() {
    SwfContentDigest result;
    if (!Body || !Header) return result;
    const std::vector<std::uint8_t>& body = *Body;
    result.Length = static_cast<std::uint32_t>(body.size()) + 8u;

    std::lock_guard<std::mutex> lock(MovieDigestDetail::DigestMutex());
    if (ContentDigestCache.empty()) {
        // The digest of the uncompressed file, whatever form it was stored in.
        const std::uint32_t length = result.Length;
        const std::uint8_t head[8] = {'F',
                                      'W',
                                      'S',
                                      static_cast<std::uint8_t>(Header->Version),
                                      static_cast<std::uint8_t>(length),
                                      static_cast<std::uint8_t>(length >> 8),
                                      static_cast<std::uint8_t>(length >> 16),
                                      static_cast<std::uint8_t>(length >> 24)};
        Sha256Context context;
        Sha256::Init(context);
        Sha256::Update(context, head, sizeof head);
        Sha256::Update(context, body.data(), body.size());
        std::vector<std::uint8_t> digest(Sha256::kDigestSize);
        Sha256::Final(digest.data(), context);
        ContentDigestCache = std::move(digest);
    }
    result.Digest = ContentDigestCache;
    return result;
}

std::uint64_t SwfMovie::ContentKey() const {
    using namespace MovieDigestDetail;
    if (!Body || Body->empty()) return 0;
    const std::uint8_t* data = Body->data();
    const std::size_t n = Body->size();

    std::uint64_t h = kKeyBasis;
    const std::uint64_t length = n;
    for (int i = 0; i < 8; ++i) h = (h ^ ((length >> (8 * i)) & 0xFF)) * kFnvPrime;

    const std::size_t edge = std::min(n, kKeyEdgeBytes);
    Mix(h, data, edge);
    const std::size_t stride = n / kKeyWindows;
    for (std::size_t i = 1; i < kKeyWindows; ++i) {
        const std::size_t offset = stride * i;
        if (offset < n) Mix(h, data + offset, std::min(kKeyWindowBytes, n - offset));
    }
    Mix(h, data + (n - edge), edge);
    return h;
}

}  // namespace Veltrane::Tags
