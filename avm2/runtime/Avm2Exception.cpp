#include "avm2/runtime/Avm2Exception.h"

#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {

Avm2Exception::Avm2Exception(const Avm2Value& value, const std::u16string& text)
    : std::runtime_error(TextEncoding::Utf16ToUtf8(text)),
      value_(value),
      pin_(value.Type >= Avm2ValueType::String ? value._reference : nullptr),
      text_(text) {}

Avm2Exception::~Avm2Exception() = default;

}  // namespace Veltrane::Avm2
