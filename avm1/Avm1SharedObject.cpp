#include "avm1/Avm1SharedObject.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Date.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RuntimeBuiltins.h"
#include "base/GcHeap.h"
#include "base/Char.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/Log.h"
#include "base/Sha256.h"
#include "base/StringHelpers.h"
#include "base/SwfCaseMapping.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "net/Uri.h"
#include "os/SharedObjectStore.h"

namespace Veltrane::Avm1 {

namespace Avm1SharedObjectDetail {

using Script::PersistedValue;
using Script::PersistedValuePtr;
using Script::SharedObjectStore;
using State = Avm1RuntimeBuiltins::Avm1SharedObjectState;
using Registry = Avm1RuntimeBuiltins::Avm1SharedObjectRegistry;

const std::u16string RefusedNameCharacters = u" \"#%&',:;<>?\\~";

void Warn(Avm1Context* context, const char* category, const std::string& message) {
    if (context != nullptr && context->warn) context->warn(category, message);
}

std::u16string TextOf(const Avm1Value& value, Avm1Context* context) {
    return value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToString(value, context);
}

Avm1Value Argument(const std::vector<Avm1Value>& arguments, std::size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value();
}

// The movie URL of the running code's clip (else the root clip).
bool MovieUrl(Avm1Context* context, std::u16string& url) {
    if (context == nullptr) return false;
    Display::MovieClip* clip = context->CurrentTargetClip();
    std::optional<std::u16string> found;
    if (context->clipUrlOverride) found = context->clipUrlOverride(clip);
    if (!found && context->clipUrl) found = context->clipUrl(clip);
    if (!found) return false;
    url = *found;
    return true;
}

// A running lower bound of the encoded size: once it passes the quota the
// tree cannot be saved and conversion stops.
struct Budget {
    int64_t bytes = 0;
    bool exceeded = false;
    bool Spend(int64_t amount) {
        bytes += amount;
        if (bytes > SharedObjectStore::PerObjectQuota) exceeded = true;
        return !exceeded;
    }
};

PersistedValuePtr ValueToPersisted(const Avm1Value& value, Avm1Context* context, int32_t depth, Budget& budget);

PersistedValuePtr ObjectToPersisted(Avm1Object* object, Avm1Context* context, int32_t depth, Budget& budget) {
    if (depth > Avm1RuntimeBuiltins::MaxDataDepth) return PersistedValue::NewObject();
    if (auto* array = dynamic_cast<Avm1Array*>(object); array != nullptr && typeid(*array) == typeid(Avm1Array)) {
        PersistedValuePtr node = PersistedValue::NewArray();
        for (int32_t i = 0; i < array->GetLength(context) && !budget.exceeded; ++i) {
            node->array->push_back(ValueToPersisted(array->GetElement(i), context, depth + 1, budget));
            if (budget.exceeded) break;
        }
        return node;
    }
    PersistedValuePtr node = PersistedValue::NewObject();
    for (const std::u16string& name : object->GetEnumerableNames(context)) {
        if (!budget.Spend(1 + static_cast<int64_t>(name.size()))) break;
        node->object->Set(name, ValueToPersisted(object->GetMember(name, context), context, depth + 1, budget));
        if (budget.exceeded) break;
    }
    return node;
}

PersistedValuePtr ValueToPersisted(const Avm1Value& value, Avm1Context* context, int32_t depth, Budget& budget) {
    budget.Spend(1);
    switch (value.Type) {
    case Avm1ValueType::Null: return PersistedValue::FromKind(PersistedValue::Kind::Null);
    case Avm1ValueType::Boolean: return PersistedValue::FromBool(value._number != 0);
    case Avm1ValueType::Number: budget.Spend(8); return PersistedValue::FromNumber(value._number);
    case Avm1ValueType::String: {
        const std::u16string& text = Avm1Value::AsStringRef(value);
        if (!budget.Spend(static_cast<int64_t>(text.size())))
            return PersistedValue::FromKind(PersistedValue::Kind::Undefined);
        return PersistedValue::FromString(text);
    }
    case Avm1ValueType::Object: {
        Avm1Object* object = value.AsObject();
        if (object == nullptr) return PersistedValue::FromKind(PersistedValue::Kind::Null);
        if (dynamic_cast<Avm1Function*>(object) != nullptr || object->IsMovieClip()) break;
        return ObjectToPersisted(object, context, depth, budget);
    }
    default: break;
    }
    return PersistedValue::FromKind(PersistedValue::Kind::Undefined);
}

// --- AMF0 sizes (the classic local-save file) ---

int64_t Amf0StringSize(const std::u16string& text) {
    const int64_t length = static_cast<int64_t>(TextEncoding::Utf16ToUtf8(text).size());
    return (length > 65535 ? 5 : 3) + length;
}

int64_t Amf0ValueSize(const Avm1Value& value, Avm1Context* context, std::vector<Avm1Object*>& seen, int32_t depth,
                      int64_t& work) {
    if (++work > SharedObjectStore::PerObjectQuota) return 1;
    switch (value.Type) {
    case Avm1ValueType::Boolean: return 2;
    case Avm1ValueType::Number: return 9;
    case Avm1ValueType::String: return Amf0StringSize(Avm1Value::AsStringRef(value));
    case Avm1ValueType::Object: break;
    default: return 1;
    }
    Avm1Object* object = value.AsObject();
    if (object == nullptr || object->IsMovieClip() || depth > Avm1RuntimeBuiltins::MaxDataDepth) return 1;
    for (Avm1Object* earlier : seen) {
        if (earlier == object) return 3;
    }
    seen.push_back(object);
    double time;
    if (Avm1DateBuiltins::TryGetDateValue(object, time)) return 11;
    int64_t size = 0;
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        size = 1 + 4 + 3;
        const int32_t length = array->GetLength(context);
        for (int32_t i = 0; i < length && work <= SharedObjectStore::PerObjectQuota; ++i) {
            size += 2 + static_cast<int64_t>(TextEncoding::Utf16ToUtf8(Avm1Value::IntegerToString(i)).size());
            size += Amf0ValueSize(array->GetElement(i), context, seen, depth + 1, work);
        }
        return size;
    }
    size = 1 + 3;
    for (const std::u16string& name : object->GetEnumerableNames(context)) {
        const Avm1Value member = object->GetMember(name, context);
        if (dynamic_cast<Avm1Function*>(member.AsObject()) != nullptr) continue;
        size += 2 + static_cast<int64_t>(TextEncoding::Utf16ToUtf8(name).size());
        size += Amf0ValueSize(member, context, seen, depth + 1, work);
    }
    return size;
}

// The object's state when it is a registered SharedObject.
std::shared_ptr<State> StateOf(Registry* registry, const Avm1Value& self) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr) return nullptr;
    std::shared_ptr<State>* state = registry->states.Find(object);
    return state != nullptr ? *state : nullptr;
}

