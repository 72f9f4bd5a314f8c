#include "avm1/Avm1TextFormat.h"

#include <cmath>
#include <functional>
#include <limits>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "base/GcWeakTable.h"
#include "base/SwfCaseMapping.h"
#include "base/TwipsRect.h"
#include "display/FlashTextFormat.h"
#include "display/FlashTextModel.h"
#include "display/TextFieldObject.h"

namespace Veltrane {

namespace Avm1::Avm1TextFormatDetail {

// What one builtin set keeps for its TextFormat prototype.
struct ClassState {
    Avm1Function* textExtent = nullptr;
    bool propertiesPending = true;
};

}  // namespace Avm1::Avm1TextFormatDetail

template <>
struct GcValueTracer<Avm1::Avm1TextFormatDetail::ClassState> {
    static void Trace(GcTracer& tracer, const Avm1::Avm1TextFormatDetail::ClassState& state) {
        tracer.Mark(state.textExtent);
    }
};

namespace Avm1 {

namespace Avm1TextFormatDetail {

using Display::FlashTextFormat;
using Format = Avm1TextFormatNative::Format;

// Formats of TextFormat objects; entries die with their objects.
GcWeakTable<Avm1Object, Format>& FormatTable() {
    static GcWeakTable<Avm1Object, Format> table;
    return table;
}

GcWeakTable<Avm1Object, ClassState>& ClassTable() {
    static GcWeakTable<Avm1Object, ClassState> table;
    return table;
}

int32_t VersionOf(Avm1Context* context) { return context == nullptr ? 8 : context->RunningSwfVersion(); }

bool IsAbsent(const Avm1Value& value) { return value.IsUndefined() || value.IsNull(); }

std::u16string TextOf(const Avm1Value& value, Avm1Context* context) {
    return value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToString(value, context);
}

double NumberOf(const Avm1Value& value, Avm1Context* context) {
    if (value.Type == Avm1ValueType::Boolean || value.IsNumber()) return value._number;
    return Avm1Value::ToNumber(value, context);
}

// Nearest integer, ties to even; NaN, infinities and out-of-range give int32 min.
double RoundInt32(double number) {
    const double rounded = std::nearbyint(number);
    if (std::isnan(rounded) || rounded > 2147483647.0 || rounded < -2147483648.0) return -2147483648.0;
    return rounded;
}

bool BooleanOf(const Avm1Value& value, Avm1Context* context) {
    switch (value.Type) {
    case Avm1ValueType::Boolean:
    case Avm1ValueType::Number: return value._number != 0 && !std::isnan(value._number);
    case Avm1ValueType::Object: return true;
    case Avm1ValueType::String: return Avm1Value::StringToBoolean(value, VersionOf(context));
    default: return false;
    }
}

void SetText(std::optional<std::u16string>& field, const Avm1Value& value, Avm1Context* context) {
    if (IsAbsent(value)) {
        field.reset();
    } else {
        field = TextOf(value, context);
    }
}

void SetBoolean(std::optional<bool>& field, const Avm1Value& value, Avm1Context* context) {
    if (IsAbsent(value)) {
        field.reset();
    } else {
        field = BooleanOf(value, context);
    }
}

void SetInteger(std::optional<double>& field, const Avm1Value& value, Avm1Context* context) {
    if (IsAbsent(value)) {
        field.reset();
    } else if (VersionOf(context) <= 7) {
        field = Avm1Value::ToInt32(value, context);
    } else {
        field = RoundInt32(NumberOf(value, context));
    }
}

void SetNonNegative(std::optional<double>& field, const Avm1Value& value, Avm1Context* context) {
    if (IsAbsent(value)) {
        field.reset();
    } else if (VersionOf(context) <= 7) {
        field = std::max(0, Avm1Value::ToInt32(value, context));
    } else {
        const double number = NumberOf(value, context);
        field = number > 0 ? RoundInt32(number) : 0.0;
    }
}

void SetClampedBefore8(std::optional<double>& field, const Avm1Value& value, Avm1Context* context) {
    if (IsAbsent(value)) {
        field.reset();
    } else if (VersionOf(context) <= 7) {
        field = std::max(0, Avm1Value::ToInt32(value, context));
    } else {
        field = RoundInt32(NumberOf(value, context));
    }
}

void SetColor(FlashTextFormat& format, const Avm1Value& value, Avm1Context* context) {
    if (IsAbsent(value)) {
        format.color.reset();
    } else {
        format.color = Avm1Value::ToInt32(value, context);
    }
}

void SetDisplay(FlashTextFormat& format, const Avm1Value& value, Avm1Context* context) {
    if (IsAbsent(value)) {
        format.display = u"block";
        return;
    }
    const std::u16string text = TextOf(value, context);
    format.display = text == u"none" || text == u"inline" ? text : u"block";
}

void SetTabStops(FlashTextFormat& format, const Avm1Value& value, Avm1Context* context) {
    Avm1Object* source = value.AsObject();
    if (source == nullptr) {
        format.tabStops.reset();
        return;
    }
    const int32_t declared = Avm1Value::ToInt32(source->GetMember(u"length", context), context);
    const int32_t count = std::clamp(declared, 0, Avm1TextFormatNative::MaxTabStops);
    auto list = std::make_shared<std::vector<double>>();
    list->reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const Avm1Value entry = source->GetMember(Avm1Value::IntegerToString(i), context);
        list->push_back(RoundInt32(NumberOf(entry, context)));
    }
    format.tabStops = std::move(list);
}

Avm1Value StringOrNull(const std::optional<std::u16string>& field) {
    return field ? Avm1Value::FromString(*field) : Avm1Value::Null();
}

Avm1Value NumberOrNull(const std::optional<double>& field) {
    return field ? Avm1Value::Number(*field) : Avm1Value::Null();
}

Avm1Value BooleanOrNull(const std::optional<bool>& field) {
    return field ? Avm1Value::Boolean(*field) : Avm1Value::Null();
}

using Getter = std::function<Avm1Value(FlashTextFormat&)>;
using Setter = std::function<void(FlashTextFormat&, const Avm1Value&)>;

void Define(Avm1Object* prototype, Avm1Context* context, const std::u16string& name, Getter getter, Setter setter) {
    if (prototype->HasOwnMember(name, context)) return;
    prototype->DefineNativeAccessor(
        name,
        [getter = std::move(getter)](Avm1Object* self) -> Avm1Value {
            const Format format = Avm1TextFormatNative::FormatOf(self);
            return format ? getter(*format) : Avm1Value();
        },
        [setter = std::move(setter)](Avm1Object* self, const Avm1Value& value) {
            const Format format = Avm1TextFormatNative::FormatOf(self);
            if (format) setter(*format, value);
        },
        context);
}

// Prepares `this` of the constructor (a new object when it is none) and reads the arguments.
Avm1Value ConstructorBody(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments,
                          Avm1Object* prototype, Avm1Function* textExtent) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr) object = Avm1Object::Create();
    if (object->prototype == nullptr) object->SetPrototype(prototype);
    Avm1TextFormatNative::RunPendingInstall(prototype, context);
    object->SetMember(u"getTextExtent", Avm1Value::Object(textExtent), context);
    object->HideMember(u"getTextExtent", context);
    Avm1TextFormatNative::Construct(context, object, arguments);
    return Avm1Value::Object(object);
}

}  // namespace Avm1TextFormatDetail

