#include "avm1/Avm1FilterObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Avm1 {

namespace Avm1FilterObjectDetail {

// Marks the records this file hands to display objects: only they may be
// read back as Avm1FilterRecords.
struct DisplayRecordDeleter {
    void operator()(Tags::SwfFilter* filter) const { delete static_cast<Avm1FilterRecord*>(filter); }
};

Avm1Object* OwnObject(Avm1Object* object, const std::u16string& name, Avm1Context* context) {
    if (object == nullptr) return nullptr;
    Avm1Value value;
    if (!object->TryGetOwnValue(name, context, value)) return nullptr;
    return value.AsObject();
}

Avm1Object* GetOrCreatePackage(Avm1Object* parent, const std::u16string& name, Avm1Context* context) {
    if (Avm1Object* existing = OwnObject(parent, name, context)) return existing;
    Avm1Object* made = Avm1Object::Create();
    made->SetPrototype(context->GetObjectPrototype());
    parent->SetMember(name, Avm1Value::Object(made), context);
    return made;
}

void DefineMethod(Avm1Object* target, const std::u16string& name, Avm1NativeMethod native, Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    context->InitializeFunctionObject(function);
    target->SetMember(name, Avm1Value::Object(function), context);
    target->HideMember(name, context);
}

void Warn(Avm1Context* context, const std::string& message) {
    if (context != nullptr && context->warn) context->warn("AVM1", message);
}

// Appends the copy of one value's record when it is a filter with one.
bool Append(std::vector<std::shared_ptr<Tags::SwfFilter>>& list, const Avm1Value& value, Avm1Context* context) {
    if (list.size() >= Avm1FilterObjects::MaxFiltersPerList) {
        Warn(context,
             "A filter list longer than " + std::to_string(Avm1FilterObjects::MaxFiltersPerList) + " filters was cut.");
        return false;
    }
    Avm1BitmapFilterObject* filter = Avm1FilterObjects::FilterObjectOf(value);
    if (filter != nullptr && filter->record) list.push_back(Avm1FilterObjects::ToDisplayFilter(*filter->record));
    return true;
}

void Publish(Avm1Context* context, Avm1Object* package, const std::u16string& className, Avm1Object* prototype,
             Avm1FilterRecordFactory factory) {
    Avm1NativeMethod make = [className, prototype, factory](Avm1Context* callContext, const Avm1Value&,
                                                            const std::vector<Avm1Value>& arguments) {
        return Avm1Value::Object(Avm1BitmapFilterObject::Create(className, factory(callContext, arguments), prototype));
    };
    Avm1NativeMethod call = [className, factory, make](Avm1Context* callContext, const Avm1Value& self,
                                                       const std::vector<Avm1Value>& arguments) {
        Avm1BitmapFilterObject* filter = Avm1FilterObjects::FilterObjectOf(self);
        if (filter == nullptr || filter->className != className) return make(callContext, self, arguments);
        std::shared_ptr<Avm1FilterRecord> record = factory(callContext, arguments);
        if (!filter->record) filter->record = std::move(record);
        return Avm1Value();
    };
    Avm1NativeMethod super = [className, prototype, factory, call](Avm1Context* callContext, const Avm1Value& self,
                                                                   const std::vector<Avm1Value>& arguments) {
        Avm1Object* object = self.AsObject();
        if (object == nullptr || Avm1FilterObjects::FilterObjectOf(self) != nullptr) {
            return call(callContext, self, arguments);
        }
        object->SetNativeDelegate(
            Avm1BitmapFilterObject::Create(className, factory(callContext, arguments), prototype));
        return self;
    };
    Avm1Function* function = Avm1Function::CreateNative(false, call);
    function->name = className;
    function->nativeConstructor = make;
    function->builtinPrototype = prototype;
    function->superCallNative = super;
    function->nativeReferences.push_back(prototype);
    context->InitializeFunctionObject(function);
    function->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    prototype->SetMember(u"constructor", Avm1Value::Object(function), context);
    prototype->HideMember(u"constructor", context);
    context->SetObjectFactory(prototype, [className, prototype]() -> Avm1Object* {
        return Avm1BitmapFilterObject::Create(className, nullptr, prototype);
    });
    package->SetMember(className, Avm1Value::Object(function), context);
}

}  // namespace Avm1FilterObjectDetail

