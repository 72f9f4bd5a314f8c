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

LoadTimingTable& Timing()
{
    static LoadTimingTable* table = new LoadTimingTable();
    return *table;
}

bool PrefetchRecording()
{
    const ActionPrefetchCache* cache = ActionPrefetchCache::Current();
    return cache && cache->recording;
}

SwfParser::Buffer RestOfBody(SwfBitReader& reader)
{
    reader.Align();
    return std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
}

}  // namespace SwfParserDetail

using namespace SwfParserDetail;

SwfParser::SwfParser(std::shared_ptr<Core::SwfDiagnostics> diagnostics) : diagnostics_(std::move(diagnostics))
{
    if (!diagnostics_)
        diagnostics_ = std::make_shared<Core::SwfDiagnostics>();
}

SwfParser::~SwfParser() = default;

std::shared_ptr<Tags::SwfMovie> SwfParser::Parse(const std::vector<std::uint8_t>& bytes)
{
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
        LoadTimingTable& table = Timing();
        std::vector<std::pair<std::int64_t, int>> used;
        for (int code = 0; code < kTimingSlots; ++code) {
            if (table.counts[code].load() > 0)
                used.emplace_back(table.nanoseconds[code].load(), code);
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
    if ((header->DeclaredLength > 8 && static_cast<std::int64_t>(header->AvailableLength) <
                                           static_cast<std::int64_t>(header->DeclaredLength)) ||
        (framesBeforeTrim >= 2 && !trimmed))
        main.LastFrameOpen = true;

    ReportSkippedTags();
    return movie_;
}

void SwfParser::ParseTags(SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth, bool& endSeen)
{
    const bool timing = Core::LoadTimingEnabled();
    while (reader.Position() < reader.WindowEnd()) {
        reader.Align();
        if (reader.Remaining() < 2)
            break;
        const std::uint16_t recordHeader = reader.ReadUI16();
        const int code = recordHeader >> 6;
        std::int64_t length = recordHeader & 63;
        if (length == 63) {
            if (reader.Remaining() < 4)
                break;
            length = reader.ReadUI32();
        }
        if (recordHeader < 64) {
            endSeen = true;
            break;
        }
        const bool prefetch = PrefetchRecording();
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
            if (!prefetch)
                ReportMalformed(code, start, e.what());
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
        if (timing && !(failed && prefetch) && code < kTimingSlots) {
            LoadTimingTable& table = Timing();
            table.nanoseconds[code].fetch_add(Core::LoadTimingNow() - clockStart);
            table.counts[code].fetch_add(1);
        }
        reader.Seek(start + static_cast<std::int32_t>(length));
    }
}

void SwfParser::ReportMalformed(int code, std::int64_t offset, const std::string& text)
{
    diagnostics_->Warn(Cat::Parser, TagName(code) + " at offset " + std::to_string(offset) + " is malformed: " + text);
}

std::string SwfParser::TagName(int code)
{
    switch (code) {
    case 0: return "End";
    case 1: return "ShowFrame";
    case 2: return "DefineShape";
    case 4: return "PlaceObject";
    case 5: return "RemoveObject";
    case 6: return "DefineBits";
    case 7: return "DefineButton";
    case 8: return "JpegTables";
    case 9: return "SetBackgroundColor";
    case 10: return "DefineFont";
    case 11: return "DefineText";
    case 12: return "DoAction";
    case 13: return "DefineFontInfo";
    case 14: return "DefineSound";
    case 15: return "StartSound";
    case 17: return "DefineButtonSound";
    case 18: return "SoundStreamHead";
    case 19: return "SoundStreamBlock";
    case 20: return "DefineBitsLossless";
    case 21: return "DefineBitsJpeg2";
    case 22: return "DefineShape2";
    case 23: return "DefineButtonCxform";
    case 24: return "Protect";
    case 26: return "PlaceObject2";
    case 28: return "RemoveObject2";
    case 32: return "DefineShape3";
    case 33: return "DefineText2";
    case 34: return "DefineButton2";
    case 35: return "DefineBitsJpeg3";
    case 36: return "DefineBitsLossless2";
    case 37: return "DefineEditText";
    case 39: return "DefineSprite";
    case 40: return "NameCharacter";
    case 41: return "ProductInfo";
    case 43: return "FrameLabel";
    case 45: return "SoundStreamHead2";
    case 46: return "DefineMorphShape";
    case 48: return "DefineFont2";
    case 56: return "ExportAssets";
    case 57: return "ImportAssets";
    case 58: return "EnableDebugger";
    case 59: return "DoInitAction";
    case 60: return "DefineVideoStream";
    case 61: return "VideoFrame";
    case 62: return "DefineFontInfo2";
    case 63: return "DebugId";
    case 64: return "EnableDebugger2";
    case 65: return "ScriptLimits";
    case 66: return "SetTabIndex";
    case 69: return "FileAttributes";
    case 70: return "PlaceObject3";
    case 71: return "ImportAssets2";
    case 72: return "DoAbcDefine";
    case 73: return "DefineFontAlignZones";
    case 74: return "CsmTextSettings";
    case 75: return "DefineFont3";
    case 76: return "SymbolClass";
    case 77: return "Metadata";
    case 78: return "DefineScalingGrid";
    case 82: return "DoAbc";
    case 83: return "DefineShape4";
    case 84: return "DefineMorphShape2";
    case 86: return "SceneAndFrameLabelData";
    case 87: return "DefineBinaryData";
    case 88: return "DefineFontName";
    case 89: return "StartSound2";
    case 90: return "DefineBitsJpeg4";
    case 91: return "DefineFont4";
    case 93: return "EnableTelemetry";
    case 94: return "PlaceObject4";
    case 255: return "EmbeddedSwfStorage";
    default: return "Unknown(" + std::to_string(code) + ")";
    }
}

void SwfParser::ParseTag(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth)
{
    Tags::SwfMovie& movie = *movie_;
    switch (code) {
    case 1:
        timeline.ShowFrame();
        return;
    case 2:
        DefineShape(reader, 1, code);
        return;
    case 22:
        DefineShape(reader, 2, code);
        return;
    case 32:
        DefineShape(reader, 3, code);
        return;
    case 83:
        DefineShape(reader, 4, code);
        return;
    case 4:
        timeline.CurrentFrame().AddPlaceCommand(PlaceObject(reader));
        return;
    case 26:
        timeline.CurrentFrame().AddPlaceCommand(PlaceObject2(reader));
        return;
    case 70:
        timeline.CurrentFrame().AddPlaceCommand(PlaceObject3(reader, 3));
        return;
    case 94:
        timeline.CurrentFrame().AddPlaceCommand(PlaceObject3(reader, 4));
        return;
    case 5:
    case 28:
        ParseRemove(code, reader, timeline);
        return;
    case 6:
        DefineBits(reader, 0, false, false);
        return;
    case 21:
        DefineBits(reader, 1, false, false);
        return;
    case 35:
        DefineBits(reader, 2, true, false);
        return;
    case 90:
        DefineBits(reader, 2, true, true);
        return;
    case 20:
        DefineBitsLossless(reader, false);
        return;
    case 36:
        DefineBitsLossless(reader, true);
        return;
    case 7:
        DefineButton(reader);
        return;
    case 34:
        DefineButton2(reader);
        return;
    case 17:
        DefineButtonSound(reader);
        return;
    case 23:
        DefineButtonCxform(reader);
        return;
    case 11:
        DefineText(reader, false);
        return;
    case 33:
        DefineText(reader, true);
        return;
    case 37:
        DefineEditText(reader);
        return;
    case 74:
        CsmTextSettings(reader);
        return;
    case 10:
        DefineFont(reader);
        return;
    case 48:
        DefineFont2(reader, false);
        return;
    case 75:
        DefineFont2(reader, true);
        return;
    case 91:
        DefineFont4(reader);
        return;
    case 13:
        DefineFontInfo(reader, false);
        return;
    case 62:
        DefineFontInfo(reader, true);
        return;
    case 88:
        DefineFontName(reader);
        return;
    case 46:
        DefineMorphShape(reader, false);
        return;
    case 84:
        DefineMorphShape(reader, true);
        return;
    case 60:
        DefineVideoStream(reader);
        return;
    case 61:
        VideoFrame(reader);
        return;
    case 14:
        DefineSound(reader);
        return;
    case 15:
        StartSound(reader, timeline, false);
        return;
    case 89:
        StartSound(reader, timeline, true);
        return;
    case 18:
    case 45: {
        auto header = ReadSoundStreamHead(reader);
        timeline.StreamHeader = header;
        if (&timeline == movie.MainTimeline.get())
            movie.StreamHeader = std::move(header);
        return;
    }
    case 8:
        movie.JpegTables = RestOfBody(reader);
        return;
    case 9: {
        const Types::Color32 color = reader.ReadRgb();
        if (!movie.HasBackgroundColor) {
            movie.BackgroundColor = color;
            movie.BackgroundColor.a = 255;
            movie.HasBackgroundColor = true;
        }
        return;
    }
    case 12:
        ParseDoAction(reader, timeline);
        return;
    case 19:
        timeline.CurrentFrame().SetSoundStreamBlock(RestOfBody(reader));
        return;
    case 24:
        ParseProtect(reader);
        return;
    case 39:
        DefineSprite(reader, depth);
        return;
    case 40:
        ParseNameCharacter(reader);
        return;
    case 41:
    case 73:
        return;
    case 43:
        ParseFrameLabel(reader, timeline);
        return;
    case 56:
        ParseExportAssets(reader);
        return;
    case 57:
        ParseImportAssets(reader, false);
        return;
    case 71:
        ParseImportAssets(reader, true);
        return;
    case 58:
        movie.DebuggerPasswordHash = reader.ReadString(swfVersion_);
        return;
    case 64:
        reader.ReadUI16();
        movie.DebuggerPasswordHash = reader.ReadString(swfVersion_);
        return;
    case 59:
        ParseDoInitAction(reader, timeline, depth);
        return;
    case 63:
        movie.DebugId = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(16));
        return;
    case 65: {
        const std::uint16_t recursion = reader.ReadUI16();
        const std::uint16_t timeout = reader.ReadUI16();
        movie.MaxRecursionDepth = recursion;
        movie.ScriptTimeoutSeconds = timeout;
        return;
    }
    case 66:
        ParseSetTabIndex(reader, timeline);
        return;
    case 69:
        ParseFileAttributes(reader);
        return;
    case 72:
    case 82:
        ParseAbc(code, reader, timeline, depth);
        return;
    case 76:
        ParseSymbolClass(reader, timeline);
        return;
    case 77:
        movie.Metadata = reader.ReadString(swfVersion_);
        return;
    case 78:
        ParseDefineScalingGrid(reader);
        return;
    case 86:
        ParseSceneAndFrameLabelData(reader, timeline);
        return;
    case 87:
        ParseDefineBinaryData(reader);
        return;
    case 93:
        ParseEnableTelemetry(reader);
        return;
    case 255:
        ParseEmbeddedSwfStorage(reader);
        return;
    default:
        // Character kinds this reader does not build yet count as skipped.
        CountSkippedTag(code);
        return;
    }
}

