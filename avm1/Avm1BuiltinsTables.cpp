// The late-globals step and its four tables: the member layout rows (order,
// enumerability, read-only), the members that stay deletable, the builtin
// methods that get a prototype object, and the flash package's order. The
// tables are constant data shared by every context.
#include <typeinfo>
#include <unordered_map>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1NativeTable.h"
#include "avm1/Avm1Object.h"
#include "base/HashSet.h"

namespace Veltrane::Avm1 {

const char16_t* const Avm1Builtins::FlashPackageMembers[7] = {u"text", u"display",  u"filters",   u"geom",
                                                              u"net",  u"external", u"automation"};

namespace Avm1BuiltinsTablesDetail {

using Names = std::vector<std::u16string>;

// Members that stay deletable, by object path; "*" alone: every member but
// __proto__ and constructor.
const std::pair<const char16_t*, Names> kDeletable[] = {
    {u"TextSnapshot.prototype", {u"*"}},
    {u"textRenderer", {u"displayMode", u"maxLevel", u"setAdvancedAntialiasingTable"}},
    {u"flash", {u"*"}},
    {u"flash.automation", {u"*"}},
    {u"flash.automation.Configuration.prototype", {u"*"}},
    {u"flash.automation.ActionGenerator.prototype", {u"*"}},
    {u"flash.external", {u"*"}},
    {u"flash.net", {u"*"}},
    {u"flash.geom", {u"*"}},
    {u"flash.geom.Transform.prototype", {u"*"}},
    {u"flash.geom.ColorTransform.prototype", {u"*"}},
    {u"flash.geom.Matrix.prototype", {u"*"}},
    {u"flash.geom.Point", {u"interpolate", u"polar", u"distance"}},
    {u"flash.geom.Point.prototype", {u"*"}},
    {u"flash.geom.Rectangle.prototype", {u"*"}},
    {u"flash.filters", {u"*"}},
    {u"flash.filters.DisplacementMapFilter.prototype", {u"*"}},
    {u"flash.filters.ColorMatrixFilter.prototype", {u"*"}},
    {u"flash.filters.ConvolutionFilter.prototype", {u"*"}},
    {u"flash.filters.GradientBevelFilter.prototype", {u"*"}},
    {u"flash.filters.GradientGlowFilter.prototype", {u"*"}},
    {u"flash.filters.BevelFilter.prototype", {u"*"}},
    {u"flash.filters.GlowFilter.prototype", {u"*"}},
    {u"flash.filters.BlurFilter.prototype", {u"*"}},
    {u"flash.filters.DropShadowFilter.prototype", {u"*"}},
    {u"flash.filters.BitmapFilter.prototype", {u"*"}},
    {u"flash.display", {u"*"}},
    {u"flash.display.BitmapData", {u"loadBitmap", u"ALPHA_CHANNEL", u"BLUE_CHANNEL", u"GREEN_CHANNEL", u"RED_CHANNEL"}},
    {u"flash.display.BitmapData.prototype", {u"*"}},
    {u"flash.text", {u"*"}},
    {u"flash.text.TextRenderer", {u"displayMode", u"maxLevel", u"setAdvancedAntialiasingTable"}},
    {u"System", {u"*"}},
    {u"System.security", {u"*"}},
    {u"System.security.PolicyFileResolver.prototype", {u"resolve"}},
    {u"System.capabilities",
     {u"supports64BitProcesses",
      u"supports32BitProcesses",
      u"hasIME",
      u"language",
      u"cpuAddressSize",
      u"cpuArchitecture",
      u"os",
      u"manufacturer",
      u"isEmbeddedInAcrobat",
      u"maxLevelIDC",
      u"windowlessDisable",
      u"localFileReadDisable",
      u"avHardwareDisable",
      u"playerType",
      u"isDebugger",
      u"hasScreenBroadcast",
      u"hasScreenPlayback",
      u"hasPrinting",
      u"hasEmbeddedVideo",
      u"hasStreamingVideo",
      u"hasStreamingAudio",
      u"version",
      u"serverString",
      u"hasAudio",
      u"hasMP3",
      u"hasAudioEncoder",
      u"hasVideoEncoder",
      u"hasTLS",
      u"screenResolutionX",
      u"screenResolutionY",
      u"screenDPI",
      u"screenColor",
      u"pixelAspectRatio",
      u"hasAccessibility"}},
    {u"SoundCodec", {u"*"}},
    {u"Stage",
     {u"wmodeGPU", u"fullScreenWidth", u"fullScreenHeight", u"fullScreenSourceRect", u"displayState", u"showMenu",
      u"width", u"height", u"scaleMode", u"align"}},
    {u"TextField.prototype", {u"filters", u"sharpness", u"thickness", u"antiAliasType", u"gridFitType"}},
    {u"Button.prototype", {u"*"}},
    {u"XML.prototype", {u"*"}},
    {u"XMLNode.prototype",
     {u"namespaceURI",
      u"localName",
      u"prefix",
      u"previousSibling",
      u"parentNode",
      u"nodeValue",
      u"nodeType",
      u"nodeName",
      u"nextSibling",
      u"lastChild",
      u"firstChild",
      u"childNodes",
      u"attributes",
      u"getPrefixForNamespace",
      u"getNamespaceForPrefix",
      u"hasChildNodes",
      u"appendChild",
      u"insertBefore",
      u"removeNode",
      u"cloneNode"}},
    {u"Array", {u"NUMERIC", u"RETURNINDEXEDARRAY", u"UNIQUESORT", u"DESCENDING", u"CASEINSENSITIVE"}},
    {u"RemoteLSOUsage", {u"getURLPageSupport"}},
    {u"AssetCache", {u"getDiskUsage", u"purge"}},
    {u"Error.prototype", {u"name", u"message"}},
    {u"SharedObject", {u"getDiskUsage", u"deleteAll", u"getRemote", u"getLocal"}},
    {u"Microphone", {u"names", u"get"}},
    {u"Camera", {u"names", u"get"}},
};

using VisitedSet = HashSet<const Avm1Object*>;

std::vector<std::u16string> Split(const std::u16string& text, char16_t separator) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return parts;
}

// A store that renames a function without a name, and records an owner,
// must not rename shared constructors: their names are put back.
void StoreKeepingName(Avm1Object* target, const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    auto* function = dynamic_cast<Avm1Function*>(value.AsObject());
    const std::u16string saved = function != nullptr ? function->name : std::u16string();
    target->SetMember(name, value, context);
    if (function != nullptr) function->name = saved;
}

void ApplyDeletability(Avm1Object* object, const std::u16string& path, Avm1Context* context, VisitedSet& visited,
                       const Avm1Value& functionClass, int32_t depth) {
    // Builtin objects nest a handful of levels; a deeper chain is a script's doing.
    if (object == nullptr || depth > 64 || Avm1Array::From(object) != nullptr || visited.Contains(object)) {
        return;
    }
    visited.Add(object);
    auto* function = dynamic_cast<Avm1Function*>(object);
    if (function != nullptr && function->IsNative() && function != functionClass.AsObject() &&
        dynamic_cast<Avm1Function*>(functionClass.AsObject()) != nullptr && function->prototype != nullptr &&
        !function->HasOwnMember(u"constructor", context)) {
        StoreKeepingName(object, u"constructor", functionClass, context);
        object->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, context);
    }
    std::vector<std::u16string> deletable;
    const bool hasRow = Avm1Builtins::FindDeletableMembers(path, deletable);
    const bool all = hasRow && deletable.size() == 1 && deletable[0] == u"*";
    const std::vector<std::u16string> names = object->GetOwnMemberNames(context);
    for (const std::u16string& name : names) {
        bool keep = false;
        if (all) {
            keep = name != u"__proto__" && name != u"constructor";
        } else if (hasRow) {
            for (const std::u16string& listed : deletable) keep = keep || listed == name;
        }
        object->SetMemberFlags(name, keep ? 0 : DontDelete, keep ? DontDelete : 0, context);
    }
    for (const std::u16string& name : names) {
        if (name == u"__proto__" || name == u"constructor" || name == u"__constructor__") continue;
        Avm1Value value;
        if (!object->TryGetOwnValue(name, context, value)) continue;
        if (Avm1Object* child = value.AsObject()) {
            ApplyDeletability(child, path + u"." + name, context, visited, functionClass, depth + 1);
        }
    }
}

}  // namespace Avm1BuiltinsTablesDetail

