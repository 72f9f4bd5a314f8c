#include "avm1/Avm1Context.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1ButtonObject.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1MovieClipObject.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GraphicsSurface.h"
#include "avm1/Avm1HostServices.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Value.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/ButtonObject.h"
#include "display/ButtonStateContainer.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/VideoObject.h"
#include "media/SwfCaptureHub.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Avm1 {

namespace Avm1ContextDetail {

bool IsObjectValue(const Avm1Value& value) { return value.IsObject() && value._ref != nullptr; }

bool IsFunction(const Avm1Object* object) {
    return object != nullptr && dynamic_cast<const Avm1Function*>(object) != nullptr;
}

// "TextField", "Button", "Video" or "MovieClip" by the exact class.
const char16_t* KindName(Display::DisplayObject* object) {
    if (object == nullptr) return u"MovieClip";
    if (typeid(*object) == typeid(Display::TextFieldObject)) return u"TextField";
    if (typeid(*object) == typeid(Display::ButtonObject)) return u"Button";
    if (typeid(*object) == typeid(Display::VideoObject)) return u"Video";
    return u"MovieClip";
}

}  // namespace Avm1ContextDetail

void Avm1BuiltinSet::Trace(GcTracer& tracer) const {
    for (Avm1Object* object :
         {global, objectPrototype, functionPrototype, arrayPrototype, stringPrototype, stringConstructor,
          numberPrototype, booleanPrototype, movieClipPrototype, buttonPrototype, textFieldPrototype, videoPrototype,
          textFormatPrototype, textFormatConstructor, addListenerFunction, removeListenerFunction,
          broadcastMessageFunction, stageObject}) {
        tracer.Mark(object);
    }
}

Avm1Context* Avm1Context::Create(int32_t rootSwfVersion, Display::MovieClip* rootClip) {
    return GcNew<Avm1Context>(rootSwfVersion, rootClip);
}

Avm1Context::Avm1Context(int32_t rootVersion, Display::MovieClip* root) : rootSwfVersion(rootVersion), rootClip(root) {
    ScriptClockMilliseconds = [] {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count()) *
               1e-6;
    };
    random.Reset();
    // The root's set exists from the start; the runtime's installer fills it.
    auto set = std::make_unique<Avm1BuiltinSet>();
    set->isSwf7Set = rootVersion >= 7;
    set->global = Avm1Object::Create();
    builtinSets[rootVersion >= 7 ? 1 : 0] = std::move(set);
}

Avm1Context::~Avm1Context() { SetInputMethod(nullptr); }

void Avm1Context::Trace(GcTracer& tracer) {
    for (const auto& set : builtinSets) {
        if (!set) continue;
        set->Trace(tracer);
        if (set->nativeTable && traceNativeTable) traceNativeTable(*set->nativeTable, tracer);
    }
    tracer.Mark(rootClip);
    tracer.Mark(stage);
    for (auto& [name, function] : registeredClassesBelow7) tracer.Mark(function);
    for (auto& [name, function] : registeredClasses7) tracer.Mark(function);
    for (auto& [prototype, factory] : objectFactories) tracer.Mark(prototype);
    for (auto& [prototype, installers] : deferredInstallers) tracer.Mark(prototype);
    for (auto& [name, callback] : externalCallbacks) {
        tracer.Mark(callback.instance._ref);
        tracer.Mark(callback.method);
    }
    for (GcObject* object : shutdownKeepAlive) tracer.Mark(object);
    for (auto& [level, clip] : levels) tracer.Mark(clip);
    tracer.Mark(captureHub);
    tracer.Mark(imeObject);
    for (auto& [field, state] : textSelections) tracer.Mark(field);
    for (auto& [object, scriptObject] : scriptObjects) {
        tracer.Mark(object);
        tracer.Mark(scriptObject);
    }
    std::lock_guard<std::recursive_mutex> lock(asyncMutex);
    for (const Avm1AsyncCallback& record : asyncCallbacks) tracer.Mark(record.owner);
    for (auto& [request, unused] : dataRequests) tracer.Mark(request);
    for (auto& [request, unused] : xmlSocketRequests) tracer.Mark(request);
}

// --- Versions ---

int32_t Avm1Context::SwfVersionOf(Display::MovieClip* clip) const {
    if (movieSwfVersion) {
        const int32_t version = movieSwfVersion(clip);
        if (version >= 1) return version;
    }
    return rootSwfVersion;
}

