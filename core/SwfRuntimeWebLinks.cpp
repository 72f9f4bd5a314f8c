// Web pages a movie asks to open: getURL requests that no host handler
// serves, and navigateToURL. Only http and https pages open, in the desktop's
// browser, and only once the user has allowed it.
#include <exception>
#include <string>

#include "base/StringHelpers.h"
#include "base/PlayerPrefs.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/SwfRuntime.h"

namespace Veltrane::Core {

namespace {

bool StartsWithAsciiIgnoringCase(const std::u16string& text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The trimmed URL when it names an http or https page, else empty.
std::u16string WebPageUrl(const std::u16string& url) {
    std::u16string trimmed = StringTrimWhiteSpace(url);
    // Control characters have no place in a link the browser is handed.
    for (const char16_t c : trimmed) {
        if (c < 0x20 || c == 0x7F) return {};
    }
    if (StartsWithAsciiIgnoringCase(trimmed, u"http://") || StartsWithAsciiIgnoringCase(trimmed, u"https://"))
        return trimmed;
    return {};
}

}  // namespace

bool SwfRuntime::AreWebLinksEnabled() { return PlayerPrefs::GetInt("Veltrane.Library.OpenWebLinks", 0) != 0; }

void SwfRuntime::HandleAvm1Navigation(const std::u16string& requestUrl) {
    // The host's own handlers serve every request when there are any.
    if (!navigationHandlers_.Empty()) return;
    const std::u16string url = WebPageUrl(requestUrl);
    if (!url.empty()) OpenWebLink(url, "getURL");
}

void SwfRuntime::NavigateToUrl(const std::u16string& url) {
    const std::u16string page = WebPageUrl(url);
    if (!page.empty()) OpenWebLink(page, "navigateToURL");
}

bool SwfRuntime::OpenWebLink(const std::u16string& url, const char* source) {
    const std::string lead = std::string(source) + "('" + TextEncoding::Utf16ToUtf8(url) + "') ";
    auto report = [this, &lead](bool warning, const std::string& ending) {
        if (!diagnostics) return;
        if (warning)
            diagnostics->Warn(SwfDiagnosticCategories::Network, lead + ending);
        else
            diagnostics->Info(SwfDiagnosticCategories::Network, lead + ending);
    };
    if (automatedHost) {
        report(false, "not opened: automated host has no browser.");
        return false;
    }
    if (!AreWebLinksEnabled()) {
        report(false, "not opened: web links are off (Settings > Appearance > Open web links).");
        return false;
    }
    if (recordPlaying) return true;
    if (!openWebPage) {
        report(true, "failed: no platform host can open URLs.");
        return false;
    }
    try {
        openWebPage(TextEncoding::Utf16ToUtf8(url));
    } catch (const std::exception& error) {
        report(true, std::string("failed: ") + error.what());
        return false;
    }
    return true;
}

}  // namespace Veltrane::Core
