// The filter classes' constructors: argument order, defaults and conversions,
// and the conversions they share with the property setters.
#include <algorithm>
#include <cmath>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1FilterConversions.h"
#include "avm1/Avm1Interpreter.h"

namespace Veltrane::Avm1 {

namespace Avm1FilterConversions {

const std::vector<float> kIdentityColorMatrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

double NumberOf(const Avm1Value& value, Avm1Context* context) {
    if (value.Type == Avm1ValueType::Boolean || value.IsNumber()) return value._number;
    return Avm1Value::ToNumber(value, context);
}

std::u16string TextOf(const Avm1Value& value, Avm1Context* context) {
    return value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToString(value, context);
}

int64_t ScriptLength(const Avm1Value& value) {
    if (value.IsString()) return Avm1Value::StringLength(value);
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return 0;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) return std::max(0, array->GetLength(nullptr));
    const double length = std::trunc(Avm1Value::ToNumber(object->GetMember(u"length", nullptr), nullptr));
    return length > 0 ? static_cast<int64_t>(std::min(length, 4096.0)) : 0;
}

double ScriptElementNumber(int64_t index, const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return std::nan("");
    const std::u16string name = Avm1Value::IntegerToText(index);
    Avm1Value element;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        element = array->GetElement(static_cast<int32_t>(index));
    } else {
        element = object->GetMember(name, nullptr);
    }
    return NumberOf(element, nullptr);
}

std::vector<float> ReadColorMatrix(const Avm1Value& value) {
    std::vector<float> matrix(20, std::nanf(""));
    if (!value.IsObject()) return matrix;
    const int64_t n = std::min<int64_t>(ScriptLength(value), 20);
    for (int64_t i = 0; i < n; ++i)
        matrix[static_cast<std::size_t>(i)] = static_cast<float>(ScriptElementNumber(i, value));
    return matrix;
}

std::vector<float> ReadConvolutionMatrix(const Avm1Value& value, int64_t cells) {
    const int64_t n = std::min(ScriptLength(value), Avm1FilterObjects::MaxConvolutionEntries);
    std::vector<float> matrix(static_cast<std::size_t>(std::max(n, cells)), 0.0f);
    for (int64_t i = 0; i < n; ++i)
        matrix[static_cast<std::size_t>(i)] = static_cast<float>(ScriptElementNumber(i, value));
    return matrix;
}

namespace {

int32_t MapPointCoordinate(const Avm1Value& value, Avm1Context* context, std::optional<Avm1Value>& thrown) {
    try {
        const double number = std::trunc(NumberOf(value, context));
        if (std::isnan(number) || number > 2147483647.0 || number < -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(number);
    } catch (const Avm1ThrownException& exception) {
        thrown = exception.value;
        return INT32_MIN;
    }
}

}  // namespace

void ReadMapPoint(Avm1Object* point, Avm1Context* context, int32_t& x, int32_t& y, std::optional<Avm1Value>& thrown) {
    thrown.reset();
    x = 0;
    y = 0;
    if (point == nullptr || !point->HasOwnMember(u"x", context) || !point->HasOwnMember(u"y", context)) return;
    x = MapPointCoordinate(point->GetOwnValue(u"x", context), context, thrown);
    y = MapPointCoordinate(point->GetOwnValue(u"y", context), context, thrown);
}

Avm1DisplacementMode ParseDisplacementMode(const std::u16string& text) {
    if (text == u"clamp") return Avm1DisplacementMode::Clamp;
    if (text == u"ignore") return Avm1DisplacementMode::Ignore;
    if (text == u"color") return Avm1DisplacementMode::Color;
    return Avm1DisplacementMode::Wrap;
}

std::u16string DisplacementModeName(Avm1DisplacementMode mode) {
    switch (mode) {
    case Avm1DisplacementMode::Clamp: return u"clamp";
    case Avm1DisplacementMode::Ignore: return u"ignore";
    case Avm1DisplacementMode::Color: return u"color";
    default: return u"wrap";
    }
}

Avm1Object* BitmapObjectOf(const Avm1Value& value, std::shared_ptr<Display::SwfBitmapSurface>& surface) {
    surface.reset();
    Avm1Object* object = value.AsObject();
    if (object == nullptr || Avm1FilterObjects::bitmapSurfaceOf == nullptr) return nullptr;
    if (object->hasNativeDelegate != 0 && object->nativeDelegate != nullptr) {
        if (auto* delegate = dynamic_cast<Avm1Object*>(object->nativeDelegate)) {
            if ((surface = Avm1FilterObjects::bitmapSurfaceOf(delegate))) return delegate;
        }
    }
    if ((surface = Avm1FilterObjects::bitmapSurfaceOf(object))) return object;
    return nullptr;
}

}  // namespace Avm1FilterConversions

