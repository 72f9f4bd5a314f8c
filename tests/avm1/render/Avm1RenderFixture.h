#pragma once

// A script context with the builtins beside a movie renderer and a stage of
// one colour: the set-up of the tests that draw what scripts ask for.

#include "avm1/Avm1Context.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Avm1::RenderTesting {

class Avm1RenderFixture : public Gfx::Testing::GLContextTest {
protected:
    // The filter classes are installed only when asked for.
    void SetUpMovie(Types::Color32 background, bool filterClasses) {
        Gfx::Testing::GLContextTest::SetUp();
        Avm1ScriptMachineHost::ConnectBuiltinGroups();
        context_ = Avm1Context::Create(8);
        GcHeap::Instance().Pin(context_);
        if (filterClasses) {
            context_->installBuiltins = [](Avm1Context* made) {
                Avm1RootInstaller::InstallAll(made);
                Avm1FilterBuiltins::Install(made);
            };
        } else {
            context_->installBuiltins = [](Avm1Context* made) { Avm1RootInstaller::InstallAll(made); };
        }
        context_->CreateBuiltinSet(true);
        renderer_.SetMeshCacheResolver([this](int32_t) { return &cache_; });
        stage_ = pool_.Make<Display::Stage>();
        Rendering::RendererTesting::RendererStage(*stage_, background);
    }
    void TearDown() override {
        if (context_ != nullptr) GcHeap::Instance().Unpin(context_);
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
    Rendering::RendererTesting::RendererTarget DrawFrame() {
        Rendering::RendererTesting::RendererTarget target(100, 100);
        Gfx::CommandBuffer commands;
        renderer_.DrawFrame(&commands, stage_, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        return target;
    }

    Avm1Context* context_ = nullptr;
    DisplayTesting::DisplayObjectPool pool_;
    Core::SwfDiagnostics diagnostics_;
    Rendering::Avm1SwfRenderer renderer_{&diagnostics_};
    Rendering::SwfMeshCache cache_{nullptr, nullptr, 2};
    Display::Stage* stage_ = nullptr;
};

}  // namespace Veltrane::Avm1::RenderTesting