using namespace Avm1TextFormatDetail;

Avm1TextFormatNative::Format Avm1TextFormatNative::FormatOf(Avm1Object* object) {
    Format* entry = FormatTable().Find(object);
    return entry != nullptr ? *entry : Format();
}

void Avm1TextFormatNative::Attach(Avm1Object* object, Format format) {
    if (object == nullptr) return;
    FormatTable().Remove(object);
    FormatTable().Add(object, format ? std::move(format) : FlashTextFormat::WithDisplayBlock());
}

void Avm1TextFormatNative::AssignFont(FlashTextFormat& format, Avm1Context* context, const Avm1Value& value) {
    if (IsAbsent(value)) {
        format.font.reset();
        return;
    }
    std::u16string text = TextOf(value, context);
    if (text.size() > MaxFontLength) text.resize(MaxFontLength);
    format.font = std::move(text);
}

void Avm1TextFormatNative::AssignAlign(FlashTextFormat& format, Avm1Context* context, const Avm1Value& value) {
    if (IsAbsent(value)) return;
    const std::u16string raw = TextOf(value, context);
    const std::u16string text = Types::SwfCaseMapping::ChangeCase(raw.data(), raw.size(), false);
    if (text == u"left" || text == u"center" || text == u"right" || text == u"justify") format.align = text;
}

