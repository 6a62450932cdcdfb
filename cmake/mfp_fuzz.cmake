# mfp_fuzz_target(<name> SOURCES <file>... CORPUS <folder> [LIBS <lib>...] [INCLUDES <dir>...]
#                 [CORPUS_TARGET <target>] [MUTATIONS <n>])
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput, CORPUS is the folder of seed inputs.
#  - With any compiler, <name>_replay (SOURCES with fuzz/replay_main.cpp) runs every seed once,
#    and with MUTATIONS also n bounded mutations of each, as the CTest test fuzz_replay_<name>.
#  - In the clang sanitizer configuration, <name>_fuzzer is the libFuzzer program, linked from
#    the same objects as the tests: every object there carries the sanitizers and the coverage
#    instrumentation that guides the fuzzer. The program and its corpus are listed in
#    <build>/fuzz-targets.txt (name, program, corpus; tab-separated), which scripts/fuzz runs;
#    the target `fuzzers` builds them all.
# CORPUS_TARGET is the target that writes a generated corpus.
set(MFP_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/../fuzz/replay_main.cpp)
set(MFP_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
set_property(GLOBAL PROPERTY MFP_FUZZ_LINES "")
add_custom_target(fuzzers)

function(mfp_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS;CORPUS_TARGET;MUTATIONS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "mfp_fuzz_target(${name}): SOURCES and CORPUS are required")
  endif()
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
  set(replay_args "")
  if(F_MUTATIONS)
    set(replay_args --mutations=${F_MUTATIONS})
  endif()

  add_executable(${name}_replay ${F_SOURCES} ${MFP_FUZZ_REPLAY_MAIN})
  target_link_libraries(${name}_replay PRIVATE mfp_options ${F_LIBS})
  mfp_test_program_link(${name}_replay)
  target_include_directories(${name}_replay PRIVATE ${F_INCLUDES})
  add_test(NAME fuzz_replay_${name} COMMAND ${name}_replay ${replay_args} ${corpus})
  # Whole corpora take up to half a minute in the sanitizer build: started early, as the peer
  # tests are, not last by number.
  set_tests_properties(fuzz_replay_${name} PROPERTIES COST 50)
  if(F_CORPUS_TARGET)
    add_dependencies(${name}_replay ${F_CORPUS_TARGET})
  endif()

  # The libFuzzer program: in the clang sanitizer configuration, whose objects already carry the
  # sanitizers and the coverage instrumentation.
  if(MFP_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_fuzzer ${F_SOURCES})
    # The C++ library named after the objects: clang 14 names it for libFuzzer ahead of the
    # shared sanitizer runtime, whose check then stops the program at start (the runtime must be
    # the first library loaded).
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer -nostdlib++)
    target_link_libraries(${name}_fuzzer PRIVATE mfp_options ${F_LIBS} stdc++)
    target_include_directories(${name}_fuzzer PRIVATE ${F_INCLUDES})
    if(F_CORPUS_TARGET)
      add_dependencies(${name}_fuzzer ${F_CORPUS_TARGET})
    endif()
    add_dependencies(fuzzers ${name}_fuzzer)
    set_property(GLOBAL APPEND PROPERTY MFP_FUZZ_LINES "${name}\t$<TARGET_FILE:${name}_fuzzer>\t${corpus}\n")
  endif()
endfunction()

# The list is written once every folder has declared its targets.
function(_mfp_fuzz_write_list)
  get_property(lines GLOBAL PROPERTY MFP_FUZZ_LINES)
  string(REPLACE ";" "" lines "${lines}")
  file(GENERATE OUTPUT ${MFP_FUZZ_LIST} CONTENT "${lines}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _mfp_fuzz_write_list)
