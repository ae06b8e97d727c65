#!/usr/bin/env bash
# Builds the two macOS deliverables (QuorOBJExport_R12.dylib and QuorOBJExport_R11_5.dylib) with
# the README's commands, installs each as the application's plugins folder holds it, and reads the
# installed libraries' surface with llvm-objdump and python3-macholib.
#
# Running them is the Linux tests' part (ctest, default and asan presets): the plug-in suites, the
# Mach-O loader and objseq run the nested macOS build of each tree through the host's Mach-O
# loader.
#
# Prints one line per check and "N passed, N failed" at the end; exits 1 when a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset macos-plugins >/dev/null
cmake --build --preset macos-plugins

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

passed=0
failed=0
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "PASS $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}

# The component installs its plug-in's folder alone: the library beside res/.
installs_alone() {
  local name=$1 prefix=$stage/$1
  cmake --install build/macos-plugins --prefix "$prefix" --component "$name" >/dev/null
  local files
  files=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
  [ "$files" = "./plugins/$name/$name.dylib ./plugins/$name/res/strings_us/c4d_strings.str " ] ||
    { echo "  installed: $files"; return 1; }
}

libraries=()
for name in QuorOBJExport_R12 QuorOBJExport_R11_5; do
  check "$name: cmake --install puts plugins/$name/ with the library and res/" installs_alone "$name"
  libraries+=("$stage/$name/plugins/$name/$name.dylib")
done

for reader in llvm-objdump macholib; do
  check "installed libraries' surface, read by $reader" \
    /usr/bin/python3 tests/macos/library_surface.py "$reader" _api_lib/macos/libSystem.tbd \
    "${libraries[@]}"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