void Avm1TextFormatNative::InstallProperties(Avm1Object* prototype, Avm1Context* context) {
    if (prototype == nullptr) return;
    using F = FlashTextFormat;
    using V = Avm1Value;
    Define(
        prototype, context, u"font", [](F& f) { return StringOrNull(f.font); },
        [context](F& f, const V& v) { AssignFont(f, context, v); });
    Define(
        prototype, context, u"size", [](F& f) { return NumberOrNull(f.size); },
        [context](F& f, const V& v) { SetInteger(f.size, v, context); });
    Define(
        prototype, context, u"color",
        [](F& f) { return f.color ? V::Number(static_cast<uint32_t>(*f.color)) : V::Null(); },
        [context](F& f, const V& v) { SetColor(f, v, context); });
    Define(
        prototype, context, u"url", [](F& f) { return StringOrNull(f.url); },
        [context](F& f, const V& v) { SetText(f.url, v, context); });
    Define(
        prototype, context, u"target", [](F& f) { return StringOrNull(f.target); },
        [context](F& f, const V& v) { SetText(f.target, v, context); });
    Define(
        prototype, context, u"bold", [](F& f) { return BooleanOrNull(f.bold); },
        [context](F& f, const V& v) { SetBoolean(f.bold, v, context); });
    Define(
        prototype, context, u"italic", [](F& f) { return BooleanOrNull(f.italic); },
        [context](F& f, const V& v) { SetBoolean(f.italic, v, context); });
    Define(
        prototype, context, u"underline", [](F& f) { return BooleanOrNull(f.underline); },
        [context](F& f, const V& v) { SetBoolean(f.underline, v, context); });
    Define(
        prototype, context, u"align", [](F& f) { return StringOrNull(f.align); },
        [context](F& f, const V& v) { AssignAlign(f, context, v); });
    Define(
        prototype, context, u"leftMargin", [](F& f) { return NumberOrNull(f.leftMargin); },
        [context](F& f, const V& v) { SetNonNegative(f.leftMargin, v, context); });
    Define(
        prototype, context, u"rightMargin", [](F& f) { return NumberOrNull(f.rightMargin); },
        [context](F& f, const V& v) { SetNonNegative(f.rightMargin, v, context); });
    Define(
        prototype, context, u"indent", [](F& f) { return NumberOrNull(f.indent); },
        [context](F& f, const V& v) { SetClampedBefore8(f.indent, v, context); });
    Define(
        prototype, context, u"leading", [](F& f) { return NumberOrNull(f.leading); },
        [context](F& f, const V& v) { SetClampedBefore8(f.leading, v, context); });
    Define(
        prototype, context, u"blockIndent", [](F& f) { return NumberOrNull(f.blockIndent); },
        [context](F& f, const V& v) { SetClampedBefore8(f.blockIndent, v, context); });
    Define(
        prototype, context, u"tabStops",
        [context](F& f) -> V {
            if (!f.tabStops) return V::Null();
            Avm1Array* array = context->CreateArray(0);
            for (double stop : *f.tabStops) array->Push(V::Number(stop));
            return V::Object(array);
        },
        [context](F& f, const V& v) { SetTabStops(f, v, context); });
    Define(
        prototype, context, u"bullet", [](F& f) { return BooleanOrNull(f.bullet); },
        [context](F& f, const V& v) { SetBoolean(f.bullet, v, context); });
    Define(
        prototype, context, u"display", [](F& f) { return StringOrNull(f.display); },
        [context](F& f, const V& v) { SetDisplay(f, v, context); });
    Define(
        prototype, context, u"kerning", [](F& f) { return BooleanOrNull(f.kerning); },
        [context](F& f, const V& v) { SetBoolean(f.kerning, v, context); });
    Define(
        prototype, context, u"letterSpacing", [](F& f) { return NumberOrNull(f.letterSpacing); },
        [context](F& f, const V& v) {
            if (IsAbsent(v)) {
                f.letterSpacing.reset();
            } else {
                f.letterSpacing = NumberOf(v, context);
            }
        });
}

