# Compile settings shared by the project's targets.

# Plug-in code: C++17, no exceptions, no RTTI, nothing visible but what is exported on purpose,
# and `operator new` results never assumed non-null.
add_library(quor_plugin_flags INTERFACE)
target_compile_features(quor_plugin_flags INTERFACE cxx_std_17)
target_compile_options(quor_plugin_flags INTERFACE
  -fno-exceptions -fno-rtti -ffp-contract=off -fvisibility=hidden -fvisibility-inlines-hidden
  -Wall -Wextra -Wpedantic -Werror -Wshadow -Wconversion -Wno-sign-conversion
  $<$<CXX_COMPILER_ID:GNU>:-fcheck-new>
  $<$<CXX_COMPILER_ID:GNU>:-fno-sanitize=vptr>
  $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=vptr>)
set_target_properties(quor_plugin_flags PROPERTIES INTERFACE_CXX_EXTENSIONS OFF)
if(QUOR_MSVC_ABI OR QUOR_MACOS)
  # The Windows and macOS plug-ins: no system headers (the C runtime functions the plug-in calls
  # are declared in _api_lib/libc/include).
  target_compile_options(quor_plugin_flags INTERFACE -nostdlibinc)
  target_include_directories(quor_plugin_flags SYSTEM INTERFACE
    ${PROJECT_SOURCE_DIR}/_api_lib/libc/include)
endif()
if(QUOR_MSVC_ABI)
  # floor/ceil as calls into the C runtime DLL rather than builtins that its import library lacks.
  target_compile_options(quor_plugin_flags INTERFACE -fno-builtin-floor -fno-builtin-ceil)
endif()

# Host, tests, tools: C++20 with the usual warnings as errors.
add_library(quor_host_flags INTERFACE)
target_compile_features(quor_host_flags INTERFACE cxx_std_20)
target_compile_options(quor_host_flags INTERFACE -Wall -Wextra -Werror)

# quor_generation_entry(<entry> <suffix variable> [<value variable>]): one entry of
# QUOR_GENERATIONS ("R12:12") as its target suffix (R12) and its value of QUOR_GENERATION (12).
function(quor_generation_entry entry suffix_variable)
  string(REPLACE ":" ";" parts "${entry}")
  list(LENGTH parts count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "QUOR_GENERATIONS: \"${entry}\" is not <suffix>:<generation>")
  endif()
  list(GET parts 0 suffix)
  set(${suffix_variable} ${suffix} PARENT_SCOPE)
  if(ARGC GREATER 2)
    list(GET parts 1 value)
    set(${ARGV2} ${value} PARENT_SCOPE)
  endif()
endfunction()

# quor_generation_define(<target> <value>): selects the host SDK generation of a target.
function(quor_generation_define target value)
  target_compile_definitions(${target} PUBLIC QUOR_GENERATION=${value})
endfunction()

# Clang links its sanitizer runtime into executables only. A sanitized plug-in library, linked
# with -z defs, takes the shared runtime instead, and everything loads it from clang's folder.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=" AND NOT WIN32)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE QUOR_CLANG_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_link_options(-shared-libsan LINKER:-rpath,${QUOR_CLANG_RUNTIME_DIR})
endif()
