// The numbered runtime errors the object model raises, with their message
// templates (%1, %2 ... stand for the arguments in order). The full catalogue
// of the player's errors grows from this one table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Avm2 {

enum class Avm2ErrorId : std::int32_t {
    NotAFunction = 1006,
    ClassNotFoundForSlot = 1014,
    StackOverflow = 1023,
    MethodIndexOutOfRange = 1027,
    TypeCoercionFailed = 1034,
    CannotAssignToMethod = 1037,
    CannotConvertToPrimitive = 1050,
    CannotCreateProperty = 1056,
    ArgumentCountMismatch = 1063,
    PropertyNotFound = 1069,
    IllegalWriteToReadOnly = 1074,
    DuplicateMethodBody = 1121,
};

class Avm2ErrorCatalog {
public:
    // The template of an id; null when the catalogue does not hold it.
    static const char* Template(std::int32_t id) noexcept;
    // "Error #<id>: " and the template with the arguments put in (missing
    // arguments leave their placeholder empty; an unknown id lists them).
    static std::u16string Format(std::int32_t id, const std::vector<std::u16string>& arguments);
    static std::u16string Format(Avm2ErrorId id, const std::vector<std::u16string>& arguments) {
        return Format(static_cast<std::int32_t>(id), arguments);
    }
};

}  // namespace Veltrane::Avm2
