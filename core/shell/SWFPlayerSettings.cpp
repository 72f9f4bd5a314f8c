// The settings panel bound to the running movie, and the per-site camera and
// microphone decisions the user chose to remember (the privacy file).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/AppServices.h"
#include "base/Char.h"
#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/SwfContextMenuView.h"
#include "core/shell/SwfSettingsPanelView.h"
#include "input/SwfInputManager.h"
#include "media/SwfCaptureHub.h"
#include "os/StoragePaths.h"

namespace Veltrane::Core {

namespace {

std::u16string FoldKey(const std::string& key) {
    std::u16string folded = TextEncoding::Utf8ToUtf16(key);
    for (char16_t& unit : folded) unit = Types::SwfCaseMapping::UpperCaseUnit(unit);
    return folded;
}

std::string TrimWhiteSpace(const std::string& text) {
    const std::u16string units = TextEncoding::Utf8ToUtf16(text);
    std::size_t start = 0;
    std::size_t end = units.size();
    while (start < end && Char::IsWhiteSpace(units[start])) ++start;
    while (end > start && Char::IsWhiteSpace(units[end - 1])) --end;
    return TextEncoding::Utf16ToUtf8(units.substr(start, end - start));
}

// The store in the file's order; a key set again (in any case) keeps its place.
void PutDecision(PrivacyDecisions& store, const std::string& key, std::int32_t decision) {
    const std::u16string folded = FoldKey(key);
    for (auto& entry : store) {
        if (FoldKey(entry.first) == folded) {
            entry.second = decision;
            return;
        }
    }
    store.emplace_back(key, decision);
}

void WritePrivacyDecisions(const PrivacyDecisions& store) {
    std::string text;
    for (const auto& [key, decision] : store) text += key + "=" + (decision == 1 ? "allow" : "deny") + "\n";
    // Written beside the file and renamed over it: a write cut short keeps the decisions stored before.
    const std::string path = SWFPlayer::GetPrivacyDecisionsPath();
    if (path.empty()) return;
    const std::string partial = path + ".tmp";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) std::filesystem::remove(partial, error);
}

// The panel's view of the bound movie's capture hub. The movie lists no
// capture devices yet.
class HubPermission final : public ISwfCapturePermission {
public:
    explicit HubPermission(Media::SwfCaptureHub& hub) : hub_(hub) {}
    std::string Site() const override { return hub_.Site(); }
    std::int32_t Decision() const override { return static_cast<std::int32_t>(hub_.Decision()); }
    void Answer(bool allow, bool remember) override { hub_.SetDecision(allow, remember); }
    bool RequestPending() const override { return hub_.RequestPending(); }
    void ClearPendingRequest() override { hub_.ClearPendingRequest(); }
    std::vector<std::u16string> Microphones() const override { return {}; }
    std::vector<std::u16string> Cameras() const override { return {}; }
    std::int32_t ChosenMicrophone() const override { return -1; }
    std::int32_t ChosenCamera() const override { return -1; }
    void ChooseMicrophone(std::int32_t) override {}
    void ChooseCamera(std::int32_t) override {}

private:
    Media::SwfCaptureHub& hub_;
};

}  // namespace

std::string SWFPlayer::GetPrivacyDecisionsPath() {
    // Like the preferences: without a data folder nothing is read or written (never the working folder).
    if (AppServices::PersistentDataPath.empty()) return {};
    return Storage::CombinePath(AppServices::PersistentDataPath, "VeltranePrivacy.txt");
}

