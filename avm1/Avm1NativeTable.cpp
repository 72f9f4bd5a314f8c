#include "avm1/Avm1NativeTable.h"

#include <limits>
#include <typeinfo>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "base/GcObject.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm1 {

const char16_t* const Avm1NativeTable::LateRows[239] = {
    u"5,0,Mouse,show,f",
    u"101,12,AsBroadcaster,broadcastMessage,f",
    u"5,1,Mouse,hide,f",
    u"9,0,,updateAfterEvent,f",
    u"12,0,System.security,allowDomain,f",
    u"12,1,System.security,allowInsecureDomain,f",
    u"12,2,System.security,loadPolicyFile,f",
    u"12,3,System.security,chooseLocalSwfPath,f",
    u"12,4,System.security,escapeDomain,f",
    u"12,5,System.security,sandboxType,g",
    u"12,6,System.security,sandboxType,s",
    u"13,0,System.IME,getEnabled,f",
    u"13,1,System.IME,setEnabled,f",
    u"13,2,System.IME,getConversionMode,f",
    u"13,3,System.IME,setConversionMode,f",
    u"13,4,System.IME,setCompositionString,f",
    u"13,5,System.IME,doConversion,f",
    u"104,0,,TextField,c",
    u"104,100,TextField.prototype,replaceSel,f",
    u"104,101,TextField.prototype,getTextFormat,f",
    u"104,102,TextField.prototype,setTextFormat,f",
    u"104,103,TextField.prototype,removeTextField,f",
    u"104,104,TextField.prototype,getNewTextFormat,f",
    u"104,105,TextField.prototype,setNewTextFormat,f",
    u"104,106,TextField.prototype,getDepth,f",
    u"104,107,TextField.prototype,replaceText,f",
    u"104,200,MovieClip.prototype,createTextField,f",
    u"104,201,TextField,getFontList,f",
    u"104,300,TextField.prototype,gridFitType,g",
    u"104,301,TextField.prototype,gridFitType,s",
    u"104,302,TextField.prototype,antiAliasType,g",
    u"104,303,TextField.prototype,antiAliasType,s",
    u"104,304,TextField.prototype,thickness,g",
    u"104,305,TextField.prototype,thickness,s",
    u"104,306,TextField.prototype,sharpness,g",
    u"104,307,TextField.prototype,sharpness,s",
    u"104,308,TextField.prototype,filters,g",
    u"104,309,TextField.prototype,filters,s",
    u"105,0,,Button,c",
    u"105,3,Button.prototype,getDepth,f",
    u"105,4,Button.prototype,scale9Grid,g",
    u"105,5,Button.prototype,scale9Grid,s",
    u"105,6,Button.prototype,filters,g",
    u"105,7,Button.prototype,filters,s",
    u"105,8,Button.prototype,cacheAsBitmap,g",
    u"105,9,Button.prototype,cacheAsBitmap,s",
    u"105,10,Button.prototype,blendMode,g",
    u"105,11,Button.prototype,blendMode,s",
    u"110,0,,TextFormat,c",
    u"111,0,,PrintJob,c",
    u"111,100,PrintJob.prototype,start,f",
    u"111,101,PrintJob.prototype,addPage,f",
    u"111,102,PrintJob.prototype,send,f",
    u"112,0,,MovieClipLoader,c",
    u"112,100,MovieClipLoader.prototype,loadClip,f",
    u"112,101,MovieClipLoader.prototype,getProgress,f",
    u"112,102,MovieClipLoader.prototype,unloadClip,f",
    u"113,0,TextField,StyleSheet,c",
    u"250,0,,setInterval,f",
    u"250,1,,clearInterval,f",
    u"250,2,,setTimeout,f",
    u"253,0,,XMLNode,c",
    u"253,1,XMLNode.prototype,cloneNode,f",
    u"253,2,XMLNode.prototype,removeNode,f",
    u"253,3,XMLNode.prototype,insertBefore,f",
    u"253,4,XMLNode.prototype,appendChild,f",
    u"253,5,XMLNode.prototype,hasChildNodes,f",
    u"253,6,XMLNode.prototype,toString,f",
    u"253,7,XMLNode.prototype,getNamespaceForPrefix,f",
    u"253,8,XMLNode.prototype,getPrefixForNamespace,f",
    u"253,9,,XML,c",
    u"253,10,XML.prototype,createElement,f",
    u"253,11,XML.prototype,createTextNode,f",
    u"253,12,XML.prototype,parseXML,f",
    u"301,0,LoadVars.prototype,load,f",
    u"301,1,LoadVars.prototype,send,f",
    u"301,2,LoadVars.prototype,sendAndLoad,f",
    u"301,3,LoadVars.prototype,decode,f",
    u"400,0,XMLSocket.prototype,connect,f",
    u"400,1,XMLSocket.prototype,send,f",
    u"400,2,XMLSocket.prototype,close,f",
    u"500,0,Sound.prototype,getPan,f",
    u"500,1,Sound.prototype,getTransform,f",
    u"500,2,Sound.prototype,getVolume,f",
    u"500,3,Sound.prototype,setPan,f",
    u"500,4,Sound.prototype,setTransform,f",
    u"500,5,Sound.prototype,setVolume,f",
    u"500,6,Sound.prototype,stop,f",
    u"500,7,Sound.prototype,attachSound,f",
    u"500,8,Sound.prototype,start,f",
    u"500,9,Sound.prototype,duration,g",
    u"500,10,Sound.prototype,duration,s",
    u"500,11,Sound.prototype,position,g",
    u"500,12,Sound.prototype,position,s",
    u"500,13,Sound.prototype,loadSound,f",
    u"500,14,Sound.prototype,getBytesLoaded,f",
    u"500,15,Sound.prototype,getBytesTotal,f",
    u"500,16,Sound.prototype,areSoundsInaccessible,f",
    u"500,17,,Sound,c",
    u"500,18,Sound.prototype,checkPolicyFile,g",
    u"500,19,Sound.prototype,checkPolicyFile,s",
    u"600,0,Selection,getBeginIndex,f",
    u"600,1,Selection,getEndIndex,f",
    u"600,2,Selection,getCaretIndex,f",
    u"600,3,Selection,getFocus,f",
    u"600,4,Selection,setFocus,f",
    u"600,5,Selection,setSelection,f",
    u"667,1,Video.prototype,attachVideo,f",
    u"667,2,Video.prototype,clear,f",
    u"700,0,Color.prototype,setRGB,f",
    u"700,1,Color.prototype,setTransform,f",
    u"700,2,Color.prototype,getRGB,f",
    u"700,3,Color.prototype,getTransform,f",
    u"800,0,Key,getAscii,f",
    u"800,1,Key,getCode,f",
    u"800,2,Key,isDown,f",
    u"800,3,Key,isToggled,f",
    u"800,4,Key,isAccessible,f",
    u"1021,1,,showRedrawRegions,f",
    u"1066,0,System,setClipboard,f",
    u"1067,0,,TextSnapshot,c",
    u"1067,1,TextSnapshot.prototype,getCount,f",
    u"1067,2,TextSnapshot.prototype,setSelected,f",
    u"1067,3,TextSnapshot.prototype,getSelected,f",
    u"1067,4,TextSnapshot.prototype,getText,f",
    u"1067,5,TextSnapshot.prototype,getSelectedText,f",
    u"1067,6,TextSnapshot.prototype,hitTestTextNearPos,f",
    u"1067,7,TextSnapshot.prototype,findText,f",
    u"1067,8,TextSnapshot.prototype,setSelectColor,f",
    u"1067,9,TextSnapshot.prototype,getTextRunInfo,f",
    u"1100,0,flash.display,BitmapData,c",
    u"1100,1,flash.display.BitmapData.prototype,getPixel,f",
    u"1100,2,flash.display.BitmapData.prototype,setPixel,f",
    u"1100,3,flash.display.BitmapData.prototype,fillRect,f",
    u"1100,4,flash.display.BitmapData.prototype,copyPixels,f",
    u"1100,5,flash.display.BitmapData.prototype,applyFilter,f",
    u"1100,6,flash.display.BitmapData.prototype,scroll,f",
    u"1100,7,flash.display.BitmapData.prototype,threshold,f",
    u"1100,8,flash.display.BitmapData.prototype,draw,f",
    u"1100,9,flash.display.BitmapData.prototype,pixelDissolve,f",
    u"1100,10,flash.display.BitmapData.prototype,getPixel32,f",
    u"1100,11,flash.display.BitmapData.prototype,setPixel32,f",
    u"1100,12,flash.display.BitmapData.prototype,floodFill,f",
    u"1100,13,flash.display.BitmapData.prototype,getColorBoundsRect,f",
    u"1100,14,flash.display.BitmapData.prototype,perlinNoise,f",
    u"1100,15,flash.display.BitmapData.prototype,colorTransform,f",
    u"1100,16,flash.display.BitmapData.prototype,hitTest,f",
    u"1100,17,flash.display.BitmapData.prototype,paletteMap,f",
    u"1100,18,flash.display.BitmapData.prototype,merge,f",
    u"1100,19,flash.display.BitmapData.prototype,noise,f",
    u"1100,20,flash.display.BitmapData.prototype,copyChannel,f",
    u"1100,21,flash.display.BitmapData.prototype,clone,f",
    u"1100,22,flash.display.BitmapData.prototype,dispose,f",
    u"1100,23,flash.display.BitmapData.prototype,generateFilterRect,f",
    u"1100,24,flash.display.BitmapData.prototype,compare,f",
    u"1100,40,flash.display.BitmapData,loadBitmap,f",
    u"1100,100,flash.display.BitmapData.prototype,width,g",
    u"1100,101,flash.display.BitmapData.prototype,width,s",
    u"1100,102,flash.display.BitmapData.prototype,height,g",
    u"1100,103,flash.display.BitmapData.prototype,height,s",
    u"1100,104,flash.display.BitmapData.prototype,rectangle,g",
    u"1100,105,flash.display.BitmapData.prototype,rectangle,s",
    u"1100,106,flash.display.BitmapData.prototype,transparent,g",
    u"1100,107,flash.display.BitmapData.prototype,transparent,s",
    u"1105,0,flash.geom,ColorTransform,c",
    u"1105,1,flash.geom.ColorTransform.prototype,concat,f",
    u"1105,101,flash.geom.ColorTransform.prototype,alphaMultiplier,g",
    u"1105,102,flash.geom.ColorTransform.prototype,alphaMultiplier,s",
    u"1105,103,flash.geom.ColorTransform.prototype,redMultiplier,g",
    u"1105,104,flash.geom.ColorTransform.prototype,redMultiplier,s",
    u"1105,105,flash.geom.ColorTransform.prototype,greenMultiplier,g",
    u"1105,106,flash.geom.ColorTransform.prototype,greenMultiplier,s",
    u"1105,107,flash.geom.ColorTransform.prototype,blueMultiplier,g",
    u"1105,108,flash.geom.ColorTransform.prototype,blueMultiplier,s",
    u"1105,109,flash.geom.ColorTransform.prototype,alphaOffset,g",
    u"1105,110,flash.geom.ColorTransform.prototype,alphaOffset,s",
    u"1105,111,flash.geom.ColorTransform.prototype,redOffset,g",
    u"1105,112,flash.geom.ColorTransform.prototype,redOffset,s",
    u"1105,113,flash.geom.ColorTransform.prototype,greenOffset,g",
    u"1105,114,flash.geom.ColorTransform.prototype,greenOffset,s",
    u"1105,115,flash.geom.ColorTransform.prototype,blueOffset,g",
    u"1105,116,flash.geom.ColorTransform.prototype,blueOffset,s",
    u"1105,117,flash.geom.ColorTransform.prototype,rgb,g",
    u"1105,118,flash.geom.ColorTransform.prototype,rgb,s",
    u"1112,0,flash.filters,BitmapFilter,c",
    u"1112,1,flash.filters.BitmapFilter.prototype,clone,f",
    u"1999,0,Accessibility,isActive,f",
    u"1999,1,Accessibility,sendEvent,f",
    u"1999,2,Accessibility,updateProperties,f",
    u"2100,0,NetConnection.prototype,connect,f",
    u"2100,1,NetConnection.prototype,close,f",
    u"2100,2,NetConnection.prototype,call,f",
    u"2100,3,NetConnection.prototype,addHeader,f",
    u"2100,4,NetConnection.prototype,connectedProxyType,g",
    u"2100,5,NetConnection.prototype,usingTLS,g",
    u"2100,200,,NetConnection,c",
    u"2101,0,NetStream.prototype,close,f",
    u"2101,1,NetStream.prototype,attachAudio,f",
    u"2101,2,NetStream.prototype,attachVideo,f",
    u"2101,3,NetStream.prototype,send,f",
    u"2101,4,NetStream.prototype,setBufferTime,f",
    u"2101,5,NetStream.prototype,checkPolicyFile,g",
    u"2101,6,NetStream.prototype,checkPolicyFile,s",
    u"2102,0,Camera.prototype,setMode,f",
    u"2102,1,Camera.prototype,setQuality,f",
    u"2102,2,Camera.prototype,setKeyFrameInterval,f",
    u"2102,3,Camera.prototype,setMotionLevel,f",
    u"2102,4,Camera.prototype,setLoopback,f",
    u"2102,5,Camera.prototype,setCursor,f",
    u"2102,200,Camera,get,f",
    u"2102,201,Camera,names,g",
    u"2104,0,Microphone.prototype,setSilenceLevel,f",
    u"2104,1,Microphone.prototype,setRate,f",
    u"2104,2,Microphone.prototype,setGain,f",
    u"2104,3,Microphone.prototype,setUseEchoSuppression,f",
    u"2104,200,Microphone,get,f",
    u"2104,201,Microphone,names,g",
    u"2107,0,System,showSettings,f",
    u"2107,1,System,exactSettings,g",
    u"2107,2,System,exactSettings,s",
    u"2107,3,System,useCodepage,g",
    u"2107,4,System,useCodepage,s",
    u"2150,1,flash.text.TextRenderer,setAdvancedAntialiasingTable,f",
    u"2150,2,flash.text.TextRenderer,antiAliasType,g",
    u"2150,3,flash.text.TextRenderer,antiAliasType,s",
    u"2150,4,flash.text.TextRenderer,maxLevel,g",
    u"2150,5,flash.text.TextRenderer,maxLevel,s",
    u"2150,10,flash.text.TextRenderer,displayMode,g",
    u"2150,11,flash.text.TextRenderer,displayMode,s",
    u"2200,0,LocalConnection.prototype,connect,f",
    u"2200,1,LocalConnection.prototype,send,f",
    u"2200,2,LocalConnection.prototype,close,f",
    u"2200,3,LocalConnection.prototype,domain,f",
    u"2204,0,flash.net.FileReference.prototype,browse,f",
    u"2204,1,flash.net.FileReference.prototype,upload,f",
    u"2204,2,flash.net.FileReference.prototype,download,f",
    u"2204,3,flash.net.FileReference.prototype,cancel,f",
    u"2204,200,flash.net,FileReference,c",
    u"2205,0,flash.net.FileReferenceList.prototype,browse,f",
};