int32_t Avm1Context::RootSwfVersion() const {
    if (rootVersionOverride > 0) return rootVersionOverride;
    if (movieSwfVersion && rootClip != nullptr) {
        const int32_t version = movieSwfVersion(rootClip);
        if (version >= 1) return version;
    }
    return rootSwfVersion;
}

Display::MovieClip* Avm1Context::CurrentTargetClip() const {
    int32_t version = 0;
    Display::MovieClip* target = nullptr;
    if (interpreter != nullptr && interpreter->TryGetCurrentFrame(version, target) && target != nullptr) return target;
    return rootClip;
}

int32_t Avm1Context::CurrentSwfVersion() const {
    if (interpreter != nullptr) {
        int32_t frameVersion = 0;
        Display::MovieClip* target = nullptr;
        if (interpreter->TryGetCurrentFrame(frameVersion, target)) {
            if (frameVersion > 0) return frameVersion;
            return SwfVersionOf(target != nullptr ? target : rootClip);
        }
    }
    return SwfVersionOf(rootClip);
}

std::optional<int32_t> Avm1Context::ParseTimeoutOverride(const char* text) {
    if (text == nullptr) return std::nullopt;
    auto isSpace = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    std::string value(text);
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && isSpace(value[begin])) ++begin;
    while (end > begin && isSpace(value[end - 1])) --end;
    if (begin >= end) return std::nullopt;
    bool negative = false;
    if (value[begin] == '+' || value[begin] == '-') {
        negative = value[begin] == '-';
        ++begin;
    }
    if (begin >= end) return std::nullopt;
    int64_t number = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (value[i] < '0' || value[i] > '9') return std::nullopt;
        number = number * 10 + (value[i] - '0');
        if (number > 2147483648LL) return std::nullopt;
    }
    if (negative) number = -number;
    if (number <= 0 || number > 2147483647) return std::nullopt;
    return static_cast<int32_t>(number);
}

int32_t Avm1Context::EffectiveScriptTimeoutSeconds() const {
    static const std::optional<int32_t> override = ParseTimeoutOverride(std::getenv("VELTRANE_SCRIPT_TIMEOUT_SECONDS"));
    return override ? *override : scriptTimeoutSeconds;
}

// --- Builtin sets ---

Avm1BuiltinSet* Avm1Context::CurrentBuiltinSet() {
    if (installingSet != nullptr) return installingSet;
    return BuiltinSetForVersion(RunningSwfVersion());
}

Avm1BuiltinSet* Avm1Context::BuiltinSetForVersion(int32_t version) {
    const std::size_t index = version >= 7 ? 1 : 0;
    if (builtinSets[index]) return builtinSets[index].get();
    return CreateBuiltinSet(index == 1);
}

Avm1BuiltinSet* Avm1Context::BuiltinSetFor(Display::DisplayObject* object) {
    for (Display::DisplayObject* walk = object; walk != nullptr; walk = walk->parent) {
        if (Display::MovieClip* clip = walk->AsMovieClip()) return BuiltinSetForVersion(SwfVersionOf(clip));
    }
    return CurrentBuiltinSet();
}

// An installer that throws leaves no half-built set behind: the slot is
// emptied again, so the next use builds the set afresh instead of serving
// missing prototypes for the rest of the session.
Avm1BuiltinSet* Avm1Context::CreateBuiltinSet(bool swf7Set) {
    auto set = std::make_unique<Avm1BuiltinSet>();
    set->isSwf7Set = swf7Set;
    set->global = Avm1Object::Create();
    Avm1BuiltinSet* made = set.get();
    const std::size_t index = swf7Set ? 1 : 0;
    if (builtinSets[index]) ResetStageHandlers(*builtinSets[index]);
    builtinSets[index] = std::move(set);
    Avm1BuiltinSet* const remembered = installingSet;
    installingSet = made;
    try {
        if (installBuiltins) installBuiltins(this);
    } catch (...) {
        installingSet = remembered;
        if (builtinSets[index].get() == made) builtinSets[index].reset();
        throw;
    }
    installingSet = remembered;
    return made;
}