using namespace Avm1FilterObjectDetail;

Avm1FilterRecord::Avm1FilterRecord() : angleDegrees(std::numeric_limits<double>::quiet_NaN()) {}

Avm1BitmapFilterObject* Avm1BitmapFilterObject::Create(const std::u16string& className,
                                                       std::shared_ptr<Avm1FilterRecord> record,
                                                       Avm1Object* prototype) {
    auto* object = GcNew<Avm1BitmapFilterObject>();
    object->className = className;
    object->record = std::move(record);
    object->SetPrototype(prototype);
    return object;
}

void Avm1BitmapFilterObject::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    if (record) tracer.Mark(record->mapBitmapObject);
}

Avm1BitmapFilterObject* Avm1FilterObjects::FilterObjectOf(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return nullptr;
    if (auto* filter = dynamic_cast<Avm1BitmapFilterObject*>(object)) return filter;
    if (object->hasNativeDelegate == 0) return nullptr;
    return dynamic_cast<Avm1BitmapFilterObject*>(object->nativeDelegate);
}

std::shared_ptr<const Avm1FilterRecord> Avm1FilterObjects::RecordOf(const Avm1Value& value) {
    Avm1BitmapFilterObject* filter = FilterObjectOf(value);
    return filter != nullptr ? filter->record : nullptr;
}

std::u16string Avm1FilterObjects::ClassName(Tags::SwfFilterType type) {
    static const char16_t* const kNames[] = {u"DropShadowFilter",  u"BlurFilter",          u"GlowFilter",
                                             u"BevelFilter",       u"GradientGlowFilter",  u"ConvolutionFilter",
                                             u"ColorMatrixFilter", u"GradientBevelFilter", u"DisplacementMapFilter"};
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(kNames) ? kNames[index] : u"BitmapFilter";
}

std::shared_ptr<Avm1FilterRecord> Avm1FilterObjects::Copy(const Avm1FilterRecord& record) {
    return std::make_shared<Avm1FilterRecord>(record);
}

std::shared_ptr<Tags::SwfFilter> Avm1FilterObjects::ToDisplayFilter(const Avm1FilterRecord& record) {
    auto* copy = new Avm1FilterRecord(record);
    copy->mapBitmapObject = nullptr;
    copy->ScriptValueBits = std::bit_cast<uint64_t>(record.angleDegrees);
    // The renderer reads the displacement map from the display record's fields.
    copy->MapBitmap = record.mapBitmap;
    copy->MapPointX = record.mapPointX;
    copy->MapPointY = record.mapPointY;
    copy->ComponentX = record.componentX;
    copy->ComponentY = record.componentY;
    copy->ScaleX = record.scaleX;
    copy->ScaleY = record.scaleY;
    copy->MapMode = static_cast<uint8_t>(record.mode);
    return std::shared_ptr<Tags::SwfFilter>(copy, DisplayRecordDeleter{});
}

std::shared_ptr<Avm1FilterRecord> Avm1FilterObjects::FromDisplayFilter(const std::shared_ptr<Tags::SwfFilter>& filter) {
    if (!filter) return nullptr;
    if (std::get_deleter<DisplayRecordDeleter>(filter) != nullptr) {
        return Copy(static_cast<const Avm1FilterRecord&>(*filter));
    }
    auto record = std::make_shared<Avm1FilterRecord>();
    static_cast<Tags::SwfFilter&>(*record) = *filter;
    record->angleDegrees = std::bit_cast<double>(filter->ScriptValueBits);
    return record;
}