namespace Avm1NativeTableDetail {

using Names = std::vector<std::u16string>;

const Names kObjectList = {u"watch",    u"unwatch",        u"addProperty",   u"valueOf",
                           u"toString", u"hasOwnProperty", u"isPrototypeOf", u"isPropertyEnumerable"};
const Names kDateList = {u"getFullYear",     u"getYear",    u"getMonth",   u"getDate",           u"getDay",
                         u"getHours",        u"getMinutes", u"getSeconds", u"getMilliseconds",   u"setFullYear",
                         u"setMonth",        u"setDate",    u"setHours",   u"setMinutes",        u"setSeconds",
                         u"setMilliseconds", u"getTime",    u"setTime",    u"getTimezoneOffset", u"toString",
                         u"setYear"};
const Names kDateUtcList = {u"getUTCFullYear",     u"getUTCYear",     u"getUTCMonth",   u"getUTCDate",
                            u"getUTCDay",          u"getUTCHours",    u"getUTCMinutes", u"getUTCSeconds",
                            u"getUTCMilliseconds", u"setUTCFullYear", u"setUTCMonth",   u"setUTCDate",
                            u"setUTCHours",        u"setUTCMinutes",  u"setUTCSeconds", u"setUTCMilliseconds"};
const Names kMathList = {u"abs",  u"min",   u"max",    u"sin",   u"cos",  u"atan2", u"tan",  u"exp",  u"log",
                         u"sqrt", u"round", u"random", u"floor", u"ceil", u"atan",  u"asin", u"acos", u"pow"};
const Names kArrayList = {u"push", u"pop",    u"concat",   u"shift", u"unshift", u"slice",
                          u"join", u"splice", u"toString", u"sort",  u"reverse", u"sortOn"};
const Names kStringList = {u"valueOf",    u"toString", u"toUpperCase", u"toLowerCase", u"charAt",
                           u"charCodeAt", u"concat",   u"indexOf",     u"lastIndexOf", u"slice",
                           u"substring",  u"split",    u"substr"};
const Names kMovieClipList = {u"attachMovie", u"swapDepths",  u"localToGlobal",      u"globalToLocal",
                              u"hitTest",     u"getBounds",   u"getBytesTotal",      u"getBytesLoaded",
                              u"attachAudio", u"attachVideo", u"getDepth",           u"setMask",
                              u"play",        u"stop",        u"nextFrame",          u"prevFrame",
                              u"gotoAndPlay", u"gotoAndStop", u"duplicateMovieClip", u"removeMovieClip",
                              u"startDrag",   u"stopDrag"};
const Names kMovieClipSecondList = {u"getNextHighestDepth", u"getInstanceAtDepth", u"getSWFVersion", u"attachBitmap",
                                    u"getRect"};
const Names kDrawingList = {u"createEmptyMovieClip",
                            u"beginFill",
                            u"beginGradientFill",
                            u"moveTo",
                            u"lineTo",
                            u"curveTo",
                            u"lineStyle",
                            u"endFill",
                            u"clear",
                            u"lineGradientStyle",
                            u"beginMeshFill",
                            u"beginBitmapFill"};
const Names kStageList = {u"scaleMode", u"align", u"width", u"height", u"showMenu"};

struct FilterRow {
    int32_t category;
    const char16_t* className;
    Names properties;
};

const FilterRow kFilters[] = {
    {1101,
     u"DropShadowFilter",
     {u"distance", u"angle", u"color", u"alpha", u"quality", u"inner", u"knockout", u"blurX", u"blurY", u"strength",
      u"hideObject"}},
    {1102, u"BlurFilter", {u"blurX", u"blurY", u"quality"}},
    {1103, u"GlowFilter", {u"color", u"alpha", u"quality", u"inner", u"knockout", u"blurX", u"blurY", u"strength"}},
    {1107,
     u"BevelFilter",
     {u"distance", u"angle", u"highlightColor", u"highlightAlpha", u"shadowColor", u"shadowAlpha", u"quality",
      u"strength", u"knockout", u"blurX", u"blurY", u"type"}},
    {1108,
     u"GradientGlowFilter",
     {u"distance", u"angle", u"colors", u"alphas", u"ratios", u"blurX", u"blurY", u"quality", u"strength", u"knockout",
      u"type"}},
    {1109,
     u"ConvolutionFilter",
     {u"matrixX", u"matrixY", u"matrix", u"divisor", u"bias", u"preserveAlpha", u"clamp", u"color", u"alpha"}},
    {1110, u"ColorMatrixFilter", {u"matrix"}},
    {1111,
     u"DisplacementMapFilter",
     {u"mapBitmap", u"mapPoint", u"componentX", u"componentY", u"scaleX", u"scaleY", u"mode", u"color", u"alpha"}},
};

Avm1Value Arg(const std::vector<Avm1Value>& arguments, std::size_t i) {
    return i < arguments.size() ? arguments[i] : Avm1Value();
}

Avm1Object* OwnObject(Avm1Object* holder, const std::u16string& name, Avm1Context* context) {
    if (holder == nullptr) return nullptr;
    Avm1Value value;
    if (!holder->TryGetOwnMember(name, context, value)) return nullptr;
    return value.AsObject();
}

bool IsExactFunction(Avm1Object* object) { return object != nullptr && typeid(*object) == typeid(Avm1Function); }

Avm1Value CallFunction(Avm1Function* function, Avm1Context* context, const Avm1Value& self,
                       const std::vector<Avm1Value>& arguments) {
    return function->InvokeAsScriptFrame(context, self, arguments, 1);
}

// Decimal field of a late row: blanks around, one sign; anything else is 0.
int32_t ParseField(const std::u16string& text) {
    std::size_t i = 0, end = text.size();
    auto blank = [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13); };
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= end) return 0;
    int64_t value = 0;
    for (; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return 0;
        value = value * 10 + (text[i] - u'0');
        if (value > 2147483648LL) return 0;
    }
    value = negative ? -value : value;
    if (value > 2147483647LL || value < -2147483648LL) return 0;
    return static_cast<int32_t>(value);
}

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