std::vector<Avm1BuiltinSet*> Avm1Context::AllBuiltinSets() {
    std::vector<Avm1BuiltinSet*> sets;
    const std::size_t first = rootSwfVersion >= 7 ? 1 : 0;
    if (builtinSets[first]) sets.push_back(builtinSets[first].get());
    if (builtinSets[1 - first]) sets.push_back(builtinSets[1 - first].get());
    return sets;
}

Avm1Object* Avm1Context::GetGlobal() { return CurrentBuiltinSet()->global; }

// --- Class prototypes and linking ---

Avm1Value Avm1Context::GetFunctionPrototypeValue(Avm1Value& functionValue) {
    functionValue = Avm1Value();
    Avm1Object* global = GetGlobal();
    if (global != nullptr && global->TryGetOwnValueOrAccessor(u"Function", this, functionValue) &&
        !functionValue.IsUndefined()) {
        if (Avm1ContextDetail::IsObjectValue(functionValue)) {
            Avm1Value prototype;
            if (functionValue.AsObject()->TryGetOwnValueOrAccessor(u"prototype", this, prototype)) return prototype;
        }
        return Avm1Value();
    }
    functionValue = Avm1Value();
    Avm1Object* builtin = GetFunctionPrototype();
    return builtin != nullptr ? Avm1Value::Object(builtin) : Avm1Value::Null();
}

void Avm1Context::InitializeFunctionObject(Avm1Function* function) {
    if (function == nullptr) return;
    Avm1Value classValue;
    const Avm1Value prototype = GetFunctionPrototypeValue(classValue);
    if (prototype.IsUndefined()) {
        function->DeleteMember(u"__proto__", this);
    } else if (prototype.IsNull()) {
        function->SetPrototype(nullptr);
    } else if (Avm1ContextDetail::IsObjectValue(prototype)) {
        function->SetPrototype(prototype.AsObject());
    } else if (!prototype.IsObject()) {
        function->SetPrototypeValue(false, this, prototype);
    }
    Avm1Value constructor = classValue;
    if (classValue.IsUndefined() && GetFunctionPrototype() != nullptr) {
        GetFunctionPrototype()->TryGetOwnValue(u"constructor", this, constructor);
    }
    if (playerVersion < 24) {
        if (!Avm1ContextDetail::IsFunction(constructor.AsObject())) return;
    } else if (!constructor.IsObject()) {
        return;
    }
    const std::u16string name = function->name;
    function->SetMember(u"constructor", constructor, this);
    function->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, this);
    function->name = name;
}

void Avm1Context::SetPrototypeFromGlobalClass(Avm1Object* object, const std::u16string& className) {
    Avm1Object* global = GetGlobal();
    if (global == nullptr || object == nullptr) return;
    Avm1Value classValue;
    if (!global->TryGetOwnValueOrAccessor(className, this, classValue) ||
        !Avm1ContextDetail::IsObjectValue(classValue)) {
        return;
    }
    Avm1Value prototype;
    if (!classValue.AsObject()->TryGetOwnValueOrAccessor(u"prototype", this, prototype)) return;
    if (Avm1ContextDetail::IsObjectValue(prototype)) {
        object->SetPrototype(prototype.AsObject());
    } else {
        object->SetPrototypeValue(false, this, prototype);
    }
}

Avm1Array* Avm1Context::CreateArray(int32_t capacity) {
    Avm1Array* array = Avm1Array::Create(capacity);
    Avm1Object* global = GetGlobal();
    Avm1Value arrayClass;
    if (global == nullptr || !global->TryGetOwnValueOrAccessor(u"Array", this, arrayClass)) {
        if (installingSet != nullptr) array->SetPrototype(installingSet->arrayPrototype);
        return array;
    }
    if (!Avm1ContextDetail::IsObjectValue(arrayClass)) return array;
    Avm1Value prototype;
    const bool present =
        arrayClass.AsObject()->TryGetOwnValueOrAccessor(u"prototype", this, prototype) && !prototype.IsUndefined();
    if (present) {
        if (Avm1ContextDetail::IsObjectValue(prototype)) {
            array->SetPrototype(prototype.AsObject());
        } else {
            array->SetPrototypeValue(false, this, prototype);
        }
    }
    if (playerVersion >= 24) {
        array->constructorLink = arrayClass.AsObject();
    } else if (present && prototype.AsObject() != CurrentBuiltinSet()->arrayPrototype) {
        array->constructorLink = arrayClass.AsObject();
    }
    return array;
}

