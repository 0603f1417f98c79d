# Cross build for 32-bit Windows, the build the module ships as. Its test
# programs run under Wine's 32-bit half, in a 64-bit prefix (WOW64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUEN_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