Avm1Value XmlEscapeNative(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
    if (arguments.empty()) return Avm1Value();
    const std::u16string text = Avm1Builtins::Text(arguments[0], context);
    std::u16string out;
    out.reserve(text.size() + 16);
    for (char16_t c : text) {
        switch (c) {
        case u'"': out += u"&quot;"; break;
        case u'&': out += u"&amp;"; break;
        case u'\'': out += u"&apos;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += c;
        }
    }
    return Avm1Value::FromString(std::move(out));
}

Avm1Value CaseNative(Avm1Context* context, const Avm1Value& self, bool upper) {
    std::u16string text = Avm1Builtins::Text(self, context);
    for (char16_t& c : text) {
        if (upper && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
        if (!upper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
    }
    return Avm1Value::FromString(std::move(text));
}

// The object ASSetNative writes to: objects as they are, primitives in a
// throw-away wrapper, anything else a throw-away plain object.
Avm1Object* ToTargetObject(const Avm1Value& value, Avm1Context* context) {
    if (Avm1Object* object = value.AsObject()) return object;
    Avm1Object* prototype = value.IsNumber()                       ? context->GetNumberPrototype()
                            : value.IsString()                     ? context->GetStringPrototype()
                            : value.Type == Avm1ValueType::Boolean ? context->GetBooleanPrototype()
                                                                   : nullptr;
    if (prototype != nullptr) return Avm1PrimitiveObject::Create(prototype, value);
    return Avm1Builtins::CreatePlainObject(context);
}

}  // namespace Avm1NativeTableDetail

int32_t Avm1NativeTable::PairCount() const {
    int32_t count = 0;
    for (const auto& [number, category] : categories) count += static_cast<int32_t>(category->entries.size());
    return count;
}

bool Avm1NativeTable::Has(int32_t category, int32_t index) const {
    const auto found = categories.find(category);
    return found != categories.end() && found->second->entries.count(index) != 0;
}

Avm1NativeCategory& Avm1NativeTable::EnsureCategory(Avm1NativeTable& table, int32_t category) {
    std::shared_ptr<Avm1NativeCategory>& slot = table.categories[category];
    if (!slot) slot = std::make_shared<Avm1NativeCategory>();
    return *slot;
}

void Avm1NativeTable::AddFunction(Avm1NativeCategory& category, int32_t index, Avm1Object* holder,
                                  const std::u16string& name, Avm1Context* context) {
    Avm1Object* member = Avm1NativeTableDetail::OwnObject(holder, name, context);
    if (!Avm1NativeTableDetail::IsExactFunction(member)) return;
    auto* function = static_cast<Avm1Function*>(member);
    category.retained.push_back(function);
    category.entries[index] = [function](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& a) {
        return Avm1NativeTableDetail::CallFunction(function, c, self, a);
    };
}

void Avm1NativeTable::AddConstructor(Avm1NativeCategory& category, int32_t index, Avm1Object* constructor) {
    if (!Avm1NativeTableDetail::IsExactFunction(constructor)) return;
    auto* function = static_cast<Avm1Function*>(constructor);
    category.retained.push_back(function);
    category.entries[index] = [function](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& a) {
        Avm1Object* object = self.AsObject();
        if (object != nullptr && function->superCallNative && !object->HasPrimitiveValue()) {
            return function->superCallNative(c, self, a);
        }
        return Avm1NativeTableDetail::CallFunction(function, c, self, a);
    };
}

void Avm1NativeTable::AddFilter(Avm1NativeTable& table, int32_t number, Avm1Object* package,
                                const std::u16string& className, const std::vector<std::u16string>& properties,
                                Avm1Context* context) {
    Avm1NativeCategory& category = EnsureCategory(table, number);
    Avm1Object* constructor = Avm1NativeTableDetail::OwnObject(package, className, context);
    AddConstructor(category, 0, constructor);
    Avm1Object* prototype = Avm1NativeTableDetail::OwnObject(constructor, u"prototype", context);
    if (properties.empty() || prototype == nullptr) return;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        Avm1Accessor* accessor = prototype->FindAccessorInChain(properties[i]);
        if (accessor == nullptr) continue;
        category.retained.push_back(accessor);
        const auto key = static_cast<int32_t>(2 * i + 1);
        category.entries[key] = [accessor](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Object* object = self.AsObject();
            if (object == nullptr || !accessor->getter) return Avm1Value();
            return accessor->getter(object);
        };
        category.entries[key + 1] = [accessor](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>& a) {
            Avm1Object* object = self.AsObject();
            if (object != nullptr && accessor->setter) accessor->setter(object, Avm1NativeTableDetail::Arg(a, 0));
            return Avm1Value();
        };
    }
}

