#include "core/SwfDeviceTextView.h"

#include <cstdint>

#include "display/TextFieldObject.h"

namespace Veltrane::Core {

Rendering::SwfDeviceTextField DeviceTextView(Display::TextFieldObject& field) {
    Rendering::SwfDeviceTextField view;
    view.owner = &field;
    view.embedFonts = false;
    view.text = field.DisplayText();
    view.autoSize = field.autoSize;
    view.multiline = field.multiline;
    view.editable = field.isInput;
    view.layoutDirty = field.renderDirty;
    view.layoutValid = field.layoutValid;
    view.alignment = field.alignCode;
    view.gridFitType = field.gridFitType;
    view.antiAliasType = field.antiAliasType;
    view.fontName = field.fontName;
    view.fontSize = field.fontHeight;
    const Types::TwipsRect box = field.DrawnBox();
    view.xMin = box.xMin;
    view.xMax = box.xMax;
    view.yMin = box.yMin;
    view.yMax = box.yMax;
    view.leftMargin = field.leftMargin;
    view.rightMargin = field.rightMargin;
    view.indent = field.indent;
    view.blockIndent = field.blockIndent;
    view.leading = field.leading;
    view.bold = field.bold;
    view.italic = field.italic;
    view.wordWrap = field.wordWrap;
    view.password = field.password;
    view.tabStops = field.tabStops;
    view.textColor = field.textColorRgba.Packed();
    view.letterSpacing = field.letterSpacing;
    Display::TextFieldObject* owner = &field;
    view.alignmentAt = [owner](std::int32_t index) { return static_cast<std::int32_t>(owner->GetAlignmentAt(index)); };
    return view;
}

}  // namespace Veltrane::Core
