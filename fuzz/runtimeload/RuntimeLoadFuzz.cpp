// Arbitrary bytes as a local file: imported as an asset library by a fixed
// main movie, loaded as the main movie itself, its characters placed, and
// sniffed as loaded content; the first bytes also go through URL resolution.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/SwfRuntime.h"
#include "display/DisplayObject.h"

namespace {

using namespace Veltrane;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutTag(std::vector<std::uint8_t>& out, std::uint32_t code, const std::vector<std::uint8_t>& body) {
    Put16(out, (code << 6) | 0x3F);
    const auto length = static_cast<std::uint32_t>(body.size());
    Put16(out, length & 0xFFFF);
    Put16(out, length >> 16);
    out.insert(out.end(), body.begin(), body.end());
}

// FWS 8, 550 x 400, 24 fps: ImportAssets of ids 1-3 from fuzz.swf, one frame.
std::vector<std::uint8_t> MainMovie() {
    std::vector<std::uint8_t> body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};  // rect
    Put16(body, 24 << 8);
    Put16(body, 1);
    std::vector<std::uint8_t> import;
    for (char c : std::string("fuzz.swf")) import.push_back(static_cast<std::uint8_t>(c));
    import.push_back(0);
    Put16(import, 3);
    for (std::uint32_t id = 1; id <= 3; ++id) {
        Put16(import, id);
        import.push_back(static_cast<std::uint8_t>('a' + id - 1));
        import.push_back(0);
    }
    PutTag(body, 57, import);
    PutTag(body, 1, {});
    PutTag(body, 0, {});
    std::vector<std::uint8_t> file = {'F', 'W', 'S', 8};
    const auto length = static_cast<std::uint32_t>(body.size() + 8);
    Put16(file, length & 0xFFFF);
    Put16(file, length >> 16);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

struct FuzzState {
    std::string folder;
    std::string libraryPath;
    std::vector<std::uint8_t> mainMovie = MainMovie();
    Core::SwfRuntime* runtime = nullptr;

    FuzzState() {
        char pattern[] = "/tmp/veltrane-runtimeload-XXXXXX";
        folder = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        libraryPath = folder + "/fuzz.swf";
        auto sink = std::make_shared<Core::SwfDiagnostics>();
        sink->SetLevel(0);
        runtime = Core::SwfRuntime::Create(sink);
        GcHeap::Instance().Pin(runtime);
        runtime->fileImports = true;
    }
};

void PlaceEverything(Core::SwfRuntime& runtime) {
    for (Core::SwfMovieContext* context : runtime.movieContexts) {
        if (context == nullptr || !context->movie) continue;
        std::vector<std::uint16_t> ids;
        for (const auto& entry : context->movie->Characters) ids.push_back(entry.key);
        for (std::uint16_t id : ids) {
            try {
                runtime.InstantiateFrom(context, id, nullptr, nullptr);
            } catch (const Exception&) {
                // A character whose data cannot be decoded; the caller places nothing.
            }
        }
    }
    for (std::uint16_t id = 1; id <= 3; ++id) runtime.InstantiateFrom(nullptr, id, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzState state;
    Core::SwfRuntime& runtime = *state.runtime;

    {
        std::ofstream out(state.libraryPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::u16string text = TextEncoding::DecodeUtf8OrLatin1(data, std::min<size_t>(size, 96));
    (void)Core::SwfRuntime::ResolveUrl(u"http://h/a/b.swf", text);
    (void)Core::SwfRuntime::ResolveUrl(std::u16string(), text);
    runtime.movieUrl = u"file://" + TextEncoding::Utf8ToUtf16(state.folder) + u"/main.swf";

    // As an imported library of a fixed main movie.
    runtime.Load(state.mainMovie, Core::SwfQuality::Auto, false, false);
    PlaceEverything(runtime);

    // As the main movie.
    try {
        runtime.Load(std::vector<std::uint8_t>(data, data + size), Core::SwfQuality::Auto, false, false);
        PlaceEverything(runtime);
    } catch (const Exception&) {}
    runtime.Unload();
    GcHeap::Instance().CollectNow(false);

    auto shared = std::make_shared<std::vector<std::uint8_t>>(data, data + size);
    (void)Core::SwfRuntime::ExtractEmbeddedSwf(shared);
    (void)Core::SwfRuntime::IsMovieOrImage(shared);
    (void)Core::SwfRuntime::ImageHasTransparency(shared);
    return 0;
}