const std::vector<std::u16string>& Avm1Builtins::MemberLayoutRows() {
    static const std::vector<std::u16string> rows = {
        u"*|ASnative;ASconstructor;Object;Function;enableDebugConsole;NaN;Infinity;MovieClip;XMLSocket;AsBroadcaster;"
        u"Color;NetConnection;NetStream;Camera;Microphone;SharedObject;ContextMenuItem;ContextMenu;Error;AsSetupError;"
        u"AssetCache;RemoteLSOUsage;ASSetPropFlags;ASSetNative;ASSetNativeAccessor;escape;unescape;parseInt;parseFloat;"
        u"trace;updateAfterEvent;isNaN;isFinite;setInterval;clearTimeout;clearInterval;setTimeout;showRedrawRegions;"
        u"addRequestHeader;clearRequestHeaders;o;Number;Boolean;Date;String;Array;Math;Sound;XMLNode;XML;LoadVars;"
        u"Selection;Mouse;Key;Button;TextField;TextFormat;Stage;Video;Accessibility;SoundCodec;System;flash;"
        u"textRenderer;LocalConnection;MovieClipLoader;PrintJob;TextSnapshot",
        u"TextSnapshot|prototype!;constructor?;__proto__?",
        u"TextSnapshot.prototype|constructor?;__proto__?;getCount;setSelected;getSelected;getText;getSelectedText;"
        u"hitTestTextNearPos;findText;setSelectColor;getTextRunInfo",
        u"PrintJob|prototype!;constructor?;__proto__?",
        u"PrintJob.prototype|constructor?;__proto__?",
        u"MovieClipLoader|prototype!;constructor?;__proto__?",
        u"MovieClipLoader.prototype|constructor?;__proto__?",
        u"LocalConnection|prototype!;constructor?;__proto__?",
        u"LocalConnection.prototype|constructor?;__proto__?",
        u"textRenderer|prototype!;constructor?;__proto__?;setAdvancedAntialiasingTable;maxLevel#;displayMode#",
        u"textRenderer.prototype|constructor?;__proto__?",
        u"flash|constructor?;__proto__?;text;display;filters;geom;net;external;automation",
        u"flash.automation|constructor?;__proto__?",
        u"flash.automation.Configuration|prototype!;constructor?;__proto__?",
        u"flash.automation.Configuration.prototype|constructor?;__proto__?",
        u"flash.automation.ActionGenerator|prototype!;constructor?;__proto__?",
        u"flash.automation.ActionGenerator.prototype|constructor?;__proto__?",
        u"flash.automation.StageCapture|prototype!;constructor?;__proto__?",
        u"flash.automation.StageCapture.prototype|constructor?;__proto__?",
        u"flash.external|constructor?;__proto__?;ExternalInterface!",
        u"flash.external.ExternalInterface|prototype!#;constructor!#;__proto__!#;available!#;addCallback!#;call!#;_"
        u"escapeXML!#;_unescapeXML!#;_jsQuoteString!#;_arrayToXML!#;_argumentsToXML!#;_objectToXML!#;_toXML!#;_toAS!#;_"
        u"arrayToAS!#;_argumentsToAS!#;_objectToAS!#;_initJS!#;_objectID!#;_addCallback!#;_evalJS!#;_callOut!#;_"
        u"useSetReturnValueHack!#;_callIn!#;_arrayToJS!#;_objectToJS!#;_toJS!#",
        u"flash.external.ExternalInterface.prototype|constructor?;__proto__?",
        u"flash.net|constructor?;__proto__?",
        u"flash.net.FileReferenceList|prototype!;constructor?;__proto__?",
        u"flash.net.FileReferenceList.prototype|constructor?;__proto__?",
        u"flash.net.FileReference|prototype!;constructor?;__proto__?",
        u"flash.net.FileReference.prototype|constructor?;__proto__?",
        u"flash.geom|constructor?;__proto__?",
        u"flash.geom.Transform|prototype!;constructor?;__proto__?",
        u"flash.geom.Transform.prototype|constructor?;__proto__?",
        u"flash.geom.ColorTransform|prototype!;constructor?;__proto__?",
        u"flash.geom.ColorTransform.prototype|constructor?;__proto__?",
        u"flash.geom.Matrix|prototype!;constructor?;__proto__?",
        u"flash.geom.Matrix.prototype|constructor?;__proto__?",
        u"flash.geom.Point|prototype!;constructor?;__proto__?",
        u"flash.geom.Point.prototype|constructor?;__proto__?",
        u"flash.geom.Rectangle|prototype!;constructor?;__proto__?",
        u"flash.geom.Rectangle.prototype|constructor?;__proto__?",
        u"flash.filters|constructor?;__proto__?",
        u"flash.filters.DisplacementMapFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.DisplacementMapFilter.prototype|__proto__?;__constructor__!;mapBitmap#;mapPoint#;componentX#;"
        u"componentY#;scaleX#;scaleY#;mode#;color#;alpha#",
        u"flash.filters.ColorMatrixFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.ColorMatrixFilter.prototype|constructor?;__proto__?",
        u"flash.filters.ConvolutionFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.ConvolutionFilter.prototype|constructor?;__proto__?",
        u"flash.filters.GradientBevelFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.GradientBevelFilter.prototype|constructor?;__proto__?",
        u"flash.filters.GradientGlowFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.GradientGlowFilter.prototype|constructor?;__proto__?",
        u"flash.filters.BevelFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.BevelFilter.prototype|constructor?;__proto__?",
        u"flash.filters.GlowFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.GlowFilter.prototype|constructor?;__proto__?",
        u"flash.filters.BlurFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.BlurFilter.prototype|__proto__?;__constructor__!;blurX#;blurY#;quality#",
        u"flash.filters.DropShadowFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.DropShadowFilter.prototype|constructor?;__proto__?",
        u"flash.filters.BitmapFilter|prototype!;constructor?;__proto__?",
        u"flash.filters.BitmapFilter.prototype|constructor?;__proto__?",
        u"flash.display|constructor?;__proto__?",
        u"flash.display.BitmapData|prototype!;constructor?;__proto__?",
        u"flash.display.BitmapData.prototype|constructor?;__proto__?",
        u"flash.text|constructor?;__proto__?",
        u"flash.text.TextRenderer|prototype;constructor?;__proto__?;setAdvancedAntialiasingTable;maxLevel#;"
        u"displayMode#",
        u"flash.text.TextRenderer.prototype|constructor?;__proto__?",
        u"System|constructor?;__proto__?;capabilities;Product;showSettings;exactSettings#;useCodepage#;security;"
        u"setClipboard;IME;privateBytes#",
        u"System.IME|constructor?#;__proto__?#;UNKNOWN!#;KOREAN!#;JAPANESE_KATAKANA_HALF!#;JAPANESE_KATAKANA_FULL!#;"
        u"JAPANESE_HIRAGANA!#;CHINESE!#;ALPHANUMERIC_HALF!#;ALPHANUMERIC_FULL!#;getEnabled!#;setEnabled!#;"
        u"getConversionMode!#;setConversionMode!#;setCompositionString!#;doConversion!#;broadcastMessage!#;addListener!"
        u"#;removeListener!#;_listeners!#",
        u"System.IME.removeListener|prototype!;constructor?;__proto__?",
        u"System.IME.removeListener.prototype|constructor?;__proto__?",
        u"System.IME.addListener|prototype!;constructor?;__proto__?",
        u"System.IME.addListener.prototype|constructor?;__proto__?",
        u"System.IME.broadcastMessage|constructor?;__proto__?",
        u"System.IME.doConversion|constructor?;__proto__?",
        u"System.IME.setCompositionString|constructor?;__proto__?",
        u"System.IME.setConversionMode|constructor?;__proto__?",
        u"System.IME.getConversionMode|constructor?;__proto__?",
        u"System.IME.setEnabled|constructor?;__proto__?",
        u"System.IME.getEnabled|constructor?;__proto__?",
        u"System.setClipboard|constructor?;__proto__?",
        u"System.security|__proto__?;__constructor__!;allowDomain;allowInsecureDomain;loadPolicyFile;"
        u"chooseLocalSwfPath;escapeDomain;sandboxType#;PolicyFileResolver",
        u"System.security.PolicyFileResolver|constructor?;__proto__?;prototype!",
        u"System.security.PolicyFileResolver.prototype|constructor?;__proto__?;resolve;broadcastMessage!;addListener!;"
        u"removeListener!;_listeners!",
        u"System.security.escapeDomain|constructor?;__proto__?",
        u"System.security.chooseLocalSwfPath|constructor?;__proto__?",
        u"System.security.loadPolicyFile|constructor?;__proto__?",
        u"System.security.allowInsecureDomain|constructor?;__proto__?",
        u"System.security.allowDomain|constructor?;__proto__?",
        u"System.security.__constructor__|prototype!#;constructor?#;__proto__?#;registerClass!#",
        u"System.security.__constructor__.prototype|constructor?;__proto__?",
        u"System.showSettings|constructor?;__proto__?",
        u"System.Product|constructor?;__proto__?;prototype!",
        u"System.Product.prototype|constructor?;__proto__?;isRunning!;isInstalled!;launch!;download!;validate!;"
        u"installedVersion!",
        u"System.capabilities|constructor?;__proto__?;hasAccessibility;pixelAspectRatio;screenColor;screenDPI;"
        u"screenResolutionY;screenResolutionX;hasTLS;hasVideoEncoder;hasAudioEncoder;hasMP3;hasAudio;serverString;"
        u"version;hasStreamingAudio;hasStreamingVideo;hasEmbeddedVideo;hasPrinting;hasScreenPlayback;"
        u"hasScreenBroadcast;isDebugger;playerType;avHardwareDisable;localFileReadDisable;windowlessDisable;"
        u"maxLevelIDC;isEmbeddedInAcrobat;manufacturer;os;cpuArchitecture;cpuAddressSize;language;hasIME;"
        u"supports32BitProcesses;supports64BitProcesses;_internal!#",
        u"System.capabilities.watch|constructor?;__proto__?",
        u"System.capabilities.unwatch|constructor?;__proto__?",
        u"System.capabilities.addProperty|constructor?;__proto__?",
        u"System.capabilities.valueOf|constructor?;__proto__?",
        u"System.capabilities.toString|constructor?;__proto__?",
        u"System.capabilities.hasOwnProperty|constructor?;__proto__?",
        u"System.capabilities.isPrototypeOf|constructor?;__proto__?",
        u"System.capabilities.isPropertyEnumerable|constructor?;__proto__?",
        u"System.capabilities.toLocaleString|prototype!;constructor?;__proto__?",
        u"System.capabilities.toLocaleString.prototype|constructor?;__proto__?",
        u"SoundCodec|constructor?;__proto__?;SPEEX;NELLYMOSER",
        u"SoundCodec.watch|constructor?;__proto__?",
        u"SoundCodec.unwatch|constructor?;__proto__?",
        u"SoundCodec.addProperty|constructor?;__proto__?",
        u"SoundCodec.valueOf|constructor?;__proto__?",
        u"SoundCodec.toString|constructor?;__proto__?",
        u"SoundCodec.hasOwnProperty|constructor?;__proto__?",
        u"SoundCodec.isPrototypeOf|constructor?;__proto__?",
        u"SoundCodec.isPropertyEnumerable|constructor?;__proto__?",
        u"SoundCodec.toLocaleString|prototype!;constructor?;__proto__?",
        u"SoundCodec.toLocaleString.prototype|constructor?;__proto__?",
        u"Accessibility|constructor?#;__proto__?#;isActive#;sendEvent#;updateProperties#",
        u"Accessibility.watch|constructor?;__proto__?",
        u"Accessibility.unwatch|constructor?;__proto__?",
        u"Accessibility.addProperty|constructor?;__proto__?",
        u"Accessibility.valueOf|constructor?;__proto__?",
        u"Accessibility.toString|constructor?;__proto__?",
        u"Accessibility.hasOwnProperty|constructor?;__proto__?",
        u"Accessibility.isPrototypeOf|constructor?;__proto__?",
        u"Accessibility.isPropertyEnumerable|constructor?;__proto__?",
        u"Accessibility.toLocaleString|prototype!;constructor?;__proto__?",
        u"Accessibility.toLocaleString.prototype|constructor?;__proto__?",
        u"Accessibility.updateProperties|constructor?;__proto__?",
        u"Accessibility.sendEvent|constructor?;__proto__?",
        u"Accessibility.isActive|constructor?;__proto__?",
        u"Video|prototype!;constructor?;__proto__?",
        u"Video.prototype|constructor?;__proto__?",
        u"Stage|constructor?;__proto__?;align#;scaleMode#;height#;width#;showMenu#;displayState#;fullScreenSourceRect#;"
        u"fullScreenHeight#;fullScreenWidth#;wmodeGPU#;broadcastMessage!;addListener!;removeListener!;_listeners!",
        u"Stage.watch|constructor?;__proto__?",
        u"Stage.unwatch|constructor?;__proto__?",
        u"Stage.addProperty|constructor?;__proto__?",
        u"Stage.valueOf|constructor?;__proto__?",
        u"Stage.toString|constructor?;__proto__?",
        u"Stage.hasOwnProperty|constructor?;__proto__?",
        u"Stage.isPrototypeOf|constructor?;__proto__?",
        u"Stage.isPropertyEnumerable|constructor?;__proto__?",
        u"Stage.toLocaleString|prototype!;constructor?;__proto__?",
        u"Stage.toLocaleString.prototype|constructor?;__proto__?",
        u"Stage._listeners|constructor?",
        u"Stage._listeners.watch|constructor?;__proto__?",
        u"Stage._listeners.unwatch|constructor?;__proto__?",
        u"Stage._listeners.addProperty|constructor?;__proto__?",
        u"Stage._listeners.valueOf|constructor?;__proto__?",
        u"Stage._listeners.toString|constructor?;__proto__?",
        u"Stage._listeners.hasOwnProperty|constructor?;__proto__?",
        u"Stage._listeners.isPrototypeOf|constructor?;__proto__?",
        u"Stage._listeners.isPropertyEnumerable|constructor?;__proto__?",
        u"Stage._listeners.toLocaleString|prototype!;constructor?;__proto__?",
        u"Stage._listeners.toLocaleString.prototype|constructor?;__proto__?",
        u"Stage.removeListener|prototype!;constructor?;__proto__?",
        u"Stage.removeListener.prototype|constructor?;__proto__?",
        u"Stage.addListener|prototype!;constructor?;__proto__?",
        u"Stage.addListener.prototype|constructor?;__proto__?",
        u"Stage.broadcastMessage|constructor?;__proto__?",
        u"TextFormat|prototype!;constructor?;__proto__?",
        u"TextFormat.prototype|constructor?;__proto__?",
        u"TextField|prototype!;constructor?;__proto__?",
        u"TextField.prototype|constructor?;__proto__?",
        u"Button|prototype!;constructor?;__proto__?",
        u"Button.prototype|constructor?;__proto__?",
        u"Key|constructor?;__proto__?",
        u"Key.watch|constructor?;__proto__?",
        u"Key.unwatch|constructor?;__proto__?",
        u"Key.addProperty|constructor?;__proto__?",
        u"Key.valueOf|constructor?;__proto__?",
        u"Key.toString|constructor?;__proto__?",
        u"Key.hasOwnProperty|constructor?;__proto__?",
        u"Key.isPrototypeOf|constructor?;__proto__?",
        u"Key.isPropertyEnumerable|constructor?;__proto__?",
        u"Key.toLocaleString|prototype!;constructor?;__proto__?",
        u"Key.toLocaleString.prototype|constructor?;__proto__?",
        u"Key._listeners|constructor?;__proto__?",
        u"Key._listeners.watch|constructor?;__proto__?",
        u"Key._listeners.unwatch|constructor?;__proto__?",
        u"Key._listeners.addProperty|constructor?;__proto__?",
        u"Key._listeners.valueOf|constructor?;__proto__?",
        u"Key._listeners.toString|constructor?;__proto__?",
        u"Key._listeners.hasOwnProperty|constructor?;__proto__?",
        u"Key._listeners.isPrototypeOf|constructor?;__proto__?",
        u"Key._listeners.isPropertyEnumerable|constructor?;__proto__?",
        u"Key._listeners.toLocaleString|prototype!;constructor?;__proto__?",
        u"Key._listeners.toLocaleString.prototype|constructor?;__proto__?",
        u"Key.removeListener|prototype!;constructor?;__proto__?",
        u"Key.removeListener.prototype|constructor?;__proto__?",
        u"Key.addListener|prototype!;constructor?;__proto__?",
        u"Key.addListener.prototype|constructor?;__proto__?",
        u"Key.broadcastMessage|constructor?;__proto__?",
        u"Key.isAccessible|constructor?;__proto__?",
        u"Key.isToggled|constructor?;__proto__?",
        u"Key.isDown|constructor?;__proto__?",
        u"Key.getCode|constructor?;__proto__?",
        u"Key.getAscii|constructor?;__proto__?",
        u"Mouse|constructor?;__proto__?",
        u"Mouse.watch|constructor?;__proto__?",
        u"Mouse.unwatch|constructor?;__proto__?",
        u"Mouse.addProperty|constructor?;__proto__?",
        u"Mouse.valueOf|constructor?;__proto__?",
        u"Mouse.toString|constructor?;__proto__?",
        u"Mouse.hasOwnProperty|constructor?;__proto__?",
        u"Mouse.isPrototypeOf|constructor?;__proto__?",
        u"Mouse.isPropertyEnumerable|constructor?;__proto__?",
        u"Mouse.toLocaleString|prototype!;constructor?;__proto__?",
        u"Mouse.toLocaleString.prototype|constructor?;__proto__?",
        u"Mouse._listeners|constructor?;__proto__?",
        u"Mouse._listeners.watch|constructor?;__proto__?",
        u"Mouse._listeners.unwatch|constructor?;__proto__?",
        u"Mouse._listeners.addProperty|constructor?;__proto__?",
        u"Mouse._listeners.valueOf|constructor?;__proto__?",
        u"Mouse._listeners.toString|constructor?;__proto__?",
        u"Mouse._listeners.hasOwnProperty|constructor?;__proto__?",
        u"Mouse._listeners.isPrototypeOf|constructor?;__proto__?",
        u"Mouse._listeners.isPropertyEnumerable|constructor?;__proto__?",
        u"Mouse._listeners.toLocaleString|prototype!;constructor?;__proto__?",
        u"Mouse._listeners.toLocaleString.prototype|constructor?;__proto__?",
        u"Mouse.removeListener|prototype!;constructor?;__proto__?",
        u"Mouse.removeListener.prototype|constructor?;__proto__?",
        u"Mouse.addListener|prototype!;constructor?;__proto__?",
        u"Mouse.addListener.prototype|constructor?;__proto__?",
        u"Mouse.broadcastMessage|constructor?;__proto__?",
        u"Mouse.setTrailerMode|constructor?;__proto__?",
        u"Mouse.setTrailerPosition|constructor?;__proto__?",
        u"Mouse.setTrailer|constructor?;__proto__?",
        u"Mouse.hide|constructor?;__proto__?",
        u"Mouse.show|constructor?;__proto__?",
        u"Selection|constructor?;__proto__?",
        u"Selection.watch|constructor?;__proto__?",
        u"Selection.unwatch|constructor?;__proto__?",
        u"Selection.addProperty|constructor?;__proto__?",
        u"Selection.valueOf|constructor?;__proto__?",
        u"Selection.toString|constructor?;__proto__?",
        u"Selection.hasOwnProperty|constructor?;__proto__?",
        u"Selection.isPrototypeOf|constructor?;__proto__?",
        u"Selection.isPropertyEnumerable|constructor?;__proto__?",
        u"Selection.toLocaleString|prototype!;constructor?;__proto__?",
        u"Selection.toLocaleString.prototype|constructor?;__proto__?",
        u"Selection._listeners|constructor?;__proto__?",
        u"Selection._listeners.watch|constructor?;__proto__?",
        u"Selection._listeners.unwatch|constructor?;__proto__?",
        u"Selection._listeners.addProperty|constructor?;__proto__?",
        u"Selection._listeners.valueOf|constructor?;__proto__?",
        u"Selection._listeners.toString|constructor?;__proto__?",
        u"Selection._listeners.hasOwnProperty|constructor?;__proto__?",
        u"Selection._listeners.isPrototypeOf|constructor?;__proto__?",
        u"Selection._listeners.isPropertyEnumerable|constructor?;__proto__?",
        u"Selection._listeners.toLocaleString|prototype!;constructor?;__proto__?",
        u"Selection._listeners.toLocaleString.prototype|constructor?;__proto__?",
        u"Selection.removeListener|prototype!;constructor?;__proto__?",
        u"Selection.removeListener.prototype|constructor?;__proto__?",
        u"Selection.addListener|prototype!;constructor?;__proto__?",
        u"Selection.addListener.prototype|constructor?;__proto__?",
        u"Selection.broadcastMessage|constructor?;__proto__?",
        u"Selection.setSelection|constructor?;__proto__?",
        u"Selection.setFocus|constructor?;__proto__?",
        u"Selection.getFocus|constructor?;__proto__?",
        u"Selection.getCaretIndex|constructor?;__proto__?",
        u"Selection.getEndIndex|constructor?;__proto__?",
        u"Selection.getBeginIndex|constructor?;__proto__?",
        u"LoadVars|prototype!;constructor?;__proto__?",
        u"LoadVars.prototype|constructor?;__proto__?",
        u"XML|prototype!;constructor?;__proto__?",
        u"XML.prototype|createElement;createTextNode;parseXML;load;send;sendAndLoad;onLoad;onData;getBytesLoaded;"
        u"getBytesTotal;addRequestHeader",
        u"XMLNode|prototype!;constructor?;__proto__?",
        u"XMLNode.prototype|constructor?;__proto__?",
        u"Sound|prototype!;constructor?;__proto__?",
        u"Sound.prototype|constructor?;__proto__?",
        u"Math|constructor?#;__proto__?#;SQRT2!#;SQRT1_2!#;PI!#;LOG2E!#;LOG10E!#;LN2!#;LN10!#;E!#;abs!#;min!#;max!#;"
        u"sin!#;cos!#;atan2!#;tan!#;exp!#;log!#;sqrt!#;round!#;random!#;floor!#;ceil!#;atan!#;asin!#;acos!#;pow!#",
        u"Math.watch|constructor?;__proto__?",
        u"Math.unwatch|constructor?;__proto__?",
        u"Math.addProperty|constructor?;__proto__?",
        u"Math.valueOf|constructor?;__proto__?",
        u"Math.toString|constructor?;__proto__?",
        u"Math.hasOwnProperty|constructor?;__proto__?",
        u"Math.isPrototypeOf|constructor?;__proto__?",
        u"Math.isPropertyEnumerable|constructor?;__proto__?",
        u"Math.toLocaleString|prototype!;constructor?;__proto__?",
        u"Math.toLocaleString.prototype|constructor?;__proto__?",
        u"Math.pow|constructor?;__proto__?",
        u"Math.acos|constructor?;__proto__?",
        u"Math.asin|constructor?;__proto__?",
        u"Math.atan|constructor?;__proto__?",
        u"Math.ceil|constructor?;__proto__?",
        u"Math.floor|constructor?;__proto__?",
        u"Math.random|constructor?;__proto__?",
        u"Math.round|constructor?;__proto__?",
        u"Math.sqrt|constructor?;__proto__?",
        u"Math.log|constructor?;__proto__?",
        u"Math.exp|constructor?;__proto__?",
        u"Math.tan|constructor?;__proto__?",
        u"Math.atan2|constructor?;__proto__?",
        u"Math.cos|constructor?;__proto__?",
        u"Math.sin|constructor?;__proto__?",
        u"Math.max|constructor?;__proto__?",
        u"Math.min|constructor?;__proto__?",
        u"Math.abs|constructor?;__proto__?",
        u"Array|prototype!;constructor?;__proto__?;CASEINSENSITIVE;DESCENDING;UNIQUESORT;RETURNINDEXEDARRAY;NUMERIC",
        u"Array.prototype|constructor?;__proto__?;push!;pop!;concat!;shift!;unshift!;slice!;join!;splice!;toString?;"
        u"sort!;reverse!;sortOn!",
        u"String|prototype!;constructor?;__proto__?;fromCharCode!",
        u"String.prototype|constructor?;__proto__?;valueOf!;toString!;toUpperCase!;toLowerCase!;charAt!;charCodeAt!;"
        u"concat!;indexOf!;lastIndexOf!;slice!;substring!;split!;substr!",
        u"Date|prototype!;constructor?;__proto__?",
        u"Date.prototype|constructor?;__proto__?",
        u"Boolean|prototype!;constructor?;__proto__?",
        u"Boolean.prototype|constructor?;__proto__?;valueOf!;toString!",
        u"Number|prototype!;constructor?;__proto__?",
        u"Number.prototype|constructor?;__proto__?;valueOf!;toString!",
        u"clearRequestHeaders|prototype!;constructor?;__proto__?",
        u"clearRequestHeaders.prototype|constructor?;__proto__?",
        u"addRequestHeader|prototype!;constructor?;__proto__?",
        u"addRequestHeader.prototype|constructor?;__proto__?",
        u"showRedrawRegions|constructor?;__proto__?",
        u"setTimeout|constructor?;__proto__?",
        u"clearInterval|constructor?;__proto__?",
        u"clearTimeout|constructor?;__proto__?",
        u"setInterval|constructor?;__proto__?",
        u"isFinite|constructor?;__proto__?",
        u"isNaN|constructor?;__proto__?",
        u"updateAfterEvent|constructor?;__proto__?",
        u"trace|constructor?;__proto__?",
        u"parseFloat|constructor?;__proto__?",
        u"parseInt|constructor?;__proto__?",
        u"unescape|constructor?;__proto__?",
        u"escape|constructor?;__proto__?",
        u"ASSetNativeAccessor|constructor?;__proto__?",
        u"ASSetNative|constructor?;__proto__?",
        u"ASSetPropFlags|constructor?;__proto__?",
        u"RemoteLSOUsage|prototype!;constructor?;__proto__?",
        u"RemoteLSOUsage.prototype|constructor?;__proto__?",
        u"AssetCache|prototype!;constructor?;__proto__?",
        u"AssetCache.prototype|constructor?;__proto__?",
        u"AsSetupError|prototype!;constructor?;__proto__?",
        u"AsSetupError.prototype|constructor?;__proto__?",
        u"Error|constructor?;__proto__?;prototype!",
        u"Error.prototype|constructor?;__proto__?;message;name;toString",
        u"ContextMenu|prototype!;constructor?;__proto__?",
        u"ContextMenu.prototype|constructor?;__proto__?",
        u"ContextMenuItem|prototype!;constructor?;__proto__?",
        u"ContextMenuItem.prototype|constructor?;__proto__?",
        u"SharedObject|prototype!;constructor?;__proto__?",
        u"SharedObject.prototype|constructor?;__proto__?",
        u"Microphone|prototype!;constructor?;__proto__?",
        u"Microphone.prototype|constructor?;__proto__?",
        u"Camera|prototype!;constructor?;__proto__?",
        u"Camera.prototype|constructor?;__proto__?",
        u"NetStream|prototype!;constructor?;__proto__?",
        u"NetStream.prototype|constructor?;__proto__?",
        u"NetConnection|prototype!;constructor?;__proto__?",
        u"NetConnection.prototype|constructor?;__proto__?",
        u"Color|prototype!;constructor?;__proto__?",
        u"Color.prototype|constructor?;__proto__?",
        u"AsBroadcaster|prototype!;constructor?;__proto__?;initialize!;addListener!;removeListener!;broadcastMessage!",
        u"AsBroadcaster.prototype|constructor?;__proto__?",
        u"XMLSocket|prototype!;constructor?;__proto__?",
        u"XMLSocket.prototype|constructor?;__proto__?",
        u"MovieClip|prototype!;constructor?;__proto__?",
        u"MovieClip.prototype|constructor?;__proto__?;useHandCursor!;enabled!;tabIndex!#;_lockroot!#;cacheAsBitmap!#;"
        u"opaqueBackground!#;scrollRect!#;filters!#;transform!#;blendMode!#;forceSmoothing!#;scale9Grid!#;meth!;getURL!"
        u";unloadMovie!;loadVariables!;loadMovie!;attachMovie!;swapDepths!;localToGlobal!;globalToLocal!;hitTest!;"
        u"getBounds!;getBytesTotal!;getBytesLoaded!;attachAudio!;attachVideo!;getDepth!;setMask!;play!;stop!;nextFrame!"
        u";prevFrame!;gotoAndPlay!;gotoAndStop!;duplicateMovieClip!;removeMovieClip!;startDrag!;stopDrag!;"
        u"getNextHighestDepth!;getInstanceAtDepth!;getSWFVersion!;attachBitmap!;getRect!;createEmptyMovieClip!;"
        u"beginFill!;beginGradientFill!;moveTo!;lineTo!;curveTo!;lineStyle!;endFill!;clear!;lineGradientStyle!;"
        u"beginMeshFill!;beginBitmapFill!;createTextField!;getTextSnapshot!",
        u"Function|prototype!;constructor?;__proto__?",
        u"Function.prototype|constructor?;__proto__?;call!;apply!",
        u"Object|prototype#;constructor?#;__proto__?#;registerClass#",
        u"Object.prototype|constructor?;watch?;unwatch?;addProperty?;valueOf?;toString?;hasOwnProperty?;isPrototypeOf?;"
        u"isPropertyEnumerable?;toLocaleString?",
        u"Object.prototype.watch|constructor?;__proto__?",
        u"Object.prototype.unwatch|constructor?;__proto__?",
        u"Object.prototype.addProperty|constructor?;__proto__?",
        u"Object.prototype.valueOf|constructor?;__proto__?",
        u"Object.prototype.toString|constructor?;__proto__?",
        u"Object.prototype.hasOwnProperty|constructor?;__proto__?",
        u"Object.prototype.isPrototypeOf|constructor?;__proto__?",
        u"Object.prototype.isPropertyEnumerable|constructor?;__proto__?",
        u"Object.prototype.toLocaleString|prototype!;constructor?;__proto__?",
        u"Object.prototype.toLocaleString.prototype|constructor?;__proto__?"};
    return rows;
}

