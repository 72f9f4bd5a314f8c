#include "avm2/runtime/Avm2QNameObject.h"

#include <utility>

#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "base/GcHeap.h"

namespace Veltrane::Avm2 {

Avm2QNameObject::Avm2QNameObject(std::optional<std::u16string> uri, std::u16string localName, bool attribute)
    : Uri(std::move(uri)), LocalName(std::move(localName)), Attribute(attribute) {}

Avm2QNameObject::~Avm2QNameObject() = default;

Avm2QNameObject* Avm2QNameObject::New(Avm2Runtime* runtime, std::optional<std::u16string> uri, std::u16string localName,
                                      bool attribute) {
    Avm2QNameObject* name = GcNew<Avm2QNameObject>(std::move(uri), std::move(localName), attribute);
    if (runtime != nullptr)
        if (Avm2Class* cls = runtime->FindClass(u"QName")) {
            name->SetClass(cls);
            name->SetPrototype(cls->PrototypeObject());
        }
    return name;
}

Avm2Value Avm2QNameObject::DefaultValue(bool) {
    const std::u16string prefix = Attribute ? u"@" : u"";
    if (!Uri) return Avm2Value::FromString(prefix + u"*::" + LocalName);
    if (Uri->empty()) return Avm2Value::FromString(prefix + LocalName);
    return Avm2Value::FromString(prefix + *Uri + u"::" + LocalName);
}

}  // namespace Veltrane::Avm2
