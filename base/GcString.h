// Collected UTF-16 string.
#pragma once

#include <cstddef>
#include <string>

#include "base/GcObject.h"

namespace Veltrane {

// A flat script string (string kind 1). It references nothing.
class GcString final : public GcObject {
public:
    explicit GcString(std::u16string text);
    ~GcString() override;

    static GcString* New(std::u16string text);
    static GcString* NewFromChars(const char16_t* chars, std::size_t length);
    // Already pinned once; the caller unpins it.
    static GcString* NewPinned(std::u16string text);
    // The one empty string, pinned for good.
    static GcString* Empty();

    std::u16string Text;
};

}  // namespace Veltrane
