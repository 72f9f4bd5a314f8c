// Movies found on disk, outside the sources: every *.swf below the folder named
// by VELTRANE_REAL_SWF_DIR (scripts/check-real-swfs.sh fills one) must read
// without an error or a report in its own form and repacked as zlib and LZMA
// at SWF version 27, with every shape and sprite decoded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfSpriteCharacter.h"
#include "tags/SwfTimeline.h"
#include "tests/support/CodecTestData.h"
#include "tests/parsing/ParserTestSupport.h"

namespace Veltrane::RealSwfFilesTests {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadRealFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The uncompressed body (everything after the 8-byte header) of a parsed movie.
Bytes BodyOf(const Tags::SwfMovie& movie) { return Bytes(movie.Body->begin(), movie.Body->end()); }

Bytes RepackZlib(const Bytes& body, std::uint8_t version) {
    // A zlib stream: header, raw DEFLATE, Adler-32 (not checked by the reader but written properly).
    Bytes out{'C', 'W', 'S', version, 0, 0, 0, 0, 0x78, 0x9C};
    PutU32(out, 4, static_cast<std::uint32_t>(body.size() + 8));
    const Bytes raw = CodecTestData::ZlibRawDeflate(body, 6, 0);
    out.insert(out.end(), raw.begin(), raw.end());
    const auto adler = static_cast<std::uint32_t>(adler32(1, body.data(), static_cast<uInt>(body.size())));
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(adler >> (8 * i)));
    return out;
}

Bytes RepackLzma(const Bytes& body, std::uint8_t version) {
    // ZWS: header, compressed length, the 5 property bytes, then the stream
    // without the .lzma header's 8-byte size.
    const Bytes alone = CodecTestData::LiblzmaAloneEncode(body, 6);
    Bytes out{'Z', 'W', 'S', version, 0, 0, 0, 0, 0, 0, 0, 0};
    PutU32(out, 4, static_cast<std::uint32_t>(body.size() + 8));
    PutU32(out, 8, static_cast<std::uint32_t>(alone.size() - 13));
    out.insert(out.end(), alone.begin(), alone.begin() + 5);
    out.insert(out.end(), alone.begin() + 13, alone.end());
    return out;
}

// Reads one form and decodes everything lazy; returns the body read.
Bytes ExpectReadsCleanly(const Bytes& file, const std::string& label) {
    ParserTesting::ParsedMovie parsed;
    try {
        parsed = ParserTesting::ParseMovieBytes(file);
    } catch (const std::exception& error) {
        ADD_FAILURE() << label << ": " << error.what();
        return {};
    }
    Tags::SwfMovie& movie = *parsed.movie;
    EXPECT_EQ(static_cast<std::int32_t>(movie.MainTimeline->Frames.size()), movie.Header->FrameCount) << label;
    for (auto& [id, character] : movie.Characters) {
        if (auto* shape = dynamic_cast<Tags::SwfShapeCharacter*>(character.get())) {
            EXPECT_NE(shape->GetShapeData(), nullptr) << label << ": shape " << id;
        } else if (auto* sprite = dynamic_cast<Tags::SwfSpriteCharacter*>(character.get())) {
            EXPECT_NE(sprite->EnsureParsed(), nullptr) << label << ": sprite " << id;
        }
    }
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << label << "\n" << ParserTesting::SinkLines(parsed);
    EXPECT_EQ(movie.SkippedTagCounts.Count(), 0) << label << "\n" << ParserTesting::SinkLines(parsed);
    return BodyOf(movie);
}

TEST(RealSwfFiles, ReadInEveryForm) {
    const char* folder = std::getenv("VELTRANE_REAL_SWF_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "VELTRANE_REAL_SWF_DIR is not set";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".swf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no .swf below " << folder;
    for (const fs::path& path : files) {
        const Bytes file = ReadRealFile(path);
        const std::string label = path.string();
        const Bytes body = ExpectReadsCleanly(file, label);
        if (body.empty()) continue;
        // The same body at the newest version, in both compressed forms.
        EXPECT_EQ(ExpectReadsCleanly(RepackZlib(body, 27), label + " (zlib, version 27)"), body);
        EXPECT_EQ(ExpectReadsCleanly(RepackLzma(body, 27), label + " (LZMA, version 27)"), body);
        std::printf("read %s: version %u, %zu body bytes\n", label.c_str(), static_cast<unsigned>(file[3]),
                    body.size());
    }
}

}  // namespace Veltrane::RealSwfFilesTests
