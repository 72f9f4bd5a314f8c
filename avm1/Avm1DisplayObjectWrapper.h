// The script object of a display object that is not a movie clip: text
// fields, videos, buttons (through Avm1ButtonObject) and other kinds. Reads
// answer the object's own members, then the special target names and the
// display properties, then the prototype chain.
//
// A text field's object remembers the parent and instance name the field
// had at the last access while attached. Once the field is off the display
// list, member operations go to the script object of an equally named
// field in that old parent, so a kept reference follows a field that a
// timeline replaced. Movie clips get Avm1MovieClipObject instead.
#pragma once

#include <optional>
#include <string>

#include "avm1/Avm1Object.h"

namespace Veltrane::Display {
class ButtonObject;
class DisplayObject;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1DisplayObjectWrapper : public Avm1Object {
public:
    static Avm1DisplayObjectWrapper* Create(Display::DisplayObject* object, Avm1Context* context);
    Avm1DisplayObjectWrapper(Display::DisplayObject* object, Avm1Context* context);
    ~Avm1DisplayObjectWrapper() override;

    // The display object a wrapper or movie-clip object stands for now (a
    // stale clip reference gives the clip found again), or null.
    static Display::DisplayObject* DisplayObjectOf(Avm1Object* object);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override;
    bool HasPrimitiveValue() const override { return true; }
    bool IsMovieClip() const override;
    bool IsDisplayObjectWrapper() const override { return true; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    void PutMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value) override;
    bool HasMember(const std::u16string& name, Avm1Context* context) override;
    std::u16string ToStringValue(Avm1Context* context) override;
    Avm1Value ValueOf(Avm1Context*) override { return Avm1Value::Object(this); }
    Avm1Value ToPrimitive(Avm1Context*) override { return Avm1Value::Object(this); }
    bool UsesPlainMembers() const override { return false; }
    bool HasSpecialMembers() const override { return true; }

    // The NetStream builtins' video members; applied to the Video prototype
    // of the set serving a video (the wrapper itself without one). Empty
    // until those builtins install it.
    static inline void (*attachVideoPrototypeProperties)(Avm1Object* target, Avm1Context* context) = nullptr;

    Display::ButtonObject* GetButton() const;
    // For a detached text field: whether to redirect, and to which object
    // (null when the old parent holds no field of the remembered name).
    // For an attached one it refreshes the remembered parent and name.
    bool ResolveRemovedTextField(Avm1Object*& target);

    Display::DisplayObject* displayObject = nullptr;
    Avm1Context* context = nullptr;
    Display::DisplayObject* savedParent = nullptr;
    std::optional<std::u16string> savedName;

protected:
    Avm1Context* ContextOr(Avm1Context* given) const { return given != nullptr ? given : context; }
    // A special name, then a display property.
    bool TryGetDisplayMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);
};

}  // namespace Veltrane::Avm1