void ReportQuota(const std::shared_ptr<Core::SwfDiagnostics>& diagnostics, const std::u16string& name) {
    if (!diagnostics) return;
    diagnostics->Warn(Core::SwfDiagnosticCategory::Network, "SharedObject '" + TextEncoding::Utf16ToUtf8(name) +
                                                                "' exceeds the " +
                                                                std::to_string(SharedObjectStore::PerObjectQuota) +
                                                                " byte per-object quota; it was not saved.");
}

// The tree of an object's `data` (an empty object when `data` is no object);
// null when it cannot fit the quota.
PersistedValuePtr DataTree(Avm1Object* object, Avm1Context* context) {
    const Avm1Value data = object->GetMember(u"data", context);
    Avm1Object* dataObject = data.IsObject() ? data.AsObject() : nullptr;
    if (dataObject == nullptr) return PersistedValue::NewObject();
    return Avm1RuntimeBuiltins::DataToPersistedValue(dataObject, context);
}

// Writes one object's data; `automatic` skips unchanged images.
bool SaveObject(Avm1Object* object, State& state, Avm1Context* context, const std::string& storageRoot,
                const std::shared_ptr<Core::SwfDiagnostics>& diagnostics, bool automatic) {
    PersistedValuePtr tree = DataTree(object, context);
    if (!tree) {
        ReportQuota(diagnostics, state.name);
        return false;
    }
    // An empty tree is written only over an earlier save, so that the
    // emptied save does not come back next session.
    if (!tree->IsNonEmptyTree() && !state.stored) return true;
    const bool saved = SharedObjectStore::Save(storageRoot, state.name, tree, diagnostics, automatic);
    if (saved) state.stored = true;
    return saved;
}

