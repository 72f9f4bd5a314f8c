// Reads arbitrary bytes as a saved SharedObject file. Bad bytes must end in
// one of the reader's own exceptions (the store then hands out a fresh
// object); a tree that reads must write out as an image that reads back and
// writes out byte for byte the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/Exception.h"
#include "os/SharedObjectStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Veltrane::Script::PersistedValuePtr;
    using Veltrane::Script::SharedObjectStore;
    std::int32_t version = 0;
    PersistedValuePtr root;
    try {
        root = SharedObjectStore::DecodeImage(data, size, version);
    } catch (const Veltrane::IOException&) {
        return 0;
    } catch (const Veltrane::FormatException&) {
        return 0;
    }
    if (!root) return 0;
    const std::vector<std::uint8_t> image = SharedObjectStore::EncodeFile(root);
    PersistedValuePtr again;
    try {
        again = SharedObjectStore::DecodeImage(image.data(), image.size(), version);
    } catch (const Veltrane::Exception& error) {
        std::fprintf(stderr, "a written image does not read back: %s\n", error.what());
        std::abort();
    }
    if (!again || SharedObjectStore::EncodeFile(again) != image) {
        std::fprintf(stderr, "the image changed on the second round\n");
        std::abort();
    }
    return 0;
}
