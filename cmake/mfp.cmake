# Common compile settings and the two helpers every folder uses:
#   mfp_deliverable(<name> [SHARED|PROGRAM] SOURCES ... LIBS ...)  one deliverable, built under its own name
#   mfp_test(<name> SOURCES ... LIBS ... [LABELS ...])             one GoogleTest program, cases registered in CTest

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
# so "name.dll" maps to "name.so", or a program.
function(mfp_deliverable name)
  cmake_parse_arguments(D "PROGRAM" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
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

function(mfp_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE mfp_options mfptest ${T_LIBS} GTest::gmock)
  set(props ENVIRONMENT "MFP_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${props})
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
