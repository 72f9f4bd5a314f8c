#include "library/GameApp.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "base/JsonValue.h"
#include "parsing/LzmaDecoder.h"
#include "parsing/SwfBitReader.h"
#include "parsing/ZlibInflate.h"

namespace Veltrane::Library {

namespace GameAppDetail {

constexpr char Magic[16] = {'V', 'e', 'l', 't', 'r', 'a', 'n', 'e', '.', 'G', 'a', 'm', 'e', '.', 'v', '1'};
const char* const NotAMovieText = "The game is not a Flash movie (.swf).";
const char* const TooLargeText = "The game is too large to share (over 512 MB).";
const char* const OwnProgramText = "Veltrane could not read its own program file.";
const char* const DamagedText = "The game inside this app is damaged.";
const char* const UnreadableText = "The game inside this app could not be read.";
const char* const FormatName = "veltrane.game-app";
// The stage rectangle fits in the 17 bytes after the 8-byte header.
constexpr std::int32_t StageHeaderBytes = 17;

std::uint64_t ReadLittleEndian(const std::uint8_t* at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool EndsWithMagic(const std::uint8_t* bytes, std::size_t size) {
    return size >= 32 && std::memcmp(bytes + size - 16, Magic, 16) == 0;
}

std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool InStageRange(std::int32_t side) { return side >= 64 && side <= 4096; }

// Whole reads and writes at an offset, retried when interrupted.
bool ReadAt(int fd, std::uint8_t* into, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

class OpenFile {
public:
    explicit OpenFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// The number member as the reader takes it: truncated toward zero; 0 for a
// missing, non-numeric or non-finite value and one outside the 64-bit range.
std::int64_t TruncatedNumber(const JsonValue* value) {
    if (value == nullptr || value->GetKind() != JsonValue::Kind::Number || !std::isfinite(value->Number())) return 0;
    const double truncated = std::trunc(value->Number());
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) return 0;
    return static_cast<std::int64_t>(truncated);
}

std::string StringMember(const JsonValue* value) {
    return value != nullptr && value->GetKind() == JsonValue::Kind::String ? std::string(value->Text()) : std::string();
}

// The last member of that key, or null.
const JsonValue* LastMember(const JsonValue& object, const char* key) {
    if (object.GetKind() != JsonValue::Kind::Object) return nullptr;
    const JsonValue* found = nullptr;
    for (const JsonMember& member : object.Members()) {
        if (member.Key() == key) found = &member.Value();
    }
    return found;
}

bool IsValidSaveId(const std::string& saveId) {
    if (saveId.empty() || saveId.size() > 32) return false;
    for (char c : saveId) {
        if ((c < '0' || c > '9') && c != '-') return false;
    }
    return true;
}

std::string BuildManifest(const GameApp::Source& source, std::int32_t width, std::int32_t height) {
    std::string text = "{\n  \"format\": ";
    AppendJsonString(text, FormatName);
    text += ",\n  \"version\": 1,\n  \"title\": ";
    AppendJsonString(text, source.title.empty() ? std::string("Flash game") : source.title);
    text += ",\n  \"movieName\": ";
    AppendJsonString(text, GameApp::IsValidMovieName(source.movieName) ? source.movieName : std::string("game.swf"));
    text += ",\n  \"saveId\": ";
    AppendJsonString(text, std::to_string(Fnv1a64(source.movie)));
    text += ",\n  \"width\": " + std::to_string(width) + ",\n  \"height\": " + std::to_string(height);
    if (!source.flashVars.empty()) {
        text += ",\n  \"flashVars\": ";
        AppendJsonString(text, source.flashVars);
    }
    text += "\n}\n";
    return text;
}

// Checks the source, then replaces everything after the first `keep` bytes
// of out with movie, manifest and trailer. Nothing changes on failure.
bool AppendAfter(std::vector<std::uint8_t>& out, std::size_t keep, const GameApp::Source& source, std::string& error) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!ReadSwfStageSize(source.movie, width, height)) {
        error = NotAMovieText;
        return false;
    }
    if (source.movie.size() > GameApp::MaxMovieLength) {
        error = TooLargeText;
        return false;
    }
    if (!InStageRange(width) || !InStageRange(height)) {
        width = 800;
        height = 600;
    }
    const std::string manifest = BuildManifest(source, width, height);
    out.resize(keep);
    out.reserve(keep + source.movie.size() + manifest.size() + GameApp::TrailerLength);
    out.insert(out.end(), source.movie.begin(), source.movie.end());
    out.insert(out.end(), manifest.begin(), manifest.end());
    AppendLittleEndian(out, source.movie.size(), 8);
    AppendLittleEndian(out, manifest.size(), 4);
    AppendLittleEndian(out, 1, 4);
    out.insert(out.end(), Magic, Magic + 16);
    return true;
}

}  // namespace GameAppDetail

bool ReadSwfStageSize(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height) {
    using namespace GameAppDetail;
    const std::size_t size = bytes.size();
    if (size < 9 || bytes[1] != 'W' || bytes[2] != 'S' || bytes[3] == 0) return false;
    // The decoders take 32-bit lengths; the rectangle needs only the start.
    const std::int32_t available = static_cast<std::int32_t>(std::min<std::size_t>(size, INT32_MAX));
    std::vector<std::uint8_t> header;
    try {
        switch (bytes[0]) {
        case 'F':
            header.assign(bytes.begin() + 8,
                          bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(size, 25)));
            break;
        case 'C': {
            if (size < 11) return false;
            Parsing::InflateResult result = Parsing::InflateResult::Ok;
            header = Parsing::ZlibInflate::Inflate(bytes.data(), 10, available - 10, StageHeaderBytes, StageHeaderBytes,
                                                   result);
            if (result == Parsing::InflateResult::Corrupt) return false;
            break;
        }
        case 'Z': {
            if (size < 18) return false;
            const std::uint64_t stored = ReadLittleEndian(bytes.data() + 4, 4);
            if (stored < 9) return false;
            const std::int32_t want = static_cast<std::int32_t>(std::min<std::uint64_t>(stored - 8, StageHeaderBytes));
            header =
                Parsing::LzmaDecoder::Decode(bytes.data() + 12, 5, bytes.data(), available, 17, available - 17, want);
            break;
        }
        default: return false;
        }
    } catch (...) {
        // A decoder that gives up on the data: not a movie.
        return false;
    }
    if (header.empty()) return false;
    const int bits = header[0] >> 3;
    if (header.size() < static_cast<std::size_t>((4 * bits + 12) / 8)) return false;
    Parsing::SwfBitReader reader(header);
    const Types::TwipsRect stage = reader.ReadRect();
    width = static_cast<std::int32_t>((std::int64_t{stage.xMax} - stage.xMin) / 20);
    height = static_cast<std::int32_t>((std::int64_t{stage.yMax} - stage.yMin) / 20);
    return true;
}

