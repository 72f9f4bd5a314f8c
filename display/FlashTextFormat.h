#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Display {

struct FlashRunFormat;

using TabStopList = std::shared_ptr<std::vector<double>>;

// A TextFormat value: every property may be absent. Always held through a
// shared pointer; a null tabStops means "not set".
struct FlashTextFormat {
    std::optional<std::u16string> font;
    std::optional<double> size;
    std::optional<std::int32_t> color;
    std::optional<std::u16string> align;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<double> leftMargin;
    std::optional<double> rightMargin;
    std::optional<double> indent;
    std::optional<double> blockIndent;
    std::optional<bool> kerning;
    std::optional<double> leading;
    std::optional<double> letterSpacing;
    TabStopList tabStops;
    std::optional<bool> bullet;
    std::optional<std::u16string> url;
    std::optional<std::u16string> target;
    std::optional<std::u16string> display;

    // One process-wide empty vector that every default run format points at.
    static const TabStopList& EmptyTabStops();

    // A format whose only set field is display "block".
    static std::shared_ptr<FlashTextFormat> WithDisplayBlock();

    // Fields of |first| where set there, else of |second| (the first's font
    // only when non-empty). A null second gives a copy of the first.
    static std::shared_ptr<FlashTextFormat> Merge(const std::shared_ptr<const FlashTextFormat>& first,
                                                  const std::shared_ptr<const FlashTextFormat>& second);

    // All fields set from the run format; the tab stops are shared.
    static std::shared_ptr<FlashTextFormat> FromRun(const FlashRunFormat& run);

    // The fields both formats set to equal values; NaN never survives.
    static std::shared_ptr<FlashTextFormat> Intersect(const FlashTextFormat& a, const FlashTextFormat& b);

    static bool SameTabStops(const TabStopList& a, const TabStopList& b) noexcept;
};

// The fully resolved format of a stretch of characters. Shared freely, so a
// run format already in use is never changed; operations make new ones.
struct FlashRunFormat {
    std::u16string font;
    double size = 12;
    std::int32_t color = 0;
    double letterSpacing = 0;
    bool kerning = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::u16string align = u"left";
    double leftMargin = 0;
    double rightMargin = 0;
    double indent = 0;
    double blockIndent = 0;
    double leading = 0;
    TabStopList tabStops = FlashTextFormat::EmptyTabStops();
    bool bullet = false;
    std::u16string url;
    std::u16string target;
    std::u16string display = u"block";

    // Defaults with the text format applied; display is always "block".
    static std::shared_ptr<FlashRunFormat> Resolve(const FlashTextFormat* format);
    static std::shared_ptr<FlashRunFormat> Resolve(const std::shared_ptr<FlashTextFormat>& format) {
        return Resolve(format.get());
    }

    // Copies the set fields of |format| into |run| (a run not yet shared).
    static void Apply(FlashRunFormat& run, const FlashTextFormat* format);

    // Defaults with only the font fields of |format| (font, size, color,
    // kerning, letterSpacing) copied in.
    static std::shared_ptr<FlashRunFormat> FromFontFields(const FlashTextFormat& format);

    static bool SameFont(const FlashRunFormat& a, const FlashRunFormat* b) noexcept;
    static bool Equals(const FlashRunFormat* a, const FlashRunFormat* b) noexcept;

    // 1 right, 2 center, 3 justify, 0 anything else.
    static int AlignCode(const std::u16string& align) noexcept;
};

// One element of a run list: a count of UTF-16 units and their format.
struct FlashTextRun {
    std::int32_t count = 0;
    std::shared_ptr<FlashRunFormat> format;
};

}  // namespace Veltrane::Display
