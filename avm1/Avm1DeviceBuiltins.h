// The device-related builtins of a builtin set (step 10 of the root
// installer): Camera and Microphone, PrintJob, the flash.text, flash.net and
// flash.automation packages, TextRenderer, the inert automation classes and
// player-script globals, FileReference and FileReferenceList. The capture,
// printing and file classes come from their own units through the hooks
// below; each hook left empty installs nothing.
#pragma once

#include <cstdint>
#include <string>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

class Avm1DeviceBuiltins {
public:
    // Camera and Microphone; PrintJob on _global.
    static inline void (*installCapture)(Avm1Context* context) = nullptr;
    static inline void (*installPrintJob)(Avm1Context* context) = nullptr;
    // The FileReference class (null for none), and FileReferenceList over it.
    static inline Avm1Function* (*installFileReference)(Avm1Context* context) = nullptr;
    static inline Avm1Function* (*installFileReferenceList)(Avm1Context* context,
                                                            Avm1Function* fileReference) = nullptr;

    static void Install(Avm1Context* context);
    // A class function around a native constructor (empty: one that does
    // nothing), with `prototype` as its prototype and a hidden constructor
    // link back. The caller stores it where it belongs.
    static Avm1Function* Class(Avm1Context* context, const std::u16string& name, Avm1Object* prototype,
                               Avm1NativeMethod constructor);
    static void AddMethod(Avm1Object* object, const std::u16string& name, Avm1NativeMethod native, Avm1Context* context,
                          uint16_t flags);
    // The parent's own object member `name`, or a new plain object stored there.
    static Avm1Object* GetOrMakePackage(Avm1Object* parent, const std::u16string& name, Avm1Context* context);

    static void InstallAutomation(Avm1Context* context, Avm1Object* automation);
    static void InstallPlayerScriptFunctions(Avm1Context* context);
    static Avm1Value DefineStubClass(Avm1Context* context, const std::u16string& name);
};

}  // namespace Veltrane::Avm1
