#include "avm2/values/Avm2Rope.h"

#include <utility>
#include <vector>

#include "base/GcHeap.h"
#include "base/GcString.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

Avm2Rope::Avm2Rope(GcObject* leftPart, GcObject* rightPart, std::int32_t totalLength)
    : length(totalLength), left(leftPart), right(rightPart) {
    stringKind = 2;
}

Avm2Rope::~Avm2Rope() = default;

Avm2Rope* Avm2Rope::New(GcObject* left, GcObject* right, std::int32_t length) {
    return GcNew<Avm2Rope>(left, right, length);
}

void Avm2Rope::Trace(GcTracer& tracer) {
    if (left != nullptr) tracer.Mark(left);
    if (right != nullptr) tracer.Mark(right);
}

const std::u16string& Avm2Rope::Flatten() {
    if (flattened != 0) return flattenedText;
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    std::size_t fill = text.size();
    std::vector<GcObject*> stack{left, right};
    auto copyEndingAtFill = [&](const std::u16string& part) {
        // A part longer than what is left would be a broken length field;
        // copy only what fits rather than write before the buffer.
        const std::size_t count = part.size() <= fill ? part.size() : fill;
        fill -= count;
        part.copy(text.data() + fill, count, part.size() - count);
    };
    while (!stack.empty()) {
        GcObject* top = stack.back();
        if (top == nullptr || (top->stringKind != 1 && top->stringKind != 2)) {
            stack.pop_back();
        } else if (top->stringKind == 1) {
            copyEndingAtFill(static_cast<GcString*>(top)->Text);
            stack.pop_back();
        } else {
            auto* rope = static_cast<Avm2Rope*>(top);
            if (rope->flattened != 0) {
                copyEndingAtFill(rope->flattenedText);
                stack.pop_back();
            } else {
                stack.back() = rope->left;
                stack.push_back(rope->right);
            }
        }
    }
    flattenedText = std::move(text);
    flattened = 1;
    left = nullptr;
    right = nullptr;
    return flattenedText;
}

}  // namespace Veltrane::Avm2
