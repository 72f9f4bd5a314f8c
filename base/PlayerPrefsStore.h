// One preferences store bound to a file; PlayerPrefs keeps the process-wide one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Veltrane {

class PlayerPrefsStore {
public:
    // The path is asked for when the file is loaded and on every save.
    explicit PlayerPrefsStore(std::function<std::string()> filePath);
    ~PlayerPrefsStore();
    PlayerPrefsStore(const PlayerPrefsStore&) = delete;
    PlayerPrefsStore& operator=(const PlayerPrefsStore&) = delete;

    bool HasKey(const std::string& key);
    int32_t GetInt(const std::string& key, int32_t defaultValue);
    float GetFloat(const std::string& key, float defaultValue);
    std::string GetString(const std::string& key, const std::string& defaultValue);
    void SetInt(const std::string& key, int32_t value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    // Writes the file when the store changed; false when that failed.
    bool Save();

private:
    struct Entries;
    void EnsureLoaded();

    std::function<std::string()> filePath_;
    std::mutex lock_;
    std::unique_ptr<Entries> entries_;
    bool loaded_ = false;
    bool dirty_ = false;
};

}  // namespace Veltrane
