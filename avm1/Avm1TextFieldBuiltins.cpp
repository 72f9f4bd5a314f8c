#include "avm1/Avm1TextFieldBuiltins.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <typeinfo>
#include <unordered_set>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "base/HashSet.h"
#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"
#include "display/DisplayObjectContainer.h"
#include "display/FlashTextModel.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tags/SwfTextCharacter.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Avm1 {

namespace Avm1TextFieldBuiltinsDetail {

using Field = Display::TextFieldObject;
using Getter = Avm1TextFieldBuiltins::FieldGetter;
using Setter = Avm1TextFieldBuiltins::FieldSetter;

// Attached to the prototype at once; every other property waits for the
// first text field.
bool IsEager(const std::u16string& name) {
    return name == u"filters" || name == u"sharpness" || name == u"thickness" || name == u"antiAliasType" ||
           name == u"gridFitType";
}

const std::vector<std::u16string>& MemberOrder() {
    static const std::vector<std::u16string> order = {u"gridFitType",
                                                      u"antiAliasType",
                                                      u"thickness",
                                                      u"sharpness",
                                                      u"filters",
                                                      u"scroll",
                                                      u"maxscroll",
                                                      u"borderColor",
                                                      u"backgroundColor",
                                                      u"textColor",
                                                      u"tabIndex",
                                                      u"autoSize",
                                                      u"text",
                                                      u"type",
                                                      u"htmlText",
                                                      u"variable",
                                                      u"hscroll",
                                                      u"maxhscroll",
                                                      u"maxChars",
                                                      u"embedFonts",
                                                      u"html",
                                                      u"border",
                                                      u"background",
                                                      u"wordWrap",
                                                      u"password",
                                                      u"multiline",
                                                      u"selectable",
                                                      u"length",
                                                      u"bottomScroll",
                                                      u"textWidth",
                                                      u"textHeight",
                                                      u"restrict",
                                                      u"condenseWhite",
                                                      u"mouseWheelEnabled",
                                                      u"styleSheet"};
    return order;
}

int32_t Version(Avm1Context* context) { return context != nullptr ? context->RunningSwfVersion() : 7; }

std::u16string StringRule(const Avm1Value& value, Avm1Context* context) {
    if (value.IsString()) return Avm1Value::AsString(value);
    return Avm1Value::ToString(value, context);
}

bool BooleanRule(const Avm1Value& value, Avm1Context* context) { return Avm1Builtins::Truth(value, context); }

int32_t IntegerRule(const Avm1Value& value, Avm1Context* context) { return Avm1Value::ToInt32(value, context); }

double NumberRule(const Avm1Value& value, Avm1Context* context) {
    if (value.IsNumber() || value.Type == Avm1ValueType::Boolean) return value._number;
    return Avm1Value::ToNumber(value, context);
}

const Avm1Value& Argument(const std::vector<Avm1Value>& arguments, std::size_t index) {
    static const Avm1Value undefined;
    return index < arguments.size() ? arguments[index] : undefined;
}

void RefreshFont(Avm1Context* context, Field* field) {
    if (context != nullptr && context->refreshTextFieldFont) context->refreshTextFieldFont(field);
}

void PushVariable(Avm1Context* context, Field* field) {
    if (context != nullptr && context->pushTextFieldVariable) context->pushTextFieldVariable(field);
}

// Brings the field's layout up to date before a metric is read.
void MeasurePrologue(Avm1Context* context, Field* field) {
    if (context != nullptr && context->deviceTextBounds && !field->embedFonts && !field->layoutValid) {
        context->deviceTextBounds(field);
    }
    field->ApplyAutoSize();
}

// Twenty-times rounding, ties to even, then truncation: 10.96 gives 10.
double PixelRound(float value) {
    const double twips = std::nearbyint(static_cast<double>(value) * 20.0);
    return std::trunc(twips / 20.0);
}

int32_t PackColor(const Types::Color32& color) { return (color.r << 16) | (color.g << 8) | color.b; }

Types::Color32 UnpackColor(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    return Types::Color32{static_cast<uint8_t>((bits >> 16) & 0xFF), static_cast<uint8_t>((bits >> 8) & 0xFF),
                          static_cast<uint8_t>(bits & 0xFF), 255};
}

Avm1Value Text(std::u16string text) { return Avm1Value::FromString(std::move(text)); }

bool IsMovieOrWrapper(Avm1Object* object) {
    return object != nullptr && (object->isDisplayWrapper != 0 || object->IsDisplayObjectWrapper());
}

// ASCII letters case-folded, other units through the player's mapping.
bool EqualsIgnoreCase(const std::u16string& text, const char16_t* wanted) {
    std::size_t i = 0;
    for (; wanted[i] != 0; ++i) {
        if (i >= text.size()) return false;
        const char16_t a = Types::SwfCaseMapping::UpperCaseUnit(text[i]);
        const char16_t b = Types::SwfCaseMapping::UpperCaseUnit(wanted[i]);
        if (a != b) return false;
    }
    return i == text.size();
}

Avm1Value FormatObject(Avm1Context* context, const std::shared_ptr<Display::FlashTextFormat>& format) {
    if (!format || !Avm1TextFieldBuiltins::fromFormat) return Avm1Value::Null();
    Avm1Object* object = Avm1TextFieldBuiltins::fromFormat(context, format);
    return object != nullptr ? Avm1Value::Object(object) : Avm1Value::Null();
}

std::shared_ptr<Display::FlashTextFormat> FormatOf(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (object == nullptr || !Avm1TextFieldBuiltins::toFormat) return nullptr;
    return Avm1TextFieldBuiltins::toFormat(object);
}

int32_t TextLength(const std::u16string& text) {
    return static_cast<int32_t>(std::min<std::size_t>(text.size(), 2147483647));
}

// --- Properties ---

struct PropertyRow {
    const char16_t* name;
    Getter getter;
    Setter setter;
    int32_t minVersion;
};

Setter BoolSetter(bool Field::*member, bool relayout) {
    return [member, relayout](Field* field, const Avm1Value& value, Avm1Context* context) {
        field->*member = BooleanRule(value, context);
        if (relayout) field->SetLayoutDirty(true);
    };
}

Getter BoolGetter(bool Field::*member) {
    return [member](Field* field) { return Avm1Value::Boolean(field->*member); };
}

std::vector<PropertyRow> PropertyRows(Avm1Context* context) {
    std::vector<PropertyRow> rows;
    rows.push_back({u"text", [](Field* field) { return Text(field->text); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        const std::u16string text = StringRule(value, ctx);
                        if (field->styleSheetLookup) {
                            field->SetHtmlText(text, Version(ctx));
                        } else {
                            field->SetTextProperty(text, Version(ctx));
                        }
                        RefreshFont(ctx, field);
                        PushVariable(ctx, field);
                    },
                    0});
    rows.push_back({u"html", BoolGetter(&Field::html),
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        field->html = BooleanRule(value, ctx);
                        if (field->html) field->plainTextAssigned = false;
                    },
                    0});
    rows.push_back({u"htmlText", [context](Field* field) { return Text(field->GetHtmlText(Version(context))); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        field->SetHtmlText(StringRule(value, ctx), Version(ctx));
                        RefreshFont(ctx, field);
                    },
                    0});
    rows.push_back({u"condenseWhite", BoolGetter(&Field::condenseWhite), BoolSetter(&Field::condenseWhite, false), 0});
    rows.push_back(
        {u"variable", [](Field* field) { return field->variable ? Text(*field->variable) : Avm1Value::Null(); },
         [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
             std::optional<std::u16string> name;
             if (!value.IsUndefined() && !value.IsNull()) name = StringRule(value, ctx);
             if (ctx != nullptr && ctx->bindTextFieldVariable) {
                 ctx->bindTextFieldVariable(field, name);
                 return;
             }
             field->pendingHtml.reset();
             field->SetText(field->editTextCharacter ? field->editTextCharacter->InitialText : std::u16string());
             field->variable = name;
         },
         0});
    rows.push_back({u"textColor",
                    [context](Field* field) {
                        std::shared_ptr<Display::FlashTextModel> model = field->GetTextModel(Version(context));
                        if (!model || !model->defaultFormat || !model->defaultFormat->color) return Avm1Value();
                        return Avm1Value::Number(static_cast<uint32_t>(*model->defaultFormat->color) & 0xFFFFFF);
                    },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        auto format = std::make_shared<Display::FlashTextFormat>();
                        format->color = IntegerRule(value, ctx) & 0xFFFFFF;
                        std::shared_ptr<Display::FlashTextModel> model = field->GetTextModel(Version(ctx));
                        if (!model) return;
                        model->SetFormatOfRange(0, TextLength(model->text), format);
                        model->MergeDefaultFormat(format);
                        field->SyncRunsFromModel();
                    },
                    0});
    rows.push_back({u"selectable", BoolGetter(&Field::selectable), BoolSetter(&Field::selectable, false), 0});
    rows.push_back({u"multiline", BoolGetter(&Field::multiline), BoolSetter(&Field::multiline, true), 0});
    rows.push_back({u"wordWrap", BoolGetter(&Field::wordWrap), BoolSetter(&Field::wordWrap, true), 0});
    rows.push_back({u"password", BoolGetter(&Field::password), BoolSetter(&Field::password, true), 0});
    rows.push_back({u"embedFonts", BoolGetter(&Field::embedFonts),
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        field->embedFonts = BooleanRule(value, ctx);
                        RefreshFont(ctx, field);
                        field->SetLayoutDirty(true);
                    },
                    0});
    rows.push_back({u"border", BoolGetter(&Field::border), BoolSetter(&Field::border, false), 0});
    rows.push_back({u"background", BoolGetter(&Field::background), BoolSetter(&Field::background, false), 0});
    rows.push_back({u"borderColor", [](Field* field) { return Avm1Value::Number(PackColor(field->borderColor)); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        field->borderColor = UnpackColor(IntegerRule(value, ctx));
                    },
                    0});
    rows.push_back({u"backgroundColor",
                    [](Field* field) { return Avm1Value::Number(PackColor(field->backgroundColor)); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        field->backgroundColor = UnpackColor(IntegerRule(value, ctx));
                    },
                    0});
    rows.push_back(
        {u"maxChars",
         [](Field* field) { return field->maxChars == 0 ? Avm1Value::Null() : Avm1Value::Number(field->maxChars); },
         [](Field* field, const Avm1Value& value, Avm1Context* ctx) { field->maxChars = IntegerRule(value, ctx); }, 0});
    rows.push_back({u"restrict",
                    [](Field* field) { return field->restrict ? Text(*field->restrict) : Avm1Value::Null(); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        if (value.IsUndefined() || value.IsNull()) {
                            field->restrict.reset();
                            return;
                        }
                        std::u16string text = StringRule(value, ctx);
                        const int32_t player = ctx != nullptr ? ctx->playerVersion : 32;
                        if (text.empty() && player > 17) {
                            field->restrict.reset();
                        } else {
                            field->restrict = std::move(text);
                        }
                    },
                    0});
    rows.push_back({u"type", [](Field* field) { return Avm1Value::FromText(field->isInput ? u"input" : u"dynamic"); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        const std::u16string text = StringRule(value, ctx);
                        bool input = false;
                        if (EqualsIgnoreCase(text, u"input")) {
                            input = true;
                        } else if (!EqualsIgnoreCase(text, u"dynamic")) {
                            return;
                        }
                        if (field->isInput == input) return;
                        field->isInput = input;
                        field->InvalidateLayout();
                    },
                    0});
    rows.push_back({u"length", [](Field* field) { return Avm1Value::Number(TextLength(field->text)); }, nullptr, 0});
    rows.push_back({u"textWidth",
                    [context](Field* field) {
                        if (field->text.empty()) return Avm1Value::Number(0);
                        MeasurePrologue(context, field);
                        return Avm1Value::Number(PixelRound(field->GetTextWidth()));
                    },
                    nullptr, 0});
    rows.push_back({u"textHeight",
                    [context](Field* field) {
                        MeasurePrologue(context, field);
                        const float height =
                            std::max(field->GetTextHeight(), static_cast<float>(field->fontHeight) * 0.05f);
                        return Avm1Value::Number(PixelRound(height));
                    },
                    nullptr, 0});
    rows.push_back({u"scroll",
                    [context](Field* field) {
                        MeasurePrologue(context, field);
                        return Avm1Value::Number(field->GetScrollV());
                    },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        MeasurePrologue(ctx, field);
                        field->SetScrollV(std::max(IntegerRule(value, ctx), 1));
                        MeasurePrologue(ctx, field);
                    },
                    0});
    rows.push_back({u"maxscroll",
                    [context](Field* field) {
                        MeasurePrologue(context, field);
                        return Avm1Value::Number(field->GetMaxScrollV());
                    },
                    nullptr, 0});
    rows.push_back({u"autoSize", [](Field* field) { return Text(field->autoSize); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        std::u16string text;
                        if (value.Type == Avm1ValueType::Boolean) {
                            text = value._number != 0 ? u"left" : u"none";
                        } else {
                            text = StringRule(value, ctx);
                        }
                        field->SetAutoSize(text);
                    },
                    0});
    rows.push_back({u"hscroll",
                    [context](Field* field) {
                        MeasurePrologue(context, field);
                        return Avm1Value::Number(field->GetScrollH());
                    },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        MeasurePrologue(ctx, field);
                        field->SetScrollH(IntegerRule(value, ctx));
                        MeasurePrologue(ctx, field);
                    },
                    0});
    rows.push_back({u"maxhscroll",
                    [context](Field* field) {
                        MeasurePrologue(context, field);
                        return Avm1Value::Number(field->GetMaxScrollH());
                    },
                    nullptr, 0});
    rows.push_back({u"bottomScroll",
                    [context](Field* field) {
                        MeasurePrologue(context, field);
                        return Avm1Value::Number(field->GetBottomScrollV());
                    },
                    nullptr, 0});
    rows.push_back(
        {u"antiAliasType",
         [](Field* field) { return Avm1Value::FromText(field->antiAliasType == 1 ? u"advanced" : u"normal"); },
         [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
             const std::u16string text = StringRule(value, ctx);
             if (text == u"normal") field->antiAliasType = 0;
             if (text == u"advanced") field->antiAliasType = 1;
         },
         8});
    rows.push_back({u"gridFitType",
                    [](Field* field) {
                        return Avm1Value::FromText(field->gridFitType == 0   ? u"none"
                                                   : field->gridFitType == 2 ? u"subpixel"
                                                                             : u"pixel");
                    },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        const std::u16string text = StringRule(value, ctx);
                        if (text == u"none") field->gridFitType = 0;
                        if (text == u"pixel") field->gridFitType = 1;
                        if (text == u"subpixel") field->gridFitType = 2;
                    },
                    8});
    rows.push_back({u"thickness", [](Field* field) { return Avm1Value::Number(field->thickness); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        field->thickness = static_cast<float>(NumberRule(value, ctx));
                    },
                    8});
    rows.push_back({u"sharpness", [](Field* field) { return Avm1Value::Number(field->sharpness); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        field->sharpness = static_cast<float>(NumberRule(value, ctx));
                    },
                    8});
    return rows;
}

