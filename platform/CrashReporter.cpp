#include "platform/CrashReporter.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "VeltraneVersion.h"
#include "base/AppServices.h"
#include "platform/Log.h"
#include "platform/XdgFolders.h"

namespace Veltrane::CrashReporter {

namespace CrashState {

// Everything a crash handler reads lives in static storage, ready before any
// crash: nothing is allocated on the crash path.
std::atomic<bool> installed{false};
std::atomic<int64_t> startTimeNs{0};

// Byte n of the log stream lives at index n % LogRingSize; logRingCount counts
// every byte ever appended. Both are guarded by reportLock.
char logRing[LogRingSize];
uint64_t logRingCount = 0;

std::atomic<unsigned char> reportLock{0};

// Bounded attempts for crash handlers: a crash while the lock is held (even by
// the crashing thread) must not hang the handler.
constexpr int CrashLockAttempts = 100000;

constexpr std::size_t MaxTextBeforeScrub = 800;
constexpr std::size_t MaxTextStored = 400;

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LockReport() {
    while (reportLock.exchange(1, std::memory_order_acquire) != 0) {}
}

bool TryLockReportBounded() {
    for (int attempt = 0; attempt < CrashLockAttempts; ++attempt) {
        if (reportLock.exchange(1, std::memory_order_acquire) == 0) return true;
    }
    return false;
}

void UnlockReport() { reportLock.store(0, std::memory_order_release); }

char LevelLetter(int32_t level) {
    switch (level) {
    case 2: return 'E';
    case 1: return 'W';
    default: return 'I';
    }
}

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr std::size_t kReportSize = 65536;
constexpr std::size_t kMaxFrames = 48;

char crashFilePath[1024];
alignas(16) char alternateStack[65536];
struct sigaction savedActions[kSignalCount];
std::terminate_handler savedTerminate = nullptr;
char gameName[512];
char systemHeader[4096];
char reason[256];
char reportBuffer[kReportSize];
std::size_t reportLength = 0;
uintptr_t frames[kMaxFrames];
std::size_t frameCount = 0;
std::atomic<unsigned char> handling{0};
std::atomic<unsigned char> written{0};

// Report building, allocation-free: every append is cut at 65535 bytes.
void Append(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && reportLength < kReportSize - 1; ++i) reportBuffer[reportLength++] = text[i];
    reportBuffer[reportLength] = 0;
}
void Append(const char* text) { Append(text, std::strlen(text)); }

void AppendHex(uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    Append("0x");
    while (count > 0) Append(&digits[--count], 1);
}

void AppendDecimal(int64_t value) {
    char digits[24];
    int count = 0;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) Append("-");
    while (count > 0) Append(&digits[--count], 1);
}

void CopyInto(char* target, std::size_t room, const char* text, std::size_t length) {
    const std::size_t count = length < room - 1 ? length : room - 1;
    std::memcpy(target, text, count);
    target[count] = 0;
}

void AppendReportHead(const char* why) {
    Append("Veltrane crash report\nTime: @");
    AppendDecimal(static_cast<int64_t>(time(nullptr)));
    Append("\nReason: ");
    Append(why);
    Append("\nGame: ");
    const bool locked = TryLockReportBounded();
    Append(gameName[0] ? gameName : "(none, the library)");
    Append("\n");
    Append(systemHeader);
    if (locked) UnlockReport();
}

void AppendLogSection() {
    Append("\nLast log lines:\n");
    const std::size_t room = kReportSize - 1 - reportLength;
    reportLength += CopyLogLines(reportBuffer + reportLength, room);
    reportBuffer[reportLength] = 0;
}

