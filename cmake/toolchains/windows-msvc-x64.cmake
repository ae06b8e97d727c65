# Windows x64 plug-in (".cdl64") in the MSVC C++ ABI.
set(QUOR_WINDOWS_ARCH x86_64)
set(QUOR_PLUGIN_SUFFIX .cdl64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-msvc.cmake)
