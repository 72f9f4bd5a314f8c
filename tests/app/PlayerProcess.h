// Runs a built player program headless for the tests that start it.
#pragma once

#include <string>
#include <vector>

namespace Veltrane::PlayerProcess {

struct Run {
    int status = -1;
    std::string log;  // standard error
};

// Starts `program` with `args` and the environment changed by `settings`
// ("NAME=value"); no desktop session and no leak check (Mesa leaks at unload).
// Once `interruptWhen` returns true for the error text read so far, the
// program gets `signal` (SIGINT unless named) after `grace` milliseconds;
// everything is collected until it ends or a minute has passed.
Run Start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& settings,
          bool (*interruptWhen)(const std::string&) = nullptr, int graceMilliseconds = 500, int signal = 2);

// The program ctest hands over, or empty.
std::string ProgramPath();

bool HasStarted(const std::string& log);

}  // namespace Veltrane::PlayerProcess
