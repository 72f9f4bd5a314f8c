#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1GeometryBuiltins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;

// --- Name tables ---

// The shared member-name lists of the display classes.
const std::vector<std::u16string>& G::PointNames() { return Avm1DisplayBuiltins::PointMembers(); }

const std::vector<std::u16string>& G::RectangleNames() { return Avm1DisplayBuiltins::RectangleMembers(); }

const std::vector<std::u16string>& G::RectangleLabels() { return Avm1DisplayBuiltins::RectangleLabels(); }

const std::vector<std::u16string>& G::MatrixNames() { return Avm1DisplayBuiltins::MatrixMembers(); }

const std::vector<std::u16string>& G::ColorChannelNames() {
    static const std::vector<std::u16string> names = {u"alphaMultiplier", u"redMultiplier", u"greenMultiplier",
                                                      u"blueMultiplier",  u"alphaOffset",   u"redOffset",
                                                      u"greenOffset",     u"blueOffset"};
    return names;
}

// --- Class building ---

Avm1Function* G::AddMethod(Avm1Object* holder, const std::u16string& name, Avm1NativeMethod native,
                           Avm1Context* context, int32_t minVersion) {
    Avm1Function* function = AddEnumerableMethod(holder, name, std::move(native), context);
    if (minVersion >= 6) holder->SetMemberMinVersion(name, minVersion, context);
    holder->SetMemberFlags(name, DontEnum, 0, context);
    return function;
}

Avm1Function* G::AddEnumerableMethod(Avm1Object* holder, const std::u16string& name, Avm1NativeMethod native,
                                     Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    if (context != nullptr && context->GetFunctionPrototype() != nullptr)
        function->SetPrototype(context->GetFunctionPrototype());
    holder->SetMember(name, Avm1Value::Object(function), context);
    return function;
}

Avm1Function* G::Constructor(const std::u16string& name, Avm1Object* prototype, Avm1Context* context,
                             Initializer initialize) {
    return Avm1DisplayBuiltins::Constructor(name, prototype, context, std::move(initialize));
}

void G::RetainForMethod(Avm1Object* holder, const std::u16string& name, GcObject* object, Avm1Context* context) {
    if (holder == nullptr || object == nullptr) return;
    Avm1Value value;
    if (!holder->TryGetOwnValue(name, context, value)) return;
    if (auto* function = dynamic_cast<Avm1Function*>(value.AsObject())) function->nativeReferences.push_back(object);
}

Avm1Object* G::GetOrCreateChildObject(Avm1Object* parent, const std::u16string& name, Avm1Context* context) {
    return Avm1DisplayBuiltins::GetOrCreateChildObject(parent, name, context);
}

Avm1Object* G::GetOrCreatePackage(Avm1Context* context, const std::u16string& name) {
    return Avm1DisplayBuiltins::GetOrCreatePackage(context, name);
}

Avm1Function* G::FindFlashClass(Avm1Context* context, const std::u16string& package, const std::u16string& className) {
    if (context == nullptr) return nullptr;
    Avm1Object* global = context->GetGlobal();
    Avm1Value value;
    if (global == nullptr || !global->TryGetSlotValue(u"flash", value, context) || value.AsObject() == nullptr)
        return nullptr;
    Avm1Object* flash = value.AsObject();
    if (!flash->TryGetSlotValue(package, value, context) || value.AsObject() == nullptr) return nullptr;
    Avm1Object* holder = value.AsObject();
    if (!holder->TryGetSlotValue(className, value, context)) return nullptr;
    return dynamic_cast<Avm1Function*>(value.AsObject());
}

Avm1Object* G::FindFlashPrototype(Avm1Context* context, const std::u16string& package,
                                  const std::u16string& className) {
    if (context == nullptr) return nullptr;
    Avm1Object* global = context->GetGlobal();
    if (global == nullptr) return nullptr;
    Avm1Object* flash = global->GetMember(u"flash", context).AsObject();
    if (flash == nullptr) return nullptr;
    Avm1Object* holder = flash->GetMember(package, context).AsObject();
    if (holder == nullptr) return nullptr;
    auto* function = dynamic_cast<Avm1Function*>(holder->GetMember(className, context).AsObject());
    if (function == nullptr) return nullptr;
    return function->GetMember(u"prototype", context).AsObject();
}

void G::MakeMembersEnumerable(Avm1Object* object, Avm1Context* context) {
    for (const std::u16string& name : object->GetOwnMemberNames(context)) {
        if (name == u"__proto__" || name == u"constructor") continue;
        object->SetMemberFlags(name, 0, DontEnum, context);
    }
}

