// Reads the collection header, table directory and the head, OS/2 and name
// tables of font files, one byte at a time through a buffered stream, to enter
// their faces into a family table.
#include <fstream>

#include "base/Exception.h"
#include "base/TextEncoding.h"
#include "platform/SystemFonts.h"
#include "rendering/fonts/SwfHostFontRegistry.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

namespace Veltrane::Rendering {

namespace {

// A collection contributes at most this many faces.
constexpr std::uint32_t MaxCollectionFaces = 64;
constexpr std::int64_t MinOs2Length = 78;

class HostFontReader {
public:
    static HostFontReader Open(const std::string& path) {
        HostFontReader reader;
        reader.stream.open(path, std::ios::binary);
        if (!reader.stream) throw IOException("Could not open " + path);
        reader.stream.seekg(0, std::ios::end);
        reader.fileSize = static_cast<std::int64_t>(reader.stream.tellg());
        reader.stream.seekg(0, std::ios::beg);
        reader.position = 0;
        return reader;
    }

    void Seek(std::int64_t where) {
        stream.clear();
        position = where;
        if (where >= 0) stream.seekg(where, std::ios::beg);
    }

    std::uint8_t ReadByte() {
        if (position < 0 || position >= fileSize) throw EndOfStreamException();
        int c = stream.get();
        if (c == std::char_traits<char>::eof()) throw EndOfStreamException();
        ++position;
        return static_cast<std::uint8_t>(c);
    }

    std::vector<std::uint8_t> ReadBytes(std::int64_t count) {
        if (count < 1 || position < 0 || position >= fileSize) return {};
        std::int64_t wanted = std::min(count, fileSize - position);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted));
        stream.read(reinterpret_cast<char*>(bytes.data()), wanted);
        std::int64_t got = stream.gcount();
        bytes.resize(static_cast<std::size_t>(got));
        position += got;
        return bytes;
    }

    std::uint32_t U16() {
        std::uint32_t hi = ReadByte();
        return (hi << 8) | ReadByte();
    }
    std::uint32_t U32() {
        std::uint32_t hi = U16();
        return (hi << 16) | U16();
    }

    std::int64_t FileSize() const { return fileSize; }

private:
    std::ifstream stream;
    std::int64_t fileSize = 0;
    std::int64_t position = 0;
};

bool ReadFaceHeader(HostFontReader& reader, std::uint64_t faceOffset, const std::string& path, SwfHostFontEntry& entry,
                    std::int64_t& nameOffset) {
    const std::int64_t face = static_cast<std::int64_t>(faceOffset);
    reader.Seek(face + 4);
    std::uint32_t numTables = reader.U16();
    if (numTables == 0) return false;
    reader.Seek(face + 12);
    std::int64_t name = -1, head = -1, os2 = -1, os2Length = 0;
    for (std::uint32_t i = 0; i < numTables; ++i) {
        std::uint32_t tag = reader.U32();
        reader.U32();
        std::int64_t offset = reader.U32();
        std::int64_t length = reader.U32();
        if (tag == FontTag("name")) {
            name = offset;
        } else if (tag == FontTag("head")) {
            head = offset;
        } else if (tag == FontTag("OS/2")) {
            os2 = offset;
            os2Length = length;
        }
    }
    if (name < 0 || head < 0 || os2 < 0 || os2Length < MinOs2Length || reader.FileSize() < os2 + MinOs2Length)
        return false;
    reader.Seek(head + 18);
    std::uint32_t unitsPerEm = reader.U16();
    if (unitsPerEm == 0) return false;
    reader.Seek(os2 + 62);
    std::uint32_t fsSelection = reader.U16();
    reader.Seek(os2 + 74);
    std::uint32_t winAscent = reader.U16();
    std::uint32_t winDescent = reader.U16();
    if (winAscent == 0) return false;
    entry.style = ((fsSelection & 0x20) ? 1 : 0) + ((fsSelection & 1) ? 2 : 0);
    entry.ascent = static_cast<float>(winAscent) / static_cast<float>(unitsPerEm);
    entry.descent = static_cast<float>(winDescent) / static_cast<float>(unitsPerEm);
    entry.path = path;
    entry.faceOffset = faceOffset;
    nameOffset = name;
    return true;
}

