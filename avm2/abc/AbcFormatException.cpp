#include "avm2/abc/AbcFormatException.h"

#include <utility>

#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {

AbcFormatException::AbcFormatException(const std::string& message) : Exception(message) {}
AbcFormatException::~AbcFormatException() = default;
const char* AbcFormatException::TypeName() const noexcept { return "AbcFormatException"; }

AbcVerifyException::AbcVerifyException(std::int32_t errorId, std::vector<std::u16string> arguments)
    : AbcFormatException(FormatMessage(errorId, arguments)), _errorId(errorId), _arguments(std::move(arguments)) {}
AbcVerifyException::~AbcVerifyException() = default;
const char* AbcVerifyException::TypeName() const noexcept { return "AbcVerifyException"; }

std::string AbcVerifyException::FormatMessage(std::int32_t errorId, const std::vector<std::u16string>& arguments) {
    std::string message = "VerifyError #" + std::to_string(errorId) + ": ";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) message += ", ";
        message += TextEncoding::Utf16ToUtf8(arguments[i]);
    }
    return message;
}

}  // namespace Veltrane::Avm2