void WriteReportFile() {
    const int fd = open(crashFilePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < reportLength) {
        const ssize_t count = write(fd, reportBuffer + done, reportLength - done);
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    fsync(fd);
    close(fd);
    written.exchange(1);
}

// True when this thread writes the file; otherwise waits up to 2 s for the
// thread that does.
bool TakeHandling() {
    unsigned char expected = 0;
    if (handling.compare_exchange_strong(expected, 1)) return true;
    for (int i = 0; i < 200 && written.load() == 0; ++i) {
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void*) {
    const uintptr_t ip = _Unwind_GetIP(context);
    if (ip != 0) frames[frameCount++] = ip;
    return frameCount >= kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

void AppendFrameLine(uintptr_t address) {
    Dl_info info{};
    Append("  ");
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname && info.dli_fbase) {
        const char* base = std::strrchr(info.dli_fname, '/');
        Append(base ? base + 1 : info.dli_fname);
        Append("+");
        AppendHex(address - reinterpret_cast<uintptr_t>(info.dli_fbase));
    } else {
        Append("(no module) ");
        AppendHex(address);
    }
    Append("\n");
}

const char* SignalReason(int signal) {
    switch (signal) {
    case SIGILL: return "Illegal instruction (SIGILL)";
    case SIGABRT: return "Aborted (SIGABRT)";
    case SIGFPE: return "Arithmetic error (SIGFPE)";
    case SIGBUS: return "Bus error (SIGBUS)";
    case SIGSEGV: return "Segmentation fault (SIGSEGV)";
    default: return "Signal";
    }
}

uintptr_t FaultingInstruction(void* context) {
    if (!context) return 0;
#if defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    return 0;
#endif
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    std::size_t slot = 0;
    while (slot < kSignalCount && kSignals[slot] != signal) ++slot;
    if (installed.load(std::memory_order_acquire) && TakeHandling()) {
        // The reason, built in the report buffer and copied out.
        reportLength = 0;
        Append(SignalReason(signal));
        if ((signal == SIGBUS || signal == SIGSEGV) && info) {
            Append(" at ");
            AppendHex(reinterpret_cast<uintptr_t>(info->si_addr));
        }
        CopyInto(reason, sizeof reason, reportBuffer, reportLength);

        frameCount = 0;
        _Unwind_Backtrace(&CollectFrame, nullptr);
        const uintptr_t faulting = FaultingInstruction(context);
        std::size_t first = 0;
        bool faultLine = false;
        if (faulting != 0) {
            first = frameCount;
            for (std::size_t i = 0; i < frameCount; ++i) {
                const uintptr_t distance = frames[i] > faulting ? frames[i] - faulting : faulting - frames[i];
                if (distance <= 8) {
                    first = i;
                    break;
                }
            }
            if (first == frameCount) {
                first = 0;
                faultLine = true;
            }
        }

        reportLength = 0;
        reportBuffer[0] = 0;
        AppendReportHead(reason);
        Append("\nStack:\n");
        if (faultLine) AppendFrameLine(faulting);
        for (std::size_t i = first; i < frameCount; ++i) AppendFrameLine(frames[i]);
        AppendLogSection();
        WriteReportFile();
    }
    if (slot < kSignalCount) sigaction(signal, &savedActions[slot], nullptr);
    errno = savedErrno;
    if (info && info->si_code > 0) return;
    raise(signal);
}

void OnTerminate() {
    std::string why = "std::terminate was called";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            const char* mangled = typeid(error).name();
            int status = -1;
            char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
            why = std::string("C++ exception nobody caught (") + (status == 0 && demangled ? demangled : mangled) +
                  "): " + error.what();
            std::free(demangled);
        } catch (...) {
            why = "C++ exception nobody caught (not a std::exception)";
        }
    }
    why = Scrub(why);
    if (installed.load(std::memory_order_acquire) && TakeHandling()) {
        reportLength = 0;
        reportBuffer[0] = 0;
        AppendReportHead(why.c_str());
        AppendLogSection();
        WriteReportFile();
    }
    if (savedTerminate && savedTerminate != &OnTerminate) savedTerminate();
    std::abort();
}

