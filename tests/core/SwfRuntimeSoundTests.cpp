#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/SwfDiagnostics.h"
#include "tags/SwfSoundCharacter.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

class SaveScript : public FakeScriptHost {
public:
    void FlushAvm1Saves() override {
        ++avm1Flushes;
        throw std::runtime_error("disk full");
    }
    void RunAvm2Shutdown() override {
        ++avm2Shutdowns;
        throw 42;  // not a standard exception
    }
    int avm1Flushes = 0;
    int avm2Shutdowns = 0;
};

// Sound 3 exported as "boom".
Bytes SoundMovie() {
    SwfWriter writer(9);
    Bytes sound;
    AppendU16(sound, 3);
    sound.push_back(0);  // raw, 5.5 kHz, 8-bit, mono
    sound.insert(sound.end(), {2, 0, 0, 0, 0x80, 0x80});
    writer.Tag(14, sound);
    ExportAssets(writer, {{3, "boom"}});
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(SwfRuntimeSound, VolumeIsClampedAndNaNIgnored) {
    RuntimeHolder holder;
    holder.runtime->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(holder.runtime->hostVolume, 1.0f);
    holder.runtime->SetVolume(-0.2f);
    EXPECT_FLOAT_EQ(holder.runtime->hostVolume, 0.0f);
    holder.runtime->SetVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(holder.runtime->hostVolume, 0.0f);
}

TEST(SwfRuntimeSound, StartSound2ByLinkage) {
    RuntimeHolder holder;
    Core::SwfRuntime* rt = holder.runtime;
    rt->diagnostics->SetLevel(0);
    rt->Load(SoundMovie(), Core::SwfQuality::High, true, false);
    std::vector<std::uint16_t> played;
    rt->playSound = [&](Core::SwfMovieContext*, std::uint16_t id, const auto&) { played.push_back(id); };
    auto command = std::make_shared<Tags::SwfStartSoundCommand>();
    command->ClassName = u"boom";
    rt->StartSound(nullptr, command);
    EXPECT_EQ(command->SoundId, 3);
    EXPECT_EQ(played, (std::vector<std::uint16_t>{3}));
    command->ClassName = u"bang";
    rt->StartSound(nullptr, command);
    EXPECT_EQ(played.size(), 1u);
    EXPECT_EQ(rt->diagnostics->IssueCount(Core::SwfDiagnosticCategories::Audio,
                                          "StartSound2 in 'main movie' references unknown sound linkage 'bang'."),
              1);
}

TEST(SwfRuntimeSound, MixedOutputIsClamped) {
    RuntimeHolder holder;
    holder.runtime->addMixedOutput = [](std::vector<float>& l, std::vector<float>& r) {
        l[0] += 1.7f;
        r[1] += -3.0f;
    };
    std::vector<float> left(4, 9.0f), right(4, 9.0f);
    holder.runtime->SampleMixedOutput(left, right);
    EXPECT_EQ(left, (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(right, (std::vector<float>{0.0f, -1.0f, 0.0f, 0.0f}));
}

TEST(SwfRuntimeSound, EachSaveFlushRunsAndIsReported) {
    RuntimeHolder holder;
    Core::SwfRuntime* rt = holder.runtime;
    auto script = std::make_unique<SaveScript>();
    SaveScript* s = script.get();
    s->avm1 = true;
    s->avm2 = true;
    rt->scriptMachines = std::move(script);
    EXPECT_NO_THROW(rt->ShutdownVms());
    EXPECT_EQ(s->avm1Flushes, 1);
    EXPECT_EQ(s->avm2Shutdowns, 1);
    EXPECT_EQ(rt->diagnostics->IssueCount(Core::SwfDiagnosticCategories::Network,
                                          "The game's SharedObjects could not be saved: disk full"),
              1);
    EXPECT_EQ(rt->diagnostics->IssueCount(Core::SwfDiagnosticCategories::Network,
                                          "The game's SharedObjects could not be saved: unknown error"),
              1);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
