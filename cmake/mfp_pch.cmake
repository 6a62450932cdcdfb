# Precompiled headers: the C++ library headers the code uses (and GoogleTest's in test code),
# compiled once per kind of compilation and reused by every C++ target of that kind. Parsing
# them is a large part of a typical compilation's time. Clang's (both configurations compile
# with clang) load lazily and took 30 % off the processor time of the sanitizer build of three
# large targets; GCC's (100 to 130 MB each, read whole by every compilation) made a GCC build
# slower, so they are made for clang only.
#
# Only system headers go in: they stand at the same absolute paths in every clone, so the objects
# made with them carry no clone's path and a second clone hits the compiler cache. The project's
# own headers (the Windows-shaped ones too) stay out: their macros would reach code that must not
# see them (the Mac shim, the SNMP library, the simulated device), and a change to one of them
# would rebuild everything.
#
# A precompiled header can only be used with the options it was made with, so there is one for
# each kind: product or test code (-O1 through mfp_test_options, GoogleTest's headers and
# definitions through GTest), hidden or default visibility, and position-independent library or
# executable code. mfp_precompile_all() (called at the end of the top folder) gives each target
# the one of its kind; a target with options of its own that could matter (a C++ standard, an
# optimisation level, a library's interface options beside the project's) keeps compiling
# without, as does any target with the property MFP_NO_PCH.
#
# The compiler cache needs "pch_defines,time_macros" sloppiness for these compilations (set by
# cmake/ccache-launcher.in). A header restored from the cache into another clone names the files
# of the clone that made it: it carries no time stamps and embeds the text of what it read, so
# clang takes it without looking for those files. The launcher names those files from the build
# folder in the dependency files of the compilations that use it, for ninja and for the cache.
option(MFP_PCH "Precompiled headers of the C++ library and GoogleTest" ON)

set(MFP_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <bit> <cctype> <cerrno> <charconv> <chrono> <climits> <cmath>
  <condition_variable> <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <ctime>
  <cwchar> <cwctype> <deque> <exception> <filesystem> <fstream> <functional>
  <initializer_list> <iomanip> <iterator> <limits> <list> <map> <memory> <mutex> <new>
  <numeric> <optional> <ostream> <set> <span> <sstream> <stdexcept> <string> <string_view>
  <system_error> <thread> <tuple> <type_traits> <typeinfo> <unordered_map> <unordered_set>
  <utility> <variant> <vector>)
set(MFP_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# The owner target of the precompiled header of one kind, made when first asked for.
# kind: cxx, then any of test, gtest, hidden, exe.
function(_mfp_pch_owner out kind)
  string(REPLACE ";" "_" suffix "${kind}")
  set(owner mfp_pch_${suffix})
  if(NOT TARGET ${owner})
    set(src ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
    if("exe" IN_LIST kind)
      file(WRITE ${src} "// A precompiled header's owner: its program does nothing.\nint main() { return 0; }\n")
      add_executable(${owner} ${src})
    else()
      file(WRITE ${src} "// A precompiled header's owner: nothing of its own.\n")
      add_library(${owner} OBJECT ${src})
    endif()
    target_link_libraries(${owner} PRIVATE mfp_options)
    set(headers ${MFP_PCH_STD_HEADERS})
    if("test" IN_LIST kind)
      target_link_libraries(${owner} PRIVATE mfp_test_options)
    endif()
    if("gtest" IN_LIST kind)
      target_link_libraries(${owner} PRIVATE GTest::gmock)
      list(APPEND headers ${MFP_PCH_TEST_HEADERS})
    endif()
    if("hidden" IN_LIST kind)
      set_target_properties(${owner} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()
    target_precompile_headers(${owner} PRIVATE ${headers})
    # No time stamps, the files' text embedded: one restored from the compiler cache into a fresh
    # clone is as good as one made there (see above).
    target_compile_options(${owner} PRIVATE "SHELL:-Xclang -fno-pch-timestamp"
                           "SHELL:-Xclang -fmodules-embed-all-files")
  endif()
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

# Every target of the folder and those below it.
function(_mfp_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _mfp_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The kind of a target's compilations, or "" when it compiles without a precompiled header.
function(_mfp_pch_kind target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(skip ${target} MFP_NO_PCH)
  get_target_property(own ${target} PRECOMPILE_HEADERS)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(skip OR own OR reused)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  if(NOT sources)
    return()
  endif()
  # Only code compiled with the project's options, and nothing of its own that the header's
  # compilation would have to share (warning options are free to differ).
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT "mfp_options" IN_LIST libs)
    return()
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "^(-W|-ffile-prefix-map=|-g1$)")
    if(options)
      return()
    endif()
  endif()
  get_target_property(standard ${target} CXX_STANDARD)
  get_target_property(extensions ${target} CXX_EXTENSIONS)
  get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
  if((standard AND NOT standard EQUAL 20) OR extensions OR NOT pic)
    return()
  endif()
  set(kind cxx)
  if("mfp_test_options" IN_LIST libs)
    list(APPEND kind test)
  endif()
  # GoogleTest's definitions come with its targets, directly or through the test library.
  if(libs MATCHES "(^|;)(GTest::gmock|GTest::gtest|GTest::gtest_main|GTest::gmock_main|mfptest)(;|$)")
    list(APPEND kind gtest)
  endif()
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  get_target_property(inlines ${target} VISIBILITY_INLINES_HIDDEN)
  if(visibility STREQUAL "hidden" AND inlines)
    list(APPEND kind hidden)
  elseif(visibility OR inlines)
    return()
  endif()
  if(type STREQUAL "EXECUTABLE")
    list(APPEND kind exe)
  endif()
  set(${out} "${kind}" PARENT_SCOPE)
endfunction()

function(mfp_precompile_all)
  if(NOT MFP_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  _mfp_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    _mfp_pch_kind(${t} kind)
    if(kind)
      _mfp_pch_owner(owner "${kind}")
      target_precompile_headers(${t} REUSE_FROM ${owner})
    endif()
  endforeach()
endfunction()