std::string TrimmedFileLine(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    const size_t first = line.find_first_not_of(" \t\r\n");
    const size_t last = line.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

std::string OsText() {
    std::ifstream release("/etc/os-release");
    std::string line, name;
    while (std::getline(release, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            name = line.substr(12);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        }
    }
    struct utsname uts {};
    if (uname(&uts) == 0) {
        const std::string kernel = std::string("Linux ") + uts.release;
        name = name.empty() ? kernel : name + ", " + kernel;
        return name + ", " + uts.machine;
    }
    return name.empty() ? std::string("Linux") : name;
}

void BuildSystemHeader() {
    struct utsname uts {};
    const std::string machine = uname(&uts) == 0 ? uts.machine : "unknown";
    std::string header = std::string("App: Veltrane ") + VELTRANE_VERSION_TEXT + " (Linux " + machine + ")\n";
    header += "OS: " + OsText() + "\n";
    std::string model = TrimmedFileLine("/sys/devices/virtual/dmi/id/product_name");
    header += "Device: " + (model.empty() ? std::string("PC") : model) + "\n";
    std::string cpu = SystemInfoStrings::CpuBrand;
    const unsigned threads = std::thread::hardware_concurrency();
    if (threads != 0) cpu += (cpu.empty() ? "" : ", ") + std::to_string(threads) + " threads";
    header += "CPU: " + (cpu.empty() ? std::string("unknown") : cpu) + "\n";
    namespace Info = SystemInfoStrings;
    if (Info::DeviceModel.empty()) Info::DeviceModel = model;
    std::string gpu = Info::GpuRenderer;
    if (!Info::GpuVendor.empty() && Info::GpuRenderer.find(Info::GpuVendor) == std::string::npos) {
        gpu = Info::GpuVendor + (Info::GpuRenderer.empty() ? std::string() : " " + Info::GpuRenderer);
    }
    if (!Info::GpuVersion.empty()) gpu += (gpu.empty() ? "" : ", ") + Info::GpuVersion;
    header += "GPU: " + (gpu.empty() ? std::string("(not started yet)") : gpu) + "\n";
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        char memory[64];
        std::snprintf(memory, sizeof memory, "Memory: %.1f GB\n",
                      static_cast<double>(pages) * static_cast<double>(pageSize) / 1073741824.0);
        header += memory;
    }
    header = ScrubNames(header);
    LockReport();
    CopyInto(systemHeader, sizeof systemHeader, header.data(), header.size());
    UnlockReport();
}

}  // namespace CrashState

void RecordLogLine(int32_t level, const std::string& text) { AppendLogLine(level, text); }

void AppendLogLine(int32_t level, const std::string& text) {
    using namespace CrashState;
    if (!installed.load(std::memory_order_acquire)) return;
    try {
        const double seconds = static_cast<double>(SteadyNowNs() - startTimeNs.load(std::memory_order_relaxed)) / 1e9;
        char prefix[64];
        int prefixLength = std::snprintf(prefix, sizeof prefix, "[%8.2f] %c ", seconds, LevelLetter(level));
        if (prefixLength < 0) prefixLength = 0;
        if (static_cast<std::size_t>(prefixLength) >= sizeof prefix) prefixLength = sizeof prefix - 1;

        std::string body = text.size() > MaxTextBeforeScrub ? text.substr(0, MaxTextBeforeScrub) : text;
        body = Scrub(body);
        for (char& c : body) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        if (body.size() > MaxTextStored) {
            body.resize(MaxTextStored);
            body += "...";
        }

        std::string line(prefix, static_cast<std::size_t>(prefixLength));
        line += body;
        line += '\n';

        LockReport();
        for (char c : line) {
            logRing[logRingCount % LogRingSize] = c;
            ++logRingCount;
        }
        UnlockReport();
    } catch (...) {
        // Out of memory: the line is left out of the ring.
    }
}

std::size_t CopyLogLines(char* out, std::size_t room) {
    using namespace CrashState;
    const bool locked = TryLockReportBounded();
    std::size_t copied = 0;
    auto copySpan = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = 0; i < count && copied < room; ++i) out[copied++] = logRing[from + i];
    };

    const uint64_t count = logRingCount;
    if (count <= LogRingSize) {
        copySpan(0, static_cast<std::size_t>(count));
    } else {
        // The oldest byte may sit in the middle of a line: start after the first
        // line feed so no partial first line is copied.
        const std::size_t oldest = static_cast<std::size_t>(count % LogRingSize);
        std::size_t feed = LogRingSize;
        for (std::size_t step = 0; step < LogRingSize; ++step) {
            if (logRing[(oldest + step) % LogRingSize] == '\n') {
                feed = step;
                break;
            }
        }
        if (feed < LogRingSize - 1) {
            const std::size_t first = (oldest + feed + 1) % LogRingSize;
            const std::size_t length = LogRingSize - 1 - feed;
            const std::size_t tail = LogRingSize - first;
            if (length <= tail) {
                copySpan(first, length);
            } else {
                copySpan(first, tail);
                copySpan(0, length - tail);
            }
        }
    }
    if (locked) UnlockReport();
    return copied;
}