std::vector<PropertyRow> LateRows(Avm1Context* context) {
    std::vector<PropertyRow> rows;
    rows.push_back({u"tabIndex",
                    [](Field* field) { return field->tabIndex ? Avm1Value::Number(*field->tabIndex) : Avm1Value(); },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        if (value.IsUndefined() || value.IsNull()) {
                            field->tabIndex.reset();
                        } else {
                            field->tabIndex = IntegerRule(value, ctx);
                        }
                    },
                    0});
    rows.push_back({u"filters",
                    [context](Field* field) {
                        if (!Avm1TextFieldBuiltins::filtersToArray) return Avm1Value();
                        return Avm1TextFieldBuiltins::filtersToArray(context, field->filters);
                    },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        if (!Avm1TextFieldBuiltins::arrayToFilters) return;
                        field->filters = Avm1TextFieldBuiltins::arrayToFilters(value.AsObject(), ctx);
                        field->cacheAsBitmap = 0;
                    },
                    8});
    rows.push_back(
        {u"mouseWheelEnabled", BoolGetter(&Field::mouseWheelEnabled), BoolSetter(&Field::mouseWheelEnabled, false), 0});
    rows.push_back({u"styleSheet",
                    [](Field* field) {
                        auto* sheet = static_cast<Avm1Object*>(field->styleSheetObject);
                        return sheet != nullptr ? Avm1Value::Object(sheet) : Avm1Value();
                    },
                    [](Field* field, const Avm1Value& value, Avm1Context* ctx) {
                        Avm1Object* sheet = value.AsObject();
                        if (IsMovieOrWrapper(sheet)) sheet = nullptr;
                        field->styleSheetObject = sheet;
                        field->styleSheetLookup = nullptr;
                        if (sheet != nullptr && Avm1TextFieldBuiltins::stylesOf) {
                            field->styleSheetLookup = Avm1TextFieldBuiltins::stylesOf(sheet);
                        }
                        field->ReapplyStyleSheet(Version(ctx));
                    },
                    0});
    return rows;
}

