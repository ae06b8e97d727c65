# Windows x86 plug-ins (".cdl") in the MSVC C++ ABI.
set(QUOR_WINDOWS_ARCH i686)
set(QUOR_PLUGIN_SUFFIX .cdl)
# Floating-point arithmetic in SSE2, where every float and double operation rounds to its type as
# the language says. clang's x87 code keeps intermediate values in wider registers (a float
# quotient is not rounded to float before it is used), which would change the progress
# percentage and the single-precision products.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
include(${CMAKE_CURRENT_LIST_DIR}/windows-msvc.cmake)