Avm1Array* Avm1Context::CreateArrayWithConstructor(int32_t capacity) {
    Avm1Array* array = CreateArray(capacity);
    if (playerVersion > 9 || array->constructorLink != nullptr) return array;
    Avm1Object* global = GetGlobal();
    Avm1Value arrayClass;
    if (global == nullptr || !global->TryGetOwnValueOrAccessor(u"Array", this, arrayClass)) return array;
    Avm1Object* function = arrayClass.AsObject();
    if (function == nullptr || typeid(*function) != typeid(Avm1Function)) return array;
    array->SetMember(u"constructor", arrayClass, this);
    array->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, this);
    return array;
}

void Avm1Context::InvokeDisplayClassConstructor(Display::DisplayObject* object) {
    const std::u16string kind = Avm1ContextDetail::KindName(object);
    if (kind == u"MovieClip") return;
    Avm1BuiltinSet* set = BuiltinSetFor(object);
    if (set->global == nullptr) return;
    Avm1Value classValue;
    if (!set->global->TryGetOwnMember(kind, this, classValue) || !Avm1ContextDetail::IsObjectValue(classValue)) return;
    auto* function = dynamic_cast<Avm1Function*>(classValue.AsObject());
    if (function == nullptr || function->IsNative()) return;
    Avm1Object* scriptObject = WrapDisplayObject(object);
    if (scriptObject == nullptr) return;
    function->InvokeAsScriptFrame(this, Avm1Value::Object(scriptObject), {}, 1);
}

Avm1Object* Avm1Context::GetDisplayClassPrototype(Display::DisplayObject* object) {
    Avm1BuiltinSet* set = BuiltinSetFor(object);
    std::u16string kind = Avm1ContextDetail::KindName(object);
    // Sets without a Video class show videos as clips.
    if (kind == u"Video" && set->videoPrototype == nullptr) kind = u"MovieClip";
    if (set->global != nullptr) {
        Avm1Value classValue;
        if (set->global->TryGetOwnValueOrAccessor(kind, this, classValue) &&
            Avm1ContextDetail::IsObjectValue(classValue)) {
            Avm1Value prototype;
            if (classValue.AsObject()->TryGetOwnValueOrAccessor(u"prototype", this, prototype) &&
                Avm1ContextDetail::IsObjectValue(prototype)) {
                return prototype.AsObject();
            }
        }
    }
    if (kind == u"TextField") return set->textFieldPrototype;
    if (kind == u"Button") return set->buttonPrototype;
    if (kind == u"Video") return set->videoPrototype;
    return set->movieClipPrototype;
}

// --- Registered classes ---

bool Avm1Context::RegisterClass(const std::optional<std::u16string>& name, Avm1Function* constructor) {
    if (!name) return false;
    const bool below7 = RunningSwfVersion() < 7;
    if (constructor != nullptr) {
        if (below7) {
            registeredClassesBelow7.Remove(*name);
            registrationOrderBelow7.Remove(*name);
            registeredClassesBelow7.Set(*name, constructor);
            registrationOrderBelow7.Set(*name, ++registrationCount);
        } else {
            registeredClasses7.Set(*name, constructor);
            registrationOrder7.Set(*name, ++registrationCount);
        }
        return true;
    }
    if (below7) {
        registeredClassesBelow7.Remove(*name);
        registrationOrderBelow7.Remove(*name);
    } else {
        registeredClasses7.Remove(*name);
        registrationOrder7.Remove(*name);
    }
    return true;
}

bool Avm1Context::TryGetRegisteredClass(int32_t swfVersion, const std::u16string& name,
                                        Avm1Function*& constructor) const {
    constructor = nullptr;
    Avm1Function* const* found = swfVersion < 7 ? registeredClassesBelow7.Find(name) : registeredClasses7.Find(name);
    if (found == nullptr) return false;
    constructor = *found;
    return true;
}

bool Avm1Context::HasRegisteredClasses() const {
    return registeredClassesBelow7.Count() > 0 || registeredClasses7.Count() > 0;
}

bool Avm1Context::IsRegisteredSymbol(const std::u16string& name) const {
    return registeredClassesBelow7.ContainsKey(name) || registeredClasses7.ContainsKey(name);
}

