#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The player opens the JIT library at run time; it must load on its own,
// with every symbol resolved.
TEST(JitLibrary, LoadsWithDlopen) {
  void* handle = dlopen(VELTRANE_JIT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(dlclose(handle), 0);
}

}  // namespace
