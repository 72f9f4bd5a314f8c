#include "base/PlayerPrefs.h"

#include <charconv>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <map>
#include <unistd.h>
#include <variant>
#include <vector>

#include "base/AppServices.h"
#include "base/Log.h"
#include "base/PlayerPrefsStore.h"

namespace Veltrane {

namespace PlayerPrefsDetail {

using Value = std::variant<int32_t, float, std::string>;

// Number text is locale-free: parse floats in the "C" locale whatever the
// process locale is.
float ParseFloatC(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale == static_cast<locale_t>(0)) return std::strtof(text.c_str(), nullptr);
    return strtof_l(text.c_str(), nullptr, cLocale);
}

int32_t ParseIntLow32(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

// printf's "%.9g" of the value widened to double, in the "C" locale.
std::string FormatFloat(float value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 9);
    return std::string(buffer, result.ptr);
}

void ParseInto(const std::string& text, std::map<std::string, Value>& entries) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        // Type byte, tab, key, tab, value.
        const size_t firstTab = line.find('\t');
        if (firstTab != 1 || line.size() < 3) continue;
        const size_t secondTab = line.find('\t', 2);
        if (secondTab == std::string::npos) continue;
        const std::string key = PlayerPrefs::UnescapeText(line.substr(2, secondTab - 2));
        const std::string value = PlayerPrefs::UnescapeText(line.substr(secondTab + 1));
        switch (line[0]) {
        case 'f': entries[key] = ParseFloatC(value); break;
        case 'i': entries[key] = ParseIntLow32(value); break;
        case 's': entries[key] = value; break;
        default: break;
        }
    }
}

std::string BuildText(const std::map<std::string, Value>& entries) {
    std::string text;
    for (const auto& [key, value] : entries) {
        char type = 's';
        std::string valueText;
        if (const int32_t* i = std::get_if<int32_t>(&value)) {
            type = 'i';
            valueText = std::to_string(*i);
        } else if (const float* f = std::get_if<float>(&value)) {
            type = 'f';
            valueText = FormatFloat(*f);
        } else {
            valueText = PlayerPrefs::EscapeText(std::get<std::string>(value));
        }
        text += type;
        text += '\t';
        text += PlayerPrefs::EscapeText(key);
        text += '\t';
        text += valueText;
        text += '\n';
    }
    return text;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    std::fclose(file);
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes the text to a temporary file of its own beside the target (two
// programs saving at once never share one), makes it durable, then renames it
// over the target. Any failure leaves the previous file whole.
bool ReplaceFile(const std::string& path, const std::string& text) {
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".tmp.XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        Log::Warning("Could not save the preferences to %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const char* temporary = name.data();
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary, path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary);
        Log::Warning("Could not save the preferences to %s: %s", path.c_str(), std::strerror(error));
        return false;
    }
    // Make the rename itself durable.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace PlayerPrefsDetail

// ---- PlayerPrefsStore ----

struct PlayerPrefsStore::Entries {
    std::map<std::string, PlayerPrefsDetail::Value> map;
};

PlayerPrefsStore::PlayerPrefsStore(std::function<std::string()> filePath)
    : filePath_(std::move(filePath)), entries_(std::make_unique<Entries>()) {}

PlayerPrefsStore::~PlayerPrefsStore() = default;

void PlayerPrefsStore::EnsureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    std::string text;
    if (!PlayerPrefsDetail::ReadWholeFile(filePath_(), text)) return;
    PlayerPrefsDetail::ParseInto(text, entries_->map);
}

bool PlayerPrefsStore::HasKey(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureLoaded();
    return entries_->map.count(key) != 0;
}

int32_t PlayerPrefsStore::GetInt(const std::string& key, int32_t defaultValue) {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureLoaded();
    const auto it = entries_->map.find(key);
    if (it == entries_->map.end()) return defaultValue;
    const int32_t* value = std::get_if<int32_t>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

float PlayerPrefsStore::GetFloat(const std::string& key, float defaultValue) {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureLoaded();
    const auto it = entries_->map.find(key);
    if (it == entries_->map.end()) return defaultValue;
    const float* value = std::get_if<float>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

std::string PlayerPrefsStore::GetString(const std::string& key, const std::string& defaultValue) {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureLoaded();
    const auto it = entries_->map.find(key);
    if (it == entries_->map.end()) return defaultValue;
    const std::string* value = std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

void PlayerPrefsStore::SetInt(const std::string& key, int32_t value) {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureLoaded();
    entries_->map[key] = value;
    dirty_ = true;
}

void PlayerPrefsStore::SetFloat(const std::string& key, float value) {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureLoaded();
    entries_->map[key] = value;
    dirty_ = true;
}

void PlayerPrefsStore::SetString(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureLoaded();
    entries_->map[key] = value;
    dirty_ = true;
}

bool PlayerPrefsStore::Save() {
    std::lock_guard<std::mutex> guard(lock_);
    EnsureLoaded();
    if (!dirty_) return true;
    const std::string text = PlayerPrefsDetail::BuildText(entries_->map);
    if (!PlayerPrefsDetail::ReplaceFile(filePath_(), text)) return false;
    dirty_ = false;
    return true;
}

// ---- PlayerPrefs ----

std::atomic<bool> PlayerPrefs::savingDisabled{false};

namespace PlayerPrefsDetail {

PlayerPrefsStore& SharedStore() {
    // Never destroyed: other threads may still save while the process exits.
    static PlayerPrefsStore* store = new PlayerPrefsStore([] { return PlayerPrefs::FilePath(); });
    return *store;
}

}  // namespace PlayerPrefsDetail

bool PlayerPrefs::HasKey(const std::string& key) { return PlayerPrefsDetail::SharedStore().HasKey(key); }

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t defaultValue) {
    return PlayerPrefsDetail::SharedStore().GetInt(key, defaultValue);
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    return PlayerPrefsDetail::SharedStore().GetFloat(key, defaultValue);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return PlayerPrefsDetail::SharedStore().GetString(key, defaultValue);
}

void PlayerPrefs::SetInt(const std::string& key, int32_t value) { PlayerPrefsDetail::SharedStore().SetInt(key, value); }

void PlayerPrefs::SetFloat(const std::string& key, float value) {
    PlayerPrefsDetail::SharedStore().SetFloat(key, value);
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    PlayerPrefsDetail::SharedStore().SetString(key, value);
}

void PlayerPrefs::Save() {
    if (savingDisabled.load(std::memory_order_acquire)) return;
    PlayerPrefsDetail::SharedStore().Save();
}

std::string PlayerPrefs::FilePath() {
    std::string path = AppServices::PersistentDataPath;
    if (!path.empty() && path.back() != '/') path += '/';
    path += "PlayerPrefs.txt";
    return path;
}

std::string PlayerPrefs::EscapeText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\\': escaped += "\\\\"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string PlayerPrefs::UnescapeText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            plain += c;
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 'n': plain += '\n'; break;
        case 'r': plain += '\r'; break;
        case 't': plain += '\t'; break;
        default: plain += next; break;
        }
    }
    return plain;
}

}  // namespace Veltrane
