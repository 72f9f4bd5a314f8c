// Process-wide application services: quitting, the environment, platform
// names, folders and facts about the application and the machine.
#pragma once

#include <functional>
#include <string>

namespace Veltrane::AppServices {

// Installed by the application shell to end the main loop; empty otherwise.
extern std::function<void()> quitHook;

// Folders set once at start-up by the application shell; empty until then.
extern std::string PersistentDataPath;
extern std::string DataPath;
extern std::string DocumentsPath;
extern std::string ValidationSavesPath;
// Never assigned; always empty.
extern std::string UnsetApplicationText;

// "1.8.0".
extern std::string VersionText;
// Hardware threads, at least 1.
extern int ProcessorCount;
// The processor's brand text, trimmed; empty when unknown.
extern std::string CpuBrand;

// Calls the quit hook when one is installed.
void Quit();

// The variable's value; empty when unset (unset and empty are not told apart).
std::string GetEnvironmentVariable(const std::string& name);

bool Is64BitProcess();

// Constant name of a runtime-platform code ("Unknown" for unnamed codes).
const char* PlatformName(unsigned code);

namespace detail {
// The trimmed brand text of the first "model name" line of a cpuinfo file.
std::string ReadProcessorBrand(const std::string& cpuinfoPath);
}  // namespace detail

}  // namespace Veltrane::AppServices

// System texts shown in crash reports and diagnostics. The crash reporter fills
// the OS name and device model when still empty; the graphics layer fills the
// GPU texts when its context starts.
namespace Veltrane::SystemInfoStrings {

extern std::string OsName;
extern std::string DeviceModel;
extern std::string GpuRenderer;
extern std::string GpuVendor;
extern std::string GpuVersion;
extern std::string CpuBrand;

}  // namespace Veltrane::SystemInfoStrings