void Avm1NativeTable::AddReceiverAccessor(Avm1NativeCategory& category, int32_t index, const std::u16string& name) {
    category.entries[index] = [name](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
        Avm1Object* object = self.AsObject();
        Avm1Accessor* accessor = object != nullptr ? object->FindAccessorInChain(name) : nullptr;
        if (accessor == nullptr || !accessor->getter) return Avm1Value();
        return accessor->getter(object);
    };
    category.entries[index + 1] = [name](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>& a) {
        Avm1Object* object = self.AsObject();
        Avm1Accessor* accessor = object != nullptr ? object->FindAccessorInChain(name) : nullptr;
        if (accessor != nullptr && accessor->setter) accessor->setter(object, Avm1NativeTableDetail::Arg(a, 0));
        return Avm1Value();
    };
}

Avm1Value Avm1NativeTable::Create(Avm1Context* context, uint32_t categoryNumber, uint32_t index) {
    if (context == nullptr) return Avm1Value();
    const std::shared_ptr<Avm1NativeTable>& table = context->GetNativeTable();
    if (!table || static_cast<int32_t>(categoryNumber) < 0) return Avm1Value();
    const auto found = table->categories.find(static_cast<int32_t>(categoryNumber));
    if (found == table->categories.end()) return Avm1Value();
    const Avm1NativeCategory& category = *found->second;
    Avm1NativeMethod method;
    if (index <= 0xFFFF) {
        const auto entry = category.entries.find(static_cast<int32_t>(index));
        if (entry != category.entries.end()) method = entry->second;
    }
    if (!method) {
        const auto fallback = category.entries.find(-1);
        if (fallback != category.entries.end()) method = fallback->second;
    }
    if (!method) method = [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); };
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(method));
    function->nativeReferences = category.retained;
    context->InitializeFunctionObject(function);
    return Avm1Value::Object(function);
}

