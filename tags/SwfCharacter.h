// Base of every character definition of a movie's dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Tags {

using SwfBuffer = std::shared_ptr<std::vector<std::uint8_t>>;

// A range of a shared byte buffer (normally the movie body).
struct SwfByteView {
    SwfBuffer buffer;
    std::int32_t offset = 0;
    std::int32_t length = 0;

    const std::uint8_t* Data() const { return buffer ? buffer->data() + offset : nullptr; }
};

class SwfCharacter {
public:
    virtual ~SwfCharacter();

    std::uint16_t Id = 0;
    std::optional<std::u16string> ExportName;
    std::optional<std::u16string> ClassName;
    std::optional<std::u16string> Name;
};

// DefineBinaryData: the bytes stay in the movie body when they can.
class SwfBinaryDataCharacter : public SwfCharacter {
public:
    ~SwfBinaryDataCharacter() override;

    SwfBuffer Data;
    SwfByteView DataView;
};

}  // namespace Veltrane::Tags