const std::vector<std::u16string>& Avm1Builtins::MethodPrototypePaths() {
    static const std::vector<std::u16string> paths = {u"AsBroadcaster.initialize",
                                                      u"Camera.get",
                                                      u"ContextMenu.prototype.copy",
                                                      u"ContextMenu.prototype.hideBuiltInItems",
                                                      u"ContextMenuItem.prototype.copy",
                                                      u"Error.prototype.toString",
                                                      u"LoadVars.prototype.addRequestHeader",
                                                      u"LoadVars.prototype.getBytesLoaded",
                                                      u"LoadVars.prototype.getBytesTotal",
                                                      u"LoadVars.prototype.onData",
                                                      u"LoadVars.prototype.onLoad",
                                                      u"LoadVars.prototype.toString",
                                                      u"Microphone.get",
                                                      u"RemoteLSOUsage.getURLPageSupport",
                                                      u"SharedObject.deleteAll",
                                                      u"SharedObject.getDiskUsage",
                                                      u"SharedObject.getLocal",
                                                      u"SharedObject.getRemote",
                                                      u"TextField.StyleSheet.prototype._copy",
                                                      u"TextField.StyleSheet.prototype.clear",
                                                      u"TextField.StyleSheet.prototype.doTransform",
                                                      u"TextField.StyleSheet.prototype.getStyle",
                                                      u"TextField.StyleSheet.prototype.getStyleNames",
                                                      u"TextField.StyleSheet.prototype.onData",
                                                      u"TextField.StyleSheet.prototype.onLoad",
                                                      u"TextField.StyleSheet.prototype.parse",
                                                      u"TextField.StyleSheet.prototype.setStyle",
                                                      u"TextField.StyleSheet.prototype.transform",
                                                      u"XML.prototype.addRequestHeader",
                                                      u"XML.prototype.getBytesLoaded",
                                                      u"XML.prototype.getBytesTotal",
                                                      u"XML.prototype.onData",
                                                      u"XML.prototype.onLoad",
                                                      u"XMLSocket.prototype.onData",
                                                      u"flash.external.ExternalInterface._argumentsToAS",
                                                      u"flash.external.ExternalInterface._argumentsToXML",
                                                      u"flash.external.ExternalInterface._arrayToAS",
                                                      u"flash.external.ExternalInterface._arrayToJS",
                                                      u"flash.external.ExternalInterface._arrayToXML",
                                                      u"flash.external.ExternalInterface._callIn",
                                                      u"flash.external.ExternalInterface._objectToAS",
                                                      u"flash.external.ExternalInterface._objectToJS",
                                                      u"flash.external.ExternalInterface._objectToXML",
                                                      u"flash.external.ExternalInterface._toAS",
                                                      u"flash.external.ExternalInterface._toJS",
                                                      u"flash.external.ExternalInterface._toXML",
                                                      u"flash.external.ExternalInterface.addCallback",
                                                      u"flash.external.ExternalInterface.call",
                                                      u"flash.geom.ColorTransform.prototype.toString",
                                                      u"flash.geom.Matrix.prototype.clone",
                                                      u"flash.geom.Matrix.prototype.concat",
                                                      u"flash.geom.Matrix.prototype.createBox",
                                                      u"flash.geom.Matrix.prototype.createGradientBox",
                                                      u"flash.geom.Matrix.prototype.deltaTransformPoint",
                                                      u"flash.geom.Matrix.prototype.identity",
                                                      u"flash.geom.Matrix.prototype.invert",
                                                      u"flash.geom.Matrix.prototype.rotate",
                                                      u"flash.geom.Matrix.prototype.scale",
                                                      u"flash.geom.Matrix.prototype.toString",
                                                      u"flash.geom.Matrix.prototype.transformPoint",
                                                      u"flash.geom.Matrix.prototype.translate",
                                                      u"flash.geom.Point.distance",
                                                      u"flash.geom.Point.interpolate",
                                                      u"flash.geom.Point.polar",
                                                      u"flash.geom.Point.prototype.add",
                                                      u"flash.geom.Point.prototype.clone",
                                                      u"flash.geom.Point.prototype.equals",
                                                      u"flash.geom.Point.prototype.normalize",
                                                      u"flash.geom.Point.prototype.offset",
                                                      u"flash.geom.Point.prototype.subtract",
                                                      u"flash.geom.Point.prototype.toString",
                                                      u"flash.geom.Rectangle.prototype.clone",
                                                      u"flash.geom.Rectangle.prototype.contains",
                                                      u"flash.geom.Rectangle.prototype.containsPoint",
                                                      u"flash.geom.Rectangle.prototype.containsRectangle",
                                                      u"flash.geom.Rectangle.prototype.equals",
                                                      u"flash.geom.Rectangle.prototype.inflate",
                                                      u"flash.geom.Rectangle.prototype.inflatePoint",
                                                      u"flash.geom.Rectangle.prototype.intersection",
                                                      u"flash.geom.Rectangle.prototype.intersects",
                                                      u"flash.geom.Rectangle.prototype.isEmpty",
                                                      u"flash.geom.Rectangle.prototype.offset",
                                                      u"flash.geom.Rectangle.prototype.offsetPoint",
                                                      u"flash.geom.Rectangle.prototype.setEmpty",
                                                      u"flash.geom.Rectangle.prototype.toString",
                                                      u"flash.geom.Rectangle.prototype.union"};
    return paths;
}

