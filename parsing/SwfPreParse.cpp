// Reading and decompressing a movie on a helper thread while the player gets
// ready to open it.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/ParallelHelpers.h"
#include "os/StorageFiles.h"
#include "parsing/SwfHeader.h"
#include "parsing/SwfParser.h"

namespace Veltrane::Parsing {

namespace PreParseDetail {

// One pre-parse, shared by its thread and the main thread's slot.
struct Prefetch {
    std::string path;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool readOk = false;
    bool headerOk = false;
    std::vector<std::uint8_t> bytes;
    std::uint64_t digest = 0;
    std::shared_ptr<SwfHeader> header;
    SwfParser::Buffer body;
};

constexpr std::size_t RememberedPrefix = 32;

// A fingerprint of the whole buffer: address, size and first bytes alone
// would take a different file that landed in a freed buffer of the same size.
std::uint64_t PreParseDigest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0x6A09E667F3BCC908ull ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    for (; i < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash ^ (hash >> 32);
}

// The buffer handed out by the last take, known by address, size and its
// first bytes, with what was read ahead for it.
struct HandOver {
    bool ready = false;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::array<std::uint8_t, RememberedPrefix> prefix{};
    std::uint64_t digest = 0;
    std::shared_ptr<SwfHeader> header;
    SwfParser::Buffer body;

    void Clear() { *this = HandOver(); }
};

// Main-thread state. The hand-over has a lock too: loaders may parse on
// threads of their own.
std::shared_ptr<Prefetch> currentPrefetch;
std::mutex handOverLock;
HandOver handOver;

void PreParseThread(const std::shared_ptr<Prefetch>& record) {
    std::vector<std::uint8_t> bytes;
    const bool readOk = Storage::TryReadAllBytes(record->path, bytes, Storage::NoSizeLimit);
    std::shared_ptr<SwfHeader> header;
    SwfParser::Buffer body;
    bool headerOk = false;
    std::uint64_t digest = 0;
    if (readOk) {
        try {
            SwfParser::ExtractEmbeddedSwf(bytes);
            auto result = SwfParser::ReadHeader(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
            header = std::move(result.first);
            body = std::move(result.second);
            headerOk = header != nullptr && body != nullptr;
            if (headerOk) digest = PreParseDigest(bytes);
        } catch (...) {
            // No header: the parse reads it again and reports what is wrong.
            header.reset();
            body.reset();
        }
    }
    std::lock_guard<std::mutex> guard(record->lock);
    record->bytes = std::move(bytes);
    record->header = std::move(header);
    record->body = std::move(body);
    record->readOk = readOk;
    record->headerOk = headerOk;
    record->digest = digest;
    record->done = true;
    record->changed.notify_all();
}

}  // namespace PreParseDetail

void SwfParser::StartBackgroundPreParse(const std::string& path) {
    using namespace PreParseDetail;
    CancelBackgroundPreParse();
    if (Core::ParallelHelpersDisabled()) return;
    auto record = std::make_shared<Prefetch>();
    record->path = path;
    try {
        std::thread([record] { PreParseThread(record); }).detach();
    } catch (const std::system_error&) {
        return;
    }
    currentPrefetch = std::move(record);
}

void SwfParser::CancelBackgroundPreParse() {
    // A running thread finishes into its own record, freed when it lets go.
    PreParseDetail::currentPrefetch.reset();
    std::lock_guard<std::mutex> handOverGuard(PreParseDetail::handOverLock);
    PreParseDetail::handOver.Clear();
}

bool SwfParser::TakePreParsedFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    using namespace PreParseDetail;
    const std::shared_ptr<Prefetch> record = std::move(currentPrefetch);
    currentPrefetch.reset();
    {
        std::lock_guard<std::mutex> handOverGuard(handOverLock);
        handOver.Clear();
    }
    if (record == nullptr || record->path != path) return false;

    std::unique_lock<std::mutex> guard(record->lock);
    record->changed.wait(guard, [&] { return record->done; });
    if (!record->readOk) return false;
    bytes = std::move(record->bytes);
    if (record->headerOk) {
        std::lock_guard<std::mutex> handOverGuard(handOverLock);
        handOver.digest = record->digest;
        handOver.data = bytes.data();
        handOver.size = bytes.size();
        if (!bytes.empty()) std::memcpy(handOver.prefix.data(), bytes.data(), std::min(bytes.size(), RememberedPrefix));
        handOver.header = std::move(record->header);
        handOver.body = std::move(record->body);
        handOver.ready = true;
    }
    return true;
}

bool SwfParser::TakePreParsedBody(const std::vector<std::uint8_t>& bytes, std::shared_ptr<SwfHeader>& header,
                                  Buffer& body) {
    using namespace PreParseDetail;
    std::lock_guard<std::mutex> handOverGuard(handOverLock);
    const std::size_t prefix = std::min(bytes.size(), RememberedPrefix);
    const bool match = handOver.ready && handOver.data == bytes.data() && handOver.size == bytes.size() &&
                       (prefix == 0 || std::memcmp(handOver.prefix.data(), bytes.data(), prefix) == 0) &&
                       handOver.digest == PreParseDigest(bytes);
    if (match) {
        header = std::move(handOver.header);
        body = std::move(handOver.body);
    }
    handOver.Clear();
    return match;
}

}  // namespace Veltrane::Parsing