std::optional<std::u16string> Avm1Context::FindRegisteredClassName(int32_t swfVersion,
                                                                   Avm1Function* constructor) const {
    if (constructor == nullptr) return std::nullopt;
    std::optional<std::u16string> best;
    int64_t bestNumber = -1;
    auto consider = [&](const std::u16string& name, int64_t number) {
        if (number > bestNumber) {
            bestNumber = number;
            best = name;
        }
    };
    if (swfVersion < 7) {
        for (const auto& [name, function] : registeredClassesBelow7) {
            if (function != constructor) continue;
            const int64_t* number = registrationOrderBelow7.Find(name);
            consider(name, number != nullptr ? *number : 0);
        }
    } else {
        for (const auto& [name, function] : registeredClasses7) {
            if (function != constructor) continue;
            const int64_t* number = registrationOrder7.Find(name);
            consider(name, number != nullptr ? *number : 0);
        }
    }
    return best;
}

// --- Factories ---

void Avm1Context::SetObjectFactory(Avm1Object* prototype, std::function<Avm1Object*()>&& factory) {
    if (prototype == nullptr || !factory) return;
    objectFactories.Set(prototype, std::move(factory));
}

Avm1Object* Avm1Context::CreateObjectForPrototype(Avm1Object* prototype) {
    if (objectFactories.Count() == 0 || prototype == nullptr) return nullptr;
    Avm1Object* walk = prototype;
    for (int looked = 0; looked < 64 && walk != nullptr; ++looked, walk = walk->prototype) {
        const std::function<Avm1Object*()>* factory = objectFactories.Find(walk);
        if (factory != nullptr) return (*factory)();
    }
    return nullptr;
}

// --- Script objects of display objects ---

Avm1Object* Avm1Context::WrapDisplayObject(Display::DisplayObject* object) {
    if (object == nullptr) return nullptr;
    Display::MovieClip* clip = object->AsMovieClip();
    // Clips find their object through their own slot, without hashing.
    if (clip != nullptr && clip->scriptObject != nullptr) {
        auto* own = dynamic_cast<Avm1MovieClipObject*>(clip->scriptObject);
        if (own != nullptr && own->inContextTable && own->context == this) {
            EnsureScriptObjectPrototype(object, own);
            return own;
        }
    }
    if (Avm1Object* const* found = scriptObjects.Find(object)) {
        EnsureScriptObjectPrototype(object, *found);
        return *found;
    }
    Avm1Object* made = nullptr;
    if (clip != nullptr) {
        Avm1MovieClipObject* clipObject = Avm1MovieClipObject::Create(clip, this);
        clipObject->inContextTable = true;
        made = clipObject;
    } else if (object->AsButton() != nullptr) {
        made = Avm1ButtonObject::Create(object, this);
    } else {
        made = Avm1DisplayObjectWrapper::Create(object, this);
    }
    scriptObjects.Set(object, made);
    EnsureScriptObjectPrototype(object, made);
    if (object->AsButton() != nullptr) RunDeferredInstallers(BuiltinSetFor(object)->buttonPrototype);
    PrepareTextFieldObject(object, made);
    return made;
}

bool Avm1Context::TryGetScriptObject(Display::DisplayObject* object, Avm1Object*& scriptObject) {
    scriptObject = nullptr;
    if (object == nullptr) return false;
    Avm1Object* const* found = scriptObjects.Find(object);
    if (found == nullptr) return false;
    scriptObject = *found;
    EnsureScriptObjectPrototype(object, scriptObject);
    return true;
}

void Avm1Context::EnsureScriptObjectPrototype(Display::DisplayObject* object, Avm1Object* scriptObject) {
    if (scriptObject == nullptr || scriptObject->prototype != nullptr) return;
    Avm1Object* proto = GetDisplayClassPrototype(object);
    if (proto != nullptr) scriptObject->SetPrototype(proto);
    PrepareTextFieldObject(object, scriptObject);
}

void Avm1Context::PrepareTextFieldObject(Display::DisplayObject* object, Avm1Object* scriptObject) {
    if (object == nullptr || typeid(*object) != typeid(Display::TextFieldObject) || GetArrayPrototype() == nullptr) {
        return;
    }
    RunDeferredInstallers(BuiltinSetFor(object)->textFieldPrototype);
    MakeSelfListener(scriptObject);
}

void Avm1Context::AddDeferredInstaller(Avm1Object* prototype, std::function<void()> installer) {
    if (prototype == nullptr || !installer) return;
    deferredInstallers[prototype].push_back(std::move(installer));
}

