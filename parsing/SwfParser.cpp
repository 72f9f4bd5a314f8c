#include "parsing/SwfParser.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <tuple>

#include "base/Exception.h"
#include "base/LoadTiming.h"
#include "base/Log.h"
#include "base/SwfCaseMapping.h"
#include "parsing/ActionPrefetchCache.h"
#include "parsing/SwfBitReader.h"
#include "parsing/SwfHeader.h"
#include "parsing/SwfReadException.h"
#include "parsing/SwfShapeReading.h"
#include "tags/SwfButtonCharacter.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfSoundCharacter.h"
#include "tags/SwfSpriteCharacter.h"
#include "tags/SwfVideoCharacter.h"

namespace Veltrane::Parsing {

namespace Cat = Core::SwfDiagnosticCategories;

namespace SwfParserDetail {

constexpr int kTimingSlots = 1024;

// Process-wide per-code load timing; atomics so that concurrent loads stay sound.
struct LoadTimingTable {
    std::array<std::atomic<std::int64_t>, kTimingSlots> nanoseconds{};
    std::array<std::atomic<std::int32_t>, kTimingSlots> counts{};
};

LoadTimingTable& Timing() {
    static LoadTimingTable* table = new LoadTimingTable();
    return *table;
}

bool PrefetchRecording() {
    const ActionPrefetchCache* cache = ActionPrefetchCache::Current();
    return cache && cache->recording;
}

SwfParser::Buffer RestOfBody(SwfBitReader& reader) {
    reader.Align();
    return std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
}

}  // namespace SwfParserDetail

SwfParser::SwfParser(std::shared_ptr<Core::SwfDiagnostics> diagnostics) : diagnostics_(std::move(diagnostics)) {
    if (!diagnostics_) diagnostics_ = std::make_shared<Core::SwfDiagnostics>();
}

SwfParser::~SwfParser() = default;

std::shared_ptr<Tags::SwfMovie> SwfParser::Parse(const std::vector<std::uint8_t>& bytes) {
    const bool timing = Core::LoadTimingEnabled();
    std::int64_t mark = timing ? Core::LoadTimingNow() : 0;

    // A background pre-parse of this very buffer has done the decompression already.
    std::shared_ptr<SwfHeader> header;
    Buffer body;
    if (!TakePreParsedBody(bytes, header, body))
        std::tie(header, body) = ReadHeader(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    Core::LogLoadTiming(mark, "decompress");

    movie_ = std::make_shared<Tags::SwfMovie>();
    movie_->Body = body;
    movie_->Header = header;
    swfVersion_ = header->Version;

    SwfBitReader reader(body);
    reader.ReadRect();
    reader.ReadUI16();
    reader.ReadUI16();

    Tags::SwfTimeline& main = *movie_->MainTimeline;
    deferEdgeCounting_ = true;
    try {
        bool endSeen = false;
        ParseTags(reader, main, 0, endSeen);
    } catch (...) {
        deferEdgeCounting_ = false;
        pendingShapes_.clear();
        throw;
    }
    deferEdgeCounting_ = false;

    Core::LogLoadTiming(mark, "parse tags");
    CountShapeEdges();
    Core::LogLoadTiming(mark, "count shape edges");

    if (timing) {
        SwfParserDetail::LoadTimingTable& table = SwfParserDetail::Timing();
        std::vector<std::pair<std::int64_t, int>> used;
        for (int code = 0; code < SwfParserDetail::kTimingSlots; ++code) {
            if (table.counts[code].load() > 0) used.emplace_back(table.nanoseconds[code].load(), code);
        }
        std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t i = 0; i < used.size() && i < 8; ++i) {
            const int code = used[i].second;
            char line[160];
            std::snprintf(line, sizeof line, "[Veltrane load]   %s x%d %.1f ms", TagName(code).c_str(),
                          table.counts[code].load(), static_cast<double>(used[i].first) * 1e3 / 1e9);
            Log::Write(LogLevel::Info, line);
        }
        for (const auto& entry : used) {
            table.nanoseconds[entry.second].store(0);
            table.counts[entry.second].store(0);
        }
    }

    const std::size_t framesBeforeTrim = main.Frames.size();
    const bool trimmed = main.TrimTrailingEmptyFrame();
    main.ApplySceneLabels();
    main.DeclaredFrameCount = header->FrameCount;
    main.IncompleteData = header->DeclaredLength > 8 && static_cast<std::int64_t>(header->AvailableLength) <
                                                            static_cast<std::int64_t>(header->DeclaredLength);
    if (main.IncompleteData || (framesBeforeTrim >= 2 && !trimmed)) main.LastFrameOpen = true;

    ReportSkippedTags();
    return movie_;
}

void SwfParser::ParseTags(SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth, bool& endSeen) {
    const bool timing = Core::LoadTimingEnabled();
    while (reader.Position() < reader.WindowEnd()) {
        reader.Align();
        if (reader.Remaining() < 2) break;
        const std::uint16_t recordHeader = reader.ReadUI16();
        const int code = recordHeader >> 6;
        std::int64_t length = recordHeader & 63;
        if (length == 63) {
            if (reader.Remaining() < 4) break;
            length = reader.ReadUI32();
        }
        if (recordHeader < 64) {
            endSeen = true;
            break;
        }
        const bool prefetch = SwfParserDetail::PrefetchRecording();
        const std::int32_t start = reader.Position();
        const std::int64_t left = reader.Remaining();
        if (length > left) {
            if (!prefetch)
                diagnostics_->Warn(Cat::Parser, TagName(code) + " declares " + std::to_string(length) +
                                                    " bytes but only " + std::to_string(left) + " remain; clamping.");
            length = left;
        }
        SwfBitReader body = reader.SubReader(start, static_cast<std::int32_t>(length));
        const std::int64_t clockStart = timing ? Core::LoadTimingNow() : 0;
        bool failed = false;
        try {
            if (prefetch)
                PrefetchTag(code, body);
            else
                ParseTag(code, body, timeline, depth);
        } catch (const SwfReadException& e) {
            failed = true;
            if (!prefetch) ReportMalformed(code, start, e.what());
        } catch (const Exception& e) {
            failed = true;
            if (!prefetch)
                diagnostics_->Error(Cat::Parser, TagName(code) + " at offset " + std::to_string(start) + " threw " +
                                                     e.TypeName() + ": " + e.what());
        } catch (const std::exception& e) {
            failed = true;
            if (!prefetch)
                diagnostics_->Error(Cat::Parser, TagName(code) + " at offset " + std::to_string(start) +
                                                     " threw Exception: " + e.what());
        }
        if (timing && !(failed && prefetch) && code < SwfParserDetail::kTimingSlots) {
            SwfParserDetail::LoadTimingTable& table = SwfParserDetail::Timing();
            table.nanoseconds[code].fetch_add(Core::LoadTimingNow() - clockStart);
            table.counts[code].fetch_add(1);
        }
        reader.Seek(start + static_cast<std::int32_t>(length));
    }
}

void SwfParser::ReportMalformed(int code, std::int64_t offset, const std::string& text) {
    diagnostics_->Warn(Cat::Parser, TagName(code) + " at offset " + std::to_string(offset) + " is malformed: " + text);
}

std::string SwfParser::TagName(int code) {
    const char* name = Tags::SwfTagName(code);
    return name ? std::string(name) : "Unknown(" + std::to_string(code) + ")";
}

const std::array<SwfParser::TagHandler, Tags::SwfTagCodeLimit>& SwfParser::TagHandlers() {
    static const std::array<TagHandler, Tags::SwfTagCodeLimit> handlers = [] {
        std::array<TagHandler, Tags::SwfTagCodeLimit> table{};
#define VELTRANE_SWF_TAG_DISPATCH(name, code) table[code] = &SwfParser::Tag##name;
        VELTRANE_SWF_TAGS(VELTRANE_SWF_TAG_DISPATCH)
#undef VELTRANE_SWF_TAG_DISPATCH
        return table;
    }();
    return handlers;
}

void SwfParser::ParseTag(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth) {
    TagContext tag{code, reader, timeline, depth};
    const TagHandler handler = code >= 0 && code < Tags::SwfTagCodeLimit ? TagHandlers()[code] : nullptr;
    if (handler)
        (this->*handler)(tag);
    else
        CountSkippedTag(code);  // character kinds this reader does not build yet
}

// ---- Tag handlers, one per row of VELTRANE_SWF_TAGS ----

// The end tag closes the loop before dispatch; a stray one counts as skipped.
void SwfParser::TagEnd(TagContext& tag) { CountSkippedTag(tag.code); }
void SwfParser::TagShowFrame(TagContext& tag) { tag.timeline.ShowFrame(); }
void SwfParser::TagDefineShape(TagContext& tag) { DefineShape(tag.reader, 1, tag.code); }
void SwfParser::TagDefineShape2(TagContext& tag) { DefineShape(tag.reader, 2, tag.code); }
void SwfParser::TagDefineShape3(TagContext& tag) { DefineShape(tag.reader, 3, tag.code); }
void SwfParser::TagDefineShape4(TagContext& tag) { DefineShape(tag.reader, 4, tag.code); }
void SwfParser::TagPlaceObject(TagContext& tag) {
    tag.timeline.CurrentFrame().AddPlaceCommand(PlaceObject(tag.reader));
}
void SwfParser::TagPlaceObject2(TagContext& tag) {
    tag.timeline.CurrentFrame().AddPlaceCommand(PlaceObject2(tag.reader));
}
void SwfParser::TagPlaceObject3(TagContext& tag) {
    tag.timeline.CurrentFrame().AddPlaceCommand(PlaceObject3(tag.reader, 3));
}
void SwfParser::TagPlaceObject4(TagContext& tag) {
    tag.timeline.CurrentFrame().AddPlaceCommand(PlaceObject3(tag.reader, 4));
}
void SwfParser::TagRemoveObject(TagContext& tag) { ParseRemove(tag.code, tag.reader, tag.timeline); }
void SwfParser::TagRemoveObject2(TagContext& tag) { ParseRemove(tag.code, tag.reader, tag.timeline); }
void SwfParser::TagDefineBits(TagContext& tag) { DefineBits(tag.reader, 0, false, false); }
void SwfParser::TagDefineBitsJpeg2(TagContext& tag) { DefineBits(tag.reader, 1, false, false); }
void SwfParser::TagDefineBitsJpeg3(TagContext& tag) { DefineBits(tag.reader, 2, true, false); }
void SwfParser::TagDefineBitsJpeg4(TagContext& tag) { DefineBits(tag.reader, 2, true, true); }
void SwfParser::TagDefineBitsLossless(TagContext& tag) { DefineBitsLossless(tag.reader, false); }
void SwfParser::TagDefineBitsLossless2(TagContext& tag) { DefineBitsLossless(tag.reader, true); }
void SwfParser::TagDefineButton(TagContext& tag) { DefineButton(tag.reader); }
void SwfParser::TagDefineButton2(TagContext& tag) { DefineButton2(tag.reader); }
void SwfParser::TagDefineButtonSound(TagContext& tag) { DefineButtonSound(tag.reader); }
void SwfParser::TagDefineButtonCxform(TagContext& tag) { DefineButtonCxform(tag.reader); }
void SwfParser::TagDefineText(TagContext& tag) { DefineText(tag.reader, false); }
void SwfParser::TagDefineText2(TagContext& tag) { DefineText(tag.reader, true); }
void SwfParser::TagDefineEditText(TagContext& tag) { DefineEditText(tag.reader); }
void SwfParser::TagCsmTextSettings(TagContext& tag) { CsmTextSettings(tag.reader); }
void SwfParser::TagDefineFont(TagContext& tag) { DefineFont(tag.reader); }
void SwfParser::TagDefineFont2(TagContext& tag) { DefineFont2(tag.reader, false); }
void SwfParser::TagDefineFont3(TagContext& tag) { DefineFont2(tag.reader, true); }
void SwfParser::TagDefineFont4(TagContext& tag) { DefineFont4(tag.reader); }
void SwfParser::TagDefineFontInfo(TagContext& tag) { DefineFontInfo(tag.reader, false); }
void SwfParser::TagDefineFontInfo2(TagContext& tag) { DefineFontInfo(tag.reader, true); }
void SwfParser::TagDefineFontName(TagContext& tag) { DefineFontName(tag.reader); }
void SwfParser::TagDefineMorphShape(TagContext& tag) { DefineMorphShape(tag.reader, false); }
void SwfParser::TagDefineMorphShape2(TagContext& tag) { DefineMorphShape(tag.reader, true); }
void SwfParser::TagDefineVideoStream(TagContext& tag) { DefineVideoStream(tag.reader); }
void SwfParser::TagVideoFrame(TagContext& tag) { VideoFrame(tag.reader); }
void SwfParser::TagDefineSound(TagContext& tag) { DefineSound(tag.reader); }
void SwfParser::TagStartSound(TagContext& tag) { StartSound(tag.reader, tag.timeline, false); }
void SwfParser::TagStartSound2(TagContext& tag) { StartSound(tag.reader, tag.timeline, true); }
void SwfParser::TagSoundStreamHead(TagContext& tag) {
    auto header = ReadSoundStreamHead(tag.reader);
    tag.timeline.StreamHeader = header;
    if (&tag.timeline == movie_->MainTimeline.get()) movie_->StreamHeader = std::move(header);
}
void SwfParser::TagSoundStreamHead2(TagContext& tag) { TagSoundStreamHead(tag); }
void SwfParser::TagSoundStreamBlock(TagContext& tag) {
    tag.timeline.CurrentFrame().SetSoundStreamBlock(SwfParserDetail::RestOfBody(tag.reader));
}
void SwfParser::TagJpegTables(TagContext& tag) { movie_->JpegTables = SwfParserDetail::RestOfBody(tag.reader); }
void SwfParser::TagSetBackgroundColor(TagContext& tag) {
    Tags::SwfMovie& movie = *movie_;
    const Types::Color32 color = tag.reader.ReadRgb();
    if (!movie.HasBackgroundColor) {
        movie.BackgroundColor = color;
        movie.BackgroundColor.a = 255;
        movie.HasBackgroundColor = true;
    }
}
void SwfParser::TagDoAction(TagContext& tag) { ParseDoAction(tag.reader, tag.timeline); }
void SwfParser::TagProtect(TagContext& tag) { ParseProtect(tag.reader); }
void SwfParser::TagDefineSprite(TagContext& tag) { DefineSprite(tag.reader, tag.depth); }
void SwfParser::TagNameCharacter(TagContext& tag) { ParseNameCharacter(tag.reader); }
// Read by nothing: known, so not counted as skipped.
void SwfParser::TagProductInfo(TagContext&) {}
void SwfParser::TagDefineFontAlignZones(TagContext&) {}
void SwfParser::TagFrameLabel(TagContext& tag) { ParseFrameLabel(tag.reader, tag.timeline); }
void SwfParser::TagExportAssets(TagContext& tag) { ParseExportAssets(tag.reader); }
void SwfParser::TagImportAssets(TagContext& tag) { ParseImportAssets(tag.reader, false); }
void SwfParser::TagImportAssets2(TagContext& tag) { ParseImportAssets(tag.reader, true); }
void SwfParser::TagEnableDebugger(TagContext& tag) {
    movie_->DebuggerPasswordHash = tag.reader.ReadString(swfVersion_);
}
void SwfParser::TagEnableDebugger2(TagContext& tag) {
    tag.reader.ReadUI16();
    movie_->DebuggerPasswordHash = tag.reader.ReadString(swfVersion_);
}
void SwfParser::TagDoInitAction(TagContext& tag) { ParseDoInitAction(tag.reader, tag.timeline, tag.depth); }
void SwfParser::TagDebugId(TagContext& tag) {
    movie_->DebugId = std::make_shared<std::vector<std::uint8_t>>(tag.reader.ReadBytes(16));
}
void SwfParser::TagScriptLimits(TagContext& tag) {
    const std::uint16_t recursion = tag.reader.ReadUI16();
    const std::uint16_t timeout = tag.reader.ReadUI16();
    movie_->MaxRecursionDepth = recursion;
    movie_->ScriptTimeoutSeconds = timeout;
}
void SwfParser::TagSetTabIndex(TagContext& tag) { ParseSetTabIndex(tag.reader, tag.timeline); }
void SwfParser::TagFileAttributes(TagContext& tag) { ParseFileAttributes(tag.reader); }
void SwfParser::TagDoAbcDefine(TagContext& tag) { ParseAbc(tag.code, tag.reader, tag.timeline, tag.depth); }
void SwfParser::TagDoAbc(TagContext& tag) { ParseAbc(tag.code, tag.reader, tag.timeline, tag.depth); }
void SwfParser::TagSymbolClass(TagContext& tag) { ParseSymbolClass(tag.reader, tag.timeline); }
void SwfParser::TagMetadata(TagContext& tag) { movie_->Metadata = tag.reader.ReadString(swfVersion_); }
void SwfParser::TagDefineScalingGrid(TagContext& tag) { ParseDefineScalingGrid(tag.reader); }
void SwfParser::TagSceneAndFrameLabelData(TagContext& tag) { ParseSceneAndFrameLabelData(tag.reader, tag.timeline); }
void SwfParser::TagDefineBinaryData(TagContext& tag) { ParseDefineBinaryData(tag.reader); }
void SwfParser::TagEnableTelemetry(TagContext& tag) { ParseEnableTelemetry(tag.reader); }
void SwfParser::TagEmbeddedSwfStorage(TagContext& tag) { ParseEmbeddedSwfStorage(tag.reader); }

void SwfParser::CountSkippedTag(int code) { ++movie_->SkippedTagCounts.GetOrAdd(code); }

void SwfParser::ReportSkippedTags() {
    for (const auto& entry : movie_->SkippedTagCounts)
        diagnostics_->Warn(Cat::UnsupportedTag, TagName(entry.key) + " appeared " + std::to_string(entry.value) +
                                                    " time(s) and was skipped.");
}

void SwfParser::AddCharacter(std::shared_ptr<Tags::SwfCharacter> character) {
    if (!character) return;
    const std::uint16_t id = character->Id;
    // Video streams are the one kind that may use id 0.
    if (id == 0 && !dynamic_cast<Tags::SwfVideoCharacter*>(character.get())) return;
    Tags::SwfMovie& movie = *movie_;
    movie.CharacterFrames.TryAdd(id, movie.MainTimeline->CurrentFrameIndex());
    if (const std::u16string* name = movie.ExportNames.Find(id)) character->ExportName = *name;
    if (const std::u16string* name = movie.ClassNames.Find(id)) character->ClassName = *name;
    if (const std::u16string* name = movie.CharacterNames.Find(id)) character->Name = *name;
    movie.Characters.Set(id, std::move(character));
}

std::u16string SwfParser::ReadString(SwfBitReader& reader) const {
    if (movie_ && movie_->IsActionScript3) return reader.ReadUtf8String();
    return reader.ReadString(swfVersion_);
}

bool SwfParser::TryShareMovieBytes(SwfBitReader& reader, Tags::SwfByteView& view) const {
    if (!movie_ || !movie_->Body || reader.Owner() != movie_->Body) return false;
    reader.Align();
    view.buffer = movie_->Body;
    view.offset = reader.Position();
    view.length = reader.Remaining();
    reader.Skip(view.length);
    return true;
}

bool SwfParser::ActionScript3Applies() const {
    if (actionScript3Override_) return *actionScript3Override_;
    return movie_->IsActionScript3;
}

void SwfParser::ParseDoAction(SwfBitReader& reader, Tags::SwfTimeline& timeline) {
    if (ActionScript3Applies()) return;
    reader.Align();
    timeline.CurrentFrame().AddActions(reader.ReadSharedBytes(reader.Remaining()));
}

void SwfParser::ParseDoInitAction(SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth) {
    Tags::SwfMovie& movie = *movie_;
    if (movie.IsActionScript3) return;
    auto block = std::make_shared<Tags::SwfInitActionBlock>();
    block->SpriteId = reader.ReadUI16();
    block->Actions = reader.ReadSharedBytes(reader.Remaining());
    block->TargetKnown = movie.Characters.ContainsKey(block->SpriteId) || importedIds_.count(block->SpriteId) != 0;
    if (depth == 0) {
        block->FrameIndex = timeline.CurrentFrameIndex();
        if (block->TargetKnown && timeline.Frames.size() < 2) {
            block->IsFirstFrame = true;
            timeline.CurrentFrame().AddInitAction(block);
            movie.InitActionsBySprite.GetOrAdd(block->SpriteId).push_back(block->Actions);
            movie.InitActionBlocks.push_back(block);
            return;
        }
    }
    timeline.CurrentFrame().AddInitAction(std::move(block));
}

void SwfParser::ParseAbc(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth) {
    if (depth > 0) return;
    auto block = std::make_shared<Tags::SwfAbcBlock>();
    if (code == static_cast<int>(Tags::SwfTagCode::DoAbc)) {
        block->LazyInitialize = (reader.ReadUI32() & 1) != 0;
        block->Name = reader.ReadString(swfVersion_);
    }
    block->Data = SwfParserDetail::RestOfBody(reader);
    block->FrameIndex = timeline.CurrentFrameIndex();
    movie_->AbcBlocks.push_back(std::move(block));
}

void SwfParser::ParseFrameLabel(SwfBitReader& reader, Tags::SwfTimeline& timeline) {
    std::u16string label = ReadString(reader);
    if (timeline.UsesSceneLabels) return;
    Tags::SwfFrame& frame = timeline.CurrentFrame();
    frame.Label = label;
    if (swfVersion_ >= 6 && reader.Remaining() > 0 && reader.ReadUI8() != 0) frame.IsAnchor = true;
    timeline.AddFrameLabel(label, timeline.CurrentFrameIndex());
}

void SwfParser::ParseSceneAndFrameLabelData(SwfBitReader& reader, Tags::SwfTimeline& timeline) {
    const std::uint32_t sceneCount = reader.ReadEncodedU32();
    bool takeLabels = false;
    if (sceneCount != 0) {
        if (!timeline.Scenes) timeline.Scenes.emplace();
        for (std::uint32_t i = 0; i < sceneCount; ++i) {
            const std::uint32_t offset = reader.ReadEncodedU32();
            std::u16string name = ReadString(reader);
            timeline.Scenes->emplace_back(std::move(name), static_cast<std::int32_t>(offset));
        }
        if (movie_->IsActionScript3 && &timeline == movie_->MainTimeline.get()) {
            takeLabels = true;
            if (!timeline.UsesSceneLabels) {
                timeline.UsesSceneLabels = true;
                timeline.ClearLabels();
                for (std::size_t i = 0; i < timeline.Frames.size(); ++i) {
                    if (timeline.Frames[i]->Label) timeline.FrameAt(i).Label.reset();
                }
            }
        }
    }
    const std::uint32_t labelCount = reader.ReadEncodedU32();
    for (std::uint32_t i = 0; i < labelCount; ++i) {
        const auto frame = static_cast<std::int32_t>(reader.ReadEncodedU32());
        std::u16string name = ReadString(reader);
        timeline.AddFrameLabel(name, frame);
        if (takeLabels) {
            if (!timeline.SceneLabels) timeline.SceneLabels.emplace();
            timeline.SceneLabels->emplace_back(std::move(name), frame);
        }
    }
}

void SwfParser::ParseSymbolClass(SwfBitReader& reader, Tags::SwfTimeline& timeline) {
    Tags::SwfMovie& movie = *movie_;
    const std::int32_t frameIndex = timeline.CurrentFrameIndex();
    const std::uint16_t count = reader.ReadUI16();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t id = reader.ReadUI16();
        std::u16string name = ReadString(reader);
        if (name.empty()) continue;
        movie.SymbolClasses.push_back({frameIndex, id, name});
        movie.ClassIds.TryAdd(name, id);
        if (id == 0) {
            movie.DocumentClass = name;
        } else {
            movie.ClassNames.Add(id, name, Tags::SwfNameTable::Overwrite);
            if (auto character = movie.FindCharacter(id)) character->ClassName = name;
        }
    }
}