bool IsNameTrimUnit(char16_t c) { return c == 0 || c == u' '; }

void AddFace(HostFontReader& reader, std::uint64_t faceOffset, SwfHostFontFamilyTable& table, const std::string& path) {
    SwfHostFontEntry entry;
    std::int64_t name = 0;
    if (!ReadFaceHeader(reader, faceOffset, path, entry, name)) return;
    reader.Seek(name + 2);
    std::uint32_t count = reader.U16();
    std::int64_t strings = name + reader.U16();
    if (count == 0) return;
    struct Record {
        std::uint32_t platform, encoding, length, offset;
    };
    std::vector<Record> records;
    for (std::uint32_t i = 0; i < count; ++i) {
        Record r;
        r.platform = reader.U16();
        r.encoding = reader.U16();
        reader.U16();
        std::uint32_t nameId = reader.U16();
        r.length = reader.U16();
        r.offset = reader.U16();
        if (nameId == 1 || nameId == 16) records.push_back(r);
    }
    std::vector<std::u16string> names;
    for (const Record& r : records) {
        if (r.length == 0 || strings + r.offset + r.length > reader.FileSize()) continue;
        if (!(r.platform == 0 || r.platform == 3 || (r.platform == 1 && r.encoding == 0))) continue;
        reader.Seek(strings + r.offset);
        std::vector<std::uint8_t> bytes = reader.ReadBytes(r.length);
        std::u16string text = r.platform == 1 ? SwfOpenTypeFont::DecodeSingleByte(bytes.data(), bytes.size())
                                              : SwfOpenTypeFont::DecodeUtf16BigEndian(bytes.data(), bytes.size());
        std::size_t first = 0, last = text.size();
        while (first < last && IsNameTrimUnit(text[first])) ++first;
        while (last > first && IsNameTrimUnit(text[last - 1])) --last;
        text = text.substr(first, last - first);
        if (text.empty()) continue;
        bool known = false;
        for (const auto& kept : names) known = known || IgnoreCaseEqual(kept, text);
        if (!known) names.push_back(std::move(text));
    }
    for (const auto& family : names) table.Add(family, entry);
}

}  // namespace

namespace HostFontScan {

bool HasFontExtension(std::string_view path) {
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos && slash > dot) return false;
    std::string_view extension = path.substr(dot);
    if (extension.size() != 4) return false;
    std::string lower(extension);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower == ".ttf" || lower == ".otf" || lower == ".ttc";
}

void AddFontFile(const std::string& path, SwfHostFontFamilyTable& table) {
    if (!HasFontExtension(path)) return;
    HostFontReader reader = HostFontReader::Open(path);
    std::uint32_t tag = reader.U32();
    if (tag == FontTag("ttcf")) {
        reader.U32();
        std::uint32_t faces = reader.U32();
        std::vector<std::uint64_t> offsets;
        for (std::uint32_t i = 0; i < std::min(faces, MaxCollectionFaces); ++i) offsets.push_back(reader.U32());
        for (std::uint64_t offset : offsets) AddFace(reader, offset, table, path);
        return;
    }
    AddFace(reader, 0, table, path);
}

void AddKnownFace(const Platform::SystemFontFace& record, std::int32_t style, SwfHostFontFamilyTable& table) {
    if (!HasFontExtension(record.path)) return;
    HostFontReader reader = HostFontReader::Open(record.path);
    std::uint64_t faceOffset = 0;
    if (reader.U32() == FontTag("ttcf")) {
        reader.U32();
        std::uint32_t faces = reader.U32();
        if (record.faceIndex < 0 || static_cast<std::uint32_t>(record.faceIndex) >= std::min(faces, MaxCollectionFaces))
            return;
        reader.Seek(12 + 4ll * record.faceIndex);
        faceOffset = reader.U32();
    } else if (record.faceIndex != 0) {
        return;
    }
    SwfHostFontEntry entry;
    std::int64_t name = 0;
    if (!ReadFaceHeader(reader, faceOffset, record.path, entry, name)) return;
    entry.style = style;
    table.Add(TextEncoding::Utf8ToUtf16(record.family), entry);
}

}  // namespace HostFontScan

}  // namespace Veltrane::Rendering
