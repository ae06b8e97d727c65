# The macOS plug-ins and the libraries the tests load beside them (the probes, the Mach-O
# loader's fixture), cross-built for this Linux build's tests by a nested build in
# <build>/macos with the macOS toolchain and the settings of the macos-plugins preset. The stand-in
# host loads them with its own Mach-O loader (Linux x86-64 only).
#
# Sets QUOR_MACOS_PLUGIN_<suffix>, QUOR_MACOS_PROBE_<suffix> and QUOR_MACOS_FIXTURE, and the
# target quor_macos_libraries that builds them.
include(ExternalProject)

set(QUOR_MACOS_DIR ${PROJECT_BINARY_DIR}/macos)
set(QUOR_MACOS_SYSTEM_STUB ${PROJECT_SOURCE_DIR}/_api_lib/macos/libSystem.tbd)
set(macos_outputs)
foreach(suffix R12 R11_5)
  set(QUOR_MACOS_PLUGIN_${suffix}
      ${QUOR_MACOS_DIR}/plugins/QuorOBJExport_${suffix}/QuorOBJExport_${suffix}.dylib)
  set(QUOR_MACOS_PROBE_${suffix} ${QUOR_MACOS_DIR}/tests/probe/QuorProbe_${suffix}.dylib)
  list(APPEND macos_outputs ${QUOR_MACOS_PLUGIN_${suffix}} ${QUOR_MACOS_PROBE_${suffix}})
endforeach()
set(QUOR_MACOS_FIXTURE ${QUOR_MACOS_DIR}/tests/macos/fixture/QuorMachOFixture.dylib)
list(APPEND macos_outputs ${QUOR_MACOS_FIXTURE})

ExternalProject_Add(quor_macos_libraries
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QUOR_MACOS_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/macos-x86_64.cmake
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DQUOR_BUILD_HOST=OFF -DQUOR_BUILD_TESTS=OFF -DQUOR_BUILD_BENCH=OFF
    -DQUOR_BUILD_TEST_LIBRARIES=ON
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${macos_outputs})
