#include "avm1/Avm1MovieClipObject.h"

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayProperties.h"
#include "avm1/Avm1Function.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/HashSet.h"
#include "base/SwfCaseMapping.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

namespace Avm1MovieClipObjectDetail {

Display::NameLookupMode LookupMode(Avm1Context* context) {
    return Avm1DisplayProperties::IgnoresCase(context) ? Display::NameLookupMode::IgnoreCase
                                                       : Display::NameLookupMode::Exact;
}

Display::DisplayObject* FindChild(Display::DisplayObject* object, const std::u16string& name, Avm1Context* context) {
    if (object == nullptr || name.empty()) return nullptr;
    Display::DisplayObjectContainer* container = object->AsContainer();
    return container != nullptr ? container->GetChildByName(name, LookupMode(context)) : nullptr;
}

// Names once each; below SWF 7 names differing only in case count once.
class NameCollector {
public:
    explicit NameCollector(Avm1Context* context) : ignoreCase_(Avm1DisplayProperties::IgnoresCase(context)) {}
    void Add(const std::u16string& name, std::vector<std::u16string>& out) {
        std::u16string key = ignoreCase_ ? Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), false) : name;
        if (seen_.Contains(key)) return;
        seen_.Add(std::move(key));
        out.push_back(name);
    }

private:
    bool ignoreCase_;
    HashSet<std::u16string> seen_;
};

void AppendChildNames(Display::DisplayObject* object, NameCollector& collector, std::vector<std::u16string>& out) {
    Display::DisplayObjectContainer* container = object != nullptr ? object->AsContainer() : nullptr;
    if (container == nullptr) return;
    // Front-most first.
    for (std::size_t i = container->children.size(); i-- > 0;) {
        Display::DisplayObject* child = container->children[i];
        if (child != nullptr && child->name && !child->name->empty()) collector.Add(*child->name, out);
    }
}

}  // namespace Avm1MovieClipObjectDetail

Avm1MovieClipObject* Avm1MovieClipObject::Create(Display::MovieClip* clip, Avm1Context* context) {
    return GcNew<Avm1MovieClipObject>(clip, context);
}

Avm1MovieClipObject::Avm1MovieClipObject(Display::MovieClip* movieClip, Avm1Context* owner)
    : clip(movieClip), context(owner) {
    isDisplayWrapper = 1;
    hasPrimitiveValue = 1;
    if (context != nullptr) {
        if (Avm1Object* proto = context->GetDisplayClassPrototype(clip)) SetPrototype(proto);
    }
    if (clip == nullptr) return;
    clip->scriptObject = this;
    clip->scriptHooks = this;
    if (clip->parent != nullptr && !clip->removedFromList) rememberedPath = clip->GetTargetPath();
}

// The clip is not touched here: the collector may have destroyed it in the
// same collection.
Avm1MovieClipObject::~Avm1MovieClipObject() = default;

Avm1MovieClipObject* Avm1MovieClipObject::From(Avm1Object* object) {
    if (object == nullptr || object->isDisplayWrapper == 0) return nullptr;
    return dynamic_cast<Avm1MovieClipObject*>(object);
}

void Avm1MovieClipObject::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(clip);
    tracer.Mark(context);
}

// --- States ---

bool Avm1MovieClipObject::IsAttached() const { return clip != nullptr && !clip->removedFromList; }

bool Avm1MovieClipObject::IsStale() const {
    return clip != nullptr && clip->removedFromList && clip->pendingUnloadCount <= 0;
}

void Avm1MovieClipObject::RememberPathIfAttached() {
    if (IsAttached() && !rememberedPath && clip->parent != nullptr) rememberedPath = clip->GetTargetPath();
}

Display::MovieClip* Avm1MovieClipObject::ResolveTarget() {
    if (clip == nullptr) return nullptr;
    if (clip->removedFromList) {
        if (clip->pendingUnloadCount > 0) return clip;
        Display::MovieClip* found = ReResolveByPath();
        return found != nullptr ? found : clip;
    }
    RememberPathIfAttached();
    return clip;
}

