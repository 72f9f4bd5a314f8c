// The filter classes' properties: native accessors over the record of the
// receiving filter object, with the setters' clamps and conversions. The
// accessors do not look at the record's kind.
#include <algorithm>
#include <cmath>
#include <functional>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1FilterConversions.h"
#include "avm1/Avm1Interpreter.h"

namespace Veltrane::Avm1 {

namespace Avm1FilterPropertiesDetail {

using namespace Avm1FilterConversions;
using Record = Avm1FilterRecord;
using V = Avm1Value;
using Getter = std::function<V(Record&)>;
using Setter = std::function<void(Record&, const V&)>;

Avm1Accessor* Define(Avm1Object* prototype, const std::u16string& name, Getter getter, Setter setter,
                     Avm1Context* context) {
    Avm1Accessor* accessor = prototype->DefineNativeAccessor(
        name,
        [getter = std::move(getter)](Avm1Object* self) -> V {
            Avm1BitmapFilterObject* filter = Avm1FilterObjects::FilterObjectOf(V::Object(self));
            return filter != nullptr && filter->record ? getter(*filter->record) : V();
        },
        [setter = std::move(setter)](Avm1Object* self, const V& value) {
            Avm1BitmapFilterObject* filter = Avm1FilterObjects::FilterObjectOf(V::Object(self));
            if (filter != nullptr && filter->record) setter(*filter->record, value);
        },
        context);
    prototype->SetMemberMinVersion(name, 8, context);
    return accessor;
}

// The setters convert under the SWF 7 and later rules (no context).
float NumberRule(const V& value) {
    const double number = NumberOf(value, nullptr);
    return std::isfinite(number) ? static_cast<float>(number) : 0.0f;
}

int32_t IntegerRule(const V& value) {
    const double number = NumberRule(value);
    return number >= -2147483648.0 && number < 2147483648.0 ? static_cast<int32_t>(number) : INT32_MIN;
}

bool BooleanRule(const V& value) {
    switch (value.Type) {
    case Avm1ValueType::Boolean:
    case Avm1ValueType::Number: return value._number != 0 && !std::isnan(value._number);
    case Avm1ValueType::Object: return true;
    case Avm1ValueType::String: return Avm1Value::StringLength(value) > 0;
    default: return false;
    }
}

uint32_t ToUint32(double number) {
    if (!std::isfinite(number)) return 0;
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    return static_cast<uint32_t>(static_cast<int64_t>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
}

V ColorValue(const Types::Color32& color) { return V::Number(color.r * 65536.0 + color.g * 256.0 + color.b); }

void SetRgb(Types::Color32& color, uint32_t rgb) {
    color.r = static_cast<uint8_t>(rgb >> 16);
    color.g = static_cast<uint8_t>(rgb >> 8);
    color.b = static_cast<uint8_t>(rgb);
}

void NumberProperty(Avm1Object* prototype, const std::u16string& name, float Record::*field, float low, float high,
                    Avm1Context* context) {
    Define(
        prototype, name, [field](Record& r) { return V::Number(r.*field); },
        [field, low, high](Record& r, const V& v) { r.*field = std::clamp(NumberRule(v), low, high); }, context);
}

void IntegerProperty(Avm1Object* prototype, const std::u16string& name, int32_t Record::*field, Avm1Context* context,
                     std::function<void(Record&)> after = {}) {
    Define(
        prototype, name, [field](Record& r) { return V::Number(r.*field); },
        [field, after](Record& r, const V& v) {
            r.*field = std::clamp(IntegerRule(v), 0, 15);
            if (after) after(r);
        },
        context);
}

void BooleanProperty(Avm1Object* prototype, const std::u16string& name, bool Record::*field, Avm1Context* context) {
    Define(
        prototype, name, [field](Record& r) { return V::Boolean(r.*field); },
        [field](Record& r, const V& v) { r.*field = BooleanRule(v); }, context);
}

void ColorProperty(Avm1Object* prototype, const std::u16string& name, Types::Color32 Record::*field,
                   Avm1Context* context) {
    Define(
        prototype, name, [field](Record& r) { return ColorValue(r.*field); },
        [field](Record& r, const V& v) { SetRgb(r.*field, ToUint32(NumberOf(v, nullptr)) & 0xFFFFFF); }, context);
}

void AlphaProperty(Avm1Object* prototype, const std::u16string& name, Types::Color32 Record::*field,
                   Avm1Context* context) {
    Define(
        prototype, name, [field](Record& r) { return V::Number((r.*field).a / 255.0); },
        [field](Record& r, const V& v) {
            const double alpha = std::clamp(NumberRule(v), 0.0f, 1.0f);
            (r.*field).a = static_cast<uint8_t>(std::floor(alpha * 255.0));
        },
        context);
}

void Blur(Avm1Object* prototype, Avm1Context* context) {
    NumberProperty(prototype, u"blurX", &Record::BlurX, 0, 255, context);
    NumberProperty(prototype, u"blurY", &Record::BlurY, 0, 255, context);
}

void Quality(Avm1Object* prototype, Avm1Context* context) {
    IntegerProperty(prototype, u"quality", &Record::Passes, context);
}

void Strength(Avm1Object* prototype, Avm1Context* context) {
    NumberProperty(prototype, u"strength", &Record::Strength, 0, 255, context);
}

void DistanceAngle(Avm1Object* prototype, Avm1Context* context) {
    NumberProperty(prototype, u"distance", &Record::Distance, -INFINITY, INFINITY, context);
    Define(
        prototype, u"angle",
        [](Record& r) { return V::Number(std::isnan(r.angleDegrees) ? r.Angle * 57.29577951308232 : r.angleDegrees); },
        [](Record& r, const V& v) {
            double number = NumberOf(v, nullptr);
            if (!std::isfinite(number)) number = 0;
            r.angleDegrees = std::fmod(number, 360.0);
            r.Angle = static_cast<float>(r.angleDegrees * 3.141592653589793 / 180.0);
        },
        context);
}

void Type(Avm1Object* prototype, Avm1Context* context) {
    Define(
        prototype, u"type", [](Record& r) { return V::FromString(r.OnTop   ? u"full"
                                                                 : r.Inner ? u"inner"
                                                                           : u"outer"); },
        [](Record& r, const V& v) {
            const std::u16string text = TextOf(v, nullptr);
            r.Inner = text == u"inner";
            r.OnTop = text != u"inner" && text != u"outer";
        },
        context);
}

std::vector<Tags::SwfGradientEntry>& EnsureGradientStaging(Record& r) {
    if (!r.gradientStaging) {
        std::vector<Tags::SwfGradientEntry> staging(16, Tags::SwfGradientEntry{0, Types::Color32{0, 0, 0, 0}});
        std::copy_n(r.GradientEntries.begin(), std::min<std::size_t>(16, r.GradientEntries.size()), staging.begin());
        r.gradientStaging = std::move(staging);
    }
    return *r.gradientStaging;
}

enum class GradientList { Colors, Alphas, Ratios };

void GradientArray(Avm1Object* prototype, const std::u16string& name, GradientList which, Avm1Context* context) {
    Define(
        prototype, name,
        [which, context](Record& r) {
            Avm1Array* array = context->CreateArray(0);
            for (const Tags::SwfGradientEntry& entry : r.GradientEntries) {
                switch (which) {
                case GradientList::Colors: array->Push(ColorValue(entry.Color)); break;
                case GradientList::Alphas: array->Push(V::Number(entry.Color.a / 255.0)); break;
                case GradientList::Ratios: array->Push(V::Number(entry.Ratio)); break;
                }
            }
            return V::Object(array);
        },
        [which](Record& r, const V& v) {
            if (v.IsUndefined() || v.IsNull()) return;
            std::vector<Tags::SwfGradientEntry>& staging = EnsureGradientStaging(r);
            const int64_t n = ScriptLength(v);
            const auto current = static_cast<int64_t>(r.GradientEntries.size());
            const int64_t count = which == GradientList::Colors   ? std::min<int64_t>(n, 16)
                                  : which == GradientList::Alphas ? current
                                                                  : std::min(n, current);
            for (int64_t j = 0; j < count; ++j) {
                const double element = j < n ? ScriptElementNumber(j, v) : std::nan("");
                Tags::SwfGradientEntry& entry = staging[static_cast<std::size_t>(j)];
                switch (which) {
                case GradientList::Colors:
                    SetRgb(entry.Color, std::isfinite(element) ? ToUint32(element) & 0xFFFFFF : 0);
                    break;
                case GradientList::Alphas:
                    entry.Color.a = std::isnan(element)
                                        ? 255
                                        : static_cast<uint8_t>(std::floor(std::clamp(element, 0.0, 1.0) * 255.0 + 0.5));
                    break;
                case GradientList::Ratios:
                    entry.Ratio =
                        std::isnan(element) ? 0 : static_cast<uint8_t>(std::clamp(std::trunc(element), 0.0, 255.0));
                    break;
                }
            }
            r.GradientEntries.assign(staging.begin(), staging.begin() + count);
        },
        context);
}

V NumberArray(const std::vector<float>& values, Avm1Context* context) {
    Avm1Array* array = context->CreateArray(0);
    for (float value : values) array->Push(V::Number(value));
    return V::Object(array);
}

void GrowConvolution(Record& r) {
    const auto cells = static_cast<std::size_t>(r.MatrixX) * static_cast<std::size_t>(r.MatrixY);
    if (r.Values.size() < cells) r.Values.resize(cells, 0.0f);
}

void Displacement(Avm1Object* prototype, Avm1Context* context) {
    Avm1Object* pointPrototype = Avm1FilterBuiltins::FlashClassPrototype(context, u"Point");
    auto number = [context](const V& v) { return NumberOf(v, context); };
    Define(
        prototype, u"mapBitmap",
        [context](Record& r) -> V {
            if (!r.mapBitmap) return V();
            std::shared_ptr<Display::SwfBitmapSurface> surface;
            if (r.mapBitmapObject != nullptr && BitmapObjectOf(V::Object(r.mapBitmapObject), surface) != nullptr) {
                return V::Object(r.mapBitmapObject);
            }
            if (Avm1FilterObjects::makeBitmapObject == nullptr) return V();
            Avm1Object* prototype = Avm1FilterBuiltins::FlashClassPrototype(context, u"BitmapData");
            r.mapBitmapObject = Avm1FilterObjects::makeBitmapObject(context, r.mapBitmap, prototype);
            return r.mapBitmapObject != nullptr ? V::Object(r.mapBitmapObject) : V();
        },
        [](Record& r, const V& v) {
            std::shared_ptr<Display::SwfBitmapSurface> surface;
            if (Avm1Object* bitmap = BitmapObjectOf(v, surface)) {
                r.mapBitmap = std::move(surface);
                r.mapBitmapObject = bitmap;
            }
        },
        context);
    Avm1Accessor* mapPoint = Define(
        prototype, u"mapPoint",
        [pointPrototype](Record& r) {
            Avm1Object* point = Avm1Object::Create();
            point->SetPrototype(pointPrototype);
            point->SetMember(u"x", V::Number(r.mapPointX), nullptr);
            point->SetMember(u"y", V::Number(r.mapPointY), nullptr);
            return V::Object(point);
        },
        [context](Record& r, const V& v) {
            std::optional<V> thrown;
            ReadMapPoint(v.AsObject(), context, r.mapPointX, r.mapPointY, thrown);
            if (thrown) throw Avm1ThrownException{*thrown};
        },
        context);
    if (mapPoint != nullptr) mapPoint->retained.push_back(pointPrototype);
    Define(
        prototype, u"componentX", [](Record& r) { return V::Number(r.componentX); },
        [context](Record& r, const V& v) { r.componentX = Avm1Value::ToInt32(v, context); }, context);
    Define(
        prototype, u"componentY", [](Record& r) { return V::Number(r.componentY); },
        [context](Record& r, const V& v) { r.componentY = Avm1Value::ToInt32(v, context); }, context);
    auto scale = [number](const V& v) {
        const double value = number(v);
        return static_cast<float>(std::isnan(value) ? -65535.0 : std::clamp(value, -65535.0, 65535.0));
    };
    Define(
        prototype, u"scaleX", [](Record& r) { return V::Number(r.scaleX); },
        [scale](Record& r, const V& v) { r.scaleX = scale(v); }, context);
    Define(
        prototype, u"scaleY", [](Record& r) { return V::Number(r.scaleY); },
        [scale](Record& r, const V& v) { r.scaleY = scale(v); }, context);
    Define(
        prototype, u"mode", [](Record& r) { return V::FromString(DisplacementModeName(r.mode)); },
        [context](Record& r, const V& v) { r.mode = ParseDisplacementMode(TextOf(v, context)); }, context);
    Define(
        prototype, u"color", [](Record& r) { return ColorValue(r.Color); },
        [context](Record& r, const V& v) {
            SetRgb(r.Color, static_cast<uint32_t>(Avm1Value::ToInt32(v, context)) & 0xFFFFFF);
        },
        context);
    Define(
        prototype, u"alpha", [](Record& r) { return V::Number(r.Color.a / 255.0); },
        [number](Record& r, const V& v) {
            const double alpha = number(v);
            r.Color.a = alpha >= 1 ? 255 : alpha > 0 ? static_cast<uint8_t>(alpha * 255) : 0;
        },
        context);
}

}  // namespace Avm1FilterPropertiesDetail

void Avm1FilterBuiltins::DefineProperties(Tags::SwfFilterType type, Avm1Object* prototype, Avm1Context* context) {
    using namespace Avm1FilterPropertiesDetail;
    using T = Tags::SwfFilterType;
    Avm1Object* p = prototype;
    switch (type) {
    case T::Blur:
        Blur(p, context);
        Quality(p, context);
        break;
    case T::Glow:
        ColorProperty(p, u"color", &Record::Color, context);
        AlphaProperty(p, u"alpha", &Record::Color, context);
        Quality(p, context);
        BooleanProperty(p, u"inner", &Record::Inner, context);
        BooleanProperty(p, u"knockout", &Record::Knockout, context);
        Blur(p, context);
        Strength(p, context);
        break;
    case T::DropShadow:
        DistanceAngle(p, context);
        ColorProperty(p, u"color", &Record::Color, context);
        AlphaProperty(p, u"alpha", &Record::Color, context);
        Quality(p, context);
        BooleanProperty(p, u"inner", &Record::Inner, context);
        BooleanProperty(p, u"knockout", &Record::Knockout, context);
        Blur(p, context);
        Strength(p, context);
        Define(
            p, u"hideObject", [](Record& r) { return V::Boolean(!r.CompositeSource); },
            [](Record& r, const V& v) { r.CompositeSource = !BooleanRule(v); }, context);
        break;
    case T::Bevel:
        DistanceAngle(p, context);
        ColorProperty(p, u"highlightColor", &Record::HighlightColor, context);
        AlphaProperty(p, u"highlightAlpha", &Record::HighlightColor, context);
        ColorProperty(p, u"shadowColor", &Record::Color, context);
        AlphaProperty(p, u"shadowAlpha", &Record::Color, context);
        Quality(p, context);
        Strength(p, context);
        BooleanProperty(p, u"knockout", &Record::Knockout, context);
        Blur(p, context);
        Type(p, context);
        break;
    case T::GradientGlow:
    case T::GradientBevel:
        DistanceAngle(p, context);
        GradientArray(p, u"colors", GradientList::Colors, context);
        GradientArray(p, u"alphas", GradientList::Alphas, context);
        GradientArray(p, u"ratios", GradientList::Ratios, context);
        Blur(p, context);
        Quality(p, context);
        Strength(p, context);
        BooleanProperty(p, u"knockout", &Record::Knockout, context);
        Type(p, context);
        break;
    case T::ColorMatrix:
        Define(
            p, u"matrix", [context](Record& r) { return NumberArray(r.Values, context); },
            [](Record& r, const V& v) {
                if (!v.IsUndefined() && !v.IsNull()) r.Values = ReadColorMatrix(v);
            },
            context);
        break;
    case T::Convolution:
        IntegerProperty(p, u"matrixX", &Record::MatrixX, context, &GrowConvolution);
        IntegerProperty(p, u"matrixY", &Record::MatrixY, context, &GrowConvolution);
        Define(
            p, u"matrix", [context](Record& r) { return NumberArray(r.Values, context); },
            [](Record& r, const V& v) {
                if (v.IsUndefined() || v.IsNull()) return;
                r.Values = ReadConvolutionMatrix(v, static_cast<int64_t>(r.MatrixX) * r.MatrixY);
            },
            context);
        NumberProperty(p, u"divisor", &Record::Divisor, -INFINITY, INFINITY, context);
        NumberProperty(p, u"bias", &Record::Bias, -INFINITY, INFINITY, context);
        BooleanProperty(p, u"preserveAlpha", &Record::PreserveAlpha, context);
        BooleanProperty(p, u"clamp", &Record::Clamp, context);
        ColorProperty(p, u"color", &Record::DefaultColor, context);
        AlphaProperty(p, u"alpha", &Record::DefaultColor, context);
        break;
    default: Displacement(p, context); break;
    }
}

}  // namespace Veltrane::Avm1
