// Characters borrowed from other SWF files: ImportAssets libraries loaded
// synchronously while a movie loads, each at most once per runtime, nested at
// most 64 deep, with cycles and failures remembered; and the resolution of a
// character id through those redirections.
#include <exception>
#include <filesystem>
#include <system_error>
#include <string>

#include "base/Exception.h"
#include "base/SwfCaseMapping.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/LocalFiles.h"
#include "core/SwfRuntime.h"
#include "net/Uri.h"
#include "parsing/SwfParser.h"
#include "tags/SwfFontCharacter.h"

namespace Veltrane::Core {

namespace {

// Libraries nest at most this deep; redirections are followed at most this often.
constexpr std::int32_t kMaxImportDepth = 64;
constexpr std::int32_t kMaxRedirections = 64;

std::string Utf8(const std::u16string& text) { return TextEncoding::Utf16ToUtf8(text); }

bool EqualsIgnoreCase(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && StartsWithIgnoreCase(a, b);
}

}  // namespace

bool FindExportedSymbol(const std::shared_ptr<Tags::SwfMovie>& library, const std::u16string& name, std::uint16_t& id) {
    id = 0;
    if (!library) return false;
    if (const std::uint16_t* found = library->ExportIds.Find(name)) {
        id = *found;
        return true;
    }
    for (const auto& [exportName, exportId] : library->ExportIds) {
        if (EqualsIgnoreCase(exportName, name)) {
            id = exportId;
            return true;
        }
    }
    return false;
}

std::string FormatImportSymbolList(const std::vector<std::shared_ptr<Tags::SwfImportedAsset>>& entries) {
    if (entries.empty()) return "symbol list";
    std::string text;
    const std::size_t shown = std::min<std::size_t>(entries.size(), 8);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += ", ";
        const Tags::SwfImportedAsset* entry = entries[i].get();
        text += "ID " + std::to_string(entry ? entry->Id : 0) + " ('" + (entry ? Utf8(entry->Name) : "") + "')";
    }
    if (entries.size() > 8) text += " and " + std::to_string(entries.size() - 8) + " more";
    return text;
}

bool SwfRuntime::ResolveCharacter(SwfMovieContext* context, std::uint16_t id, SwfMovieContext*& outContext,
                                  std::uint16_t& outId, std::shared_ptr<Tags::SwfCharacter>& outCharacter) const {
    if (context == nullptr) context = MainContext();
    outContext = context;
    outId = id;
    outCharacter.reset();
    if (context == nullptr) return false;
    std::int32_t redirections = 0;
    while (const SwfMovieContext::ImportRedirect* redirect = context->FindImportRedirect(id)) {
        if (redirect->library == nullptr) break;
        if (++redirections > kMaxRedirections) return false;
        context = redirect->library;
        id = redirect->id;
        outContext = context;
        outId = id;
    }
    if (context->IsDeclaredImport(id)) return false;
    if (!context->movie) return false;
    outCharacter = context->movie->FindCharacter(id);
    return outCharacter != nullptr;
}

bool SwfRuntime::FindOutlineFont(SwfMovieContext* context, const std::shared_ptr<Tags::SwfFontCharacter>& font,
                                 SwfMovieContext*& outContext, std::shared_ptr<Tags::SwfFontCharacter>& outFont) const {
    outContext = nullptr;
    outFont.reset();
    if (!font || context == nullptr || !context->movie) return false;
    std::u16string name = font->FontName;
    while (!name.empty() && name.back() == u'\0') name.pop_back();
    // A font without glyphs stands in for a device font: never substituted.
    if (name.empty() || font->Glyphs.empty()) return false;
    Tags::SwfFontKey key{Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), false), font->Bold, font->Italic};
    const std::uint16_t* candidateId = context->movie->FontNames.Find(key);
    if (candidateId == nullptr || *candidateId == font->Id) return false;
    SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    if (!ResolveCharacter(context, *candidateId, owner, ownerId, character)) return false;
    auto candidate = std::dynamic_pointer_cast<Tags::SwfFontCharacter>(character);
    if (!candidate || candidate->Glyphs.empty()) return false;
    outContext = owner;
    outFont = std::move(candidate);
    return true;
}

SwfMovieContext* SwfRuntime::FindMovieContext(std::int32_t movieId) const {
    for (SwfMovieContext* context : movieContexts) {
        if (context != nullptr && context->movieId == movieId) return context;
    }
    return MainContext();
}