std::vector<std::shared_ptr<Tags::SwfFilter>> Avm1FilterObjects::ToDisplayFilters(Avm1Context* context,
                                                                                  const Avm1Value& value) {
    std::vector<std::shared_ptr<Tags::SwfFilter>> list;
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return list;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        // Only present elements: a script-set length of 2^31 costs nothing.
        std::vector<int32_t> indices = array->ElementIndicesInOrder();
        std::sort(indices.begin(), indices.end());
        for (int32_t index : indices) {
            if (index >= array->GetLength(context)) break;
            if (!Append(list, array->GetMember(Avm1Value::IntegerToString(index), context), context)) break;
        }
        return list;
    }
    for (const std::u16string& name : object->GetEnumerableNames(context)) {
        if (!Append(list, object->GetMember(name, context), context)) break;
    }
    return list;
}

Avm1Value Avm1FilterObjects::ToScriptArray(Avm1Context* context,
                                           const std::vector<std::shared_ptr<Tags::SwfFilter>>& list) {
    Avm1Array* array = context->CreateArray(0);
    for (const std::shared_ptr<Tags::SwfFilter>& entry : list) {
        std::shared_ptr<Avm1FilterRecord> record = FromDisplayFilter(entry);
        if (!record) continue;
        const std::u16string name = ClassName(record->Type);
        Avm1Object* prototype = Avm1FilterBuiltins::FlashClassPrototype(context, name);
        array->Push(Avm1Value::Object(Avm1BitmapFilterObject::Create(name, std::move(record), prototype)));
    }
    return Avm1Value::Object(array);
}

Avm1Object* Avm1FilterBuiltins::FlashClassPrototype(Avm1Context* context, const std::u16string& className) {
    const std::u16string package = className == u"BitmapData" ? u"display"
                                   : className == u"Point"    ? u"geom"
                                                              : u"filters";
    Avm1Object* found =
        OwnObject(OwnObject(OwnObject(context->GetGlobal(), u"flash", context), package, context), className, context);
    if (found != nullptr && typeid(*found) == typeid(Avm1Function)) {
        if (Avm1Object* prototype = OwnObject(found, u"prototype", context)) return prototype;
    }
    return context->GetObjectPrototype();
}

void Avm1FilterBuiltins::Install(Avm1Context* context) {
    Avm1Object* global = context->GetGlobal();
    Avm1Object* flash = GetOrCreatePackage(global, u"flash", context);
    global->SetMemberMinVersion(u"flash", 8, context);
    Avm1Object* filters = GetOrCreatePackage(flash, u"filters", context);

    Avm1Object* base = Avm1Object::Create();
    base->SetPrototype(context->GetObjectPrototype());
    DefineMethod(
        base, u"clone",
        [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) -> Avm1Value {
            Avm1BitmapFilterObject* filter = Avm1FilterObjects::FilterObjectOf(self);
            if (filter == nullptr || !filter->record) return Avm1Value();
            return Avm1Value::Object(Avm1BitmapFilterObject::Create(
                filter->className, Avm1FilterObjects::Copy(*filter->record), filter->prototype));
        },
        context);
    Publish(context, filters, u"BitmapFilter", base,
            [](Avm1Context*, const std::vector<Avm1Value>&) { return std::shared_ptr<Avm1FilterRecord>(); });

    using T = Tags::SwfFilterType;
    for (T type : {T::Blur, T::Glow, T::DropShadow, T::Bevel, T::GradientGlow, T::GradientBevel, T::ColorMatrix,
                   T::Convolution, kDisplacementMapFilter}) {
        Avm1Object* prototype = Avm1Object::Create();
        prototype->SetPrototype(base);
        DefineProperties(type, prototype, context);
        Publish(context, filters, Avm1FilterObjects::ClassName(type), prototype, Factory(type));
    }
}

}  // namespace Veltrane::Avm1
