#include "parsing/air/AirDescriptor.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

#include "os/StorageFiles.h"
#include "parsing/air/AirPackage.h"

namespace Veltrane::Parsing {

namespace AirDescriptorDetail {

using ElementMap = std::map<std::string, std::string>;

bool IsTrimByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '/'; }

std::string_view Trim(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && IsTrimByte(text[start])) ++start;
    while (end > start && IsTrimByte(text[end - 1])) --end;
    return text.substr(start, end - start);
}

void AppendUtf8(std::string& out, std::uint32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// Decodes the five named entities and numeric references of one text piece.
void AppendDecoded(std::string& out, std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size()) {
        const char c = piece[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        // The ";" must lie at most 10 bytes after the "&".
        const std::size_t window = std::min<std::size_t>(piece.size() - i - 1, 10);
        const std::size_t semicolon = piece.substr(i + 1, window).find(';');
        if (semicolon == std::string_view::npos) {
            out += '&';
            ++i;
            continue;
        }
        const std::string_view name = piece.substr(i + 1, semicolon);
        const char* replacement = nullptr;
        if (name == "lt")
            replacement = "<";
        else if (name == "gt")
            replacement = ">";
        else if (name == "amp")
            replacement = "&";
        else if (name == "quot")
            replacement = "\"";
        else if (name == "apos")
            replacement = "'";
        if (replacement != nullptr) {
            out += replacement;
        } else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits(name.substr(hex ? 2 : 1));
            const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
            AppendUtf8(out, static_cast<std::uint32_t>(value));
        } else {
            out += '&';
            ++i;
            continue;
        }
        i += 1 + semicolon + 1;
    }
}

// Walks the markup and records (element path, own trimmed text) pairs.
class ElementReader {
public:
    explicit ElementReader(std::string_view text) : text_(text) {}

    ElementMap Read() {
        std::size_t pos = 0;
        const std::size_t n = text_.size();
        while (pos < n) {
            if (text_[pos] != '<') {
                std::size_t next = text_.find('<', pos);
                if (next == std::string_view::npos) next = n;
                if (HasOpenElement()) AppendDecoded(texts_.back(), text_.substr(pos, next - pos));
                pos = next;
                continue;
            }
            const std::string_view rest = text_.substr(pos);
            if (rest.starts_with("<!--")) {
                const std::size_t end = text_.find("-->", pos + 4);
                if (end == std::string_view::npos) break;
                pos = end + 3;
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = text_.find("]]>", pos + 9);
                const std::size_t stop = end == std::string_view::npos ? n : end;
                if (HasOpenElement()) texts_.back().append(text_.substr(pos + 9, stop - (pos + 9)));
                if (end == std::string_view::npos) break;
                pos = end + 3;
                continue;
            }
            if (rest.starts_with("<?") || rest.starts_with("<!")) {
                const std::size_t end = text_.find('>', pos + 2);
                if (end == std::string_view::npos) break;
                pos = end + 1;
                continue;
            }
            const std::size_t close = FindTagEnd(pos + 1);
            if (close == std::string_view::npos) break;
            Tag(text_.substr(pos + 1, close - pos - 1));
            pos = close + 1;
        }
        return std::move(elements_);
    }

private:
    bool HasOpenElement() const { return !names_.empty() && skippedDepth_ == 0; }

    std::size_t FindTagEnd(std::size_t from) const {
        char quote = 0;
        for (std::size_t i = from; i < text_.size(); ++i) {
            const char c = text_[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            }
        }
        return std::string_view::npos;
    }

    void Tag(std::string_view inner) {
        if (!inner.empty() && inner[0] == '/') {
            if (skippedDepth_ > 0) {
                --skippedDepth_;
                return;
            }
            if (names_.empty()) return;
            Record(Trim(texts_.back()));
            names_.pop_back();
            texts_.pop_back();
            return;
        }
        const bool selfClosing = !inner.empty() && inner.back() == '/';
        // Elements nested deeper than the limit are skipped with all they hold.
        if (skippedDepth_ > 0 || names_.size() >= static_cast<std::size_t>(AirDescriptor::MaxDepth)) {
            if (!selfClosing) ++skippedDepth_;
            return;
        }
        std::size_t nameEnd = 0;
        while (nameEnd < inner.size() && !IsNameEnd(inner[nameEnd])) ++nameEnd;
        std::string_view name = inner.substr(0, nameEnd);
        const std::size_t colon = name.find(':');
        if (colon != std::string_view::npos) name = name.substr(colon + 1);
        names_.emplace_back(name);
        if (selfClosing) {
            Record({});
            names_.pop_back();
        } else {
            texts_.emplace_back();
        }
    }

