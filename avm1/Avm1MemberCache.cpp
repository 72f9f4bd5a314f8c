#include "avm1/Avm1MemberCache.h"

#include <cstdlib>
#include <cstring>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayProperties.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1MovieClipObject.h"
#include "avm1/Avm1Shape.h"
#include "base/GcTracer.h"
#include "display/DisplayObject.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

namespace Avm1MemberCacheDetail {

// Null for an object without slots (an array's elements live apart): it has
// no member of its own to shadow one, and a check skips the empty shape's
// per-thread lookup.
inline Avm1Shape* ShapeOf(const Avm1Object* object) { return object->slots ? object->slots->shape : nullptr; }

inline bool CaseInsensitive(const Avm1Context* context) {
    return context != nullptr && context->RunningSwfVersion() < 7;
}

// Equal names, without the out-of-line compare of UTF-16 strings.
inline bool SameName(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size() * 2) == 0);
}

inline bool PossibleProtoGate(const Avm1Object* object) { return object->protoGatePossible != 0; }

// Besides its slots, an array answers its elements, "length" and a pending
// "constructor" itself: any other name reads through its slots and
// prototypes as a plain object's does (methods such as push).
bool ArrayPlainName(const Avm1Object* receiver, const std::u16string& name) {
    return Avm1Array::From(receiver) != nullptr && !name.empty() && name != u"length" && name != u"constructor" &&
           !(name[0] >= u'0' && name[0] <= u'9') && !Avm1Array::LooksNumeric(name);
}

}  // namespace Avm1MemberCacheDetail

bool Avm1Object::MemberCache::CachesEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VELTRANE_AVM1_IC");
        return value == nullptr || std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

Avm1Object::MemberCache::MemberCache() { disabled = CachesEnabled() ? 0 : 1; }

void Avm1Object::MemberCache::Trace(GcTracer& tracer) {
    tracer.Mark(receiverShape);
    tracer.Mark(firstProto);
    tracer.Mark(firstProtoShape);
    tracer.Mark(holder);
    tracer.Mark(holderShape);
    tracer.Mark(setShape);
    tracer.Mark(scopeShape);
    tracer.Mark(nameString);
    tracer.Mark(setNameString);
}

void Avm1Object::MemberCache::Disable() {
    disabled = 1;
    kind = -1;
    setShape = nullptr;
    holder = nullptr;
    firstProto = nullptr;
}

bool Avm1Object::MemberCache::NoteFill() {
    if (registered == 0 && registry != nullptr) {
        registry->push_back(this);
        registered = 1;
    }
    const uint32_t previous = fills;
    fills = previous + 1;
    if (previous >= 15 && static_cast<uint64_t>(hits) < 4 * (static_cast<uint64_t>(previous) + 1)) Disable();
    return disabled == 0;
}

