#include "display/TextFieldObject.h"

#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/GcWeak.h"
#include "display/DisplayObjectContainer.h"
#include "display/FlashTextModel.h"
#include "tags/SwfTextCharacter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>

namespace Veltrane::Display {

namespace TextFieldCoreDetail {

// Fields waiting for the per-frame text pass. Never destroyed, so fields that
// die during shutdown do not touch a destroyed list.
struct LiveFieldList {
    std::mutex mutex;
    std::vector<std::shared_ptr<GcWeak<TextFieldObject>>> fields;
    // The thread that queued each entry: a runtime lays out only its own
    // thread's fields, never another worker's.
    std::vector<std::thread::id> owners;
};

LiveFieldList& LiveFields() {
    static LiveFieldList* list = new LiveFieldList();
    return *list;
}

// Twips to pixels, multiplied in single precision like the stored values.
double TwipsToPixels(std::int32_t twips) { return static_cast<double>(static_cast<float>(twips) * 0.05f); }

}  // namespace TextFieldCoreDetail

TextFieldObject::TextFieldObject() = default;

TextFieldObject::~TextFieldObject() {
    // The live list may outlive the field; its entry must read as dead.
    if (weakSelf) weakSelf->Assign(nullptr);
}

TextFieldObject* TextFieldObject::Create() { return GcNew<TextFieldObject>(); }

void TextFieldObject::Trace(GcTracer& tracer) {
    DisplayObject::Trace(tracer);
    tracer.Mark(styleSheetObject);
}

const char* TextFieldObject::GetClassName() const { return "TextFieldObject"; }

bool TextFieldObject::IsInteractive() const {
    if (selectable || HasLinks()) return true;
    return editTextCharacter == nullptr || !editTextCharacter->WasStatic;
}

TwipsRect TextFieldObject::GetLocalBounds() {
    Layout();
    if (PendingBoundsSuppression() <= 0 && hasPendingAutoSizeBounds) ApplyPendingBounds();
    if (textBounds.xMin == 0 && textBounds.xMax == 0 && textBounds.yMin == 0 && textBounds.yMax == 0 &&
        editTextCharacter && !editTextCharacter->Bounds.IsEmpty())
        return editTextCharacter->Bounds;
    return textBounds;
}

TwipsRect TextFieldObject::DrawnBox(const TwipsRect& bounds) const {
    TwipsRect box = bounds;
    // A script-made field of negative width or height keeps its absolute size
    // in the bounds and is drawn on the other side of the minimum.
    auto mirror = [](std::int32_t low, std::int32_t high) {
        const std::int64_t from = 2 * static_cast<std::int64_t>(low) - high;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(from, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    if (growLeft) {
        box.xMax = bounds.xMin;
        box.xMin = mirror(bounds.xMin, bounds.xMax);
    }
    if (growUp) {
        box.yMax = bounds.yMin;
        box.yMin = mirror(bounds.yMin, bounds.yMax);
    }
    return box;
}

bool TextFieldObject::HitTestContent(bool shapeFlag, Vector2 stagePoint) {
    if (!growLeft && !growUp) return DisplayObject::HitTestContent(shapeFlag, stagePoint);
    Vector2 local;
    if (!TryGlobalToLocal(stagePoint, local)) return false;
    const TwipsRect b = DrawnBox(GetLocalBounds());
    if (b.IsEmpty()) return false;
    return local.x >= static_cast<float>(b.xMin) && local.x <= static_cast<float>(b.xMax) &&
           local.y >= static_cast<float>(b.yMin) && local.y <= static_cast<float>(b.yMax);
}

std::shared_ptr<FlashTextFormat> TextFieldObject::BuildDefaultFormat() const {
    using TextFieldCoreDetail::TwipsToPixels;
    auto format = std::make_shared<FlashTextFormat>();
    format->font = fontName.empty() ? std::u16string(u"Times New Roman") : fontName;
    format->size = TwipsToPixels(fontHeight);
    format->color =
        (std::int32_t(textColorRgba.r) << 16) | (std::int32_t(textColorRgba.g) << 8) | std::int32_t(textColorRgba.b);
    switch (alignCode) {
    case 1: format->align = u"right"; break;
    case 2: format->align = u"center"; break;
    case 3: format->align = u"justify"; break;
    default: format->align = u"left"; break;
    }
    format->bold = bold;
    format->italic = italic;
    format->underline = underline;
    format->leftMargin = TwipsToPixels(leftMargin);
    format->rightMargin = TwipsToPixels(rightMargin);
    // The current rounding mode is to nearest, ties to even.
    format->indent = std::nearbyint(static_cast<double>(static_cast<float>(indent) * 0.05f));
    format->blockIndent = TwipsToPixels(blockIndent);
    format->kerning = false;
    format->leading = TwipsToPixels(leading);
    format->letterSpacing = std::isnan(letterSpacing) ? 0.0 : static_cast<double>(letterSpacing);
    if (tabStops) {
        auto stops = std::make_shared<std::vector<double>>();
        stops->reserve(tabStops->size());
        for (std::int32_t stop : *tabStops) stops->push_back(TwipsToPixels(stop));
        format->tabStops = std::move(stops);
    } else {
        format->tabStops = FlashTextFormat::EmptyTabStops();
    }
    format->bullet = bullet;
    format->url = url.value_or(std::u16string());
    format->target = target.value_or(std::u16string());
    format->display = u"block";
    return format;
}

void TextFieldObject::SetCharacter(std::shared_ptr<Tags::SwfEditTextCharacter> character) {
    editTextCharacter = std::move(character);
    if (editTextCharacter) autoSize = editTextCharacter->AutoSize ? u"left" : u"none";
    InvalidateLayout();
}

void TextFieldObject::InvalidateLayout() {
    renderDirty = true;
    layoutValid = false;
    layoutResults.cachedIndex = -1;
    layoutResults.metricsValid = false;
    // The per-frame text pass lays the field out and applies its autoSize.
    if (autoSize != u"none") RegisterLive();
}

void TextFieldObject::SetTextBounds(const TwipsRect& bounds) {
    if (bounds == textBounds) return;
    textBounds = bounds;
    hasPendingAutoSizeBounds = false;
    growLeft = false;
    growUp = false;
    InvalidateLayout();
}

void TextFieldObject::SetTextBoundsKeepLayout(const TwipsRect& bounds) {
    if (bounds == textBounds) return;
    const bool wasValid = layoutValid;
    SetTextBounds(bounds);
    layoutValid = wasValid;
    layoutResults.metricsValid = wasValid;
}

std::optional<std::u16string> TextFieldObject::GetLinkAt(std::int32_t index,
                                                         std::optional<std::u16string>& outTarget) const {
    outTarget.reset();
    if (index < 0 || static_cast<std::size_t>(index) >= text.size()) return std::nullopt;
    const auto unit = static_cast<std::size_t>(index);

    if (model && model->text == text && unit < model->charFormats.size()) {
        const FlashRunFormat* run = model->charFormats[unit].get();
        if (run != nullptr && !run->url.empty()) {
            outTarget = run->target;
            return run->url;
        }
    }
    for (const auto& span : htmlSpans) {
        if (span && span->start <= index && index < span->end && span->url && !span->url->empty()) {
            outTarget = span->target;
            return span->url;
        }
    }
    outTarget = target;
    if (url && !url->empty()) return url;
    return std::nullopt;
}

bool TextFieldObject::HasLinks() const {
    if (url && !url->empty()) return true;
    for (const auto& span : htmlSpans) {
        if (span && span->url && !span->url->empty()) return true;
    }
    return false;
}

void TextFieldObject::RegisterLive() {
    auto& live = TextFieldCoreDetail::LiveFields();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (registeredLive) return;
    registeredLive = true;
    if (!weakSelf) weakSelf = std::make_shared<GcWeak<TextFieldObject>>(this);
    live.fields.push_back(weakSelf);
    live.owners.push_back(std::this_thread::get_id());
}

std::vector<TextFieldObject*> TextFieldObject::TakeLiveFields() {
    auto& live = TextFieldCoreDetail::LiveFields();
    std::vector<std::shared_ptr<GcWeak<TextFieldObject>>> taken;
    std::vector<TextFieldObject*> fields;
    {
        std::lock_guard<std::mutex> lock(live.mutex);
        taken.swap(live.fields);
        live.owners.clear();
        fields.reserve(taken.size());
        for (const auto& entry : taken) {
            TextFieldObject* field = entry ? entry->Get() : nullptr;
            if (field == nullptr) continue;
            field->registeredLive = false;
            fields.push_back(field);
        }
    }
    return fields;
}

void TextFieldObject::TickLiveFields() {
    auto& live = TextFieldCoreDetail::LiveFields();
    const std::thread::id self = std::this_thread::get_id();
    std::vector<TextFieldObject*> working;
    {
        std::lock_guard<std::mutex> lock(live.mutex);
        if (live.fields.empty()) return;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < live.fields.size(); ++i) {
            if (live.owners[i] != self) {
                live.fields[kept] = std::move(live.fields[i]);
                live.owners[kept] = live.owners[i];
                ++kept;
                continue;
            }
            TextFieldObject* field = live.fields[i] ? live.fields[i]->Get() : nullptr;
            if (field == nullptr) continue;
            field->registeredLive = false;
            working.push_back(field);
        }
        live.fields.resize(kept);
        live.owners.resize(kept);
    }
    std::vector<TextFieldObject*> requeue;
    for (TextFieldObject* field : working) {
        if (!field->hasPendingAutoSizeBounds && (field->layoutValid || field->autoSize == u"none")) continue;
        bool shown = field->GetStage() != nullptr;
        for (DisplayObject* node = field; shown && node != nullptr; node = node->parent)
            if (!node->visible) shown = false;
        if (!shown) {
            requeue.push_back(field);
            continue;
        }
        field->Layout();
        field->ApplyPendingBounds();
    }
    for (TextFieldObject* field : requeue) field->RegisterLive();
}

}  // namespace Veltrane::Display
