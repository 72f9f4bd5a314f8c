// The 22 display properties ("_x" ... "_ymouse") by name and by index, and
// the level names, as the script objects of display objects and the
// interpreter's GetProperty/SetProperty actions use them.
#pragma once

#include <cstdint>
#include <string>

#include "avm1/Avm1Value.h"

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Avm1 {

class Avm1Context;

namespace Avm1DisplayProperties {

constexpr int32_t PropertyCount = 22;

// Found when the name is non-empty, begins with "_" and names a property
// (letters compare without case; U+0131 reads as I and U+017F as S).
bool FindIndex(const std::u16string& name, int32_t& index);
bool IsTarget(Display::DisplayObject* object);
bool IsReadOnly(int32_t index);
// Undefined for a null object and for indexes outside 0..21.
Avm1Value Get(Display::DisplayObject* object, int32_t index, Avm1Context* context);
bool GetByName(Display::DisplayObject* object, const std::u16string& name, Avm1Context* context, Avm1Value& value);
// No effect for a null object, a read-only index or an index outside 0..19.
void Set(Display::DisplayObject* object, int32_t index, const Avm1Value& value, Avm1Context* context);
bool SetByName(Display::DisplayObject* object, const std::u16string& name, const Avm1Value& value,
               Avm1Context* context);
void ConvertValue(int32_t index, const Avm1Value& value, Avm1Context* context);
bool ParseLevelName(const std::u16string& name, bool caseInsensitive, int32_t& level);
bool NamesEqual(const std::u16string& a, const std::u16string& b, bool caseInsensitive);
bool IgnoresCase(const Avm1Context* context);
std::u16string GetSlashTargetPath(Display::DisplayObject* object);

// "_root", "_parent", "_global" (SWF 6 on) and "_levelN"/"_flashN" relative
// to a display object, from SWF 5; recognised names answer even undefined.
bool ResolveSpecialName(Display::DisplayObject* object, const std::u16string& name, Avm1Context* context,
                        Avm1Value& value);

// The 16-bit conversion of a stored alpha by player version.
int16_t ToInt16ByPlayerVersion(const Avm1Context* context, double value);

}  // namespace Avm1DisplayProperties

}  // namespace Veltrane::Avm1