void Avm1Context::RunDeferredInstallers(Avm1Object* prototype) {
    if (prototype == nullptr) return;
    if (std::vector<std::function<void()>>* found = deferredInstallers.Find(prototype)) {
        // Taken out first: an installer may wrap a field and come back here.
        std::vector<std::function<void()>> installers = std::move(*found);
        deferredInstallers.Remove(prototype);
        for (std::function<void()>& installer : installers) installer();
    }
    if (runDeferredInstallers) runDeferredInstallers(prototype);
}

void Avm1Context::MakeSelfListener(Avm1Object* object) {
    if (object == nullptr) return;
    if (makeSelfListener) {
        makeSelfListener(object);
        return;
    }
    auto* listeners = dynamic_cast<Avm1Array*>(object->GetMember(u"_listeners", this).AsObject());
    if (listeners == nullptr) {
        listeners = CreateArray(0);
        object->SetMember(u"_listeners", Avm1Value::Object(listeners), this);
        object->SetMemberFlags(u"_listeners", DontEnum, 0, this);
    }
    const int32_t length = listeners->GetLength(this);
    for (int32_t i = 0; i < length; ++i) {
        Avm1Value element;
        if (listeners->TryGetElement(i, element) && element.AsObject() == object) return;
    }
    listeners->Push(Avm1Value::Object(object));
}

void Avm1Context::AttachPendingPrototypes() {
    for (auto& [object, scriptObject] : scriptObjects) EnsureScriptObjectPrototype(object, scriptObject);
}

void Avm1Context::PruneScriptObjects() {
    if (scriptObjects.Count() == 0 && textSelections.Count() == 0) return;
    auto offList = [this](Display::DisplayObject* object) {
        Display::DisplayObject* top = object;
        for (int32_t steps = 0; top->parent != nullptr && steps < 1 << 20; ++steps) top = top->parent;
        return top != rootClip && dynamic_cast<Display::Stage*>(top) == nullptr;
    };
    std::vector<Display::DisplayObject*> gone;
    for (auto& [object, scriptObject] : scriptObjects) {
        if (offList(object)) gone.push_back(object);
    }
    for (Display::DisplayObject* object : gone) {
        if (Avm1Object* const* found = scriptObjects.Find(object)) {
            if (Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(*found)) clipObject->inContextTable = false;
        }
        scriptObjects.Remove(object);
    }
    std::vector<Display::TextFieldObject*> goneFields;
    for (auto& [field, state] : textSelections) {
        if (offList(field)) goneFields.push_back(field);
    }
    for (Display::TextFieldObject* field : goneFields) textSelections.Remove(field);
}

Avm1Object* Avm1Context::ScriptObjectForChild(Display::DisplayObject* object) {
    // A button state's container stands for nothing itself: the climb goes
    // on to its button. Bounded, though state containers never nest.
    for (int32_t steps = 0; object != nullptr && steps < 64; ++steps) {
        if (object->AsMovieClip() != nullptr) return WrapDisplayObject(object);
        const int32_t version = RunningSwfVersion();
        if (object->AsButton() != nullptr && version >= 6) return WrapDisplayObject(object);
        if (typeid(*object) == typeid(Display::VideoObject)) return WrapDisplayObject(object);
        if (typeid(*object) == typeid(Display::TextFieldObject) && version >= 6) {
            Display::Stage* stage = object->GetStage();
            if (stage == nullptr || !stage->textFieldVersion ||
                stage->textFieldVersion(static_cast<Display::TextFieldObject&>(*object)) >= 6) {
                return WrapDisplayObject(object);
            }
        }
        Display::DisplayObject* parent = object->parent;
        if (parent == nullptr) return nullptr;
        if (typeid(*parent) != typeid(Display::ButtonStateContainer)) return WrapDisplayObject(parent);
        object = parent->parent;
    }
    return nullptr;
}

Display::MovieClip* Avm1Context::RootOf(Display::DisplayObject* object) {
    Display::MovieClip* topmost = nullptr;
    for (Display::DisplayObject* walk = object; walk != nullptr && dynamic_cast<Display::Stage*>(walk) == nullptr;
         walk = walk->parent) {
        Display::MovieClip* clip = walk->AsMovieClip();
        if (clip == nullptr) continue;
        if (clip->lockRoot != 0 || clip->isAvm1RootInAvm2) return clip;
        topmost = clip;
    }
    return topmost != nullptr ? topmost : rootClip;
}

