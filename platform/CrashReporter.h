// Crash reporter: when the process dies of a fatal signal or through
// std::terminate, it writes one crash file (when and why, the game, the
// machine, the stack for signals, the last log lines). A later run reads it
// back and may send it, scrubbed, to the configured report service.
//
// Everything the handlers need (the file path, the system header, the game
// name, the ring of log lines) is prepared in static buffers before any crash;
// the handlers only copy bytes and call open, write, fsync, close, time,
// nanosleep, sigaction, raise, dladdr and the unwinder (the last two primed at
// installation so that their first use does not allocate in a handler).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Platform {
class Host;
}

namespace Veltrane::CrashReporter {

// A crash file read back.
struct Report {
    int64_t time = 0;  // Unix seconds, 0 when the file had no time line
    std::string reason;
    std::string game;
    std::string text;  // the whole report, the time line made readable
};

// Sets up the crash file under baseDir/Crashes, or under the user's data
// folder when baseDir is empty (nothing is installed without HOME), builds
// the system header and installs the handlers. Once per process.
void Install(const std::string& baseDir);

// Whether Install succeeded.
bool IsInstalled();

// The crash file's path; empty before installation.
std::string CrashFilePath();

// Rebuilds the system header (after the graphics layer has its strings).
void RefreshSystemHeader();

// The name of the running game, scrubbed; empty while the library shows.
void SetGameName(const std::string& name);

// The report an earlier run left, or none.
std::optional<Report> LoadPendingReport();
void DeletePendingReport();

// Crashes the process: "terminate", "abort", "throw", anything else faults.
[[noreturn]] void RunCrashTest(const std::string& mode);

// The six scrubbing passes, and the names pass alone.
std::string Scrub(const std::string& text);
std::string ScrubNames(const std::string& text);

// The byte string as a JSON string literal with its quotes.
std::string JsonQuote(const std::string& bytes);

// The host that receives upload results on its main thread; null runs them on
// the transfer's worker.
void SetHost(Platform::Host* host);

// The report service's address: VELTRANE_CRASH_REPORT_URL, else empty. With
// none set, or one that is not https, Send contacts nothing.
std::string ReportEndpoint();

using SendResult = std::function<void(bool sent, const std::string& message)>;

// Uploads the report's text as JSON to the endpoint on a worker; the result
// arrives once, later, never blocking the caller.
void Send(const Report& report, SendResult result);
// The same with an explicit endpoint.
void SendTo(const std::string& endpoint, const Report& report, SendResult result);

// Size of the ring of recent log text, in bytes.
inline constexpr std::size_t LogRingSize = 24576;

// Called by the log sink for every line, under the sink's mutex.
void RecordLogLine(int32_t level, const std::string& text);

// Appends one entry "[seconds] L text\n" to the ring (L is E, W or I) when
// crash reporting is installed; does nothing otherwise. Never fails.
void AppendLogLine(int32_t level, const std::string& text);

// Copies the whole log lines kept in the ring, oldest first, into out (at most
// room bytes) and returns the number of bytes copied. When the ring has
// wrapped, the partly overwritten oldest line is skipped. Allocates nothing and
// never waits long for the ring's lock, so a crash handler may call it.
std::size_t CopyLogLines(char* out, std::size_t room);

namespace detail {

// Starts the ring afresh (empty, time stamps counting from now) and marks
// crash reporting as installed. Part of installation; tests call it directly.
void StartLogRing();

// Collects the user and machine names that ScrubNames replaces.
void CollectScrubNames();
// Replaces them, and the home folder whose paths become "<home>" (tests).
void SetScrubNames(std::vector<std::string> names);
void SetScrubHomeFolder(const std::string& folder);

}  // namespace detail

}  // namespace Veltrane::CrashReporter