void SwfParser::CountSkippedTag(int code)
{
    ++movie_->SkippedTagCounts.GetOrAdd(code);
}

void SwfParser::ReportSkippedTags()
{
    for (const auto& entry : movie_->SkippedTagCounts)
        diagnostics_->Warn(Cat::UnsupportedTag, TagName(entry.key) + " appeared " + std::to_string(entry.value) +
                                                    " time(s) and was skipped.");
}

void SwfParser::AddCharacter(std::shared_ptr<Tags::SwfCharacter> character)
{
    if (!character)
        return;
    const std::uint16_t id = character->Id;
    // Video streams are the one kind that may use id 0.
    if (id == 0 && !dynamic_cast<Tags::SwfVideoCharacter*>(character.get()))
        return;
    Tags::SwfMovie& movie = *movie_;
    movie.CharacterFrames.TryAdd(id, movie.MainTimeline->CurrentFrameIndex());
    if (const std::u16string* name = movie.ExportNames.Find(id))
        character->ExportName = *name;
    if (const std::u16string* name = movie.ClassNames.Find(id))
        character->ClassName = *name;
    if (const std::u16string* name = movie.CharacterNames.Find(id))
        character->Name = *name;
    movie.Characters.Set(id, std::move(character));
}

std::u16string SwfParser::ReadString(SwfBitReader& reader) const
{
    if (movie_ && movie_->IsActionScript3)
        return reader.ReadUtf8String();
    return reader.ReadString(swfVersion_);
}