bool Avm1Builtins::FindDeletableMembers(const std::u16string& path, std::vector<std::u16string>& members) {
    static const std::unordered_map<std::u16string, const std::vector<std::u16string>*> table = [] {
        std::unordered_map<std::u16string, const std::vector<std::u16string>*> map;
        for (const auto& [rowPath, names] : Avm1BuiltinsTablesDetail::kDeletable) map.emplace(rowPath, &names);
        return map;
    }();
    const auto found = table.find(path);
    if (found == table.end()) {
        members.clear();
        return false;
    }
    members = *found->second;
    return true;
}

Avm1Object* Avm1Builtins::ResolveGlobalPath(Avm1Context* context, const std::u16string& path) {
    Avm1Object* current = context->GetGlobal();
    for (const std::u16string& segment : Avm1BuiltinsTablesDetail::Split(path, u'.')) {
        if (current == nullptr) return nullptr;
        Avm1Object* holder = current;
        Avm1Value value;
        bool found = false;
        for (int32_t steps = 0; holder != nullptr && steps < Avm1Object::PrototypeWalkBudget; ++steps) {
            if (holder->TryGetOwnValue(segment, context, value)) {
                found = true;
                break;
            }
            holder = holder->prototype;
        }
        current = found ? value.AsObject() : nullptr;
    }
    return current;
}

