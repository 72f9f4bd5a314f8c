// Content ActionScript 1/2 loads into clips and levels: the loaded-content
// table, the URLs scripts see for clips, the sandbox of a clip's movie, and
// placing a loaded movie or image into a clip and taking it out again.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>

#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/IMovieClipTimelines.h"
#include "core/LocalFiles.h"
#include "core/SwfRuntime.h"
#include "display/BitmapObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SwfBitmapSurface.h"
#include "net/Uri.h"
#include "parsing/SwfHeader.h"
#include "parsing/SwfParser.h"
#include "tags/SwfMovie.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Core {

namespace {

std::string ChildUtf8(const std::u16string& text) { return TextEncoding::Utf16ToUtf8(text); }

bool IsLoadedImageData(const std::vector<std::uint8_t>& b) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::equal(kPng, kPng + 8, b.begin())) return true;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return true;
    return b.size() >= 6 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '7' || b[4] == '9') &&
           b[5] == 'a';
}

std::uint32_t LoadedMovieLength(const SwfMovieContext* context) {
    if (context == nullptr || !context->movie || !context->movie->Header) return 0;
    const Parsing::SwfHeader& header = *context->movie->Header;
    if (header.FileLength > 0) return static_cast<std::uint32_t>(header.FileLength);
    return header.DeclaredLength;
}

}  // namespace

// --- Byte counts ---

bool SwfRuntime::HasAvm1LoadedImage(Display::MovieClip* clip) const {
    if (clip == nullptr) return false;
    const std::shared_ptr<Avm1LoadedContent>* entry = avm1LoadedContent.Find(clip);
    return entry != nullptr && *entry && (*entry)->payload != nullptr;
}

std::uint32_t SwfRuntime::GetAvm1BytesLoaded(Display::MovieClip* clip) const {
    if (clip != nullptr) {
        const std::shared_ptr<Avm1LoadedContent>* entry = avm1LoadedContent.Find(clip);
        if (entry != nullptr && *entry && (*entry)->payload) return (*entry)->bytesLoaded;
    }
    // Movies are read whole before they play: all of a movie is loaded.
    return LoadedMovieLength(FindMovieContext(clip != nullptr ? clip->movieId : 0));
}

std::uint32_t SwfRuntime::GetAvm1BytesTotal(Display::MovieClip* clip) const {
    const std::uint32_t loaded = GetAvm1BytesLoaded(clip);
    if (clip == nullptr || clip->isMovieRoot == 0 || avm1LoadedContent.ContainsKey(clip)) return loaded;
    const SwfMovieContext* context = FindMovieContext(clip->movieId);
    if (context == nullptr || !context->movie || !context->movie->Header) return loaded;
    const Parsing::SwfHeader& header = *context->movie->Header;
    // A truncated file counts what it really has.
    if (header.DeclaredLength >= 9 && header.AvailableLength > 0 &&
        static_cast<std::uint32_t>(header.AvailableLength) < header.DeclaredLength)
        return static_cast<std::uint32_t>(header.AvailableLength);
    return loaded;
}

std::uint32_t SwfRuntime::GetAvm1ProgressBytes(Display::MovieClip* clip) const {
    if (HasAvm1LoadedImage(clip)) return (*avm1LoadedContent.Find(clip))->bytesLoaded;
    return LoadedMovieLength(FindMovieContext(clip != nullptr ? clip->movieId : 0));
}

// --- URLs and sandbox ---

bool SwfRuntime::IsHttpUrl(const std::u16string& url) {
    Uri uri;
    if (!Uri::TryCreate(url, UriKind::Absolute, uri)) return false;
    return uri.Scheme() == u"http" || uri.Scheme() == u"https";
}

std::u16string SwfRuntime::GetAvm1ClipUrl(Display::MovieClip* clip) const {
    if (clip != nullptr) {
        if (const std::u16string* url = avm1ClipUrls.Find(clip)) return *url;
        const std::shared_ptr<Avm1LoadedContent>* entry = avm1LoadedContent.Find(clip);
        if (entry != nullptr && *entry && ((*entry)->payload || (*entry)->movieContext != nullptr) && (*entry)->url &&
            !(*entry)->url->empty())
            return *(*entry)->url;
        for (const SwfMovieContext* context : movieContexts) {
            if (context != nullptr && context->movieId == clip->movieId) return context->url;
        }
    }
    return movieUrl;
}