void SwfParser::ParseExportAssets(SwfBitReader& reader) {
    Tags::SwfMovie& movie = *movie_;
    const std::uint16_t count = reader.ReadUI16();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t id = reader.ReadUI16();
        std::u16string name = ReadString(reader);
        if (name.empty()) continue;
        movie.ExportIds.Set(name, id);
        movie.ExportNames.Add(id, name, Tags::SwfNameTable::Overwrite);
        movie.ExportFrames.TryAdd(name, movie.MainTimeline->CurrentFrameIndex());
        if (auto character = movie.FindCharacter(id)) {
            character->ExportName = name;
            movie.LowerCaseExportIds.Set(Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), false), id);
        }
    }
}

void SwfParser::ParseImportAssets(SwfBitReader& reader, bool importAssets2) {
    auto block = std::make_shared<Tags::SwfImportBlock>();
    block->Url = reader.ReadString(swfVersion_);
    block->IsImportAssets2 = importAssets2;
    block->InitActionCount = static_cast<std::int32_t>(movie_->InitActionBlocks.size());
    if (importAssets2) reader.ReadUI16();
    const std::uint16_t count = reader.ReadUI16();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto asset = std::make_shared<Tags::SwfImportedAsset>();
        asset->Id = reader.ReadUI16();
        asset->Name = ReadString(reader);
        importedIds_.insert(asset->Id);
        block->Assets.push_back(std::move(asset));
    }
    movie_->ImportBlocks.push_back(std::move(block));
}

