// Device-font text: character measuring shared by every runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace Veltrane::Rendering {

class SwfOpenTypeFont;

class SwfDeviceFontProvider {
public:
    // Advance in whole pixels of character c followed by next (<= 0 for none)
    // in the device font of that name and style at size pixels; NaN when size
    // is not above 0 or no usable font is found. Any thread: the fonts live in
    // process-wide tables behind one recursive lock.
    static float MeasureCharAdvance(std::u16string_view name, bool bold, bool italic, std::uint32_t c,
                                    std::int32_t next, float size);
    static std::shared_ptr<SwfOpenTypeFont> GetMeasuringFont(std::u16string_view name, bool bold, bool italic);
    static std::shared_ptr<SwfOpenTypeFont> LoadMeasuringFont(std::u16string_view name, bool bold, bool italic);

    // Twips cut toward zero, then whole pixels rounded half away from zero.
    static float AdvanceToPixels(float size, std::int32_t unitsPerEm, std::int32_t advance);
};

}  // namespace Veltrane::Rendering
