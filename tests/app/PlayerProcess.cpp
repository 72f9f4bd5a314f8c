#include "tests/app/PlayerProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Veltrane::PlayerProcess {

Run Start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& settings,
          bool (*interruptWhen)(const std::string&), int graceMilliseconds, int signal) {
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

    Run run;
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
        if (!interrupted && interruptWhen && interruptWhen(run.log)) {
            // Let the loop run some frames first.
            std::this_thread::sleep_for(std::chrono::milliseconds(graceMilliseconds));
            kill(child, signal);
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

std::string ProgramPath() {
    // ctest passes the program's path; a path compiled in would make every
    // clone of the sources compile the tests anew.
    const char* program = std::getenv("VELTRANE_PROGRAM_PATH");
    return program == nullptr ? std::string() : std::string(program);
}

bool HasStarted(const std::string& log) { return log.find(" starting\n") != std::string::npos; }

}  // namespace Veltrane::PlayerProcess
