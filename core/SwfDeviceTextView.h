// What the device-font provider reads of a text field, filled the same way for
// the renderer's drawing and the runtime's measuring so that both lay a field
// out alike.
#pragma once

#include "rendering/fonts/SwfDeviceFontProvider.h"

namespace Veltrane::Display {
class TextFieldObject;
}

namespace Veltrane::Core {

// The field's text, box, format and layout state; scroll positions and the
// render scale are left to the caller.
Rendering::SwfDeviceTextField DeviceTextView(Display::TextFieldObject& field);

}  // namespace Veltrane::Core