void Avm1TextFormatNative::RunPendingInstall(Avm1Object* prototype, Avm1Context* context) {
    ClassState* state = ClassTable().Find(prototype);
    if (state == nullptr || !state->propertiesPending) return;
    state->propertiesPending = false;
    InstallProperties(prototype, context);
}

void Avm1TextFormatNative::Construct(Avm1Context* context, Avm1Object* object,
                                     const std::vector<Avm1Value>& arguments) {
    auto format = FlashTextFormat::WithDisplayBlock();
    auto argument = [&arguments](std::size_t index) {
        return index < arguments.size() ? arguments[index] : Avm1Value();
    };
    // The constructor converts with plain ToInt32: no rounding, clamping or version rule.
    auto integer = [context](std::optional<double>& field, const Avm1Value& value) {
        if (!IsAbsent(value)) field = Avm1Value::ToInt32(value, context);
    };
    AssignFont(*format, context, argument(0));
    integer(format->size, argument(1));
    SetColor(*format, argument(2), context);
    SetBoolean(format->bold, argument(3), context);
    SetBoolean(format->italic, argument(4), context);
    SetBoolean(format->underline, argument(5), context);
    SetText(format->url, argument(6), context);
    SetText(format->target, argument(7), context);
    AssignAlign(*format, context, argument(8));
    integer(format->leftMargin, argument(9));
    integer(format->rightMargin, argument(10));
    integer(format->indent, argument(11));
    integer(format->leading, argument(12));
    Attach(object, std::move(format));
}

Avm1Object* Avm1TextFormatNative::CreateObject(Avm1Context* context,
                                               const std::shared_ptr<const FlashTextFormat>& source) {
    Avm1Object* object = Avm1Object::Create();
    if (context != nullptr) {
        Avm1Object* prototype = context->GetTextFormatPrototype();
        object->SetPrototype(prototype != nullptr ? prototype : context->GetObjectPrototype());
        RunPendingInstall(prototype, context);
        if (Avm1Function* textExtent = Avm1TextFormatBuiltins::TextExtentFunction(context)) {
            object->SetMember(u"getTextExtent", Avm1Value::Object(textExtent), context);
            object->HideMember(u"getTextExtent", context);
        }
    }
    Attach(object, source ? std::make_shared<FlashTextFormat>(*source) : FlashTextFormat::WithDisplayBlock());
    return object;
}

Avm1Function* Avm1TextFormatBuiltins::TextExtentFunction(Avm1Context* context) {
    if (context == nullptr) return nullptr;
    ClassState* state = ClassTable().Find(context->GetTextFormatPrototype());
    return state != nullptr ? state->textExtent : nullptr;
}