void Avm1NativeTable::DefineGlobalFunction(Avm1Context* context, const std::u16string& name, Avm1NativeMethod native,
                                           bool withoutPrototype) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    if (!withoutPrototype) function->SetPrototype(context->GetFunctionPrototype());
    Avm1Object* global = context->GetGlobal();
    global->SetMember(name, Avm1Value::Object(function), context);
    global->SetMemberFlags(name, DontEnum, 0, context);
}

Avm1Value Avm1NativeTable::SetNativeMembers(Avm1Context* context, const std::vector<Avm1Value>& arguments,
                                            bool accessors) {
    if (arguments.size() < 3) return Avm1Value();
    Avm1Object* target = Avm1NativeTableDetail::ToTargetObject(arguments[0], context);
    const int32_t category = Avm1Value::ToInt32(arguments[1], context);
    const std::u16string names = Avm1Builtins::Text(arguments[2], context);
    // Counted in 64 bits: a script-given start near the top of the range ends
    // the installing at the last index instead of wrapping.
    int64_t index = arguments.size() >= 4 ? Avm1Value::ToInt32(arguments[3], context) : 0;
    for (std::u16string part : Avm1NativeTableDetail::Split(names, u',')) {
        if (index + (accessors ? 1 : 0) > std::numeric_limits<int32_t>::max()) break;
        int32_t minVersion = 0;
        if (!part.empty() && part[0] >= u'6' && part[0] <= u'9') {
            minVersion = part[0] - u'0';
            part.erase(0, 1);
        } else if (!part.empty() && part[0] == u'1') {
            part.erase(0, 1);
            if (!part.empty() && part[0] == u'0') {
                part.erase(0, 1);
                minVersion = 10;
            }
        }
        if (!accessors) {
            const Avm1Value function = Create(context, static_cast<uint32_t>(category), static_cast<uint32_t>(index));
            ++index;
            if (part.empty()) continue;
            const bool existed = target->HasOwnMember(part, context);
            target->PutMember(part, context, function);
            if (!existed && minVersion != 0) target->SetMemberMinVersion(part, minVersion, context);
        } else {
            const Avm1Value getter = Create(context, static_cast<uint32_t>(category), static_cast<uint32_t>(index));
            const Avm1Value setter = Create(context, static_cast<uint32_t>(category), static_cast<uint32_t>(index + 1));
            index += 2;
            auto* getterFunction = dynamic_cast<Avm1Function*>(getter.AsObject());
            if (getterFunction == nullptr || part.empty()) continue;
            target->DefineScriptAccessor(part, getterFunction, dynamic_cast<Avm1Function*>(setter.AsObject()), context);
            if (minVersion != 0) target->SetMemberMinVersion(part, minVersion, context);
        }
    }
    return Avm1Value();
}

