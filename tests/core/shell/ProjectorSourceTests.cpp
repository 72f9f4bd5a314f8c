// The projector's waiting source: names from sources, files taken up in the
// next tick, and URLs downloaded from a loopback server with their failures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "core/shell/SWFPlayer.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/platform/LoopbackHttpServer.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

using PlatformTests::LoopbackHttpServer;
using PlatformTests::LoopbackRequest;

std::mutex sourceLogLock;
std::vector<std::string> sourceLog;

void CaptureSourceLog(LogLevel, const std::string& text) {
    std::lock_guard<std::mutex> guard(sourceLogLock);
    sourceLog.push_back(text);
}

std::string MovieBytes() {
    Testing::SwfWriter writer(10, {0, 2000, 0, 2000}, 24.0);
    writer.ShowFrame();
    const Testing::Bytes bytes = writer.Build();
    return std::string(bytes.begin(), bytes.end());
}

class ProjectorSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        sourceLog.clear();
        Log::SetSink(CaptureSourceLog);
        player.showNotice = [this](const std::string& text) { notices.push_back(text); };
    }
    void TearDown() override { Log::SetSink(nullptr); }
    // Ticks until the waiting source is gone (at most 10 s).
    void TickUntilTakenUp() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!player.projectorSource.empty() && std::chrono::steady_clock::now() < end) {
            player.Update(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(player.projectorSource.empty());
    }
    bool Logged(const std::string& text) const {
        std::lock_guard<std::mutex> guard(sourceLogLock);
        for (const std::string& line : sourceLog) {
            if (line == text) return true;
        }
        return false;
    }

    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
    std::vector<std::string> notices;
};

TEST(ProjectorNames, TitlesAndFileNamesOfSources) {
    EXPECT_TRUE(SWFPlayer::IsHttpUrl("HTTP://a"));
    EXPECT_FALSE(SWFPlayer::IsHttpUrl("https:/x"));
    EXPECT_FALSE(SWFPlayer::IsHttpUrl("/home/a.swf"));
    const struct {
        const char* source;
        const char* title;
        const char* file;
    } cases[] = {{"http://h/run.swf?q=1", "run", "run.swf"},
                 {"http://h/", "Movie", "movie.swf"},
                 {"https://h/a/b.c.swf#top", "b.c", "b.c.swf"},
                 {"/games/intro", "intro", "intro"},
                 {"C:\\games\\x.swf", "x", "x.swf"},
                 {"/games/.swf", ".swf", ".swf"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SWFPlayer::MovieTitleFromSource(c.source), c.title) << c.source;
        EXPECT_EQ(SWFPlayer::MovieFileNameFromSource(c.source), c.file) << c.source;
    }
}

TEST_F(ProjectorSourceTest, AFileIsTakenUpInTheNextTick) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "veltrane-projector-file";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "intro.swf").string();
    const std::string bytes = MovieBytes();
    std::ofstream(path, std::ios::binary) << bytes;
    player.OpenSource(path);
    EXPECT_FALSE(player.HasMovie());
    player.Update(0.0);
    EXPECT_TRUE(player.HasMovie());
    EXPECT_EQ(player.currentSource, path);
    EXPECT_EQ(player.gameId, "intro");
    // A missing file leaves the last source for "Restart".
    player.OpenSource((folder / "gone.swf").string());
    player.Update(0.0);
    EXPECT_EQ(notices.back(), "Could not open gone.swf: the file is not there.");
    EXPECT_EQ(player.currentSource, path);
    std::filesystem::remove_all(folder);
}

TEST_F(ProjectorSourceTest, AProjectorExecutableOpensItsMovieAndNamesTheWindow) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "veltrane-projector-exe";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "game.exe").string();
    const std::string movie = MovieBytes();
    std::string file = "MZ" + std::string(30, '\x90') + movie;
    const std::uint32_t length = static_cast<std::uint32_t>(movie.size());
    for (std::uint32_t word : {0xFA123456u, length})
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    std::ofstream(path, std::ios::binary) << file;
    std::vector<std::string> titles;
    player.setWindowTitle = [&](const std::string& title) { titles.push_back(title); };
    player.OpenSource(path);
    player.Update(0.0);
    EXPECT_TRUE(player.HasMovie()) << player.LastOpenError();
    EXPECT_EQ(titles, std::vector<std::string>{"game - Veltrane Player"});
    EXPECT_TRUE(
        Logged("Opened the movie inside the Flash projector game.exe (" + std::to_string(movie.size()) + " bytes)."));
    player.setWindowTitle = nullptr;
    std::filesystem::remove_all(folder);
}

TEST_F(ProjectorSourceTest, DownloadsOpenOrSayWhyNot) {
    const std::string movie = MovieBytes();
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        if (request.target == "/a.swf") return LoopbackHttpServer::Response(404, "Not Found", {}, "gone");
        if (request.target == "/empty.swf") return LoopbackHttpServer::Response(200, "OK", {}, "");
        return LoopbackHttpServer::Response(200, "OK", {}, movie);
    });
    player.OpenSource(server.Url("/a.swf"));
    TickUntilTakenUp();
    EXPECT_TRUE(Logged("Could not open " + server.Url("/a.swf") + ": the server answered 404"));
    EXPECT_EQ(notices.back(), "Could not open a.swf: the server answered 404.");
    EXPECT_FALSE(player.HasMovie());

    player.OpenSource(server.Url("/empty.swf"));
    TickUntilTakenUp();
    EXPECT_EQ(notices.back(), "Could not open empty.swf: the download stopped.");

    player.OpenSource(server.Url("/run.swf?x=1"));
    TickUntilTakenUp();
    EXPECT_TRUE(player.HasMovie()) << player.LastOpenError();
    EXPECT_EQ(player.currentSource, server.Url("/run.swf?x=1"));
    EXPECT_EQ(player.gameId, "run");
}

TEST_F(ProjectorSourceTest, AHeaderCannotAskForAHugeBody) {
    // The server declares 2 GiB and sends a little: the download is refused, nothing is reserved for it.
    LoopbackHttpServer server([](const LoopbackRequest&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\nConnection: close\r\n\r\nFWS");
    });
    player.OpenSource(server.Url("/big.swf"));
    TickUntilTakenUp();
    EXPECT_FALSE(player.HasMovie());
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), "Could not open big.swf: the movie is larger than 536870912 bytes.");
}

TEST_F(ProjectorSourceTest, ANewSourceCancelsTheRunningDownload) {
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackHttpServer::HoldConnection; });
    player.OpenSource(server.Url("/slow.swf"));
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "veltrane-no-such-movie.swf";
    player.OpenSource(missing.string());
    EXPECT_EQ(player.projectorDownload, nullptr);
    player.Update(0.0);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.back(), "Could not open veltrane-no-such-movie.swf: the file is not there.");
}

}  // namespace
}  // namespace Veltrane::Core
