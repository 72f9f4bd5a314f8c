// Real movies shipped inside ordinary web components (the folder named by
// VELTRANE_REAL_SWF_DIR; scripts/check-real-swfs.sh fills one) load into a
// runtime headless, resolve every character of their dictionaries, place
// them, and unload without leaving collected objects behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/TextEncoding.h"
#include "core/LocalFiles.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "parsing/SwfHeader.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

namespace fs = std::filesystem;

TEST(RealSwfFiles, LoadIntoARuntime) {
    const char* folder = std::getenv("VELTRANE_REAL_SWF_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "VELTRANE_REAL_SWF_DIR is not set";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no .swf below " << folder;

    GcHeap& heap = GcHeap::Instance();
    heap.CollectNow(false);
    const std::uint64_t before = heap.LiveObjectCount();
    {
        RuntimeHolder runtime;
        runtime->fileImports = true;
        for (const fs::path& path : files) {
            const std::string label = path.string();
            std::vector<std::uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(Core::ReadLocalFile(label, bytes, error)) << label << ": " << error;
            runtime->movieUrl = u"file://" + TextEncoding::Utf8ToUtf16(label);
            ASSERT_NO_THROW(runtime->Load(bytes, Core::SwfQuality::Auto, false, false)) << label;
            ASSERT_NE(runtime->movie, nullptr);
            ASSERT_NE(runtime->stage, nullptr) << label;
            ASSERT_NE(runtime->rootClip, nullptr) << label;
            EXPECT_EQ(runtime->rootClip->parent, runtime->stage) << label;
            EXPECT_EQ(runtime->stageSettings.frameRect, runtime->movie->Header->FrameSize) << label;
            EXPECT_GT(runtime->stageSettings.viewportWidth, 0.0f) << label;
            EXPECT_GE(runtime->frameRate, 0.01f) << label;
            std::size_t placed = 0;
            std::vector<std::uint16_t> ids;
            for (const auto& entry : runtime->movie->Characters) ids.push_back(entry.key);
            for (std::uint16_t id : ids) {
                Core::SwfMovieContext* owner = nullptr;
                std::uint16_t ownerId = 0;
                std::shared_ptr<Tags::SwfCharacter> character;
                EXPECT_TRUE(runtime->ResolveCharacter(nullptr, id, owner, ownerId, character)) << label << " " << id;
                if (runtime->InstantiateFrom(nullptr, id, nullptr, nullptr) != nullptr) ++placed;
            }
            std::printf("loaded %s: %zu character(s), %zu placed, %zu movie context(s)\n", label.c_str(), ids.size(),
                        placed, runtime->movieContexts.size());
            runtime->Unload();
            heap.CollectNow(false);
        }
    }
    heap.CollectNow(false);
    EXPECT_EQ(heap.LiveObjectCount(), before);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
