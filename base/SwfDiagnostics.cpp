#include "base/SwfDiagnostics.h"

#include <functional>
#include <string_view>

#include "base/Log.h"
#include "base/TextEncoding.h"

namespace Veltrane::Core {

namespace {

constexpr LogLevel kDiagLogInfo = LogLevel::Info;
constexpr LogLevel kDiagLogWarning = LogLevel::Warning;
constexpr LogLevel kDiagLogError = LogLevel::Error;

std::u16string CleanTraceLine(const std::u16string& text) {
    std::u16string out = text;
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = out[i];
        if (c == u'\r') {
            out[i] = u'\n';
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < n && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
                ++i;
            else
                out[i] = 0xFFFD;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            out[i] = 0xFFFD;
        }
    }
    return out;
}

}  // namespace

const char* SwfDiagnosticCategoryName(SwfDiagnosticCategory category) noexcept {
    static const char* const names[] = {"Parser", "UnsupportedTag", "Avm1",    "Avm2",    "MissingClass", "Rendering",
                                        "Audio",  "Input",          "Network", "Stage3D", "Agal"};
    const auto index = static_cast<std::uint32_t>(category);
    return index < 11 ? names[index] : "Unknown";
}

std::uint64_t SwfDiagnosticKey::Hash() const noexcept {
    const auto messageHash = static_cast<std::uint64_t>(std::hash<std::string_view>{}(message));
    return messageHash ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(category) * 397);
}

std::string SwfDiagnostics::LogLineLocked(SwfDiagnosticCategory category, const std::string& message) const {
    std::string line;
    line.reserve(prefix_.size() + message.size() + 20);
    line += '[';
    line += prefix_;
    line += '/';
    line += SwfDiagnosticCategoryName(category);
    line += "] ";
    line += message;
    return line;
}

void SwfDiagnostics::RecordLocked(SwfDiagnosticCategory category, const std::string& message) {
    SwfDiagnosticKey key{category, message};
    if (std::int32_t* count = issues_.Find(key)) {
        ++*count;
        return;
    }
    if (issues_.Count() >= WarningCap) return;
    issueLines_.push_back(std::string(SwfDiagnosticCategoryName(category)) + ": " + message);
    lineKeys_.push_back(key);
    issues_.Set(std::move(key), 1);
}

bool SwfDiagnostics::RecordCappedLocked(SwfDiagnosticCategory category, const std::string& message, std::int32_t cap) {
    SwfDiagnosticKey key{category, message};
    if (std::int32_t* count = issues_.Find(key)) {
        ++*count;
        return false;
    }
    if (issues_.Count() < cap) {
        issueLines_.push_back(std::string(SwfDiagnosticCategoryName(category)) + ": " + message);
        lineKeys_.push_back(key);
        issues_.Set(std::move(key), 1);
        return true;
    }
    if (!capNoticeShown_) {
        capNoticeShown_ = true;
        Log::Write(kDiagLogWarning, "[" + prefix_ + "] Diagnostic message cap (" + std::to_string(WarningCap) +
                                        ") reached; further distinct issues are suppressed.");
    }
    return false;
}

void SwfDiagnostics::Record(SwfDiagnosticCategory category, const std::string& message) {
    std::lock_guard guard(lock_);
    RecordLocked(category, message);
}

bool SwfDiagnostics::RecordCapped(SwfDiagnosticCategory category, const std::string& message, std::int32_t cap) {
    std::lock_guard guard(lock_);
    return RecordCappedLocked(category, message, cap);
}

void SwfDiagnostics::Warn(SwfDiagnosticCategory category, const std::string& message) {
    std::lock_guard guard(lock_);
    if (level_ <= 0) {
        RecordLocked(category, message);
        return;
    }
    if (RecordCappedLocked(category, message, WarningCap))
        Log::Write(kDiagLogWarning, LogLineLocked(category, message));
}

void SwfDiagnostics::Error(SwfDiagnosticCategory category, const std::string& message) {
    std::lock_guard guard(lock_);
    if (RecordCappedLocked(category, message, ErrorCap)) Log::Write(kDiagLogError, LogLineLocked(category, message));
}

void SwfDiagnostics::Info(SwfDiagnosticCategory category, const std::string& message) {
    std::lock_guard guard(lock_);
    if (level_ < 2) return;
    if (RecordCappedLocked(category, message, WarningCap)) Log::Write(kDiagLogInfo, LogLineLocked(category, message));
}

