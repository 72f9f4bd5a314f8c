// The script object of one movie clip.
//
// A member read on a clip looks, in order, at the object's own members, the
// special target names (_root, _parent, _global, _levelN), the clip's named
// children, the display properties (_x, _alpha, ...) and last the prototype
// chain. Writes of a display property change the clip; any other write
// stores an own member, which then hides a child or special name of the same
// name.
//
// The object outlives the clip's place on the display list. The clip and
// the object point at each other (the clip's scriptObject and scriptHooks).
// States, derived from the clip each time:
//   no clip          - an ordinary object with the clip overrides;
//   attached         - serves the clip;
//   removed, pending - the clip left the list but queued actions (unload
//                      handlers) still run against it: still served;
//   stale            - removed with nothing pending: every operation finds
//                      the clip again by the remembered dot target path and
//                      forwards to that clip's script object, so a kept
//                      reference follows a clip that a timeline replaced
//                      under the same name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Object.h"
#include "display/MovieClipHost.h"

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1MovieClipObject final : public Avm1Object, public Display::IMovieClipScriptHooks {
public:
    using NameList = std::vector<std::u16string>;

    // Records itself on the clip (script object and hooks) and gives itself
    // the MovieClip prototype of the set serving the clip.
    static Avm1MovieClipObject* Create(Display::MovieClip* clip, Avm1Context* context);
    Avm1MovieClipObject(Display::MovieClip* clip, Avm1Context* context);
    ~Avm1MovieClipObject() override;

    // The movie-clip object a script object is, or null.
    static Avm1MovieClipObject* From(Avm1Object* object);

    // --- Member protocol ---
    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"MovieClip"; }
    bool HasPrimitiveValue() const override { return true; }
    bool IsMovieClip() const override { return true; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    void PutMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value) override;
    bool HasMember(const std::u16string& name, Avm1Context* context) override;
    bool DeleteMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetOwnFast(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    bool TrySetOwnFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context) override;
    std::vector<std::u16string> GetEnumerableNames(Avm1Context* context) override;
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;
    std::u16string ToStringValue(Avm1Context*) override { return GetTargetPathText(); }
    Avm1Value ValueOf(Avm1Context*) override { return Avm1Value::Object(this); }
    Avm1Value ToPrimitive(Avm1Context*) override { return Avm1Value::Object(this); }
    std::u16string DescribeObject() const override;
    bool UsesPlainMembers() const override { return IsAttached(); }
    bool HasSpecialMembers() const override { return true; }

    // --- Display-list hooks ---
    void OnTimelineInstancePlaced(Display::DisplayObject* child) override;
    // Remembers the target path before the clip leaves the list.
    void CaptureRemovedPath() override;
    // Clears the members once the removed clip has no queued action left.
    void ReleaseRemovedClip() override;

    // --- Queries ---
    // The clip served now: the clip, or for a stale object the clip found
    // again by path (the removed clip itself when none is found).
    Display::MovieClip* ResolveTarget();
    // The clip found again by the remembered path, or null.
    Display::MovieClip* ReResolveByPath();
    bool IsStale() const;
    // Stale and nothing live stands at the remembered path.
    bool IsDeadReference();
    // This object, or for a stale one the script object of the clip found again.
    Avm1Object* CurrentObject();
    std::u16string GetTargetPathText();
    // _root, _parent, _global and _levelN on the served clip.
    bool ResolveSpecialName(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    // True when HasMember holds for any of the names. The answer is kept
    // while the list (by address), the SWF version, the clip's child list and
    // every object of the prototype chain (by identity and layout version)
    // are unchanged; the input routing asks it for many clips every frame.
    bool HasAnyMember(const NameList* names, Avm1Context* context);

    // --- Fields ---
    Display::MovieClip* clip = nullptr;
    Avm1Context* context = nullptr;
    std::optional<std::u16string> rememberedPath;
    std::vector<std::u16string> pathSegments;
    bool inContextTable = false;
    bool memberSetCacheValid = false;
    bool memberSetCacheResult = false;
    const NameList* memberSetCacheNames = nullptr;
    int32_t memberSetCacheSwfVersion = 0;
    int64_t memberSetCacheChildListVersion = -1;
    int32_t memberSetCacheChainLength = 0;
    // Compared by identity only; the chain is live whenever the cache is used.
    std::array<Avm1Object*, 8> memberSetCacheChain{};
    std::array<uint32_t, 8> memberSetCacheLayoutVersions{};

private:
    bool IsAttached() const;
    // The object to forward to when stale (null when nothing is found);
    // `stale` tells whether forwarding applies at all.
    Avm1Object* ForwardTarget(bool& stale);
    Avm1Context* ContextOr(Avm1Context* given) const { return given != nullptr ? given : context; }
    bool TryConstructPendingProto(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    // Special name, named child, display property of the working clip.
    bool TryGetClipMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    void RememberPathIfAttached();
};

}  // namespace Veltrane::Avm1
