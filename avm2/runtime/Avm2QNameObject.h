// The script QName value (a namespace URI, or none, and a local name), as far
// as the object model hands names to script code; the XML classes complete it.
#pragma once

#include <optional>
#include <string>

#include "avm2/runtime/Avm2Object.h"

namespace Veltrane::Avm2 {

class Avm2QNameObject final : public Avm2Object {
public:
    Avm2QNameObject(std::optional<std::u16string> uri, std::u16string localName, bool attribute);
    ~Avm2QNameObject() override;
    static Avm2QNameObject* New(Avm2Runtime* runtime, std::optional<std::u16string> uri, std::u16string localName,
                                bool attribute);

    std::u16string GetClassName() const override { return u"QName"; }
    // "uri::name", or the bare name when the URI is empty; "*::name" without one.
    Avm2Value DefaultValue(bool stringHint) override;

    std::optional<std::u16string> Uri;
    std::u16string LocalName;
    bool Attribute;
};

}  // namespace Veltrane::Avm2
