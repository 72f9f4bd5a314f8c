#include "display/FlashTextModel.h"

#include <algorithm>
#include <unordered_map>

namespace Veltrane::Display {

FlashTextModel::FlashTextModel() : defaultFormat(FlashTextFormat::WithDisplayBlock()) {}

void FlashTextModel::SetText(const std::u16string& newText) {
    htmlSource.reset();
    defaultFormatChanged = false;
    text = newText;
    charFormats.assign(text.size(), ResolveDefault());
}

void FlashTextModel::SetTextAndRuns(const std::u16string& newText, const std::vector<FlashTextRun>& runs) {
    htmlSource.reset();
    defaultFormatChanged = false;
    text = newText;
    charFormats.clear();
    charFormats.reserve(text.size());
    for (const FlashTextRun& run : runs) {
        // Counts past the text are cut by the normalization below; stop early
        // so a huge count cannot blow up memory.
        for (std::int32_t i = 0; i < run.count && charFormats.size() <= text.size(); ++i)
            charFormats.push_back(run.format);
    }
    NormalizeFormats();
}

void FlashTextModel::NormalizeFormats() {
    if (charFormats.size() == text.size()) return;
    if (charFormats.size() < text.size()) {
        std::shared_ptr<FlashRunFormat> filler = charFormats.empty() ? ResolveDefault() : charFormats.back();
        charFormats.resize(text.size(), filler);
        return;
    }
    charFormats.resize(text.size());
}

void FlashTextModel::UpdateText(const std::u16string& newText) {
    if (newText == text && charFormats.size() == text.size()) return;
    NormalizeFormats();
    htmlSource.reset();
    const std::size_t oldLength = text.size();
    const std::size_t newLength = newText.size();
    const std::size_t shorter = std::min(oldLength, newLength);
    std::size_t prefix = 0;
    while (prefix < shorter && text[prefix] == newText[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && text[oldLength - 1 - suffix] == newText[newLength - 1 - suffix]) ++suffix;
    std::shared_ptr<FlashRunFormat> format;
    if (prefix > 0)
        format = charFormats[prefix - 1];
    else if (oldLength - suffix < oldLength)
        format = charFormats[oldLength - suffix];
    else
        format = ResolveDefault();
    auto at = charFormats.begin() + static_cast<std::ptrdiff_t>(prefix);
    at = charFormats.erase(at, at + static_cast<std::ptrdiff_t>(oldLength - prefix - suffix));
    charFormats.insert(at, newLength - prefix - suffix, format);
    text = newText;
}

void FlashTextModel::ReplaceRange(std::int32_t begin, std::int32_t end, const std::u16string& newText) {
    htmlSource.reset();
    NormalizeFormats();
    if (end < begin) return;
    const auto length = static_cast<std::int64_t>(text.size());
    const std::int64_t b = std::clamp<std::int64_t>(begin, 0, length);
    const std::int64_t e = std::clamp<std::int64_t>(end, b, length);
    std::shared_ptr<FlashRunFormat> format =
        (b < length && e < length) ? charFormats[static_cast<std::size_t>(e)] : ResolveDefault();
    auto at = charFormats.begin() + b;
    at = charFormats.erase(at, charFormats.begin() + e);
    charFormats.insert(at, newText.size(), format);
    text.replace(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b), newText);
}

std::shared_ptr<FlashTextFormat> FlashTextModel::GetFormatOfRange(std::int32_t begin, std::int32_t end) {
    NormalizeFormats();
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t b = std::max<std::int64_t>(begin, 0);
    std::int64_t e = std::min<std::int64_t>(end, length);
    if (b >= e) return FlashTextFormat::WithDisplayBlock();
    auto result = FlashTextFormat::FromRun(*charFormats[static_cast<std::size_t>(b)]);
    for (std::int64_t i = b + 1; i < e; ++i) {
        const auto& format = charFormats[static_cast<std::size_t>(i)];
        if (format != charFormats[static_cast<std::size_t>(i - 1)])
            result = FlashTextFormat::Intersect(*result, *FlashTextFormat::FromRun(*format));
    }
    return result;
}

void FlashTextModel::SetFormatOfRange(std::int32_t begin, std::int32_t end,
                                      const std::shared_ptr<FlashTextFormat>& format) {
    NormalizeFormats();
    if (!format) return;
    htmlSource.reset();
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t b = std::max<std::int64_t>(begin, 0);
    std::int64_t e = std::min<std::int64_t>(end, length);
    // Keyed by the old object, kept alive so its address cannot be reused.
    std::unordered_map<std::shared_ptr<FlashRunFormat>, std::shared_ptr<FlashRunFormat>> replaced;
    for (std::int64_t i = b; i < e; ++i) {
        auto& slot = charFormats[static_cast<std::size_t>(i)];
        auto found = replaced.find(slot);
        if (found == replaced.end()) {
            auto copy = std::make_shared<FlashRunFormat>(*slot);
            FlashRunFormat::Apply(*copy, format.get());
            found = replaced.emplace(slot, std::move(copy)).first;
        }
        slot = found->second;
    }
}

void FlashTextModel::MergeDefaultFormat(const std::shared_ptr<FlashTextFormat>& format) {
    if (!format) return;
    defaultFormat = FlashTextFormat::Merge(format, defaultFormat);
}

std::vector<FlashTextRun> FlashTextModel::GetRuns() {
    NormalizeFormats();
    return BuildRuns(charFormats, text.size(), defaultFormat);
}

std::shared_ptr<FlashRunFormat> FlashTextModel::GetFirstFormat() {
    NormalizeFormats();
    return charFormats.empty() ? ResolveDefault() : charFormats.front();
}

std::vector<FlashTextRun> FlashTextModel::BuildRuns(const std::vector<std::shared_ptr<FlashRunFormat>>& formats,
                                                    std::size_t length,
                                                    const std::shared_ptr<FlashTextFormat>& defaultFormat) {
    std::vector<FlashTextRun> runs;
    std::shared_ptr<FlashRunFormat> fallback;
    for (std::size_t i = 0; i < length; ++i) {
        const FlashRunFormat* unitFormat = i < formats.size() ? formats[i].get() : nullptr;
        if (!runs.empty() && unitFormat && unitFormat == runs.back().format.get()) {
            ++runs.back().count;
            continue;
        }
        std::shared_ptr<FlashRunFormat> format;
        if (unitFormat) {
            format = formats[i];
        } else {
            if (!fallback) fallback = FlashRunFormat::Resolve(defaultFormat.get());
            format = fallback;
        }
        if (!runs.empty() && FlashRunFormat::Equals(runs.back().format.get(), format.get()))
            ++runs.back().count;
        else
            runs.push_back({1, std::move(format)});
    }
    if (runs.empty()) runs.push_back({0, FlashRunFormat::Resolve(defaultFormat.get())});
    return runs;
}

}  // namespace Veltrane::Display