bool SwfParser::TryShareMovieBytes(SwfBitReader& reader, Tags::SwfByteView& view) const
{
    if (!movie_ || !movie_->Body || reader.Owner() != movie_->Body)
        return false;
    reader.Align();
    view.buffer = movie_->Body;
    view.offset = reader.Position();
    view.length = reader.Remaining();
    reader.Skip(view.length);
    return true;
}

bool SwfParser::ActionScript3Applies() const
{
    if (actionScript3Override_)
        return *actionScript3Override_;
    return movie_->IsActionScript3;
}

void SwfParser::ParseDoAction(SwfBitReader& reader, Tags::SwfTimeline& timeline)
{
    if (ActionScript3Applies())
        return;
    reader.Align();
    timeline.CurrentFrame().AddActions(reader.ReadSharedBytes(reader.Remaining()));
}

void SwfParser::ParseDoInitAction(SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth)
{
    Tags::SwfMovie& movie = *movie_;
    if (movie.IsActionScript3)
        return;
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

void SwfParser::ParseAbc(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline, int depth)
{
    if (depth > 0)
        return;
    auto block = std::make_shared<Tags::SwfAbcBlock>();
    if (code == 82) {
        block->LazyInitialize = (reader.ReadUI32() & 1) != 0;
        block->Name = reader.ReadString(swfVersion_);
    }
    block->Data = RestOfBody(reader);
    block->FrameIndex = timeline.CurrentFrameIndex();
    movie_->AbcBlocks.push_back(std::move(block));
}

void SwfParser::ParseFrameLabel(SwfBitReader& reader, Tags::SwfTimeline& timeline)
{
    std::u16string label = ReadString(reader);
    if (timeline.UsesSceneLabels)
        return;
    Tags::SwfFrame& frame = timeline.CurrentFrame();
    frame.Label = label;
    if (swfVersion_ >= 6 && reader.Remaining() > 0 && reader.ReadUI8() != 0)
        frame.IsAnchor = true;
    timeline.AddFrameLabel(label, timeline.CurrentFrameIndex());
}

void SwfParser::ParseSceneAndFrameLabelData(SwfBitReader& reader, Tags::SwfTimeline& timeline)
{
    const std::uint32_t sceneCount = reader.ReadEncodedU32();
    bool takeLabels = false;
    if (sceneCount != 0) {
        if (!timeline.Scenes)
            timeline.Scenes.emplace();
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
                    if (timeline.Frames[i]->Label)
                        timeline.FrameAt(i).Label.reset();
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
            if (!timeline.SceneLabels)
                timeline.SceneLabels.emplace();
            timeline.SceneLabels->emplace_back(std::move(name), frame);
        }
    }
}

