#include "avm2/runtime/Avm2Object.h"

#include "base/GcHeap.h"

namespace Veltrane::Avm2 {

Avm2Object::~Avm2Object() = default;

Avm2Object* Avm2Object::New() { return GcNew<Avm2Object>(); }

std::u16string Avm2Object::GetClassName() const { return u"Object"; }

Avm2Value Avm2Object::DefaultValue(bool) { return Avm2Value::FromString(ToString()); }

Avm2Value Avm2Object::ToPrimitive() { return DefaultValue(false); }

std::u16string Avm2Object::ToString() const { return u"[object " + GetClassName() + u"]"; }

}  // namespace Veltrane::Avm2