void G::DefineHiddenAccessor(Avm1Object* object, const std::u16string& name, Avm1Accessor::Getter getter,
                             Avm1Accessor::Setter setter, Avm1Context* context) {
    object->DefineNativeAccessor(name, std::move(getter), std::move(setter), context);
    object->SetMemberFlags(name, DontEnum, 0, context);
}

// --- Values ---

Avm1Value G::ArgumentAt(const std::vector<Avm1Value>& arguments, std::size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value();
}

bool G::HasInterpreter(Avm1Context* context) {
    return context != nullptr && dynamic_cast<Avm1Interpreter*>(context->interpreter) != nullptr;
}

namespace {

Avm1Value Primitive(Avm1Context* context, const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return value;
    const Avm1Value result = object->ToPrimitive(context);
    if (!result.IsObject()) return result;
    // No primitive from valueOf: the object's text, as the addition would use it.
    return Avm1Value::FromString(Avm1Value::ToString(value, context));
}

}  // namespace

Avm1Value G::ScriptAdd(Avm1Context* context, const Avm1Value& a, const Avm1Value& b) {
    if (!HasInterpreter(context)) return Avm1Value::Number(NumberOf(context, a) + NumberOf(context, b));
    const Avm1Value pa = Primitive(context, a);
    const Avm1Value pb = Primitive(context, b);
    if (pa.IsString() || pb.IsString()) {
        return Avm1Value::ConcatStrings(pa.IsString() ? pa : Avm1Value::FromString(Avm1Value::ToString(pa, context)),
                                        pb.IsString() ? pb : Avm1Value::FromString(Avm1Value::ToString(pb, context)));
    }
    return Avm1Value::Number(Avm1Value::ToDouble(pa, context) + Avm1Value::ToDouble(pb, context));
}

Avm1Value G::ScriptLess(Avm1Context* context, const Avm1Value& a, const Avm1Value& b) {
    if (HasInterpreter(context)) {
        const Avm1Value pa = Primitive(context, a);
        const Avm1Value pb = Primitive(context, b);
        if (pa.IsString() && pb.IsString())
            return Avm1Value::Boolean(Avm1Value::AsString(pa) < Avm1Value::AsString(pb));
        const double x = Avm1Value::ToDouble(pa, context), y = Avm1Value::ToDouble(pb, context);
        if (std::isnan(x) || std::isnan(y)) return Avm1Value();
        return Avm1Value::Boolean(x < y);
    }
    const double x = NumberOf(context, a), y = NumberOf(context, b);
    if (std::isnan(x) || std::isnan(y)) return Avm1Value();
    return Avm1Value::Boolean(x < y);
}

Avm1Value G::MemberOf(Avm1Context* context, const Avm1Value& value, const std::u16string& name) {
    if (Avm1Object* object = value.AsObject()) return object->GetMember(name, context);
    if (HasInterpreter(context) && value.IsString() && name == u"length")
        return Avm1Value::Number(Avm1Value::StringLength(value));
    return Avm1Value();
}

Avm1Value G::DirectRead(Avm1Context* context, Avm1Object* object, const std::u16string& name) {
    return object != nullptr ? object->GetMember(name, context) : Avm1Value();
}

void G::Assign(Avm1Object* object, const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (object != nullptr) object->PutMember(name, context, value);
}

void G::AssignNumber(Avm1Object* object, const std::u16string& name, double value) {
    if (object != nullptr) object->PutMember(name, nullptr, Avm1Value::Number(value));
}

double G::NumberOf(Avm1Context* context, const Avm1Value& value) { return Avm1Value::ToDouble(value, context); }

double G::GeometryNumber(Avm1Context* context, const Avm1Value& value) {
    return value.IsUndefined() ? std::nan("") : Avm1Value::ToDouble(value, context);
}

double G::ZeroDefaultNumber(Avm1Context* context, const Avm1Value& value) {
    return value.IsUndefined() ? 0.0 : Avm1Value::ToDouble(value, context);
}

bool G::Truth(Avm1Context* context, const Avm1Value& value) { return Avm1Value::ToBoolean(value, context); }

int32_t G::TruncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t G::SaturateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool G::InheritsFrom(Avm1Object* object, Avm1Object* prototype, int32_t limit) {
    if (object == nullptr || prototype == nullptr) return false;
    int32_t steps = 0;
    for (Avm1Object* walk = object->prototype; walk != nullptr && steps < limit; walk = walk->prototype, ++steps) {
        if (walk == prototype) return true;
    }
    return false;
}

