#include <gtest/gtest.h>

#include "base/Exception.h"
#include "base/TextEncoding.h"
#include "net/Uri.h"

namespace Veltrane {
namespace {

std::string U8(const std::u16string& text) { return TextEncoding::Utf16ToUtf8(text); }

Uri Parse(const std::u16string& text) {
    Uri uri;
    EXPECT_TRUE(Uri::TryCreate(text, UriKind::Absolute, uri)) << U8(text);
    return uri;
}

TEST(Uri, AbsoluteParsing) {
    struct Case {
        const char16_t* text;
        const char16_t* absoluteUri;
        const char16_t* host;
        std::int32_t port;
        const char16_t* path;
    };
    const Case cases[] = {
        {u"HTTP://HOST:80/a/./b/../c?x=1#y", u"http://host/a/c?x=1#y", u"host", 80, u"/a/c"},
        {u"http://host", u"http://host/", u"host", 80, u"/"},
        {u"http://host:/", u"http://host/", u"host", 80, u"/"},
        {u"ftp://host", u"ftp://host/", u"host", 21, u"/"},
        {u"http://host:8080", u"http://host:8080/", u"host", 8080, u"/"},
        {u"http://host:65535/", u"http://host:65535/", u"host", 65535, u"/"},
        {u"http:\\\\host\\a\\b", u"http://host/a/b", u"host", 80, u"/a/b"},
        {u"http:////host/a/b", u"http://host/a/b", u"host", 80, u"/a/b"},
        {u"rtmp://host/app/inst", u"rtmp://host/app/inst", u"host", -1, u"/app/inst"},
        {u"rtmp:///app", u"rtmp:///app", u"", -1, u"/app"},
        {u"http://[::1]:8080/x", u"http://[::1]:8080/x", u"[::1]", 8080, u"/x"},
        {u"http://host/a b", u"http://host/a%20b", u"host", 80, u"/a%20b"},
        {u"http://host/%7e%2f%", u"http://host/~%2f%25", u"host", 80, u"/~%2f%25"},
        {u"http://host/%2E%2E/x", u"http://host/x", u"host", 80, u"/x"},
        {u"/tmp/a b#1", u"file:///tmp/a%20b%231", u"", -1, u"/tmp/a%20b%231"},
        {u"C:\\dir\\f.swf", u"file:///C:/dir/f.swf", u"", -1, u"C:/dir/f.swf"},
        {u"\\\\server\\share\\f", u"file://server/share/f", u"server", -1, u"/share/f"},
        {u"file:////server/share", u"file://server/share", u"server", -1, u"/share"},
        {u"mailto:User@Host?subject=Hi", u"mailto:User@host?subject=Hi", u"host", 25, u""},
        {u"javascript:alert(1)", u"javascript:alert(1)", u"", -1, u"alert(1)"},
        {u"  http://h/  ", u"http://h/", u"h", 80, u"/"},
    };
    for (const Case& c : cases) {
        const Uri uri = Parse(c.text);
        EXPECT_EQ(U8(uri.AbsoluteUri()), U8(c.absoluteUri)) << U8(c.text);
        EXPECT_EQ(U8(uri.Host()), U8(c.host)) << U8(c.text);
        EXPECT_EQ(uri.Port(), c.port) << U8(c.text);
        EXPECT_EQ(U8(uri.AbsolutePath()), U8(c.path)) << U8(c.text);
    }
    EXPECT_EQ(Parse(u"  http://h/  ").OriginalString(), u"  http://h/  ");
}

TEST(Uri, RejectedAbsoluteTexts) {
    const char16_t* texts[] = {u"http:host",
                               u"http:/host",
                               u"http://",
                               u"http://:80/",
                               u"http://a b/",
                               u"http://host:65536/",
                               u"rtmp://host\\x/",
                               u"http://[::1",
                               u"http://[::1]x/",
                               u"http://[1:2]/",
                               u"a:b",
                               u"C:x",
                               u"\\\\\\x",
                               u"",
                               u"x"};
    for (const char16_t* text : texts) {
        Uri uri;
        EXPECT_FALSE(Uri::TryCreate(text, UriKind::Absolute, uri)) << U8(text);
    }
    Uri relative;
    ASSERT_TRUE(Uri::TryCreate(u"a:b", UriKind::RelativeOrAbsolute, relative));
    EXPECT_FALSE(relative.IsAbsoluteUri());
    ASSERT_TRUE(Uri::TryCreate(u"http://h/", UriKind::Relative, relative));
    EXPECT_FALSE(relative.IsAbsoluteUri());
    EXPECT_THROW(relative.Host(), InvalidOperationException);
}

TEST(Uri, FileComponents) {
    Uri uri = Parse(u"/tmp/a b#1");
    EXPECT_TRUE(uri.IsFile());
    EXPECT_EQ(uri.LocalPath(), u"/tmp/a b#1");
    uri = Parse(u"C:\\dir\\f.swf");
    EXPECT_EQ(uri.LocalPath(), u"C:\\dir\\f.swf");
    uri = Parse(u"\\\\server\\share\\f");
    EXPECT_TRUE(uri.IsUnc());
    EXPECT_EQ(uri.LocalPath(), u"\\\\server/share/f");
    uri = Parse(u"file://server/x");
    EXPECT_TRUE(uri.IsUnc());
}

TEST(Uri, Combination) {
    const Uri base = Parse(u"http://h/a/b?q#f");
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"c", u"http://h/a/c"},
        {u"../../../g", u"http://h/g"},
        {u"?y", u"http://h/a/b?y"},
        {u"#s", u"http://h/a/b?q#s"},
        {u"", u"http://h/a/b?q"},
        {u"\\c", u"http://h/c"},
        {u"gg:h", u"gg:h"},
        {u"g:h", u"http://h/a/g:h"},
        {u"/c", u"file:///c"},
        // Any reference that parses alone wins, network paths included.
        {u"//other/x", u"file:////other/x"},
    };
    for (const auto& [reference, expected] : cases) {
        Uri combined;
        ASSERT_TRUE(Uri::TryCombine(base, reference, combined)) << U8(reference);
        EXPECT_EQ(U8(combined.AbsoluteUri()), U8(expected)) << U8(reference);
    }
    Uri relative;
    Uri::TryCreate(u"x", UriKind::Relative, relative);
    Uri out;
    EXPECT_FALSE(Uri::TryCombine(relative, u"c", out));
}

