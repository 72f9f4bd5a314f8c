#include "avm2/values/Avm2QName.h"

namespace Veltrane::Avm2 {

std::int32_t Avm2QName::GetHashCode() const noexcept {
    const std::uint32_t name = Fnv1a32(_localName.data(), _localName.size());
    return static_cast<std::int32_t>(name ^ (_namespace.Hash() * 397u));
}

}  // namespace Veltrane::Avm2
