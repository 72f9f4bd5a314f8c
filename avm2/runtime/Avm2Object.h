// Base of every ActionScript 3 object.
#pragma once

#include <string>

#include "avm2/values/Avm2Value.h"
#include "base/GcObject.h"

namespace Veltrane::Avm2 {

class Avm2Object : public GcObject {
public:
    Avm2Object() noexcept = default;
    ~Avm2Object() override;

    static Avm2Object* New();

    // The class's name; "Object" without a class.
    virtual std::u16string GetClassName() const;
    // The primitive value: "valueOf" then "toString" for the number hint,
    // the other order for the string hint; "[object Name]" as the fallback.
    virtual Avm2Value DefaultValue(bool stringHint);
    // The string hint for dates, the number hint for every other object.
    virtual Avm2Value ToPrimitive();
    virtual std::u16string ToString() const;
    // Function objects answer "function" to typeof.
    virtual bool IsFunction() const noexcept { return false; }
};

}  // namespace Veltrane::Avm2
