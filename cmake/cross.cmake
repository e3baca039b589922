# A toolchain for Debian's cross compiler for GUESS_TRIPLET (such as aarch64-linux-gnu,
# arm-linux-gnueabihf or s390x-linux-gnu), with the target's C and C++ libraries under
# /usr/GUESS_TRIPLET, and qemu-user as CMAKE_CROSSCOMPILING_EMULATOR, which the suite plays
# the game under:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/cross.cmake -DGUESS_TRIPLET=s390x-linux-gnu
if(NOT GUESS_TRIPLET)
	message(FATAL_ERROR "cross.cmake needs -DGUESS_TRIPLET, such as -DGUESS_TRIPLET=aarch64-linux-gnu")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GUESS_TRIPLET)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${GUESS_TRIPLET}")
set(CMAKE_CXX_COMPILER "${GUESS_TRIPLET}-g++")
set(CMAKE_FIND_ROOT_PATH "/usr/${GUESS_TRIPLET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user-static's emulators, or qemu-user's, which newer Debian builds static too.
find_program(GUESS_QEMU NAMES "qemu-${CMAKE_SYSTEM_PROCESSOR}-static" "qemu-${CMAKE_SYSTEM_PROCESSOR}"
	REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${GUESS_QEMU}" -L "/usr/${GUESS_TRIPLET}")
# qemu-user emulates the most capable CPU it knows. For 64-bit ARM, that one signs and checks
# return addresses in software, which makes reading a guess several times slower. Debian's
# arm64 baseline, ARMv8.0 as on a Cortex-A53, is the fairer target.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
	list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu cortex-a53)
endif()
