#!/usr/bin/env bash
# Builds the three Windows deliverables (QuorOBJExport_R12.cdl and QuorOBJExport_R11_5.cdl for x86,
# QuorOBJExport_R11_5.cdl64 for x64) in the MSVC C++ ABI, builds the stand-in host's objseq and the
# plug-in's lifecycle, registration and export tests for Windows x86 and x64 with MinGW, and runs
# every check under Wine through ctest (`ctest --preset win-host-x86`, `--preset win-host-x64`;
# tests/windows/CMakeLists.txt holds them): the libraries' exports and imports, the test suites,
# start-up, registration and record sizes, the example scenes against the golden frames, a missing
# folder and a full disk, the host's books after end and unload, and the x86 generation-11.5
# goldens within a few float steps of the others.
#
# What stays here, outside ctest: building the win-plugins-* trees, which have their own toolchain
# (clang and lld-link for the MSVC ABI) and no tests of their own, before the win-host-* trees that
# test their libraries; and making the fresh, headless Wine prefix the test presets name
# (build/wine-prefix) and removing it afterwards, so that no run inherits another's prefix.
#
# Prints ctest's line per check and one line per tree; exits 1 when a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-windows.sh

for preset in win-plugins-x86 win-plugins-x64 win-host-x86 win-host-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

# The Wine settings of the test presets in CMakePresets.json, for making the prefix.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$PWD/build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineboot --init >/dev/null 2>&1
wineserver -w
# One server for the whole run: left to itself, the server ends a few seconds after its last client,
# and a test that connects while it is ending dies with "wine client error: recvmsg: Connection
# reset by peer" before it runs. The trap above ends this one. Wine's own services (services.exe
# and the processes it starts) now live as long as the server, holding whatever output the process
# that started them had: they are started here with none, or ctest, which waits for the end of a
# test's output, would wait for them (the x86 tree's test listing did, until its time ran out).
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

failed=0
for preset in win-host-x86 win-host-x64; do
  if ctest --preset "$preset"; then
    echo "PASS $preset"
  else
    echo "FAIL $preset"
    failed=$((failed + 1))
  fi
done
echo "$((2 - failed)) trees passed, $failed failed"
[ "$failed" -eq 0 ]
