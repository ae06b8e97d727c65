# Windows x86 plug-ins (".cdl") in the MSVC C++ ABI.
set(QUOR_WINDOWS_ARCH i686)
set(QUOR_PLUGIN_SUFFIX .cdl)
include(${CMAKE_CURRENT_LIST_DIR}/windows-msvc.cmake)
