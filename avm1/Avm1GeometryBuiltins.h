// The flash.geom classes of ActionScript 1/2 (Point, Rectangle, Matrix,
// ColorTransform, Transform) and the helpers the display builtins share with
// them: argument access, script addition and comparison, member texts,
// package lookup and the class-function factory.
//
// Point, Rectangle and Matrix keep no native state: every native reads and
// writes the object's ordinary members at call time. ColorTransform keeps its
// eight channels in the object's native block; Transform holds the display
// object it works on in the object's native-object slot.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"
#include "base/ColorTransform.h"

namespace Veltrane::Display {
class DisplayObject;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

class Avm1GeometryBuiltins {
public:
    using Initializer = std::function<void(Avm1Context*, Avm1Object*, const std::vector<Avm1Value>&)>;

    // The native kind of an object whose native block holds ColorTransform channels.
    static constexpr uint8_t kColorTransformKind = 4;
    // Prototype links the class tests of equals, concat and the Transform setter follow at most.
    static constexpr int32_t kPrototypeWalkLimit = 1024;

    // Installs flash.geom (visible from SWF 8) into the current builtin set.
    static void Install(Avm1Context* context);
    static void InstallRectangleMembers(Avm1Context* context, Avm1Object* rectanglePrototype,
                                        Avm1Object* pointPrototype);

    // --- Class building ---
    // A native method named after the member, hidden from for-in, gated to
    // `minVersion` when it is 6 or more.
    static Avm1Function* AddMethod(Avm1Object* holder, const std::u16string& name, Avm1NativeMethod native,
                                   Avm1Context* context, int32_t minVersion = 0);
    // The same, left enumerable.
    static Avm1Function* AddEnumerableMethod(Avm1Object* holder, const std::u16string& name, Avm1NativeMethod native,
                                             Avm1Context* context);
    // A class function whose instances are plain objects set up by `initialize`.
    static Avm1Function* Constructor(const std::u16string& name, Avm1Object* prototype, Avm1Context* context,
                                     Initializer initialize);
    // The holder's own function member keeps `object` alive.
    static void RetainForMethod(Avm1Object* holder, const std::u16string& name, GcObject* object, Avm1Context* context);
    static Avm1Object* GetOrCreatePackage(Avm1Context* context, const std::u16string& name);
    static Avm1Object* GetOrCreateChildObject(Avm1Object* parent, const std::u16string& name, Avm1Context* context);
    // flash.<package>.<class> through own data members; null unless it is a function.
    static Avm1Function* FindFlashClass(Avm1Context* context, const std::u16string& package,
                                        const std::u16string& className);
    // The "prototype" object of that class, null when any step is missing.
    static Avm1Object* FindFlashPrototype(Avm1Context* context, const std::u16string& package,
                                          const std::u16string& className);
    static void MakeMembersEnumerable(Avm1Object* object, Avm1Context* context);
    static void DefineHiddenAccessor(Avm1Object* object, const std::u16string& name, Avm1Accessor::Getter getter,
                                     Avm1Accessor::Setter setter, Avm1Context* context);

