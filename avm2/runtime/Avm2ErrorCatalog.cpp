#include "avm2/runtime/Avm2ErrorCatalog.h"

#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {

namespace {

struct CatalogEntry {
    Avm2ErrorId id;
    const char* text;
};

constexpr CatalogEntry kCatalog[] = {
    {Avm2ErrorId::NotAFunction, "%1 is not a function."},
    {Avm2ErrorId::ClassNotFoundForSlot, "Class %1 could not be found while coercing a slot value."},
    {Avm2ErrorId::StackOverflow, "Stack overflow occurred."},
    {Avm2ErrorId::MethodIndexOutOfRange, "Method_info %1 exceeds method_count=%2."},
    {Avm2ErrorId::TypeCoercionFailed, "Type Coercion failed: cannot convert %1 to %2."},
    {Avm2ErrorId::CannotAssignToMethod, "Cannot assign to a method %1 on %2."},
    {Avm2ErrorId::CannotConvertToPrimitive, "Cannot convert %1 to primitive."},
    {Avm2ErrorId::CannotCreateProperty, "Cannot create property %1 on %2."},
    {Avm2ErrorId::ArgumentCountMismatch, "Argument count mismatch on %1. Expected %2, got %3."},
    {Avm2ErrorId::PropertyNotFound, "Property %1 not found on %2 and there is no default value."},
    {Avm2ErrorId::IllegalWriteToReadOnly, "Illegal write to read-only property %1 on %2."},
    {Avm2ErrorId::DuplicateMethodBody, "Method %1 has more than one body."},
};

}  // namespace

const char* Avm2ErrorCatalog::Template(std::int32_t id) noexcept {
    for (const CatalogEntry& entry : kCatalog)
        if (static_cast<std::int32_t>(entry.id) == id) return entry.text;
    return nullptr;
}

std::u16string Avm2ErrorCatalog::Format(std::int32_t id, const std::vector<std::u16string>& arguments) {
    std::u16string text = u"Error #" + TextEncoding::Utf8ToUtf16(std::to_string(id)) + u": ";
    const char* pattern = Template(id);
    if (pattern == nullptr) {
        for (std::size_t i = 0; i < arguments.size(); ++i) text += (i > 0 ? u", " : u"") + arguments[i];
        return text;
    }
    for (const char* p = pattern; *p != 0; ++p) {
        if (*p == '%' && p[1] >= '1' && p[1] <= '9') {
            const auto index = static_cast<std::size_t>(p[1] - '1');
            if (index < arguments.size()) text += arguments[index];
            ++p;
        } else {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
        }
    }
    return text;
}

}  // namespace Veltrane::Avm2