Display::MovieClip* Avm1MovieClipObject::ReResolveByPath() {
    if (!rememberedPath || rememberedPath->empty() || context == nullptr) return nullptr;
    if (pathSegments.empty()) {
        std::size_t start = 0;
        const std::u16string& path = *rememberedPath;
        for (std::size_t i = 0; i <= path.size(); ++i) {
            if (i == path.size() || path[i] == u'.') {
                pathSegments.push_back(path.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    const std::u16string& first = pathSegments[0];
    static constexpr char16_t kLevel[] = u"_level";
    if (first.size() <= 6 || first.compare(0, 6, kLevel) != 0) return nullptr;
    int64_t level = 0;
    for (std::size_t i = 6; i < first.size(); ++i) {
        if (first[i] < u'0' || first[i] > u'9') return nullptr;
        level = level * 10 + (first[i] - u'0');
        if (level >= 2147483648LL) return nullptr;
    }
    Display::DisplayObject* current = context->FindLevel(static_cast<int32_t>(level));
    for (std::size_t i = 1; i < pathSegments.size() && current != nullptr; ++i) {
        Display::DisplayObjectContainer* container = current->AsContainer();
        if (container == nullptr) return nullptr;
        current = container->GetChildByName(pathSegments[i], Avm1MovieClipObjectDetail::LookupMode(context));
    }
    if (current == nullptr) return nullptr;
    Display::MovieClip* found = current->AsMovieClip();
    if (found == nullptr || found->removedFromList || found == clip) return nullptr;
    return found;
}

Avm1Object* Avm1MovieClipObject::ForwardTarget(bool& stale) {
    stale = IsStale();
    if (!stale) return nullptr;
    Display::MovieClip* found = ReResolveByPath();
    if (found == nullptr || context == nullptr) return nullptr;
    Avm1Object* target = context->WrapDisplayObject(found);
    // A replacement is never this object (its clip differs), so forwarding
    // cannot come back here.
    return target != this ? target : nullptr;
}

bool Avm1MovieClipObject::IsDeadReference() {
    bool stale = false;
    return ForwardTarget(stale) == nullptr && stale;
}

Avm1Object* Avm1MovieClipObject::CurrentObject() {
    bool stale = false;
    Avm1Object* target = ForwardTarget(stale);
    return stale ? target : this;
}

std::u16string Avm1MovieClipObject::GetTargetPathText() {
    if (clip == nullptr) return {};
    if (!clip->removedFromList) return clip->GetTargetPath();
    if (clip->pendingUnloadCount > 0) return rememberedPath ? *rememberedPath : clip->GetTargetPath();
    Display::MovieClip* found = ReResolveByPath();
    return found != nullptr ? found->GetTargetPath() : std::u16string();
}

std::u16string Avm1MovieClipObject::DescribeObject() const {
    if (clip == nullptr) return u"[MovieClip]";
    return const_cast<Avm1MovieClipObject*>(this)->GetTargetPathText();
}

bool Avm1MovieClipObject::ResolveSpecialName(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    value = Avm1Value();
    if (clip == nullptr) return false;
    if (IsStale()) {
        if (Display::MovieClip* found = ReResolveByPath(); found != nullptr && context != nullptr) {
            context->WrapDisplayObject(found);
        }
        return false;
    }
    RememberPathIfAttached();
    return Avm1DisplayProperties::ResolveSpecialName(clip, name, ContextOr(ctx), value);
}

// --- Member protocol ---

// While a clip without a registered class runs its construct event, the
// first read of __proto__ answers Object.prototype.
bool Avm1MovieClipObject::TryConstructPendingProto(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    if (clip == nullptr || ctx == nullptr || name != u"__proto__" || !ctx->clipConstructPending) return false;
    if (!ctx->clipConstructPending(clip, false)) return false;
    Avm1Object* objectPrototype = ctx->GetObjectPrototype();
    if (objectPrototype == nullptr) return false;
    if (ctx->clipExportName) {
        const std::optional<std::u16string> exportName = ctx->clipExportName(clip);
        Avm1Function* registered = nullptr;
        if (exportName && !exportName->empty() &&
            ctx->TryGetRegisteredClass(ctx->RunningSwfVersion(), *exportName, registered)) {
            return false;
        }
    }
    ctx->clipConstructPending(clip, true);
    value = Avm1Value::Object(objectPrototype);
    return true;
}

bool Avm1MovieClipObject::TryGetClipMember(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    Display::MovieClip* working = ResolveTarget();
    if (working == nullptr) return false;
    if (Avm1DisplayProperties::ResolveSpecialName(working, name, ctx, value)) return true;
    if (Display::DisplayObject* child = Avm1MovieClipObjectDetail::FindChild(working, name, ctx)) {
        Avm1Object* scriptObject = ctx != nullptr ? ctx->ScriptObjectForChild(child) : nullptr;
        value = scriptObject != nullptr ? Avm1Value::Object(scriptObject) : Avm1Value::Null();
        return true;
    }
    return Avm1DisplayProperties::GetByName(working, name, ctx, value);
}

Avm1Value Avm1MovieClipObject::GetMember(const std::u16string& name, Avm1Context* ctx) {
    bool stale = false;
    if (Avm1Object* target = ForwardTarget(stale)) return target->GetMember(name, ctx);
    if (stale) return Avm1Value();
    ctx = ContextOr(ctx);
    Avm1Value value;
    if (TryConstructPendingProto(name, ctx, value)) return value;
    if (HasOwnMember(name, ctx)) return Avm1Object::GetMember(name, ctx);
    if (TryGetClipMember(name, ctx, value)) return value;
    return Avm1Object::GetMember(name, ctx);
}

bool Avm1MovieClipObject::TryGetMember(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    value = Avm1Value();
    bool stale = false;
    if (Avm1Object* target = ForwardTarget(stale)) return target->TryGetMember(name, ctx, value);
    if (stale) return true;
    ctx = ContextOr(ctx);
    if (TryConstructPendingProto(name, ctx, value)) return true;
    bool exists = false;
    if (TryGetMemberOnObject(this, name, ctx, value, exists)) return true;
    if (exists) {
        TryGetInheritedMember(name, ctx, value);
        return true;
    }
    if (TryGetClipMember(name, ctx, value)) return true;
    return TryGetInheritedMember(name, ctx, value);
}

void Avm1MovieClipObject::PutMember(const std::u16string& name, Avm1Context* ctx, const Avm1Value& value) {
    bool stale = false;
    if (Avm1Object* target = ForwardTarget(stale)) return target->PutMember(name, ctx, value);
    if (stale) return;
    ctx = ContextOr(ctx);
    if (!HasOwnMember(name, ctx)) {
        Display::MovieClip* working = ResolveTarget();
        Avm1Value old;
        if (working != nullptr && Avm1DisplayProperties::GetByName(working, name, ctx, old)) {
            const Avm1Value stored = CallWatcher(name, ctx, true, old, value);
            if (notifyStores != 0 && ctx != nullptr && ctx->memberStoreObserver) {
                ctx->memberStoreObserver(this, name, stored);
            }
            Avm1DisplayProperties::SetByName(working, name, stored, ctx);
            return;
        }
    }
    Avm1Object::PutMember(name, ctx, value);
}

bool Avm1MovieClipObject::HasMember(const std::u16string& name, Avm1Context* ctx) {
    bool stale = false;
    if (Avm1Object* target = ForwardTarget(stale)) return target->HasMember(name, ctx);
    if (stale) return false;
    ctx = ContextOr(ctx);
    if (HasOwnMember(name, ctx)) return true;
    if (Display::MovieClip* working = ResolveTarget()) {
        Avm1Value unused;
        if (Avm1DisplayProperties::ResolveSpecialName(working, name, ctx, unused)) return true;
        if (!name.empty()) {
            if (Avm1MovieClipObjectDetail::FindChild(working, name, ctx) != nullptr) return true;
            int32_t index = 0;
            if (Avm1DisplayProperties::FindIndex(name, index)) return true;
        }
    }
    return Avm1Object::HasMember(name, ctx);
}

bool Avm1MovieClipObject::DeleteMember(const std::u16string& name, Avm1Context* ctx) {
    bool stale = false;
    if (Avm1Object* target = ForwardTarget(stale)) return target->DeleteMember(name, ctx);
    if (stale) return false;
    return Avm1Object::DeleteMember(name, ctx);
}

bool Avm1MovieClipObject::TryGetOwnFast(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    if (!IsAttached()) {
        value = Avm1Value();
        return false;
    }
    return Avm1Object::TryGetOwnFast(name, ctx, value);
}

bool Avm1MovieClipObject::TrySetOwnFast(const std::u16string& name, const Avm1Value& value, Avm1Context* ctx) {
    if (!IsAttached()) return false;
    return Avm1Object::TrySetOwnFast(name, value, ctx);
}

std::vector<std::u16string> Avm1MovieClipObject::GetEnumerableNames(Avm1Context* ctx) {
    bool stale = false;
    if (Avm1Object* target = ForwardTarget(stale)) return target->GetEnumerableNames(ctx);
    if (stale) return {};
    ctx = ContextOr(ctx);
    std::vector<std::u16string> names;
    Avm1MovieClipObjectDetail::NameCollector collector(ctx);
    std::vector<std::u16string> own;
    Avm1Object::AppendEnumerableNames(own, ctx);
    for (const std::u16string& name : own) collector.Add(name, names);
    Avm1MovieClipObjectDetail::AppendChildNames(ResolveTarget(), collector, names);
    return names;
}

void Avm1MovieClipObject::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* ctx) {
    std::vector<std::u16string> own = GetEnumerableNames(ctx);
    names.insert(names.end(), own.begin(), own.end());
}

// --- Display-list hooks ---

void Avm1MovieClipObject::OnTimelineInstancePlaced(Display::DisplayObject* child) {
    if (child == nullptr || !child->name || child->name->empty() || context == nullptr) return;
    context->ScriptObjectForChild(child);
}

void Avm1MovieClipObject::CaptureRemovedPath() {
    if (!rememberedPath && IsAttached() && clip->parent != nullptr) rememberedPath = clip->GetTargetPath();
}

void Avm1MovieClipObject::ReleaseRemovedClip() {
    if (clip != nullptr && clip->removedFromList && clip->pendingUnloadCount <= 0) ClearAllMembers();
}

// --- Member-set query ---

bool Avm1MovieClipObject::HasAnyMember(const NameList* names, Avm1Context* ctx) {
    Display::MovieClip* working = ResolveTarget();
    const bool stale = IsStale();
    Avm1Context* versionContext = ContextOr(ctx);
    const int32_t version = versionContext != nullptr ? versionContext->RunningSwfVersion() : 0;
    const int64_t childVersion = working != nullptr ? static_cast<int64_t>(working->childrenVersion) : -1;
    if (!stale && memberSetCacheValid && names == memberSetCacheNames && version == memberSetCacheSwfVersion &&
        childVersion == memberSetCacheChildListVersion) {
        int32_t position = 0;
        bool same = true;
        for (Avm1Object* link = this; link != nullptr; link = link->prototype, ++position) {
            if (position >= memberSetCacheChainLength || memberSetCacheChain[position] != link ||
                memberSetCacheLayoutVersions[position] != link->layoutVersion) {
                same = false;
                break;
            }
        }
        if (same && position == memberSetCacheChainLength) return memberSetCacheResult;
    }
    bool result = false;
    if (names != nullptr) {
        for (const std::u16string& name : *names) {
            if (HasMember(name, ctx)) {
                result = true;
                break;
            }
        }
    }
    memberSetCacheValid = false;
    if (stale) return result;
    int32_t length = 0;
    for (Avm1Object* link = this; link != nullptr; link = link->prototype) {
        if (link->hasIndexedMembers != 0 || length >= static_cast<int32_t>(memberSetCacheChain.size())) return result;
        memberSetCacheChain[length] = link;
        memberSetCacheLayoutVersions[length] = link->layoutVersion;
        ++length;
    }
    memberSetCacheChainLength = length;
    memberSetCacheNames = names;
    memberSetCacheSwfVersion = version;
    memberSetCacheChildListVersion = childVersion;
    memberSetCacheResult = result;
    memberSetCacheValid = true;
    return result;
}

}  // namespace Veltrane::Avm1
