#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "base/AppServices.h"
#include "base/Profiler.h"

namespace Veltrane::AppServicesTests {

TEST(AppServicesTest, QuitCallsHookOnlyWhileInstalled) {
    AppServices::quitHook = nullptr;
    AppServices::Quit();
    int calls = 0;
    AppServices::quitHook = [&calls] { ++calls; };
    AppServices::Quit();
    AppServices::Quit();
    EXPECT_EQ(calls, 2);
    AppServices::quitHook = nullptr;
    AppServices::Quit();
    EXPECT_EQ(calls, 2);
}

TEST(AppServicesTest, EnvironmentVariables) {
    const std::string name = "VELTRANE_APPSERVICES_TEST_VARIABLE";
    unsetenv(name.c_str());
    EXPECT_EQ(AppServices::GetEnvironmentVariable(name), "");
    setenv(name.c_str(), "", 1);
    EXPECT_EQ(AppServices::GetEnvironmentVariable(name), "");
    setenv(name.c_str(), "a b=c", 1);
    EXPECT_EQ(AppServices::GetEnvironmentVariable(name), "a b=c");
    unsetenv(name.c_str());
}

TEST(AppServicesTest, PlatformNames) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "OSXEditor"},    {1, "OSXPlayer"},     {2, "WindowsPlayer"}, {3, "Unknown"},
        {6, "Unknown"},      {7, "WindowsEditor"}, {8, "IPhonePlayer"},  {9, "Unknown"},
        {11, "Android"},     {12, "Unknown"},      {13, "LinuxPlayer"},  {15, "Unknown"},
        {16, "LinuxEditor"}, {17, "WebGLPlayer"},  {18, "Unknown"},      {0xFFFFFFFFu, "Unknown"},
    };
    for (const auto& [code, name] : cases) EXPECT_STREQ(AppServices::PlatformName(code), name) << code;
}

TEST(AppServicesTest, ProcessFacts) {
    EXPECT_TRUE(AppServices::Is64BitProcess());
    EXPECT_EQ(AppServices::VersionText, "1.8.0");
    const unsigned hardware = std::thread::hardware_concurrency();
    EXPECT_EQ(AppServices::ProcessorCount, hardware <= 1 ? 1 : static_cast<int>(hardware));
    EXPECT_EQ(SystemInfoStrings::CpuBrand, AppServices::CpuBrand);
    if (!AppServices::CpuBrand.empty()) {
        EXPECT_NE(AppServices::CpuBrand.front(), ' ');
        EXPECT_NE(AppServices::CpuBrand.back(), ' ');
        EXPECT_NE(AppServices::CpuBrand.back(), '\n');
    }
    EXPECT_TRUE(AppServices::UnsetApplicationText.empty());
}

class CpuInfoFile {
public:
    explicit CpuInfoFile(const std::string& text) {
        char name[] = "/tmp/veltrane-cpuinfo-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) path_.clear();
            close(fd);
        }
    }
    ~CpuInfoFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(AppServicesTest, ProcessorBrandIsTrimmed) {
    const std::pair<std::string, std::string> cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t:    Fancy CPU @ 3.00GHz \t\r\nmodel name\t: second\n",
         "Fancy CPU @ 3.00GHz"},
        {"processor\t: 0\nBogoMIPS\t: 50.00\n", ""},
        {"model name\t:\n", ""},
        {"", ""},
    };
    for (const auto& [text, brand] : cases) {
        CpuInfoFile file(text);
        ASSERT_FALSE(file.path().empty());
        EXPECT_EQ(AppServices::detail::ReadProcessorBrand(file.path()), brand) << text;
    }
    EXPECT_EQ(AppServices::detail::ReadProcessorBrand("/nonexistent/cpuinfo"), "");
}

// Touches fresh pages so the private dirty figure grows by about that much.
std::unique_ptr<char[]> TouchMemory(size_t bytes) {
    std::unique_ptr<char[]> block(new char[bytes]);
    std::memset(block.get(), 0x5A, bytes);
    return block;
}

TEST(ProfilerTest, FootprintFollowsMemoryUse) {
    const int64_t before = Profiler::GetProcessFootprint();
    EXPECT_GT(before, 0);
    EXPECT_GT(Profiler::GetTotalReservedBytes(), 0);
    constexpr size_t kBlock = 64u << 20;
    auto block = TouchMemory(kBlock);
    const int64_t after = Profiler::GetProcessFootprint();
    EXPECT_GE(after - before, static_cast<int64_t>(kBlock) * 3 / 4);
    const int64_t allocated = Profiler::GetTotalAllocatedBytes();
    EXPECT_GE(allocated, after - (8 << 20));
    EXPECT_LE(allocated, after + (8 << 20));
}

TEST(ProfilerTest, CachedFootprintRereadsAfterAHundredMilliseconds) {
    using Clock = std::chrono::steady_clock;
    constexpr size_t kBlock = 32u << 20;
    const auto start = Clock::now();
    const int64_t first = Profiler::GetProcessFootprintCached();
    auto block = TouchMemory(kBlock);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t second = Profiler::GetProcessFootprintCached();
    const auto elapsed = Clock::now() - start;
    // Only meaningful when the machine did not stall past the cache's life.
    if (elapsed < std::chrono::milliseconds(95)) {
        EXPECT_EQ(second, first);
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    const int64_t third = Profiler::GetProcessFootprintCached();
    EXPECT_GE(third - first, static_cast<int64_t>(kBlock) * 3 / 4);
}

}  // namespace Veltrane::AppServicesTests
