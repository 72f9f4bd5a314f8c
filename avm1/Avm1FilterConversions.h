// Value conversions the filter constructors and the filter property setters
// share: list lengths and elements, colour matrices, map points, modes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1Value.h"

namespace Veltrane::Avm1::Avm1FilterConversions {

// Arrays: their length (capped by the callers); other objects: "length"
// capped at 4096; strings: their length; anything else 0.
int64_t ScriptLength(const Avm1Value& value);
// Element i as a number (NaN for non-objects), SWF 7 conversion rules.
double ScriptElementNumber(int64_t index, const Avm1Value& value);
// Always 20 entries; missing ones NaN.
std::vector<float> ReadColorMatrix(const Avm1Value& value);
// The convolution matrix written from a value: max(n, cells) entries, with
// n capped so a script length of 2^31 allocates nothing.
std::vector<float> ReadConvolutionMatrix(const Avm1Value& value, int64_t cells);
// Own x and own y as integers (accessors read undefined); (0, 0) unless
// both exist. A script exception while converting goes to `thrown`.
void ReadMapPoint(Avm1Object* point, Avm1Context* context, int32_t& x, int32_t& y, std::optional<Avm1Value>& thrown);
Avm1DisplacementMode ParseDisplacementMode(const std::u16string& text);
std::u16string DisplacementModeName(Avm1DisplacementMode mode);
// The number of a value: booleans and numbers as stored, others by ToNumber.
double NumberOf(const Avm1Value& value, Avm1Context* context);
// Text of a value: strings as they are, others by ToString.
std::u16string TextOf(const Avm1Value& value, Avm1Context* context);
// The BitmapData object a value is or stands for, with its pixel store.
Avm1Object* BitmapObjectOf(const Avm1Value& value, std::shared_ptr<Display::SwfBitmapSurface>& surface);
extern const std::vector<float> kIdentityColorMatrix;

}  // namespace Veltrane::Avm1::Avm1FilterConversions