void Avm1NativeTable::Install(Avm1Context* context) {
    using namespace Avm1NativeTableDetail;
    auto table = std::make_shared<Avm1NativeTable>();
    Avm1Object* global = context->GetGlobal();
    auto functions = [&](int32_t number, int32_t first, Avm1Object* holder, const Names& names) {
        Avm1NativeCategory& category = EnsureCategory(*table, number);
        for (std::size_t i = 0; i < names.size(); ++i) {
            AddFunction(category, first + static_cast<int32_t>(i), holder, names[i], context);
        }
    };
    functions(100, 0, global, {u"escape", u"unescape", u"parseInt", u"parseFloat", u"trace"});
    functions(1, 0, global, {u"ASSetPropFlags"});
    Avm1Object* objectClass = OwnObject(global, u"Object", context);
    functions(101, 0, context->GetObjectPrototype(), kObjectList);
    functions(101, 8, objectClass, {u"registerClass"});
    AddConstructor(EnsureCategory(*table, 101), 9, objectClass);
    Avm1Object* dateClass = OwnObject(global, u"Date", context);
    Avm1Object* datePrototype = OwnObject(dateClass, u"prototype", context);
    functions(103, 0, datePrototype, kDateList);
    functions(103, 128, datePrototype, kDateUtcList);
    AddConstructor(EnsureCategory(*table, 103), 256, dateClass);
    functions(103, 257, dateClass, {u"UTC"});
    functions(200, 0, OwnObject(global, u"Math", context), kMathList);
    functions(200, 18, global, {u"isNaN", u"isFinite"});
    EnsureCategory(*table, 200).entries[-1] = [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        for (std::size_t i = 0; i < 2 && i < a.size(); ++i) {
            if (!a[i].IsNumber() && a[i].Type != Avm1ValueType::Boolean) Avm1Value::ToNumber(a[i], c);
        }
        return Avm1Value::Number(std::numeric_limits<double>::quiet_NaN());
    };
    AddConstructor(EnsureCategory(*table, 252), 0, OwnObject(global, u"Array", context));
    functions(252, 1, context->GetArrayPrototype(), kArrayList);
    functions(106, 0, context->GetNumberPrototype(), {u"valueOf", u"toString"});
    AddConstructor(EnsureCategory(*table, 106), 2, OwnObject(global, u"Number", context));
    functions(107, 0, context->GetBooleanPrototype(), {u"valueOf", u"toString"});
    AddConstructor(EnsureCategory(*table, 107), 2, OwnObject(global, u"Boolean", context));
    Avm1Object* stringClass = OwnObject(global, u"String", context);
    AddConstructor(EnsureCategory(*table, 251), 0, stringClass);
    functions(251, 1, context->GetStringPrototype(), kStringList);
    functions(251, 14, stringClass, {u"fromCharCode"});
    Avm1NativeCategory& caseCategory = EnsureCategory(*table, 102);
    caseCategory.entries[0] = [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>&) {
        return CaseNative(c, self, true);
    };
    caseCategory.entries[1] = [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>&) {
        return CaseNative(c, self, false);
    };
    functions(900, 0, context->GetMovieClipPrototype(), kMovieClipList);
    functions(900, 200, context->GetMovieClipPrototype(), kMovieClipSecondList);
    functions(901, 0, context->GetMovieClipPrototype(), kDrawingList);
    Avm1NativeCategory& stage = EnsureCategory(*table, 666);
    Avm1Object* stageObject = OwnObject(global, u"Stage", context);
    if (stageObject != nullptr) stage.retained.push_back(stageObject);
    for (std::size_t i = 0; i < kStageList.size(); ++i) {
        const std::u16string name = kStageList[i];
        const auto key = static_cast<int32_t>(2 * i + 1);
        stage.entries[key] = [stageObject, name](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>&) {
            return stageObject != nullptr ? stageObject->GetMember(name, c) : Avm1Value();
        };
        stage.entries[key + 1] = [stageObject, name](Avm1Context* c, const Avm1Value&,
                                                     const std::vector<Avm1Value>& a) {
            if (stageObject != nullptr && !a.empty()) stageObject->PutMember(name, c, a[0]);
            return Avm1Value();
        };
    }
    // The constructor-call query: whether the running frame was entered by `new`.
    EnsureCategory(*table, 2).entries[0] = [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::Boolean(c != nullptr && c->interpreter != nullptr &&
                                  c->interpreter->CurrentFrameIsConstructing());
    };
    Avm1NativeCategory& setNative = EnsureCategory(*table, 4);
    setNative.entries[0] = [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        return SetNativeMembers(c, a, false);
    };
    setNative.entries[1] = [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        return SetNativeMembers(c, a, true);
    };
    Avm1Object* filters = OwnObject(OwnObject(global, u"flash", context), u"filters", context);
    for (const FilterRow& row : kFilters) {
        AddFilter(*table, row.category, filters, row.className, row.properties, context);
        if (row.category == 1108) {
            AddConstructor(EnsureCategory(*table, 1108), 1000, OwnObject(filters, u"GradientBevelFilter", context));
        }
    }
    Avm1NativeCategory& transform = EnsureCategory(*table, 1106);
    AddConstructor(transform, 0,
                   OwnObject(OwnObject(OwnObject(global, u"flash", context), u"geom", context), u"Transform", context));
    const Names transformMembers = {u"matrix", u"concatenatedMatrix", u"colorTransform", u"concatenatedColorTransform",
                                    u"pixelBounds"};
    for (std::size_t i = 0; i < transformMembers.size(); ++i) {
        AddReceiverAccessor(transform, 101 + static_cast<int32_t>(2 * i), transformMembers[i]);
    }
    context->SetNativeTable(std::move(table));
    context->traceNativeTable = &Avm1NativeTable::Trace;

    DefineGlobalFunction(
        context, u"ASnative",
        [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
            if (a.size() != 2) return Avm1Value();
            const int32_t category = Avm1Value::ToInt32(a[0], c);
            const int32_t index = Avm1Value::ToInt32(a[1], c);
            return Create(c, static_cast<uint32_t>(category), static_cast<uint32_t>(index));
        },
        true);
    DefineGlobalFunction(
        context, u"enableDebugConsole",
        [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); }, true);
    DefineGlobalFunction(
        context, u"ASconstructor",
        [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
            if (a.size() != 2) return Avm1Value();
            const int32_t category = Avm1Value::ToInt32(a[0], c);
            const int32_t index = Avm1Value::ToInt32(a[1], c);
            const Avm1Value result = Create(c, static_cast<uint32_t>(category), static_cast<uint32_t>(index));
            if (Avm1Function* function = Avm1Builtins::AsExactFunction(result)) {
                Avm1Object* prototype = Avm1Builtins::CreatePlainObject(c);
                prototype->SetMember(u"constructor", result, c);
                prototype->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, c);
                function->SetMember(u"prototype", Avm1Value::Object(prototype), c);
                function->SetMemberFlags(u"prototype", DontEnum, 0, c);
            }
            return result;
        },
        true);
    const Avm1NativeCategory& natives = *context->GetNativeTable()->categories.at(4);
    DefineGlobalFunction(context, u"ASSetNative", natives.entries.at(0), false);
    DefineGlobalFunction(context, u"ASSetNativeAccessor", natives.entries.at(1), false);
}

