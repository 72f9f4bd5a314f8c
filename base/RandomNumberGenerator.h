// Cryptographic random bytes from the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace Veltrane::DotNet {

class RandomNumberGenerator {
public:
    // Fills count bytes from "/dev/urandom", opened and closed on every call.
    // Throws DotNet::CryptographicException when the device cannot be opened or
    // yields too few bytes. A count of 0 returns at once.
    static void GetBytes(uint8_t* buffer, size_t count);
};

// A standard random device on "/dev/urandom", for seeding engines. Throws the
// standard library's error when the device cannot be opened.
std::random_device OpenSystemRandomDevice();

}  // namespace Veltrane::DotNet
