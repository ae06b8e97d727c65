# The stand-in host and objseq for Windows x86.
set(QUOR_WINDOWS_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
