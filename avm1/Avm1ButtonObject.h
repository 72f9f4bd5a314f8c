// The script object of a button: a member read finds a named child of the
// button's current state (up, over or down) before anything but the
// object's own members; enumeration lists those children's names.
#pragma once

#include "avm1/Avm1DisplayObjectWrapper.h"

namespace Veltrane::Avm1 {

class Avm1ButtonObject final : public Avm1DisplayObjectWrapper {
public:
    static Avm1ButtonObject* Create(Display::DisplayObject* object, Avm1Context* context);
    Avm1ButtonObject(Display::DisplayObject* object, Avm1Context* context);

    std::u16string GetClassName() const override { return u"Button"; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    std::vector<std::u16string> GetEnumerableNames(Avm1Context* context) override;
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;

    // A named child of the current state (names starting "_" never are);
    // its script object, or null when it gets none.
    bool FindStateChild(const std::u16string& name, Avm1Context* context, Avm1Value& value);
};

}  // namespace Veltrane::Avm1