bool Avm1Builtins::CopyInheritedConstructor(Avm1Object* object, const std::u16string& name, Avm1Context* context) {
    Avm1Object* parent = object->prototype;
    Avm1Value value;
    if (parent == nullptr || !parent->TryGetOwnValue(u"constructor", context, value) || value.AsObject() == nullptr) {
        return false;
    }
    Avm1BuiltinsTablesDetail::StoreKeepingName(object, name, value, context);
    return true;
}

void Avm1Builtins::EnsureMethodPrototypes(Avm1Context* context) {
    for (const std::u16string& path : MethodPrototypePaths()) {
        Avm1Object* current = context->GetGlobal();
        for (const std::u16string& segment : Avm1BuiltinsTablesDetail::Split(path, u'.')) {
            Avm1Value value;
            current =
                current != nullptr && current->TryGetOwnMember(segment, context, value) ? value.AsObject() : nullptr;
        }
        auto* method = dynamic_cast<Avm1Function*>(current);
        if (method == nullptr || method->HasOwnMember(u"prototype", context)) continue;
        const std::u16string name = method->name;
        Avm1Object* prototype = CreatePlainObject(context);
        prototype->SetMember(u"constructor", Avm1Value::Object(method), context);
        prototype->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, context);
        method->SetMember(u"prototype", Avm1Value::Object(prototype), context);
        method->SetMemberFlags(u"prototype", DontEnum | DontDelete, 0, context);
        method->name = name;
    }
}

