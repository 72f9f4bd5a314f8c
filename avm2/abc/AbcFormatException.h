// The ABC reader's two failures: a malformed block, and a block whose
// method bodies break the machine's rules (a numbered VerifyError).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Exception.h"

namespace Veltrane::Avm2 {

class AbcFormatException : public Exception {
public:
    explicit AbcFormatException(const std::string& message);
    ~AbcFormatException() override;
    const char* TypeName() const noexcept override;
};

class AbcVerifyException : public AbcFormatException {
public:
    AbcVerifyException(std::int32_t errorId, std::vector<std::u16string> arguments);
    ~AbcVerifyException() override;
    const char* TypeName() const noexcept override;

    // "VerifyError #<id>: " then the arguments joined by ", ".
    static std::string FormatMessage(std::int32_t errorId, const std::vector<std::u16string>& arguments);

    std::int32_t _errorId;
    std::vector<std::u16string> _arguments;
};

}  // namespace Veltrane::Avm2
