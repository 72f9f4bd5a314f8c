#include "net/Uri.h"

#include "base/Char.h"
#include "base/Exception.h"
#include "base/TextEncoding.h"

namespace Veltrane {

namespace {

constexpr const char* kRelativeMessage = "This operation is not supported for a relative URI.";

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}
bool IsUnreserved(char16_t c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

std::u16string ToLowerAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return out;
}

bool IgnoredAtEdge(char16_t c) { return c < 0x20 || Char::IsWhiteSpace(c); }

std::u16string_view TrimForParse(std::u16string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && IgnoredAtEdge(text[start])) ++start;
    while (end > start && IgnoredAtEdge(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// Reads the code point at |i| (pairing surrogates; lone ones become U+FFFD) and advances.
std::uint32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
    const char16_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        const char16_t low = text[i++];
        return 0x10000u + ((static_cast<std::uint32_t>(c) - 0xD800u) << 10) + (low - 0xDC00u);
    }
    if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
    return c;
}

std::u16string Decimal(std::int32_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

void Uri::AppendPercentEncoded(std::u16string& out, std::uint32_t codePoint) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string bytes;
    TextEncoding::AppendUtf8CodePoint(bytes, codePoint);
    for (unsigned char b : bytes) {
        out.push_back(u'%');
        out.push_back(static_cast<char16_t>(kHex[b >> 4]));
        out.push_back(static_cast<char16_t>(kHex[b & 15]));
    }
}

std::u16string Uri::CanonicalizeComponent(std::u16string_view text, bool backslashToSlash) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'%') {
            if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
                const char16_t decoded = static_cast<char16_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                if (IsUnreserved(decoded))
                    out.push_back(decoded);
                else
                    out.append(text.substr(i, 3));
                i += 3;
            } else {
                out.append(u"%25");
                ++i;
            }
            continue;
        }
        if (c == u'\\' && backslashToSlash) {
            out.push_back(u'/');
            ++i;
            continue;
        }
        const bool keep = c == u'!' || (c >= u'#' && c <= u';') || c == u'=' || (c >= u'?' && c <= u'[') || c == u']' ||
                          c == u'_' || (c >= u'a' && c <= u'z') || c == u'~';
        if (keep) {
            out.push_back(c);
            ++i;
            continue;
        }
        AppendPercentEncoded(out, NextCodePoint(text, i));
    }
    return out;
}

std::u16string Uri::RemoveDotSegments(std::u16string_view path) {
    std::u16string input(path);
    std::u16string output;
    auto dropLastSegment = [&output]() {
        const std::size_t slash = output.rfind(u'/');
        output.erase(slash == std::u16string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with(u"../")) {
            input.erase(0, 3);
        } else if (input.starts_with(u"./")) {
            input.erase(0, 2);
        } else if (input.starts_with(u"/./")) {
            input.erase(0, 2);
        } else if (input == u"/.") {
            input = u"/";
        } else if (input.starts_with(u"/../")) {
            input.erase(0, 3);
            dropLastSegment();
        } else if (input == u"/..") {
            input = u"/";
            dropLastSegment();
        } else if (input == u"." || input == u"..") {
            input.clear();
        } else {
            std::size_t end = input.find(u'/', input[0] == u'/' ? 1 : 0);
            if (end == std::u16string::npos) end = input.size();
            output.append(input, 0, end);
            input.erase(0, end);
        }
    }
    return output;
}

std::int32_t Uri::DefaultPort(std::u16string_view s) noexcept {
    if (s == u"http" || s == u"ws") return 80;
    if (s == u"https" || s == u"wss") return 443;
    if (s == u"ftp") return 21;
    if (s == u"gopher") return 70;
    if (s == u"nntp") return 119;
    if (s == u"ldap") return 389;
    if (s == u"net.tcp") return 808;
    return -1;
}

bool Uri::IsSpecialScheme(std::u16string_view s) noexcept {
    return s == u"http" || s == u"https" || s == u"ws" || s == u"wss" || s == u"ftp";
}

bool Uri::IsHierarchicalScheme(std::u16string_view s) noexcept {
    return IsSpecialScheme(s) || s == u"gopher" || s == u"nntp" || s == u"ldap" || s == u"net.tcp" || s == u"file" ||
           s == u"news" || s == u"net.pipe";
}

