#include "avm2/runtime/Avm2CallStackSnapshot.h"

#include <utility>

#include "base/GcHeap.h"

namespace Veltrane::Avm2 {

Avm2CallStackSnapshot::~Avm2CallStackSnapshot() = default;

Avm2CallStackSnapshot* Avm2CallStackSnapshot::New(std::vector<std::u16string> frames) {
    Avm2CallStackSnapshot* snapshot = GcNew<Avm2CallStackSnapshot>();
    snapshot->frames = std::move(frames);
    return snapshot;
}

std::u16string Avm2CallStackSnapshot::Format() const {
    std::u16string text;
    for (const std::u16string& frame : frames) text += u"\n\tat " + frame;
    return text;
}

}  // namespace Veltrane::Avm2
