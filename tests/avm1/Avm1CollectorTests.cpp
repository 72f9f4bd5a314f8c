// Script objects on the collector: objects made while a collection marks,
// and pins taken from other threads during a collection (run under ASan in
// the sanitizer build).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Shape.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1CollectorTestsDetail {

using Avm1Testing::ScriptTest;

// A small script structure: an object holding a string, a number, an array
// of objects and a prototype.
Avm1Object* MakeScriptObject(int seed, Avm1Object* proto) {
    Avm1Object* object = Avm1Object::Create();
    object->SetMember(u"name", Avm1Value::FromString(u"object " + Avm1Value::IntegerToText(seed)), nullptr);
    object->SetMember(u"seed", Avm1Value::Number(seed), nullptr);
    Avm1Array* list = Avm1Array::Create(3);
    for (int i = 0; i < 3; ++i) {
        Avm1Object* item = Avm1Object::Create();
        item->SetMember(u"i", Avm1Value::Number(i), nullptr);
        list->Push(Avm1Value::Object(item));
    }
    object->SetMember(u"list", Avm1Value::Object(list), nullptr);
    if (proto != nullptr) object->SetPrototype(proto);
    return object;
}

// Reads the structure back without the member protocol's side paths.
bool Intact(Avm1Object* object, int seed) {
    Avm1Value value;
    if (!object->TryGetSlotValue(u"seed", value, nullptr) || value._number != seed) return false;
    if (!object->TryGetSlotValue(u"name", value, nullptr) ||
        Avm1Value::AsString(value) != u"object " + Avm1Value::IntegerToText(seed)) {
        return false;
    }
    if (!object->TryGetSlotValue(u"list", value, nullptr)) return false;
    auto* list = dynamic_cast<Avm1Array*>(value.AsObject());
    if (list == nullptr || list->ElementCount() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        Avm1Value item = list->GetElement(i);
        Avm1Value field;
        if (item.AsObject() == nullptr || !item.AsObject()->TryGetSlotValue(u"i", field, nullptr) ||
            field._number != i) {
            return false;
        }
    }
    return true;
}

class Avm1CollectorTest : public ScriptTest {};

TEST_F(Avm1CollectorTest, ScriptObjectsMadeWhileMarkingSurvive) {
    GcHeap& heap = GcHeap::Instance();
    Avm1Object* holder = Keep(Avm1Object::Create());
    Avm1Object* proto = Keep(Avm1Object::Create());
    int made = 0;
    // The root traces the holder to the end, then stores new objects in it:
    // nothing traces them in this collection.
    const uint32_t root = heap.AddRoot([&](GcTracer& tracer) {
        tracer.Drain();
        for (int i = 0; i < 40; ++i, ++made) {
            holder->SetMember(u"m" + Avm1Value::IntegerToText(made), Avm1Value::Object(MakeScriptObject(made, proto)),
                              nullptr);
        }
    });
    for (int round = 0; round < 5; ++round) heap.CollectNow(round % 2 == 1);
    heap.RemoveRoot(root);
    heap.CollectNow(false);
    heap.CollectNow(false);
    ASSERT_EQ(made, 200);
    for (int i = 0; i < made; ++i) {
        Avm1Value value;
        ASSERT_TRUE(holder->TryGetSlotValue(u"m" + Avm1Value::IntegerToText(i), value, nullptr));
        EXPECT_TRUE(Intact(value.AsObject(), i)) << i;
    }
}

TEST_F(Avm1CollectorTest, PinsFromAWorkerDuringCollectionsHold) {
    GcHeap& heap = GcHeap::Instance();
    Avm1Object* proto = Keep(Avm1Object::Create());
    std::mutex queueMutex;
    std::vector<std::pair<Avm1Object*, int>> queue;
    for (int i = 0; i < 48; ++i) queue.emplace_back(MakeScriptObject(i, proto), i);
    const uint32_t root = heap.AddRoot([&](GcTracer& tracer) {
        std::lock_guard<std::mutex> lock(queueMutex);
        for (const auto& entry : queue) tracer.Mark(entry.first);
    });
    std::atomic<bool> stop{false};
    std::atomic<int> broken{0};
    // Callbacks travel between the traced queue and a worker's pins, as
    // background work holding script objects does.
    std::thread worker([&] {
        std::vector<std::pair<Avm1Object*, int>> held;
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                for (int i = 0; i < 6 && !queue.empty(); ++i) {
                    heap.Pin(queue.back().first);
                    held.push_back(queue.back());
                    queue.pop_back();
                }
            }
            for (const auto& entry : held) {
                if (entry.first->slots == nullptr || entry.first->slots->values[1]._number != entry.second) {
                    broken.fetch_add(1);
                }
            }
            std::lock_guard<std::mutex> lock(queueMutex);
            for (const auto& entry : held) {
                queue.push_back(entry);
                heap.Unpin(entry.first);
            }
            held.clear();
        }
    });
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 10; ++i) MakeScriptObject(1000 + i, proto);
        heap.CollectNow(round % 3 == 0);
        heap.SweepStep(0);
    }
    stop.store(true);
    worker.join();
    heap.RemoveRoot(root);
    EXPECT_EQ(broken.load(), 0);
    for (const auto& entry : queue) {
        Keep(entry.first);
        EXPECT_TRUE(Intact(entry.first, entry.second));
    }
}

}  // namespace Avm1CollectorTestsDetail
}  // namespace Veltrane::Avm1