// --- Methods ---

int64_t ScriptDepth(int32_t depth) { return static_cast<int64_t>(depth) - 16384; }

bool IsRemovableByScript(Display::DisplayObject* object, int32_t version) {
    if (object == nullptr || object->parent == nullptr) return false;
    const int64_t depth = ScriptDepth(object->depth);
    return depth >= 0 && depth < (version < 7 ? 1048576 : 2130690032);
}

// begin/end of replaceText: negative gives none, NaN 0, capped at int32.
bool ReplaceBound(const Avm1Value& value, Avm1Context* context, int32_t& bound) {
    const double number = NumberRule(value, context);
    if (number < 0) return false;
    if (std::isnan(number)) {
        bound = 0;
    } else {
        bound = static_cast<int32_t>(std::min(std::trunc(number), 2147483647.0));
    }
    return true;
}

Avm1Value GetDepth(Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
    Field* field = Avm1TextFieldBuiltins::FieldOf(self);
    if (field == nullptr) return Avm1Value();
    return Avm1Value::Number(static_cast<double>(ScriptDepth(field->depth)));
}

Avm1Value RemoveTextField(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>&) {
    Field* field = Avm1TextFieldBuiltins::FieldOf(self);
    if (field != nullptr && IsRemovableByScript(field, Version(context))) field->parent->RemoveChild(field);
    return Avm1Value();
}

