#include <gtest/gtest.h>

#include "base/TextEncoding.h"
#include "core/LocalFiles.h"
#include "net/Uri.h"
#include "core/SwfRuntime.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;

struct UrlCase {
    const char16_t* url;
    const char16_t* base;
    const char16_t* expected;
};

TEST(SwfRuntimeUrls, ResolutionTable) {
    const UrlCase cases[] = {
        // Blank.
        {u"", u"http://h/", u""},
        {u"   ", u"http://h/", u""},
        {u" \t", u"", u""},
        // Network-path references.
        {u"//h/a.swf", u"https://x/y.swf", u"https://h/a.swf"},
        {u"//h/a.swf", u"HTTPS://x/y.swf", u"https://h/a.swf"},
        {u"//h/a.swf", u"http://x/y.swf", u"http://h/a.swf"},
        {u"//h/a.swf", u"", u"http://h/a.swf"},
        {u"//h/a.swf", u"file:///t/m.swf", u"http://h/a.swf"},
        // A file base naming the reference's host: the later rules resolve it (as a UNC file).
        {u"//h/a.swf", u"file://H/t/m.swf", u"file://h/a.swf"},
        // Backslashes never take the network-path rule: a UNC path.
        {u"\\\\server\\share\\a.swf", u"", u"file://server/share/a.swf"},
        // Absolute URLs: canonical form, no fragment, no localhost host in file URLs.
        {u"file://LOCALHOST/t/a.swf#f", u"", u"file:///t/a.swf"},
        {u"file://localhost/t/a.swf", u"http://h/", u"file:///t/a.swf"},
        {u"HTTP://Host:80/a/./b/../c.swf?x=1#y", u"", u"http://host/a/c.swf?x=1"},
        {u"  http://h/a b.swf  ", u"", u"http://h/a%20b.swf"},
        {u"http://h:8080/a.swf", u"", u"http://h:8080/a.swf"},
        {u"/t/a.swf", u"http://h/", u"file:///t/a.swf"},
        // Relative references against a base.
        {u"b.swf", u"http://h/games/m.swf", u"http://h/games/b.swf"},
        {u"../b.swf#f", u"http://h/games/m.swf", u"http://h/b.swf"},
        {u"?x=2", u"http://h/m.swf?q=1", u"http://h/m.swf?x=2"},
        {u"sub\\b.swf", u"http://h/games/m.swf", u"http://h/games/sub/b.swf"},
        {u"b.swf", u"file:///t/m.swf", u"file:///t/b.swf"},
        // Relative references without a usable base stay relative, cleaned up.
        {u"b.swf", u"", u"b.swf"},
        {u"../a/b.swf?q=1#f", u"", u"a/b.swf?q=1"},
        {u"./x/../y.swf", u"not a url", u"y.swf"},
        // Malformed input comes back cleaned up, never as an exception.
        {u"http://[::1", u"", u"http://[::1"},
        {u"http://h:99999/a", u"", u"http://h:99999/a"},
        {u"%zz<>", u"", u"%25zz%3C%3E"},
    };
    for (const UrlCase& c : cases) {
        EXPECT_EQ(SwfRuntime::ResolveUrl(c.base, c.url), c.expected)
            << TextEncoding::Utf16ToUtf8(c.url) << " against " << TextEncoding::Utf16ToUtf8(c.base);
    }
}

