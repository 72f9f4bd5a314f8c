# Third-party libraries. SDL3, sljit and minimp3 come from VELTRANE_DEPS
# (scripts/install-deps.sh puts them there); the rest are Debian packages.

find_package(SDL3 3.2 CONFIG REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Fontconfig REQUIRED)

find_path(SPEEX_INCLUDE_DIR speex/speex.h REQUIRED)
find_library(SPEEX_LIBRARY speex REQUIRED)
add_library(veltrane_speex INTERFACE)
target_include_directories(veltrane_speex SYSTEM INTERFACE "${SPEEX_INCLUDE_DIR}")
target_link_libraries(veltrane_speex INTERFACE "${SPEEX_LIBRARY}")

set(MINIMP3_INCLUDE_DIR "${VELTRANE_DEPS}/include/minimp3")
if(NOT EXISTS "${MINIMP3_INCLUDE_DIR}/minimp3.h")
  message(FATAL_ERROR "minimp3.h is missing from ${MINIMP3_INCLUDE_DIR}: run scripts/install-deps.sh")
endif()
add_library(veltrane_minimp3 INTERFACE)
target_include_directories(veltrane_minimp3 SYSTEM INTERFACE "${MINIMP3_INCLUDE_DIR}")

set(SLJIT_SOURCE_DIR "${VELTRANE_DEPS}/sljit/sljit_src")
if(NOT EXISTS "${SLJIT_SOURCE_DIR}/sljitLir.c")
  message(FATAL_ERROR "sljit is missing from ${SLJIT_SOURCE_DIR}: run scripts/install-deps.sh")
endif()
add_library(sljit STATIC "${SLJIT_SOURCE_DIR}/sljitLir.c")
target_compile_definitions(sljit PUBLIC SLJIT_CONFIG_AUTO=1)
target_include_directories(sljit SYSTEM PUBLIC "${SLJIT_SOURCE_DIR}")
target_compile_options(sljit PRIVATE -w)
set_target_properties(sljit PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)

if(VELTRANE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VELTRANE_BENCH)
  find_package(benchmark REQUIRED)
endif()
