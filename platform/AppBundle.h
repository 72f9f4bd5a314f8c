// Application bundles and the helpers that work on them: finding the bundle
// that holds the program, self-update, application export and relaunch.
#pragma once

#include <string>

namespace Veltrane::Platform {

// Starts the program at path as a new process, output sent to /dev/null, and
// returns without waiting.
void Relaunch(const std::string& path);

}  // namespace Veltrane::Platform

namespace Veltrane::AppBundle {

// The bundle ("X.app") that holds an executable at X.app/Contents/MacOS/name
// with X.app/Contents/Info.plist present; empty otherwise.
std::string FindEnclosing(const std::string& executablePath);

}  // namespace Veltrane::AppBundle
