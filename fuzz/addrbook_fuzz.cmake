# addrbook_fuzz_target(<name> SOURCES ... LIBS ...): the fuzz target <name> over the seed
# corpus in the folder's corpus/. Under clang also a libFuzzer program <name>_fuzzer.
function(addrbook_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/../addrbook_replay.cpp)
  target_link_libraries(${name}_replay PRIVATE mfp_options ${F_LIBS})
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_fuzzer ${F_SOURCES})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
  endif()
endfunction()
