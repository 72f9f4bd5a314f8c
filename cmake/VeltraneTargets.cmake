# Helpers that give every target of the project the same flags and layout.

set(VELTRANE_WARNINGS -Wall -Wextra)
if(VELTRANE_WERROR)
  list(APPEND VELTRANE_WARNINGS -Werror)
endif()

function(veltrane_set_flags target)
  target_compile_options(${target} PRIVATE ${VELTRANE_WARNINGS})
  # The repository root for "folder/File.h", the generated headers
  # (VeltraneVersion.h) beside it.
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
endfunction()

# Drops from the list in <var> the sources below <root>'s sub-folders that hold
# a CMakeLists.txt of their own.
function(veltrane_drop_child_sources var root)
  set(sources ${${var}})
  file(GLOB_RECURSE child_lists CONFIGURE_DEPENDS "${root}/*/CMakeLists.txt")
  foreach(child_list IN LISTS child_lists)
    get_filename_component(child "${child_list}" DIRECTORY)
    string(LENGTH "${child}/" prefix_length)
    set(kept)
    foreach(source IN LISTS sources)
      string(SUBSTRING "${source}" 0 ${prefix_length} head)
      if(NOT head STREQUAL "${child}/")
        list(APPEND kept "${source}")
      endif()
    endforeach()
    set(sources ${kept})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# veltrane_library(<folder> [DEPENDS <targets>...] [EXCLUDE <regex>])
# One static library per folder of docs/layers.md, from every source below it
# except those of sub-folders that hold a CMakeLists.txt of their own (their
# own library: "rendering/movie" gives veltrane_rendering_movie).
function(veltrane_library folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS" ${ARGN})
  set(root "${CMAKE_SOURCE_DIR}/${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.c")
  veltrane_drop_child_sources(sources "${root}")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${folder}")
  set(target veltrane_${name})
  add_library(${target} STATIC ${sources})
  add_library(Veltrane::${name} ALIAS ${target})
  veltrane_set_flags(${target})
  if(ARG_DEPENDS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  endif()
  if(VELTRANE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    veltrane_nonunity_check(${folder} ${target} SOURCES ${sources} DEPENDS ${ARG_DEPENDS})
  endif()
endfunction()

# In a unity build a file can lean on the includes of the files batched before
# it. The folders of VELTRANE_NONUNITY_CHECK ("all": every library) are also
# compiled file by file, cheaply (no optimisation, no debug information), into
# an object library nothing links: a missing include fails the build there.
function(veltrane_nonunity_check folder target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT VELTRANE_NONUNITY_CHECK STREQUAL "all" AND NOT folder IN_LIST VELTRANE_NONUNITY_CHECK)
    return()
  endif()
  add_library(${target}_each_file OBJECT ${ARG_SOURCES})
  veltrane_set_flags(${target}_each_file)
  target_compile_options(${target}_each_file PRIVATE -O0 -g0)
  target_link_libraries(${target}_each_file PRIVATE ${ARG_DEPENDS})
endfunction()

# The environment every test process gets: headless video and sound, and a
# shape-order folder that cannot exist, so test movies neither read nor write
# learned shape orders (tests that want them set a folder of their own).
set(VELTRANE_TEST_ENVIRONMENT
  SDL_VIDEO_DRIVER=offscreen
  SDL_AUDIO_DRIVER=dummy
  VELTRANE_SHAPE_ORDER_DIR=/dev/null/veltrane-shapes
  VELTRANE_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data)
# Fontconfig keeps its configuration blocks until the process ends.
if(VELTRANE_SANITIZE)
  list(APPEND VELTRANE_TEST_ENVIRONMENT LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-suppressions.txt)
endif()

# veltrane_test(<name> [FOLDER <dir under tests/>] [LIBS <targets>...])
# One GoogleTest program per library, <name>_tests, from every .cpp under
# tests/<name>/ (or the folder given), registered with ctest as <name>.
function(veltrane_test folder)
  cmake_parse_arguments(ARG "" "FOLDER" "LIBS" ${ARGN})
  set(dir "${folder}")
  if(ARG_FOLDER)
    set(dir "${ARG_FOLDER}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp")
  veltrane_drop_child_sources(sources "${CMAKE_SOURCE_DIR}/tests/${dir}")
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" folder "${folder}")
  set(target ${folder}_tests)
  add_executable(${target} ${sources})
  veltrane_set_flags(${target})
  target_link_libraries(${target} PRIVATE veltrane_test_support ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(VELTRANE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
  add_test(NAME ${folder} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${folder} PROPERTIES ENVIRONMENT "${VELTRANE_TEST_ENVIRONMENT}" TIMEOUT 900)
endfunction()

# veltrane_test_process(<name> <folder> FILTER <gtest filter> [ENV <VAR=value>...])
# Runs some tests of a program in a process of their own, for settings the
# program reads once per process (environment switches).
function(veltrane_test_process name folder)
  cmake_parse_arguments(ARG "" "FILTER" "ENV" ${ARGN})
  add_test(NAME ${folder}.${name} COMMAND ${folder}_tests --gtest_brief=1 --gtest_filter=${ARG_FILTER})
  set_tests_properties(${folder}.${name} PROPERTIES
    ENVIRONMENT "${VELTRANE_TEST_ENVIRONMENT};${ARG_ENV};VELTRANE_SEPARATE_PROCESS=1" TIMEOUT 900)
endfunction()