std::u16string SwfRuntime::GetAvm1MovieUrl(Display::MovieClip* clip) const {
    if (clip == nullptr) return movieUrl;
    std::int32_t id = clip->movieId;
    const std::shared_ptr<Avm1LoadedContent>* entry = avm1LoadedContent.Find(clip);
    // A clip holding a loaded movie asks relative to the movie that loaded it.
    if (entry != nullptr && *entry && !(*entry)->previousRoot) id = (*entry)->previousMovieId;
    for (const SwfMovieContext* context : movieContexts) {
        if (context != nullptr && context->movieId == id) return context->url.empty() ? movieUrl : context->url;
    }
    return movieUrl;
}

void SwfRuntime::SetAvm1ClipUrl(Display::MovieClip* clip, const std::optional<std::u16string>& url) {
    if (clip == nullptr) return;
    if (!url || url->empty()) {
        avm1ClipUrls.Remove(clip);
        return;
    }
    avm1ClipUrls.Set(clip, ResolveUrl(GetAvm1MovieUrl(clip), *url));
}

SwfSandboxType SwfRuntime::GetAvm1SandboxType(Display::MovieClip* clip) const {
    const SwfMovieContext* context = nullptr;
    for (const SwfMovieContext* candidate : movieContexts) {
        if (candidate == nullptr) continue;
        if (context == nullptr) context = candidate;
        if (clip != nullptr && candidate->movieId == clip->movieId) {
            context = candidate;
            break;
        }
    }
    const std::u16string& url = context != nullptr ? context->url : movieUrl;
    if (IsHttpUrl(url)) return SwfSandboxType::Remote;
    if (context == nullptr) return SwfSandboxType::LocalWithFile;
    if (context->trustLocal) return SwfSandboxType::LocalTrusted;
    if (context->movie && context->movie->UseNetwork) return SwfSandboxType::LocalWithNetwork;
    return SwfSandboxType::LocalWithFile;
}

bool SwfRuntime::IsAvm1LoadableData(const Data& data) {
    if (data && IsLoadedImageData(*data)) return true;
    const Data swf = ExtractEmbeddedSwf(data);
    if (!swf || swf->size() < 3) return false;
    const std::vector<std::uint8_t>& b = *swf;
    return (b[0] == 'F' || b[0] == 'C' || b[0] == 'Z') && b[1] == 'W' && b[2] == 'S';
}

// --- The loaded-content table ---

void SwfRuntime::ForgetQueuedClipActions(Display::MovieClip* clip) {
    if (clip == nullptr) return;
    clip->constructPending = false;
    for (auto* queue : {&initializeQueue_, &constructQueue_, &actionQueue_}) {
        queue->erase(std::remove_if(queue->begin(), queue->end(),
                                    [clip](const ClipActionRecord& record) { return record.target == clip; }),
                     queue->end());
    }
}

std::shared_ptr<Avm1LoadedContent> SwfRuntime::GetOrCreateLoadedContent(Display::MovieClip* clip) {
    if (clip == nullptr) return nullptr;
    // Clips removed for good leave the table (and free their movie's slot).
    std::vector<Display::MovieClip*> removed;
    for (auto& [key, value] : avm1LoadedContent) {
        if (key != clip && key->removedFromList) removed.push_back(key);
    }
    for (Display::MovieClip* gone : removed) {
        std::shared_ptr<Avm1LoadedContent> old;
        if (avm1LoadedContent.Remove(gone, old) && old) ReleaseLoadedContent(gone, *old, false);
    }
    for (auto& [key, value] : avm1ClipUrls) {
        if (key != clip && key->removedFromList) removed.push_back(key);
    }
    for (Display::MovieClip* gone : removed) avm1ClipUrls.Remove(gone);
    std::shared_ptr<Avm1LoadedContent>& entry = avm1LoadedContent.GetOrAdd(clip);
    if (!entry) {
        entry = std::make_shared<Avm1LoadedContent>();
        entry->previousTimeline = clip->timeline;
        entry->previousHost = clip->host;
        entry->previousMovieId = clip->movieId;
        entry->previousRoot = clip->isMovieRoot != 0;
    }
    ForgetQueuedClipActions(clip);
    return entry;
}

namespace {

// Children gone, an empty timeline, the given movie and root flag.
void EmptyLoadedClip(Display::MovieClip* clip, Display::IMovieClipHost* host, std::int32_t movieId, bool root) {
    clip->SetTimeline(host, nullptr, movieId, root);
    // A level stays a level while empty; other clips stop rooting a movie.
    if (!clip->levelName) clip->loadedMovieRoot = 0;
}

}  // namespace