void Avm1Builtins::ApplyMemberLayout(Avm1Context* context) {
    Avm1BuiltinsTablesDetail::VisitedSet visited;
    for (const std::u16string& row : MemberLayoutRows()) {
        const std::size_t bar = row.find(u'|');
        if (bar == std::u16string::npos) continue;
        const std::u16string path = row.substr(0, bar);
        const bool globalMode = path == u"*";
        Avm1Object* target = globalMode ? context->GetGlobal() : ResolveGlobalPath(context, path);
        if (target == nullptr || visited.Contains(target)) continue;
        visited.Add(target);
        std::vector<std::u16string> order;
        for (const std::u16string& item : Avm1BuiltinsTablesDetail::Split(row.substr(bar + 1), u';')) {
            std::size_t end = item.size();
            while (end > 0 && (item[end - 1] == u'!' || item[end - 1] == u'?' || item[end - 1] == u'#')) --end;
            const std::u16string name = item.substr(0, end);
            const bool hide = item.find(u'!', end) != std::u16string::npos;
            const bool keep = item.find(u'?', end) != std::u16string::npos;
            const bool readOnly = item.find(u'#', end) != std::u16string::npos;
            bool created = false;
            if (!target->HasOwnMember(name, context)) {
                if (globalMode || (name != u"constructor" && name != u"__constructor__")) continue;
                if (!CopyInheritedConstructor(target, name, context)) continue;
                created = true;
            }
            order.push_back(name);
            if (globalMode) continue;
            const bool accessor = target->HasAccessor(name, context);
            uint16_t set = 0, clear = 0;
            if (hide || (created && keep)) set |= DontEnum;
            if (!keep && (set & DontEnum) == 0) clear |= DontEnum;
            if (!accessor) (readOnly ? set : clear) |= ReadOnly;
            target->SetMemberFlags(name, set, clear, context);
        }
        target->ApplyMemberOrder(order);
        if (!globalMode) {
            bool hasConstructor = false, hasHidden = false;
            for (const std::u16string& name : order) {
                hasConstructor = hasConstructor || name == u"constructor";
                hasHidden = hasHidden || name == u"__constructor__";
            }
            if (hasHidden && !hasConstructor && target->HasOwnMember(u"constructor", context)) {
                target->SetMemberFlags(u"constructor", 0, DontDelete | ReadOnly, context);
                target->DeleteMember(u"constructor", context);
            }
        }
    }
}

