#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "parsing/air/OpenRequestQueue.h"

using Veltrane::Parsing::OpenRequestQueue;

TEST(OpenRequestQueue, TakesTheFirstOpenablePathAndDropsTheRest) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("veltrane-openqueue-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Game.APP");
    std::ofstream(root / "movie.SWF") << "FWS";
    std::ofstream(root / "game.air") << "PK";
    fs::create_directories(root / "folder.swf");

    EXPECT_FALSE(OpenRequestQueue::HasPending());
    std::string rejected = "old";
    EXPECT_FALSE(OpenRequestQueue::TakeNext(rejected).has_value());
    EXPECT_EQ(rejected, "") << "an empty queue rejects nothing";

    OpenRequestQueue::Enqueue((root / "notes.txt").string());
    OpenRequestQueue::Enqueue((root / "folder.swf").string());
    OpenRequestQueue::Enqueue((root / "missing.swf").string());
    OpenRequestQueue::Enqueue((root / "movie.SWF").string());
    OpenRequestQueue::Enqueue((root / "game.air").string());
    EXPECT_EQ(OpenRequestQueue::TakeNext(rejected), (root / "movie.SWF").string());
    EXPECT_EQ(rejected, "");
    EXPECT_FALSE(OpenRequestQueue::TakeNext(rejected).has_value()) << "the rest was dropped";

    OpenRequestQueue::Enqueue((root / "Game.APP").string());
    EXPECT_EQ(OpenRequestQueue::TakeNext(rejected), (root / "Game.APP").string());

    OpenRequestQueue::Enqueue((root / "readme.txt").string());
    OpenRequestQueue::Enqueue((root / "missing.air").string());
    EXPECT_FALSE(OpenRequestQueue::TakeNext(rejected).has_value());
    EXPECT_EQ(rejected, "readme.txt");
    fs::remove_all(root);
}
