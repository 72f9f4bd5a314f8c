#pragma once

#include "base/Color32.h"
#include "base/TwipsRect.h"
#include "display/DisplayObject.h"
#include "display/FlashTextFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Veltrane {
template <class T>
class GcWeak;
}

namespace Veltrane::Tags {
class SwfEditTextCharacter;
class SwfFontCharacter;
}  // namespace Veltrane::Tags

namespace Veltrane::Rendering {
class SwfDeviceFontProvider;
}

namespace Veltrane::Display {

class FlashTextModel;

// Style-sheet lookup of a text field: a lower-case tag name, or "." and a
// lower-case class name, to a format or null. Empty means no style sheet.
using TextStyleResolver = std::function<std::shared_ptr<FlashTextFormat>(const std::u16string&)>;

// One tag of text-field markup.
struct HtmlTag {
    std::u16string name;  // lower case
    bool isClosing = false;
    bool isSelfClosing = false;
    // Present for opening tags: pairs in source order, names as written,
    // values without their quotes and not yet decoded.
    std::optional<std::vector<std::pair<std::u16string, std::u16string>>> attributes;
};

// Dynamic and input text: fields placed from DefineEditText characters and
// fields made by scripts. Editing, layout and drawing build on this state.
class TextFieldObject : public DisplayObject {
public:
    // A hyperlink stretch of the text, found in HTML text.
    struct HtmlSpan {
        std::int32_t start = 0;
        std::int32_t end = 0;
        std::optional<std::u16string> fontName;
        std::optional<std::u16string> url;
        std::optional<std::u16string> target;
        std::int32_t color = -1;  // 0xRRGGBB, -1 none
        float size = -1;          // pixels, -1 none
        float relativeSize = 0;   // pixels added to the field size
        bool bold = false;
        bool italic = false;
        bool underline = false;
        // The run states its own bold, italic and underline.
        bool isExplicit = false;
        std::uint8_t alignment = 0;  // 0 left, 1 right, 2 center, 3 justify
        bool alignmentSet = false;
        float leading = std::numeric_limits<float>::quiet_NaN();  // twips
    };

    // A CSS style of the simple HTML conversion; made by the span styler.
    struct HtmlCssStyle {
        std::optional<std::u16string> fontFamily;
        std::int32_t color = -1;  // 0xRRGGBB, -1 unset
        float size = -1;          // pixels, -1 unset
        std::optional<bool> bold;
        std::optional<bool> italic;
        std::optional<bool> underline;
    };
    using TagAttributes = std::vector<std::pair<std::u16string, std::u16string>>;
    using SpanStyler = std::function<std::shared_ptr<const HtmlCssStyle>(const std::u16string& selector)>;

    // The font a run uses: (field, font name, bold, italic) to the font and
    // the character id it was found under.
    using RunFontResolver = std::function<std::pair<std::shared_ptr<Tags::SwfFontCharacter>, std::int32_t>(
        TextFieldObject& field, const std::u16string& fontName, bool bold, bool italic)>;

    // What the last layout measured; the values are those of a field never
    // laid out.
    struct LayoutResults {
        std::int32_t scrollV = 1;
        std::int32_t scrollState = 1;
        float textWidth = 0;
        float textHeight = 0;
        float lineHeight = 1.0f;
        std::int32_t lineCount = 1;
        std::int32_t cachedIndex = -1;
        bool metricsValid = false;
        float renderScale = 1.0f;
    };

    // Runs handed to drawing, keyed by the text and the two versions.
    struct RenderRunCache {
        std::u16string text;
        std::int32_t textVersion = 0;
        std::int32_t formatVersion = -1;
        std::vector<FlashTextRun> runs;
    };

    // The last HTML text assigned and the state it was assigned under.
    struct HtmlAssignmentCache {
        std::optional<std::u16string> html;
        bool htmlFlag = false;
        bool hadStyleSheet = false;
        bool multiline = false;
        bool condenseWhite = false;
        std::int32_t formatVersion = -1;
    };

    TextFieldObject();
    ~TextFieldObject() override;

