#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "rendering/meshes/ShapeJobPool.h"

namespace Veltrane::Rendering {
namespace {

TEST(ShapeJobPool, RunsEveryTaskOnABoundedNumberOfThreads) {
    std::atomic<int> done{0};
    {
        ShapeJobPool pool(2);
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(pool.Post([&done, i] {
                if (i % 10 == 0) throw std::runtime_error("a failing task");
                ++done;
            }));
        }
        EXPECT_LE(pool.ThreadCount(), 2u);
        auto start = std::chrono::steady_clock::now();
        while (done < 90 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(done, 90);
        EXPECT_TRUE(pool.Shutdown());
        EXPECT_FALSE(pool.Post([] {}));
    }
}

TEST(ShapeJobPool, ShutdownIsBoundedByItsTime) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    ShapeJobPool pool(1);
    pool.Post([release, started] {
        *started = true;
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // A loaded machine may start the worker late: wait until the job runs.
    while (!*started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.Shutdown(std::chrono::milliseconds(50)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    *release = true;  // the detached worker ends on its own
}

}  // namespace
}  // namespace Veltrane::Rendering