TEST(SwfRuntimeUrls, ApplicationUrlsMapOnlyWhileTheirRootIsSetAndNeverEscapeIt) {
    TempFolder folder;
    const std::string app = (folder.Path() / "app").string();
    const std::string storage = (folder.Path() / "store").string();
    const std::u16string appRoot = u"file://" + TextEncoding::Utf8ToUtf16(app) + u"/";
    const std::u16string storageRoot = u"file://" + TextEncoding::Utf8ToUtf16(storage) + u"/";

    Core::SetAirStorageRoots("", "");
    // Unmapped, the text is an ordinary URI of an unknown scheme.
    EXPECT_EQ(SwfRuntime::ResolveUrl(u"", u"app:/a.swf"), u"app:///a.swf");

    Core::SetAirStorageRoots(app, storage);
    EXPECT_EQ(Core::AirApplicationRoot(), appRoot);
    EXPECT_EQ(Core::AirStorageRoot(), storageRoot);
    struct MapCase {
        const char16_t* url;
        bool mapped;
        std::u16string expected;
    };
    const MapCase cases[] = {
        {u"APP-STORAGE:/save/x.dat", true, storageRoot + u"save/x.dat"},
        {u"app:///f.swf", true, appRoot + u"f.swf"},
        {u"app:a/./b/../c.swf?q#f", true, appRoot + u"a/./b/../c.swf?q#f"},
        {u"apple:/x", false, u""},
        {u"app", false, u""},
        {u"app:/../../x", false, u""},
        {u"app:/a/../../x", false, u""},
        {u"app:/a/%2e%2e/%2E%2E/x", false, u""},
        {u"app:/a\\..\\..\\x", false, u""},
        {u"app-storage:..", false, u""},
    };
    for (const MapCase& c : cases) {
        std::u16string mapped;
        EXPECT_EQ(Core::MapAirSchemeUrl(c.url, mapped), c.mapped) << TextEncoding::Utf16ToUtf8(c.url);
        if (c.mapped) {
            EXPECT_EQ(mapped, c.expected);
        }
    }
    // Through resolution: mapped into the root and canonical; an escape is not mapped into the file system.
    EXPECT_EQ(SwfRuntime::ResolveUrl(u"", u"app-storage:/save/x.dat"), storageRoot + u"save/x.dat");
    EXPECT_EQ(SwfRuntime::ResolveUrl(u"", u"app:/sub/../f.swf#x"), appRoot + u"f.swf");
    EXPECT_FALSE(SwfRuntime::ResolveUrl(u"", u"app:/../../etc/passwd").starts_with(u"file:"));
    Core::SetAirStorageRoots("", "");
    EXPECT_EQ(Core::AirApplicationRoot(), u"");
}

TEST(SwfRuntimeUrls, FolderNamesWithUrlCharactersBecomeCorrectFileUrls) {
    const char* folders[] = {"/tmp/a#b", "/tmp/what?/x", "/tmp/100%/y", "/tmp/sp ace/z", "/tmp/ü"};
    for (const char* folder : folders) {
        const std::u16string url = Core::DirectoryToFileUrl(folder);
        ASSERT_FALSE(url.empty()) << folder;
        EXPECT_EQ(url.back(), u'/');
        Uri uri;
        ASSERT_TRUE(Uri::TryCreate(url, UriKind::Absolute, uri));
        EXPECT_EQ(uri.Query(), u"") << folder;
        EXPECT_EQ(uri.Fragment(), u"") << folder;
        EXPECT_EQ(TextEncoding::Utf16ToUtf8(uri.LocalPath()), std::string(folder) + "/");
    }
    EXPECT_EQ(Core::DirectoryToFileUrl(""), u"");
    EXPECT_EQ(Core::DirectoryToFileUrl("relative/x"), u"");
    EXPECT_EQ(Core::DirectoryToFileUrl("/tmp/x/"), u"file:///tmp/x/");
}

TEST(SwfRuntimeUrls, LocalhostFileUrls) {
    EXPECT_EQ(SwfRuntime::LocalhostFileUrl(u"file:///t/a.swf"), u"file://localhost/t/a.swf");
    EXPECT_EQ(SwfRuntime::LocalhostFileUrl(u"file://server/t/a.swf"), u"file://server/t/a.swf");
    EXPECT_EQ(SwfRuntime::LocalhostFileUrl(u"http://h/a.swf"), u"http://h/a.swf");
    EXPECT_EQ(SwfRuntime::LocalhostFileUrl(u"a.swf"), u"a.swf");
}

TEST(SwfRuntimeUrls, MovieParameters) {
    RuntimeHolder runtime;
    struct Case {
        const char16_t* url;
        const char16_t* flashVars;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"http://h/m.swf?a=1#frag", u"b=2", u"a=1&b=2"},
        {u"http://h/m.swf", u"b=2", u"b=2"},
        {u"http://h/m.swf", u"", u""},
        {u"http://h/m.swf?a=1", u"", u"a=1"},
        {u"http://h/m.swf?", u"b=2", u"b=2"},
        // The query is whatever follows the first '?', even inside a fragment.
        {u"m.swf#x?y", u"", u"y"},
    };
    for (const Case& c : cases) {
        runtime->movieUrl = c.url;
        runtime->flashVars = c.flashVars;
        EXPECT_EQ(runtime->MovieParameterString(), c.expected) << TextEncoding::Utf16ToUtf8(c.url);
    }
}

TEST(SwfRuntimeUrls, MalformedMovieUrlsNeverThrowOutOfLoad) {
    const char16_t* urls[] = {u"http://[", u"file://\u0001/x", u"\\\\", u"app:", u"//", u"%", u"\xD800", u"::::"};
    RuntimeHolder runtime;
    for (const char16_t* url : urls) {
        runtime->movieUrl = url;
        EXPECT_NO_THROW(runtime->Load(SimpleMovie(), Core::SwfQuality::High, false, false));
    }
}

}  // namespace
}  // namespace Veltrane::CoreTesting
