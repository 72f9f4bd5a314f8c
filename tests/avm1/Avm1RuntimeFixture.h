// A runtime with the ActionScript 1/2 script host, for tests that load
// writer-made movies and read what their scripts traced.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1ScriptMachineHost.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfRuntime.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1HostTesting {

class Avm1RuntimeFixture : public ::testing::Test {
protected:
    void SetUp() override { Avm1::Avm1ScriptMachineHost::Install(); }
    void TearDown() override { Core::SwfRuntime::scriptMachineFactory = nullptr; }

    // Loads the movie with input in fixed steps; traces are collected.
    void Load(const Testing::Bytes& movie) {
        runtime->diagnostics->SetTraceLimits(1000000, 1000000);
        runtime->diagnostics->SetTraceCallback(
            [this](const std::u16string& text) { traced.push_back(Avm1::Avm1Testing::Narrow(text)); });
        runtime->Load(movie, Core::SwfQuality::High, false, true);
        host = dynamic_cast<Avm1::Avm1ScriptMachineHost*>(runtime->scriptMachines.get());
        ASSERT_NE(host, nullptr);
        runtime->fixedStepMode = true;
    }
    // One movie frame at 12 fps.
    void Frame() { runtime->Update(1.0f / 12.0f); }
    std::string Traced() const {
        std::string all;
        for (const std::string& line : traced) all += line + "\n";
        return all;
    }

    CoreTesting::RuntimeHolder runtime;
    Avm1::Avm1ScriptMachineHost* host = nullptr;
    std::vector<std::string> traced;
};

}  // namespace Veltrane::Avm1HostTesting