Avm1Value ReplaceText(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Field* field = Avm1TextFieldBuiltins::FieldOf(self);
    if (field == nullptr || arguments.size() < 3) return Avm1Value();
    int32_t begin = 0;
    int32_t end = 0;
    if (!ReplaceBound(arguments[0], context, begin) || !ReplaceBound(arguments[1], context, end)) return Avm1Value();
    field->ReplaceText(begin, end, StringRule(arguments[2], context), Version(context));
    RefreshFont(context, field);
    return Avm1Value();
}

Avm1Value ReplaceSel(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Field* field = Avm1TextFieldBuiltins::FieldOf(self);
    if (field == nullptr || arguments.empty() || context == nullptr) return Avm1Value();
    const std::u16string text = StringRule(arguments[0], context);
    if (text.empty() && Version(context) < 8) return Avm1Value();
    int32_t begin = 0;
    int32_t end = 0;
    int32_t caret = 0;
    context->GetTextSelection(field, begin, end, caret);
    const int32_t length = TextLength(field->text);
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, begin, length);
    field->ReplaceText(begin, end, text, Version(context));
    RefreshFont(context, field);
    const int64_t after = std::min<int64_t>(static_cast<int64_t>(begin) + TextLength(text), 2147483647);
    context->SetTextSelection(field, static_cast<int32_t>(after), static_cast<int32_t>(after));
    PushVariable(context, field);
    return Avm1Value();
}

Avm1Value GetTextFormat(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Field* field = Avm1TextFieldBuiltins::FieldOf(self);
    if (field == nullptr) return Avm1Value();
    std::shared_ptr<Display::FlashTextModel> model = field->GetTextModel(Version(context));
    if (!model) return Avm1Value::Null();
    const int32_t length = TextLength(model->text);
    int64_t begin = 0;
    int64_t end = length;
    if (arguments.size() == 1) {
        const int64_t index = IntegerRule(arguments[0], context);
        begin = std::max<int64_t>(index, 0);
        end = std::max<int64_t>(index + 1, 0);
    } else if (arguments.size() >= 2) {
        begin = std::max<int64_t>(IntegerRule(arguments[0], context), 0);
        end = std::max<int64_t>(IntegerRule(arguments[1], context), 0);
    }
    end = std::min<int64_t>(end, length);
    std::shared_ptr<Display::FlashTextFormat> format =
        begin >= end ? Display::FlashTextFormat::WithDisplayBlock()
                     : model->GetFormatOfRange(static_cast<int32_t>(begin), static_cast<int32_t>(end));
    return FormatObject(context, format);
}