TEST(Uri, EscapingAndBuilder) {
    EXPECT_EQ(Uri::EscapeDataString(u"a b/\u00FC~"), u"a%20b%2F%C3%BC~");
    EXPECT_EQ(Uri::EscapeDataString(std::u16string(1, char16_t(0xD800))), u"%EF%BF%BD");
    EXPECT_EQ(Uri::UnescapeDataString(u"%C3%BC%zz%E2%82x%41"), u"\u00FC%zz%E2%82xA");
    EXPECT_EQ(Uri::UnescapeDataString(u"a+b"), u"a+b");
    EXPECT_EQ(Uri::UnescapeDataString(u"%4"), u"%4");

    const Uri uri = Parse(u"http://u@h:8080/p?q#f");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Scheme), u"http://");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Authority), u"http://u@h:8080");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Path), u"http://u@h:8080/p");
    EXPECT_EQ(uri.GetLeftPart(UriPartial::Query), u"http://u@h:8080/p?q");
    EXPECT_EQ(uri.Authority(), u"h:8080");

    UriBuilder builder(Parse(u"http://h/p?q#f"));
    EXPECT_EQ(builder.ToString(), u"http://h:80/p?q#f");
    EXPECT_EQ(Uri(builder).AbsoluteUri(), u"http://h/p?q#f");
    EXPECT_EQ(UriBuilder().ToString(), u"http://localhost/");
    builder.Host = u"a b";
    EXPECT_THROW(Uri{builder}, UriFormatException);
}

TEST(Uri, IPv6Literals) {
    const char16_t* valid[] = {u"::", u"::1", u"1:2:3:4:5:6:7:8", u"::ffff:1.2.3.4", u"1::", u"1:2::3"};
    const char16_t* invalid[] = {u":1", u"1:", u"12345::", u":::", u"1:2:3:4:5:6:7", u"::1%eth0", u"1::2::3"};
    for (const char16_t* text : valid) EXPECT_TRUE(Uri::IsIPv6Address(text)) << U8(text);
    for (const char16_t* text : invalid) EXPECT_FALSE(Uri::IsIPv6Address(text)) << U8(text);
}

}  // namespace
}  // namespace Veltrane
