// The ActionScript 1/2 machine as the movie runtime sees it: one context and
// its interpreter per runtime, made when a movie that is not ActionScript 3
// loads. Install() makes the runtime build it.
#pragma once

#include <memory>

#include "core/IScriptMachineHost.h"

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Interpreter;

class Avm1ScriptMachineHost final : public Core::IScriptMachineHost {
public:
    explicit Avm1ScriptMachineHost(Core::SwfRuntime& runtime);
    ~Avm1ScriptMachineHost() override;

    // Installs the factory every runtime uses from now on.
    static void Install();
    static std::unique_ptr<Core::IScriptMachineHost> Create(Core::SwfRuntime& runtime);

    void SetUp(Core::SwfRuntime& runtime, bool actionScript3) override;
    void ShutDown(Core::SwfRuntime& runtime) noexcept override;
    bool HasAvm1() const override { return interpreter_ != nullptr; }
    bool HasAvm2() const override { return false; }
    void RunInitActionsForSprite(Core::SwfMovieContext& context, std::uint16_t id, Display::MovieClip& clip) override;
    bool IsSpriteOnlyClass(Core::SwfMovieContext&, Display::MovieClip&) override { return false; }
    void* TakeRegisteredConstructor(Display::DisplayObject&) override { return nullptr; }
    std::int32_t CountUnloadHandlers(Display::DisplayObject&) override { return 0; }
    bool ShouldDispatchOnLoad(Display::DisplayObject&) override { return false; }
    bool WaitsForClassBinding(Display::DisplayObject&) override { return false; }
    void ForgetUnloadedClip(Display::DisplayObject&) override {}
    void CloneGraphicsSurface(Display::DisplayObject&, Display::DisplayObject&) override {}
    void BindRegisteredClass(Core::SwfMovieContext*, std::uint16_t, Display::MovieClip&) override {}
    void CopyInitObject(Display::MovieClip&, GcObject&) override {}
    bool RunPendingRegisteredConstructor(Display::MovieClip&) override { return false; }
    // Runs one block with the clip as target and this.
    void RunClipActions(Display::DisplayObject& clip,
                        const std::shared_ptr<std::vector<std::uint8_t>>& actions) override;
    std::shared_ptr<Tags::SwfFontCharacter> ResolveScriptFont(Display::TextFieldObject&, const std::u16string&, bool,
                                                              bool, std::int32_t&) override {
        return nullptr;
    }
    std::int32_t AddNavigationHandler(NavigationHandler handler) override;
    void RemoveNavigationHandler(std::int32_t id) override;
    std::int32_t AddFsCommandHandler(FsCommandHandler handler) override;
    void RemoveFsCommandHandler(std::int32_t id) override;

    Avm1Context* Context() const { return context_; }
    Avm1Interpreter* Interpreter() const { return interpreter_.get(); }

private:
    Core::SwfRuntime& runtime_;
    Avm1Context* context_ = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter_;
};

}  // namespace Veltrane::Avm1
