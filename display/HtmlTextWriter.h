#pragma once

#include "display/FlashTextFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane::Display {

// Writes plain text and runs as the upper-case HTML of text fields. Each
// element has a fixed level (TEXTFORMAT 0 ... U 7) and an outer level is never
// opened inside an inner one, so the output is always properly nested.
class HtmlTextWriter {
public:
    HtmlTextWriter();

    void BeginRun(const std::shared_ptr<FlashRunFormat>& format);
    void WriteRunText(const char16_t* units, std::size_t count);
    void CloseTo(std::int32_t level);
    std::u16string TakeOutput() { return std::move(output_); }

    void AppendEscaped(const char16_t* units, std::size_t count);
    void AppendColor(std::int32_t color);
    static std::string FormatNumber(double value);
    static const char* AlignWord(const std::u16string& align);

private:
    void OpenTag(std::int32_t level);
    void OpenFont(const std::shared_ptr<FlashRunFormat>& format);
    void CloseFontsAbove(const FlashRunFormat& format);
    bool IsOpen(std::int32_t level) const;
    void AppendAscii(const char* text);
    void AppendNumber(double value);
    void AppendAttribute(const char* name, const std::u16string& value);
    void AppendNumberAttribute(const char* name, double value);

    std::u16string output_;
    std::vector<std::int32_t> openLevels_;
    std::vector<std::shared_ptr<FlashRunFormat>> openFonts_;
    std::shared_ptr<FlashRunFormat> current_;
};

}  // namespace Veltrane::Display
