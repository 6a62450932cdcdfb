# Common compile settings and the helpers every folder uses:
#   mfp_deliverable(<name> [PROGRAM] [TEST] SOURCES ... LIBS ...)  one deliverable, built under its own name
#   mfp_test(<name> [NO_PLATFORM] SOURCES ... LIBS ... [LABELS ...]) one GoogleTest program, cases registered in CTest
#   mfp_test_unit(<name> GROUP <program> SOURCES ... LIBS ...)     one test file, linked into a program of its folder
#   mfp_tests(<prefix> [SOURCES ...] LIBS ... [PEER_LIBS ...])     a folder's test files, in two programs

# LLVM's linker where it is installed: the test programs' links, with their debug information, take
# a fraction of the GNU linker's time. Link options only, so compiled objects stay in the cache.
find_program(MFP_LLD ld.lld)
if(MFP_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Line tables are all that test failures, sanitizer reports and profiles need: objects about
# 40 % smaller than with full debug information, and links to match. MFP_FULL_DEBUG keeps the
# configuration's own -g for a debugging session.
if(NOT MFP_FULL_DEBUG)
  add_compile_options(-g1)
endif()

add_library(mfp_options INTERFACE)
# Test sources are compiled with less optimisation than the code they test: they are large,
# run once, and spend their time in the code under test.
add_library(mfp_test_options INTERFACE)
target_compile_options(mfp_test_options INTERFACE -O1)
target_compile_options(mfp_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers
  $<$<BOOL:${MFP_WERROR}>:-Werror>)
if(MFP_SANITIZE)
  # No dynamic-type check of calls: an interface pointer of the object model may be a proxy whose
  # table of methods is built at run time from type information, not a C++ object.
  target_compile_options(mfp_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined -fno-sanitize=vptr)
  target_link_options(mfp_options INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # One configuration for the tests and the fuzz targets (scripts/build sanitize uses clang):
    # all code carries libFuzzer's coverage instrumentation, so the fuzz programs link from the
    # same objects (mfp_fuzz_target); in the test programs the sanitizer runtime's own no-op
    # callbacks take it. The runtime is the shared one, as GCC's is: shared objects link against
    # it too, so the layering check's "nothing undefined" links still hold.
    # Each object registers its globals through a private alias and marks them with an ODR
    # indicator (GCC's objects do both by default): otherwise a library's registration of a
    # weak global that a program also defines (as a class's type-information name) binds to the
    # program's copy, and the runtime stops at start on a misaligned global.
    target_compile_options(mfp_options INTERFACE -fsanitize=fuzzer-no-link
                           -fsanitize-address-use-odr-indicator)
    # Clang's check of calls through a function pointer of another type (GCC has none) is left
    # off until a whole run under it is clean: libraries found by name are called through
    # pointers their callers declare, and one such call (the job host's) differed in a pointer
    # type only.
    target_compile_options(mfp_options INTERFACE -fno-sanitize=function)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(asan_runtime_dir ${asan_runtime} DIRECTORY)
    target_link_options(mfp_options INTERFACE -shared-libasan LINKER:-rpath,${asan_runtime_dir})
  endif()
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
    # A deliverable names every library it needs: nothing is left for the loader to find.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${name} PRIVATE mfp_options ${D_LIBS})
  if(D_INCLUDES)
    target_include_directories(${name} PRIVATE ${D_INCLUDES})
  endif()
endfunction()

# mfp_link_check(<deliverable> <library>... [WITH <library>...]): the layering check of static
# libraries, as the platform's areas have (cmake/mfp_areas.cmake). Each library's objects are
# linked on their own into a shared object that may leave nothing undefined, against only what
# the library's CMake links (its PUBLIC and PRIVATE libraries, and theirs) and the WITH libraries
# (those each deliverable chooses for it, as the discovery's SNMP library); a call into a library
# it does not name, above it or beside it, fails this link. Building the deliverable builds the
# checks (<build>/<folder>/layering/).
function(mfp_link_check deliverable)
  cmake_parse_arguments(C "" "" "WITH" ${ARGN})
  set(empty ${CMAKE_BINARY_DIR}/layering/empty.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "// The layering checks' own source: empty; their objects come from the library.\n")
  endif()
  foreach(lib ${C_UNPARSED_ARGUMENTS})
    add_library(${lib}_check SHARED ${empty})
    set_target_properties(${lib}_check PROPERTIES LINKER_LANGUAGE CXX MFP_NO_PCH ON
                          LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/layering)
    target_link_libraries(${lib}_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>" ${C_WITH} mfp_options)
    target_link_options(${lib}_check PRIVATE -Wl,--no-undefined)
    add_dependencies(${deliverable} ${lib}_check)
  endforeach()
endfunction()

# Registers a test program's cases in CTest. Peer tests start first: they are the long ones.
# A test program is linked at a fixed address (its objects are the usual position-independent
# ones, so they stay in the compiler cache): the loader then has none of the program's pointers to
# relocate at each start, about 160,000 of them in a sanitizer test program. Programs that ship
# keep their random placement.
function(mfp_test_program_link name)
  target_link_options(${name} PRIVATE -no-pie)
endfunction()

function(_mfp_register_tests name)
  cmake_parse_arguments(T "SERIAL" "" "LABELS" ${ARGN})
  mfp_test_program_link(${name})
  set(props ENVIRONMENT "MFP_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if("peers" IN_LIST T_LABELS)
    list(APPEND props COST 100)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${props})
  if(NOT "peers" IN_LIST T_LABELS AND NOT T_SERIAL)
    _mfp_register_test_batches(${name} "${T_LABELS}")
  endif()
  if(T_SERIAL)
    # Timing-tight peer tests get the label "quiet" as well: scripts/test runs them on their own,
    # beside each other only (they mostly wait on peers and time-outs), never beside the rest.
    # The labels are set anew for the discovered cases, after discovery's own file, since a
    # second label does not pass through its properties.
    set(labels ${T_LABELS} quiet)
    set(labeller ${CMAKE_CURRENT_BINARY_DIR}/${name}_quiet.cmake)
    file(WRITE ${labeller} "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labeller})
  endif()
endfunction()

# The tests of a program without peers run in batches: CTest tests <name>/1, <name>/2, ... of 16
# tests each, which mfptest-batch runs in one process (and each test on its own when a batch
# fails); the batches are listed after each link, as gtest_discover_tests lists the cases. With
# MFP_TEST_CASES=1 in CTest's environment the program's cases are CTest's tests instead, one
# process each, as gtest_discover_tests made them (scripts/test sets it when given CTest
# arguments, so that -R and -E select cases by name).
set(MFP_TEST_BATCH_SIZE 16)
set(MFP_TEST_BATCH_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/mfp_test_batches.cmake)
function(_mfp_register_test_batches name labels)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(out ${dir}/${name}_batches.cmake)
  add_dependencies(${name} mfptest-batch)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${name}> -D WRAPPER=$<TARGET_FILE:mfptest-batch>
            -D NAME=${name} -D SIZE=${MFP_TEST_BATCH_SIZE} -D WORKDIR=${dir} -D OUT=${out}
            -P ${MFP_TEST_BATCH_SCRIPT}
    BYPRODUCTS ${out}
    VERBATIM)
  # gtest_discover_tests's file of the cases, the last one it added, is read only for cases.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes cases)
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
  set(props "ENVIRONMENT [==[MFP_BUILD_DIR=${CMAKE_BINARY_DIR}]==]")
  if(labels)
    string(APPEND props " LABELS [==[${labels}]==]")
  endif()
  set(loader ${dir}/${name}_batches_include.cmake)
  file(WRITE ${loader}
    "if(\"\$ENV{MFP_TEST_CASES}\")\n"
    "  include([==[${cases}]==])\n"
    "elseif(EXISTS [==[${out}]==])\n"
    "  include([==[${out}]==])\n"
    "  if(${name}_BATCHES)\n"
    "    set_tests_properties(\${${name}_BATCHES} PROPERTIES ${props})\n"
    "  endif()\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${loader})
endfunction()

# NO_PLATFORM: a test of code that must not load the Windows layer (the Mac shim and what runs
# over it): GoogleTest's own main instead of mfptest's system root.
function(mfp_test name)
  cmake_parse_arguments(T "SERIAL;NO_PLATFORM" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_NO_PLATFORM)
    target_link_libraries(${name} PRIVATE mfp_options mfp_test_options ${T_LIBS} GTest::gmock
                          GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE mfp_options mfp_test_options mfptest ${T_LIBS} GTest::gmock)
  endif()
  set(serial "")
  if(T_SERIAL)
    set(serial SERIAL)
  endif()
  _mfp_register_tests(${name} LABELS ${T_LABELS} ${serial})
endfunction()

# mfp_test_unit(<name> GROUP <program> SOURCES <file>... LIBS <lib>... [LABELS ...] [SERIAL])
# One test file as an object library <name>, which the folder's callers treat as they would a
# program (include folders, definitions, dependencies, libraries, mfp_resources,
# mfp_path_definition). At the end of the folder the units of one GROUP are linked into one
# program, so that a folder's tests cost one link instead of one per file; CTest names, labels
# and properties stay those of each case. Units with resources of their own (mfp_resources) get
# a program for each resource script, since one program holds one set of resources; a file
# that defines the class library's application object (`theApp`, one per process) gets a
# program of its own, named <name>_own.
function(mfp_test_unit name)
  cmake_parse_arguments(T "SERIAL" "GROUP" "SOURCES;LIBS;LABELS" ${ARGN})
  foreach(src ${T_SOURCES})
    file(STRINGS ${src} app REGEX "^[A-Za-z_:<> ]+ theApp[^A-Za-z0-9_]")
    if(app)
      set(T_GROUP ${name}_own)
    endif()
  endforeach()
  add_library(${name} OBJECT ${T_SOURCES})
  target_link_libraries(${name} PRIVATE mfp_options mfp_test_options mfptest ${T_LIBS} GTest::gmock)
  set_target_properties(${name} PROPERTIES MFP_TEST_GROUP ${T_GROUP} MFP_TEST_LABELS "${T_LABELS}"
                        MFP_TEST_SERIAL "${T_SERIAL}")
  set_property(DIRECTORY APPEND PROPERTY MFP_TEST_UNITS ${name})
  get_property(deferred DIRECTORY PROPERTY MFP_TEST_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY MFP_TEST_DEFERRED ON)
    cmake_language(DEFER CALL _mfp_make_test_programs)
  endif()
endfunction()

function(_mfp_make_test_programs)
  get_property(units DIRECTORY PROPERTY MFP_TEST_UNITS)
  set(programs "")
  foreach(u ${units})
    get_target_property(program ${u} MFP_TEST_GROUP)
    get_target_property(rc ${u} MFP_TEST_RC)
    if(rc)
      get_filename_component(rc_name ${rc} NAME_WE)
      set(program ${program}_${rc_name})
      set(${program}_RC ${rc})
      set(${program}_RC_UNIT ${u})
    endif()
    if(NOT program IN_LIST programs)
      list(APPEND programs ${program})
      get_target_property(${program}_LABELS ${u} MFP_TEST_LABELS)
      get_target_property(${program}_SERIAL ${u} MFP_TEST_SERIAL)
    endif()
    list(APPEND ${program}_UNITS ${u})
  endforeach()
  foreach(p ${programs})
    add_executable(${p})
    target_link_libraries(${p} PRIVATE mfp_options mfptest GTest::gmock ${${p}_UNITS})
    foreach(u ${${p}_UNITS})
      # Objects of object libraries a unit links reach no program by themselves.
      get_target_property(objects ${u} MFP_TEST_OBJECTS)
      if(objects)
        target_link_libraries(${p} PRIVATE ${objects})
      endif()
    endforeach()
    if(${p}_RC)
      _mfp_compile_resources(${p} ${${p}_RC} ${${p}_RC_UNIT})
    endif()
    set(serial "")
    if(${p}_SERIAL)
      set(serial SERIAL)
    endif()
    set(labels "")
    if(${p}_LABELS)
      set(labels LABELS ${${p}_LABELS})
    endif()
    _mfp_register_tests(${p} ${labels} ${serial})
  endforeach()
endfunction()

# mfp_tests(<prefix> [SERIAL_PEERS] [SOURCES <file>...] LIBS <lib>... [PEER_LIBS <lib>...] [INCLUDES <dir>...]
#           [DEPENDS <target>...])
# The test files given, or else the folder's tests/test_*.cpp, each a test unit <prefix>_<file
# name> (see mfp_test_unit). The units link into the program <prefix>_tests, except files whose
# name ends in "_peers": they start outside peers (agents, servers) and go into <prefix>_peers,
# which carries the CTest label "peers" and links PEER_LIBS as well. INCLUDES are private
# include folders; DEPENDS are targets the programs need at run time (libraries they load by
# name). SERIAL_PEERS labels the peer tests "quiet": scripts/test runs them with no test but
# each other beside them. The units' names are left in <prefix>_TESTS.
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
      mfp_test_unit(${name} GROUP ${prefix}_peers SOURCES ${src} LIBS ${T_LIBS} ${T_PEER_LIBS} LABELS peers ${serial})
    else()
      mfp_test_unit(${name} GROUP ${prefix}_tests SOURCES ${src} LIBS ${T_LIBS})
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
  get_target_property(group ${target} MFP_TEST_GROUP)
  if(group)
    set_target_properties(${target} PROPERTIES MFP_TEST_RC ${rc_abs})  # compiled into its program
    return()
  endif()
  _mfp_compile_resources(${target} ${rc_abs} ${target})
  set_target_properties(${target} PROPERTIES MFP_RESOURCES ${rc_abs})
endfunction()

# The resource script compiled into <target>, with the include folders of <includes_of>.
function(_mfp_compile_resources target rc_abs includes_of)
  get_filename_component(rc_name ${rc_abs} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rc_name}_rc.cpp)
  set(incs "$<TARGET_PROPERTY:${includes_of},INCLUDE_DIRECTORIES>")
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
# objects carry no clone path and hit the cache from any clone. The macro declares the string
# where it is used (by its symbol's name, whatever namespace the use stands in), so nothing is
# included ahead of a source's own code and the precompiled header stays its first include.
function(mfp_path_definition target name value)
  set(dir ${CMAKE_BINARY_DIR}/paths)
  set(sym mfp_path_${name})
  if(NOT TARGET ${sym})
    file(GENERATE OUTPUT ${dir}/${name}.cpp CONTENT "extern \"C\" const char ${sym}[] = \"${value}\";\n")
    add_library(${sym} OBJECT ${dir}/${name}.cpp)
    set_target_properties(${sym} PROPERTIES CXX_COMPILER_LAUNCHER "")
  endif()
  get_target_property(group ${target} MFP_TEST_GROUP)
  if(group)
    set_property(TARGET ${target} APPEND PROPERTY MFP_TEST_OBJECTS ${sym})
  else()
    target_link_libraries(${target} PRIVATE ${sym})
  endif()
  target_compile_definitions(${target} PRIVATE
    "${name}=([] { extern const char ${sym}[] __asm__(\"${sym}\")\; return +${sym}\; }())")
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/mfp_fuzz.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/mfp_areas.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/mfp_pch.cmake)

# mfp_model_file(<target> <output> <description>): the target writes the model data file
# <output> from a model description with mkmodel (for programs that read a model at run time).
function(mfp_model_file target output description)
  get_filename_component(out_dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output} COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
                     COMMAND mkmodel ${description} ${output} DEPENDS mkmodel ${description}
                     COMMENT "Model data file ${output}")
  add_custom_target(${target} DEPENDS ${output})
endfunction()
