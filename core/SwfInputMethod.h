// The input-method facade both script machines' IME classes use. Each
// operation is replaceable; until the runtime installs its own the defaults
// answer as a player without an input method.
#pragma once

#include <functional>
#include <string>

#include "base/MulticastEvent.h"

namespace Veltrane::Core {

struct SwfInputMethod {
    std::function<bool()> IsSupported = [] { return false; };
    std::function<bool()> GetEnabled = [] { return false; };
    std::function<void(bool)> SetEnabled = [](bool) {};
    std::function<void(const std::u16string&)> SetComposition = [](const std::u16string&) {};
    std::function<std::u16string()> Convert = [] { return std::u16string(); };
    std::function<void()> Abandon = [] {};
    std::u16string conversionMode = u"UNKNOWN";
    MulticastEvent<const std::u16string&> compositionCommitted;
};

}  // namespace Veltrane::Core