Display::MovieClip* Avm1Context::LoadedMovieRootOf(Display::DisplayObject* object) {
    Display::MovieClip* topmost = nullptr;
    for (Display::DisplayObject* walk = object; walk != nullptr && dynamic_cast<Display::Stage*>(walk) == nullptr;
         walk = walk->parent) {
        Display::MovieClip* clip = walk->AsMovieClip();
        if (clip == nullptr) continue;
        if (clip->loadedMovieRoot != 0) return clip;
        topmost = clip;
    }
    return topmost != nullptr ? topmost : rootClip;
}

void Avm1Context::RebindBuiltinPrototype(Display::DisplayObject* object) {
    if (object == nullptr) return;
    Avm1Object* const* found = scriptObjects.Find(object);
    if (found == nullptr || *found == nullptr) return;
    Avm1Object* scriptObject = *found;
    Avm1BuiltinSet* serving = BuiltinSetFor(object);
    Avm1Object* target = serving != nullptr ? serving->movieClipPrototype : nullptr;
    const Avm1BuiltinSet* below7 = builtinSets[0].get();
    const Avm1BuiltinSet* from7 = builtinSets[1].get();
    if (below7 != nullptr && scriptObject->prototype == below7->movieClipPrototype) {
        if (target != nullptr) scriptObject->SetPrototype(target);
        return;
    }
    if (from7 != nullptr && scriptObject->prototype == from7->movieClipPrototype && target != nullptr) {
        scriptObject->SetPrototype(target);
    }
}

// --- Movie loads ---

void Avm1Context::EnqueueMovieUnload(Display::MovieClip* clip) {
    if (clip == nullptr) return;
    if (enqueueClipUnload) {
        enqueueClipUnload(clip);
        return;
    }
    ApplyQueuedUnload(clip);
}

bool Avm1Context::UnloadClip(Display::MovieClip* clip) {
    if (clip == nullptr) return false;
    if (cancelClipLoads) cancelClipLoads(clip);
    return unloadClipMovie ? unloadClipMovie(clip) : false;
}

void Avm1Context::ApplyQueuedUnload(Display::MovieClip* clip) {
    if (clip == nullptr) return;
    if (unloadClipMovie) unloadClipMovie(clip);
    if (setClipUrl) setClipUrl(clip, std::nullopt);
    if (!clip->removedFromList) {
        clip->contentUnloaded = true;
        clip->pendingLoadUrl.reset();
    }
}

std::optional<std::u16string> Avm1Context::ClipUrl(Display::MovieClip* clip) {
    if (clipUrlOverride) {
        if (std::optional<std::u16string> url = clipUrlOverride(clip)) return url;
    }
    if (clipUrl) return clipUrl(clip);
    return std::nullopt;
}

Display::MovieClip* Avm1Context::FindLevel(int32_t level) {
    if (rootClip != nullptr && rootClip->isAvm1RootInAvm2) return nullptr;
    if (level == 0) return rootClip;
    // On a stage the levels are its children; the table serves rootless set-ups.
    if (rootClip != nullptr && rootClip->parent != nullptr && typeid(*rootClip->parent) == typeid(Display::Stage)) {
        Display::DisplayObject* const* child = rootClip->parent->depthMap.Find(level);
        if (child == nullptr || *child == nullptr) return nullptr;
        Display::MovieClip* clip = (*child)->AsMovieClip();
        return clip != nullptr && clip->loadedMovieRoot != 0 ? clip : nullptr;
    }
    Display::MovieClip* const* found = levels.Find(level);
    return found != nullptr ? *found : nullptr;
}

Display::MovieClip* Avm1Context::SetLevel(int32_t level, Display::MovieClip* clip) {
    if (level == 0) return rootClip;
    Display::MovieClip* const* found = levels.Find(level);
    Display::MovieClip* previous = found != nullptr ? *found : nullptr;
    if (clip == nullptr) {
        levels.Remove(level);
    } else {
        levels.Set(level, clip);
    }
    return previous;
}

