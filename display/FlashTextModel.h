#pragma once

#include "display/FlashTextFormat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Display {

// The characters of a text field with one shared run format per UTF-16 unit.
class FlashTextModel {
public:
    FlashTextModel();

    std::shared_ptr<FlashTextFormat> defaultFormat;
    bool defaultFormatChanged = false;
    std::vector<std::shared_ptr<FlashRunFormat>> charFormats;
    std::u16string text;
    std::optional<std::u16string> htmlSource;

    void SetText(const std::u16string& newText);
    void SetTextAndRuns(const std::u16string& newText, const std::vector<FlashTextRun>& runs);
    // Makes charFormats hold exactly one entry per unit of text.
    void NormalizeFormats();
    // Replaces the text, keeping the formats of the unchanged start and end.
    void UpdateText(const std::u16string& newText);
    void ReplaceRange(std::int32_t begin, std::int32_t end, const std::u16string& newText);
    std::shared_ptr<FlashTextFormat> GetFormatOfRange(std::int32_t begin, std::int32_t end);
    void SetFormatOfRange(std::int32_t begin, std::int32_t end, const std::shared_ptr<FlashTextFormat>& format);
    void MergeDefaultFormat(const std::shared_ptr<FlashTextFormat>& format);
    std::vector<FlashTextRun> GetRuns();
    std::shared_ptr<FlashRunFormat> GetFirstFormat();

    static std::vector<FlashTextRun> BuildRuns(const std::vector<std::shared_ptr<FlashRunFormat>>& formats,
                                               std::size_t length,
                                               const std::shared_ptr<FlashTextFormat>& defaultFormat);

private:
    std::shared_ptr<FlashRunFormat> ResolveDefault() const { return FlashRunFormat::Resolve(defaultFormat.get()); }
};

}  // namespace Veltrane::Display