Avm1Value SetTextFormat(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Field* field = Avm1TextFieldBuiltins::FieldOf(self);
    if (field == nullptr || arguments.empty()) return Avm1Value();
    std::shared_ptr<Display::FlashTextModel> model = field->GetTextModel(Version(context));
    if (!model) return Avm1Value();
    const int32_t length = TextLength(model->text);
    int64_t begin = 0;
    int64_t end = length;
    Avm1Value formatValue = arguments[0];
    if (arguments.size() == 2) {
        begin = IntegerRule(arguments[0], context);
        end = begin + 1;
        formatValue = arguments[1];
    } else if (arguments.size() >= 3) {
        begin = IntegerRule(arguments[0], context);
        end = IntegerRule(arguments[1], context);
        formatValue = arguments[2];
    }
    std::shared_ptr<Display::FlashTextFormat> format = FormatOf(formatValue);
    if (!format) return Avm1Value();
    begin = std::max<int64_t>(begin, 0);
    end = std::min<int64_t>(std::max<int64_t>(end, 0), length);
    if (begin < end) model->SetFormatOfRange(static_cast<int32_t>(begin), static_cast<int32_t>(end), format);
    field->SyncRunsFromModel();
    RefreshFont(context, field);
    return Avm1Value();
}

Avm1Value GetNewTextFormat(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>&) {
    Field* field = Avm1TextFieldBuiltins::FieldOf(self);
    if (field == nullptr) return Avm1Value();
    std::shared_ptr<Display::FlashTextModel> model = field->GetTextModel(Version(context));
    if (!model) return Avm1Value::Null();
    return FormatObject(context, model->defaultFormat);
}

Avm1Value SetNewTextFormat(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Field* field = Avm1TextFieldBuiltins::FieldOf(self);
    std::shared_ptr<Display::FlashTextFormat> format = FormatOf(Argument(arguments, 0));
    if (field == nullptr || !format) return Avm1Value();
    std::shared_ptr<Display::FlashTextModel> model = field->GetTextModel(Version(context));
    if (!model) return Avm1Value();
    model->MergeDefaultFormat(format);
    model->defaultFormatChanged = true;
    if (model->text.empty()) {
        field->SyncRunsFromModel();
        RefreshFont(context, field);
    }
    return Avm1Value();
}

// --- Broadcasters ---

void InitializeBroadcaster(Avm1Object* object, Avm1Context* context) {
    object->SetMember(u"_listeners", Avm1Value::Object(context->CreateArray(0)), context);
    object->SetMemberFlags(u"_listeners", DontEnum, 0, context);
    const std::pair<const char16_t*, Avm1Object*> functions[] = {
        {u"broadcastMessage", context->GetBroadcastMessageFunction()},
        {u"addListener", context->GetAddListenerFunction()},
        {u"removeListener", context->GetRemoveListenerFunction()},
    };
    for (const auto& [name, function] : functions) {
        if (function == nullptr) continue;
        object->SetMember(name, Avm1Value::Object(function), context);
        object->SetMemberFlags(name, DontEnum, 0, context);
    }
}

// The TextField function body, also run by `new TextField`.
Avm1Value ConstructorBody(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>&) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr) object = Avm1Object::Create();
    Avm1Object* prototype = context != nullptr ? context->GetTextFieldPrototype() : nullptr;
    if (object->prototype == nullptr && prototype != nullptr) object->SetPrototype(prototype);
    if (context != nullptr) {
        context->RunDeferredInstallers(prototype);
        auto* listeners = dynamic_cast<Avm1Array*>(object->GetOwnValue(u"_listeners", context).AsObject());
        if (listeners == nullptr) {
            listeners = context->CreateArray(0);
            object->SetMember(u"_listeners", Avm1Value::Object(listeners), context);
            object->SetMemberFlags(u"_listeners", DontEnum, 0, context);
        }
        bool present = false;
        const int32_t length = listeners->GetLength(context);
        for (int32_t i = 0; i < length && !present; ++i) {
            Avm1Value element;
            present = listeners->TryGetElement(i, element) && element.AsObject() == object;
        }
        if (!present) listeners->InsertElement(0, Avm1Value::Object(object));
    }
    object->enumHiddenNames = std::vector<std::u16string>{u"_listeners"};
    return Avm1Value::Object(object);
}

}  // namespace Avm1TextFieldBuiltinsDetail

// --- Installation ---

Display::TextFieldObject* Avm1TextFieldBuiltins::FieldOf(const Avm1Value& value) {
    auto* wrapper = dynamic_cast<Avm1DisplayObjectWrapper*>(value.AsObject());
    if (wrapper == nullptr || wrapper->displayObject == nullptr) return nullptr;
    if (typeid(*wrapper->displayObject) != typeid(Display::TextFieldObject)) return nullptr;
    return static_cast<Display::TextFieldObject*>(wrapper->displayObject);
}