void Avm1Object::MemberCache::FillGet(MemberCache* cache, Avm1Object* receiver, const std::u16string& name,
                                      Avm1Context* context, int32_t maximumDepth) {
    if (cache == nullptr || receiver == nullptr || cache->disabled != 0) return;
    if (Avm1MemberCacheDetail::CaseInsensitive(context) || IsProtoName(name, context)) return;
    if (!cache->NoteFill()) return;
    const bool plain = receiver->UsesPlainMembers();
    const bool special = receiver->HasSpecialMembers();
    const bool arrayName = Avm1MemberCacheDetail::ArrayPlainName(receiver, name);
    if (!(plain || (maximumDepth != 0 && (!special || arrayName)))) return;
    if (!receiver->accessors && !receiver->versionGates && receiver->hasIndexedMembers == 0 && receiver->slots) {
        const int32_t slot = receiver->slots->IndexOf(name);
        if (slot >= 0) {
            cache->name = name;
            cache->nameString = nullptr;
            cache->getClass = &typeid(*receiver);
            cache->holderShape = receiver->slots->shape;
            cache->slot = slot;
            cache->firstProto = nullptr;
            cache->holder = nullptr;
            cache->nameGuard = nullptr;
            cache->kind = 0;
            return;
        }
    }
    Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(receiver);
    // A display property of an attached clip: valid while no display object
    // anywhere takes the name (which would make it a child first).
    if (context != nullptr && maximumDepth > 0 && plain && special && clipObject != nullptr && name.size() >= 2 &&
        name[0] == u'_') {
        int32_t index = 0;
        if (receiver->accessors || receiver->hasIndexedMembers != 0 ||
            Avm1MemberCacheDetail::PossibleProtoGate(receiver) ||
            (receiver->slots && receiver->slots->ContainsKey(name)) || !Avm1DisplayProperties::FindIndex(name, index) ||
            name.compare(0, 6, u"_level") == 0) {
            return;
        }
        Display::MovieClip* clip = clipObject->ResolveTarget();
        Avm1Value unused;
        if (clip == nullptr || Avm1DisplayProperties::ResolveSpecialName(clip, name, context, unused) ||
            clip->GetChildByName(name, Display::NameLookupMode::Exact) != nullptr) {
            return;
        }
        const uint8_t* guard = Display::DisplayObject::WatchName(name);
        if (guard == nullptr) return;
        cache->name = name;
        cache->nameString = nullptr;
        cache->getClass = &typeid(*receiver);
        cache->receiverShape = Avm1MemberCacheDetail::ShapeOf(receiver);
        cache->holderIsComplex = 0;
        cache->firstProto = nullptr;
        cache->firstProtoShape = nullptr;
        cache->holder = nullptr;
        cache->holderShape = nullptr;
        cache->nameGuard = guard;
        cache->slot = index;
        cache->kind = 3;
        return;
    }
    // Prototype members of a clip object stay valid while no display object
    // takes the name (a child of that name would come first).
    const bool useGuard = plain && special && !name.empty() && name[0] != u'_' && clipObject != nullptr;
    if (maximumDepth == 0 || (special && !useGuard && !arrayName)) return;
    if (receiver->accessors || (receiver->hasIndexedMembers != 0 && !arrayName) ||
        Avm1MemberCacheDetail::PossibleProtoGate(receiver)) {
        return;
    }
    if (receiver->slots && receiver->slots->ContainsKey(name)) return;
    if (receiver->prototype == nullptr) return;
    Avm1Object* previous = nullptr;
    Avm1Object* proto = receiver->prototype;
    int32_t depth = 1;
    for (;;) {
        if (proto->isDisplayWrapper != 0 || proto->IsDisplayObjectWrapper() || proto->hasIndexedMembers != 0) return;
        if (proto->slots && proto->slots->ContainsKey(name)) break;
        if (proto->accessors || depth == 2 || Avm1MemberCacheDetail::PossibleProtoGate(proto) ||
            maximumDepth <= depth) {
            return;
        }
        depth += 1;
        previous = proto;
        proto = proto->prototype;
        if (proto == nullptr) return;
    }
    if (proto->accessors && proto->accessors->ContainsKey(name)) return;
    if (proto->versionGates && !proto->IsMemberVisible(name, context)) return;
    const uint8_t* guard = nullptr;
    if (useGuard) {
        guard = Display::DisplayObject::WatchName(name);
        if (guard == nullptr) return;
    }
    cache->name = name;
    cache->nameString = nullptr;
    cache->getClass = &typeid(*receiver);
    cache->receiverShape = Avm1MemberCacheDetail::ShapeOf(receiver);
    cache->firstProto = previous;
    cache->firstProtoShape = previous != nullptr ? Avm1MemberCacheDetail::ShapeOf(previous) : nullptr;
    cache->holder = proto;
    cache->holderShape = proto->slots->shape;
    cache->holderIsComplex = (proto->accessors || proto->versionGates) ? 1 : 0;
    cache->holderVersion = proto->layoutVersion;
    cache->swfVersion = context != nullptr ? SwfVersionOf(context) : -1;
    cache->nameGuard = guard;
    cache->slot = proto->slots->IndexOf(name);
    cache->kind = depth;
}