void SwfParser::ParseSymbolClass(SwfBitReader& reader, Tags::SwfTimeline& timeline)
{
    Tags::SwfMovie& movie = *movie_;
    const std::int32_t frameIndex = timeline.CurrentFrameIndex();
    const std::uint16_t count = reader.ReadUI16();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t id = reader.ReadUI16();
        std::u16string name = ReadString(reader);
        if (name.empty())
            continue;
        movie.SymbolClasses.push_back({frameIndex, id, name});
        movie.ClassIds.TryAdd(name, id);
        if (id == 0) {
            movie.DocumentClass = name;
        } else {
            movie.ClassNames.Add(id, name, Tags::SwfNameTable::Overwrite);
            if (auto character = movie.FindCharacter(id))
                character->ClassName = name;
        }
    }
}

void SwfParser::ParseExportAssets(SwfBitReader& reader)
{
    Tags::SwfMovie& movie = *movie_;
    const std::uint16_t count = reader.ReadUI16();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t id = reader.ReadUI16();
        std::u16string name = ReadString(reader);
        if (name.empty())
            continue;
        movie.ExportIds.Set(name, id);
        movie.ExportNames.Add(id, name, Tags::SwfNameTable::Overwrite);
        movie.ExportFrames.TryAdd(name, movie.MainTimeline->CurrentFrameIndex());
        if (auto character = movie.FindCharacter(id)) {
            character->ExportName = name;
            movie.LowerCaseExportIds.Set(Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), false), id);
        }
    }
}

