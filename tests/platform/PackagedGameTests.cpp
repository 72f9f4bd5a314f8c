// A game packaged in an application bundle: its arguments, the movie the host
// serves for it, and the program started from a bundle layout.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "library/GameApp.h"
#include "platform/LinuxHost.h"
#include "platform/ProcessStart.h"
#include "tests/support/SwfWriter.h"

extern char** environ;

namespace Veltrane::PackagedGameTests {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Library::GameApp;

Bytes PackagedMovie() {
    Testing::SwfWriter writer(10, Testing::SwfRect{0, 320 * 20, 0, 240 * 20});
    writer.ShowFrame().End();
    return writer.Build(Testing::SwfCompression::Zlib);
}

Bytes PackagedContainer(const Bytes& movie, const std::string& flashVars = "") {
    GameApp::Source source;
    source.title = "Packaged Game";
    source.movieName = "packaged.swf";
    source.flashVars = flashVars;
    source.movie = movie;
    Bytes file;
    std::string error;
    EXPECT_TRUE(GameApp::WriteTo(source, file, error)) << error;
    return file;
}

void StoreBytes(const std::string& path, const Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PackagedGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-packaged-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The program's bundle layout: <bundle>/MacOS/<program>, <bundle>/Resources/Game.veltrane.
        executable = root + "/Game.app/Contents/MacOS/veltrane";
        gameFile = root + "/Game.app/Contents/Resources/Game.veltrane";
    }
    void TearDown() override { fs::remove_all(root); }

    std::string root;
    std::string executable;
    std::string gameFile;
};

TEST_F(PackagedGameTest, ArgumentsSelectTheEmbeddedMovie) {
    GameApp::Manifest manifest;
    manifest.movieName = "packaged.swf";
    manifest.saveId = "123";
    std::vector<std::string> args{"-a"};
    Platform::AppendPackagedGameArguments(args, executable, manifest);
    EXPECT_EQ(args, (std::vector<std::string>{"-a", "-veltrane-embedded-source",
                                              root + "/Game.app/Contents/MacOS/packaged.swf", "-veltrane-save-id",
                                              "123", "-veltrane-direct-game"}));
    manifest.flashVars = "a=1";
    manifest.movieName = "/elsewhere/m.swf";
    args.clear();
    Platform::AppendPackagedGameArguments(args, executable, manifest);
    EXPECT_EQ(args, (std::vector<std::string>{"-veltrane-embedded-source", "/elsewhere/m.swf", "-veltrane-save-id",
                                              "123", "-flashvars", "a=1", "-veltrane-direct-game"}));
}

TEST_F(PackagedGameTest, ReadBesideTheExecutable) {
    EXPECT_FALSE(Platform::ReadPackagedGame("").has_value());
    EXPECT_FALSE(Platform::ReadPackagedGame(executable).has_value());
    const Bytes movie = PackagedMovie();
    StoreBytes(gameFile, PackagedContainer(movie, "v=2"));
    const std::optional<GameApp> game = Platform::ReadPackagedGame(executable);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->manifest.title, "Packaged Game");
    EXPECT_EQ(game->manifest.flashVars, "v=2");
    EXPECT_EQ(game->width, 320);
    EXPECT_EQ(game->height, 240);

    Bytes damaged = PackagedContainer(movie);
    damaged[damaged.size() - 20] = 2;  // trailer version
    StoreBytes(gameFile, damaged);
    try {
        Platform::ReadPackagedGame(executable);
        ADD_FAILURE() << "a damaged game was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The game inside this app is damaged.");
    }
}

TEST_F(PackagedGameTest, HostServesTheMovieAndTheSaveFolder) {
    const Bytes movie = PackagedMovie();
    StoreBytes(gameFile, Bytes(1000, 0x90));
    Bytes withProgram = Bytes(1000, 0x90);
    const Bytes container = PackagedContainer(movie);
    withProgram.insert(withProgram.end(), container.begin(), container.end());
    StoreBytes(gameFile, withProgram);
    const std::optional<GameApp> game = GameApp::Read(gameFile);
    ASSERT_TRUE(game.has_value());

    Platform::LinuxHost host;
    host.resourcesPath = root + "/resources";
    StoreBytes(host.resourcesPath + "/Standalone/Movie", Bytes{'n', 'o'});
    Bytes bytes;
    // Before the game is attached the name is an ordinary resource.
    ASSERT_TRUE(host.ReadResource("Standalone/Movie", bytes));
    EXPECT_EQ(bytes, (Bytes{'n', 'o'}));

    Platform::AttachPackagedGame(host, gameFile, *game, root + "/saves");
    ASSERT_TRUE(host.ReadResource("Standalone/Movie", bytes));
    EXPECT_EQ(bytes, movie);
    EXPECT_EQ(host.GetDocumentsPath(), root + "/saves");
    // Only that exact name comes from the game.
    EXPECT_FALSE(host.ReadResource("Standalone/movie", bytes));
    EXPECT_FALSE(host.ReadResource("Standalone/Movie/", bytes));

    // A container cut short after start-up: the read fails.
    fs::resize_file(gameFile, 1000 + movie.size() / 2);
    EXPECT_FALSE(host.ReadResource("Standalone/Movie", bytes));
}