void Avm1TextFormatBuiltins::Install(Avm1Context* context) {
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context->GetObjectPrototype());
    context->SetTextFormatPrototype(prototype);
    Avm1Function* textExtent = Avm1Function::CreateNative(true, &GetTextExtent);
    textExtent->name = u"getTextExtent";
    context->InitializeFunctionObject(textExtent);
    ClassTable().Remove(prototype);
    ClassTable().Add(prototype, ClassState{textExtent, true});

    Avm1NativeMethod body = [prototype, textExtent](Avm1Context* callContext, const Avm1Value& self,
                                                    const std::vector<Avm1Value>& arguments) {
        return ConstructorBody(callContext, self, arguments, prototype, textExtent);
    };
    Avm1Function* constructor = Avm1Function::CreateNative(false, body);
    constructor->name = u"TextFormat";
    constructor->superCallNative = body;
    constructor->nativeReferences.push_back(prototype);
    constructor->nativeReferences.push_back(textExtent);
    context->InitializeFunctionObject(constructor);
    constructor->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    prototype->SetMember(u"constructor", Avm1Value::Object(constructor), context);
    prototype->HideMember(u"constructor", context);
    context->SetTextFormatConstructor(constructor);
    context->GetGlobal()->SetMember(u"TextFormat", Avm1Value::Object(constructor), context);
}

Avm1Value Avm1TextFormatBuiltins::GetTextExtent(Avm1Context* context, const Avm1Value& self,
                                                const std::vector<Avm1Value>& arguments) {
    const Avm1Value textValue = arguments.empty() ? Avm1Value() : arguments[0];
    const std::u16string text = TextOf(textValue, context);
    bool widthGiven = false;
    float width = 100000.0f;
    if (arguments.size() >= 2 && !arguments[1].IsUndefined()) {
        widthGiven = true;
        width = static_cast<float>(NumberOf(arguments[1], context));
        if (!(width >= 0) || std::isinf(width)) width = 0;
    }
    Display::TextFieldObject* field = Display::TextFieldObject::Create();
    const float twips = width * 20.0f;
    const int32_t right = twips >= -2147483648.0f && twips < 2147483648.0f ? static_cast<int32_t>(twips)
                                                                           : std::numeric_limits<int32_t>::min();
    field->SetTextBounds(Types::TwipsRect{0, right, 0, 2000000});
    field->fontName = u"_sans";
    field->fontHeight = 240;
    field->multiline = true;
    field->wordWrap = widthGiven;
    const int32_t version = VersionOf(context);
    auto model = field->GetTextModel(version);
    if (const Format format = Avm1TextFormatNative::FormatOf(self.AsObject())) model->MergeDefaultFormat(format);
    field->SetPlainText(text);
    field->SyncRunsFromModel();
    // Pixel rounding of textWidth and textHeight: whole twips, ties to even.
    auto pixels = [](double value) { return std::trunc(std::nearbyint(value * 20.0) / 20.0); };
    double measuredWidth = 0;
    double measuredHeight = 0;
    if (!text.empty() && !field->text.empty()) {
        field->ApplyAutoSize();
        measuredWidth = pixels(field->GetTextWidth());
        measuredHeight = pixels(std::max<double>(field->GetTextHeight(), field->fontHeight * 0.05));
    }
    Avm1Object* result = Avm1Object::Create();
    result->SetMember(u"ascent", Avm1Value::Number(0), context);
    result->SetMember(u"descent", Avm1Value::Number(0), context);
    result->SetMember(u"width", Avm1Value::Number(measuredWidth), context);
    result->SetMember(u"height", Avm1Value::Number(measuredHeight), context);
    result->SetMember(u"textFieldWidth", Avm1Value::Number(widthGiven ? width : measuredWidth + 4), context);
    result->SetMember(u"textFieldHeight", Avm1Value::Number(measuredHeight + 4), context);
    return Avm1Value::Object(result);
}

}  // namespace Avm1

}  // namespace Veltrane
