#include "display/TextFieldObject.h"

#include "display/FlashTextModel.h"

#include "base/SwfCaseMapping.h"

namespace Veltrane::Display {

namespace HtmlReaderDetail {

bool IsMarkupSpace(char16_t unit) noexcept { return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' '; }

// The state of one read of HTML text.
class HtmlTextReader {
public:
    HtmlTextReader(const std::u16string& html, const std::shared_ptr<FlashTextFormat>& baseFormat,
                   const TextStyleResolver& styles, bool multiline, bool condenseWhite, std::int32_t swfVersion)
        : html_(html),
          styles_(styles),
          condenseWhite_(condenseWhite),
          swfVersion_(swfVersion),
          paragraphMode_(multiline || swfVersion < 7) {
        auto start = baseFormat ? std::make_shared<FlashTextFormat>(*baseFormat) : FlashTextFormat::WithDisplayBlock();
        if (swfVersion <= 7) start->align = u"left";
        startFormat_ = start;
        formats_.push_back(std::move(start));
        text_.reserve(html.size());
        units_.reserve(html.size());
    }

    void Read(std::u16string& outText, std::vector<FlashTextRun>& outRuns) {
        std::size_t pos = 0;
        const std::size_t n = html_.size();
        while (pos < n) {
            std::size_t open = html_.find(u'<', pos);
            std::size_t segmentEnd = open == std::u16string::npos ? n : open;
            if (segmentEnd > pos) AddSegment(html_.substr(pos, segmentEnd - pos));
            if (open == std::u16string::npos) break;
            std::size_t next = 0;
            std::unique_ptr<HtmlTag> tag;
            if (!TextFieldObject::ReadHtmlTag(html_, open, next, tag)) break;
            if (tag) {
                if (tag->isClosing)
                    CloseTag(tag->name);
                else
                    OpenTag(*tag);
            }
            pos = next;
        }
        if (condenseWhite_ && swfVersion_ >= 8) DropCondensedSpaces();
        outRuns = FlashTextModel::BuildRuns(units_, text_.size(), startFormat_);
        outText = std::move(text_);
    }

private:
    const std::shared_ptr<FlashTextFormat>& Top() const { return formats_.back(); }

    void AppendReturn(std::shared_ptr<FlashRunFormat> run) {
        text_.push_back(u'\r');
        units_.push_back(std::move(run));
    }

    void AddSegment(const std::u16string& segment) {
        const FlashTextFormat& top = *Top();
        if (top.display && *top.display == u"none") return;
        if (swfVersion_ <= 7) {
            bool onlySpace = true;
            for (char16_t unit : segment) {
                if (!IsMarkupSpace(unit)) {
                    onlySpace = false;
                    break;
                }
            }
            if (onlySpace) return;
        }
        std::u16string decoded = TextFieldObject::DecodeHtmlEntities(segment);
        decoded =
            condenseWhite_ ? TextFieldObject::CollapseWhiteSpace(decoded) : TextFieldObject::NewlinesToReturns(decoded);
        if (decoded.empty()) return;
        auto run = FlashRunFormat::Resolve(Top().get());
        text_.append(decoded);
        units_.insert(units_.end(), decoded.size(), run);
    }

    void ApplyStyle(std::shared_ptr<FlashTextFormat>& format, const std::u16string& selector) const {
        if (!styles_) return;
        if (auto style = styles_(selector)) format = FlashTextFormat::Merge(style, format);
    }

    void ApplyClassStyle(std::shared_ptr<FlashTextFormat>& format, const HtmlTag& tag) const {
        if (!styles_) return;
        if (auto cls = TextFieldObject::GetHtmlAttribute(tag, u"class"))
            ApplyStyle(format, u"." + Types::SwfCaseMapping::ChangeCase(cls->data(), cls->size(), false));
    }

