#pragma once

#include <string>

namespace Veltrane::Core {

// The program-wide name of the host's culture (UTF-8, "en-US" until the host
// sets another). Safe to read and write from any thread.
std::string HostCultureName();
void SetHostCultureName(const std::string& name);

}  // namespace Veltrane::Core