void LoadInto(Avm1Object* target, Registry* registry, const std::u16string& key, const std::string& legacy,
              const std::u16string& nameText, Avm1Context* context, const std::string& storageRoot,
              const std::shared_ptr<Core::SwfDiagnostics>& diagnostics) {
    PersistedValuePtr loaded =
        SharedObjectStore::Load(storageRoot, key, TextEncoding::Utf8ToUtf16(legacy), diagnostics);
    target->SetMember(u"data", Avm1RuntimeBuiltins::PersistedValueToAvm1(loaded, context), context);
    target->SetMemberFlags(u"data", DontDelete, 0, context);
    auto state = std::make_shared<State>();
    state->name = key;
    state->legacyFileName = legacy;
    state->nameText = nameText;
    state->stored = loaded && loaded->IsNonEmptyTree();
    registry->states.Set(target, std::move(state));
}

}  // namespace Avm1SharedObjectDetail

void Avm1RuntimeBuiltins::Avm1SharedObjectRegistry::Trace(GcTracer& tracer) {
    for (auto& [key, object] : localObjects) tracer.Mark(object);
    for (auto& [object, state] : states) tracer.Mark(object);
    for (auto& [key, object] : remoteObjects) tracer.Mark(object);
}

std::string Avm1RuntimeBuiltins::MakeLegacyStorageName(const std::u16string& key) {
    const std::string utf8 = TextEncoding::Utf16ToUtf8(key);
    std::uint8_t digest[Sha256::kDigestSize];
    Sha256::Compute(digest, utf8.data(), utf8.size());
    static const char hex[] = "0123456789abcdef";
    std::string name = "avm1_";
    for (std::uint8_t byte : digest) {
        name += hex[byte >> 4];
        name += hex[byte & 15];
    }
    return name;
}

bool Avm1RuntimeBuiltins::ParseMovieUri(const std::u16string& text, Uri& uri) {
    std::u16string path = StringTrimWhiteSpace(text);
    if (path.empty()) return false;
    for (char16_t& unit : path) {
        if (unit == u'\\') unit = u'/';
    }
    const bool drivePath = path.size() >= 3 && Char::IsLetterOrDigit(path[0]) && !Char::IsDigit(path[0]) &&
                           path[1] == u':' && path[2] == u'/';
    if (!drivePath && Uri::TryCreate(path, UriKind::Absolute, uri) && !uri.Scheme().empty()) return true;
    std::size_t slashes = 0;
    while (slashes < path.size() && path[slashes] == u'/') ++slashes;
    UriBuilder builder;
    builder.Scheme = u"file";
    builder.Host = u"";
    builder.Port = -1;
    builder.Path = u"/" + path.substr(slashes);
    try {
        uri = Uri(builder);
        return true;
    } catch (const UriFormatException&) {
        uri = Uri();
        return false;
    }
}

