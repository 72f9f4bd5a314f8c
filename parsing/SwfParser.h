// Reads the bytes of one SWF file into a movie model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "tags/SwfMovie.h"
#include "tags/SwfTagCodes.h"

namespace Veltrane::Tags {
class SwfBitmapCharacter;
class SwfButtonCharacter;
class SwfFontCharacter;
class SwfMorphShapeCharacter;
struct SwfGlyph;
struct SwfShapeData;
struct SwfSoundInfo;
}  // namespace Veltrane::Tags

namespace Veltrane::Parsing {

class SwfBitReader;
struct SwfHeader;
struct PendingShape;
class SwfShapeReader;

// Whether the bytes begin with a SWF signature ("FWS", "CWS" or "ZWS", version 1-59).
bool HasSwfSignature(const std::uint8_t* bytes, std::size_t size);
// Offset and length of a SWF appended to a projector or game app, or embedded
// in an executable; false for a plain SWF and for bytes without one.
bool FindEmbeddedSwf(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, std::size_t& length);
// Whether the path names a projector or application by its extension.
bool IsProjectorPath(const std::string& path);

class SwfParser {
public:
    using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;

    explicit SwfParser(std::shared_ptr<Core::SwfDiagnostics> diagnostics = nullptr);
    ~SwfParser();
    SwfParser(const SwfParser&) = delete;
    SwfParser& operator=(const SwfParser&) = delete;

    // The movie of a whole file. Throws for a bad header or a body too short
    // for the frame fields; a malformed tag is reported and skipped.
    std::shared_ptr<Tags::SwfMovie> Parse(const std::vector<std::uint8_t>& bytes);

    // Header record and decompressed body of a file (defined with the header reader).
    static std::pair<std::shared_ptr<SwfHeader>, Buffer> ReadHeader(std::span<const std::uint8_t> bytes);
    // One line describing a header (defined with the header reader).
    static std::string DescribeHeader(const SwfHeader& header);

    // Walks tag records from the reader's position to its window end.
    void ParseTags(SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth, bool& endSeen);
    void ParseTag(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth);

    static std::string TagName(int code);

    // Cuts a movie appended to or embedded in a projector, executable or game
    // app out of the bytes; false, bytes unchanged, when they hold none.
    static bool ExtractEmbeddedSwf(std::vector<std::uint8_t>& bytes);
    // The movie file to open for an application bundle folder; any other path
    // comes back unchanged.
    static std::string ResolveAppBundleMovie(const std::string& path);

    // Background pre-parse of a file the player is about to open: a helper
    // thread reads it and decompresses its body (only with helper threads
    // enabled). The slot and the hand-over belong to the main thread.
    static void StartBackgroundPreParse(const std::string& path);
    static void CancelBackgroundPreParse();
    // The file's bytes when the current pre-parse read this path; waits for it.
    static bool TakePreParsedFile(const std::string& path, std::vector<std::uint8_t>& bytes);
    // The header and body read ahead for this very buffer (the one the last
    // TakePreParsedFile filled); serves one parse at most.
    static bool TakePreParsedBody(const std::vector<std::uint8_t>& bytes, std::shared_ptr<SwfHeader>& header,
                                  Buffer& body);

    void AddCharacter(std::shared_ptr<Tags::SwfCharacter> character);
    std::u16string ReadString(SwfBitReader& reader) const;
    bool TryShareMovieBytes(SwfBitReader& reader, Tags::SwfByteView& view) const;
    void CountSkippedTag(int code);
    void ReportSkippedTags();

    // Placement records.
    std::shared_ptr<Tags::SwfPlaceCommand> PlaceObject(SwfBitReader& reader);
    std::shared_ptr<Tags::SwfPlaceCommand> PlaceObject2(SwfBitReader& reader);
    std::shared_ptr<Tags::SwfPlaceCommand> PlaceObject3(SwfBitReader& reader, int placeVersion);
    void ReadPlaceObjectBody(SwfBitReader& reader, Tags::SwfPlaceCommand& command, bool placeObject3);
    std::vector<std::shared_ptr<Tags::SwfFilter>> ReadFilterList(SwfBitReader& reader);
    std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> ReadClipActions(SwfBitReader& reader,
                                                                            std::uint32_t& allEventFlags);

    // Shapes.
    void DefineShape(SwfBitReader& reader, int shapeVersion, int tagCode);
    void CountShapeEdges();

    // Bitmaps.
    void DefineBits(SwfBitReader& reader, int initialKind, bool hasAlphaOffset, bool hasDeblocking);
    void DefineBitsLossless(SwfBitReader& reader, bool hasAlpha);
    static void ScanJpegSize(Tags::SwfBitmapCharacter& character, const std::vector<std::uint8_t>& bytes);

    // Sounds.
    void DefineSound(SwfBitReader& reader);
    void StartSound(SwfBitReader& reader, Tags::SwfTimeline& timeline, bool startSound2);
    std::shared_ptr<Tags::SwfSoundStreamHeader> ReadSoundStreamHead(SwfBitReader& reader);
    std::shared_ptr<Tags::SwfSoundInfo> ReadSoundInfo(SwfBitReader& reader);

    // Video.
    void DefineVideoStream(SwfBitReader& reader);
    void VideoFrame(SwfBitReader& reader);