void Avm1TextFieldBuiltins::AttachTextFieldProperty(Avm1Object* prototype, const std::u16string& name,
                                                    FieldGetter getter, FieldSetter setter, Avm1Context* context,
                                                    int32_t minVersion) {
    if (prototype == nullptr) return;
    Avm1Accessor::Setter accessorSetter;
    if (setter) {
        accessorSetter = [setter = std::move(setter), context](Avm1Object* self, const Avm1Value& value) {
            if (Display::TextFieldObject* field = FieldOf(Avm1Value::Object(self))) setter(field, value, context);
        };
    }
    Avm1Accessor::Getter accessorGetter = [getter = std::move(getter)](Avm1Object* self) {
        Display::TextFieldObject* field = FieldOf(Avm1Value::Object(self));
        return field != nullptr ? getter(field) : Avm1Value();
    };
    prototype->DefineNativeAccessor(name, std::move(accessorGetter), std::move(accessorSetter), context);
    if (minVersion > 5) prototype->SetMemberMinVersion(name, minVersion, context);
}

void Avm1TextFieldBuiltins::DefineTextFieldProperty(Avm1Object* prototype, const std::u16string& name,
                                                    FieldGetter getter, FieldSetter setter, Avm1Context* context,
                                                    int32_t minVersion) {
    if (Avm1TextFieldBuiltinsDetail::IsEager(name)) {
        AttachTextFieldProperty(prototype, name, std::move(getter), std::move(setter), context, minVersion);
        return;
    }
    if (context == nullptr) return;
    context->AddDeferredInstaller(prototype, [=]() {
        // A member script stored before the first field wins.
        if (prototype->HasOwnMember(name, context)) return;
        AttachTextFieldProperty(prototype, name, getter, setter, context, minVersion);
    });
}

void Avm1TextFieldBuiltins::InstallTextField(Avm1Context* context) {
    using namespace Avm1TextFieldBuiltinsDetail;
    Avm1Object* prototype = context->GetTextFieldPrototype();
    if (prototype == nullptr) return;
    for (PropertyRow& row : PropertyRows(context)) {
        DefineTextFieldProperty(prototype, row.name, std::move(row.getter), std::move(row.setter), context,
                                row.minVersion);
    }
    auto method = [&](const char16_t* name, Avm1NativeMethod native) {
        Avm1Builtins::AddNativeMethod(prototype, name, std::move(native), context);
    };
    method(u"getDepth", GetDepth);
    method(u"removeTextField", RemoveTextField);
    method(u"replaceText", ReplaceText);
    method(u"replaceSel", ReplaceSel);
    prototype->SetMemberMinVersion(u"replaceSel", 6, context);
    prototype->SetMemberFlags(u"replaceSel", DontDelete, 0, context);
    method(u"getTextFormat", GetTextFormat);
    for (PropertyRow& row : LateRows(context)) {
        DefineTextFieldProperty(prototype, row.name, std::move(row.getter), std::move(row.setter), context,
                                row.minVersion);
    }
    prototype->ApplyMemberOrder(MemberOrder());
    context->AddDeferredInstaller(prototype, [prototype] { prototype->ApplyMemberOrder(MemberOrder()); });
    method(u"setTextFormat", SetTextFormat);
    method(u"getNewTextFormat", GetNewTextFormat);
    method(u"setNewTextFormat", SetNewTextFormat);
    prototype->SetMemberFlags(u"getNewTextFormat", DontDelete, 0, context);
    prototype->SetMemberFlags(u"setNewTextFormat", DontDelete, 0, context);
    for (const char16_t* name : {u"getDepth", u"removeTextField", u"getTextFormat", u"setTextFormat",
                                 u"getNewTextFormat", u"setNewTextFormat"}) {
        prototype->SetMemberMinVersion(name, 6, context);
    }
    prototype->SetMemberMinVersion(u"replaceText", 7, context);
    InitializeBroadcaster(prototype, context);

    Avm1Function* constructor = Avm1Function::CreateNative(true, ConstructorBody);
    constructor->name = u"TextField";
    context->InitializeFunctionObject(constructor);
    constructor->nativeConstructor = [constructor](Avm1Context* ctx, const Avm1Value&,
                                                   const std::vector<Avm1Value>& arguments) {
        Avm1Object* object = Avm1Object::Create();
        Avm1Object* prototypeObject = constructor->GetOwnValue(u"prototype", ctx).AsObject();
        if (prototypeObject == nullptr && ctx != nullptr) prototypeObject = ctx->GetTextFieldPrototype();
        if (prototypeObject != nullptr) object->SetPrototype(prototypeObject);
        return constructor->native(ctx, Avm1Value::Object(object), arguments);
    };
    constructor->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    constructor->SetMemberMinVersion(u"prototype", 6, context);
    prototype->SetMemberMinVersion(u"__proto__", 6, context);
    prototype->SetMember(u"constructor", Avm1Value::Object(constructor), context);
    prototype->HideMember(u"constructor", context);
    if (installStyleSheet) installStyleSheet(context, constructor);
    Avm1Builtins::AddNativeMethod(constructor, u"getFontList", GetFontList, context);
    context->GetGlobal()->SetMember(u"TextField", Avm1Value::Object(constructor), context);
    // The MovieClip installer may have added it as a clip method already.
    Avm1Object* clipPrototype = context->GetMovieClipPrototype();
    if (clipPrototype != nullptr && !clipPrototype->HasOwnMember(u"createTextField", context)) {
        Avm1Builtins::AddNativeMethod(clipPrototype, u"createTextField", CreateTextField, context);
    }
}