void Avm1Builtins::InstallLateGlobals(Avm1Context* context) {
    if (context == nullptr) return;
    Avm1Object* global = context->GetGlobal();
    if (global == nullptr) return;
    Avm1NativeTable::AddLateEntries(context);
    EnsureMethodPrototypes(context);
    ApplyMemberLayout(context);
    Avm1Value flashValue;
    if (global->TryGetOwnValue(u"flash", context, flashValue) && flashValue.AsObject() != nullptr) {
        Avm1Object* flash = flashValue.AsObject();
        if (context->playerVersion <= 9) flash->DeleteMember(u"automation", context);
        Avm1Value constructor;
        Avm1Object* objectPrototype = context->GetObjectPrototype();
        if (!flash->HasOwnMember(u"constructor", context) && objectPrototype != nullptr &&
            objectPrototype->TryGetOwnValue(u"constructor", context, constructor) &&
            constructor.AsObject() != nullptr) {
            flash->SetMember(u"constructor", constructor, context);
            flash->SetMemberFlags(u"constructor", DontEnum, 0, context);
        }
        std::vector<std::u16string> order;
        for (const char16_t* name : FlashPackageMembers) {
            if (!flash->HasOwnMember(name, context)) continue;
            flash->SetMemberFlags(name, 0, DontEnum, context);
            order.push_back(name);
        }
        flash->ApplyMemberOrder(order);
    }
    Avm1BuiltinsTablesDetail::VisitedSet visited;
    visited.Add(global);
    Avm1Value functionClass;
    if (Avm1Object* functionPrototype = context->GetFunctionPrototype()) {
        functionPrototype->TryGetOwnValue(u"constructor", context, functionClass);
    }
    for (const std::u16string& name : global->GetOwnMemberNames(context)) {
        if (name == u"__proto__" || name == u"constructor") continue;
        Avm1Value value;
        if (!global->TryGetOwnValue(name, context, value)) continue;
        if (Avm1Object* object = value.AsObject()) {
            Avm1BuiltinsTablesDetail::ApplyDeletability(object, name, context, visited, functionClass, 0);
        }
    }
}

}  // namespace Veltrane::Avm1
