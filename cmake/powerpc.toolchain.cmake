# Debian's cross compiler, for the card's processor. It serves both for the bare-metal image and for running
# the simulator as 32-bit big-endian Linux code.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)
set(CMAKE_ASM_COMPILER powerpc-linux-gnu-g++)
set(CMAKE_CXX_FLAGS_INIT "-mcpu=603e -Wno-psabi")
set(CMAKE_ASM_FLAGS_INIT -mcpu=603e)