    // --- Values ---
    static Avm1Value ArgumentAt(const std::vector<Avm1Value>& arguments, std::size_t index);
    // True when the context runs our interpreter (script addition and comparison apply).
    static bool HasInterpreter(Avm1Context* context);
    // ActionScript a + b and a < b (undefined for NaN).
    static Avm1Value ScriptAdd(Avm1Context* context, const Avm1Value& a, const Avm1Value& b);
    static Avm1Value ScriptLess(Avm1Context* context, const Avm1Value& a, const Avm1Value& b);
    // Member read of any value: objects through their lookup, a string's "length".
    static Avm1Value MemberOf(Avm1Context* context, const Avm1Value& value, const std::u16string& name);
    // Direct read: an object's member lookup; undefined for a null object.
    static Avm1Value DirectRead(Avm1Context* context, Avm1Object* object, const std::u16string& name);
    // Assign with or without context (watchers run only with one).
    static void Assign(Avm1Object* object, const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    static void AssignNumber(Avm1Object* object, const std::u16string& name, double value);
    // Booleans and numbers as stored, others through ToNumber.
    static double NumberOf(Avm1Context* context, const Avm1Value& value);
    // As NumberOf, but undefined is NaN.
    static double GeometryNumber(Avm1Context* context, const Avm1Value& value);
    // As NumberOf, but undefined is 0.
    static double ZeroDefaultNumber(Avm1Context* context, const Avm1Value& value);
    static bool Truth(Avm1Context* context, const Avm1Value& value);
    // Number to int32 by truncation; NaN and out-of-range give INT32_MIN.
    static int32_t TruncateToInt32(double value);
    // Number to int32 by truncation; NaN 0, out-of-range saturates.
    static int32_t SaturateToInt32(double value);
    // True when `object`'s prototype chain (from its own prototype) holds `prototype`.
    static bool InheritsFrom(Avm1Object* object, Avm1Object* prototype, int32_t limit);
    static std::u16string TextOf(Avm1Context* context, const Avm1Value& value);

    // --- Geometry helpers ---
    static std::u16string FormatMembers(Avm1Object* object, const std::vector<std::u16string>& names,
                                        Avm1Context* context, const std::vector<std::u16string>* labels = nullptr);
    static Avm1Object* CreatePoint(Avm1Object* prototype, const Avm1Value& x, const Avm1Value& y);
    static Avm1Object* CreatePointFromNumbers(Avm1Object* prototype, double x, double y);
    static void SetPointFields(Avm1Object* object, double x, double y);
    static Avm1Object* CreateRectangle(Avm1Object* prototype, double x, double y, double width, double height);
    static void SetRectangleFields(Avm1Object* object, double x, double y, double width, double height);
    static void SetMatrixFields(Avm1Object* object, double a, double b, double c, double d, double tx, double ty);
    static Avm1Object* CloneMatrixObject(Avm1Object* source, Avm1Object* prototype, Avm1Context* context);
    static void ReadPointCoordinates(Avm1Object* object, Avm1Context* context, double& x, double& y);
    static void ReadRectangleEdges(Avm1Object* object, Avm1Context* context, double& left, double& top, double& right,
                                   double& bottom);
    static Avm1Value InterpolateMember(Avm1Context* context, const Avm1Value& a, const Avm1Value& b, const Avm1Value& f,
                                       const std::u16string& name);
    using Supplier = std::function<Avm1Value()>;
    static Avm1Value RectangleContains(Avm1Context* context, const Supplier& x, const Supplier& y,
                                       const Avm1Value& rectangle);
    static bool CallScriptOverride(Avm1Context* context, Avm1Object* object, const std::u16string& name);

    // --- Colour transforms ---
    static int32_t ColorTransformChannelIndex(const std::u16string& name);
    static bool HasChannelStore(const Avm1Object* object);
    // The eight channels (red, green, blue, alpha multipliers, then offsets);
    // creates the store when asked.
    static double* ChannelStore(Avm1Object* object, bool create);
    static Avm1Object* CreateColorTransformObject(Avm1Object* prototype, const Types::ColorTransform& record);
    static Types::ColorTransform ReadColorTransformRecord(Avm1Object* object, Avm1Context* context);
    static float ReadMultiplierMember(Avm1Object* object, Avm1Context* context, const std::u16string& name);
    static float ReadOffsetMember(Avm1Object* object, Avm1Context* context, const std::u16string& name);
    static int16_t ToInt16ByPlayerVersion(Avm1Context* context, double value);
    static int32_t ArrayLikeCount(Avm1Object* object, Avm1Context* context);

    static const std::vector<std::u16string>& PointNames();
    static const std::vector<std::u16string>& RectangleNames();
    static const std::vector<std::u16string>& RectangleLabels();
    static const std::vector<std::u16string>& MatrixNames();
    static const std::vector<std::u16string>& ColorChannelNames();

    // Class installers called by Install.
    static Avm1Function* InstallPoint(Avm1Context* context, Avm1Object* pointPrototype);
    static Avm1Function* InstallRectangle(Avm1Context* context, Avm1Object* rectanglePrototype,
                                          Avm1Object* pointPrototype);
    static Avm1Function* InstallMatrix(Avm1Context* context, Avm1Object* pointPrototype);
    static Avm1Function* InstallColorTransform(Avm1Context* context, Avm1Object*& colorTransformPrototype);
    static Avm1Function* InstallTransform(Avm1Context* context, Avm1Object* colorTransformPrototype);
    // The display object a Transform object is bound to, else null.
    static Display::DisplayObject* TransformTarget(Avm1Object* object);
};

}  // namespace Veltrane::Avm1
