#include "display/FlashTextFormat.h"

#include <cmath>

namespace Veltrane::Display {

namespace TextFormatDetail {

// Equal when neither is less or greater than the other, or both are NaN.
bool SameDouble(double a, double b) noexcept {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b;
}

template <typename T>
void IntersectField(std::optional<T>& out, const std::optional<T>& a, const std::optional<T>& b) {
    if (a && b && *a == *b) out = a;
}

void IntersectDouble(std::optional<double>& out, const std::optional<double>& a, const std::optional<double>& b) {
    // NaN compares unequal to itself, so it never survives.
    if (a && b && *a == *b) out = a;
}

}  // namespace TextFormatDetail

const TabStopList& FlashTextFormat::EmptyTabStops() {
    static const TabStopList empty = std::make_shared<std::vector<double>>();
    return empty;
}

std::shared_ptr<FlashTextFormat> FlashTextFormat::WithDisplayBlock() {
    auto format = std::make_shared<FlashTextFormat>();
    format->display = u"block";
    return format;
}

std::shared_ptr<FlashTextFormat> FlashTextFormat::Merge(const std::shared_ptr<const FlashTextFormat>& first,
                                                        const std::shared_ptr<const FlashTextFormat>& second) {
    if (!first) return second ? std::make_shared<FlashTextFormat>(*second) : std::make_shared<FlashTextFormat>();
    auto result = std::make_shared<FlashTextFormat>(*first);
    if (!second) return result;
    const FlashTextFormat& b = *second;
    FlashTextFormat& r = *result;
    if (!first->font || first->font->empty()) r.font = b.font;
    if (!r.tabStops) r.tabStops = b.tabStops;
    auto take = [](auto& field, const auto& other) {
        if (!field) field = other;
    };
    take(r.size, b.size);
    take(r.color, b.color);
    take(r.align, b.align);
    take(r.bold, b.bold);
    take(r.italic, b.italic);
    take(r.underline, b.underline);
    take(r.leftMargin, b.leftMargin);
    take(r.rightMargin, b.rightMargin);
    take(r.indent, b.indent);
    take(r.blockIndent, b.blockIndent);
    take(r.kerning, b.kerning);
    take(r.leading, b.leading);
    take(r.letterSpacing, b.letterSpacing);
    take(r.bullet, b.bullet);
    take(r.url, b.url);
    take(r.target, b.target);
    take(r.display, b.display);
    return result;
}

std::shared_ptr<FlashTextFormat> FlashTextFormat::FromRun(const FlashRunFormat& run) {
    auto f = std::make_shared<FlashTextFormat>();
    f->font = run.font;
    f->size = run.size;
    f->color = run.color;
    f->align = run.align;
    f->bold = run.bold;
    f->italic = run.italic;
    f->underline = run.underline;
    f->leftMargin = run.leftMargin;
    f->rightMargin = run.rightMargin;
    f->indent = run.indent;
    f->blockIndent = run.blockIndent;
    f->kerning = run.kerning;
    f->leading = run.leading;
    f->letterSpacing = run.letterSpacing;
    f->tabStops = run.tabStops;
    f->bullet = run.bullet;
    f->url = run.url;
    f->target = run.target;
    f->display = run.display;
    return f;
}

std::shared_ptr<FlashTextFormat> FlashTextFormat::Intersect(const FlashTextFormat& a, const FlashTextFormat& b) {
    using namespace TextFormatDetail;
    auto f = std::make_shared<FlashTextFormat>();
    IntersectField(f->font, a.font, b.font);
    IntersectDouble(f->size, a.size, b.size);
    IntersectField(f->color, a.color, b.color);
    IntersectField(f->align, a.align, b.align);
    IntersectField(f->bold, a.bold, b.bold);
    IntersectField(f->italic, a.italic, b.italic);
    IntersectField(f->underline, a.underline, b.underline);
    IntersectDouble(f->leftMargin, a.leftMargin, b.leftMargin);
    IntersectDouble(f->rightMargin, a.rightMargin, b.rightMargin);
    IntersectDouble(f->indent, a.indent, b.indent);
    IntersectDouble(f->blockIndent, a.blockIndent, b.blockIndent);
    IntersectField(f->kerning, a.kerning, b.kerning);
    IntersectDouble(f->leading, a.leading, b.leading);
    IntersectDouble(f->letterSpacing, a.letterSpacing, b.letterSpacing);
    if (SameTabStops(a.tabStops, b.tabStops)) f->tabStops = a.tabStops;
    IntersectField(f->bullet, a.bullet, b.bullet);
    IntersectField(f->url, a.url, b.url);
    IntersectField(f->target, a.target, b.target);
    IntersectField(f->display, a.display, b.display);
    return f;
}

bool FlashTextFormat::SameTabStops(const TabStopList& a, const TabStopList& b) noexcept {
    if (a == b) return true;
    if (!a || !b || a->size() != b->size()) return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
        if (!TextFormatDetail::SameDouble((*a)[i], (*b)[i])) return false;
    }
    return true;
}

