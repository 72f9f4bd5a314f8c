// The script call stack as it stood when an error was made: frame texts,
// innermost first, formatted only when the stack trace is first asked for.
// (The interpreter fills it; until then only its shape and text exist.)
#pragma once

#include <string>
#include <vector>

#include "base/GcObject.h"

namespace Veltrane::Avm2 {

class Avm2CallStackSnapshot final : public GcObject {
public:
    Avm2CallStackSnapshot() = default;
    ~Avm2CallStackSnapshot() override;
    static Avm2CallStackSnapshot* New(std::vector<std::u16string> frames);

    void Trace(GcTracer&) override {}
    // One line per frame, each a line feed, a tab and "at " before it.
    std::u16string Format() const;

    std::vector<std::u16string> frames;
};

}  // namespace Veltrane::Avm2