    // A new field on the collected heap.
    static TextFieldObject* Create();

    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;
    bool IsInteractive() const override;
    TwipsRect GetLocalBounds() override;
    // Tested against the drawn box, which a grow flag mirrors.
    bool HitTestContent(bool shapeFlag, Vector2 stagePoint) override;
    // The box the field is drawn in: |bounds| (textBounds when omitted), mirrored
    // to the other side of its minimum on each axis whose grow flag is set.
    // Drawing, hit tests and selection share it so that they agree.
    TwipsRect DrawnBox(const TwipsRect& bounds) const;
    TwipsRect DrawnBox() const { return DrawnBox(textBounds); }

    // The field's default format, every field set.
    std::shared_ptr<FlashTextFormat> BuildDefaultFormat() const;
    void SetCharacter(std::shared_ptr<Tags::SwfEditTextCharacter> character);
    void InvalidateLayout();
    void SetTextBounds(const TwipsRect& bounds);
    // For the ActionScript 1/2 wrapper: the layout's validity survives.
    void SetTextBoundsKeepLayout(const TwipsRect& bounds);
    // The link address at a unit index, and its window through |target|.
    std::optional<std::u16string> GetLinkAt(std::int32_t index, std::optional<std::u16string>& target) const;
    bool HasLinks() const;

    // --- Layout: line breaking, autoSize and scroll limits ---
    void SetText(const std::u16string& newText);
    void SetLayoutDirty(bool dirty);
    void SetAutoSize(const std::u16string& value);
    static std::u16string NormalizeAutoSize(const std::u16string& value);
    // The vertical-over-horizontal scale device text is laid out for; 1 with embedded fonts.
    float GetDeviceTextScale();
    // Lays the text out when the layout is stale; autoSize results stay pending.
    void Layout();
    void ApplyAutoSize();
    void ApplyPendingBounds();
    // Reported by the device-font layout.
    void SetLayoutMetrics(std::int32_t lines, float width, float lineHeight);
    void FinishLayout(std::int32_t lines, float width, float lineHeight, float height);
    void UpdateScrollLimits();
    // The text laid out and drawn: the text, or one '*' per unit for passwords.
    std::u16string DisplayText() const;
    float GetTextWidth();
    float GetTextHeight();
    std::int32_t GetScrollV();
    std::int32_t GetScrollH();
    std::int32_t GetMaxScrollV();
    std::int32_t GetMaxScrollH();
    std::int32_t GetNumLines();
    // Raised by script geometry code while it measures bounds.
    static std::int32_t& PendingBoundsSuppression();

    // --- Scrolling ---
    void SetScrollV(std::int32_t v);
    void SetScrollH(std::int32_t h);
    std::int32_t GetBottomScrollV();
    float GetScrollPosition();

    // --- Text setting and the text model ---
    void SetPlainText(const std::u16string& newText);
    bool SetTextProperty(const std::u16string& newText, std::int32_t swfVersion);
    bool SetHtmlText(const std::u16string& htmlText, std::int32_t swfVersion);
    std::u16string GetHtmlText(std::int32_t swfVersion);
    void ReplaceText(std::int32_t begin, std::int32_t end, const std::u16string& newText, std::int32_t swfVersion);
    void ReapplyStyleSheet(std::int32_t swfVersion);
    void SetInitialText(const std::u16string& initial, bool isHtml, bool breaksAllowed);
    void SetTextAuto(const std::u16string& value, bool breaksAllowed);
    std::shared_ptr<FlashTextModel> GetTextModel(std::int32_t swfVersion);
    void SyncRunsFromModel();
    void ApplyDefaultFormat(const FlashRunFormat& format);
    void BuildRunsFromSpans(const std::vector<FlashTextRun>& spans);
    void RememberHtml(const std::u16string& htmlText, std::int32_t swfVersion);

    // --- Runs and per-character views ---
    // One RGBA colour per character of the text, or none.
    std::optional<std::vector<Color32>> GetRenderRuns();
    bool HasUnderline() const;
    std::optional<std::vector<bool>> GetUnderlineMask(const std::u16string& displayText) const;
    void SetRuns(std::optional<std::vector<std::shared_ptr<HtmlSpan>>> runs);
    bool RunsCurrent() const;
    std::optional<std::vector<float>> GetCharSizes(const std::u16string& displayText) const;
    std::optional<std::vector<float>> GetCharLeading(const std::u16string& displayText) const;
    std::optional<std::vector<std::shared_ptr<Tags::SwfFontCharacter>>> GetCharFonts(
        const std::u16string& displayText) const;
    std::uint8_t GetAlignmentAt(std::int32_t index) const;
    std::int32_t GetFontId(const Tags::SwfFontCharacter* font) const;