bool Avm1RuntimeBuiltins::ResolveLocalSharedObject(Avm1Context* context, const std::vector<Avm1Value>& arguments,
                                                   std::u16string& key, std::string& legacyFileName,
                                                   std::u16string& name) {
    namespace Detail = Avm1SharedObjectDetail;
    key.clear();
    legacyFileName.clear();
    name.clear();
    const std::u16string text = Detail::TextOf(Detail::Argument(arguments, 0), context);
    if (text.find_first_of(Detail::RefusedNameCharacters) != std::u16string::npos) return false;
    std::u16string url;
    if (!Detail::MovieUrl(context, url)) return false;
    Uri uri;
    if (!ParseMovieUri(url, uri)) return false;
    const Avm1Value secure = Detail::Argument(arguments, 2);
    if (arguments.size() > 2 && secure.Type == Avm1ValueType::Boolean && secure._number != 0) {
        if (Types::SwfCaseMapping::ToLowerCase(uri.Scheme()) != u"https") {
            Detail::Warn(context, "Network", "SharedObject.getLocal rejected secure storage for a non-HTTPS movie.");
            return false;
        }
    }
    std::u16string moviePath = uri.AbsolutePath();
    while (!moviePath.empty() && moviePath.front() == u'/') moviePath.erase(moviePath.begin());
    while (!moviePath.empty() && moviePath.back() == u'/') moviePath.pop_back();
    std::u16string host;
    if (uri.IsFile()) {
        host = u"localhost";
        if (moviePath.size() > 2 && moviePath[1] == u':' && moviePath[2] == u'/') moviePath.erase(0, 3);
    } else {
        host = uri.Host();
        if (host.size() >= 2 && host.front() == u'[' && host.back() == u']') host = host.substr(1, host.size() - 2);
        host = Types::SwfCaseMapping::ToLowerCase(host);
    }
    std::u16string localPath;
    const Avm1Value localArgument = Detail::Argument(arguments, 1);
    if (localArgument.IsString()) {
        localPath = Avm1Value::AsString(localArgument);
        if (!localPath.empty() && localPath.back() == u'/') localPath.pop_back();
        if (!localPath.empty() && localPath.front() == u'/') localPath.erase(localPath.begin());
    } else {
        localPath = moviePath;
    }
    const bool onPath = localPath.empty() || localPath == moviePath ||
                        (localPath.size() < moviePath.size() &&
                         moviePath.compare(0, localPath.size(), localPath) == 0 && moviePath[localPath.size()] == u'/');
    if (!onPath) {
        Detail::Warn(context, "Network", "SharedObject.getLocal localPath is outside the movie path.");
        return false;
    }
    std::u16string made = host + u"/" + localPath + u"/";
    if (text.find(u'/') != std::u16string::npos) made += u'#';
    made += text;
    for (const std::u16string& piece : StringSplit(made.data(), made.size(), u'/')) {
        if (!piece.empty() && piece.front() == u'.') return false;
    }
    legacyFileName = MakeLegacyStorageName(made);
    name = text;
    key = std::move(made);
    return true;
}

Script::PersistedValuePtr Avm1RuntimeBuiltins::DataToPersistedValue(Avm1Object* data, Avm1Context* context) {
    Avm1SharedObjectDetail::Budget budget;
    Script::PersistedValuePtr tree = Avm1SharedObjectDetail::ObjectToPersisted(data, context, 0, budget);
    return budget.exceeded ? nullptr : tree;
}

Avm1Value Avm1RuntimeBuiltins::PersistedValueToAvm1(const Script::PersistedValuePtr& value, Avm1Context* context,
                                                    int32_t depth) {
    using Kind = Script::PersistedValue::Kind;
    if (!value || depth > MaxDataDepth) return Avm1Value();
    switch (value->kind) {
    case Kind::Null: return Avm1Value::Null();
    case Kind::Boolean: return Avm1Value::Boolean(value->boolean);
    case Kind::Number: return Avm1Value::Number(value->number);
    case Kind::String: return Avm1Value::FromString(value->string);
    case Kind::Object: {
        Avm1Object* object = Avm1Object::Create();
        if (context != nullptr && context->GetObjectPrototype() != nullptr) {
            object->SetPrototype(context->GetObjectPrototype());
        }
        if (value->object) {
            for (auto& [name, member] : *value->object) {
                object->SetMember(name, PersistedValueToAvm1(member, context, depth + 1), context);
            }
        }
        return Avm1Value::Object(object);
    }
    case Kind::Array: {
        Avm1Array* array = context != nullptr ? context->CreateArray(0) : Avm1Array::Create(0);
        if (array == nullptr) return Avm1Value::Null();
        if (value->array) {
            for (const Script::PersistedValuePtr& element : *value->array) {
                array->Push(PersistedValueToAvm1(element, context, depth + 1));
            }
        }
        return Avm1Value::Object(array);
    }
    default: return Avm1Value();
    }
}

