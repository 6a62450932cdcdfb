# Common compile settings and the helpers every folder uses:
#   mfp_deliverable(<name> [PROGRAM] [TEST] SOURCES ... LIBS ...)  one deliverable, built under its own name
#   mfp_test(<name> [NO_PLATFORM] SOURCES ... LIBS ... [LABELS ...]) one GoogleTest program, cases registered in CTest
#   mfp_tests(<prefix> [SOURCES ...] LIBS ... [PEER_LIBS ...])     a folder's test programs, one per file

add_library(mfp_options INTERFACE)
target_compile_options(mfp_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers
  $<$<BOOL:${MFP_WERROR}>:-Werror>)
if(MFP_SANITIZE)
  # No dynamic-type check of calls: an interface pointer of the object model may be a proxy whose
  # table of methods is built at run time from type information, not a C++ object.
  target_compile_options(mfp_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined -fno-sanitize=vptr)
  target_link_options(mfp_options INTERFACE -fsanitize=address,undefined)
endif()

# A deliverable is a shared object named exactly as the system calls it (no "lib" prefix),
# so "name.dll" maps to "name.so", or a program. Those the system ships are listed in the global
# property MFP_DELIVERABLES (the `demo` target builds them); a library that only tests load
# (declared under a tests/ folder, or with TEST) is not.
function(mfp_deliverable name)
  cmake_parse_arguments(D "PROGRAM;TEST" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT D_TEST AND NOT folder MATCHES "(^|/)tests(/|$)")
    set_property(GLOBAL APPEND PROPERTY MFP_DELIVERABLES ${name})
  endif()
  if(D_PROGRAM)
    add_executable(${name} ${D_SOURCES})
  else()
    add_library(${name} SHARED ${D_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                          VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_link_libraries(${name} PRIVATE mfp_options ${D_LIBS})
  if(D_INCLUDES)
    target_include_directories(${name} PRIVATE ${D_INCLUDES})
  endif()
endfunction()

# NO_PLATFORM: a test of code that must not load the Windows layer (the Mac shim and what runs
# over it): GoogleTest's own main instead of mfptest's system root.
function(mfp_test name)
  cmake_parse_arguments(T "SERIAL;NO_PLATFORM" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_NO_PLATFORM)
    target_link_libraries(${name} PRIVATE mfp_options ${T_LIBS} GTest::gmock GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE mfp_options mfptest ${T_LIBS} GTest::gmock)
  endif()
  set(props ENVIRONMENT "MFP_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)  # timing-tight peer tests run with nothing beside them
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${props})
endfunction()

# mfp_tests(<prefix> [SERIAL_PEERS] [SOURCES <file>...] LIBS <lib>... [PEER_LIBS <lib>...] [INCLUDES <dir>...]
#           [DEPENDS <target>...])
# One test program <prefix>_<file name> per test file: the files given, or else the folder's
# tests/test_*.cpp. A file whose name ends in "_peers" starts outside peers (agents, servers):
# its program carries the CTest label "peers" and links PEER_LIBS as well. INCLUDES are private
# include folders; DEPENDS are targets the programs need at run time (libraries they load by
# name). SERIAL_PEERS runs the peer programs' tests with no other test beside them. The
# programs' names are left in <prefix>_TESTS.
function(mfp_tests prefix)
  cmake_parse_arguments(T "SERIAL_PEERS" "" "SOURCES;LIBS;PEER_LIBS;INCLUDES;DEPENDS" ${ARGN})
  set(serial "")
  if(T_SERIAL_PEERS)
    set(serial SERIAL)
  endif()
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.cpp)
  endif()
  set(made "")
  foreach(src ${T_SOURCES})
    get_filename_component(n ${src} NAME_WE)
    set(name ${prefix}_${n})
    if(n MATCHES "_peers$")
      mfp_test(${name} SOURCES ${src} LIBS ${T_LIBS} ${T_PEER_LIBS} LABELS peers ${serial})
    else()
      mfp_test(${name} SOURCES ${src} LIBS ${T_LIBS})
    endif()
    if(T_INCLUDES)
      target_include_directories(${name} PRIVATE ${T_INCLUDES})
    endif()
    if(T_DEPENDS)
      add_dependencies(${name} ${T_DEPENDS})
    endif()
    list(APPEND made ${name})
  endforeach()
  set(${prefix}_TESTS ${made} PARENT_SCOPE)
endfunction()
include(GoogleTest)

# Compiles a resource script into a deliverable: mfp_resources(<target> <file.rc>).
# The script's folder and the target's include folders are searched for #include files,
# bitmaps and icons; a change to any of them recompiles it.
function(mfp_resources target rc)
  get_filename_component(rc_abs ${rc} ABSOLUTE)
  get_filename_component(rc_name ${rc} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rc_name}_rc.cpp)
  set(incs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  add_custom_command(OUTPUT ${out}
    COMMAND mfprc -o ${out} -d ${out}.d "$<$<BOOL:${incs}>:-I$<JOIN:${incs},;-I>>" ${rc_abs}
    DEPENDS mfprc ${rc_abs}
    DEPFILE ${out}.d
    COMMAND_EXPAND_LISTS
    COMMENT "Compiling resources ${rc}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE platform)
endfunction()

# mfp_path_definition(<target> <NAME> <path>): the macro NAME, in the target's sources, is the
# path (generator expressions allowed) as a C string. The path itself lives in a small generated
# source of the build folder that is compiled without the compiler cache, so the target's own
# objects carry no clone path and hit the cache from any clone.
function(mfp_path_definition target name value)
  set(dir ${CMAKE_BINARY_DIR}/paths)
  set(sym mfp_path_${name})
  if(NOT TARGET ${sym})
    file(GENERATE OUTPUT ${dir}/${name}.cpp CONTENT "extern \"C\" const char ${sym}[] = \"${value}\";\n")
    file(GENERATE OUTPUT ${dir}/${name}.h CONTENT "extern \"C\" const char ${sym}[];\n")
    add_library(${sym} OBJECT ${dir}/${name}.cpp)
    set_target_properties(${sym} PROPERTIES CXX_COMPILER_LAUNCHER "")
  endif()
  target_link_libraries(${target} PRIVATE ${sym})
  target_compile_definitions(${target} PRIVATE ${name}=${sym})
  target_compile_options(${target} PRIVATE "SHELL:-include ${dir}/${name}.h")
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/mfp_fuzz.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/mfp_areas.cmake)

# mfp_model_file(<target> <output> <description>): the target writes the model data file
# <output> from a model description with mkmodel (for programs that read a model at run time).
function(mfp_model_file target output description)
  get_filename_component(out_dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output} COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
                     COMMAND mkmodel ${description} ${output} DEPENDS mkmodel ${description}
                     COMMENT "Model data file ${output}")
  add_custom_target(${target} DEPENDS ${output})
endfunction()
