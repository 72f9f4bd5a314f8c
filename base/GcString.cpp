#include "base/GcString.h"

#include <utility>

#include "base/GcHeap.h"

namespace Veltrane {

GcString::GcString(std::u16string text) : Text(std::move(text)) { stringKind = 1; }

GcString::~GcString() = default;

GcString* GcString::New(std::u16string text) { return GcNew<GcString>(std::move(text)); }

GcString* GcString::NewFromChars(const char16_t* chars, std::size_t length) {
    if (length == 0) return GcNew<GcString>(std::u16string());
    return GcNew<GcString>(std::u16string(chars, length));
}

GcString* GcString::NewPinned(std::u16string text) {
    GcString* result = GcNew<GcString>(std::move(text));
    GcHeap::Instance().Pin(result);
    return result;
}

GcString* GcString::Empty() {
    static GcString* const empty = NewPinned(std::u16string());
    return empty;
}

}  // namespace Veltrane
