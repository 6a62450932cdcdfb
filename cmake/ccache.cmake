# The compiler cache, when ccache is installed: every compilation runs through a launcher that
# sets the cache's options itself, so that clones of the project in other folders share the
# cached results and nothing depends on what the user exported.
#   base_dir = the project's top  absolute paths inside the tree become relative to the build
#   no hashing of the current dir  the build folder's path is not part of the key
#   compiler checked by content    a reinstalled but identical compiler still hits
#   pch and time-macro sloppiness  compilations with precompiled headers are cached
#   depend mode                    a miss is compiled without being preprocessed first
#   inode cache                    each header is hashed once per build folder, not per compile
#   max_size                       room for the two configurations (normal, sanitizer)
# The cache folder is ccache's own (CCACHE_DIR or its default). -ffile-prefix-map maps the top
# to "." in debug information and __FILE__, so no object carries the clone's path.
# MFP_CCACHE=OFF builds without it.
option(MFP_CCACHE "Compile through ccache when it is installed" ON)
# The configurations of the whole tree take well under 1 GB of compressed cache today;
# 5 GB leaves room for the code to grow.
set(MFP_CCACHE_SIZE_GB 5 CACHE STRING "Least ccache size (GB) the build asks for")

add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

find_program(CCACHE_PROGRAM ccache)
if(MFP_CCACHE AND CCACHE_PROGRAM)
  # Never shrink a cache the user made larger.
  execute_process(COMMAND ${CCACHE_PROGRAM} --get-config max_size OUTPUT_VARIABLE configured
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(MFP_CCACHE_MAXSIZE "${MFP_CCACHE_SIZE_GB}G")
  if(configured MATCHES "^([0-9]+)(\\.[0-9]+)?G$" AND CMAKE_MATCH_1 GREATER MFP_CCACHE_SIZE_GB)
    set(MFP_CCACHE_MAXSIZE "${configured}")
  elseif(configured MATCHES "^([0-9]+)(\\.[0-9]+)?T$")
    set(MFP_CCACHE_MAXSIZE "${configured}")
  endif()
  set(MFP_CCACHE_BASEDIR "${CMAKE_SOURCE_DIR}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/ccache-launcher.in ${CMAKE_BINARY_DIR}/ccache-launcher @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher)
endif()
