# Cross build for 32-bit Windows, the build the module ships as. These
# machines cannot run 32-bit programs (no 32-bit emulation in their kernel),
# so it is built and linked only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUEN_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
