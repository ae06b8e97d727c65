# Shared part of the toolchains that build the Windows plug-ins in the MSVC C++ ABI with clang and
# lld-link. Set QUOR_WINDOWS_ARCH (i686 or x86_64) before including this file.
#
# No MSVC headers or libraries exist here: the plug-in uses no C++ standard library, declares the
# few C runtime functions it calls itself (_api_lib/libc/include, shared with the macOS builds), and
# links against mingw-w64's import libraries of msvcrt.dll and KERNEL32.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUOR_WINDOWS_ARCH})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${QUOR_WINDOWS_ARCH}-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET ${QUOR_WINDOWS_ARCH}-pc-windows-msvc)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-ar)
set(CMAKE_RC_COMPILER llvm-rc)
# There is no C runtime library to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No runtime library flags: the plug-in names its imports itself.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)

set(QUOR_MINGW_LIB /usr/${QUOR_WINDOWS_ARCH}-w64-mingw32/lib)
set(QUOR_WINDOWS_IMPORT_LIBS ${QUOR_MINGW_LIB}/libmsvcrt.a ${QUOR_MINGW_LIB}/libkernel32.a)
set(QUOR_MSVC_ABI ON)
