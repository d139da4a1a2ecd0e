# 64-bit Windows: the same program for machines that cannot run 32-bit code (tests only).
set(MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
