// Recording stand-ins for the script-machine host and the clip timelines.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/IMovieClipTimelines.h"
#include "core/IScriptMachineHost.h"
#include "display/MovieClip.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::CoreTesting {

class FakeScriptHost : public Core::IScriptMachineHost {
public:
    void SetUp(Core::SwfRuntime&, bool) override {}
    void ShutDown(Core::SwfRuntime&) noexcept override {}
    bool HasAvm1() const override { return avm1; }
    bool HasAvm2() const override { return avm2; }
    void RunInitActionsForSprite(Core::SwfMovieContext&, std::uint16_t id, Display::MovieClip&) override {
        initActionSprites.push_back(id);
    }
    bool IsSpriteOnlyClass(Core::SwfMovieContext&, Display::MovieClip&) override { return spriteOnly; }
    void* TakeRegisteredConstructor(Display::DisplayObject& target) override {
        auto found = constructors.find(&target);
        if (found == constructors.end()) return nullptr;
        void* constructor = found->second;
        constructors.erase(found);
        classStates[&target] = ClassState::Constructed;
        return constructor;
    }
    std::int32_t CountUnloadHandlers(Display::DisplayObject&) override { return unloadHandlers; }
    ClassState ClassStateOf(Display::DisplayObject& target) override {
        auto found = classStates.find(&target);
        if (found != classStates.end()) return found->second;
        return constructors.count(&target) != 0 ? ClassState::Bound : ClassState::None;
    }
    std::shared_ptr<Tags::SwfFontCharacter> ResolveScriptFont(Display::TextFieldObject&, const std::u16string& name,
                                                              bool, bool, std::int32_t& movieIndex) override {
        scriptFontRequests.push_back(name);
        movieIndex = scriptFont ? 0 : -1;
        return scriptFont;
    }
    void ForgetUnloadedClip(Display::DisplayObject& target) override { forgotten.push_back(&target); }
    void CloneGraphicsSurface(Display::DisplayObject& source, Display::DisplayObject& copy) override {
        clonedSurfaces.emplace_back(&source, &copy);
    }
    // A class registered for |id| by now (classesById) binds the clip.
    void BindRegisteredClass(Core::SwfMovieContext*, std::uint16_t id, Display::MovieClip& clip) override {
        boundIds.push_back(id);
        auto found = classesById.find(id);
        if (found != classesById.end() && ClassStateOf(clip) == ClassState::None) constructors[&clip] = found->second;
    }
    void CopyInitObject(Display::MovieClip&, GcObject& initObject) override {
        copiedInitObjects.push_back(&initObject);
    }
    bool RunPendingRegisteredConstructor(Display::MovieClip&) override { return pendingConstructor; }
    bool ClipPrototypeHandlesUnload() override { return prototypeHandlesUnload; }
    bool HasRegisteredClasses() override { return !registeredSymbols.empty(); }
    bool IsRegisteredSymbol(const std::u16string& name) override { return registeredSymbols.count(name) != 0; }
    void RunClipActions(Display::DisplayObject&, const std::shared_ptr<std::vector<std::uint8_t>>& actions) override {
        ranActions.push_back(actions);
    }
    std::int32_t AddNavigationHandler(NavigationHandler handler) override {
        navigation.emplace(nextId, std::move(handler));
        return nextId++;
    }
    void RemoveNavigationHandler(std::int32_t id) override { navigation.erase(id); }
    std::int32_t AddFsCommandHandler(FsCommandHandler handler) override {
        fsCommands.emplace(nextId, std::move(handler));
        return nextId++;
    }
    void RemoveFsCommandHandler(std::int32_t id) override { fsCommands.erase(id); }
    std::optional<std::u16string> ScriptMultitouchInputMode() override { return multitouchMode; }
    bool SkipsSlowFrames() override { return skipsSlowFrames; }
    std::u16string NextInstanceName() override { return u"instance" + std::u16string(1, u'0' + ++instances % 10); }
    void DispatchRemoved(Display::DisplayObject& object) override { removedEvents.push_back(&object); }
    void RunFrameScriptsTree(Display::DisplayObject& object) override { frameScriptTrees.push_back(&object); }
    void DispatchTouchEvent(const Core::SwfTouchDelivery& delivery) override { touches.push_back(delivery); }
    void DispatchGestureEvent(const Core::SwfGestureDelivery& delivery) override { gestures.push_back(delivery); }