bool Uri::IsIPv6Address(std::u16string_view text) noexcept {
    if (text.empty()) return false;
    int groups = 0;
    bool compressed = false;
    std::size_t i = 0;
    if (text.starts_with(u"::")) {
        compressed = true;
        i = 2;
        if (i == text.size()) return true;
    } else if (text[0] == u':') {
        return false;
    }
    while (i < text.size()) {
        // A dotted quad may end the address.
        std::size_t j = i;
        while (j < text.size() && text[j] != u':') ++j;
        const std::u16string_view group = text.substr(i, j - i);
        if (group.find(u'.') != std::u16string_view::npos) {
            if (j != text.size()) return false;
            int parts = 0;
            std::size_t k = 0;
            while (k <= group.size()) {
                std::size_t e = group.find(u'.', k);
                if (e == std::u16string_view::npos) e = group.size();
                const std::u16string_view part = group.substr(k, e - k);
                if (part.empty() || part.size() > 3) return false;
                int value = 0;
                for (char16_t c : part) {
                    if (!IsAsciiDigit(c)) return false;
                    value = value * 10 + (c - u'0');
                }
                if (value > 255) return false;
                ++parts;
                k = e + 1;
            }
            if (parts != 4) return false;
            groups += 2;
            i = j;
            break;
        }
        if (group.empty() || group.size() > 4) return false;
        for (char16_t c : group) {
            if (HexValue(c) < 0) return false;
        }
        ++groups;
        i = j;
        if (i == text.size()) break;
        // At a ':'.
        if (i + 1 < text.size() && text[i + 1] == u':') {
            if (compressed) return false;
            compressed = true;
            i += 2;
            if (i == text.size()) break;
            if (text[i] == u':') return false;
        } else {
            ++i;
            if (i == text.size()) return false;
        }
    }
    return compressed ? groups <= 7 : groups == 8;
}

bool Uri::ParseAuthority(std::u16string_view text, bool special, bool file, Uri& result, std::size_t& end) {
    end = 0;
    while (end < text.size()) {
        const char16_t c = text[end];
        if (c == u'/' || c == u'?' || c == u'#' || (c == u'\\' && (special || file))) break;
        ++end;
    }
    std::u16string_view authority = text.substr(0, end);
    result.hasAuthority = true;
    const std::size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) {
        result.userInfo = CanonicalizeComponent(authority.substr(0, at), false);
        authority = authority.substr(at + 1);
    }
    std::u16string_view hostText;
    std::u16string_view portText;
    if (!authority.empty() && authority[0] == u'[') {
        const std::size_t close = authority.find(u']');
        if (close == std::u16string_view::npos || !IsIPv6Address(authority.substr(1, close - 1))) return false;
        hostText = authority.substr(0, close + 1);
        const std::u16string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != u':') return false;
            portText = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.rfind(u':');
        if (colon != std::u16string_view::npos) {
            hostText = authority.substr(0, colon);
            portText = authority.substr(colon + 1);
        } else {
            hostText = authority;
        }
    }
    if (!portText.empty()) {
        std::int64_t value = 0;
        for (char16_t c : portText) {
            if (!IsAsciiDigit(c)) return false;
            value = value * 10 + (c - u'0');
            if (value > 65535) return false;
        }
        result.port = static_cast<std::int32_t>(value);
        result.portSpecified = true;
    }
    for (char16_t c : hostText) {
        if (c <= 0x20 || c == u'"' || c == u'%' || c == u'<' || c == u'>' || c == u'\\' || c == u'^' || c == u'`' ||
            c == u'{' || c == u'|' || c == u'}')
            return false;
    }
    result.host = ToLowerAscii(hostText);
    if (special && result.host.empty()) return false;
    if (file && !result.host.empty()) result.isUnc = true;
    return true;
}

