// The ActionScript 1/2 Error class: constructor, prototype (message, name,
// toString) and the object class new Error() makes.
#pragma once

#include <string>

#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

class Avm1Context;

namespace Avm1ErrorBuiltins {

class ErrorObject final : public Avm1Object {
public:
    static ErrorObject* Create();
    std::u16string GetClassName() const override { return u"Error"; }

    // Made by GcNew only.
    ErrorObject() = default;
};

// Error and Error.prototype on the current set's _global.
void Install(Avm1Context* context);

}  // namespace Avm1ErrorBuiltins

}  // namespace Veltrane::Avm1