void SwfRuntime::ReleaseLoadedContent(Display::MovieClip* clip, Avm1LoadedContent& entry, bool empty) {
    if (empty && clip != nullptr && !clip->removedFromList)
        EmptyLoadedClip(clip, entry.previousHost, entry.previousMovieId, entry.previousRoot);
    entry.payload.reset();
    if (SwfMovieContext* context = entry.movieContext) {
        entry.movieContext = nullptr;
        // Unloads run on the main thread with the graphics context current;
        // the collector may free the context much later, or after it is gone.
        context->DisposeCaches();
        const std::int32_t id = context->movieId;
        // The slot is reused by the next load.
        if (id >= 1 && static_cast<std::size_t>(id) < movieContexts.size() && movieContexts[id] == context) {
            context->root = nullptr;
            movieContexts[id] = nullptr;
            std::vector<std::u16string> urls;
            for (auto& [key, value] : moviesByUrl) {
                if (value == context) urls.push_back(key);
            }
            for (const std::u16string& key : urls) moviesByUrl.Remove(key);
        }
    }
}

void SwfRuntime::PrepareAvm1ClipForLoad(Display::MovieClip* clip) {
    if (clip == nullptr || clip->removedFromList || clip == rootClip) return;
    std::shared_ptr<Avm1LoadedContent> entry = GetOrCreateLoadedContent(clip);
    ReleaseLoadedContent(clip, *entry, false);
    EmptyLoadedClip(clip, entry->previousHost, entry->previousMovieId, entry->previousRoot);
}

void SwfRuntime::ClearAvm1LoadedContent() {
    avm1LoadedContent.Clear();
    avm1ClipUrls.Clear();
}

// --- Placing and unloading ---

bool SwfRuntime::PlaceAvm1LoadedImage(Display::MovieClip* clip, std::shared_ptr<Display::SwfBitmapSurface> image,
                                      std::uint32_t byteCount, const std::u16string& url) {
    if (clip == nullptr || clip->removedFromList || !image) return false;
    std::shared_ptr<Avm1LoadedContent> entry = GetOrCreateLoadedContent(clip);
    ReleaseLoadedContent(clip, *entry, false);
    EmptyLoadedClip(clip, entry->previousHost, entry->previousMovieId, entry->previousRoot);
    clip->SetVisible(true);
    Display::BitmapObject* bitmap = Display::BitmapObject::Create();
    bitmap->movieId = clip->movieId;
    bitmap->surface = image;
    clip->PlaceChildAtDepth(bitmap, 0);
    entry->payload = std::move(image);
    entry->bytesLoaded = byteCount;
    entry->url = ResolveUrl(GetAvm1MovieUrl(clip), url);
    return true;
}

