# macOS x86-64 plug-ins (".dylib") built on Linux with clang and LLVM's Mach-O linker (ld64.lld,
# reached through the compiler driver with -fuse-ld=lld), without an Apple SDK.
#
# The plug-in uses no C++ standard library and declares the few C functions it calls itself
# (_api_lib/libc/include, shared with the Windows builds). It links against a hand-written text
# stub of libSystem (_api_lib/macos/libSystem.tbd), which lists exactly the symbols it may import:
# any other import fails the link.
#
# Mac OS X 10.6 is the floor: lld writes the dyld information of 10.6 and later
# (LC_DYLD_INFO_ONLY, which a 10.5 dyld refuses) for every target version, 10.5 included, and
# LC_VERSION_MIN_MACOSX rather than LC_BUILD_VERSION below 10.14.
set(QUOR_MACOS_MINIMUM 10.6)

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-apple-macos${QUOR_MACOS_MINIMUM})
set(CMAKE_CXX_COMPILER_TARGET x86_64-apple-macos${QUOR_MACOS_MINIMUM})
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
# No SDK: the target triple carries the minimum version, nothing else is looked for.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
# There is no C library to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
# The driver hands ld64.lld -dylib and "-platform_version macos 10.6 10.6" from the target;
# -nostdlib keeps the system's libraries off the line (the stub stands for libSystem).
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib")

set(QUOR_MACOS_SYSTEM_STUB ${CMAKE_CURRENT_LIST_DIR}/../../_api_lib/macos/libSystem.tbd)
set(QUOR_MACOS ON)