std::u16string G::TextOf(Avm1Context* context, const Avm1Value& value) { return Avm1Value::ToText(value, context); }

// --- Geometry helpers ---

std::u16string G::FormatMembers(Avm1Object* object, const std::vector<std::u16string>& names, Avm1Context* context,
                                const std::vector<std::u16string>* labels) {
    Avm1Value accumulated = Avm1Value::FromText(u"(");
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::u16string chunk = i == 0 ? u"" : u", ";
        chunk += labels != nullptr && i < labels->size() ? (*labels)[i] : names[i];
        chunk += u"=";
        accumulated = Avm1Value::FromString(TextOf(context, accumulated) + chunk);
        accumulated = ScriptAdd(context, accumulated, DirectRead(context, object, names[i]));
    }
    accumulated = ScriptAdd(context, accumulated, Avm1Value::FromText(u")"));
    return TextOf(context, accumulated);
}

Avm1Object* G::CreatePoint(Avm1Object* prototype, const Avm1Value& x, const Avm1Value& y) {
    Avm1Object* point = Avm1Object::Create();
    point->SetPrototype(prototype);
    point->ReserveSlots(2);
    point->PutMember(u"x", nullptr, x);
    point->PutMember(u"y", nullptr, y);
    return point;
}

Avm1Object* G::CreatePointFromNumbers(Avm1Object* prototype, double x, double y) {
    Avm1Object* point = Avm1Object::Create();
    point->SetPrototype(prototype);
    SetPointFields(point, x, y);
    return point;
}

void G::SetPointFields(Avm1Object* object, double x, double y) {
    if (object == nullptr) return;
    object->ReserveSlots(2);
    AssignNumber(object, u"x", x);
    AssignNumber(object, u"y", y);
}

Avm1Object* G::CreateRectangle(Avm1Object* prototype, double x, double y, double width, double height) {
    Avm1Object* rectangle = Avm1Object::Create();
    rectangle->SetPrototype(prototype);
    rectangle->ReserveSlots(4);
    SetRectangleFields(rectangle, x, y, width, height);
    return rectangle;
}

void G::SetRectangleFields(Avm1Object* object, double x, double y, double width, double height) {
    if (object == nullptr) return;
    AssignNumber(object, u"x", x);
    AssignNumber(object, u"y", y);
    AssignNumber(object, u"width", width);
    AssignNumber(object, u"height", height);
}

void G::SetMatrixFields(Avm1Object* object, double a, double b, double c, double d, double tx, double ty) {
    if (object == nullptr) return;
    object->ReserveSlots(6);
    AssignNumber(object, u"a", a);
    AssignNumber(object, u"b", b);
    AssignNumber(object, u"c", c);
    AssignNumber(object, u"d", d);
    AssignNumber(object, u"tx", tx);
    AssignNumber(object, u"ty", ty);
}

Avm1Object* G::CloneMatrixObject(Avm1Object* source, Avm1Object* prototype, Avm1Context* context) {
    Avm1Object* made = Avm1Object::Create();
    made->SetPrototype(prototype);
    made->ReserveSlots(6);
    for (const std::u16string& name : MatrixNames()) made->SetMember(name, DirectRead(context, source, name), context);
    return made;
}

void G::ReadPointCoordinates(Avm1Object* object, Avm1Context* context, double& x, double& y) {
    if (object == nullptr) {
        x = y = std::nan("");
        return;
    }
    x = GeometryNumber(context, DirectRead(context, object, u"x"));
    y = GeometryNumber(context, DirectRead(context, object, u"y"));
}

void G::ReadRectangleEdges(Avm1Object* object, Avm1Context* context, double& left, double& top, double& right,
                           double& bottom) {
    if (object == nullptr) {
        left = top = right = bottom = std::nan("");
        return;
    }
    const double x = GeometryNumber(context, DirectRead(context, object, u"x"));
    const double y = GeometryNumber(context, DirectRead(context, object, u"y"));
    const double width = GeometryNumber(context, DirectRead(context, object, u"width"));
    const double height = GeometryNumber(context, DirectRead(context, object, u"height"));
    left = x;
    top = y;
    right = x + width;
    bottom = y + height;
}

Avm1Value G::InterpolateMember(Avm1Context* context, const Avm1Value& a, const Avm1Value& b, const Avm1Value& f,
                               const std::u16string& name) {
    const Avm1Value first = MemberOf(context, b, name);
    const Avm1Value ofA = MemberOf(context, a, name);
    const Avm1Value second = MemberOf(context, b, name);
    const double product = (NumberOf(context, ofA) - NumberOf(context, second)) * NumberOf(context, f);
    return ScriptAdd(context, first, Avm1Value::Number(product));
}

