// The projector (the empty player window) and the menu bar's menus: the
// commands they queue and the tick step that runs them once the menu closed.
#include <algorithm>

#include "VeltraneVersion.h"
#include "base/AppServices.h"
#include "base/PlayerPrefs.h"
#include "base/TextEncoding.h"
#include "core/SwfContextMenu.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/SwfDeveloperTools.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "platform/Wallpaper.h"

namespace Veltrane::Core {

namespace {

using Item = SwfContextMenu::Item;

std::u16string Text(const std::string& text) { return TextEncoding::Utf8ToUtf16(text); }

// An item with the command key's label ("Ctrl+" and the key text) when |key| is set.
Item& Add(SwfContextMenu& menu, const char* label, const char* key, bool enabled, bool separator, bool checked,
          std::function<void()> action) {
    Item& item = menu.AddItem(Text(label), std::move(action), enabled, separator, checked);
    if (key != nullptr) item.shortcut = Text(std::string("Ctrl+") + key);
    return item;
}

std::shared_ptr<Item> Entry(const std::string& label, bool enabled, bool separator, bool checked,
                            std::function<void()> action) {
    auto item = std::make_shared<Item>();
    item->caption = Text(label);
    item->enabled = enabled;
    item->separatorBefore = separator;
    item->checked = checked;
    item->action = std::move(action);
    return item;
}

// Without a data folder the preferences would land in the working folder: they stay in memory then.
void SavePreferences() {
    if (!AppServices::PersistentDataPath.empty()) PlayerPrefs::Save();
}

}  // namespace

const std::vector<std::string>& SWFPlayer::MenuBarTitles() {
    static const std::vector<std::string> kTitles = {"File", "View", "Control", "Settings", "About"};
    return kTitles;
}

std::int32_t SWFPlayer::HdrFactorStep(std::int32_t value) {
    if (value > 7) return 8;
    if (value > 3) return 4;
    if (value < 2) return 1;
    return 2;
}

bool SWFPlayer::MovieRuns() const { return runtime_ != nullptr && runtime_->stage != nullptr; }

void SWFPlayer::RunProjectorMenuCommand(ProjectorCommand command) {
    switch (command) {
    case ProjectorCommand::Open: {
        if (openDialogShown || !showOpenDialog) return;
        openDialogShown = true;
        showOpenDialog({"Flash movies", {"swf", "exe", "scr", "air", "airi", "apk"}}, [this](const std::string& path) {
            openDialogShown = false;
            if (!path.empty()) OpenSource(path);
        });
        return;
    }
    case ProjectorCommand::FullScreen:
        if (setFullScreen) setFullScreen(!(isFullScreen && isFullScreen()));
        return;
    case ProjectorCommand::About:
        if (openUrl) openUrl(kWebsiteHome);
        return;
    default: return;
    }
}

std::shared_ptr<SwfContextMenu> SWFPlayer::BuildProjectorMenu() {
    auto menu = std::make_shared<SwfContextMenu>();
    const bool full = isFullScreen && isFullScreen();
    menu->AddItem(u"Open...", [this] { pendingProjectorCommand = ProjectorCommand::Open; });
    menu->AddItem(
        u"Full Screen", [this] { pendingProjectorCommand = ProjectorCommand::FullScreen; }, true, true, full);
    menu->AddItem(
        u"About Veltrane Player", [this] { pendingProjectorCommand = ProjectorCommand::About; }, true, true);
    return menu;
}

void SWFPlayer::ShowProjectorMenu() {
    if (!showContextMenu) return;
    std::shared_ptr<SwfContextMenu> menu = BuildProjectorMenu();
    menu->position = {pointerX, pointerY};
    showContextMenu(menu, false, false);
}

void SWFPlayer::AddProjectorMenuItems(SwfContextMenu& menu) {
    const bool separator = !menu.items.empty();
    menu.AddItem(
        u"Open...", [this] { pendingProjectorCommand = ProjectorCommand::Open; }, true, separator);
    menu.AddItem(
        u"Full Screen", [this] { pendingProjectorCommand = ProjectorCommand::FullScreen; }, true, false,
        isFullScreen && isFullScreen());
}

void SWFPlayer::UpdateProjector() {
    UpdateMenuBar();
    if (pendingMenuAction) {
        // An action that queues another one queues it for the next tick.
        std::function<void()> action = std::move(pendingMenuAction);
        pendingMenuAction = nullptr;
        action();
    }
    if (!projectorSource.empty()) TakeUpProjectorSource();
    if (pendingProjectorCommand != ProjectorCommand::None) {
        const ProjectorCommand command = pendingProjectorCommand;
        pendingProjectorCommand = ProjectorCommand::None;
        RunProjectorMenuCommand(command);
    }
    if (openMenuIndex >= 0 && openMenu && openMenu->done) {
        openMenu.reset();
        openMenuIndex = -1;
    }
    if (openMenuIndex >= 0 || contextMenuOpen || IsContextMenuActive()) return;
    const bool full = isFullScreen && isFullScreen();
    if (shortcutKeys.WentDown("Escape") && full) {
        // The movie's own full screen handles its Escape itself.
        if (runtime_ && runtime_->fullScreen.movieEntered) return;
        if (runtime_ && reserveKey) {
            reserveKey(27, true);
            reserveKey(27, false);
        }
        if (setFullScreen) setFullScreen(false);
        return;
    }
    if (runtime_) return;
    if (shortcutKeys.WentDown("MouseRight")) {
        ShowProjectorMenu();
        return;
    }
    const bool command = shortcutKeys.IsDown("ControlLeft") || shortcutKeys.IsDown("ControlRight");
    const bool alt = shortcutKeys.IsDown("AltLeft") || shortcutKeys.IsDown("AltRight");
    if (!command || alt) return;
    if (shortcutKeys.WentDown("KeyO")) {
        RunProjectorMenuCommand(ProjectorCommand::Open);
    } else if (shortcutKeys.WentDown("KeyF")) {
        RunProjectorMenuCommand(ProjectorCommand::FullScreen);
    } else if (shortcutKeys.WentDown("KeyQ") || shortcutKeys.WentDown("KeyW")) {
        AppServices::Quit();
    }
}

void SWFPlayer::WrapMenuActions(std::vector<std::shared_ptr<Item>>& items) {
    for (const std::shared_ptr<Item>& item : items) {
        if (!item->action) continue;
        std::function<void()> action = std::move(item->action);
        item->action = [this, action] { pendingMenuAction = action; };
    }
}

std::shared_ptr<SwfContextMenu> SWFPlayer::BuildMenuBarMenu(std::int32_t index) {
    auto menu = std::make_shared<SwfContextMenu>();
    const bool runs = MovieRuns();
    Display::MovieClip* root = runtime_ ? runtime_->rootClip : nullptr;
    const float zoom = runs ? runtime_->stage->zoom : 1.0f;
    auto command = [this](const char* name) {
        return [this, name] {
            if (runtime_ && runtime_->RunPlayerCommand(name)) InvalidatePresentation();
        };
    };
    switch (index) {
    case 0:
        Add(*menu, "Open...", "O", true, false, false, [this] { RunProjectorMenuCommand(ProjectorCommand::Open); });
        Add(*menu, "Restart", nullptr, !currentSource.empty() && projectorSource.empty(), false, false, [this] {
            if (!currentSource.empty()) OpenSource(currentSource);
        });
        Add(*menu, "Save Screenshot", "Shift+S", runs, true, false, [this] { TakeScreenshot(); });
        Add(*menu, "Record Video", "Shift+R", runs, false, false,
            [this] { ToolsMessage("Video recording is not available in this build"); });
        Add(*menu, "Exit", "Q", true, true, false, [] { AppServices::Quit(); });
        break;
    case 1:
        Add(*menu, "Full Screen", "F", true, false, isFullScreen && isFullScreen(),
            [this] { RunProjectorMenuCommand(ProjectorCommand::FullScreen); });
        Add(*menu, "Zoom In", "=", runs, true, false, command("zoomIn"));
        Add(*menu, "Zoom Out", "-", runs && zoom > 1.0f, false, false, command("zoomOut"));
        Add(*menu, "Show All", "1", runs && zoom > 1.0f, false, false, command("showAll"));
        if (developerTools) {
            Item& developer = Add(*menu, "Developer", nullptr, true, true, false, nullptr);
            developer.submenu = BuildDeveloperEntries();
        }
        break;
    case 2:
        Add(*menu, "Play", "Enter", root != nullptr, false, root != nullptr && root->playing, command("play"));
        Add(*menu, "Rewind", "R", root != nullptr, false, false, command("rewind"));
        Add(*menu, "Faster", "Shift+Right", runs && playbackSpeed < 4.0, true, false, [this] { StepPlaybackSpeed(1); });
        Add(*menu, "Slower", "Shift+Left", runs && playbackSpeed > 0.25, false, false,
            [this] { StepPlaybackSpeed(-1); });
        Add(*menu, "Normal Speed", "Shift+0", runs && playbackSpeed != 1.0, false, false,
            [this] { SetPlaybackSpeed(1.0); });
        break;
    case 3: {
        Add(*menu, "Frame Interpolation", nullptr, true, false, smoothMotion, [this] {
            smoothMotion = !smoothMotion;
            PlayerPrefs::SetInt("Veltrane.Library.SmoothMotion", smoothMotion ? 1 : 0);
            SavePreferences();
        });
        Item& resolution = Add(*menu, "Resolution", nullptr, hdrFactor < 2, false, false, nullptr);
        resolution.submenu = BuildResolutionEntries();
        Item& hdr = Add(*menu, "HDR", nullptr, true, false, false, nullptr);
        hdr.submenu = BuildHdrEntries();
        Add(*menu, "Vuvud Ariruv Settings...", nullptr, runs && settingsPanel != nullptr, true, false,
            [this] { OpenSettingsByName("default"); });
        break;
    }
    case 4:
        menu->AddItem(Text(std::string(Platform::ProductName()) + " " + VELTRANE_VERSION_TEXT), nullptr, false);
        menu->AddItem(
            u"Website",
            [this] {
                if (openUrl) openUrl(kWebsiteHome);
            },
            true, true);
        menu->AddItem(u"What's New", [this] {
            if (openUrl) openUrl(kWebsiteNews);
        });
        menu->AddItem(u"Get Veltrane with the Game Library", [this] {
            if (openUrl) openUrl(kWebsiteDownload);
        });
        break;
    default: return menu;
    }
    WrapMenuActions(menu->items);
    return menu;
}

std::vector<std::shared_ptr<SwfContextMenu::Item>> SWFPlayer::BuildResolutionEntries() {
    std::vector<std::shared_ptr<Item>> entries;
    entries.push_back(Entry("Auto", true, false, renderScaleAuto, [this] {
        pendingMenuAction = [this] {
            SetRenderScaleAuto(true);
            SaveRenderScalePreferences();
        };
    }));
    std::vector<std::int32_t> percents = {50, 75, 100, 150, 200, 300, 400};
    if (!renderScaleAuto && std::find(percents.begin(), percents.end(), renderScalePercent) == percents.end()) {
        percents.push_back(renderScalePercent);
        std::sort(percents.begin(), percents.end());
    }
    bool first = true;
    for (const std::int32_t percent : percents) {
        entries.push_back(Entry(std::to_string(percent) + "%", true, first,
                                !renderScaleAuto && percent == renderScalePercent, [this, percent] {
                                    pendingMenuAction = [this, percent] {
                                        renderScaleAuto = false;
                                        SetRenderScalePercent(percent);
                                        SaveRenderScalePreferences();
                                    };
                                }));
        first = false;
    }
    return entries;
}

std::vector<std::shared_ptr<SwfContextMenu::Item>> SWFPlayer::BuildDeveloperEntries() {
    std::vector<std::shared_ptr<Item>> entries;
    std::shared_ptr<SwfDeveloperTools> tools = developerTools;
    if (!tools) return entries;
    const bool lines = tools->HasLines();
    const bool runs = MovieRuns();
    auto entry = [&](const char* label, const char* key, bool enabled, bool separator, bool checked,
                     std::function<void()> action) {
        std::shared_ptr<Item> item = Entry(label, enabled, separator, checked, std::move(action));
        if (key != nullptr) item->shortcut = Text(std::string("Ctrl+Shift+") + key);
        entries.push_back(item);
    };
    entry("Output", "O", true, false, tools->shown, [this] {
        if (developerTools) SetDeveloperOutputShown(!developerTools->shown);
    });
    entry("Copy Output", nullptr, lines, false, false, [this] { CopyDeveloperOutput(); });
    entry("Clear Output", nullptr, lines, false, false, [this] {
        if (developerTools) developerTools->ClearLog();
    });
    entry("Show Redraw Regions", nullptr, true, true, tools->redrawRegions, [this] {
        if (!developerTools) return;
        developerTools->redrawRegions = !developerTools->redrawRegions;
        developerTools->ResetRedrawRegions();
    });
    entry("Inspector", "I", true, false, tools->inspector, [this] {
        if (developerTools) developerTools->inspector = !developerTools->inspector;
    });
    entry("Pause", "P", runs, true, developerPaused, [this] { SetDeveloperPause(!developerPaused); });
    entry("Next Frame", "N", runs, false, false, [this] { StepDeveloperFrame(); });
    WrapMenuActions(entries);
    return entries;
}

std::vector<std::shared_ptr<SwfContextMenu::Item>> SWFPlayer::BuildHdrEntries() {
    std::vector<std::shared_ptr<Item>> entries;
    const std::int32_t current = HdrFactorStep(hdrFactor);
    for (const std::int32_t factor : {1, 2, 4, 8}) {
        entries.push_back(Entry(factor == 1 ? std::string("Off") : "x" + std::to_string(factor), true, false,
                                factor == current, [this, factor] {
                                    pendingMenuAction = [this, factor] {
                                        hdrFactor = factor;
                                        PlayerPrefs::SetInt("Veltrane.Library.HDR", factor);
                                        SavePreferences();
                                        InvalidatePresentation();
                                    };
                                }));
    }
    return entries;
}

void SWFPlayer::SaveRenderScalePreferences() {
    PlayerPrefs::SetInt("Veltrane.Library.RenderScale", renderScalePercent);
    PlayerPrefs::SetInt("Veltrane.Library.RenderScaleAuto", renderScaleAuto ? 1 : 0);
    SavePreferences();
}

void SWFPlayer::OpenMenuBarMenu(std::int32_t index, bool openedByPress, bool highlightFirst) {
    if (index < 0 || index > 4) return;
    if (openMenu && !openMenu->done) openMenu->Dismiss();
    openMenu = BuildMenuBarMenu(index);
    openMenuIndex = index;
    if (showContextMenu) showContextMenu(openMenu, openedByPress, highlightFirst);
}

void SWFPlayer::StepMenuBar(std::int32_t direction) {
    if (openMenuIndex < 0 || (direction != 1 && direction != -1)) return;
    OpenMenuBarMenu((direction + openMenuIndex + 5) % 5, false, true);
}

}  // namespace Veltrane::Core
