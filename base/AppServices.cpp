#include "base/AppServices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "VeltraneVersion.h"

namespace Veltrane {

namespace AppServicesDetail {

int CountProcessors() {
    const unsigned count = std::thread::hardware_concurrency();
    return count <= 1 ? 1 : static_cast<int>(count);
}

std::string TrimBrand(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The brand text from the first "model name" line of /proc/cpuinfo.
std::string ReadProcessorBrandFrom(const char* cpuinfoPath) {
    std::FILE* file = std::fopen(cpuinfoPath, "r");
    if (file == nullptr) return {};
    std::string brand;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "model name", 10) != 0) continue;
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        std::string value(colon + 1);
        // Cut at the first zero byte as a brand register read would.
        value = value.c_str();
        brand = TrimBrand(value);
        break;
    }
    std::fclose(file);
    return brand;
}

}  // namespace AppServicesDetail

namespace AppServices {

std::function<void()> quitHook;
std::string PersistentDataPath;
std::string DataPath;
std::string DocumentsPath;
std::string ValidationSavesPath;
std::string UnsetApplicationText;
std::string VersionText = VELTRANE_VERSION_TEXT;
int ProcessorCount = AppServicesDetail::CountProcessors();
std::string CpuBrand = AppServicesDetail::ReadProcessorBrandFrom("/proc/cpuinfo");

void Quit() {
    if (quitHook) quitHook();
}

std::string GetEnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::string(value) : std::string();
}

bool Is64BitProcess() { return true; }

std::string detail::ReadProcessorBrand(const std::string& cpuinfoPath) {
    return AppServicesDetail::ReadProcessorBrandFrom(cpuinfoPath.c_str());
}

const char* PlatformName(unsigned code) {
    switch (code) {
    case 0: return "OSXEditor";
    case 1: return "OSXPlayer";
    case 2: return "WindowsPlayer";
    case 7: return "WindowsEditor";
    case 8: return "IPhonePlayer";
    case 11: return "Android";
    case 13: return "LinuxPlayer";
    case 16: return "LinuxEditor";
    case 17: return "WebGLPlayer";
    default: return "Unknown";
    }
}

}  // namespace AppServices

namespace SystemInfoStrings {

std::string OsName;
std::string DeviceModel;
std::string GpuRenderer;
std::string GpuVendor;
std::string GpuVersion;
std::string CpuBrand = AppServices::CpuBrand;

}  // namespace SystemInfoStrings

}  // namespace Veltrane