int32_t Avm1RuntimeBuiltins::MeasureSolFileFallback(const std::u16string& shortName, Avm1Object* data,
                                                    Avm1Context* context) {
    int64_t size = 22 + static_cast<int64_t>(TextEncoding::Utf16ToUtf8(shortName).size());
    int64_t work = 0;
    for (const std::u16string& name : data->GetEnumerableNames(context)) {
        Avm1Value member;
        try {
            member = data->GetMember(name, context);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            member = Avm1Value();
        }
        if (dynamic_cast<Avm1Function*>(member.AsObject()) != nullptr) continue;
        std::vector<Avm1Object*> seen;
        size += static_cast<int64_t>(TextEncoding::Utf16ToUtf8(name).size()) + 3 +
                Avm1SharedObjectDetail::Amf0ValueSize(member, context, seen, 1, work);
        if (size > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(size);
}

double Avm1RuntimeBuiltins::StorageDiskUsage(const std::string& storageRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (storageRoot.empty() || !fs::is_directory(storageRoot, error)) return 0;
    double total = 0;
    fs::recursive_directory_iterator it(storageRoot, error);
    if (error) return 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) return 0;
        if (!it->is_regular_file(error)) {
            if (error) return 0;
            continue;
        }
        const std::uintmax_t size = it->file_size(error);
        if (error) return 0;
        total += static_cast<double>(size);
    }
    return error ? 0 : total;
}