void Uri::ParseRest(std::u16string_view rest, Uri& result) {
    if (!result.portSpecified && !result.hasMailHost) result.port = DefaultPort(result.scheme);
    const std::size_t hash = rest.find(u'#');
    if (hash != std::u16string_view::npos) {
        result.fragment = u"#" + CanonicalizeComponent(rest.substr(hash + 1), false);
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find(u'?');
    if (question != std::u16string_view::npos) {
        result.query = u"?" + CanonicalizeComponent(rest.substr(question + 1), false);
        rest = rest.substr(0, question);
    }
    const bool flag = IsSpecialScheme(result.scheme) || result.scheme == u"file";
    result.path = CanonicalizeComponent(rest, flag);
    if (result.hasAuthority || IsHierarchicalScheme(result.scheme)) result.path = RemoveDotSegments(result.path);
    if (result.hasAuthority && (result.path.empty() || result.path[0] != u'/'))
        result.path.insert(result.path.begin(), u'/');
    result.isAbsolute = true;
}

bool Uri::TryParseImplicitFile(std::u16string_view text, Uri& result) {
    Uri uri;
    std::u16string_view pathText;
    if (!text.empty() && text[0] == u'/') {
        pathText = text;
        uri.path = std::u16string(text);
    } else if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == u':' &&
               (text.size() == 2 || IsSeparator(text[2]))) {
        pathText = text;
    } else if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') {
        std::size_t end = 2;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end == 2) return false;
        const std::u16string_view hostText = text.substr(2, end - 2);
        for (char16_t c : hostText) {
            if (c <= 0x20 || c == u'"' || c == u'%' || c == u'<' || c == u'>' || c == u'^' || c == u'`' || c == u'{' ||
                c == u'|' || c == u'}')
                return false;
        }
        uri.host = ToLowerAscii(hostText);
        uri.isUnc = true;
        pathText = end < text.size() ? text.substr(end) : std::u16string_view(u"/");
    } else {
        return false;
    }
    std::u16string path = CanonicalizeComponent(pathText, true);
    if (!(text[0] == u'/' || text[0] == u'\\')) path.insert(path.begin(), u'/');
    std::u16string escaped;
    escaped.reserve(path.size());
    for (char16_t c : path) {
        if (c == u'#')
            escaped.append(u"%23");
        else if (c == u'?')
            escaped.append(u"%3F");
        else
            escaped.push_back(c);
    }
    uri.path = RemoveDotSegments(escaped);
    if (uri.path.empty()) uri.path = u"/";
    uri.scheme = u"file";
    uri.hasAuthority = true;
    uri.port = -1;
    uri.isAbsolute = true;
    result = std::move(uri);
    return true;
}

