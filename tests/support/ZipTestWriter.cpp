#include "tests/support/ZipTestWriter.h"

#include <zlib.h>

#include "tests/support/CodecTestData.h"

namespace Veltrane::ZipTestWriter {

namespace ZipTestWriterDetail {

void PutU16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace ZipTestWriterDetail

using ZipTestWriterDetail::PutU16;
using ZipTestWriterDetail::PutU32;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Entry Stored(const std::string& name, const std::string& text) {
    Entry entry;
    entry.name = name;
    entry.data = ToBytes(text);
    entry.method = 0;
    return entry;
}

Entry Deflated(const std::string& name, const std::string& text) {
    Entry entry;
    entry.name = name;
    entry.data = ToBytes(text);
    entry.method = 8;
    return entry;
}

Entry DeflatedZeros(const std::string& name, int megabytes, std::uint32_t declaredSize) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const Bytes zeros(1 << 20, 0);
    Bytes packed(static_cast<std::size_t>(megabytes) * 1100 + 4096);
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    for (int i = 0; i < megabytes; ++i) {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(zeros.size());
        deflate(&stream, i == megabytes - 1 ? Z_FINISH : Z_NO_FLUSH);
    }
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    Entry entry;
    entry.name = name;
    entry.data = std::move(packed);
    entry.raw = true;
    entry.method = 8;
    entry.uncompressedSize = declaredSize;
    return entry;
}

std::string Descriptor(const std::string& content, const std::string& extra) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<application xmlns=\"http://ns.adobe.com/air/application/32.0\">\n"
           "  <id>com.example.game</id>\n  <filename>Game</filename>\n  <name>Example Game</name>\n"
           "  <versionNumber>1.0.0</versionNumber>\n" +
           extra + "  <initialWindow>\n    <content>" + content +
           "</content>\n    <width>800</width>\n    <height>600</height>\n  </initialWindow>\n</application>\n";
}

Bytes Build(const std::vector<Entry>& entries, const Options& options) {
    Bytes out;
    Bytes directory;
    for (const Entry& entry : entries) {
        Bytes payload = entry.data;
        if (!entry.raw && entry.method == 8) payload = CodecTestData::ZlibRawDeflate(entry.data, 6, Z_DEFAULT_STRATEGY);
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, entry.data.data(), static_cast<uInt>(entry.data.size())));
        const std::uint32_t compressed = entry.compressedSize.value_or(static_cast<std::uint32_t>(payload.size()));
        const std::uint32_t uncompressed =
            entry.uncompressedSize.value_or(static_cast<std::uint32_t>(entry.raw ? payload.size() : entry.data.size()));
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());

        PutU32(out, 0x04034B50);
        PutU16(out, 20);
        PutU16(out, entry.flags);
        PutU16(out, entry.method);
        PutU16(out, 0);
        PutU16(out, 0);
        PutU32(out, crc);
        PutU32(out, compressed);
        PutU32(out, uncompressed);
        PutU16(out, static_cast<std::uint32_t>(entry.name.size()));
        PutU16(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), payload.begin(), payload.end());

        PutU32(directory, 0x02014B50);
        PutU16(directory, 20);
        PutU16(directory, 20);
        PutU16(directory, entry.flags);
        PutU16(directory, entry.method);
        PutU16(directory, 0);
        PutU16(directory, 0);
        PutU32(directory, crc);
        PutU32(directory, compressed);
        PutU32(directory, uncompressed);
        PutU16(directory, static_cast<std::uint32_t>(entry.name.size()));
        PutU16(directory, 0);
        PutU16(directory, 0);
        PutU16(directory, 0);
        PutU16(directory, 0);
        PutU32(directory, 0);
        PutU32(directory, entry.localHeaderOffset.value_or(offset));
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    const std::uint32_t count = options.entryCount.value_or(static_cast<std::uint16_t>(entries.size()));
    PutU32(out, 0x06054B50);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, count);
    PutU16(out, count);
    PutU32(out, static_cast<std::uint32_t>(directory.size()));
    PutU32(out, options.directoryOffset.value_or(directoryOffset));
    PutU16(out, static_cast<std::uint32_t>(options.comment.size()));
    out.insert(out.end(), options.comment.begin(), options.comment.end());
    return out;
}

}  // namespace Veltrane::ZipTestWriter
