#include "base/RandomNumberGenerator.h"

#include <cstdio>

#include "base/Exception.h"

namespace Veltrane::DotNet {

void RandomNumberGenerator::GetBytes(uint8_t* buffer, size_t count) {
    if (count == 0) return;
    std::FILE* device = std::fopen("/dev/urandom", "rb");
    if (device == nullptr) throw CryptographicException("The system random number generator is unavailable.");
    const size_t got = std::fread(buffer, 1, count, device);
    std::fclose(device);
    if (got < count) throw CryptographicException("The system random number generator failed.");
}

std::random_device OpenSystemRandomDevice() { return std::random_device("/dev/urandom"); }

}  // namespace Veltrane::DotNet