void SwfParser::ParseNameCharacter(SwfBitReader& reader) {
    const std::uint16_t id = reader.ReadUI16();
    std::u16string name = reader.ReadString(swfVersion_);
    movie_->CharacterNames.Add(id, name, Tags::SwfNameTable::Overwrite);
    if (auto character = movie_->FindCharacter(id)) character->Name = std::move(name);
}

void SwfParser::ParseDefineScalingGrid(SwfBitReader& reader) {
    const std::uint16_t id = reader.ReadUI16();
    const Types::TwipsRect grid = reader.ReadRect();
    auto character = movie_->FindCharacter(id);
    if (auto* sprite = dynamic_cast<Tags::SwfSpriteCharacter*>(character.get()))
        sprite->ScalingGrid = grid;
    else if (auto* shape = dynamic_cast<Tags::SwfShapeCharacter*>(character.get()))
        shape->SetScalingGrid(grid);
    else if (auto* button = dynamic_cast<Tags::SwfButtonCharacter*>(character.get()))
        button->ScalingGrid = grid;
}

void SwfParser::ParseDefineBinaryData(SwfBitReader& reader) {
    auto character = std::make_shared<Tags::SwfBinaryDataCharacter>();
    character->Id = reader.ReadUI16();
    reader.ReadUI32();
    if (!TryShareMovieBytes(reader, character->DataView)) character->Data = SwfParserDetail::RestOfBody(reader);
    AddCharacter(std::move(character));
}