PrivacyDecisions SWFPlayer::LoadPrivacyDecisions() {
    PrivacyDecisions store;
    try {
        const std::string path = GetPrivacyDecisionsPath();
        if (path.empty()) return store;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return store;
        // The file holds a handful of short lines; anything past 1 MiB is not ours to read.
        if (std::filesystem::file_size(path, error) > (1u << 20) || error) return store;
        std::ifstream in(path, std::ios::binary);
        if (!in) return store;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t i = 0;
        if (bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
            static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
            i = 3;
        std::vector<std::string> lines;
        std::string line;
        for (; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r' || c == '\n') {
                lines.push_back(line);
                line.clear();
                if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            } else {
                line += c;
            }
        }
        if (!line.empty()) lines.push_back(line);
        for (const std::string& text : lines) {
            const std::size_t equals = text.rfind('=');
            if (equals == std::string::npos || equals == 0) continue;
            const std::string key = TrimWhiteSpace(text.substr(0, equals));
            const std::string value = TrimWhiteSpace(text.substr(equals + 1));
            if (value == "allow") {
                PutDecision(store, key, 1);
            } else if (value == "deny") {
                PutDecision(store, key, 2);
            }
        }
    } catch (...) {
        // What was read so far stands.
    }
    return store;
}

std::optional<std::int32_t> SWFPlayer::GetPrivacyDecision(const std::string& site) {
    const std::u16string folded = FoldKey(site);
    for (const auto& [key, decision] : LoadPrivacyDecisions()) {
        if (FoldKey(key) == folded) return decision;
    }
    return std::nullopt;
}

void SWFPlayer::SetPrivacyDecision(const std::string& site, std::int32_t decision) {
    if (site.empty()) return;
    PrivacyDecisions store = LoadPrivacyDecisions();
    PutDecision(store, site, decision);
    WritePrivacyDecisions(store);
}

void SWFPlayer::RemovePrivacyDecision(const std::string& site) {
    if (site.empty()) return;
    PrivacyDecisions store = LoadPrivacyDecisions();
    const std::u16string folded = FoldKey(site);
    const auto removed = std::remove_if(store.begin(), store.end(),
                                        [&folded](const auto& entry) { return FoldKey(entry.first) == folded; });
    if (removed == store.end()) return;
    store.erase(removed, store.end());
    WritePrivacyDecisions(store);
}