std::shared_ptr<FlashRunFormat> FlashRunFormat::Resolve(const FlashTextFormat* format) {
    auto run = std::make_shared<FlashRunFormat>();
    Apply(*run, format);
    run->display = u"block";
    return run;
}

void FlashRunFormat::Apply(FlashRunFormat& run, const FlashTextFormat* format) {
    if (!format) return;
    const FlashTextFormat& f = *format;
    if (f.font && !f.font->empty()) run.font = *f.font;
    if (f.size) run.size = *f.size;
    if (f.color) run.color = *f.color & 0xFFFFFF;
    if (f.align) run.align = *f.align;
    if (f.bold) run.bold = *f.bold;
    if (f.italic) run.italic = *f.italic;
    if (f.underline) run.underline = *f.underline;
    if (f.leftMargin) run.leftMargin = *f.leftMargin;
    if (f.rightMargin) run.rightMargin = *f.rightMargin;
    if (f.indent) run.indent = *f.indent;
    if (f.blockIndent) run.blockIndent = *f.blockIndent;
    if (f.kerning) run.kerning = *f.kerning;
    if (f.leading) run.leading = *f.leading;
    if (f.letterSpacing) run.letterSpacing = *f.letterSpacing;
    if (f.tabStops) run.tabStops = f.tabStops;
    if (f.bullet) run.bullet = *f.bullet;
    if (f.url) run.url = *f.url;
    if (f.target) run.target = *f.target;
    if (f.display) run.display = *f.display;
}

std::shared_ptr<FlashRunFormat> FlashRunFormat::FromFontFields(const FlashTextFormat& format) {
    auto run = std::make_shared<FlashRunFormat>();
    if (format.font && !format.font->empty()) run->font = *format.font;
    if (format.size) run->size = *format.size;
    if (format.color) run->color = *format.color & 0xFFFFFF;
    if (format.kerning) run->kerning = *format.kerning;
    if (format.letterSpacing) run->letterSpacing = *format.letterSpacing;
    return run;
}

bool FlashRunFormat::SameFont(const FlashRunFormat& a, const FlashRunFormat* b) noexcept {
    using TextFormatDetail::SameDouble;
    if (!b) return false;
    return a.font == b->font && SameDouble(a.size, b->size) && a.color == b->color &&
           SameDouble(a.letterSpacing, b->letterSpacing) && a.kerning == b->kerning;
}

bool FlashRunFormat::Equals(const FlashRunFormat* a, const FlashRunFormat* b) noexcept {
    using TextFormatDetail::SameDouble;
    if (a == b) return true;
    if (!a || !b) return false;
    return a->font == b->font && SameDouble(a->size, b->size) && a->color == b->color &&
           SameDouble(a->letterSpacing, b->letterSpacing) && a->kerning == b->kerning && a->bold == b->bold &&
           a->italic == b->italic && a->underline == b->underline && a->align == b->align &&
           SameDouble(a->leftMargin, b->leftMargin) && SameDouble(a->rightMargin, b->rightMargin) &&
           SameDouble(a->indent, b->indent) && SameDouble(a->blockIndent, b->blockIndent) &&
           SameDouble(a->leading, b->leading) && FlashTextFormat::SameTabStops(a->tabStops, b->tabStops) &&
           a->bullet == b->bullet && a->url == b->url && a->target == b->target && a->display == b->display;
}

int FlashRunFormat::AlignCode(const std::u16string& align) noexcept {
    if (align == u"right") return 1;
    if (align == u"center") return 2;
    if (align == u"justify") return 3;
    return 0;
}

}  // namespace Veltrane::Display
