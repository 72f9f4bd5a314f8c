// The program's persistent settings: typed values by text key, kept in
// "PlayerPrefs.txt" in the persistent-data folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Veltrane {

// Every operation works on one process-wide store, loaded from the file on
// first use; the file is written only by Save.
class PlayerPrefs {
public:
    // Set on the screen-saver and wallpaper paths; while set, Save writes nothing.
    static std::atomic<bool> savingDisabled;

    static bool HasKey(const std::string& key);
    // Getters never convert between kinds: a key of another kind gives the default.
    static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
    // Setters replace value and kind and mark the store changed.
    static void SetInt(const std::string& key, int32_t value);
    static void SetFloat(const std::string& key, float value);
    static void SetString(const std::string& key, const std::string& value);
    // Writes the whole store when it changed. The file is replaced in one step,
    // so a failed or interrupted save leaves the previous file whole; after a
    // failure the store stays changed and the next Save tries again.
    static void Save();

    // The persistent-data folder joined with "PlayerPrefs.txt".
    static std::string FilePath();

    // Tab, line feed, carriage return and backslash as \t, \n, \r and \\.
    static std::string EscapeText(const std::string& text);
    // Backslash plus n, r or t gives the control byte, plus any other byte that
    // byte; a backslash at the very end stays.
    static std::string UnescapeText(const std::string& text);
};

}  // namespace Veltrane
