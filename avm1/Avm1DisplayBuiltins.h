// The ActionScript 1/2 display builtins: the installation hub, the shared
// class helpers, depth conversions, clip creation members of
// MovieClip.prototype and the member-name lists of the geometry classes.
//
// Depths: scripts see internal depth minus 16384. Conversions wrap in 32-bit
// unsigned arithmetic, so a hostile depth such as 2147483647 becomes an
// unusable internal depth instead of a signed overflow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"

namespace Veltrane::Core {
class SwfRuntime;
}

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

class Avm1DisplayBuiltins {
public:
    using Initializer = std::function<void(Avm1Context*, Avm1Object*, const std::vector<Avm1Value>&)>;

    static constexpr int32_t kDepthOffset = 16384;
    // Internal depths read as unsigned below this are usable by script.
    static constexpr uint32_t kValidDepthLimit = 0x7EFFFFFDu;
    // Removable internal depths end here (SWF 6 and lower; SWF 7 and later).
    static constexpr int32_t kRemovableLimitBelow7 = 0x104000;
    static constexpr int32_t kRemovableLimit7 = 0x7EFFFFF0;

    // --- Installation ---
    // The display classes of the context's current builtin set, in order.
    static void Install(Avm1Context* context);
    // The root installer's slots.
    static void InstallMovieClip(Avm1Context* context);
    static void InstallButton(Avm1Context* context);
    static void InstallClipCreation(Avm1Context* context);
    static void InstallColor(Avm1Context* context);
    // MovieClip and Button display-surface members (SWF 8 features, tab order, _lockroot).
    static void InstallMovieClipDisplaySurface(Avm1Context* context);
    static void InstallButtonDisplaySurface(Avm1Context* context);
    // The root installer's slots and the display host over a movie runtime.
    static void ConnectRuntime(Avm1Context* context, Core::SwfRuntime& runtime);
    static void FillInstallerSlots();

    // --- Class helpers ---
    static Avm1Function* AddMethod(Avm1Object* holder, const std::u16string& name, Avm1NativeMethod native,
                                   Avm1Context* context, int32_t minVersion);
    // A class whose instances are plain objects set up by `initializer`;
    // called without `new` on a non-object it makes the object itself.
    static Avm1Function* Constructor(const std::u16string& className, Avm1Object* prototype, Avm1Context* context,
                                     Initializer initializer);
    static void RetainForMethod(Avm1Object* holder, const std::u16string& name, Avm1Object* keep);
    static Avm1Object* GetOrCreatePackage(Avm1Context* context, const std::u16string& name);
    static Avm1Object* GetOrCreateChildObject(Avm1Object* parent, const std::u16string& name, Avm1Context* context);

    // --- Depths ---
    static int32_t ToInternalDepth(int32_t scriptDepth) noexcept {
        return static_cast<int32_t>(static_cast<uint32_t>(scriptDepth) + static_cast<uint32_t>(kDepthOffset));
    }
    static int32_t ToScriptDepth(int32_t internalDepth) noexcept {
        return static_cast<int32_t>(static_cast<uint32_t>(internalDepth) - static_cast<uint32_t>(kDepthOffset));
    }
    static bool IsValidDepth(int32_t internalDepth) noexcept {
        return static_cast<uint32_t>(internalDepth) < kValidDepthLimit;
    }
    static bool IsRemovableDepth(Display::DisplayObject* object, int32_t swfVersion);

    // --- Clip creation helpers ---
    static Display::DisplayObject* ResolveColorTarget(const Avm1Value& color, Avm1Context* context);
    // Own data members "x" and "y" that both hold numbers.
    static bool ReadNumericPoint(Avm1Object* point, Avm1Context* context, double& x, double& y);
    static Avm1Value GetClipBounds(Avm1Context* context, const std::vector<Avm1Value>& arguments, bool withoutStrokes,
                                   const Avm1Value& self);

    // --- Member-name lists ---
    static const std::vector<std::u16string>& PointMembers();
    static const std::vector<std::u16string>& RectangleMembers();
    static const std::vector<std::u16string>& MatrixMembers();
    static const std::vector<std::u16string>& RectangleLabels();
    static const std::vector<std::u16string>& ColorTransformMembers();
    static const std::vector<std::u16string>& ContextMenuBuiltInItems();
};

}  // namespace Veltrane::Avm1