void Avm1NativeTable::AddLateEntries(Avm1Context* context) {
    using namespace Avm1NativeTableDetail;
    if (context == nullptr || !context->GetNativeTable()) return;
    Avm1NativeTable& table = *context->GetNativeTable();
    Avm1Object* global = context->GetGlobal();
    for (const char16_t* row : LateRows) {
        const std::vector<std::u16string> fields = Split(row, u',');
        if (fields.size() != 5) continue;
        const int32_t number = ParseField(fields[0]);
        const int32_t index = ParseField(fields[1]);
        if (table.Has(number, index)) continue;
        Avm1Object* holder = global;
        if (!fields[2].empty()) {
            for (const std::u16string& part : Split(fields[2], u'.')) {
                holder = OwnObject(holder, part, context);
                if (holder == nullptr) break;
            }
        }
        if (holder == nullptr) continue;
        Avm1NativeCategory& category = EnsureCategory(table, number);
        const std::u16string& path = fields[2];
        const bool prototypeRow = path.size() >= 10 && path.compare(path.size() - 10, 10, u".prototype") == 0;
        const std::u16string& member = fields[3];
        const std::u16string& kind = fields[4];
        if (kind == u"c") {
            AddConstructor(category, index, OwnObject(holder, member, context));
        } else if (kind == u"f") {
            AddFunction(category, index, holder, member, context);
        } else if (kind == u"g" || kind == u"s") {
            category.retained.push_back(holder);
            auto targetOf = [prototypeRow, holder](const Avm1Value& self) {
                return prototypeRow ? self.AsObject() : holder;
            };
            if (kind == u"g") {
                category.entries[index] = [targetOf, member](Avm1Context* c, const Avm1Value& self,
                                                             const std::vector<Avm1Value>&) {
                    Avm1Object* target = targetOf(self);
                    return target != nullptr ? target->GetMember(member, c) : Avm1Value();
                };
            } else {
                category.entries[index] = [targetOf, member](Avm1Context* c, const Avm1Value& self,
                                                             const std::vector<Avm1Value>& a) {
                    if (Avm1Object* target = targetOf(self)) target->PutMember(member, c, Arg(a, 0));
                    return Avm1Value();
                };
            }
        }
    }
    Avm1NativeCategory& global100 = EnsureCategory(table, 100);
    if (global100.entries.count(5) == 0) global100.entries[5] = &XmlEscapeNative;
}

