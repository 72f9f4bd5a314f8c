#include "platform/XdgFolders.h"

#include <cstdlib>

namespace Veltrane::Platform::XdgFolders {

namespace XdgFoldersDetail {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The base-directory rule: an absolute variable wins; a relative one is
// ignored, as the XDG base-directory rules ask.
std::string BaseFolder(const char* variable, const char* homeRelative) {
    const std::string value = Variable(variable);
    if (!value.empty() && value[0] == '/') return value;
    const std::string home = Home();
    if (home.empty()) return {};
    return home + homeRelative;
}

}  // namespace XdgFoldersDetail

std::string Home() { return XdgFoldersDetail::Variable("HOME"); }

std::string DataHome() { return XdgFoldersDetail::BaseFolder("XDG_DATA_HOME", "/.local/share"); }

std::string CacheHome() { return XdgFoldersDetail::BaseFolder("XDG_CACHE_HOME", "/.cache"); }

std::string ConfigHome() { return XdgFoldersDetail::BaseFolder("XDG_CONFIG_HOME", "/.config"); }

}  // namespace Veltrane::Platform::XdgFolders