void SwfRuntime::ResolveImports(SwfMovieContext* context, std::int32_t depth) {
    if (context == nullptr || !context->movie) return;
    const auto blocks = context->movie->ImportBlocks;
    for (const auto& block : blocks) {
        for (const auto& entry : block->Assets) {
            if (entry) context->DeclareSymbolName(entry->Id, entry->Name);
        }
    }
    for (const auto& block : blocks) {
        if (block->Assets.empty()) {
            if (importObserver && !block->Url.empty())
                importObserver(ImportRequest{context->url, block->Url, ResolveUrl(context->url, block->Url)});
            continue;
        }
        for (const auto& entry : block->Assets) {
            if (entry) context->ClearImportRedirect(entry->Id);
        }
        const std::u16string requested = ResolveUrl(context->url, block->Url);
        std::string error;
        SwfMovieContext* library = LoadImportedLibrary(context, block.get(), requested, depth, &error);
        if (library == nullptr) {
            ReportUnresolvedImport(context, *block, requested, &error);
            continue;
        }
        std::vector<std::shared_ptr<Tags::SwfImportedAsset>> missing;
        for (const auto& entry : block->Assets) {
            if (!entry) continue;
            context->ClearImportRedirect(entry->Id);
            std::uint16_t exportedId = 0;
            if (!entry->Name.empty() && FindExportedSymbol(library->movie, entry->Name, exportedId))
                context->SetImportRedirect(entry->Id, library, exportedId, entry->Name);
            else
                missing.push_back(entry);
        }
        if (!missing.empty()) {
            diagnostics->Warn(SwfDiagnosticCategories::Parser,
                              std::string(block->IsImportAssets2 ? "ImportAssets2" : "ImportAssets") + " in '" +
                                  (context->url.empty() ? "main movie" : Utf8(context->url)) + "' loaded '" +
                                  Utf8(library->url) + "', but that library does not export " +
                                  FormatImportSymbolList(missing) + ".");
        }
    }
}

SwfMovieContext* SwfRuntime::LoadImportedLibrary(SwfMovieContext* importer, const Tags::SwfImportBlock* block,
                                                 const std::u16string& requestedUrl, std::int32_t depth,
                                                 std::string* error) {
    std::string localError;
    std::string& err = error != nullptr ? *error : localError;
    err.clear();
    if (requestedUrl.empty()) {
        err = "the authored URL is empty";
        return nullptr;
    }
    if (SwfMovieContext* const* cached = moviesByUrl.Find(requestedUrl)) return *cached;
    if (const std::string* failure = importFailures_.Find(requestedUrl)) {
        err = *failure;
        return nullptr;
    }
    if (depth >= kMaxImportDepth) {
        err = "the nested import depth exceeds " + std::to_string(kMaxImportDepth);
        importFailures_.Set(requestedUrl, err);
        return nullptr;
    }
    if (importsInProgress_.Contains(requestedUrl)) {
        err = "a cyclic import was encountered before its library context was available";
        importFailures_.Set(requestedUrl, err);
        return nullptr;
    }
    importsInProgress_.Add(requestedUrl);
    struct InProgress {
        HashSet<std::u16string>& set;
        const std::u16string& url;
        ~InProgress() { set.Remove(url); }
    } inProgress{importsInProgress_, requestedUrl};

    const std::u16string importerUrl = importer != nullptr ? importer->url : std::u16string();
    ImportRequest request{importerUrl, block != nullptr ? block->Url : std::u16string(), requestedUrl};
    if (importObserver) importObserver(request);

    const std::u16string* baseUrl = nullptr;
    if (importer != nullptr && importer != MainContext()) baseUrl = &importer->baseUrl;

    std::shared_ptr<SwfImportSource> source = ResolveImportData(request, baseUrl, &err);
    if (!source || source->bytes.empty()) {
        // An empty file found on disk is named as such, not blamed on a resolver.
        if (err.empty()) err = source ? "the library data is empty" : "the host resolver returned no SWF data";
        importFailures_.Set(requestedUrl, err);
        return nullptr;
    }

    std::u16string libraryUrl = ResolveUrl(importerUrl, !source->url.empty() ? source->url : requestedUrl);
    if (libraryUrl.empty()) libraryUrl = requestedUrl;
    if (SwfMovieContext* const* cached = moviesByUrl.Find(libraryUrl)) {
        SwfMovieContext* existing = *cached;
        moviesByUrl.Set(requestedUrl, existing);
        return existing;
    }

    std::shared_ptr<Tags::SwfMovie> libraryMovie;
    try {
        Parsing::SwfParser parser(diagnostics);
        libraryMovie = parser.Parse(source->bytes);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        err = std::string("the resolved SWF could not be parsed (") + Exception::TypeNameOf(e) + ": " + e.what() + ")";
        importFailures_.Set(requestedUrl, err);
        if (libraryUrl != requestedUrl) importFailures_.Set(libraryUrl, err);
        return nullptr;
    }

    SwfMovieContext* library = CreateMovieContext(libraryMovie, static_cast<std::int32_t>(movieContexts.size()),
                                                  static_cast<std::int32_t>(quality));
    library->url = libraryUrl;
    movieContexts.push_back(library);
    moviesByUrl.Set(libraryUrl, library);
    moviesByUrl.Set(requestedUrl, library);

    ResolveImports(library, depth + 1);

    if (libraryMovie->Header) {
        diagnostics->Info(SwfDiagnosticCategories::Parser,
                          "Imported SWF library '" + Utf8(libraryUrl) +
                              "': " + Parsing::SwfParser::DescribeHeader(*libraryMovie->Header) + ", " +
                              std::to_string(libraryMovie->Characters.Count()) + " character(s).");
    }
    return library;
}

