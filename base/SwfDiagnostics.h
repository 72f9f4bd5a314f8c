// The per-session sink for movie compatibility issues and trace() output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Dictionary.h"

namespace Veltrane::Core {

// What a diagnostic is about. Other values may arrive (they are named "Unknown").
enum class SwfDiagnosticCategory : std::int32_t {
    Parser = 0,
    UnsupportedTag = 1,
    Avm1 = 2,
    Avm2 = 3,
    MissingClass = 4,
    Rendering = 5,
    Audio = 6,
    Input = 7,
    Network = 8,
    Stage3D = 9,
    Agal = 10,
};

// The categories by their short names (Cat::Parser).
namespace SwfDiagnosticCategories {
inline constexpr SwfDiagnosticCategory Parser = SwfDiagnosticCategory::Parser;
inline constexpr SwfDiagnosticCategory UnsupportedTag = SwfDiagnosticCategory::UnsupportedTag;
inline constexpr SwfDiagnosticCategory Avm1 = SwfDiagnosticCategory::Avm1;
inline constexpr SwfDiagnosticCategory Avm2 = SwfDiagnosticCategory::Avm2;
inline constexpr SwfDiagnosticCategory MissingClass = SwfDiagnosticCategory::MissingClass;
inline constexpr SwfDiagnosticCategory Rendering = SwfDiagnosticCategory::Rendering;
inline constexpr SwfDiagnosticCategory Audio = SwfDiagnosticCategory::Audio;
inline constexpr SwfDiagnosticCategory Input = SwfDiagnosticCategory::Input;
inline constexpr SwfDiagnosticCategory Network = SwfDiagnosticCategory::Network;
inline constexpr SwfDiagnosticCategory Stage3D = SwfDiagnosticCategory::Stage3D;
inline constexpr SwfDiagnosticCategory Agal = SwfDiagnosticCategory::Agal;
}  // namespace SwfDiagnosticCategories

// Name of a category in log lines and reports; "Unknown" outside 0-10.
const char* SwfDiagnosticCategoryName(SwfDiagnosticCategory category) noexcept;

struct SwfDiagnosticKey {
    SwfDiagnosticCategory category = SwfDiagnosticCategory::Parser;
    std::string message;

    std::uint64_t Hash() const noexcept;
    bool operator==(const SwfDiagnosticKey& other) const noexcept {
        return category == other.category && message == other.message;
    }
};

// Keeps each distinct issue once with a count, logs its first occurrence and
// limits trace() output. Shared by every layer that reports about one movie;
// loader and worker threads report into the same sink, so it locks.
class SwfDiagnostics {
public:
    static constexpr std::int32_t WarningCap = 512;
    static constexpr std::int32_t ErrorCap = 576;

    SwfDiagnostics() = default;
    SwfDiagnostics(const SwfDiagnostics&) = delete;
    SwfDiagnostics& operator=(const SwfDiagnostics&) = delete;

    void Warn(SwfDiagnosticCategory category, const std::string& message);
    void Error(SwfDiagnosticCategory category, const std::string& message);
    void Info(SwfDiagnosticCategory category, const std::string& message);
    void Trace(const std::u16string& text);
    void PlayerWarning(const std::u16string& text);

    std::string FormatReport() const;
    void LogReport() const;

    // Silent entry of an issue.
    void Record(SwfDiagnosticCategory category, const std::string& message);
    // Entry under a cap on distinct issues; true when the issue is new.
    bool RecordCapped(SwfDiagnosticCategory category, const std::string& message, std::int32_t cap);

    // Called by the frame loop at the start of every movie frame.
    void BeginFrame();

    std::int32_t Level() const;
    void SetLevel(std::int32_t level);
    std::string Prefix() const;
    void SetPrefix(std::string prefix);
    void SetTraceLimits(std::int32_t perFrame, std::int64_t perSession);
    void SetTraceCallback(std::function<void(const std::u16string&)> callback);

    // Count of an issue, 0 when it was never recorded.
    std::int32_t IssueCount(SwfDiagnosticCategory category, const std::string& message) const;
    std::int32_t DistinctIssueCount() const;
    std::vector<std::string> IssueLines() const;

private:
    void RecordLocked(SwfDiagnosticCategory category, const std::string& message);
    bool RecordCappedLocked(SwfDiagnosticCategory category, const std::string& message, std::int32_t cap);
    std::string LogLineLocked(SwfDiagnosticCategory category, const std::string& message) const;
    std::string FormatReportLocked() const;
    void TraceLocked(const std::u16string& text);

    mutable std::recursive_mutex lock_;
    std::int32_t level_ = 1;
    std::string prefix_ = "Veltrane";
    std::int32_t frameTraceLimit_ = 32;
    std::int64_t sessionTraceLimit_ = 10000;
    std::function<void(const std::u16string&)> traceCallback_;
    Dictionary<SwfDiagnosticKey, std::int32_t> issues_;
    std::vector<std::string> issueLines_;
    std::vector<SwfDiagnosticKey> lineKeys_;
    bool capNoticeShown_ = false;
    std::int32_t frameTraceCount_ = 0;
    std::int64_t sessionTraceCount_ = 0;
    bool frameNoticeShown_ = false;
    bool sessionNoticeShown_ = false;
    std::int32_t playerWarningCount_ = 0;
};

}  // namespace Veltrane::Core