    // Buttons.
    void DefineButton(SwfBitReader& reader);
    void DefineButton2(SwfBitReader& reader);
    void DefineButtonSound(SwfBitReader& reader);
    void DefineButtonCxform(SwfBitReader& reader);
    void ReadButtonRecords(SwfBitReader& reader, Tags::SwfButtonCharacter& button, bool defineButton2);

    // Morph shapes.
    void DefineMorphShape(SwfBitReader& reader, bool morphShape2);
    void ReadMorphFillStyles(SwfBitReader& reader, Tags::SwfMorphShapeCharacter& morph, Tags::SwfShapeData& start,
                             Tags::SwfShapeData& end);
    void ReadMorphLineStyles(SwfBitReader& reader, Tags::SwfMorphShapeCharacter& morph, Tags::SwfShapeData& start,
                             Tags::SwfShapeData& end, bool morphShape2);
    void ReadMorphFillStyle(SwfBitReader& reader, Tags::SwfShapeData& start, Tags::SwfShapeData& end);

    // Texts.
    void DefineText(SwfBitReader& reader, bool defineText2);
    void DefineEditText(SwfBitReader& reader);
    void CsmTextSettings(SwfBitReader& reader);

    // Fonts.
    void DefineFont(SwfBitReader& reader);
    void DefineFont2(SwfBitReader& reader, bool defineFont3);
    void DefineFont4(SwfBitReader& reader);
    void DefineFontInfo(SwfBitReader& reader, bool defineFontInfo2);
    void DefineFontName(SwfBitReader& reader);
    static std::shared_ptr<Tags::SwfGlyph> ReadGlyph(SwfBitReader& reader, bool defineFont3);
    static void ReadKerning(SwfBitReader& reader, Tags::SwfFontCharacter& font, bool wideCodes);
    void RegisterFontName(const Tags::SwfFontCharacter& font, const std::u16string& name);
    static std::u16string CutAtFirstNul(const std::u16string& text);

    // Sprites.
    void DefineSprite(SwfBitReader& reader, int depth);
    static bool CanDeferSprite(const std::uint8_t* body, std::int64_t start, std::int64_t end);
    void ParseSpriteBody(SwfBitReader& reader, Tags::SwfTimeline& timeline, std::uint16_t spriteId,
                         std::int32_t declaredFrames, int depth);
    void PrefetchTag(int code, SwfBitReader& reader);

    const std::shared_ptr<Core::SwfDiagnostics>& Diagnostics() const { return diagnostics_; }
    const std::shared_ptr<Tags::SwfMovie>& Movie() const { return movie_; }
    int SwfVersion() const { return swfVersion_; }

    // Sprite nesting limit.
    static constexpr int MaxSpriteDepth = 16;

private:
    // One tag record being read, as its handler sees it.
    struct TagContext {
        int code;
        SwfBitReader& reader;
        Tags::SwfTimeline& timeline;
        int depth;
    };
    using TagHandler = void (SwfParser::*)(TagContext& tag);
    // The handler of every code of VELTRANE_SWF_TAGS, null for other codes.
    static const std::array<TagHandler, Tags::SwfTagCodeLimit>& TagHandlers();
#define VELTRANE_SWF_TAG_HANDLER(name, code) void Tag##name(TagContext& tag);
    VELTRANE_SWF_TAGS(VELTRANE_SWF_TAG_HANDLER)
#undef VELTRANE_SWF_TAG_HANDLER
    friend class SwfSpriteBodyParse;

    bool ActionScript3Applies() const;
    void ParseDoAction(SwfBitReader& reader, Tags::SwfTimeline& timeline);
    void ParseDoInitAction(SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth);
    void ParseAbc(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth);
    void ParseFrameLabel(SwfBitReader& reader, Tags::SwfTimeline& timeline);
    void ParseSceneAndFrameLabelData(SwfBitReader& reader, Tags::SwfTimeline& timeline);
    void ParseSymbolClass(SwfBitReader& reader, Tags::SwfTimeline& timeline);
    void ParseExportAssets(SwfBitReader& reader);
    void ParseImportAssets(SwfBitReader& reader, bool importAssets2);
    void ParseNameCharacter(SwfBitReader& reader);
    void ParseDefineScalingGrid(SwfBitReader& reader);
    void ParseDefineBinaryData(SwfBitReader& reader);
    void ParseRemove(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline);
    void ParseSetTabIndex(SwfBitReader& reader, Tags::SwfTimeline& timeline);
    void ParseProtect(SwfBitReader& reader);
    void ParseEnableTelemetry(SwfBitReader& reader);
    void ParseFileAttributes(SwfBitReader& reader);
    void ParseEmbeddedSwfStorage(SwfBitReader& reader);
    void ReportMalformed(int code, std::int64_t offset, const std::string& text);

    std::shared_ptr<Core::SwfDiagnostics> diagnostics_;
    std::shared_ptr<Tags::SwfMovie> movie_;
    int swfVersion_ = 0;
    std::unordered_set<std::uint16_t> importedIds_;
    std::optional<bool> actionScript3Override_;
    std::vector<std::unique_ptr<PendingShape>> pendingShapes_;
    bool deferEdgeCounting_ = false;
};

}  // namespace Veltrane::Parsing
