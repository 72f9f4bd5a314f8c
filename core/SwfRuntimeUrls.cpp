// URL resolution of the runtime: one canonical text per URL, the key under
// which loaded movies are found.
#include <filesystem>
#include <system_error>

#include "base/Char.h"
#include "base/Exception.h"
#include "base/TextEncoding.h"
#include "core/LocalFiles.h"
#include "core/SwfRuntime.h"
#include "net/Uri.h"

namespace Veltrane::Core {

namespace {

bool IsBlank(std::u16string_view text) {
    for (char16_t c : text) {
        if (!Char::IsWhiteSpace(c)) return false;
    }
    return true;
}

bool ParseAbsolute(std::u16string_view text, Uri& uri) { return Uri::TryCreate(text, UriKind::Absolute, uri); }

}  // namespace

std::u16string SwfRuntime::ResolveUrl(const std::u16string& base, const std::u16string& url) {
    if (IsBlank(url)) return std::u16string();
    const std::u16string trimmedUrl = TrimWhitespace(url);
    std::u16string t = trimmedUrl;
    for (char16_t& c : t) {
        if (c == u'\\') c = u'/';
    }

    std::u16string mapped;
    if (MapAirSchemeUrl(t, mapped)) t = std::move(mapped);

    // Network-path reference ("//host/..."), written with slashes.
    if (t.size() >= 3 && t[0] == u'/' && t[1] == u'/' && t[2] != u'/' && trimmedUrl.starts_with(u"//")) {
        std::size_t end = 2;
        while (end < t.size() && t[end] != u'/' && t[end] != u'?' && t[end] != u'#') ++end;
        const std::u16string authority = t.substr(2, end - 2);
        std::u16string scheme = u"http";
        bool skip = false;
        Uri baseUri;
        if (!IsBlank(base) && ParseAbsolute(base, baseUri)) {
            if (baseUri.IsFile() && !baseUri.Host().empty() && baseUri.Host().size() == authority.size() &&
                StartsWithIgnoreCase(baseUri.Host(), authority))
                skip = true;
            else if (baseUri.Scheme() == u"https")
                scheme = u"https";
        }
        Uri candidate;
        if (!skip && ParseAbsolute(scheme + u":" + t, candidate)) return NormalizeFileUrl(candidate);
    }

    Uri absolute;
    if (ParseAbsolute(t, absolute)) return NormalizeFileUrl(absolute);

    if (!IsBlank(base)) {
        Uri baseUri;
        Uri combined;
        if (ParseAbsolute(base, baseUri) && Uri::TryCombine(baseUri, t, combined)) return NormalizeFileUrl(combined);
    }

    if (!url.empty() && url[0] == u'/') {
        // A rooted path: absolute against the current folder. Failures of the
        // file system (no current folder) give T instead of an exception, so
        // that resolution never throws out of a load.
        std::error_code error;
        const std::filesystem::path path(TextEncoding::Utf16ToUtf8(url));
        std::filesystem::path absolutePath = std::filesystem::absolute(path, error);
        if (!error) {
            const std::u16string text = TextEncoding::Utf8ToUtf16(absolutePath.lexically_normal().string());
            Uri file;
            if (ParseAbsolute(text, file)) return file.AbsoluteUri();
        }
        return t;
    }

    Uri internalBase;
    Uri combined;
    if (ParseAbsolute(u"veltrane-relative:///", internalBase) && Uri::TryCombine(internalBase, t, combined)) {
        std::u16string result = UrlPathAndQuery(combined);
        std::size_t start = 0;
        while (start < result.size() && result[start] == u'/') ++start;
        return result.substr(start);
    }
    return t;
}

std::u16string SwfRuntime::LocalhostFileUrl(const std::u16string& url) {
    Uri uri;
    if (!ParseAbsolute(url, uri) || !uri.IsFile() || uri.IsUnc() || !uri.Host().empty()) return url;
    try {
        UriBuilder builder(uri);
        builder.Host = u"localhost";
        return Uri(builder).AbsoluteUri();
    } catch (const UriFormatException&) {
        return url;
    }
}

std::u16string SwfRuntime::MovieParameterString() const {
    std::u16string query;
    const std::size_t question = movieUrl.find(u'?');
    if (question != std::u16string::npos) {
        const std::size_t hash = movieUrl.find(u'#', question + 1);
        query =
            movieUrl.substr(question + 1, hash == std::u16string::npos ? std::u16string::npos : hash - question - 1);
    }
    if (!flashVars.empty()) {
        if (!query.empty()) query.push_back(u'&');
        query += flashVars;
    }
    return query;
}

}  // namespace Veltrane::Core
