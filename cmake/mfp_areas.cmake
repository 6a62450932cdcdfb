# mfp_layer_area(<layer> <name> [USES <area>...] [LIBS <lib>...])
# One area of a layer (platform/, macplatform/): the folder <name>/ of the calling directory as
# the object library <layer>_<name>. An area lists the areas below it that it may call (USES)
# and the system libraries it needs (LIBS); its sources are picked up by pattern. The layer's
# public headers are the interface target <layer>_headers, which the caller makes first. The
# area's names are appended to the variable <layer>_AREAS of the caller.
function(mfp_layer_area layer name)
  cmake_parse_arguments(A "" "" "USES;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  # <area>/internal/<area>/*.h: what the area offers the areas above it, inside the layer (and
  # to the layer's own tests and programs) only.
  add_library(${layer}_internal_${name} INTERFACE)
  target_include_directories(${layer}_internal_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/${name}/internal)
  add_library(${layer}_${name} OBJECT ${sources})
  target_link_libraries(${layer}_${name} PUBLIC ${layer}_headers ${layer}_internal_${name} ${A_LIBS}
                        PRIVATE mfp_options)
  # The layering check: the area's objects linked on their own into a shared object that may
  # leave nothing undefined, with only the checks of the areas it uses and its system
  # libraries to draw on. A call into an area above, or beside, fails this link.
  add_library(${layer}_check_${name} SHARED)
  set_target_properties(${layer}_check_${name} PROPERTIES LINKER_LANGUAGE CXX
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/layering)
  target_link_libraries(${layer}_check_${name} PRIVATE ${layer}_${name} mfp_options)
  target_link_options(${layer}_check_${name} PRIVATE -Wl,--no-undefined)
  foreach(u ${A_USES})
    target_link_libraries(${layer}_internal_${name} INTERFACE ${layer}_internal_${u})
    target_link_libraries(${layer}_${name} PUBLIC ${layer}_${u})
    target_link_libraries(${layer}_check_${name} PUBLIC ${layer}_check_${u})
  endforeach()
  set(${layer}_AREAS ${${layer}_AREAS} ${name} PARENT_SCOPE)
endfunction()

# mfp_layer_library(<layer> <output name>): the layer's shared library made of all its areas;
# building it checks the layering.
function(mfp_layer_library layer output)
  add_library(${layer} SHARED)
  set_target_properties(${layer} PROPERTIES OUTPUT_NAME ${output} LINKER_LANGUAGE CXX)
  foreach(a ${${layer}_AREAS})
    target_link_libraries(${layer} PRIVATE ${layer}_${a})
    add_dependencies(${layer} ${layer}_check_${a})
  endforeach()
  target_link_libraries(${layer} PRIVATE mfp_options PUBLIC ${layer}_headers)
endfunction()
