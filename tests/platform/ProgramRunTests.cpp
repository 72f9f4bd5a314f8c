// Runs the built player: start-up, window, frames, a clean quit, and the
// start-up failures with their messages and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string log;
};

// Starts the player with extra environment settings; calls onLog with the
// standard error text read so far until it returns true (then sends SIGINT),
// and collects the rest until the program ends or the deadline passes.
ProgramRun RunPlayer(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     bool (*interruptWhen)(const std::string&) = nullptr) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& setting : environment) {
      if (entry.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) envText.push_back(entry);
  }
  for (const std::string& setting : environment) envText.push_back(setting);
  // No desktop session: an error box must fail at once instead of waiting
  // for a click. Mesa's software renderer leaks at unload, which a sanitizer
  // build would report as the program's own exit status.
  for (const char* setting : {"DISPLAY=", "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"}) {
    const std::string text = setting;
    envText.erase(std::remove_if(envText.begin(), envText.end(),
                                 [&](const std::string& entry) {
                                   return entry.compare(0, text.find('=') + 1, text, 0, text.find('=') + 1) == 0;
                                 }),
                  envText.end());
    envText.push_back(text);
  }
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // ctest passes the program's path; a path compiled in would make every clone
  // of the sources compile this file anew.
  const char* program = std::getenv("VELTRANE_PROGRAM_PATH");
  if (program == nullptr || *program == '\0') {
    ADD_FAILURE() << "VELTRANE_PROGRAM_PATH is not set (run the tests through ctest)";
    return ProgramRun();
  }
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argText) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  ProgramRun run;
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
    const int ready = poll(&pfd, 1, 100);
    if (ready > 0) {
      char buffer[4096];
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      run.log.append(buffer, static_cast<size_t>(n));
    }
    if (!interrupted && interruptWhen && interruptWhen(run.log)) {
      // Let the loop run some frames first.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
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

bool HasStarted(const std::string& log) { return log.find(" starting\n") != std::string::npos; }

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veltrane-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }
  std::string root;
};

TEST_F(ProgramRunTest, StartsOpensItsWindowRunsAndQuitsCleanly) {
  const ProgramRun run = RunPlayer({}, {"HOME=" + root}, &HasStarted);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("[Veltrane] OpenGL "), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("[Veltrane] Veltrane Player 1.8.0 starting\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
}

TEST_F(ProgramRunTest, SdlThatCannotStartEndsWithStatusOne) {
  const ProgramRun run = RunPlayer({}, {"HOME=" + root, "SDL_VIDEO_DRIVER=no-such-driver"});
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_EQ(run.log.rfind("[Veltrane] error: SDL could not start: ", 0), 0u) << run.log;
}

TEST_F(ProgramRunTest, NoOpenGlEndsWithItsMessage) {
  // SDL's dummy video driver has no OpenGL.
  const ProgramRun run = RunPlayer({}, {"HOME=" + root, "SDL_VIDEO_DRIVER=dummy"});
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_NE(run.log.find("[Veltrane] error: The window could not be created: "), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("[Veltrane] error: Veltrane needs OpenGL 3.3 graphics support.\n"), std::string::npos)
      << run.log;
}

TEST_F(ProgramRunTest, WallpaperWithoutAStoredMovieEndsQuietly) {
  const ProgramRun run = RunPlayer({"-veltrane-desktop-wallpaper"}, {"HOME=" + root, "XDG_DATA_HOME=" + root});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.log, "");
}

TEST_F(ProgramRunTest, WallpaperEndsWithStatusZeroWhenTheDesktopCannotTakeIt) {
  fs::create_directories(root + "/Veltrane/Wallpaper");
  std::ofstream(root + "/Veltrane/Wallpaper/wallpaper.swf") << "FWS";
  const ProgramRun run = RunPlayer({"-veltrane-desktop-wallpaper"}, {"HOME=" + root, "XDG_DATA_HOME=" + root});
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("[Veltrane] warning: [Veltrane wallpaper] This desktop cannot take the wallpaper.\n"),
            std::string::npos)
      << run.log;
  EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
}

TEST_F(ProgramRunTest, SecondWallpaperProcessLeavesAtOnce) {
  fs::create_directories(root + "/Veltrane/Wallpaper");
  std::ofstream(root + "/Veltrane/Wallpaper/wallpaper.swf") << "FWS";
  const int lock = open((root + "/Veltrane/Wallpaper/wallpaper.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  const ProgramRun run = RunPlayer({"-veltrane-desktop-wallpaper"}, {"HOME=" + root, "XDG_DATA_HOME=" + root});
  close(lock);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.log, "");
}

}  // namespace
