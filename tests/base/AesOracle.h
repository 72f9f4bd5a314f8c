// The former portable AES block cipher, as a reference for the tests.
#pragma once

#include <cstdint>

#include "base/AesKeySchedule.h"

namespace Veltrane::CryptoTests::AesOracle {

// The tables must be built (any library AES call builds them).
void EncryptBlock(const DotNet::AesKeySchedule& schedule, const uint8_t* input, uint8_t* output);
void DecryptBlock(const DotNet::AesKeySchedule& schedule, const uint8_t* input, uint8_t* output);

}  // namespace Veltrane::CryptoTests::AesOracle