struct PackagedRun {
    int status = -1;
    std::string log;
};

bool PackagedRunStarted(const std::string& log) { return log.find(" starting\n") != std::string::npos; }

// Runs the program at `program` headless with the environment settings; sends
// SIGINT once the log shows it started, and collects its standard error.
PackagedRun RunPackagedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& settings) {
    std::vector<std::string> envText;
    const std::vector<std::string> forced{"DISPLAY=", "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"};
    auto overridden = [&](const std::string& entry) {
        for (const std::vector<std::string>* list : {&settings, &forced}) {
            for (const std::string& setting : *list) {
                const std::size_t eq = setting.find('=') + 1;
                if (entry.compare(0, eq, setting, 0, eq) == 0) return true;
            }
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        if (!overridden(*e)) envText.emplace_back(*e);
    }
    envText.insert(envText.end(), settings.begin(), settings.end());
    envText.insert(envText.end(), forced.begin(), forced.end());
    std::vector<char*> envp;
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argText) argv.push_back(arg.data());
    argv.push_back(nullptr);

    PackagedRun run;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 2);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) dup2(devNull, 1);
        execve(argv[0], argv.data(), envp.data());
        _exit(126);
    }
    close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool interrupted = false;
    for (;;) {
        pollfd pfd{pipeFds[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            run.log.append(buffer, static_cast<std::size_t>(n));
        }
        if (!interrupted && PackagedRunStarted(run.log)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(child, SIGINT);
            interrupted = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

class PackagedProgramTest : public PackagedGameTest {
protected:
    void SetUp() override {
        PackagedGameTest::SetUp();
        const char* program = std::getenv("VELTRANE_PROGRAM_PATH");
        if (program == nullptr || *program == '\0') GTEST_SKIP() << "VELTRANE_PROGRAM_PATH is not set (run through ctest)";
        fs::create_directories(fs::path(executable).parent_path());
        // The program finds its game from its own path: give it one inside the layout.
        std::error_code error;
        fs::create_hard_link(program, executable, error);
        if (error) fs::copy_file(program, executable);
    }
};

TEST_F(PackagedProgramTest, PackagedGameStartsInItsOwnMode) {
    const Bytes movie = PackagedMovie();
    StoreBytes(gameFile, PackagedContainer(movie));
    const std::optional<GameApp> game = GameApp::Read(gameFile);
    ASSERT_TRUE(game.has_value());
    // The wallpaper switch gives way to the packaged game.
    const PackagedRun run = RunPackagedProgram(executable, {"-veltrane-desktop-wallpaper"},
                                               {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(PackagedRunStarted(run.log)) << run.log;
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("wallpaper"), std::string::npos) << run.log;
    EXPECT_TRUE(fs::is_directory(root + "/data/Veltrane/Exported Games/" + game->manifest.saveId));
}

TEST_F(PackagedProgramTest, DamagedGameEndsWithStatusOne) {
    Bytes file = PackagedContainer(PackagedMovie());
    file[file.size() - 24] = 0;  // manifest length 0
    file[file.size() - 23] = 0;
    StoreBytes(gameFile, file);
    const PackagedRun run = RunPackagedProgram(executable, {}, {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data"});
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_EQ(run.log.rfind("[Veltrane] error: The game inside this app is damaged.\n", 0), 0u) << run.log;
    EXPECT_FALSE(PackagedRunStarted(run.log)) << run.log;
    EXPECT_FALSE(fs::exists(root + "/data/Veltrane"));
}

TEST_F(PackagedProgramTest, FileWithoutAGameIsAnOrdinaryLaunch) {
    StoreBytes(gameFile, Bytes(100, 'x'));
    const PackagedRun run = RunPackagedProgram(executable, {}, {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(PackagedRunStarted(run.log)) << run.log;
    EXPECT_FALSE(fs::exists(root + "/data/Veltrane/Exported Games"));
}

}  // namespace Veltrane::PackagedGameTests