// --- createTextField and getFontList ---

Avm1Value Avm1TextFieldBuiltins::CreateTextField(Avm1Context* context, const Avm1Value& self,
                                                 const std::vector<Avm1Value>& arguments) {
    using namespace Avm1TextFieldBuiltinsDetail;
    if (context == nullptr || !context->createTextField || arguments.size() < 6) return Avm1Value();
    Display::DisplayObject* target = Avm1DisplayObjectWrapper::DisplayObjectOf(self.AsObject());
    Display::MovieClip* clip = target != nullptr ? target->AsMovieClip() : nullptr;
    if (clip == nullptr) return Avm1Value();
    // 64-bit: a script depth near 2^31 must not wrap into a valid one.
    const int64_t depth = static_cast<int64_t>(IntegerRule(arguments[1], context)) + 16384;
    if (depth >= 2130706429) return Avm1Value();
    const std::u16string name = StringRule(arguments[0], context);
    float box[4];
    for (std::size_t i = 0; i < 4; ++i) box[i] = static_cast<float>(IntegerRule(arguments[2 + i], context));
    Display::TextFieldObject* field =
        context->createTextField(clip, name, static_cast<int32_t>(depth), box[0], box[1], box[2], box[3]);
    if (field == nullptr) return Avm1Value();
    Avm1Object* object = context->WrapDisplayObject(field);
    if (object != nullptr) context->InvokeDisplayClassConstructor(field);
    if (Version(context) < 8) return Avm1Value();
    return object != nullptr ? Avm1Value::Object(object) : Avm1Value::Null();
}

const std::vector<std::u16string>& Avm1TextFieldBuiltins::GetHostFontList() {
    static const std::vector<std::u16string> list = [] {
        std::vector<std::u16string> names;
        if (!listHostFontFamilies) return names;
        try {
            std::unordered_set<std::u16string> seen;
            for (std::u16string& name : listHostFontFamilies()) {
                if (!name.empty() && seen.insert(name).second) names.push_back(std::move(name));
            }
        } catch (const std::exception&) {
            names.clear();
        }
        return names;
    }();
    return list;
}

Avm1Value Avm1TextFieldBuiltins::GetFontList(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>&) {
    if (context == nullptr) return Avm1Value();
    Avm1Array* array = context->CreateArray(0);
    for (const std::u16string& name : GetHostFontList()) array->Push(Avm1Value::FromString(name));
    return Avm1Value::Object(array);
}

// --- Focus changes ---

void Avm1TextFieldBuiltins::NotifyFocusChange(Avm1Context* context, Avm1Object* selection, Display::DisplayObject* lost,
                                              Display::DisplayObject* gained) {
    if (context == nullptr) return;
    auto isField = [](Display::DisplayObject* object) {
        return object != nullptr && typeid(*object) == typeid(Display::TextFieldObject);
    };
    auto takesPart = [context](Display::DisplayObject* object) {
        return !context->isAvm1Content || context->isAvm1Content(object);
    };
    if (isField(lost) && lost != gained && takesPart(lost)) {
        auto* field = static_cast<Display::TextFieldObject*>(lost);
        context->SetTextSelection(field, 0, 0);
        context->CollapseTextSelection(field);
    }
    if (isField(gained)) context->CollapseTextSelection(static_cast<Display::TextFieldObject*>(gained));
    if (lost != nullptr && !takesPart(lost)) lost = nullptr;
    if (gained != nullptr && !takesPart(gained)) gained = nullptr;
    // Handlers that move the focus again re-enter here; past the limit the
    // focus still moves but raises no events, so ping-pong handlers end.
    if (context->focusEventDepth >= MaxFocusEventDepth) return;
    struct DepthGuard {
        int32_t& depth;
        explicit DepthGuard(int32_t& value) : depth(value) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(context->focusEventDepth);
    auto valueOf = [context](Display::DisplayObject* object) {
        Avm1Object* scriptObject = context->WrapDisplayObject(object);
        return scriptObject != nullptr ? Avm1Value::Object(scriptObject) : Avm1Value::Null();
    };
    const Avm1Value lostValue = valueOf(lost);
    const Avm1Value gainedValue = valueOf(gained);
    auto call = [context](const Avm1Value& target, const char16_t* name, std::vector<Avm1Value> arguments) {
        Avm1Object* object = target.AsObject();
        if (object == nullptr) return;
        auto* handler = dynamic_cast<Avm1Function*>(object->GetMember(name, context).AsObject());
        if (handler != nullptr) handler->InvokeAsScriptFrame(context, target, arguments, 1);
    };
    call(lostValue, u"onKillFocus", {gainedValue});
    call(gainedValue, u"onSetFocus", {lostValue});
    if (selection == nullptr) return;
    auto* broadcast = dynamic_cast<Avm1Function*>(selection->GetMember(u"broadcastMessage", context).AsObject());
    if (broadcast != nullptr) {
        broadcast->InvokeAsScriptFrame(context, Avm1Value::Object(selection),
                                       {Avm1Value::FromText(u"onSetFocus"), lostValue, gainedValue}, 1);
        return;
    }
    // Without AsBroadcaster's function: the same walk over a snapshot of
    // the listeners, bounded like any array-like walk.
    Avm1Object* list = selection->GetMember(u"_listeners", context).AsObject();
    if (list == nullptr) return;
    const int32_t count = std::clamp(Avm1Builtins::ArrayLikeGetLength(list, context), 0, 1 << 20);
    std::vector<Avm1Value> listeners;
    listeners.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) listeners.push_back(Avm1Builtins::ArrayLikeElement(list, i, context));
    for (const Avm1Value& listener : listeners) call(listener, u"onSetFocus", {lostValue, gainedValue});
}

