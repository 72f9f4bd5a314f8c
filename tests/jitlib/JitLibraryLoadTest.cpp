#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The player opens the JIT library at run time; it must load on its own,
// with every symbol resolved.
TEST(JitLibrary, LoadsWithDlopen) {
    const char* path = std::getenv("VELTRANE_JIT_LIBRARY_PATH");
    ASSERT_TRUE(path != nullptr && *path != '\0')
        << "VELTRANE_JIT_LIBRARY_PATH is not set (run the tests through ctest)";
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(dlclose(handle), 0);
}

}  // namespace