    // Queues the field for the per-frame text pass; once while queued.
    void RegisterLive();
    // The per-frame text pass: lays out queued fields of this thread that are
    // on a visible stage path and applies their autoSize; others wait.
    static void TickLiveFields();
    // Empties the queue: clears the queued flag of every field in it and
    // returns those still alive, in queue order.
    static std::vector<TextFieldObject*> TakeLiveFields();

    // --- State; the field list follows the order of the field record. ---
    bool growLeft = false;
    bool growUp = false;
    std::uint8_t antiAliasType = 0;  // 1 advanced, 0 normal
    std::uint8_t gridFitType = 1;    // 0 none, 1 pixel, 2 subpixel
    float thickness = 0;
    float sharpness = 0;
    std::optional<std::u16string> pendingHtml;
    bool html = false;
    bool plainTextAssigned = false;
    Color32 textColorRgba{0, 0, 0, 255};
    std::int32_t fontHeight = 240;  // twips
    std::uint8_t alignCode = 0;     // 0 left, 1 right, 2 center, 3 justify
    bool multiline = false;
    bool wordWrap = false;
    std::uint8_t editLayoutFlag = 0;
    bool password = false;
    bool selectable = true;
    bool isInput = false;
    bool alwaysShowSelection = false;
    bool border = false;
    Color32 borderColor{0, 0, 0, 255};
    bool background = false;
    Color32 backgroundColor{255, 255, 255, 255};
    std::shared_ptr<Tags::SwfFontCharacter> fontCharacter;
    std::u16string fontName = u"Times New Roman";
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool embedFonts = false;
    std::int32_t fontContextId = -1;
    std::optional<std::u16string> variable;
    std::int32_t maxChars = 0;
    std::optional<std::u16string> restrict;
    std::int32_t caretIndex = 0;
    std::int32_t textHeight = 0;   // twips, after layout
    std::int32_t leading = 0;      // twips
    std::int32_t leftMargin = 0;   // twips
    std::int32_t rightMargin = 0;  // twips
    std::int32_t indent = 0;       // twips
    float letterSpacing = 0;       // pixels
    bool kerning = false;
    std::u16string display = u"block";
    bool bullet = false;
    std::int32_t blockIndent = 0;  // twips
    std::optional<std::u16string> url;
    std::optional<std::u16string> target;
    std::optional<std::vector<std::int32_t>> tabStops;  // twips
    Rendering::SwfDeviceFontProvider* deviceFontProvider = nullptr;
    RunFontResolver fontResolver;
    std::vector<std::shared_ptr<HtmlSpan>> htmlSpans;
    SpanStyler spanStyler;
    std::int32_t formatVersion = 0;
    std::shared_ptr<FlashTextModel> model;
    bool condenseWhite = false;
    bool mouseWheelEnabled = true;
    GcObject* styleSheetObject = nullptr;
    TextStyleResolver styleSheetLookup;
    std::u16string text;
    std::int32_t textVersion = 0;
    std::shared_ptr<Tags::SwfEditTextCharacter> editTextCharacter;
    TwipsRect textBounds{0, 0, 0, 0};
    bool renderDirty = true;
    bool layoutValid = false;
    std::u16string autoSize = u"none";
    LayoutResults layoutResults;
    RenderRunCache renderRunCache;
    bool hasPendingAutoSizeBounds = false;
    TwipsRect pendingAutoSizeBounds{0, 0, 0, 0};
    bool registeredLive = false;
    std::shared_ptr<GcWeak<TextFieldObject>> weakSelf;
    HtmlAssignmentCache htmlAssignmentCache;

