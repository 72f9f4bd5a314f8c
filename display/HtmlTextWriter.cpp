#include "display/HtmlTextWriter.h"

#include "display/TextFieldObject.h"

#include "base/NumberFormat.h"

#include <cmath>
#include <cstdio>

namespace Veltrane::Display {

namespace HtmlWriterDetail {

constexpr std::int32_t kTextFormatLevel = 0;
constexpr std::int32_t kParagraphLevel = 1;
constexpr std::int32_t kListItemLevel = 2;
constexpr std::int32_t kFontLevel = 3;
constexpr std::int32_t kLinkLevel = 4;
constexpr std::int32_t kBoldLevel = 5;
constexpr std::int32_t kItalicLevel = 6;
constexpr std::int32_t kUnderlineLevel = 7;

const char* const kClosingTexts[] = {"</TEXTFORMAT>", "</P>", "</LI>", "</FONT>", "</A>", "</B>", "</I>", "</U>"};

bool NotZero(double value) noexcept { return std::isnan(value) || value != 0; }

bool DifferentNumber(double a, double b) noexcept {
    if (std::isnan(a) || std::isnan(b)) return !(std::isnan(a) && std::isnan(b));
    return a != b;
}

bool NeedsTextFormat(const FlashRunFormat& f) noexcept {
    return NotZero(f.leftMargin) || NotZero(f.rightMargin) || NotZero(f.indent) || NotZero(f.leading) ||
           NotZero(f.blockIndent) || (f.tabStops && !f.tabStops->empty());
}

// Fixed notation from the fifteen significant digits of "%.14e".
std::string FormatFifteenDigits(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    }
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    std::string integer;
    std::string fraction;
    if (exponent < 0) {
        integer.assign(1, '0');
        fraction.assign(static_cast<std::size_t>(-exponent - 1), '0');
        fraction += digits;
    } else {
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (intDigits >= digits.size()) {
            integer = digits;
            integer.append(intDigits - digits.size(), '0');
        } else {
            integer = digits.substr(0, intDigits);
            fraction = digits.substr(intDigits);
        }
    }
    if (fraction.size() > 29) {
        const bool roundUp = fraction[29] >= '5';
        fraction.resize(29);
        if (roundUp) {
            std::string all = integer + fraction;
            std::size_t i = all.size();
            bool carry = true;
            while (carry && i > 0) {
                --i;
                if (all[i] == '9') {
                    all[i] = '0';
                } else {
                    ++all[i];
                    carry = false;
                }
            }
            if (carry) all.insert(all.begin(), '1');
            integer = all.substr(0, all.size() - 29);
            fraction = all.substr(all.size() - 29);
        }
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out = std::signbit(value) ? "-" : "";
    out += integer;
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

}  // namespace HtmlWriterDetail

HtmlTextWriter::HtmlTextWriter() : current_(std::make_shared<FlashRunFormat>()) {}

bool HtmlTextWriter::IsOpen(std::int32_t level) const {
    for (std::int32_t open : openLevels_) {
        if (open == level) return true;
    }
    return false;
}

void HtmlTextWriter::AppendAscii(const char* text) {
    for (; *text; ++text) output_.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

void HtmlTextWriter::AppendNumber(double value) { AppendAscii(FormatNumber(value).c_str()); }

void HtmlTextWriter::AppendAttribute(const char* name, const std::u16string& value) {
    output_.push_back(u' ');
    AppendAscii(name);
    AppendAscii("=\"");
    // Escaped so that a quote in a link or face name reads back intact.
    AppendEscaped(value.data(), value.size());
    output_.push_back(u'"');
}

void HtmlTextWriter::AppendNumberAttribute(const char* name, double value) {
    output_.push_back(u' ');
    AppendAscii(name);
    AppendAscii("=\"");
    AppendNumber(value);
    output_.push_back(u'"');
}

void HtmlTextWriter::BeginRun(const std::shared_ptr<FlashRunFormat>& format) {
    using namespace HtmlWriterDetail;
    const FlashRunFormat& f = *format;
    if (!current_ || f.bold != current_->bold || f.italic != current_->italic || f.underline != current_->underline)
        CloseTo(kBoldLevel);
    if (!current_ || f.url != current_->url) CloseTo(kLinkLevel);
    CloseFontsAbove(f);
    current_ = format;
    if (NeedsTextFormat(f)) OpenTag(kTextFormatLevel);
    if (!IsOpen(kParagraphLevel) && !IsOpen(kListItemLevel)) OpenTag(f.bullet ? kListItemLevel : kParagraphLevel);
    OpenFont(format);
    if (!f.url.empty()) OpenTag(kLinkLevel);
    if (f.bold) OpenTag(kBoldLevel);
    if (f.italic) OpenTag(kItalicLevel);
    if (f.underline) OpenTag(kUnderlineLevel);
}

void HtmlTextWriter::OpenTag(std::int32_t level) {
    using namespace HtmlWriterDetail;
    if (IsOpen(level)) return;
    if (!openLevels_.empty() && level < openLevels_.back()) return;
    openLevels_.push_back(level);
    const FlashRunFormat& f = *current_;
    switch (level) {
    case kTextFormatLevel:
        AppendAscii("<TEXTFORMAT");
        if (NotZero(f.leftMargin)) AppendNumberAttribute("LEFTMARGIN", f.leftMargin);
        if (NotZero(f.rightMargin)) AppendNumberAttribute("RIGHTMARGIN", f.rightMargin);
        if (NotZero(f.indent)) AppendNumberAttribute("INDENT", f.indent);
        if (NotZero(f.leading)) AppendNumberAttribute("LEADING", f.leading);
        if (NotZero(f.blockIndent)) AppendNumberAttribute("BLOCKINDENT", f.blockIndent);
        if (f.tabStops && !f.tabStops->empty()) {
            AppendAscii(" TABSTOPS=\"");
            for (std::size_t i = 0; i < f.tabStops->size(); ++i) {
                if (i > 0) output_.push_back(u',');
                AppendNumber((*f.tabStops)[i]);
            }
            output_.push_back(u'"');
        }
        break;
    case kParagraphLevel:
        AppendAscii("<P ALIGN=\"");
        AppendAscii(AlignWord(f.align));
        output_.push_back(u'"');
        break;
    case kListItemLevel: AppendAscii("<LI"); break;
    case kLinkLevel:
        AppendAscii("<A");
        AppendAttribute("HREF", f.url);
        AppendAttribute("TARGET", f.target);
        break;
    case kBoldLevel: AppendAscii("<B"); break;
    case kItalicLevel: AppendAscii("<I"); break;
    case kUnderlineLevel: AppendAscii("<U"); break;
    default: break;
    }
    output_.push_back(u'>');
}

void HtmlTextWriter::OpenFont(const std::shared_ptr<FlashRunFormat>& format) {
    using namespace HtmlWriterDetail;
    const FlashRunFormat& f = *format;
    const FlashRunFormat* outer = openFonts_.empty() ? nullptr : openFonts_.back().get();
    if (outer && FlashRunFormat::SameFont(f, outer)) return;
    CloseTo(kLinkLevel);
    AppendAscii("<FONT");
    if (!outer || f.font != outer->font) AppendAttribute("FACE", f.font);
    if (!outer || DifferentNumber(f.size, outer->size)) AppendNumberAttribute("SIZE", f.size);
    if (!outer || f.color != outer->color) {
        AppendAscii(" COLOR=\"#");
        AppendColor(f.color);
        output_.push_back(u'"');
    }
    if (!outer || DifferentNumber(f.letterSpacing, outer->letterSpacing))
        AppendNumberAttribute("LETTERSPACING", f.letterSpacing);
    if (!outer || f.kerning != outer->kerning) AppendAscii(f.kerning ? " KERNING=\"1\"" : " KERNING=\"0\"");
    output_.push_back(u'>');
    openFonts_.push_back(format);
    if (!outer) openLevels_.push_back(kFontLevel);
}

void HtmlTextWriter::CloseFontsAbove(const FlashRunFormat& format) {
    std::size_t found = openFonts_.size();
    for (std::size_t i = 0; i < openFonts_.size(); ++i) {
        if (FlashRunFormat::SameFont(format, openFonts_[i].get())) {
            found = i;
            break;
        }
    }
    if (found + 1 >= openFonts_.size()) return;
    CloseTo(HtmlWriterDetail::kLinkLevel);
    while (openFonts_.size() > found + 1) {
        AppendAscii("</FONT>");
        openFonts_.pop_back();
    }
}

void HtmlTextWriter::CloseTo(std::int32_t level) {
    using namespace HtmlWriterDetail;
    while (!openLevels_.empty() && openLevels_.back() >= level) {
        const std::int32_t top = openLevels_.back();
        openLevels_.pop_back();
        if (top == kFontLevel) {
            for (std::size_t i = 0; i < openFonts_.size(); ++i) AppendAscii(kClosingTexts[kFontLevel]);
            openFonts_.clear();
        } else {
            AppendAscii(kClosingTexts[top]);
        }
    }
}

void HtmlTextWriter::WriteRunText(const char16_t* units, std::size_t count) {
    bool endsWithBreak = false;
    if (count > 0 && (units[count - 1] == u'\r' || units[count - 1] == u'\n')) {
        --count;
        endsWithBreak = true;
    }
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        if (i < count && units[i] != u'\r' && units[i] != u'\n') continue;
        if (pieceStart > 0) {
            CloseTo(HtmlWriterDetail::kTextFormatLevel);
            auto format = current_;
            BeginRun(format);
        }
        AppendEscaped(units + pieceStart, i - pieceStart);
        pieceStart = i + 1;
    }
    if (endsWithBreak) CloseTo(HtmlWriterDetail::kTextFormatLevel);
}

void HtmlTextWriter::AppendEscaped(const char16_t* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        switch (units[i]) {
        case u'"': AppendAscii("&quot;"); break;
        case u'&': AppendAscii("&amp;"); break;
        case u'\'': AppendAscii("&apos;"); break;
        case u'<': AppendAscii("&lt;"); break;
        case u'>': AppendAscii("&gt;"); break;
        default: output_.push_back(units[i]); break;
        }
    }
}

void HtmlTextWriter::AppendColor(std::int32_t color) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06X", static_cast<unsigned>(static_cast<std::uint32_t>(color)));
    AppendAscii(buffer);
}

