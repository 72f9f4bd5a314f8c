// The SWF tag codes this player knows, in one list. The list gives the enum,
// the names and the count here, and the reader's dispatch table
// (parsing/SwfParser.cpp): adding a tag means adding a row and its handler.
#pragma once

#include <cstdint>

// X(name, code) for every known tag, in code order.
#define VELTRANE_SWF_TAGS(X)      \
    X(End, 0)                     \
    X(ShowFrame, 1)               \
    X(DefineShape, 2)             \
    X(PlaceObject, 4)             \
    X(RemoveObject, 5)            \
    X(DefineBits, 6)              \
    X(DefineButton, 7)            \
    X(JpegTables, 8)              \
    X(SetBackgroundColor, 9)      \
    X(DefineFont, 10)             \
    X(DefineText, 11)             \
    X(DoAction, 12)               \
    X(DefineFontInfo, 13)         \
    X(DefineSound, 14)            \
    X(StartSound, 15)             \
    X(DefineButtonSound, 17)      \
    X(SoundStreamHead, 18)        \
    X(SoundStreamBlock, 19)       \
    X(DefineBitsLossless, 20)     \
    X(DefineBitsJpeg2, 21)        \
    X(DefineShape2, 22)           \
    X(DefineButtonCxform, 23)     \
    X(Protect, 24)                \
    X(PlaceObject2, 26)           \
    X(RemoveObject2, 28)          \
    X(DefineShape3, 32)           \
    X(DefineText2, 33)            \
    X(DefineButton2, 34)          \
    X(DefineBitsJpeg3, 35)        \
    X(DefineBitsLossless2, 36)    \
    X(DefineEditText, 37)         \
    X(DefineSprite, 39)           \
    X(NameCharacter, 40)          \
    X(ProductInfo, 41)            \
    X(FrameLabel, 43)             \
    X(SoundStreamHead2, 45)       \
    X(DefineMorphShape, 46)       \
    X(DefineFont2, 48)            \
    X(ExportAssets, 56)           \
    X(ImportAssets, 57)           \
    X(EnableDebugger, 58)         \
    X(DoInitAction, 59)           \
    X(DefineVideoStream, 60)      \
    X(VideoFrame, 61)             \
    X(DefineFontInfo2, 62)        \
    X(DebugId, 63)                \
    X(EnableDebugger2, 64)        \
    X(ScriptLimits, 65)           \
    X(SetTabIndex, 66)            \
    X(FileAttributes, 69)         \
    X(PlaceObject3, 70)           \
    X(ImportAssets2, 71)          \
    X(DoAbcDefine, 72)            \
    X(DefineFontAlignZones, 73)   \
    X(CsmTextSettings, 74)        \
    X(DefineFont3, 75)            \
    X(SymbolClass, 76)            \
    X(Metadata, 77)               \
    X(DefineScalingGrid, 78)      \
    X(DoAbc, 82)                  \
    X(DefineShape4, 83)           \
    X(DefineMorphShape2, 84)      \
    X(SceneAndFrameLabelData, 86) \
    X(DefineBinaryData, 87)       \
    X(DefineFontName, 88)         \
    X(StartSound2, 89)            \
    X(DefineBitsJpeg4, 90)        \
    X(DefineFont4, 91)            \
    X(EnableTelemetry, 93)        \
    X(PlaceObject4, 94)           \
    X(EmbeddedSwfStorage, 255)

namespace Veltrane::Tags {

enum class SwfTagCode : std::uint16_t {
#define VELTRANE_SWF_TAG_ENUM(name, code) name = code,
    VELTRANE_SWF_TAGS(VELTRANE_SWF_TAG_ENUM)
#undef VELTRANE_SWF_TAG_ENUM
};

// How many tags the list holds.
inline constexpr int SwfTagCount = 0
#define VELTRANE_SWF_TAG_COUNT(name, code) +1
    VELTRANE_SWF_TAGS(VELTRANE_SWF_TAG_COUNT)
#undef VELTRANE_SWF_TAG_COUNT
    ;

// Tag codes are 10 bits (the record header's upper bits).
inline constexpr int SwfTagCodeLimit = 1024;

// The name of a known tag ("DefineShape"), or null for any other code.
inline const char* SwfTagName(int code) noexcept {
    switch (code) {
#define VELTRANE_SWF_TAG_NAME(name, code) \
    case code: return #name;
        VELTRANE_SWF_TAGS(VELTRANE_SWF_TAG_NAME)
#undef VELTRANE_SWF_TAG_NAME
    default: return nullptr;
    }
}

}  // namespace Veltrane::Tags