void SwfRuntime::ReportUnresolvedImport(SwfMovieContext* importer, const Tags::SwfImportBlock& block,
                                        const std::u16string& requestedUrl, const std::string* error) {
    const bool noImporterUrl = importer == nullptr || importer->url.empty();
    diagnostics->Warn(SwfDiagnosticCategories::Parser,
                      std::string(block.IsImportAssets2 ? "ImportAssets2" : "ImportAssets") + " in '" +
                          (noImporterUrl ? "main movie" : Utf8(importer->url)) + "' could not resolve '" +
                          Utf8(block.Url) + "' as '" + (requestedUrl.empty() ? "<empty>" : Utf8(requestedUrl)) +
                          "': " + (error != nullptr && !error->empty() ? *error : "no data was available") +
                          ". Imported " + FormatImportSymbolList(block.Assets) + " remain unavailable.");
}

bool SwfRuntime::IsExportLoaded(SwfMovieContext* context, const std::u16string& name) const {
    if (context == nullptr || !context->movie || context->movie->IsActionScript3) return true;
    std::int32_t frame = -1;
    if (const std::int32_t* exact = context->movie->ExportFrames.Find(name)) {
        frame = *exact;
    } else {
        for (const auto& [exportName, exportFrame] : context->movie->ExportFrames) {
            if (EqualsIgnoreCase(exportName, name)) {
                frame = exportFrame;
                break;
            }
        }
    }
    // Every frame of a parsed movie is loaded.
    const std::int32_t loadedFrames =
        context->movie->MainTimeline ? static_cast<std::int32_t>(context->movie->MainTimeline->Frames.size()) : 0;
    return loadedFrames >= frame;
}

std::shared_ptr<SwfImportSource> SwfRuntime::ResolveImportData(const ImportRequest& request,
                                                               const std::u16string* baseUrl, std::string* error) {
    std::string localError;
    std::string& err = error != nullptr ? *error : localError;
    err.clear();

    Uri requested;
    if (fileImports && Uri::TryCreate(request.requestedUrl, UriKind::Absolute, requested) && requested.IsFile()) {
        if (requested.IsUnc()) {
            err = "network file URLs require an explicit host resolver";
        } else {
            const std::u16string localPath = requested.LocalPath();
            const std::string path = ToNarrowPath(localPath);
            std::vector<std::uint8_t> bytes;
            std::string readError;
            std::error_code existsError;
            if (!std::filesystem::exists(std::filesystem::path(path), existsError)) {
                err = "local file '" + path + "' does not exist";
            } else if (ReadLocalFile(path, bytes, readError)) {
                auto source = std::make_shared<SwfImportSource>();
                source->bytes = std::move(bytes);
                source->url = requested.AbsoluteUri();
                return source;
            } else {
                err = "local file '" + path + "' could not be read (" + readError + ")";
            }
        }
    }

    auto readSite = [this](const std::u16string& url) -> std::shared_ptr<SwfImportSource> {
        const std::string path = siteFolderMapper ? siteFolderMapper(url) : MapUrlIntoSiteFolder(siteFolder, url);
        if (path.empty()) return nullptr;
        auto source = std::make_shared<SwfImportSource>();
        std::string readError;
        if (!ReadLocalFile(path, source->bytes, readError)) return nullptr;
        source->url = url;
        return source;
    };

    if (err.empty() && !siteFolder.empty()) {
        if (auto source = readSite(request.requestedUrl)) return source;
    }
    if (!siteFolder.empty() && baseUrl != nullptr && !baseUrl->empty()) {
        const std::u16string resolved = ResolveUrl(*baseUrl, request.authoredUrl);
        if (!resolved.empty() && resolved != request.requestedUrl) {
            if (auto source = readSite(resolved)) {
                err.clear();
                return source;
            }
        }
    }
    if (hostImportResolver) {
        try {
            std::shared_ptr<SwfImportSource> source = hostImportResolver(request);
            if (source && !source->bytes.empty()) return source;
            if (err.empty()) err = "the host resolver returned no SWF data";
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            err = std::string("the host resolver threw ") + Exception::TypeNameOf(e) + ": " + e.what();
        }
        return nullptr;
    }
    if (err.empty()) {
        err = fileImports ? "the URL is not a readable local file and no host resolver was provided"
                          : "no host import resolver was provided";
    }
    return nullptr;
}

}  // namespace Veltrane::Core