void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

bool GameApp::IsValidMovieName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/:\\\0", 4)) == std::string::npos;
}

bool GameApp::AppendTo(std::vector<std::uint8_t>& out, const Source& source, std::string& error) {
    return GameAppDetail::AppendAfter(out, out.size(), source, error);
}

bool GameApp::WriteTo(const Source& source, std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    return AppendTo(out, source, error);
}

bool GameApp::ReadOwnProgram(std::vector<std::uint8_t>& program, const Source& source, std::string& error) {
    using namespace GameAppDetail;
    if (program.empty()) {
        error = OwnProgramText;
        return false;
    }
    std::size_t keep = program.size();
    if (EndsWithMagic(program.data(), program.size())) {
        const std::uint64_t size = program.size();
        const std::uint64_t movieLength = ReadLittleEndian(program.data() + size - 32, 8);
        const std::uint64_t manifestLength = ReadLittleEndian(program.data() + size - 24, 4);
        // Subtract only what is known to fit, so nothing wraps.
        if (size < movieLength || size - movieLength < manifestLength + 32) {
            error = OwnProgramText;
            return false;
        }
        keep = static_cast<std::size_t>(size - movieLength - manifestLength - 32);
    }
    return AppendAfter(program, keep, source, error);
}

std::optional<GameApp> GameApp::Read(const std::string& path) {
    using namespace GameAppDetail;
    OpenFile file(path);
    if (file.Fd() < 0) return std::nullopt;
    struct stat info {};
    if (fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 32) return std::nullopt;
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    std::uint8_t trailer[32];
    if (!ReadAt(file.Fd(), trailer, sizeof trailer, size - 32)) return std::nullopt;
    if (!EndsWithMagic(trailer, sizeof trailer)) return std::nullopt;

    const std::uint64_t movieLength = ReadLittleEndian(trailer, 8);
    const std::uint64_t manifestLength = ReadLittleEndian(trailer + 8, 4);
    const std::uint64_t version = ReadLittleEndian(trailer + 12, 4);
    // Both lengths are bounded before they are added.
    if (manifestLength < 1 || manifestLength > MaxManifestLength || movieLength < 8 || movieLength > MaxMovieLength ||
        version != 1 || size < movieLength + manifestLength + 32) {
        throw std::runtime_error(DamagedText);
    }

    std::string text(static_cast<std::size_t>(manifestLength), '\0');
    if (!ReadAt(file.Fd(), reinterpret_cast<std::uint8_t*>(text.data()), text.size(), size - 32 - manifestLength)) {
        throw std::runtime_error(UnreadableText);
    }
    JsonValue root;
    try {
        root = JsonValue::Parse(text);
    } catch (const std::exception&) {
        throw std::runtime_error(DamagedText);
    }

    GameApp game;
    game.manifest.title = StringMember(LastMember(root, "title"));
    game.manifest.movieName = StringMember(LastMember(root, "movieName"));
    game.manifest.saveId = StringMember(LastMember(root, "saveId"));
    game.manifest.flashVars = StringMember(LastMember(root, "flashVars"));
    const std::int64_t width = TruncatedNumber(LastMember(root, "width"));
    const std::int64_t height = TruncatedNumber(LastMember(root, "height"));

    const JsonValue* format = LastMember(root, "format");
    const JsonValue* formatVersion = LastMember(root, "version");
    const bool formatOk = format != nullptr && format->GetKind() == JsonValue::Kind::String &&
                          format->Text() == FormatName && formatVersion != nullptr &&
                          formatVersion->GetKind() == JsonValue::Kind::Number && TruncatedNumber(formatVersion) == 1;
    if (!formatOk || !IsValidMovieName(game.manifest.movieName) ||
        game.manifest.title.find('\0') != std::string::npos || !IsValidSaveId(game.manifest.saveId) || width < 64 ||
        width > 4096 || height < 64 || height > 4096) {
        throw std::runtime_error(DamagedText);
    }
    game.width = static_cast<std::int32_t>(width);
    game.height = static_cast<std::int32_t>(height);
    game.movieOffset = size - 32 - manifestLength - movieLength;
    game.movieLength = movieLength;
    return game;
}

bool GameApp::ReadMovie(const std::string& path, const GameApp& game, std::vector<std::uint8_t>& out) {
    GameAppDetail::OpenFile file(path);
    if (file.Fd() < 0) return false;
    if (game.movieLength < 1 || game.movieLength > MaxMovieLength) return false;
    if (game.movieOffset > static_cast<std::uint64_t>(INT64_MAX) - game.movieLength) return false;
    out.resize(static_cast<std::size_t>(game.movieLength));
    return GameAppDetail::ReadAt(file.Fd(), out.data(), out.size(), game.movieOffset);
}

}  // namespace Veltrane::Library