bool Avm1Context::RemoveLevel(int32_t level) {
    if (level == 0) return false;
    Display::MovieClip* const* found = levels.Find(level);
    if (found == nullptr) return false;
    Display::MovieClip* clip = *found;
    levels.Remove(level);
    if (clip != nullptr && clip->parent != nullptr) clip->parent->RemoveChild(clip);
    return true;
}

void Avm1Context::ClearLevels() {
    std::vector<int32_t> recorded;
    for (auto& [level, clip] : levels) recorded.push_back(level);
    for (int32_t level : recorded) RemoveLevel(level);
}

void Avm1Context::SetInputMethod(Avm1InputMethod* method) {
    if (inputMethod != nullptr && imeSubscription != 0) inputMethod->compositionChanged.Remove(imeSubscription);
    imeSubscription = 0;
    inputMethod = method;
    if (method != nullptr) {
        imeSubscription =
            method->compositionChanged.Add([this](const std::u16string& text) { BroadcastImeComposition(text); });
    }
}

bool Avm1Context::TickNetStreams(double frameIntervalMilliseconds) {
    if (netStreams.empty()) return false;
    // A tick may add or remove streams: walk a copy.
    const std::vector<Avm1TickableStream*> streams = netStreams;
    bool advanced = false;
    for (Avm1TickableStream* stream : streams) {
        if (stream == nullptr || !stream->IsPlayingOrQueued()) continue;
        stream->Tick(frameIntervalMilliseconds);
        advanced = true;
    }
    return advanced;
}

void Avm1Context::BroadcastImeComposition(const std::u16string& text) {
    PostAsyncCallback(
        [this, text] {
            if (imeObject == nullptr) return;
            const Avm1Value broadcast = imeObject->GetMember(u"broadcastMessage", this);
            auto* function = dynamic_cast<Avm1Function*>(broadcast.AsObject());
            if (function == nullptr) return;
            function->InvokeAsScriptFrame(this, Avm1Value::Object(imeObject),
                                          {Avm1Value::FromString(u"onIMEComposition"), Avm1Value::FromString(text)}, 1);
        },
        nullptr);
}

// --- getTimer ---

double Avm1Context::GetTimer() {
    ++getTimerCalls;
    if (getTimerCalls >= 20 && getTimerCalls % 5 == 0) ++getTimerNudge;
    double t = ElapsedMilliseconds ? ElapsedMilliseconds() : 0.0;
    if (!std::isfinite(t)) t = 0.0;
    t = std::fmod(std::floor(t), 4294967296.0);
    if (t < 0) t += 4294967296.0;
    return std::fmod(t + getTimerNudge, 4294967296.0);
}

void Avm1Context::HaltOnProtoLoop() {
    const std::string message = "A property lookup looped through a __proto__ chain that leads back to itself.";
    if (interpreter != nullptr) {
        interpreter->Halt(message);
    } else {
        lastHaltMessage = message + " AVM1 was halted.";
    }
}

Avm1Value Avm1InterpreterHooks::CallScriptFunction(Avm1Function*, const Avm1Value&, const std::vector<Avm1Value>&,
                                                   int32_t) {
    return Avm1Value();
}

Avm1Value Avm1InterpreterHooks::RunNativeInFrame(Avm1Context* context, Avm1Function* function,
                                                 const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments) {
    return function->native(context, thisValue, arguments);
}

Display::MovieClip* Avm1InterpreterHooks::FindTargetClip(const std::u16string&) { return nullptr; }

void Avm1GuardedCalls::Halt(const std::string& message) {
    halts.push_back(message + " AVM1 was halted.");
    context->lastHaltMessage = halts.back();
}

bool Avm1GuardedCalls::InvokeGuarded(Avm1Function* function, int32_t memberId, const Avm1Value& thisValue,
                                     const std::vector<Avm1Value>& arguments, Avm1Value& result) {
    const int32_t limit = context->RunningSwfVersion() < 7 ? 1 : 65;
    int32_t& count = running[memberId];
    if (count >= limit) {
        result = Avm1Value();
        return false;
    }
    ++count;
    struct Restore {
        std::unordered_map<int32_t, int32_t>& table;
        int32_t id;
        ~Restore() {
            auto found = table.find(id);
            if (found != table.end() && --found->second <= 0) table.erase(found);
        }
    } restore{running, memberId};
    result = function->InvokeAsScriptFrame(context, thisValue, arguments);
    return true;
}

}  // namespace Veltrane::Avm1
