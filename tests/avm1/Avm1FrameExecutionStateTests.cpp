// What the blocks of one movie frame share through the operand stack: a value
// a frame script leaves behind is seen by the next block of the same frame,
// and each new movie frame starts with an empty stack.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfRect;
using Testing::SwfWriter;

Bytes LeaveOnStack(const std::string& text) {
    Avm1Assembler as;
    as.Push({text});
    return as.Build();
}

Bytes TraceAPop() {
    Avm1Assembler as;
    as.Op(Avm1Op::Trace);
    return as.Build();
}

// Frame 1: one block leaves "left in f1", the next pops and traces it, and a
// third leaves "left for f2". Frame 2 pops and traces, then stops.
Bytes LeftoverMovie() {
    SwfWriter writer(7, SwfRect{0, 2000, 0, 2000}, 12.0);
    writer.DoAction(LeaveOnStack("left in f1"));
    writer.DoAction(TraceAPop());
    writer.DoAction(LeaveOnStack("left for f2")).ShowFrame();
    Avm1Assembler second;
    second.Op(Avm1Op::Trace).Op(Avm1Op::Stop);
    writer.DoAction(second.Build()).ShowFrame();
    return writer.Build();
}

class Avm1FrameExecutionStateTest : public Avm1HostTesting::Avm1RuntimeFixture {};

TEST_F(Avm1FrameExecutionStateTest, LeftoversReachTheNextBlockOfTheFrameButNotTheNextFrame) {
    Load(LeftoverMovie());
    Frame();
    EXPECT_EQ(std::exchange(traced, {}), (std::vector<std::string>{"left in f1"}));
    Frame();
    EXPECT_EQ(std::exchange(traced, {}), (std::vector<std::string>{"undefined"}));
}

}  // namespace
}  // namespace Veltrane::Avm1
