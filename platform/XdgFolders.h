// The XDG base folders that stand in for the per-user Library folders of
// other desktops. Each is empty when neither its variable nor HOME gives one.
#pragma once

#include <string>

namespace Veltrane::Platform::XdgFolders {

// HOME, empty when unset.
std::string Home();
// XDG_DATA_HOME when absolute, else HOME + "/.local/share".
std::string DataHome();
// XDG_CACHE_HOME when absolute, else HOME + "/.cache".
std::string CacheHome();
// XDG_CONFIG_HOME when absolute, else HOME + "/.config".
std::string ConfigHome();

}  // namespace Veltrane::Platform::XdgFolders
