# Each folder is one target that finds its own sources and names the folders that it uses.

function(find_sources result)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${ARGN})
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# Makes includes.checked once no file of the calling folder includes a project header from outside ALLOWED,
# a pattern such as "base|kernel/thread.h". It is made again whenever one of the files that follow changes.
function(check_includes allowed name)
  add_custom_command(
    OUTPUT includes.checked
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${CMAKE_CURRENT_SOURCE_DIR} -DALLOWED=${allowed}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch includes.checked
    DEPENDS ${ARGN}
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
endfunction()

# The layer in the calling folder. It may include its own headers and those of the layers that it USES,
# directly or through them; the build fails on any other.
function(firmware_layer)
  cmake_parse_arguments(ARG "" "" "USES;SOURCES" ${ARGN})
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME layer)
  if(NOT ARG_SOURCES)
    find_sources(ARG_SOURCES *.cpp *.h)
  endif()

  set(allowed ${layer})
  foreach(used IN LISTS ARG_USES)
    get_target_property(below firmware_${used} ZMX_LAYERS)
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  list(JOIN allowed "|" pattern)

  check_includes(${pattern} "firmware/${layer}" ${ARG_SOURCES})

  add_library(firmware_${layer} OBJECT ${ARG_SOURCES} includes.checked)
  set_target_properties(firmware_${layer} PROPERTIES ZMX_LAYERS "${allowed}" LINKER_LANGUAGE CXX)
  target_include_directories(firmware_${layer} PRIVATE ${PROJECT_SOURCE_DIR}/firmware)
  target_link_libraries(firmware_${layer} PRIVATE firmware_options)
  set_property(GLOBAL APPEND PROPERTY ZMX_FIRMWARE_OBJECTS $<TARGET_OBJECTS:firmware_${layer}>)
endfunction()

# The simulator's library in the calling folder. Its models have their own constants, so of the firmware it
# may include only the image interface.
function(sim_library)
  cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  find_sources(checked *.cpp *.h)
  check_includes("sim|firmware/arch/hosted/image.h" "sim/${folder}" ${checked})
  find_sources(sources *.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(sim_${folder} STATIC ${sources} includes.checked)
  target_include_directories(sim_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(sim_${folder} PUBLIC ${ARG_USES})
endfunction()