Avm1Value G::RectangleContains(Avm1Context* context, const Supplier& x, const Supplier& y, const Avm1Value& rectangle) {
    Avm1Value c = ScriptLess(context, x(), MemberOf(context, rectangle, u"x"));
    if (Truth(context, c)) return Avm1Value::Boolean(false);
    Avm1Value px = x();
    Avm1Value rx = MemberOf(context, rectangle, u"x");
    Avm1Value sum = ScriptAdd(context, rx, MemberOf(context, rectangle, u"width"));
    c = ScriptLess(context, px, sum);
    if (!Truth(context, c)) return c;
    c = ScriptLess(context, y(), MemberOf(context, rectangle, u"y"));
    if (Truth(context, c)) return Avm1Value::Boolean(false);
    Avm1Value py = y();
    Avm1Value ry = MemberOf(context, rectangle, u"y");
    sum = ScriptAdd(context, ry, MemberOf(context, rectangle, u"height"));
    return ScriptLess(context, py, sum);
}

bool G::CallScriptOverride(Avm1Context* context, Avm1Object* object, const std::u16string& name) {
    if (object == nullptr) return false;
    auto* function = dynamic_cast<Avm1Function*>(DirectRead(context, object, name).AsObject());
    if (function == nullptr || function->IsNative()) return false;
    function->InvokeAsScriptFrame(context, Avm1Value::Object(object), {}, 1);
    return true;
}

// --- Colour transforms ---

int32_t G::ColorTransformChannelIndex(const std::u16string& name) {
    static const char16_t* const kNames[7] = {u"redMultiplier",   u"greenMultiplier", u"blueMultiplier",
                                              u"alphaMultiplier", u"redOffset",       u"greenOffset",
                                              u"blueOffset"};
    for (int32_t i = 0; i < 7; ++i) {
        if (name == kNames[i]) return i;
    }
    return 7;
}

bool G::HasChannelStore(const Avm1Object* object) {
    return object != nullptr && object->nativeKind == kColorTransformKind && object->nativeBlock != nullptr;
}

double* G::ChannelStore(Avm1Object* object, bool create) {
    if (object == nullptr) return nullptr;
    if (!HasChannelStore(object)) {
        if (!create) return nullptr;
        if (object->nativeKind != 0) object->ResetNativeKind();
        object->nativeKind = kColorTransformKind;
        object->hasPrimitiveValue = 1;
    }
    static_assert(sizeof(double) * 8 <= 64, "eight channels fit the native block");
    return reinterpret_cast<double*>(object->GetNativeBlock());
}

namespace {

double Quantize256(double m) { return (m >= 0 ? std::trunc(m * 256 + 0.001) : std::trunc(m * 256 - 0.001)) / 256; }

double ScaleOffset(double fraction) {
    const double v = fraction * 255;
    const double e = std::max(std::fabs(v) * 2e-7, 0.001);
    return v >= 0 ? std::trunc(v + e) : std::trunc(v - e);
}

}  // namespace

Avm1Object* G::CreateColorTransformObject(Avm1Object* prototype, const Types::ColorTransform& record) {
    Avm1Object* made = Avm1Object::Create();
    made->SetPrototype(prototype);
    double* store = ChannelStore(made, true);
    store[0] = Quantize256(record.redMultiplier);
    store[1] = Quantize256(record.greenMultiplier);
    store[2] = Quantize256(record.blueMultiplier);
    store[3] = Quantize256(record.alphaMultiplier);
    store[4] = ScaleOffset(record.redOffset);
    store[5] = ScaleOffset(record.greenOffset);
    store[6] = ScaleOffset(record.blueOffset);
    store[7] = ScaleOffset(record.alphaOffset);
    return made;
}

Types::ColorTransform G::ReadColorTransformRecord(Avm1Object* object, Avm1Context* context) {
    Types::ColorTransform record;
    if (object == nullptr) return record;
    auto read = [&](const char16_t* name, double undefinedValue) {
        const Avm1Value value = DirectRead(context, object, name);
        return value.IsUndefined() ? undefinedValue : NumberOf(context, value);
    };
    record.redMultiplier = static_cast<float>(read(u"redMultiplier", 1));
    record.greenMultiplier = static_cast<float>(read(u"greenMultiplier", 1));
    record.blueMultiplier = static_cast<float>(read(u"blueMultiplier", 1));
    record.alphaMultiplier = static_cast<float>(read(u"alphaMultiplier", 1));
    record.redOffset = static_cast<float>(read(u"redOffset", 0) / 255);
    record.greenOffset = static_cast<float>(read(u"greenOffset", 0) / 255);
    record.blueOffset = static_cast<float>(read(u"blueOffset", 0) / 255);
    record.alphaOffset = static_cast<float>(read(u"alphaOffset", 0) / 255);
    return record;
}

