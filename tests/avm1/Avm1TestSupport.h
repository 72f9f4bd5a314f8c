// Helpers shared by the script object tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Value.h"
#include "base/GcHeap.h"

namespace Veltrane::Avm1::Avm1Testing {

inline std::u16string Str(const char* text) {
    std::u16string result;
    while (*text != 0) result.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text++)));
    return result;
}

inline std::string Narrow(const std::u16string& text) {
    std::string result;
    for (char16_t c : text) result.push_back(c < 128 ? static_cast<char>(c) : '?');
    return result;
}

inline Avm1Function* Returns(Avm1Value value) {
    return Avm1Function::CreateNative(
        true, [value](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return value; });
}

inline Avm1Function* ReturnsThis() {
    return Avm1Function::CreateNative(
        true, [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) { return self; });
}

// Keeps everything it is given pinned until the test ends; collections run
// between tests, never inside one unless the test asks.
class ScriptTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (GcObject* object : kept) GcHeap::Instance().Unpin(object);
        kept.clear();
        guards.clear();
        GcHeap::Instance().CollectNow(false);
    }
    template <class T>
    T* Keep(T* object) {
        GcHeap::Instance().Pin(object);
        kept.push_back(object);
        return object;
    }
    // A context of that SWF version with the stand-in call guard installed.
    Avm1Context* Context(int version) {
        Avm1Context* context = Keep(Avm1Context::Create(version));
        guards.push_back(std::make_unique<Avm1GuardedCalls>(context));
        context->interpreter = guards.back().get();
        return context;
    }
    // A context without interpreter: halts are only recorded.
    Avm1Context* BareContext(int version) { return Keep(Avm1Context::Create(version)); }

    std::vector<GcObject*> kept;
    std::vector<std::unique_ptr<Avm1GuardedCalls>> guards;
};

}  // namespace Veltrane::Avm1::Avm1Testing