    bool avm1 = true;
    bool avm2 = false;
    std::optional<std::u16string> multitouchMode;
    bool skipsSlowFrames = false;
    int instances = 0;
    std::vector<Display::DisplayObject*> removedEvents;
    std::vector<Display::DisplayObject*> frameScriptTrees;
    std::vector<Core::SwfTouchDelivery> touches;
    std::vector<Core::SwfGestureDelivery> gestures;
    bool spriteOnly = false;
    std::int32_t unloadHandlers = 0;
    std::vector<std::uint16_t> initActionSprites;
    std::unordered_map<Display::DisplayObject*, void*> constructors;
    std::vector<Display::DisplayObject*> forgotten;
    std::unordered_map<Display::DisplayObject*, ClassState> classStates;
    std::unordered_map<std::uint16_t, void*> classesById;
    bool prototypeHandlesUnload = false;
    std::unordered_set<std::u16string> registeredSymbols;
    std::shared_ptr<Tags::SwfFontCharacter> scriptFont;
    std::vector<std::u16string> scriptFontRequests;
    std::vector<std::pair<Display::DisplayObject*, Display::DisplayObject*>> clonedSurfaces;
    std::vector<std::uint16_t> boundIds;
    std::vector<GcObject*> copiedInitObjects;
    bool pendingConstructor = false;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> ranActions;
    std::unordered_map<std::int32_t, NavigationHandler> navigation;
    std::unordered_map<std::int32_t, FsCommandHandler> fsCommands;
    std::int32_t nextId = 100;
};

class FakeTimelines : public Core::IMovieClipTimelines {
public:
    void BindTimeline(Display::MovieClip& clip, Core::SwfMovieContext* host,
                      std::shared_ptr<Tags::SwfTimeline> timeline) override {
        Entry& entry = entries[&clip];
        entry.host = host;
        entry.timeline = std::move(timeline);
    }
    void InitializeTimeline(Display::MovieClip& clip) override { entries[&clip].initialized = true; }
    std::int32_t FrameCount(Display::MovieClip& clip) override {
        const Entry& entry = entries[&clip];
        return entry.timeline ? static_cast<std::int32_t>(entry.timeline->Frames.size()) : 0;
    }
    std::int32_t CurrentFrameIndex(Display::MovieClip& clip) override { return entries[&clip].frame; }
    void SetNeverPlays(Display::MovieClip& clip) override { entries[&clip].neverPlays = true; }
    std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> ClipActions(Display::DisplayObject& object) override {
        auto found = clipActions.find(&object);
        return found == clipActions.end() ? std::vector<std::shared_ptr<Tags::SwfClipActionRecord>>() : found->second;
    }

    std::uint32_t ClipEventMask(Display::DisplayObject& object) override {
        auto found = masks.find(&object);
        return found == masks.end() ? 0 : found->second;
    }
    void SetClipActions(Display::DisplayObject& object, std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> actions,
                        std::uint32_t mask) override {
        clipActions[&object] = std::move(actions);
        masks[&object] = mask;
    }

    struct Entry {
        Core::SwfMovieContext* host = nullptr;
        std::shared_ptr<Tags::SwfTimeline> timeline;
        bool initialized = false;
        bool neverPlays = false;
        std::int32_t frame = 0;
    };
    std::unordered_map<Display::MovieClip*, Entry> entries;
    std::unordered_map<Display::DisplayObject*, std::vector<std::shared_ptr<Tags::SwfClipActionRecord>>> clipActions;
    std::unordered_map<Display::DisplayObject*, std::uint32_t> masks;
};

}  // namespace Veltrane::CoreTesting