float G::ReadMultiplierMember(Avm1Object* object, Avm1Context* context, const std::u16string& name) {
    if (object == nullptr) return 1.0f;
    const Avm1Value value = DirectRead(context, object, name);
    const double number = value.IsUndefined() ? 1.0 : NumberOf(context, value);
    return static_cast<float>(ToInt16ByPlayerVersion(context, number * 256) / 256.0);
}

float G::ReadOffsetMember(Avm1Object* object, Avm1Context* context, const std::u16string& name) {
    if (object == nullptr) return 0.0f;
    const Avm1Value value = DirectRead(context, object, name);
    const double number = value.IsUndefined() ? 0.0 : NumberOf(context, value);
    return static_cast<float>(ToInt16ByPlayerVersion(context, number) / 255.0);
}

int16_t G::ToInt16ByPlayerVersion(Avm1Context* context, double value) {
    if (std::isnan(value)) return 0;
    const int32_t playerVersion = context != nullptr ? context->playerVersion : 32;
    uint64_t bits = 0;
    if (playerVersion < 10) {
        if (std::fabs(value) < 9.2e18) bits = static_cast<uint64_t>(static_cast<int64_t>(value));
    } else if (value > -2147483649.0 && value < 2147483648.0) {
        bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
    }
    return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFFu));
}

int32_t G::ArrayLikeCount(Avm1Object* object, Avm1Context* context) {
    if (object == nullptr) return 0;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) return array->GetLength(context);
    const double number = NumberOf(context, DirectRead(context, object, u"length"));
    if (!(number > 0)) return 0;
    if (number >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(number);
}

// --- Installation ---

void G::Install(Avm1Context* context) {
    Avm1Object* global = context->GetGlobal();
    Avm1Object* flash = GetOrCreatePackage(context, u"flash");
    global->SetMemberMinVersion(u"flash", 8, context);
    Avm1Object* geom = GetOrCreateChildObject(flash, u"geom", context);

    auto prototypeObject = [context] {
        Avm1Object* prototype = Avm1Object::Create();
        prototype->SetPrototype(context->GetObjectPrototype());
        return prototype;
    };
    Avm1Object* pointPrototype = prototypeObject();
    Avm1Function* point = InstallPoint(context, pointPrototype);
    Avm1Object* rectanglePrototype = prototypeObject();
    Avm1Function* rectangle = InstallRectangle(context, rectanglePrototype, pointPrototype);
    MakeMembersEnumerable(pointPrototype, context);
    MakeMembersEnumerable(rectanglePrototype, context);
    Avm1Function* matrix = InstallMatrix(context, pointPrototype);
    Avm1Object* colorTransformPrototype = nullptr;
    Avm1Function* colorTransform = InstallColorTransform(context, colorTransformPrototype);
    Avm1Function* transform = InstallTransform(context, colorTransformPrototype);

    geom->SetMember(u"Point", Avm1Value::Object(point), context);
    geom->SetMember(u"Rectangle", Avm1Value::Object(rectangle), context);
    geom->SetMember(u"Matrix", Avm1Value::Object(matrix), context);
    geom->SetMember(u"ColorTransform", Avm1Value::Object(colorTransform), context);
    geom->SetMember(u"Transform", Avm1Value::Object(transform), context);
}

Avm1Function* G::InstallRectangle(Avm1Context* context, Avm1Object* rectanglePrototype, Avm1Object* pointPrototype) {
    Avm1Function* rectangle =
        Constructor(u"Rectangle", rectanglePrototype, context,
                    [](Avm1Context* callContext, Avm1Object* object, const std::vector<Avm1Value>& arguments) {
                        if (arguments.empty()) {
                            if (CallScriptOverride(callContext, object, u"setEmpty")) return;
                            for (const char16_t* name : {u"height", u"width", u"y", u"x"})
                                object->SetMember(name, Avm1Value::Number(0), callContext);
                            return;
                        }
                        const auto& names = RectangleNames();
                        for (std::size_t i = 0; i < names.size(); ++i)
                            object->SetMember(names[i], ArgumentAt(arguments, i), callContext);
                    });
    InstallRectangleMembers(context, rectanglePrototype, pointPrototype);
    return rectangle;
}

}  // namespace Veltrane::Avm1