namespace Avm1FilterConstructorsDetail {

using namespace Avm1FilterConversions;
using Args = std::vector<Avm1Value>;
using T = Tags::SwfFilterType;

bool Given(const Args& args, std::size_t index) { return index < args.size() && !args[index].IsUndefined(); }

// A finite number, else the default; stored as a float, not clamped.
float Number(const Args& args, std::size_t index, Avm1Context* context, float fallback) {
    if (!Given(args, index)) return fallback;
    const double number = NumberOf(args[index], context);
    return std::isfinite(number) ? static_cast<float>(number) : fallback;
}

int32_t Integer(const Args& args, std::size_t index, Avm1Context* context, float fallback) {
    const double number = Number(args, index, context, fallback);
    if (!(number >= -2147483648.0 && number < 2147483648.0)) return 0;
    return std::clamp(static_cast<int32_t>(number), 0, 15);
}

bool Boolean(const Args& args, std::size_t index, Avm1Context* context, bool fallback) {
    if (!Given(args, index)) return fallback;
    const Avm1Value& value = args[index];
    switch (value.Type) {
    case Avm1ValueType::Null: return false;
    case Avm1ValueType::Boolean:
    case Avm1ValueType::Number: return value._number != 0 && !std::isnan(value._number);
    case Avm1ValueType::Object: return true;
    default: return Avm1Value::StringToBoolean(value, SwfVersionOf(context));
    }
}

int32_t ColorInteger(double number) {
    if (!(number >= -2147483648.0 && number < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(number);
}

uint8_t AlphaByte(double alpha) {
    return static_cast<uint8_t>(std::nearbyint(static_cast<float>(std::clamp(alpha, 0.0, 1.0)) * 255.0f));
}

Types::Color32 Rgb(int32_t rgb, uint8_t alpha) {
    const auto bits = static_cast<uint32_t>(rgb);
    return Types::Color32{static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits),
                          alpha};
}

Types::Color32 ColorArgument(const Args& args, std::size_t colorIndex, std::size_t alphaIndex, Avm1Context* context,
                             int32_t defaultColor, double defaultAlpha) {
    int32_t rgb = defaultColor;
    if (Given(args, colorIndex)) rgb = ColorInteger(NumberOf(args[colorIndex], context));
    double alpha = defaultAlpha;
    if (Given(args, alphaIndex)) {
        const double given = NumberOf(args[alphaIndex], context);
        if (std::isfinite(given)) alpha = given;
    }
    return Rgb(rgb, AlphaByte(alpha));
}

void Angle(Avm1FilterRecord& record, const Args& args, std::size_t index, Avm1Context* context) {
    if (Given(args, index)) {
        const double given = NumberOf(args[index], context);
        if (std::isfinite(given)) {
            const auto degrees = static_cast<float>(given);
            record.Angle = degrees * 0.017453292f;
            record.angleDegrees = std::fmod(static_cast<double>(degrees), 360.0);
            return;
        }
    }
    record.Angle = 0.7853982f;
    record.angleDegrees = 45;
}

void TypeText(Avm1FilterRecord& record, const Args& args, std::size_t index, Avm1Context* context) {
    const std::u16string text = Given(args, index) ? TextOf(args[index], context) : u"inner";
    record.Inner = text == u"inner";
    record.OnTop = text == u"full";
}

// A list of numbers from an array (length capped at 4096) or an array-like
// (capped at 1024); non-finite entries 0.
std::vector<float> ReadNumberList(const Avm1Value& value, Avm1Context* context) {
    std::vector<float> list;
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return list;
    auto* array = dynamic_cast<Avm1Array*>(object);
    int32_t count = 0;
    if (array != nullptr) {
        count = std::clamp(array->GetLength(context), 0, 4096);
    } else {
        const double length = Avm1Value::ToNumber(object->GetMember(u"length", context), context);
        count =
            length >= -2147483648.0 && length < 2147483648.0 ? std::clamp(static_cast<int32_t>(length), 0, 1024) : 0;
    }
    list.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const Avm1Value element =
            array != nullptr ? array->GetElement(i) : object->GetMember(Avm1Value::IntegerToString(i), context);
        const double number = NumberOf(element, nullptr);
        list.push_back(std::isfinite(number) ? static_cast<float>(number) : 0.0f);
    }
    return list;
}

std::vector<Tags::SwfGradientEntry> BuildGradient(const Avm1Value& colors, const Avm1Value& alphas,
                                                  const Avm1Value& ratios, Avm1Context* context) {
    const std::vector<float> c = ReadNumberList(colors, context);
    const std::vector<float> a = ReadNumberList(alphas, context);
    const std::vector<float> r = ReadNumberList(ratios, context);
    const std::size_t count = std::min({c.size(), a.size(), r.size()});
    std::vector<Tags::SwfGradientEntry> gradient(count);
    for (std::size_t i = 0; i < count; ++i) {
        gradient[i].Ratio = static_cast<uint8_t>(std::clamp(r[i], 0.0f, 255.0f));
        gradient[i].Color = Rgb(ColorInteger(c[i]), AlphaByte(a[i]));
    }
    return gradient;
}

Avm1Value At(const Args& args, std::size_t index) { return index < args.size() ? args[index] : Avm1Value(); }

void Blur(Avm1FilterRecord& record, const Args& args, std::size_t first, Avm1Context* context, float defaultBlur) {
    record.BlurX = Number(args, first, context, defaultBlur);
    record.BlurY = Number(args, first + 1, context, defaultBlur);
}

std::shared_ptr<Avm1FilterRecord> Make(T type, Avm1Context* context, const Args& args) {
    auto record = Avm1FilterBuiltins::NewRecord(type);
    Avm1FilterRecord& r = *record;
    switch (type) {
    case T::Blur:
        Blur(r, args, 0, context, 4);
        r.Passes = Integer(args, 2, context, 1);
        break;
    case T::Glow:
        r.Color = ColorArgument(args, 0, 1, context, 0xFF0000, 1);
        Blur(r, args, 2, context, 6);
        r.Strength = Number(args, 4, context, 2);
        r.Passes = Integer(args, 5, context, 1);
        r.Inner = Boolean(args, 6, context, false);
        r.Knockout = Boolean(args, 7, context, false);
        break;
    case T::DropShadow:
        r.Distance = Number(args, 0, context, 4);
        Angle(r, args, 1, context);
        r.Color = ColorArgument(args, 2, 3, context, 0, 1);
        Blur(r, args, 4, context, 4);
        r.Strength = Number(args, 6, context, 1);
        r.Passes = Integer(args, 7, context, 1);
        r.Inner = Boolean(args, 8, context, false);
        r.Knockout = Boolean(args, 9, context, false);
        r.CompositeSource = !Boolean(args, 10, context, false);
        break;
    case T::Bevel:
        r.Distance = Number(args, 0, context, 4);
        Angle(r, args, 1, context);
        r.HighlightColor = ColorArgument(args, 2, 3, context, 0xFFFFFF, 1);
        r.Color = ColorArgument(args, 4, 5, context, 0, 1);
        Blur(r, args, 6, context, 4);
        r.Strength = Number(args, 8, context, 1);
        r.Passes = Integer(args, 9, context, 1);
        TypeText(r, args, 10, context);
        r.Knockout = Boolean(args, 11, context, false);
        break;
    case T::GradientGlow:
    case T::GradientBevel: {
        r.Distance = Number(args, 0, context, 4);
        Angle(r, args, 1, context);
        auto list = [&args](std::size_t index) {
            const Avm1Value value = At(args, index);
            return value.IsObject() ? value : Avm1Value::Null();
        };
        r.GradientEntries = BuildGradient(list(2), list(3), list(4), context);
        Blur(r, args, 5, context, 4);
        r.Strength = Number(args, 7, context, 1);
        r.Passes = Integer(args, 8, context, 1);
        TypeText(r, args, 9, context);
        r.Knockout = Boolean(args, 10, context, false);
        break;
    }
    case T::ColorMatrix: {
        const Avm1Value matrix = At(args, 0);
        r.Values = matrix.IsUndefined() || matrix.IsNull() ? kIdentityColorMatrix : ReadColorMatrix(matrix);
        break;
    }
    case T::Convolution: {
        r.MatrixX = Integer(args, 0, context, 0);
        r.MatrixY = Integer(args, 1, context, 0);
        const int64_t cells = static_cast<int64_t>(r.MatrixX) * r.MatrixY;
        const Avm1Value matrix = At(args, 2);
        r.Values = matrix.IsUndefined() || matrix.IsNull() ? std::vector<float>(static_cast<std::size_t>(cells), 0.0f)
                                                           : ReadConvolutionMatrix(matrix, cells);
        r.Divisor = Number(args, 3, context, 1);
        r.Bias = Number(args, 4, context, 0);
        r.PreserveAlpha = Boolean(args, 5, context, true);
        r.Clamp = Boolean(args, 6, context, true);
        r.DefaultColor = ColorArgument(args, 7, 8, context, 0, args.size() > 7 ? 1 : 0);
        break;
    }
    default: {  // displacement map
        std::shared_ptr<Display::SwfBitmapSurface> surface;
        if (Avm1Object* bitmap = BitmapObjectOf(At(args, 0), surface)) {
            r.mapBitmap = std::move(surface);
            r.mapBitmapObject = bitmap;
        }
        std::optional<Avm1Value> dropped;
        ReadMapPoint(At(args, 1).AsObject(), context, r.mapPointX, r.mapPointY, dropped);
        r.componentX = Given(args, 2) ? Avm1Value::ToInt32(args[2], context) : 0;
        r.componentY = Given(args, 3) ? Avm1Value::ToInt32(args[3], context) : 0;
        auto scale = [&args, context](std::size_t index) {
            if (!Given(args, index)) return 0.0f;
            const double number = NumberOf(args[index], context);
            return static_cast<float>(std::isnan(number) ? -65535.0 : std::clamp(number, -65535.0, 65535.0));
        };
        r.scaleX = scale(4);
        r.scaleY = scale(5);
        r.mode = ParseDisplacementMode(Given(args, 6) ? TextOf(args[6], context) : u"wrap");
        const int32_t rgb = Given(args, 7) ? Avm1Value::ToInt32(args[7], context) : 0;
        const double alpha = Given(args, 8) ? NumberOf(args[8], context) : 0;
        const uint8_t alphaByte = alpha >= 1 ? 255 : alpha > 0 ? static_cast<uint8_t>(alpha * 255) : 0;
        r.Color = Rgb(rgb, alphaByte);
        break;
    }
    }
    return record;
}

}  // namespace Avm1FilterConstructorsDetail

std::shared_ptr<Avm1FilterRecord> Avm1FilterBuiltins::NewRecord(Tags::SwfFilterType type) {
    auto record = std::make_shared<Avm1FilterRecord>();
    record->Type = type;
    // A new record: everything 0 but composite source and one pass.
    record->CompositeSource = true;
    record->Passes = 1;
    return record;
}

Avm1FilterRecordFactory Avm1FilterBuiltins::Factory(Tags::SwfFilterType type) {
    return [type](Avm1Context* context, const std::vector<Avm1Value>& arguments) {
        return Avm1FilterConstructorsDetail::Make(type, context, arguments);
    };
}

}  // namespace Veltrane::Avm1