void Avm1RuntimeBuiltins::InstallSharedObject(Avm1Context* context, std::shared_ptr<Core::SwfDiagnostics> diagnostics,
                                              const std::string& storageRoot) {
    namespace Detail = Avm1SharedObjectDetail;
    using Detail::Registry;
    using Detail::State;
    Avm1Object* prototype = Avm1Object::Create();
    if (context->GetObjectPrototype() != nullptr) prototype->SetPrototype(context->GetObjectPrototype());
    Registry* registry = GcNew<Registry>();

    AddNativeMethodWithOwner(registry, context, prototype, u"flush",
                             [registry, storageRoot, diagnostics](Avm1Context* context, const Avm1Value& self,
                                                                  const std::vector<Avm1Value>&) {
                                 std::shared_ptr<State> state = Detail::StateOf(registry, self);
                                 if (!state) return Avm1Value();
                                 return Avm1Value::Boolean(Detail::SaveObject(self.AsObject(), *state, context,
                                                                              storageRoot, diagnostics, false));
                             });
    AddNativeMethodWithOwner(registry, context, prototype, u"clear",
                             [registry, storageRoot, diagnostics](Avm1Context* context, const Avm1Value& self,
                                                                  const std::vector<Avm1Value>&) {
                                 std::shared_ptr<State> state = Detail::StateOf(registry, self);
                                 if (!state) return Avm1Value();
                                 Script::SharedObjectStore::Clear(storageRoot, state->name,
                                                                  TextEncoding::Utf8ToUtf16(state->legacyFileName),
                                                                  diagnostics);
                                 state->stored = false;
                                 const Avm1Value data = self.AsObject()->GetMember(u"data", context);
                                 if (Avm1Object* object = data.IsObject() ? data.AsObject() : nullptr) {
                                     for (const std::u16string& name : object->GetEnumerableNames(context))
                                         object->DeleteMember(name, context);
                                 }
                                 return Avm1Value();
                             });
    AddNativeMethodWithOwner(registry, context, prototype, u"getSize",
                             [registry](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>&) {
                                 std::shared_ptr<State> state = Detail::StateOf(registry, self);
                                 if (!state) return Avm1Value();
                                 const Avm1Value data = self.AsObject()->GetMember(u"data", context);
                                 Avm1Object* dataObject = data.IsObject() ? data.AsObject() : nullptr;
                                 if (dataObject == nullptr) return Avm1Value::Number(0);
                                 Script::PersistedValuePtr tree = DataToPersistedValue(dataObject, context);
                                 if (tree && !tree->IsNonEmptyTree()) return Avm1Value::Number(0);
                                 const std::size_t slash = state->nameText.rfind(u'/');
                                 const std::u16string shortName = slash == std::u16string::npos
                                                                      ? state->nameText
                                                                      : state->nameText.substr(slash + 1);
                                 const int32_t size = measureSolFile
                                                          ? measureSolFile(shortName, dataObject, context)
                                                          : MeasureSolFileFallback(shortName, dataObject, context);
                                 return Avm1Value::Number(size);
                             });

    Avm1Function* constructor =
        Avm1Function::CreateNative(true, [](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>&) {
            Detail::Warn(context, "Avm1", "SharedObject must be obtained through SharedObject.getLocal().");
            return Avm1Value();
        });
    constructor->name = u"SharedObject";
    if (context->GetFunctionPrototype() != nullptr) constructor->SetPrototype(context->GetFunctionPrototype());

    auto getLocal = [registry, prototype, storageRoot, diagnostics](Avm1Context* context, const Avm1Value&,
                                                                    const std::vector<Avm1Value>& arguments) {
        std::u16string key, name;
        std::string legacy;
        if (!ResolveLocalSharedObject(context, arguments, key, legacy, name)) return Avm1Value::Null();
        if (Avm1Object** cached = registry->localObjects.Find(key)) return Avm1Value::Object(*cached);
        Avm1Object* object = Avm1Object::Create();
        object->SetPrototype(prototype);
        registry->localObjects.Set(key, object);
        Detail::LoadInto(object, registry, key, legacy, name, context, storageRoot, diagnostics);
        return Avm1Value::Object(object);
    };
    Avm1Function* getLocalFunction = AddNativeMethodWithOwner(registry, context, constructor, u"getLocal", getLocal);
    Avm1Function* getRemote = AddNativeMethodWithOwner(
        registry, context, constructor, u"getRemote",
        [registry, prototype](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            const std::u16string key = Detail::TextOf(Detail::Argument(arguments, 0), context) + u"|" +
                                       Detail::TextOf(Detail::Argument(arguments, 1), context);
            if (Avm1Object** cached = registry->remoteObjects.Find(key)) return Avm1Value::Object(*cached);
            Avm1Object* object = Avm1Object::Create();
            object->SetPrototype(prototype);
            Avm1Object* data = Avm1Object::Create();
            if (context->GetObjectPrototype() != nullptr) data->SetPrototype(context->GetObjectPrototype());
            object->SetMember(u"data", Avm1Value::Object(data), context);
            object->SetMemberFlags(u"data", DontDelete, 0, context);
            registry->remoteObjects.Set(key, object);
            if (remoteSharedObjects.create) {
                remoteSharedObjects.create(object, Detail::TextOf(Detail::Argument(arguments, 0), context),
                                           Avm1Value::ToBoolean(Detail::Argument(arguments, 2), context));
            }
            return Avm1Value::Object(object);
        });
    for (Avm1Function* function : {getLocalFunction, getRemote}) {
        if (function != nullptr) function->nativeReferences.push_back(prototype);
    }
    AddNativeMethod(
        constructor, u"deleteAll",
        [](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>&) {
            Detail::Warn(context, "Avm1", "SharedObject.deleteAll was ignored; local saves are kept.");
            return Avm1Value::Number(0);
        },
        context);
    AddNativeMethod(
        constructor, u"getDiskUsage",
        [storageRoot](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            return Avm1Value::Number(StorageDiskUsage(storageRoot));
        },
        context);
    AddNativeMethod(
        prototype, u"setFps",
        [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Boolean(false); },
        context);
    auto hasRemote = [](const Avm1Value& self) {
        return self.AsObject() != nullptr && remoteSharedObjects.has && remoteSharedObjects.has(self.AsObject());
    };
    AddNativeMethod(
        prototype, u"connect",
        [hasRemote](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            if (!hasRemote(self) || !remoteSharedObjects.connect) return Avm1Value::Boolean(false);
            return Avm1Value::Boolean(
                remoteSharedObjects.connect(context, self.AsObject(), Detail::Argument(arguments, 0)));
        },
        context);
    AddNativeMethod(
        prototype, u"send",
        [hasRemote](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            if (hasRemote(self) && remoteSharedObjects.send)
                remoteSharedObjects.send(context, self.AsObject(), arguments);
            return Avm1Value();
        },
        context);
    AddNativeMethod(
        prototype, u"close",
        [hasRemote](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            if (hasRemote(self) && remoteSharedObjects.close) remoteSharedObjects.close(self.AsObject());
            return Avm1Value();
        },
        context);
    constructor->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    context->GetGlobal()->SetMember(u"SharedObject", Avm1Value::Object(constructor), context);

    // ASnative 2106, 202: the object already made for these arguments.
    auto find = [registry](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
        std::u16string key, name;
        std::string legacy;
        if (!ResolveLocalSharedObject(context, arguments, key, legacy, name)) return Avm1Value::Null();
        Avm1Object** cached = registry->localObjects.Find(key);
        return cached != nullptr ? Avm1Value::Object(*cached) : Avm1Value::Null();
    };
    // ASnative 2106, 204: makes an existing object a local SharedObject.
    auto attach = [registry, storageRoot, diagnostics](Avm1Context* context, const Avm1Value&,
                                                       const std::vector<Avm1Value>& arguments) {
        Avm1Object* target = Detail::Argument(arguments, 0).AsObject();
        if (target == nullptr) return Avm1Value::Boolean(false);
        const std::vector<Avm1Value> rest(arguments.begin() + 1, arguments.end());
        std::u16string key, name;
        std::string legacy;
        if (!ResolveLocalSharedObject(context, rest, key, legacy, name)) return Avm1Value::Boolean(false);
        if (!registry->localObjects.ContainsKey(key)) registry->localObjects.Set(key, target);
        Detail::LoadInto(target, registry, key, legacy, name, context, storageRoot, diagnostics);
        return Avm1Value::Boolean(true);
    };
    if (sharedObjectNativeEntries) sharedObjectNativeEntries(context, constructor, prototype, find, attach, registry);

    // Every registered object is saved when the runtime asks for local data
    // and at shutdown; one object that fails is reported and the rest still
    // saved.
    auto saveAll = [registry, context, storageRoot, diagnostics] {
        // Entries are never removed, so new ones (made by getters while
        // saving) come after the ones already taken.
        std::vector<std::pair<Avm1Object*, std::shared_ptr<State>>> entries;
        for (std::size_t done = 0;; ++done) {
            if (done == entries.size()) {
                if (static_cast<std::size_t>(registry->states.Count()) == entries.size()) break;
                entries.clear();
                for (auto& [object, state] : registry->states) entries.emplace_back(object, state);
            }
            auto& [object, state] = entries[done];
            try {
                Detail::SaveObject(object, *state, context, storageRoot, diagnostics, true);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& error) {
                Detail::Warn(context, "Network",
                             std::string("The game's SharedObjects could not be saved: ") + error.what());
            } catch (...) {
                Detail::Warn(context, "Network", "The game's SharedObjects could not be saved: a script exception.");
            }
        }
    };
    context->AddFlushHandler(saveAll);
    context->AddShutdownHandler(saveAll, registry);
}

}  // namespace Veltrane::Avm1
