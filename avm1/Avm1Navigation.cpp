// getURL-style requests: printing, FS commands and navigation.
#include "avm1/Avm1Context.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Avm1 {

namespace Avm1NavigationDetail {

char16_t Upper(char16_t unit) {
    if (unit < 128) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
    return Types::SwfCaseMapping::ToUpper(unit);
}

bool StartsWithIgnoringCase(const std::u16string& text, const char16_t* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= text.size() || Upper(text[i]) != Upper(prefix[i])) return false;
    }
    return true;
}

}  // namespace Avm1NavigationDetail

bool Avm1Context::TryParseFsCommand(const std::u16string& url, std::u16string& command) {
    if (Avm1NavigationDetail::StartsWithIgnoringCase(url, u"fscommand:")) {
        command = url.substr(10);
        return true;
    }
    command.clear();
    return false;
}

bool Avm1Context::TryPrintTarget(const std::u16string& url, const std::u16string& target,
                                 Display::DisplayObject* base) {
    bool bitmap;
    if (Avm1NavigationDetail::StartsWithIgnoringCase(url, u"printasbitmap:")) {
        bitmap = true;
    } else if (Avm1NavigationDetail::StartsWithIgnoringCase(url, u"print:")) {
        bitmap = false;
    } else {
        return false;
    }
    if (printTarget) printTarget(target, base, bitmap);
    return true;
}

bool Avm1Context::GetUrl(const std::u16string& url, const std::u16string& target, int32_t method, bool loadTarget,
                         bool loadVariables, bool fromGetUrl2, Display::DisplayObject* source, bool& isFsCommand,
                         const std::shared_ptr<std::vector<uint8_t>>& body, const std::u16string& contentType,
                         const Avm1RequestHeaders* headers, const std::optional<std::u16string>& originalUrl,
                         const std::optional<std::u16string>& variables) {
    std::u16string workingTarget = target;
    if (TryPrintTarget(url, workingTarget, source)) {
        isFsCommand = false;
        return true;
    }
    std::u16string command;
    if (TryParseFsCommand(url, command)) {
        isFsCommand = true;
        if (IsClosed() || !fsCommandRequested.HasHandlers()) return false;
        const Avm1FsCommandRequest request{command, workingTarget, source};
        fsCommandRequested.Invoke(request);
        return true;
    }
    isFsCommand = false;
    if (!loadTarget && !loadVariables) {
        const std::u16string rest =
            !workingTarget.empty() && workingTarget[0] == u'_' ? workingTarget.substr(1) : workingTarget;
        if (rest.size() == 5 && Types::SwfCaseMapping::EqualsIgnoreCase(rest.data(), rest.size(), u"blank", 5)) {
            workingTarget = u"_blank";
        }
    }
    Avm1NavigationRequest request;
    request.url = url;
    request.target = workingTarget;
    request.method = method;
    request.loadTarget = loadTarget;
    request.loadVariables = loadVariables;
    request.fromGetUrl2 = fromGetUrl2;
    request.source = source;
    request.body = body ? body : std::make_shared<std::vector<uint8_t>>();
    request.contentType = contentType;
    if (headers != nullptr) {
        for (const auto& [name, values] : *headers) request.headers.Set(name, values);
    }
    request.originalUrl = originalUrl ? *originalUrl : url;
    request.variables = variables;
    const bool hasSubscribers = !IsClosed() && navigationRequested.HasHandlers();
    if (navigationObserver) navigationObserver(request, hasSubscribers);
    if (hasSubscribers) navigationRequested.Invoke(request);
    return hasSubscribers;
}

}  // namespace Veltrane::Avm1
