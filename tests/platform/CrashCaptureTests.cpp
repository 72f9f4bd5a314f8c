// A process that crashes on purpose leaves a crash file with the reason, the
// stack (signals) and the last log lines; the next start reads it back. Each
// crash happens in a forked child: installation is once per process, so this
// program runs in a process of its own (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/CrashReporter.h"
#include "platform/Log.h"

namespace {

namespace fs = std::filesystem;
namespace Crash = Veltrane::CrashReporter;

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class CrashCaptureProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VELTRANE_SEPARATE_PROCESS")) GTEST_SKIP() << "runs in a process of its own";
        char pattern[] = "/tmp/veltrane-crash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }

    // Runs `body` in a child with the reporter installed under root; returns its wait status.
    template <typename Body>
    int InChild(Body body) {
        const pid_t child = fork();
        if (child == 0) {
            Crash::Install(root);
            // On a thread of its own, so that no test frame catches what it throws.
            std::thread([&body] { body(); }).join();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    std::string CrashFile() const { return root + "/Crashes/crash.txt"; }
    std::string root;
};

struct CrashCase {
    const char* mode;
    int signal;
    const char* reason;
    bool stack;
};

TEST_F(CrashCaptureProcess, EachCrashLeavesItsFile) {
    const CrashCase cases[] = {
        {"fault", SIGSEGV, "Reason: Segmentation fault (SIGSEGV) at 0x0\n", true},
        {"abort", SIGABRT, "Reason: Aborted (SIGABRT)\n", true},
        {"terminate", SIGABRT, "Reason: std::terminate was called\n", false},
        {"throw", SIGABRT, "Reason: C++ exception nobody caught (std::runtime_error): crash test exception\n", false},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove(CrashFile());
        const int status = InChild([&c] {
            Veltrane::Log::Info("secret at /home/kestrel/game.swf from 10.1.2.3");
            Crash::RunCrashTest(c.mode);
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);

        struct stat info {};
        ASSERT_EQ(stat(CrashFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const std::string text = ReadAll(CrashFile());
        EXPECT_EQ(text.rfind("Veltrane crash report\nTime: @", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find("Game: (none, the library)\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nApp: Veltrane "), std::string::npos) << text;
        EXPECT_EQ(text.find("\nStack:\n") != std::string::npos, c.stack) << text;
        const size_t log = text.find("\nLast log lines:\n");
        ASSERT_NE(log, std::string::npos) << text;
        EXPECT_NE(text.find("I secret at /home/<user>/game.swf from <ip>\n", log), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("W Crash test (") + c.mode + "): crashing now\n", log), std::string::npos);
    }
}

TEST_F(CrashCaptureProcess, StackLinesNameTheirModules) {
    InChild([] { Crash::RunCrashTest("abort"); });
    const std::string text = ReadAll(CrashFile());
    const size_t stack = text.find("\nStack:\n");
    ASSERT_NE(stack, std::string::npos);
    // The crash test's own caller lies in this program.
    EXPECT_NE(text.find("  platform_tests+0x", stack), std::string::npos) << text;
}

TEST_F(CrashCaptureProcess, TheNextStartReadsTheReportBack) {
    InChild([] {
        Crash::SetGameName("Kestrel Quest");
        Crash::RunCrashTest("fault");
    });
    const std::string reportFile = root + "/report.txt";
    const int status = InChild([&reportFile] {
        const auto report = Crash::LoadPendingReport();
        if (!report) _exit(2);
        std::ofstream(reportFile) << report->time << "|" << report->reason << "|" << report->game << "|"
                                  << report->text;
        Crash::DeletePendingReport();
        _exit(Crash::LoadPendingReport() ? 3 : 0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string read = ReadAll(reportFile);
    EXPECT_NE(read.find("|Segmentation fault (SIGSEGV) at 0x0|Kestrel Quest|Veltrane crash report\nTime: "),
              std::string::npos)
        << read;
    EXPECT_NE(read.find(" UTC\nReason: "), std::string::npos) << read;
    EXPECT_FALSE(fs::exists(CrashFile()));
}

TEST_F(CrashCaptureProcess, ForeignFilesAndZeroTimes) {
    fs::create_directories(root + "/Crashes");
    std::ofstream(CrashFile()) << "Something else\nReason: x\n";
    EXPECT_EQ(WEXITSTATUS(InChild([] { _exit(Crash::LoadPendingReport() ? 1 : 0); })), 0);

    std::ofstream(CrashFile()) << "Veltrane crash report\r\nTime: @0\r\nReason: r\nGame: g\n";
    const std::string out = root + "/out.txt";
    InChild([&out] {
        const auto report = Crash::LoadPendingReport();
        std::ofstream(out) << (report ? std::to_string(report->time) + "|" + report->text : std::string("none"));
    });
    EXPECT_EQ(ReadAll(out), "0|Veltrane crash report\nTime: 1970-01-01 00:00:00 UTC\nReason: r\nGame: g\n");
}

TEST_F(CrashCaptureProcess, TwoThreadsCrashingWriteOneReport) {
    const int status = InChild([] {
        std::thread other([] { Crash::RunCrashTest("fault"); });
        Crash::RunCrashTest("fault");
    });
    EXPECT_TRUE(WIFSIGNALED(status));
    const std::string text = ReadAll(CrashFile());
    size_t reports = 0;
    for (size_t at = text.find("Veltrane crash report"); at != std::string::npos;
         at = text.find("Veltrane crash report", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 1u) << text;
    EXPECT_NE(text.find("Reason: Segmentation fault (SIGSEGV) at 0x0\n"), std::string::npos) << text;
}

TEST_F(CrashCaptureProcess, NothingWithoutAHome) {
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("HOME");
        Crash::Install("");
        _exit(Crash::IsInstalled() || !Crash::CrashFilePath().empty() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