    // --- Layout and run state ---
    std::int32_t scrollH = 0;  // pixels
    std::int32_t maxScrollV = 1;
    std::int32_t maxScrollH = 0;
    std::int32_t widthMarker = -1;
    // Twips. The device-text draw stores the height of the text it drew, or
    // the fallback when it drew none (0 for an empty text); nothing sets the fallback yet.
    std::int32_t deviceTextExtent = 0;
    std::int32_t fallbackTextExtent = 0;
    std::vector<float> lineTops;  // pixels; one per line plus the total, empty when lines are equal
    std::vector<float> lineBottoms;
    std::optional<std::u16string> runsText;
    std::int32_t runsVersion = 0;
    // Per-character fonts, kept for one display text, text version, runs version and field font.
    struct FontCache {
        bool valid = false;
        std::u16string displayText;
        std::int32_t textVersion = 0;
        std::int32_t runsVersion = 0;
        const Tags::SwfFontCharacter* fieldFont = nullptr;
        std::optional<std::vector<std::shared_ptr<Tags::SwfFontCharacter>>> fonts;
    };
    mutable FontCache fontCache;
    mutable std::vector<std::pair<const Tags::SwfFontCharacter*, std::int32_t>> fontIds;
    // The last HTML text set and the state it was set under.
    struct LastHtmlRecord {
        bool valid = false;
        std::u16string html;
        std::int32_t textVersion = 0;
        std::int32_t runsVersion = 0;
        std::int32_t swfVersion = 0;
        bool multiline = false;
        bool condenseWhite = false;
    };
    LastHtmlRecord lastHtml;
    struct ColorCache {
        bool valid = false;
        Color32 textColor;
        std::vector<Color32> colors;
    };
    ColorCache colorCache;
    // The SWF version of the movie that defined the field; 0 unknown (counts as recent).
    std::int32_t definingSwfVersion = 0;

    // --- HTML text: static operations on plain text, runs and markup. ---

    // Markup tokenizer. Reads the construct at the '<' at |start|. False ends
    // the readable markup; on true |tag| is empty for comments, CDATA,
    // processing instructions and declarations.
    static bool ReadHtmlTag(const std::u16string& text, std::size_t start, std::size_t& next,
                            std::unique_ptr<HtmlTag>& tag);
    // The first attribute of that name (case ignored), with its character
    // references decoded.
    static std::optional<std::u16string> GetHtmlAttribute(const HtmlTag& tag, const std::u16string& name);
    static std::u16string DecodeHtmlEntities(const std::u16string& segment);
    static std::optional<std::u16string> LookupHtmlEntity(const char16_t* name, std::size_t length);

    // Attribute values.
    static void ReadFontAttributes(const HtmlTag& tag, FlashTextFormat& format, std::int32_t swfVersion);
    static void ReadTextFormatAttributes(const HtmlTag& tag, FlashTextFormat& format);
    static std::optional<double> ParseNumberAttribute(const std::u16string& value);

    // HTML text to plain text (CR between paragraphs) and runs.
    static void ParseHtmlText(const std::u16string& html, const std::shared_ptr<FlashTextFormat>& baseFormat,
                              const TextStyleResolver& styles, bool multiline, bool condenseWhite,
                              std::int32_t swfVersion, std::u16string& outText, std::vector<FlashTextRun>& outRuns);

    // Plain text and runs back to the upper-case HTML dialect.
    static std::u16string WriteHtmlText(const std::u16string& text, const std::vector<FlashTextRun>& runs);

    static std::u16string CollapseWhiteSpace(const std::u16string& segment);

    // --- Simple HTML of DefineEditText initial text and bound variables ---
    // Plain text of |html|; runs are appended to |runs| when given, and CSS
    // styles apply when |styler| is set. Never fails.
    static std::u16string ConvertSimpleHtml(const std::u16string& html, bool breaksAllowed,
                                            std::vector<std::shared_ptr<HtmlSpan>>* runs, const SpanStyler& styler);
    static std::shared_ptr<const HtmlCssStyle> ResolveCssStyle(const SpanStyler& styler, const std::u16string& name,
                                                               const std::u16string& attributeText);
    static std::shared_ptr<const HtmlCssStyle> MergeCssStyle(const std::shared_ptr<const HtmlCssStyle>& style,
                                                             const std::shared_ptr<const HtmlCssStyle>& over);
    static bool IsFormattingTag(const std::u16string& name);
    static void ApplyTagToSpan(const std::u16string& name, const std::u16string& attributeText, HtmlSpan& run);
    static TagAttributes ParseTagAttributes(const std::u16string& text);
    static void SetTagAttribute(TagAttributes& list, const std::u16string& name, const std::u16string& value);
    static std::optional<std::u16string> FindTagAttribute(const TagAttributes& list, const std::u16string& name);
    // The low 24 bits of a hexadecimal colour ("#RRGGBB", "0x..."); false when rejected.
    static bool ParseHtmlColor(const std::optional<std::u16string>& value, std::int32_t& color);
    static std::u16string NewlinesToReturns(const std::u16string& segment);
};

}  // namespace Veltrane::Display