std::string HtmlTextWriter::FormatNumber(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    // The shortest digits that read back as d, in scientific form.
    char buffer[64];
    auto result = DotNet::FormatDouble(buffer, buffer + sizeof buffer, std::fabs(d), std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    std::string digits;
    std::size_t e = sci.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (sci[i] >= '0' && sci[i] <= '9') digits.push_back(sci[i]);
    }
    const int exponent = std::atoi(sci.c_str() + e + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int t = static_cast<int>(digits.size());
    const int r = t <= 15 ? 15 : t;
    if (exponent < -4 || exponent >= r) return HtmlWriterDetail::FormatFifteenDigits(d);
    std::string out = d < 0 ? "-" : "";
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (exponent + 1 >= t) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - t), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return out;
}

const char* HtmlTextWriter::AlignWord(const std::u16string& align) {
    if (align == u"center") return "CENTER";
    if (align == u"right") return "RIGHT";
    if (align == u"justify") return "JUSTIFY";
    return "LEFT";
}

std::u16string TextFieldObject::WriteHtmlText(const std::u16string& text, const std::vector<FlashTextRun>& runs) {
    if (text.empty()) return std::u16string();
    HtmlTextWriter writer;
    std::size_t start = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const FlashTextRun& run = runs[i];
        // A run without a format writes with the defaults.
        writer.BeginRun(run.format ? run.format : std::make_shared<FlashRunFormat>());
        std::size_t end = run.count > 0 ? start + static_cast<std::size_t>(run.count) : start;
        std::size_t stop = std::min(end, text.size());
        writer.WriteRunText(text.data() + start, stop - start);
        if (i + 1 == runs.size() || end >= text.size()) break;
        start = stop;
    }
    writer.CloseTo(0);
    return writer.TakeOutput();
}

}  // namespace Veltrane::Display
