// The input method operations System.IME drives. The runtime's input method
// implements this interface beside Avm1InputMethod's composition event; a
// plain Avm1InputMethod (or none) gives the IME methods' fixed answers.
#pragma once

#include <string>

#include "avm1/Avm1HostServices.h"

namespace Veltrane::Avm1 {

class Avm1ImeMethod : public Avm1InputMethod {
public:
    virtual bool IsSupported() = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual std::u16string GetConversionMode() = 0;
    virtual void SetConversionMode(const std::u16string& mode) = 0;
    virtual void SetComposition(const std::u16string& text) = 0;
    // Commits the pending composition; its text.
    virtual std::u16string Convert() = 0;
};

}  // namespace Veltrane::Avm1