bool SwfRuntime::PlaceAvm1LoadedBytes(Display::MovieClip* clip, const Data& bytes, const std::u16string& url) {
    if (clip == nullptr || clip->removedFromList || !bytes || bytes->empty()) return false;
    const std::u16string resolved = ResolveUrl(GetAvm1MovieUrl(clip), url);
    const Data swf = ExtractEmbeddedSwf(bytes);
    std::shared_ptr<Tags::SwfMovie> loaded;
    if (swf && swf->size() >= 8 && (*swf)[1] == 'W' && (*swf)[2] == 'S') {
        try {
            Parsing::SwfParser parser(diagnostics);
            loaded = parser.Parse(*swf);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            diagnostics->Warn(SwfDiagnosticCategories::Parser,
                              "AVM1 nested SWF '" + ChildUtf8(resolved) + "' could not be parsed: " + error.what());
            loaded.reset();
        }
    }
    if (!loaded || !loaded->MainTimeline) {
        diagnostics->Warn(SwfDiagnosticCategories::Parser,
                          "MovieClipLoader response '" + ChildUtf8(resolved) + "' is not SWF, JPEG, PNG or GIF data.");
        return false;
    }
    if (loaded->IsActionScript3) {
        // An ActionScript 3 movie needs the other machine; this one cannot run it.
        diagnostics->Warn(SwfDiagnosticCategories::Parser,
                          "AVM1 loadMovie of the ActionScript 3 movie '" + ChildUtf8(resolved) + "' is not supported.");
        return false;
    }

    // The first movie to set a background colour gives the stage its colour.
    if (loaded->HasBackgroundColor && stage != nullptr && !stageSettings.hasBackgroundColor &&
        !stage->movieBackgroundColor && !stage->scriptBackgroundColor) {
        stageSettings.backgroundColor = loaded->BackgroundColor;
        stageSettings.hasBackgroundColor = true;
        stage->movieBackgroundColor = loaded->BackgroundColor;
        stage->backgroundColor = loaded->BackgroundColor;
    }
    // A clip a script stopped keeps its new content on hold until it plays.
    const bool stopped = clip != rootClip && !clip->playing;
    std::shared_ptr<Avm1LoadedContent> entry = GetOrCreateLoadedContent(clip);
    ReleaseLoadedContent(clip, *entry, false);
    // The first emptied slot (never the main movie's), else a new one.
    std::size_t slot = 1;
    while (slot < movieContexts.size() && movieContexts[slot] != nullptr) ++slot;
    SwfMovieContext* context =
        CreateMovieContext(loaded, static_cast<std::int32_t>(slot), static_cast<std::int32_t>(quality));
    if (slot == movieContexts.size())
        movieContexts.push_back(context);
    else
        movieContexts[slot] = context;
    context->url = resolved;
    context->root = clip;
    entry->movieContext = context;
    entry->url = resolved;
    ResolveImports(context, 1);

    clip->SetTimeline(context->clipHost.get(), loaded->MainTimeline, context->movieId, true);
    clip->loadedMovieRoot = 1;
    clip->SetVisible(true);
    if (clip == rootClip && stage != nullptr && loaded->Header) {
        stage->frameRect = loaded->Header->FrameSize;
        float rate = loaded->Header->FrameRate;
        if (!(rate >= 0.01f)) rate = 0.01f;
        frameRate = std::min(rate, 1000.0f);
        stage->frameRate = frameRate;
        scheduler.frameRate = frameRate;
    }
    if (loaded->Header) {
        diagnostics->Info(SwfDiagnosticCategories::Parser,
                          "AVM1 nested SWF loaded in place: " + Parsing::SwfParser::DescribeHeader(*loaded->Header) +
                              ", " + std::to_string(loaded->Characters.Count()) + " character(s).");
    }
    // A fresh script object and the movie's early init actions, then the clip's Load ahead of
    // everything its first frame queues.
    if (scriptMachines && scriptMachines->HasAvm1()) scriptMachines->PrepareLoadedMovie(*context, *clip);
    RaiseClipEvent(clip, Tags::SwfClipEventFlags::Load);
    if (!stopped) {
        if (timelines) timelines->InitializeTimeline(*clip);
    } else if (!clip->initialised) {
        clip->playing = false;
        clip->deferInitialisation = true;
    }
    return true;
}

bool SwfRuntime::UnloadAvm1Clip(Display::MovieClip* clip) {
    if (clip == nullptr) return false;
    std::shared_ptr<Avm1LoadedContent> entry;
    if (avm1LoadedContent.TryGetValue(clip, entry) && entry) {
        ForgetQueuedClipActions(clip);
        ReleaseLoadedContent(clip, *entry, true);
        avm1LoadedContent.Remove(clip);
        if (!clip->removedFromList) RaiseClipEvent(clip, Tags::SwfClipEventFlags::Unload);
        return true;
    }
    if (clip->removedFromList || clip == rootClip || clip->loadedMovieRoot != 0) return false;
    ForgetQueuedClipActions(clip);
    EmptyLoadedClip(clip, clip->host, clip->movieId, clip->isMovieRoot != 0);
    RaiseClipEvent(clip, Tags::SwfClipEventFlags::Unload);
    return true;
}

SwfRuntime::Data SwfRuntime::ReadAvm1LocalBytes(const std::u16string& url, Display::MovieClip* clip) {
    if (!avm1LocalReads || url.empty()) return nullptr;
    const std::u16string resolved = ResolveUrl(clip != nullptr ? GetAvm1ClipUrl(clip) : movieUrl, url);
    std::string path;
    if (!siteFolder.empty() || siteFolderMapper) {
        path = siteFolderMapper ? siteFolderMapper(resolved) : MapUrlIntoSiteFolder(siteFolder, resolved);
    } else {
        // A movie from the network never reads the user's files.
        if (GetAvm1SandboxType(clip) == SwfSandboxType::Remote) return nullptr;
        Uri uri;
        if (!Uri::TryCreate(resolved, UriKind::Absolute, uri) || !uri.IsFile() || uri.IsUnc()) return nullptr;
        path = ToNarrowPath(uri.LocalPath());
    }
    if (path.empty()) return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::string error;
    if (!ReadLocalFile(path, *bytes, error)) return nullptr;
    return bytes;
}

}  // namespace Veltrane::Core