PrivacyDecisions SWFPlayer::ListPrivacyDecisions() {
    PrivacyDecisions store = LoadPrivacyDecisions();
    std::sort(store.begin(), store.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return store;
}

void SWFPlayer::ChangePrivacyDecision(const std::string& site, std::optional<std::int32_t> decision) {
    if (site.empty()) return;
    // The running movie follows a change of its own site at once.
    Media::SwfCaptureHub* hub = runtime_ ? &runtime_->CaptureHub() : nullptr;
    if (hub != nullptr && FoldKey(hub->Site()) != FoldKey(site)) hub = nullptr;
    if (decision && (*decision == 1 || *decision == 2)) {
        if (hub != nullptr && hub->storeChoice) {
            hub->SetDecision(*decision == 1, true);
        } else {
            SetPrivacyDecision(site, *decision);
        }
    } else {
        RemovePrivacyDecision(site);
        if (hub != nullptr) hub->ClearDecision();
    }
}

std::int64_t SWFPlayer::FolderBytes(const std::string& folder) {
    if (folder.empty()) return 0;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return 0;
    std::int64_t total = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const std::uintmax_t size = it->file_size(sizeError);
            if (!sizeError) total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

std::int64_t SWFPlayer::GetLocalStorageBytes() const { return runtime_ ? FolderBytes(movieSaveFolder) : 0; }

void SWFPlayer::EnableSettingsPanel() {
    if (!settingsPanel) settingsPanel = std::make_unique<SwfSettingsPanelView>();
    settingsPanel->SetEnabled(true);
}

void SWFPlayer::AttachSettings() {
    if (!runtime_ || !settingsPanel) return;
    settingsRuntime = runtime_;
    settingsPanelNameSubscription = runtime_->SettingsPanelRequested.Add(
        [this](const std::u16string& name) { OpenSettingsByName(TextEncoding::Utf16ToUtf8(name)); });
    // The context menu is still closing: the panel opens on the next tick.
    settingsItemSubscription = runtime_->SettingsRequested.Add([this] { settingsRequested = true; });
    // Camera and microphone: the movie's request prompts on the privacy tab;
    // a prompt that cannot show leaves the request open to be asked again.
    Media::SwfCaptureHub& hub = runtime_->CaptureHub();
    hubPermission_ = std::make_unique<HubPermission>(hub);
    capturePermission = hubPermission_.get();
    captureRequestSubscription = hub.accessRequested.Add([this] {
        OpenSettings(SwfSettingsPanelView::Tab::Privacy, true);
        if (!IsSettingsPanelOpen() && runtime_) runtime_->CaptureHub().ClearPendingRequest();
    });
    hub.lookupChoice = [](const std::string& site) -> std::optional<Media::SwfCaptureAccess> {
        const std::optional<std::int32_t> stored = GetPrivacyDecision(site);
        if (stored == 1) return Media::SwfCaptureAccess::Allow;
        if (stored == 2) return Media::SwfCaptureAccess::Block;
        return std::nullopt;
    };
    hub.storeChoice = [](const std::string& site, Media::SwfCaptureAccess access) {
        SetPrivacyDecision(site, static_cast<std::int32_t>(access));
    };
}

void SWFPlayer::DetachSettings() {
    if (!runtime_) return;
    if (settingsPanelNameSubscription != 0) runtime_->SettingsPanelRequested.Remove(settingsPanelNameSubscription);
    if (settingsItemSubscription != 0) runtime_->SettingsRequested.Remove(settingsItemSubscription);
    settingsPanelNameSubscription = 0;
    settingsItemSubscription = 0;
    settingsRequested = false;
    if (settingsRuntime == runtime_) settingsRuntime = nullptr;
    if (settingsPanel) settingsPanel->Close(overlayFrame_);
    Media::SwfCaptureHub& hub = runtime_->CaptureHub();
    if (captureRequestSubscription != 0) hub.accessRequested.Remove(captureRequestSubscription);
    captureRequestSubscription = 0;
    hub.lookupChoice = nullptr;
    hub.storeChoice = nullptr;
    capturePermission = nullptr;
}

void SWFPlayer::OpenSettingsByName(const std::string& name) {
    SwfSettingsPanelView::Tab tab = SwfSettingsPanelView::Tab::Privacy;
    if (name == "camera") {
        tab = SwfSettingsPanelView::Tab::Camera;
    } else if (name == "microphone") {
        tab = SwfSettingsPanelView::Tab::Microphone;
    } else if (name == "localStorage") {
        tab = SwfSettingsPanelView::Tab::Storage;
    }
    OpenSettings(tab, false);
}

void SWFPlayer::OpenSettings(SwfSettingsPanelView::Tab tab, bool prompted) {
    if (!settingsPanel || !settingsRuntime || settingsRuntime != runtime_) return;
    if (SwfContextMenuView* view = ContextMenuView()) view->Close(overlayFrame_);
    settingsInputBlocked_ = true;
    ApplyMovieInputBlock();
    SwfRuntime* runtime = settingsRuntime;
    settingsPanel->Open(
        capturePermission, tab, prompted, [this, runtime] { return runtime == runtime_ ? GetLocalStorageBytes() : 0; },
        [this, runtime] {
            if (runtime != runtime_) return;
            settingsInputBlocked_ = false;
            ApplyMovieInputBlock();
        },
        overlayFrame_, GetUiScale(screenDpi, OverlayInput().windowHeight));
}

void SWFPlayer::OpenDefaultSettings() {
    settingsRequested = false;
    OpenSettingsByName("default");
}

bool SWFPlayer::IsSettingsPanelOpen() const { return settingsPanel && settingsPanel->IsOpen(); }

bool SWFPlayer::IsSettingsPanelActive() const {
    return settingsPanel && (settingsPanel->IsOpen() || settingsPanel->CloseFrame() == overlayFrame_);
}

}  // namespace Veltrane::Core
