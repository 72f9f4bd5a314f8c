// The ActionScript 1/2 TextField class: the accessor properties and methods
// of TextField.prototype, the constructor with getFontList, and
// MovieClip.prototype.createTextField; also the focus-change events, level
// clips and the URL escaping and parseInt helpers of the display builtins.
//
// Most text-field properties reach the prototype only when the first
// text-field script object of the builtin set exists (deferred installers):
// a member that script stored on the prototype before then wins over the
// native property. Accessors and methods act only on the script object of a
// Display::TextFieldObject; any other `this` gets undefined and no change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Value.h"

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
class TextFieldObject;
struct FlashTextFormat;
}  // namespace Veltrane::Display

namespace Veltrane::Tags {
struct SwfFilter;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

class Avm1TextFieldBuiltins {
public:
    using FieldGetter = std::function<Avm1Value(Display::TextFieldObject*)>;
    using FieldSetter = std::function<void(Display::TextFieldObject*, const Avm1Value&, Avm1Context*)>;
    using StyleResolver = std::function<std::shared_ptr<Display::FlashTextFormat>(const std::u16string&)>;

    // The root installer's TextField step: one builtin set's class.
    static void InstallTextField(Avm1Context* context);
    // Attaches now (the eager names) or when the first field exists.
    static void DefineTextFieldProperty(Avm1Object* prototype, const std::u16string& name, FieldGetter getter,
                                        FieldSetter setter, Avm1Context* context, int32_t minVersion);
    static void AttachTextFieldProperty(Avm1Object* prototype, const std::u16string& name, FieldGetter getter,
                                        FieldSetter setter, Avm1Context* context, int32_t minVersion);
    // The text field a script value stands for, or null.
    static Display::TextFieldObject* FieldOf(const Avm1Value& value);

    // MovieClip.prototype.createTextField (the MovieClip installer adds it).
    static Avm1Value CreateTextField(Avm1Context* context, const Avm1Value& self,
                                     const std::vector<Avm1Value>& arguments);
    // TextField.getFontList: a new array of the host's font family names.
    static Avm1Value GetFontList(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments);
    // Family names, without empties and duplicates, listed once per process.
    static const std::vector<std::u16string>& GetHostFontList();

    // onKillFocus on the object that lost the focus, onSetFocus on the one
    // that gained it, then onSetFocus(old, new) to Selection's listeners.
    static void NotifyFocusChange(Avm1Context* context, Avm1Object* selection, Display::DisplayObject* lost,
                                  Display::DisplayObject* gained);
    // Focus changes that handlers start from inside a focus change nest at
    // most this deep; deeper ones move the focus without events.
    static constexpr int32_t MaxFocusEventDepth = 16;

    // An empty clip on the stage at depth `level`, recorded as that level;
    // null without a stage under the root clip.
    static Display::MovieClip* CreateLevelClip(Avm1Context* context, int32_t level);

    static std::u16string EscapeUrl(const std::u16string& text);
    static std::u16string UnescapeUrl(const std::u16string& text);
    // NaN when nothing could be parsed or the radix is outside 2..36.
    static double ParseIntRadix(const std::u16string& text, std::optional<int32_t> radix);

    // Services of the TextFormat, StyleSheet, filter and font units, which
    // sit beside this one; each step that needs a missing one is skipped.
    static inline std::function<std::shared_ptr<Display::FlashTextFormat>(Avm1Object*)> toFormat;
    static inline std::function<Avm1Object*(Avm1Context*, const std::shared_ptr<Display::FlashTextFormat>&)> fromFormat;
    static inline std::function<void(Avm1Context*, Avm1Object* constructor)> installStyleSheet;
    static inline std::function<StyleResolver(Avm1Object*)> stylesOf;
    static inline std::function<Avm1Value(Avm1Context*, const std::vector<std::shared_ptr<Tags::SwfFilter>>&)>
        filtersToArray;
    static inline std::function<std::vector<std::shared_ptr<Tags::SwfFilter>>(Avm1Object*, Avm1Context*)>
        arrayToFilters;
    static inline std::function<std::vector<std::u16string>()> listHostFontFamilies;
};

}  // namespace Veltrane::Avm1