void SwfParser::ParseRemove(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline) {
    if (code == static_cast<int>(Tags::SwfTagCode::RemoveObject)) reader.ReadUI16();
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->PlaceVersion = 0;
    command->Set(Tags::SwfPlaceFlags::IsRemove);
    command->Depth = reader.ReadUI16();
    timeline.CurrentFrame().AddPlaceCommand(std::move(command));
}

void SwfParser::ParseSetTabIndex(SwfBitReader& reader, Tags::SwfTimeline& timeline) {
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->Set(Tags::SwfPlaceFlags::IsMove);
    command->Set(Tags::SwfPlaceFlags::HasTabIndex);
    command->Depth = reader.ReadUI16();
    command->SetTabIndex(reader.ReadUI16());
    timeline.CurrentFrame().AddPlaceCommand(std::move(command));
}

void SwfParser::ParseProtect(SwfBitReader& reader) {
    movie_->IsProtected = true;
    if (reader.Remaining() >= 2) {
        reader.ReadUI16();
        if (reader.Remaining() > 0) movie_->ProtectPasswordHash = reader.ReadString(swfVersion_);
    }
}

void SwfParser::ParseEnableTelemetry(SwfBitReader& reader) {
    reader.ReadUI16();
    if (reader.Remaining() > 0)
        movie_->TelemetryPasswordHash = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(32));
    else
        movie_->TelemetryPasswordHash = std::make_shared<std::vector<std::uint8_t>>();
}

void SwfParser::ParseFileAttributes(SwfBitReader& reader) {
    const std::uint32_t flags = reader.ReadUI32();
    movie_->IsActionScript3 = (flags & 0x08) != 0;
    movie_->UseNetwork = (flags & 0x01) != 0;
    movie_->UseDirectBlit = (flags & 0x40) != 0;
    movie_->UseGpu = (flags & 0x20) != 0;
}

void SwfParser::ParseEmbeddedSwfStorage(SwfBitReader& reader) {
    Buffer payload = SwfParserDetail::RestOfBody(reader);
    if (payload->empty()) return;
    const auto& p = *payload;
    const bool isSwf = p.size() >= 3 && (p[0] == 'F' || p[0] == 'C' || p[0] == 'Z') && p[1] == 'W' && p[2] == 'S';
    (isSwf ? movie_->EmbeddedSwfs : movie_->EmbeddedBlobs).push_back(std::move(payload));
}

}  // namespace Veltrane::Parsing