    void OpenTag(const HtmlTag& tag) {
        const std::u16string& name = tag.name;
        auto w = std::make_shared<FlashTextFormat>(*Top());
        if (name == u"br") {
            if (paragraphMode_) AppendReturn(FlashRunFormat::Resolve(w.get()));
        } else if (name == u"sbr") {
            AppendReturn(FlashRunFormat::Resolve(w.get()));
        } else {
            if (name == u"p") {
                ApplyStyle(w, name);
                ApplyClassStyle(w, tag);
                if (auto align = TextFieldObject::GetHtmlAttribute(tag, u"align")) {
                    std::u16string word = Types::SwfCaseMapping::ChangeCase(align->data(), align->size(), false);
                    if (word == u"left" || word == u"center" || word == u"right" || word == u"justify") w->align = word;
                }
                paragraph_ = true;
            } else if (name == u"a") {
                if (auto href = TextFieldObject::GetHtmlAttribute(tag, u"href")) w->url = *href;
                if (auto target = TextFieldObject::GetHtmlAttribute(tag, u"target")) w->target = *target;
                ApplyStyle(w, name);
                ApplyClassStyle(w, tag);
            } else if (name == u"font") {
                TextFieldObject::ReadFontAttributes(tag, *w, swfVersion_);
            } else if (name == u"b") {
                w->bold = true;
            } else if (name == u"i") {
                w->italic = true;
            } else if (name == u"u") {
                w->underline = true;
            } else if (name == u"li") {
                ApplyStyle(w, name);
                if (paragraphMode_ && !text_.empty() && text_.back() != u'\r')
                    AppendReturn(FlashRunFormat::Resolve(Top().get()));
                w->bullet = true;
            } else if (name == u"textformat") {
                TextFieldObject::ReadTextFormatAttributes(tag, *w);
            } else if (name == u"span") {
                ApplyClassStyle(w, tag);
            } else {
                w->display.reset();
                ApplyStyle(w, name);
                if (w->display && (*w->display == u"block" || *w->display == u"none")) block_ = true;
            }
            tags_.push_back(name);
            formats_.push_back(std::move(w));
        }
        if (tag.isSelfClosing) CloseTag(name);
    }

    void CloseTag(const std::u16string& name) {
        if (tags_.empty() || tags_.back() != name) return;
        tags_.pop_back();
        const std::shared_ptr<FlashTextFormat>& f = Top();
        if (block_) AppendReturn(FlashRunFormat::Resolve(f.get()));
        if (name == u"li" && paragraphMode_) {
            AppendReturn(FlashRunFormat::Resolve(f.get()));
        } else {
            if (name == u"p" && paragraphMode_) {
                if (paragraph_) {
                    auto r = FlashRunFormat::Resolve(f.get());
                    r->bold = r->italic = r->underline = false;
                    r->url.clear();
                    r->target.clear();
                    auto fontRun = fontRun_ ? fontRun_ : FlashRunFormat::FromFontFields(*startFormat_);
                    r->font = fontRun->font;
                    r->size = fontRun->size;
                    r->color = fontRun->color;
                    r->letterSpacing = fontRun->letterSpacing;
                    r->kerning = fontRun->kerning;
                    AppendReturn(std::move(r));
                }
                paragraph_ = false;
            }
            if (name == u"font") fontRun_ = FlashRunFormat::FromFontFields(*f);
        }
        formats_.pop_back();
        block_ = false;
    }

    // A SPACE at the start, after a kept SPACE or after a CR goes.
    void DropCondensedSpaces() {
        std::size_t kept = 0;
        bool drop = true;
        for (std::size_t i = 0; i < text_.size(); ++i) {
            const char16_t unit = text_[i];
            if (unit == u' ' && drop) continue;
            drop = unit == u' ' || unit == u'\r';
            text_[kept] = unit;
            units_[kept] = std::move(units_[i]);
            ++kept;
        }
        text_.resize(kept);
        units_.resize(kept);
    }

    const std::u16string& html_;
    const TextStyleResolver& styles_;
    const bool condenseWhite_;
    const std::int32_t swfVersion_;
    const bool paragraphMode_;
    std::shared_ptr<FlashTextFormat> startFormat_;
    std::vector<std::shared_ptr<FlashTextFormat>> formats_;
    std::vector<std::u16string> tags_;
    bool paragraph_ = false;
    bool block_ = false;
    std::shared_ptr<FlashRunFormat> fontRun_;
    std::u16string text_;
    std::vector<std::shared_ptr<FlashRunFormat>> units_;
};

}  // namespace HtmlReaderDetail

std::u16string TextFieldObject::CollapseWhiteSpace(const std::u16string& segment) {
    std::u16string out;
    out.reserve(segment.size());
    bool inSpace = false;
    for (char16_t unit : segment) {
        if (HtmlReaderDetail::IsMarkupSpace(unit)) {
            if (!inSpace) out.push_back(u' ');
            inSpace = true;
        } else {
            out.push_back(unit);
            inSpace = false;
        }
    }
    return out;
}

std::u16string TextFieldObject::NewlinesToReturns(const std::u16string& segment) {
    std::u16string out = segment;
    for (char16_t& unit : out) {
        if (unit == u'\n') unit = u'\r';
    }
    return out;
}

void TextFieldObject::ParseHtmlText(const std::u16string& html, const std::shared_ptr<FlashTextFormat>& baseFormat,
                                    const TextStyleResolver& styles, bool multiline, bool condenseWhite,
                                    std::int32_t swfVersion, std::u16string& outText,
                                    std::vector<FlashTextRun>& outRuns) {
    HtmlReaderDetail::HtmlTextReader reader(html, baseFormat, styles, multiline, condenseWhite, swfVersion);
    reader.Read(outText, outRuns);
}

}  // namespace Veltrane::Display
