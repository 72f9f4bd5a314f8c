// The script object of a display object: members first answer the display
// properties of the object, then its own members and prototype chain.
// Movie-clip objects carry isDisplayWrapper (lookups stop their prototype
// walks there); the other kinds answer IsDisplayObjectWrapper.
#pragma once

#include <string>

#include "avm1/Avm1Object.h"

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Avm1 {

class Avm1DisplayObjectWrapper final : public Avm1Object {
public:
    static Avm1DisplayObjectWrapper* Create(Display::DisplayObject* object, Avm1Context* context);
    Avm1DisplayObjectWrapper(Display::DisplayObject* object, Avm1Context* context);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override;
    bool IsMovieClip() const override { return isClip; }
    bool IsDisplayObjectWrapper() const override { return !isClip; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    void PutMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value) override;
    std::u16string ToStringValue(Avm1Context* context) override;
    bool UsesPlainMembers() const override { return false; }
    bool HasSpecialMembers() const override { return true; }

    bool TryGetDisplayMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);

    Display::DisplayObject* const object;
    Avm1Context* const context;
    const bool isClip;
};

}  // namespace Veltrane::Avm1