void SwfParser::ParseImportAssets(SwfBitReader& reader, bool importAssets2)
{
    auto block = std::make_shared<Tags::SwfImportBlock>();
    block->Url = reader.ReadString(swfVersion_);
    block->IsImportAssets2 = importAssets2;
    block->InitActionCount = static_cast<std::int32_t>(movie_->InitActionBlocks.size());
    if (importAssets2)
        reader.ReadUI16();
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

void SwfParser::ParseNameCharacter(SwfBitReader& reader)
{
    const std::uint16_t id = reader.ReadUI16();
    std::u16string name = reader.ReadString(swfVersion_);
    movie_->CharacterNames.Add(id, name, Tags::SwfNameTable::Overwrite);
    if (auto character = movie_->FindCharacter(id))
        character->Name = std::move(name);
}

void SwfParser::ParseDefineScalingGrid(SwfBitReader& reader)
{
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

void SwfParser::ParseDefineBinaryData(SwfBitReader& reader)
{
    auto character = std::make_shared<Tags::SwfBinaryDataCharacter>();
    character->Id = reader.ReadUI16();
    reader.ReadUI32();
    if (!TryShareMovieBytes(reader, character->DataView))
        character->Data = RestOfBody(reader);
    AddCharacter(std::move(character));
}

void SwfParser::ParseRemove(int code, SwfBitReader& reader, Tags::SwfTimeline& timeline)
{
    if (code == 5)
        reader.ReadUI16();
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->PlaceVersion = 0;
    command->Set(Tags::SwfPlaceFlags::IsRemove);
    command->Depth = reader.ReadUI16();
    timeline.CurrentFrame().AddPlaceCommand(std::move(command));
}

void SwfParser::ParseSetTabIndex(SwfBitReader& reader, Tags::SwfTimeline& timeline)
{
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->Set(Tags::SwfPlaceFlags::IsMove);
    command->Set(Tags::SwfPlaceFlags::HasTabIndex);
    command->Depth = reader.ReadUI16();
    command->SetTabIndex(reader.ReadUI16());
    timeline.CurrentFrame().AddPlaceCommand(std::move(command));
}

void SwfParser::ParseProtect(SwfBitReader& reader)
{
    movie_->IsProtected = true;
    if (reader.Remaining() >= 2) {
        reader.ReadUI16();
        if (reader.Remaining() > 0)
            movie_->ProtectPasswordHash = reader.ReadString(swfVersion_);
    }
}

void SwfParser::ParseEnableTelemetry(SwfBitReader& reader)
{
    reader.ReadUI16();
    if (reader.Remaining() > 0)
        movie_->TelemetryPasswordHash = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(32));
    else
        movie_->TelemetryPasswordHash = std::make_shared<std::vector<std::uint8_t>>();
}

void SwfParser::ParseFileAttributes(SwfBitReader& reader)
{
    const std::uint32_t flags = reader.ReadUI32();
    movie_->IsActionScript3 = (flags & 0x08) != 0;
    movie_->UseNetwork = (flags & 0x01) != 0;
    movie_->UseDirectBlit = (flags & 0x40) != 0;
    movie_->UseGpu = (flags & 0x20) != 0;
}

void SwfParser::ParseEmbeddedSwfStorage(SwfBitReader& reader)
{
    Buffer payload = RestOfBody(reader);
    if (payload->empty())
        return;
    const auto& p = *payload;
    const bool isSwf = p.size() >= 3 && (p[0] == 'F' || p[0] == 'C' || p[0] == 'Z') && p[1] == 'W' && p[2] == 'S';
    (isSwf ? movie_->EmbeddedSwfs : movie_->EmbeddedBlobs).push_back(std::move(payload));
}

}  // namespace Veltrane::Parsing
