// A minimised window: the shell writes the movie's saves once and releases held input.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "tests/core/FakeSeams.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace SuspendTesting {
namespace {

class CountingSaves : public CoreTesting::FakeScriptHost {
public:
    void FlushAvm1Saves() override {
        ++flushes;
        if (fail) throw std::runtime_error("disk full");
    }
    int flushes = 0;
    bool fail = false;
};

TEST(ShellSuspendTest, MinimisingWritesTheSavesOnceEachTime) {
    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
    player.SetSuspended(true);  // without a movie: nothing to write
    player.SetSuspended(false);
    Testing::SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
    writer.Tag(1, {});
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///m.swf", "m.swf"));
    auto saves = std::make_unique<CountingSaves>();
    saves->avm1 = true;
    CountingSaves* counter = saves.get();
    player.Runtime()->scriptMachines = std::move(saves);

    player.SetSuspended(true);
    player.SetSuspended(true);
    EXPECT_EQ(counter->flushes, 1);
    player.SetSuspended(false);
    EXPECT_EQ(counter->flushes, 1);
    // A save that fails is reported, not thrown at the window's event.
    counter->fail = true;
    EXPECT_NO_THROW(player.SetSuspended(true));
    EXPECT_EQ(counter->flushes, 2);
}

}  // namespace
}  // namespace SuspendTesting
}  // namespace Veltrane::Core