void Avm1NativeTable::AddSharedObjectEntries(Avm1Context* context, Avm1Object* sharedObjectClass, Avm1Object* prototype,
                                             Avm1NativeMethod find, Avm1NativeMethod attach, GcObject* retain) {
    if (context == nullptr || !context->GetNativeTable()) return;
    Avm1NativeCategory& category = EnsureCategory(*context->GetNativeTable(), 2106);
    if (retain != nullptr) category.retained.push_back(retain);
    const char16_t* const prototypeNames[] = {u"connect", u"send", u"flush", u"close", u"getSize", u"setFps", u"clear"};
    for (int32_t i = 0; i < 7; ++i) AddFunction(category, i, prototype, prototypeNames[i], context);
    if (find) category.entries[202] = std::move(find);
    AddFunction(category, 203, sharedObjectClass, u"getRemote", context);
    if (attach) category.entries[204] = std::move(attach);
    AddFunction(category, 205, sharedObjectClass, u"deleteAll", context);
    AddFunction(category, 206, sharedObjectClass, u"getDiskUsage", context);
}

void Avm1NativeTable::Trace(const Avm1NativeTable& table, GcTracer& tracer) {
    for (const auto& [number, category] : table.categories) {
        for (GcObject* object : category->retained) tracer.Mark(object);
    }
}

}  // namespace Veltrane::Avm1
