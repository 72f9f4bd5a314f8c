// The ActionScript 1/2 TextFormat class. A TextFormat object is any script
// object with an entry in the format table (a weak-keyed side table), so
// subclasses and objects the constructor ran on through `call` work alike.
// Nineteen accessors on TextFormat.prototype convert between script values
// and the optional fields of the format; they are defined the first time a
// TextFormat object of the builtin set is made.
//
// Text fields use FormatOf (setTextFormat, setNewTextFormat) and
// CreateObject (getTextFormat, getNewTextFormat); the style sheet uses both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Value.h"

namespace Veltrane::Display {
struct FlashTextFormat;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Function;
class Avm1Object;

class Avm1TextFormatNative {
public:
    using Format = std::shared_ptr<Display::FlashTextFormat>;

    // Fonts longer than this many UTF-16 units are cut.
    static constexpr std::size_t MaxFontLength = 64;
    // Most tab stops one assignment reads; a script "length" of 2e9 must not
    // allocate before a single entry is read.
    static constexpr int32_t MaxTabStops = 1000;

    // The nineteen accessors, in table order; names the prototype already
    // owns keep their member.
    static void InstallProperties(Avm1Object* prototype, Avm1Context* context);
    // The object's own format (not a copy); null for objects without one.
    static Format FormatOf(Avm1Object* object);
    // Replaces the object's format (a fresh one when `format` is null).
    static void Attach(Avm1Object* object, Format format);
    // A new TextFormat object of the current builtin set holding a copy of
    // `source` (a fresh format when null). Without a context: no prototype.
    static Avm1Object* CreateObject(Avm1Context* context,
                                    const std::shared_ptr<const Display::FlashTextFormat>& source);
    // The constructor's argument reading: font, size, color, bold, italic,
    // underline, url, target, align, leftMargin, rightMargin, indent, leading.
    static void Construct(Avm1Context* context, Avm1Object* object, const std::vector<Avm1Value>& arguments);
    static void AssignFont(Display::FlashTextFormat& format, Avm1Context* context, const Avm1Value& value);
    static void AssignAlign(Display::FlashTextFormat& format, Avm1Context* context, const Avm1Value& value);
    // Defines the accessors now when the builtin set's prototype still waits
    // for them; nothing for other objects.
    static void RunPendingInstall(Avm1Object* prototype, Avm1Context* context);
};

class Avm1TextFormatBuiltins {
public:
    // TextFormat and getTextExtent into the current builtin set (the root
    // installer's installTextFormat step).
    static void Install(Avm1Context* context);
    // The getTextExtent native: measures `text` as a new text field with the
    // receiver's format would lay it out.
    static Avm1Value GetTextExtent(Avm1Context* context, const Avm1Value& self,
                                   const std::vector<Avm1Value>& arguments);
    // The builtin set's getTextExtent function, or null.
    static Avm1Function* TextExtentFunction(Avm1Context* context);
};

}  // namespace Veltrane::Avm1
