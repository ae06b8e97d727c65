# The stand-in host and objseq for Windows x64.
set(QUOR_WINDOWS_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
