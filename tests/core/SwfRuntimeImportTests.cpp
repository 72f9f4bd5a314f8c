#include <gtest/gtest.h>

#include "base/TextEncoding.h"
#include "display/DisplayObject.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfQuality;

std::u16string FileUrl(const TempFolder& folder, const std::string& name) {
    return u"file://" + TextEncoding::Utf8ToUtf16((folder.Path() / name).string());
}

Bytes LibraryExporting(std::uint16_t id, const std::string& name) {
    SwfWriter writer(8);
    writer.DefineShape(id, SwfRect{0, 100, 0, 100}, SwfRgba{0, 255, 0, 255});
    ExportAssets(writer, {{id, name}});
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

bool Resolves(Core::SwfRuntime& runtime, std::uint16_t id, Core::SwfMovieContext*& owner, std::uint16_t& ownerId) {
    std::shared_ptr<Tags::SwfCharacter> character;
    return runtime.ResolveCharacter(nullptr, id, owner, ownerId, character);
}

TEST(SwfRuntimeImports, ImportedIdResolvesIntoTheLibraryFromALocalFile) {
    TempFolder folder;
    folder.Write("lib.swf", LibraryExporting(3, "hero"));
    SwfWriter main(8);
    ImportAssets(main, "lib.swf", {{7, "hero"}, {8, "HERO"}, {9, "villain"}});
    main.ShowFrame();
    main.End();

    RuntimeHolder runtime;
    runtime->fileImports = true;
    runtime->movieUrl = FileUrl(folder, "main.swf");
    runtime->Load(main.Build(), SwfQuality::High, false, false);
    ASSERT_EQ(runtime->movieContexts.size(), 2u);
    Core::SwfMovieContext* library = runtime->movieContexts[1];
    EXPECT_EQ(library->movieId, 1);
    EXPECT_EQ(library->url, FileUrl(folder, "lib.swf"));

    Core::SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    EXPECT_TRUE(Resolves(*runtime, 7, owner, ownerId));
    EXPECT_EQ(owner, library);
    EXPECT_EQ(ownerId, 3);
    // A name in another letter case finds the export too.
    EXPECT_TRUE(Resolves(*runtime, 8, owner, ownerId));
    EXPECT_EQ(ownerId, 3);
    // Not exported: declared but never supplied.
    EXPECT_FALSE(Resolves(*runtime, 9, owner, ownerId));
    EXPECT_EQ(runtime.diagnostics->IssueCount(Core::SwfDiagnosticCategories::Parser,
                                              "ImportAssets in '" + TextEncoding::Utf16ToUtf8(runtime->movieUrl) +
                                                  "' loaded '" + TextEncoding::Utf16ToUtf8(library->url) +
                                                  "', but that library does not export ID 9 ('villain')."),
              1);

    // The placed object is stamped with the requested id and the library's movie index.
    Display::DisplayObject* object = runtime->InstantiateFrom(nullptr, 7, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->characterId, 7);
    EXPECT_EQ(object->movieId, 1);
}

TEST(SwfRuntimeImports, HostResolverServesLibrariesAndErrorsAreReported) {
    SwfWriter main(8);
    ImportAssets(main, "http://cdn.example/lib.swf", {{7, "hero"}});
    ImportAssets(main, "missing.swf", {{8, "a"}});
    main.ShowFrame();
    main.End();

    RuntimeHolder runtime;
    runtime->movieUrl = u"http://site.example/games/main.swf";
    std::vector<std::u16string> requests;
    runtime->hostImportResolver = [&requests](const Core::ImportRequest& request) {
        requests.push_back(request.requestedUrl);
        auto source = std::make_shared<Core::SwfImportSource>();
        if (request.requestedUrl == u"http://cdn.example/lib.swf") source->bytes = LibraryExporting(3, "hero");
        return source;
    };
    runtime->Load(main.Build(), SwfQuality::High, false, false);
    EXPECT_EQ(requests,
              (std::vector<std::u16string>{u"http://cdn.example/lib.swf", u"http://site.example/games/missing.swf"}));
    Core::SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    EXPECT_TRUE(Resolves(*runtime, 7, owner, ownerId));
    EXPECT_FALSE(Resolves(*runtime, 8, owner, ownerId));
    EXPECT_EQ(runtime.diagnostics->IssueCount(
                  Core::SwfDiagnosticCategories::Parser,
                  "ImportAssets in 'http://site.example/games/main.swf' could not resolve 'missing.swf' as "
                  "'http://site.example/games/missing.swf': the host resolver returned no SWF data. Imported ID 8 "
                  "('a') remain unavailable."),
              1);
}

TEST(SwfRuntimeImports, LocalFileErrors) {
    TempFolder folder;
    folder.Write("empty.swf", Bytes());
    std::filesystem::create_directories(folder.Path() / "dir.swf");
    SwfWriter main(8);
    ImportAssets(main, "nothere.swf", {{7, "a"}});
    ImportAssets(main, "dir.swf", {{8, "b"}});
    ImportAssets(main, "empty.swf", {{9, "c"}});
    ImportAssets(main, "file://server/share/x.swf", {{10, "d"}});
    main.ShowFrame();
    main.End();

    RuntimeHolder runtime;
    runtime->fileImports = true;
    runtime->movieUrl = FileUrl(folder, "main.swf");
    runtime->Load(main.Build(), SwfQuality::High, false, false);
    const std::string base = folder.Path().string();
    EXPECT_TRUE(HasIssue(*runtime.diagnostics, "': local file '" + base + "/nothere.swf' does not exist."));
    EXPECT_TRUE(HasIssue(*runtime.diagnostics,
                         "': local file '" + base + "/dir.swf' could not be read (Not a regular file.)."));
    EXPECT_TRUE(HasIssue(*runtime.diagnostics, "empty.swf': the library data is empty."));
    EXPECT_TRUE(HasIssue(*runtime.diagnostics, "': network file URLs require an explicit host resolver."));
    EXPECT_EQ(runtime->movieContexts.size(), 1u);
}

// Library n imports id 1 from library n + 1; the last one defines it.
void WriteChain(const TempFolder& folder, int length) {
    for (int n = 1; n <= length; ++n) {
        SwfWriter writer(8);
        if (n == length) {
            writer.DefineShape(1, SwfRect{0, 10, 0, 10}, SwfRgba{});
        } else {
            ImportAssets(writer, "lib" + std::to_string(n + 1) + ".swf", {{1, "x"}});
        }
        ExportAssets(writer, {{1, "x"}});
        writer.ShowFrame();
        writer.End();
        folder.Write("lib" + std::to_string(n) + ".swf", writer.Build());
    }
}

Bytes MainImportingLib1() {
    SwfWriter main(8);
    ImportAssets(main, "lib1.swf", {{1, "x"}});
    main.ShowFrame();
    main.End();
    return main.Build();
}

TEST(SwfRuntimeImports, SixtyFourNestedLibrariesResolveAndSixtyFiveDoNot) {
    for (int length : {64, 65}) {
        TempFolder folder;
        WriteChain(folder, length);
        RuntimeHolder runtime;
        runtime->fileImports = true;
        runtime->movieUrl = FileUrl(folder, "main.swf");
        runtime->Load(MainImportingLib1(), SwfQuality::High, false, false);
        Core::SwfMovieContext* owner = nullptr;
        std::uint16_t ownerId = 0;
        const bool resolved = Resolves(*runtime, 1, owner, ownerId);
        if (length == 64) {
            EXPECT_TRUE(resolved);
            EXPECT_EQ(owner, runtime->movieContexts.back());
            EXPECT_EQ(runtime->movieContexts.size(), 65u);
        } else {
            EXPECT_FALSE(resolved);
            EXPECT_TRUE(HasIssue(*runtime.diagnostics, "': the nested import depth exceeds 64."));
        }
    }
}

TEST(SwfRuntimeImports, LibrariesImportingEachOtherLoadOnce) {
    TempFolder folder;
    // b imports c, c imports b.
    SwfWriter b(8);
    ImportAssets(b, "c.swf", {{2, "y"}});
    b.DefineShape(1, SwfRect{0, 10, 0, 10}, SwfRgba{});
    ExportAssets(b, {{1, "x"}});
    b.ShowFrame();
    b.End();
    folder.Write("b.swf", b.Build());
    SwfWriter c(8);
    ImportAssets(c, "b.swf", {{1, "x"}});
    c.DefineShape(2, SwfRect{0, 10, 0, 10}, SwfRgba{});
    ExportAssets(c, {{2, "y"}});
    c.ShowFrame();
    c.End();
    folder.Write("c.swf", c.Build());
    // A library that imports the main movie gets the main context: no cycle.
    SwfWriter d(8);
    ImportAssets(d, "main.swf", {{5, "m"}});
    d.DefineShape(6, SwfRect{0, 10, 0, 10}, SwfRgba{});
    ExportAssets(d, {{6, "dd"}});
    d.ShowFrame();
    d.End();
    folder.Write("d.swf", d.Build());

    SwfWriter main(8);
    main.DefineShape(5, SwfRect{0, 10, 0, 10}, SwfRgba{});
    ExportAssets(main, {{5, "m"}});
    ImportAssets(main, "b.swf", {{1, "x"}});
    ImportAssets(main, "d.swf", {{6, "dd"}});
    ImportAssets(main, "e.swf", {});  // no entries: nothing is loaded
    main.ShowFrame();
    main.End();

    RuntimeHolder runtime;
    runtime->fileImports = true;
    runtime->movieUrl = FileUrl(folder, "main.swf");
    runtime->Load(main.Build(), SwfQuality::High, false, false);
    // A library enters the cache before its own imports run, so c's request
    // for b finds b's context: the cycle closes without a second load.
    EXPECT_EQ(runtime.diagnostics->DistinctIssueCount(), 0);
    Core::SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    EXPECT_TRUE(Resolves(*runtime, 1, owner, ownerId));
    ASSERT_EQ(runtime->movieContexts.size(), 4u);
    Core::SwfMovieContext* libraryB = runtime->movieContexts[1];
    Core::SwfMovieContext* libraryC = runtime->movieContexts[2];
    std::shared_ptr<Tags::SwfCharacter> character;
    EXPECT_TRUE(runtime->ResolveCharacter(libraryC, 1, owner, ownerId, character));
    EXPECT_EQ(owner, libraryB);
    EXPECT_TRUE(runtime->ResolveCharacter(libraryB, 2, owner, ownerId, character));
    EXPECT_EQ(owner, libraryC);
    // d imported the main movie's id 5 from the main context itself.
    Core::SwfMovieContext* libraryD = runtime->movieContexts[3];
    EXPECT_TRUE(runtime->ResolveCharacter(libraryD, 5, owner, ownerId, character));
    EXPECT_EQ(owner, runtime->movieContexts[0]);
    EXPECT_EQ(runtime->moviesByUrl.Count(), 4);
}

TEST(SwfRuntimeImports, RedirectionCyclesStopAfterSixtyFourHops) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    Core::SwfMovieContext* main = runtime->movieContexts[0];
    Core::SwfMovieContext* other = runtime->CreateMovieContext(std::make_shared<Tags::SwfMovie>(), 1, 2);
    runtime->movieContexts.push_back(other);
    main->SetImportRedirect(40, other, 41, u"a");
    other->SetImportRedirect(41, main, 40, u"b");
    Core::SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    EXPECT_FALSE(Resolves(*runtime, 40, owner, ownerId));
}

TEST(SwfRuntimeImports, SymbolListFormatting) {
    std::vector<std::shared_ptr<Tags::SwfImportedAsset>> entries;
    EXPECT_EQ(Core::FormatImportSymbolList(entries), "symbol list");
    for (std::uint16_t i = 1; i <= 11; ++i) {
        auto entry = std::make_shared<Tags::SwfImportedAsset>();
        entry->Id = i;
        entry->Name = u"s";
        entries.push_back(entry);
    }
    const std::string text = Core::FormatImportSymbolList(entries);
    EXPECT_EQ(text.substr(0, 18), "ID 1 ('s'), ID 2 (");
    EXPECT_NE(text.find("ID 8 ('s') and 3 more"), std::string::npos);
    EXPECT_EQ(text.find("ID 9"), std::string::npos);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