    void Record(std::string_view value) {
        std::string path;
        for (const std::string& name : names_) {
            if (!path.empty()) path += '/';
            if (path.size() + name.size() > AirDescriptor::MaxPathLength) return;
            path += name;
        }
        if (elements_.find(path) != elements_.end()) return;
        if (recordedPathBytes_ + path.size() > AirDescriptor::MaxRecordedPathBytes) return;
        recordedPathBytes_ += path.size();
        elements_.emplace(std::move(path), std::string(value));
    }

    std::string_view text_;
    ElementMap elements_;
    std::vector<std::string> names_;
    std::vector<std::string> texts_;
    std::size_t skippedDepth_ = 0;
    std::size_t recordedPathBytes_ = 0;
};

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::int32_t ToInt32(const std::string& text) {
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

std::string CleanSlashes(std::string_view text) {
    std::string path = AirPackage::DecodePercentEscapes(text);
    for (char& c : path)
        if (c == '\\') c = '/';
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace AirDescriptorDetail

bool AirDescriptor::Parse(std::string_view text, AirDescriptor& descriptor) {
    using namespace AirDescriptorDetail;
    descriptor = AirDescriptor{};
    const ElementMap elements = ElementReader(text).Read();
    auto get = [&elements](const char* path) -> std::string {
        const auto found = elements.find(path);
        return found == elements.end() ? std::string() : found->second;
    };

    descriptor.Id = get("application/id");
    descriptor.FileName = get("application/filename");
    descriptor.Name = get("application/name");
    if (descriptor.Name.empty()) descriptor.Name = get("application/name/text");
    if (descriptor.Name.empty()) descriptor.Name = descriptor.FileName;
    descriptor.Version = get("application/versionLabel");
    if (descriptor.Version.empty()) descriptor.Version = get("application/versionNumber");
    if (descriptor.Version.empty()) descriptor.Version = get("application/version");

    descriptor.Width = ToInt32(get("application/initialWindow/width"));
    descriptor.Height = ToInt32(get("application/initialWindow/height"));
    descriptor.AspectRatio = Lowered(get("application/initialWindow/aspectRatio"));
    descriptor.RenderMode = Lowered(get("application/initialWindow/renderMode"));
    descriptor.FullScreen = Lowered(get("application/initialWindow/fullScreen")) == "true";

    static constexpr std::string_view iconPrefix = "application/icon/image";
    std::int32_t bestSize = 0;
    for (const auto& [key, value] : elements) {
        if (key.size() < iconPrefix.size() || !key.starts_with(iconPrefix) || value.empty()) continue;
        const std::int32_t size = ToInt32(key.substr(iconPrefix.size()));
        if (size <= bestSize) continue;
        std::string path = CleanSlashes(value);
        if (!AirPackage::IsSafeRelativePath(path)) continue;
        descriptor.Icon = std::move(path);
        bestSize = size;
    }

    std::string content = CleanSlashes(get("application/initialWindow/content"));
    std::size_t start = 0;
    while (content.compare(start, 2, "./") == 0) start += 2;
    while (start < content.size() && content[start] == '/') ++start;
    content.erase(0, start);
    if (AirPackage::IsSafeRelativePath(content)) descriptor.Content = std::move(content);
    return !descriptor.Content.empty();
}

bool AirDescriptor::ReadFromFolder(const std::string& folder, AirDescriptor& descriptor, std::string* text) {
    if (folder.empty()) return false;
    std::vector<std::uint8_t> bytes;
    if (!Storage::TryReadAllBytes(AirPackage::JoinPath(folder, "META-INF/AIR/application.xml"), bytes, MaxFileSize))
        return false;
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (view.size() > 2 && view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    if (!Parse(view, descriptor)) return false;
    if (text != nullptr) text->assign(view);
    return true;
}

}  // namespace Veltrane::Parsing
