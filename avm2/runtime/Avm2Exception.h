// A script error on its way through native code: the thrown value (kept
// alive by a pin while the exception exists, since no frame roots it) and
// its text.
#pragma once

#include <stdexcept>
#include <string>

#include "avm2/values/Avm2Value.h"
#include "base/GcObject.h"
#include "base/GcRoot.h"

namespace Veltrane::Avm2 {

class Avm2Exception : public std::runtime_error {
public:
    Avm2Exception(const Avm2Value& value, const std::u16string& text);
    ~Avm2Exception() override;

    const Avm2Value& Value() const noexcept { return value_; }
    const std::u16string& Text() const noexcept { return text_; }

private:
    Avm2Value value_;
    GcRoot<GcObject> pin_;
    std::u16string text_;
};

}  // namespace Veltrane::Avm2
