# Code that runs in exception context must leave the floating-point registers alone: they may be those of the
# interrupted thread. Left to itself, the compiler also uses them to move plain data. No floating-point value
# is passed to these layers, so the linker need not be told that their convention differs.
foreach(layer arch base kernel board runtime)
  target_compile_options(firmware_${layer} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-msoft-float;-mno-gnu-attribute>")
endforeach()
target_compile_options(firmware_arch PRIVATE $<$<COMPILE_LANGUAGE:ASM>:-Wa,-mregnames>)

# What any bare-metal image links: no C library, and libgcc for 64-bit division.
add_library(bare_metal INTERFACE)
target_sources(bare_metal INTERFACE $<TARGET_OBJECTS:firmware_runtime>)
target_link_options(bare_metal INTERFACE
  -nostdlib -static -no-pie -T ${CMAKE_CURRENT_LIST_DIR}/image.ld LINKER:--gc-sections,--build-id=none,--fatal-warnings)
target_link_libraries(bare_metal INTERFACE gcc)
set_target_properties(bare_metal PROPERTIES INTERFACE_LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/image.ld)

add_executable(zmx-fc ${objects})
set_target_properties(zmx-fc PROPERTIES SUFFIX .elf LINKER_LANGUAGE CXX)
target_link_libraries(zmx-fc PRIVATE bare_metal)
