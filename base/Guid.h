// Random version-4 GUIDs as lower-case hexadecimal text.
#pragma once

#include <string>

namespace Veltrane::DotNet {

class Guid {
public:
    // 'N' or 'n': 32 digits; any other format: the 8-4-4-4-12 grouping with "-".
    // Each thread draws from its own engine, seeded once from the system.
    static std::string NewGuidString(char format);
};

}  // namespace Veltrane::DotNet