void SwfDiagnostics::TraceLocked(const std::u16string& text) {
    if (sessionTraceCount_ >= sessionTraceLimit_) {
        if (!sessionNoticeShown_) {
            sessionNoticeShown_ = true;
            Log::Write(kDiagLogWarning, "[" + prefix_ + "] trace() output limit (" +
                                            std::to_string(sessionTraceLimit_) +
                                            ") reached; further traces are suppressed for this session.");
        }
        return;
    }
    if (frameTraceCount_ >= frameTraceLimit_) {
        if (!frameNoticeShown_) {
            frameNoticeShown_ = true;
            Log::Write(kDiagLogWarning, "[" + prefix_ + "] More than " + std::to_string(frameTraceLimit_) +
                                            " trace() calls in one frame; the rest of this frame's output is "
                                            "suppressed.");
        }
        return;
    }
    ++frameTraceCount_;
    ++sessionTraceCount_;
    const std::u16string line = CleanTraceLine(text);
    if (traceCallback_)
        traceCallback_(line);
    else
        Log::Write(kDiagLogInfo, "[SWF trace] " + TextEncoding::Utf16ToUtf8(line));
}

void SwfDiagnostics::Trace(const std::u16string& text) {
    std::lock_guard guard(lock_);
    TraceLocked(text);
}

void SwfDiagnostics::PlayerWarning(const std::u16string& text) {
    std::lock_guard guard(lock_);
    if (playerWarningCount_ > 100) return;
    const std::int32_t before = playerWarningCount_++;
    if (before < 100)
        TraceLocked(text);
    else
        TraceLocked(u"Warning: Reached warning limit of 100");
}

std::string SwfDiagnostics::FormatReportLocked() const {
    if (issues_.Count() == 0) return "[" + prefix_ + "] No compatibility issues recorded.";
    std::string report = "[" + prefix_ + "] " + std::to_string(issues_.Count()) + " distinct compatibility issue(s):\n";
    for (std::size_t i = 0; i < issueLines_.size(); ++i) {
        report += "  ";
        report += issueLines_[i];
        const std::int32_t* count = issues_.Find(lineKeys_[i]);
        if (count && *count >= 2) {
            report += " (x";
            report += std::to_string(*count);
            report += ')';
        }
        report += '\n';
    }
    return report;
}

std::string SwfDiagnostics::FormatReport() const {
    std::lock_guard guard(lock_);
    return FormatReportLocked();
}

void SwfDiagnostics::LogReport() const {
    std::lock_guard guard(lock_);
    if (issues_.Count() == 0) return;
    Log::Write(kDiagLogInfo, FormatReportLocked());
}

void SwfDiagnostics::BeginFrame() {
    std::lock_guard guard(lock_);
    frameTraceCount_ = 0;
    frameNoticeShown_ = false;
}

std::int32_t SwfDiagnostics::Level() const {
    std::lock_guard guard(lock_);
    return level_;
}

void SwfDiagnostics::SetLevel(std::int32_t level) {
    std::lock_guard guard(lock_);
    level_ = level;
}

std::string SwfDiagnostics::Prefix() const {
    std::lock_guard guard(lock_);
    return prefix_;
}

void SwfDiagnostics::SetPrefix(std::string prefix) {
    std::lock_guard guard(lock_);
    prefix_ = std::move(prefix);
}

void SwfDiagnostics::SetTraceLimits(std::int32_t perFrame, std::int64_t perSession) {
    std::lock_guard guard(lock_);
    frameTraceLimit_ = perFrame;
    sessionTraceLimit_ = perSession;
}

void SwfDiagnostics::SetTraceCallback(std::function<void(const std::u16string&)> callback) {
    std::lock_guard guard(lock_);
    traceCallback_ = std::move(callback);
}

std::int32_t SwfDiagnostics::IssueCount(SwfDiagnosticCategory category, const std::string& message) const {
    std::lock_guard guard(lock_);
    const std::int32_t* count = issues_.Find(SwfDiagnosticKey{category, message});
    return count ? *count : 0;
}

std::int32_t SwfDiagnostics::DistinctIssueCount() const {
    std::lock_guard guard(lock_);
    return issues_.Count();
}

std::vector<std::string> SwfDiagnostics::IssueLines() const {
    std::lock_guard guard(lock_);
    return issueLines_;
}

}  // namespace Veltrane::Core
