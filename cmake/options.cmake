# Compiler options: those of the whole project, then the firmware's own.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -g1")
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
  # The cache hands the compiler relative paths, unless it is switched off with CCACHE_DISABLE.
  add_compile_options(-fmacro-prefix-map=../../=)
endif()
# Assertions name their files from the project's root.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

set(GCC $<CXX_COMPILER_ID:GNU>)

add_compile_options(-Wall -Wextra $<${GCC}:-Wshadow=local> -Wimplicit-fallthrough -Werror)

# Fused multiply-add would make the two targets round differently.
add_compile_options(-ffp-contract=off)

set(SANITIZERS -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all)
if(ZMX_SANITIZE)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer)
  # Fuzzing checks the firmware alone. The simulator builds and runs much faster as it is.
  if(NOT ZMX_FUZZ)
    add_compile_options(${SANITIZERS})
  endif()
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(firmware_options INTERFACE)
target_compile_options(firmware_options INTERFACE
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector -fno-builtin -U_FORTIFY_SOURCE
  -ffunction-sections -fdata-sections -Wvla)

if(ZMX_FUZZ)
  # Threads have stacks of their own, so the depth of the stack tells the fuzzer nothing.
  target_compile_options(firmware_options INTERFACE
    ${SANITIZERS} -fsanitize=fuzzer-no-link -fno-sanitize-coverage=stack-depth)
endif()

if(ZMX_TARGET STREQUAL hosted)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Unique symbols would keep the image from being unloaded.
  target_compile_options(firmware_options INTERFACE $<${GCC}:-fno-gnu-unique> -fno-semantic-interposition)
else()
  add_compile_definitions(ZMX_TARGET_POWERPC)
  # Address 0 is memory like any other. The smallest stacks have 10 KB, so no one frame may be large.
  target_compile_options(firmware_options INTERFACE
    -fno-pie -msdata=none -fno-asynchronous-unwind-tables -fno-delete-null-pointer-checks
    --param=min-pagesize=0 -Wframe-larger-than=4608)
endif()
