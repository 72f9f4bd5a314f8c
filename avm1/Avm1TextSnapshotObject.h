// The ActionScript 1/2 TextSnapshot class over Avm1TextSnapshot, and the
// getTextSnapshot method of movie clips.
#pragma once

#include "avm1/Avm1Object.h"

namespace Veltrane::Display {
class DisplayObjectContainer;
}

namespace Veltrane::Avm1 {

class Avm1TextSnapshot;

class Avm1TextSnapshotObject final : public Avm1Object {
public:
    static Avm1TextSnapshotObject* Create(Avm1TextSnapshot* snapshot);
    void Trace(GcTracer& tracer) override;
    bool HasPrimitiveValue() const override { return true; }

    Avm1TextSnapshot* snapshot = nullptr;

    // Made by GcNew only.
    Avm1TextSnapshotObject() = default;
};

class Avm1TextSnapshotBuiltins {
public:
    // TextSnapshot on _global and getTextSnapshot on MovieClip.prototype
    // (the root installer's installTextSnapshot step).
    static void Install(Avm1Context* context);
    // The clip a movie-clip script object stands for; the default reads the
    // display-object wrapper. The MovieClip builtins may install their own.
    static inline Display::DisplayObjectContainer* (*resolveClip)(Avm1Object* object) = nullptr;
};

}  // namespace Veltrane::Avm1