void Install(const std::string& baseDir) {
    using namespace CrashState;
    if (installed.load(std::memory_order_acquire)) return;
    detail::CollectScrubNames();
    std::string folder;
    if (!baseDir.empty()) {
        folder = baseDir + "/Crashes";
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) return;
        folder = Platform::XdgFolders::DataHome() + "/Veltrane/Crashes";
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/crash.txt";
    if (path.size() > 1023) return;
    CopyInto(crashFilePath, sizeof crashFilePath, path.data(), path.size());
    BuildSystemHeader();
    detail::StartLogRing();

    // First use of the unwinder and of the loader's lookup may allocate and take
    // locks: done here, never first inside a handler.
    frameCount = 0;
    _Unwind_Backtrace(&CollectFrame, nullptr);
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Install), &info);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(kSignals[i], &action, &savedActions[i]);
    }
    savedTerminate = std::set_terminate(&OnTerminate);
}

bool IsInstalled() { return CrashState::installed.load(std::memory_order_acquire); }

std::string CrashFilePath() { return CrashState::crashFilePath; }

void RefreshSystemHeader() {
    if (IsInstalled()) CrashState::BuildSystemHeader();
}

void SetGameName(const std::string& name) {
    using namespace CrashState;
    const std::string scrubbed = Scrub(name);
    LockReport();
    CopyInto(gameName, sizeof gameName, scrubbed.data(), scrubbed.size());
    UnlockReport();
}

std::optional<Report> LoadPendingReport() {
    const std::string path = CrashFilePath();
    if (path.empty()) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string collected;
    char chunk[8192];
    while (collected.size() <= 262144 && file.read(chunk, sizeof chunk).gcount() > 0) {
        collected.append(chunk, static_cast<std::size_t>(file.gcount()));
    }
    if (collected.rfind("Veltrane crash report", 0) != 0) return std::nullopt;
    Report report;
    std::size_t start = 0;
    while (start < collected.size()) {
        std::size_t end = collected.find('\n', start);
        if (end == std::string::npos) end = collected.size();
        std::string line = collected.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Time: @", 0) == 0) {
            report.time = std::strtoll(line.c_str() + 7, nullptr, 10);
            const time_t seconds = static_cast<time_t>(report.time);
            struct tm parts {};
            char text[64] = {};
            if (gmtime_r(&seconds, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
            line = std::string("Time: ") + text;
        } else if (report.reason.empty() && line.rfind("Reason: ", 0) == 0) {
            report.reason = line.substr(8);
        } else if (report.game.empty() && line.rfind("Game: ", 0) == 0) {
            report.game = line.substr(6);
        }
        report.text += line;
        report.text += '\n';
    }
    return report;
}

void DeletePendingReport() {
    const std::string path = CrashFilePath();
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::remove(path, error);
}

namespace CrashTestDetail {

// A store through null that the sanitizers leave alone: the undefined-behaviour
// check would stop the process before the reporter saw the signal.
__attribute__((noinline, no_sanitize("address", "undefined"))) void StoreToNull() {
    volatile int* nowhere = nullptr;
    *nowhere = 0;
}

}  // namespace CrashTestDetail

void RunCrashTest(const std::string& mode) {
    Log::Warning("Crash test (%s): crashing now", mode.c_str());
    if (mode == "terminate") std::terminate();
    if (mode == "abort") std::abort();
    if (mode == "throw") throw std::runtime_error("crash test exception");
    CrashTestDetail::StoreToNull();
    std::abort();
}

std::string JsonQuote(const std::string& bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

namespace detail {

void StartLogRing() {
    using namespace CrashState;
    // The ring hears the facade only through the platform's sink.
    Platform::InstallLogSink();
    LockReport();
    logRingCount = 0;
    startTimeNs.store(SteadyNowNs(), std::memory_order_relaxed);
    UnlockReport();
    installed.store(true, std::memory_order_release);
}

}  // namespace detail

}  // namespace Veltrane::CrashReporter
