// The parsed form of one SWF file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Color32.h"
#include "base/Dictionary.h"
#include "tags/SwfCharacter.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Parsing {
struct SwfHeader;
}

namespace Veltrane::Tags {

// Id to name; the reader adds in overwrite mode.
class SwfNameTable : public Dictionary<std::uint16_t, std::u16string> {
public:
    enum Mode { KeepExisting = 0, Overwrite = 1, ThrowOnExisting = 2 };
    bool Add(std::uint16_t id, std::u16string name, Mode mode);
    using Dictionary::Add;
};

struct SwfSymbolClassEntry {
    std::int32_t FrameIndex = 0;
    std::uint16_t CharacterId = 0;
    std::u16string ClassName;
};

struct SwfInitActionBlock {
    std::uint16_t SpriteId = 0;
    SwfBuffer Actions;
    bool TargetKnown = false;
    std::int32_t FrameIndex = -1;
    bool IsFirstFrame = false;
};

struct SwfAbcBlock {
    std::u16string Name;
    bool LazyInitialize = false;
    SwfBuffer Data;
    std::int32_t FrameIndex = 0;
};

struct SwfImportedAsset {
    std::uint16_t Id = 0;
    std::u16string Name;
};

struct SwfImportBlock {
    std::u16string Url;
    bool IsImportAssets2 = false;
    std::int32_t InitActionCount = 0;
    std::vector<std::shared_ptr<SwfImportedAsset>> Assets;
};

// Key of the font lookup: lower-case name, bold, italic.
struct SwfFontKey {
    std::u16string Name;
    bool Bold = false;
    bool Italic = false;

    std::uint64_t Hash() const noexcept;
    bool operator==(const SwfFontKey&) const = default;
};

// SHA-256 of a movie's uncompressed file form, and that form's length.
struct SwfContentDigest {
    std::vector<std::uint8_t> Digest;  // 32 bytes, or empty without a body
    std::uint32_t Length = 0;
};

// Equal lengths and units, with only A-Z folded to a-z.
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) noexcept;

class SwfMovie {
public:
    SwfMovie();
    ~SwfMovie();

    SwfBuffer Body;
    std::shared_ptr<Parsing::SwfHeader> Header;
    Dictionary<std::uint16_t, std::shared_ptr<SwfCharacter>> Characters;
    Dictionary<std::uint16_t, std::int32_t> CharacterFrames;
    std::shared_ptr<SwfTimeline> MainTimeline;
    Types::Color32 BackgroundColor;
    bool HasBackgroundColor = false;
    SwfBuffer JpegTables;
    Dictionary<std::u16string, std::uint16_t> ExportIds;
    Dictionary<std::u16string, std::int32_t> ExportFrames;
    SwfNameTable ExportNames;
    Dictionary<SwfFontKey, std::uint16_t> FontNames;
    Dictionary<std::u16string, std::uint16_t> LowerCaseExportIds;
    Dictionary<std::u16string, std::uint16_t> ClassIds;
    SwfNameTable ClassNames;
    std::optional<std::u16string> DocumentClass;
    std::vector<std::shared_ptr<SwfAbcBlock>> AbcBlocks;
    std::vector<SwfSymbolClassEntry> SymbolClasses;
    Dictionary<std::uint16_t, std::vector<SwfBuffer>> InitActionsBySprite;
    std::vector<std::shared_ptr<SwfInitActionBlock>> InitActionBlocks;
    std::vector<std::shared_ptr<SwfImportBlock>> ImportBlocks;
    SwfNameTable CharacterNames;
    bool IsActionScript3 = false;
    bool UseNetwork = false;
    bool UseDirectBlit = false;
    bool UseGpu = false;
    std::optional<std::u16string> Metadata;
    std::shared_ptr<SwfSoundStreamHeader> StreamHeader;
    std::int32_t MaxRecursionDepth = 256;
    std::int32_t ScriptTimeoutSeconds = 15;
    bool IsProtected = false;
    std::optional<std::u16string> ProtectPasswordHash;
    std::optional<std::u16string> DebuggerPasswordHash;
    SwfBuffer TelemetryPasswordHash;
    SwfBuffer DebugId;
    std::vector<SwfBuffer> EmbeddedSwfs;
    std::vector<SwfBuffer> EmbeddedBlobs;
    Dictionary<std::int32_t, std::int32_t> SkippedTagCounts;
    std::vector<std::uint8_t> ContentDigestCache;

    // The character of an id, or null.
    std::shared_ptr<SwfCharacter> FindCharacter(std::uint16_t id) const;

    // Same for the FWS, CWS and ZWS forms of one movie; hashed once, then cached.
    // Defined with the parsing library (parsing/SwfMovieDigest.cpp), which
    // knows the header record.
    SwfContentDigest ContentSha256();
    // Cheap 64-bit key of the body from its head, tail and 63 sampled windows; 0 without a body.
    std::uint64_t ContentKey() const;
    // An export by linkage name: exact first, else the first ASCII-case-insensitive match.
    bool FindExportedCharacter(const std::u16string& name, std::uint16_t& id,
                               std::shared_ptr<SwfCharacter>& character) const;
};

}  // namespace Veltrane::Tags
