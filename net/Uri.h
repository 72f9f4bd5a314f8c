// URL values: parsing absolute URIs (web schemes, file URIs, bare local
// paths, mailto), relative references kept as text, combination with a base,
// the components read out of them and a builder that edits them.
// Malformed text never throws from TryCreate or TryCombine; the getters throw
// InvalidOperationException for a relative Uri, and building a Uri from a
// UriBuilder throws UriFormatException when its text does not parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Veltrane {

enum class UriKind : std::int32_t { RelativeOrAbsolute = 0, Absolute = 1, Relative = 2 };
enum class UriPartial : std::int32_t { Scheme = 0, Authority = 1, Path = 2, Query = 3 };

struct UriBuilder;

class Uri {
public:
    Uri() = default;
    // Parses the builder's text as an absolute URI; throws UriFormatException.
    explicit Uri(const UriBuilder& builder);

    static bool TryCreate(std::u16string_view text, UriKind kind, Uri& result);
    static bool TryCombine(const Uri& base, std::u16string_view reference, Uri& result);

    bool IsAbsoluteUri() const noexcept { return isAbsolute; }
    const std::u16string& OriginalString() const noexcept { return originalString; }

    const std::u16string& Scheme() const;
    const std::u16string& Host() const;
    std::int32_t Port() const;
    std::u16string Authority() const;
    std::u16string AbsolutePath() const;
    const std::u16string& Query() const;
    const std::u16string& Fragment() const;
    std::u16string AbsoluteUri() const;
    bool IsFile() const;
    bool IsUnc() const;
    std::u16string LocalPath() const;
    std::u16string GetLeftPart(UriPartial part) const;

    static std::int32_t DefaultPort(std::u16string_view scheme) noexcept;
    static bool IsSpecialScheme(std::u16string_view scheme) noexcept;
    static bool IsHierarchicalScheme(std::u16string_view scheme) noexcept;
    static bool IsIPv6Address(std::u16string_view text) noexcept;
    static std::u16string UnescapeDataString(std::u16string_view text);
    static std::u16string EscapeDataString(std::u16string_view text);
    static void AppendPercentEncoded(std::u16string& out, std::uint32_t codePoint);
    static std::u16string RemoveDotSegments(std::u16string_view path);
    static std::u16string CanonicalizeComponent(std::u16string_view text, bool backslashToSlash);

private:
    friend struct UriBuilder;
    static bool TryParseAbsolute(std::u16string_view text, Uri& result);
    static bool TryParseImplicitFile(std::u16string_view text, Uri& result);
    static bool ParseAuthority(std::u16string_view text, bool special, bool file, Uri& result, std::size_t& end);
    static void ParseRest(std::u16string_view rest, Uri& result);
    void EnsureAbsolute() const;
    std::u16string PortSuffix() const;

    bool isAbsolute = false;
    std::u16string originalString;
    std::u16string scheme;
    bool hasAuthority = false;
    std::u16string userInfo;
    std::u16string host;
    std::int32_t port = -1;
    bool portSpecified = false;
    std::u16string path;
    std::u16string query;
    std::u16string fragment;
    bool isUnc = false;
    bool hasMailHost = false;
};

// Editable parts of an absolute URI.
struct UriBuilder {
    UriBuilder() = default;
    // Throws InvalidOperationException for a relative Uri.
    explicit UriBuilder(const Uri& uri);

    std::u16string ToString() const;

    std::u16string Scheme = u"http";
    std::u16string Host = u"localhost";
    std::int32_t Port = -1;
    std::u16string Path = u"/";
    std::u16string Query;
    std::u16string Fragment;
    std::u16string UserName;
    std::u16string Password;
};

}  // namespace Veltrane