bool Uri::TryParseAbsolute(std::u16string_view text, Uri& result) {
    if (TryParseImplicitFile(text, result)) return true;
    if (text.empty()) return false;
    const std::size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos || colon < 2 || !IsAsciiLetter(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char16_t c = text[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') return false;
    }
    Uri uri;
    uri.scheme = ToLowerAscii(text.substr(0, colon));
    const std::u16string_view r = text.substr(colon + 1);
    std::u16string_view rest = r;
    if (uri.scheme == u"file") {
        std::size_t end = 0;
        if (r.size() < 2) {
            if (!ParseAuthority(r, false, true, uri, end)) return false;
            rest = r.substr(end);
        } else if (IsSeparator(r[0]) && IsSeparator(r[1])) {
            if (r.size() == 2) {
                uri.hasAuthority = true;
                rest = std::u16string_view();
            } else if (!IsSeparator(r[2])) {
                if (!ParseAuthority(r.substr(2), false, true, uri, end)) return false;
                rest = r.substr(2 + end);
            } else if (r.size() >= 5 && IsSeparator(r[3])) {
                const std::u16string unc = u"\\\\" + std::u16string(r.substr(4));
                return TryParseImplicitFile(unc, result);
            } else {
                if (!ParseAuthority(r.substr(2), false, true, uri, end)) return false;
                rest = r.substr(2 + end);
            }
        } else {
            if (!ParseAuthority(r, false, true, uri, end)) return false;
            rest = r.substr(end);
        }
    } else if (IsSpecialScheme(uri.scheme)) {
        if (r.size() < 2 || !IsSeparator(r[0]) || !IsSeparator(r[1])) return false;
        std::size_t start = 0;
        while (start < r.size() && IsSeparator(r[start])) ++start;
        std::size_t end = 0;
        if (!ParseAuthority(r.substr(start), true, false, uri, end)) return false;
        rest = r.substr(start + end);
    } else if (uri.scheme == u"mailto") {
        std::size_t end = 0;
        while (end < r.size() && r[end] != u'?' && r[end] != u'#') ++end;
        const std::u16string_view address = r.substr(0, end);
        const std::size_t at = address.rfind(u'@');
        if (at != std::u16string_view::npos) {
            uri.userInfo = CanonicalizeComponent(address.substr(0, at), false);
            uri.host = ToLowerAscii(address.substr(at + 1));
        } else {
            uri.host = ToLowerAscii(address);
        }
        uri.hasMailHost = true;
        uri.port = 25;
        rest = r.substr(end);
    } else if (r.starts_with(u"//")) {
        std::size_t end = 0;
        if (!ParseAuthority(r.substr(2), false, false, uri, end)) return false;
        rest = r.substr(2 + end);
    }
    ParseRest(rest, uri);
    result = std::move(uri);
    return true;
}

bool Uri::TryCreate(std::u16string_view text, UriKind kind, Uri& result) {
    const std::u16string_view trimmed = TrimForParse(text);
    if (kind != UriKind::Relative) {
        Uri parsed;
        if (TryParseAbsolute(trimmed, parsed)) {
            parsed.originalString = std::u16string(text);
            result = std::move(parsed);
            return true;
        }
        if (kind == UriKind::Absolute) return false;
    }
    Uri relative;
    relative.originalString = std::u16string(text);
    result = std::move(relative);
    return true;
}

bool Uri::TryCombine(const Uri& base, std::u16string_view reference, Uri& result) {
    if (!base.isAbsolute) return false;
    const std::u16string_view trimmed = TrimForParse(reference);
    {
        Uri parsed;
        if (TryParseAbsolute(trimmed, parsed)) {
            parsed.originalString = std::u16string(reference);
            result = std::move(parsed);
            return true;
        }
    }
    Uri uri = base;
    uri.originalString.clear();
    const bool flag = IsSpecialScheme(base.scheme) || base.scheme == u"file";
    std::u16string ref(trimmed);
    if (flag) {
        for (char16_t& c : ref) {
            if (c == u'\\') c = u'/';
        }
    }
    std::u16string_view part = ref;
    std::u16string newFragment;
    std::u16string newQuery;
    bool hasQuery = false;
    const std::size_t hash = part.find(u'#');
    if (hash != std::u16string_view::npos) {
        newFragment = u"#" + CanonicalizeComponent(part.substr(hash + 1), false);
        part = part.substr(0, hash);
    }
    const std::size_t question = part.find(u'?');
    if (question != std::u16string_view::npos) {
        hasQuery = true;
        newQuery = u"?" + CanonicalizeComponent(part.substr(question + 1), false);
        part = part.substr(0, question);
    }
    if (part.size() >= 2 && part.starts_with(u"//")) {
        Uri parsed;
        if (!TryParseAbsolute(base.scheme + u":" + ref, parsed)) return false;
        parsed.originalString = std::u16string(reference);
        result = std::move(parsed);
        return true;
    }
    if (!part.empty()) {
        const std::u16string canonical = CanonicalizeComponent(part, flag);
        if (!canonical.empty() && canonical[0] == u'/') {
            uri.path = RemoveDotSegments(canonical);
        } else {
            std::u16string merged;
            if (base.hasAuthority && base.path.empty()) {
                merged = u"/" + canonical;
            } else {
                const std::size_t slash = base.path.rfind(u'/');
                merged =
                    (slash == std::u16string::npos ? std::u16string() : base.path.substr(0, slash + 1)) + canonical;
            }
            uri.path = RemoveDotSegments(merged);
        }
        if (uri.hasAuthority && (uri.path.empty() || uri.path[0] != u'/')) uri.path.insert(uri.path.begin(), u'/');
        uri.query = newQuery;
    } else if (hasQuery) {
        uri.query = newQuery;
    }
    uri.fragment = newFragment;
    uri.originalString = std::u16string(reference);
    result = std::move(uri);
    return true;
}

void Uri::EnsureAbsolute() const {
    if (!isAbsolute) throw InvalidOperationException(kRelativeMessage);
}

std::u16string Uri::PortSuffix() const {
    if (portSpecified && port != DefaultPort(scheme)) return u":" + Decimal(port);
    return std::u16string();
}

const std::u16string& Uri::Scheme() const {
    EnsureAbsolute();
    return scheme;
}

const std::u16string& Uri::Host() const {
    EnsureAbsolute();
    return host;
}

std::int32_t Uri::Port() const {
    EnsureAbsolute();
    return port;
}

std::u16string Uri::Authority() const {
    EnsureAbsolute();
    if (hasAuthority || hasMailHost) return host + PortSuffix();
    return std::u16string();
}

std::u16string Uri::AbsolutePath() const {
    EnsureAbsolute();
    if (scheme == u"file" && !isUnc && host.empty() && path.size() > 2 && path[0] == u'/' && IsAsciiLetter(path[1]) &&
        path[2] == u':')
        return path.substr(1);
    return path;
}

const std::u16string& Uri::Query() const {
    EnsureAbsolute();
    return query;
}

const std::u16string& Uri::Fragment() const {
    EnsureAbsolute();
    return fragment;
}

std::u16string Uri::AbsoluteUri() const {
    EnsureAbsolute();
    std::u16string out = scheme + u":";
    if (hasAuthority) {
        out += u"//";
        if (!userInfo.empty()) out += userInfo + u"@";
        out += host + PortSuffix();
    } else if (hasMailHost) {
        if (!userInfo.empty()) out += userInfo + u"@";
        out += host;
    }
    return out + path + query + fragment;
}

bool Uri::IsFile() const {
    EnsureAbsolute();
    return scheme == u"file";
}

bool Uri::IsUnc() const {
    EnsureAbsolute();
    return scheme == u"file" && isUnc;
}

std::u16string Uri::LocalPath() const {
    EnsureAbsolute();
    std::u16string u = UnescapeDataString(path);
    if (scheme != u"file") return u;
    if (isUnc) return u"\\\\" + host + u;
    if (u.size() > 2 && u[0] == u'/' && IsAsciiLetter(u[1]) && u[2] == u':') {
        u.erase(0, 1);
        for (char16_t& c : u) {
            if (c == u'/') c = u'\\';
        }
    }
    return u;
}

std::u16string Uri::GetLeftPart(UriPartial part) const {
    EnsureAbsolute();
    if (part == UriPartial::Scheme) return scheme + (hasAuthority ? u"://" : u":");
    std::u16string out = scheme + u":";
    if (hasAuthority) {
        out += u"//";
        if (!userInfo.empty()) out += userInfo + u"@";
        out += host + PortSuffix();
    }
    if (part == UriPartial::Authority) return out;
    out += path;
    if (part == UriPartial::Path) return out;
    return out + query;
}

std::u16string Uri::EscapeDataString(std::u16string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsUnreserved(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        AppendPercentEncoded(out, NextCodePoint(text, i));
    }
    return out;
}

std::u16string Uri::UnescapeDataString(std::u16string_view text) {
    std::u16string out;
    std::size_t i = 0;
    auto escapeAt = [&text](std::size_t at) {
        return at + 2 < text.size() && text[at] == u'%' && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0;
    };
    while (i < text.size()) {
        if (!escapeAt(i)) {
            out.push_back(text[i++]);
            continue;
        }
        std::string bytes;
        const std::size_t runStart = i;
        while (escapeAt(i)) {
            bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 3;
        }
        // Decode the run; bytes that start no well-formed sequence keep their escape.
        std::size_t k = 0;
        while (k < bytes.size()) {
            const auto b0 = static_cast<unsigned char>(bytes[k]);
            int length = 0;
            std::uint32_t minimum = 0;
            std::uint32_t cp = 0;
            if (b0 < 0x80) {
                length = 1;
                cp = b0;
            } else if (b0 >= 0xC0 && b0 < 0xE0) {
                length = 2;
                cp = b0 & 0x1F;
                minimum = 0x80;
            } else if (b0 >= 0xE0 && b0 < 0xF0) {
                length = 3;
                cp = b0 & 0x0F;
                minimum = 0x800;
            } else if (b0 >= 0xF0 && b0 < 0xF8) {
                length = 4;
                cp = b0 & 0x07;
                minimum = 0x10000;
            }
            bool ok = length > 0 && k + static_cast<std::size_t>(length) <= bytes.size();
            for (int n = 1; ok && n < length; ++n) {
                const auto b = static_cast<unsigned char>(bytes[k + static_cast<std::size_t>(n)]);
                if ((b & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (b & 0x3F);
            }
            if (ok && length > 1 && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
            if (ok) {
                TextEncoding::AppendUtf16CodePoint(out, cp);
                k += static_cast<std::size_t>(length);
            } else {
                out.append(text.substr(runStart + k * 3, 3));
                ++k;
            }
        }
    }
    return out;
}

UriBuilder::UriBuilder(const Uri& uri) {
    Scheme = uri.Scheme();
    Host = uri.Host();
    Port = uri.Port();
    Path = uri.AbsolutePath();
    Query = uri.Query();
    Fragment = uri.fragment;
    const std::size_t colon = uri.userInfo.find(u':');
    UserName = uri.userInfo.substr(0, colon);
    if (colon != std::u16string::npos) Password = uri.userInfo.substr(colon + 1);
}

std::u16string UriBuilder::ToString() const {
    std::u16string out = Scheme + u"://";
    if (!UserName.empty()) {
        out += UserName;
        if (!Password.empty()) out += u":" + Password;
        out += u"@";
    }
    out += Host;
    if (Port != -1) out += u":" + Decimal(Port);
    if (Path.empty() || Path[0] != u'/') out += u"/";
    out += Path;
    if (!Query.empty()) out += (Query[0] == u'?' ? u"" : u"?") + Query;
    if (!Fragment.empty()) out += (Fragment[0] == u'#' ? u"" : u"#") + Fragment;
    return out;
}

Uri::Uri(const UriBuilder& builder) {
    if (!TryCreate(builder.ToString(), UriKind::Absolute, *this))
        throw UriFormatException("Invalid URI: The format of the URI could not be determined.");
}

}  // namespace Veltrane
