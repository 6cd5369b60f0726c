# The image that zmx-sim loads. It exports its entry point alone.
add_library(zmx-fc MODULE ${objects})
set_target_properties(zmx-fc PROPERTIES PREFIX "" LINKER_LANGUAGE CXX)
target_link_options(zmx-fc PRIVATE LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map)
if(NOT ZMX_SANITIZE)
  # With no library and nothing left undefined, it cannot import a host symbol.
  target_sources(zmx-fc PRIVATE $<TARGET_OBJECTS:firmware_runtime>)
  target_link_options(zmx-fc PRIVATE -nostdlib LINKER:-z,defs LINKER:--gc-sections)
  target_link_libraries(zmx-fc PRIVATE gcc)
endif()

# The same objects with every name visible, for programs that call into the firmware.
add_library(zmx-fc-linked SHARED EXCLUDE_FROM_ALL ${objects})
set_target_properties(zmx-fc-linked PROPERTIES LINKER_LANGUAGE CXX)
target_include_directories(zmx-fc-linked INTERFACE ${PROJECT_SOURCE_DIR}/firmware)
target_link_options(zmx-fc-linked PRIVATE LINKER:-Bsymbolic-functions)
