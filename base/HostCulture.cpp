#include "base/HostCulture.h"

#include <mutex>

namespace Veltrane::Core {

namespace HostCultureDetail {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::string& Name() {
    static std::string name = "en-US";
    return name;
}

}  // namespace HostCultureDetail

std::string HostCultureName() {
    std::lock_guard<std::mutex> guard(HostCultureDetail::Lock());
    return HostCultureDetail::Name();
}

void SetHostCultureName(const std::string& name) {
    std::lock_guard<std::mutex> guard(HostCultureDetail::Lock());
    HostCultureDetail::Name() = name;
}

}  // namespace Veltrane::Core