// --- Level clips ---

Display::MovieClip* Avm1TextFieldBuiltins::CreateLevelClip(Avm1Context* context, int32_t level) {
    if (context == nullptr || context->rootClip == nullptr) return nullptr;
    Display::DisplayObjectContainer* stage = context->rootClip->parent;
    if (stage == nullptr || typeid(*stage) != typeid(Display::Stage)) return nullptr;
    auto timeline = std::make_shared<Tags::SwfTimeline>();
    Display::MovieClip* clip = GcNew<Display::MovieClip>(context->rootClip->host, timeline);
    clip->movieId = context->rootClip->movieId;
    clip->loadedMovieRoot = 1;
    clip->SetName(std::u16string());
    clip->levelName = u"_level" + Avm1Value::IntegerToString(level);
    clip->lockRoot = 1;
    stage->PlaceChildAtDepth(clip, level);
    context->SetLevel(level, clip);
    return clip;
}

// --- URL escaping and integer parsing ---

std::u16string Avm1TextFieldBuiltins::EscapeUrl(const std::u16string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::size_t end = std::min(text.find(u'\0'), text.size());
    const std::string bytes = TextEncoding::Utf16ToUtf8(text.substr(0, end));
    std::u16string escaped;
    escaped.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            escaped.push_back(byte);
        } else {
            escaped.push_back(u'%');
            escaped.push_back(static_cast<char16_t>(kHex[byte >> 4]));
            escaped.push_back(static_cast<char16_t>(kHex[byte & 15]));
        }
    }
    return escaped;
}

std::u16string Avm1TextFieldBuiltins::UnescapeUrl(const std::u16string& text) {
    if (text.empty()) return {};
    auto hex = [](unsigned char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    const std::string bytes = TextEncoding::Utf16ToUtf8(text);
    std::string out;
    out.reserve(bytes.size());
    enum class State { Normal, AfterPercent, AfterDigit } state = State::Normal;
    int first = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%') {
            state = State::AfterPercent;
            continue;
        }
        switch (state) {
        case State::Normal: out.push_back(byte == '+' ? ' ' : c); break;
        case State::AfterPercent:
            first = hex(byte);
            state = first < 0 ? State::Normal : State::AfterDigit;
            break;
        case State::AfterDigit: {
            const int second = hex(byte);
            if (second >= 0) out.push_back(static_cast<char>((first << 4) | second));
            state = State::Normal;
            break;
        }
        }
    }
    return TextEncoding::Utf8ToUtf16(out);
}

double Avm1TextFieldBuiltins::ParseIntRadix(const std::u16string& text, std::optional<int32_t> radix) {
    if (radix && (*radix < 2 || *radix > 36)) return std::nan("");
    const std::size_t s = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    int32_t base = radix.value_or(10);
    std::size_t start = 0;
    bool applySign = true;
    if (s < text.size() && text[s] == u'0' && s + 1 < text.size()) {
        const char16_t next = text[s + 1];
        if (next == u'x' || next == u'X') {
            if (s == 0) {
                start = 2;
                base = radix.value_or(16);
            } else {
                if (!radix || *radix <= 33) return std::nan("");
                applySign = false;
            }
        } else if (!radix) {
            bool octal = true;
            for (std::size_t i = 1; i < text.size() && octal; ++i) octal = text[i] >= u'0' && text[i] <= u'7';
            base = octal ? 8 : 10;
        }
    } else if (!radix && s < text.size() && text[s] == u'0') {
        bool octal = true;
        for (std::size_t i = 1; i < text.size() && octal; ++i) octal = text[i] >= u'0' && text[i] <= u'7';
        base = octal ? 8 : 10;
    }
    auto digit = [base](char16_t c) -> int {
        int value = 99;
        if (c >= u'0' && c <= u'9') value = c - u'0';
        if (c >= u'a' && c <= u'z') value = c - u'a' + 10;
        if (c >= u'A' && c <= u'Z') value = c - u'A' + 10;
        return value < base ? value : -1;
    };
    std::size_t i = start;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size() || digit(text[i]) < 0) return std::nan("");
    double value = 0;
    for (; i < text.size() && digit(text[i]) >= 0; ++i) value = value * base + digit(text[i]);
    return negative && applySign ? -value : value;
}

}  // namespace Veltrane::Avm1