bool Avm1Object::MemberCache::TryGet(MemberCache* cache, Avm1Object* receiver, const std::u16string& name,
                                     Avm1Context* context, Avm1Value& value, bool& ownMember) {
    ownMember = false;
    if (cache == nullptr || cache->kind < 0 || cache->getClass == nullptr || receiver == nullptr) return false;
    if (cache->getClass != &typeid(*receiver) || !Avm1MemberCacheDetail::SameName(name, cache->name)) return false;
    if (Avm1MemberCacheDetail::CaseInsensitive(context)) return false;
    if (cache->kind == 0) {
        if (!receiver->slots || receiver->slots->shape != cache->holderShape) return false;
        if (receiver->accessors || receiver->versionGates || receiver->hasIndexedMembers != 0) return false;
        if (!receiver->IsPlainObject() && !receiver->UsesPlainMembers() && receiver->HasSpecialMembers()) return false;
        value = receiver->slots->values[static_cast<std::size_t>(cache->slot)];
        ownMember = true;
        ++cache->hits;
        return true;
    }
    if (Avm1MemberCacheDetail::ShapeOf(receiver) != cache->receiverShape) return false;
    // An array's entry was filled only for a name it reads as a plain object
    // does (ArrayPlainName), and class and name matched above.
    if (receiver->accessors || Avm1MemberCacheDetail::PossibleProtoGate(receiver)) return false;
    if (cache->kind == 3) {
        if (context == nullptr || cache->nameGuard == nullptr || *cache->nameGuard != 0) return false;
        Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(receiver);
        if (clipObject == nullptr || !clipObject->UsesPlainMembers()) return false;
        value = Avm1DisplayProperties::Get(clipObject->clip, cache->slot, context);
        ++cache->hits;
        return true;
    }
    if (cache->nameGuard != nullptr) {
        if (*cache->nameGuard != 0) return false;
        Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(receiver);
        if (clipObject == nullptr || !clipObject->UsesPlainMembers()) return false;
    }
    Avm1Object* proto = receiver->prototype;
    if (cache->kind == 2) {
        if (proto == nullptr || proto != cache->firstProto ||
            Avm1MemberCacheDetail::ShapeOf(proto) != cache->firstProtoShape || proto->accessors ||
            proto->hasIndexedMembers != 0 || Avm1MemberCacheDetail::PossibleProtoGate(proto)) {
            return false;
        }
        proto = proto->prototype;
    }
    if (proto == nullptr || proto != cache->holder || !proto->slots || proto->slots->shape != cache->holderShape ||
        proto->hasIndexedMembers != 0) {
        return false;
    }
    if (proto->accessors || proto->versionGates) {
        if (cache->holderIsComplex == 0 || proto->layoutVersion != cache->holderVersion) return false;
        if (proto->versionGates && (context != nullptr ? SwfVersionOf(context) : -1) != cache->swfVersion) return false;
    }
    value = proto->slots->values[static_cast<std::size_t>(cache->slot)];
    ++cache->hits;
    return true;
}

void Avm1Object::MemberCache::FillSet(MemberCache* cache, Avm1Object* receiver, const std::u16string& name,
                                      Avm1Context* context) {
    if (cache == nullptr || receiver == nullptr || cache->disabled != 0) return;
    if (!cache->NoteFill()) return;
    if (!receiver->UsesPlainMembers() || Avm1MemberCacheDetail::CaseInsensitive(context) ||
        IsProtoName(name, context)) {
        return;
    }
    if (receiver->accessors || receiver->watchers || receiver->versionGates || receiver->autoLength != 0) return;
    if (receiver->readOnlyNames && receiver->readOnlyNames->Contains(name)) return;
    if (!receiver->slots) return;
    const int32_t slot = receiver->slots->IndexOf(name);
    if (slot < 0) return;
    cache->setName = name;
    cache->setNameString = nullptr;
    cache->setClass = &typeid(*receiver);
    cache->setShape = receiver->slots->shape;
    cache->setSlot = slot;
}

bool Avm1Object::MemberCache::TrySet(MemberCache* cache, Avm1Object* receiver, const std::u16string& name,
                                     const Avm1Value& value, Avm1Context* context) {
    if (cache == nullptr || cache->setShape == nullptr || cache->setClass == nullptr || receiver == nullptr)
        return false;
    if (cache->setClass != &typeid(*receiver) || !Avm1MemberCacheDetail::SameName(name, cache->setName)) return false;
    if (!receiver->slots || receiver->slots->shape != cache->setShape) return false;
    if (receiver->accessors || receiver->watchers || receiver->versionGates || receiver->autoLength != 0) return false;
    if (Avm1MemberCacheDetail::CaseInsensitive(context)) return false;
    if (receiver->readOnlyNames && receiver->readOnlyNames->Contains(name)) return false;
    if (!receiver->IsPlainObject() && !receiver->UsesPlainMembers()) return false;
    if (context != nullptr && receiver->notifyStores != 0 && context->memberStoreObserver) {
        context->memberStoreObserver(receiver, name, value);
    }
    const Avm1Object* stored = value.AsObject();
    if (stored != nullptr && &typeid(*stored) == &typeid(Avm1Function)) {
        receiver->StoreExistingMember(name, name, value);
    } else {
        receiver->slots->values[static_cast<std::size_t>(cache->setSlot)] = value;
    }
    ++cache->hits;
    return true;
}

Avm1Value Avm1Object::MemberCache::GetThrough(MemberCache* cache, Avm1Object* receiver, const std::u16string& name,
                                              Avm1Context* context) {
    Avm1Value value;
    bool own = false;
    if (TryGet(cache, receiver, name, context, value, own)) return value;
    value = receiver->GetMember(name, context);
    FillGet(cache, receiver, name, context, 2);
    return value;
}

void Avm1Object::MemberCache::PutThrough(MemberCache* cache, Avm1Object* receiver, const std::u16string& name,
                                         const Avm1Value& value, Avm1Context* context) {
    if (TrySet(cache, receiver, name, value, context)) return;
    receiver->PutMember(name, context, value);
    FillSet(cache, receiver, name, context);
}

}  // namespace Veltrane::Avm1
