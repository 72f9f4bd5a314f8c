#include "parsing/SwfReadException.h"

namespace Veltrane::Parsing {

SwfReadException::SwfReadException(const std::string& message) : Exception(message) {}
SwfReadException::SwfReadException(const char* message) : Exception(message) {}
SwfReadException::~SwfReadException() = default;
const char* SwfReadException::TypeName() const noexcept { return "SwfReadException"; }

}  // namespace Veltrane::Parsing
