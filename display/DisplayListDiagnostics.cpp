// Frame bookkeeping of the smooth-motion developer tools.
#include "display/DisplayObject.h"

namespace Veltrane::Display {

namespace DisplayListDiagnosticsDetail {
std::uint64_t framesAdvanced = 0;
}

void DisplayList::NoteFrameAdvanced() { ++DisplayListDiagnosticsDetail::framesAdvanced; }

}  // namespace Veltrane::Display
