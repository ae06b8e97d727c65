#!/usr/bin/env bash
# Builds the three Windows deliverables (QuorOBJExport_R12.cdl and QuorOBJExport_R11_5.cdl for x86,
# QuorOBJExport_R11_5.cdl64 for x64) in the MSVC C++ ABI, builds the stand-in host's objseq and the
# plug-in's lifecycle, registration and export tests for Windows x86 and x64 with MinGW, and runs
# them under Wine: the libraries' exports and imports, the test suites, start-up, registration and
# record sizes, the example scenes against the golden frames, a missing output folder (made), a
# frame name taken by a folder (the open error), a full disk, and the host's books after end and
# unload.
#
# Prints one line per check and "N passed, N failed" at the end; exits 1 when a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup-windows.sh

for preset in win-plugins-x86 win-plugins-x64 win-host-x86 win-host-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

# A fresh, headless Wine prefix for this run only.
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The generation-11.5 x86 build sums matrix products in double precision: its golden frames are
# its own, checked against the other builds' within one float step.
x86_golden=tests/objseq/golden-windows-x86

# The suites' golden comparison (tests/common/golden.h): the first differing line, the produced
# file kept under build/win-host-x64/golden-mismatches/, and QUOR_UPDATE_GOLDENS=1 to rewrite.
golden_check() {  # golden_check GOLDEN PRODUCED: two files, or two folders
  wine build/win-host-x64/bin/quor_golden_check.exe "$@" | tr -d '\r' | sed 's/^/  /'
}

passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "PASS $1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL $1"
}
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# deliverable rows: arch, objseq build, plug-in file, generation label, type, API, record size
deliverables=(
  "x86 win-host-x86 build/win-plugins-x86/plugins/QuorOBJExport_R12/QuorOBJExport_R12.cdl 12 16 12000 288"
  "x86 win-host-x86 build/win-plugins-x86/plugins/QuorOBJExport_R11_5/QuorOBJExport_R11_5.cdl 11.5 25 11500 288"
  "x64 win-host-x64 build/win-plugins-x64/plugins/QuorOBJExport_R11_5/QuorOBJExport_R11_5.cdl64 11.5 25 11500 576"
)

# The library exports c4d_main alone and imports from the C runtime DLL and KERNEL32 only.
library_surface_is_minimal() {
  local file=$1 machine=$2
  local info
  info=$(llvm-readobj --file-headers --coff-exports --coff-imports "$file")
  grep -q "Machine: $machine" <<<"$info" || return 1
  local exports imports
  exports=$(awk '/^Export \{/{e=1} e&&/Name: ./{print $2} /^\}/{e=0}' <<<"$info" | sort -u | tr '\n' ' ')
  [ "$exports" = "c4d_main " ] || { echo "  exports: $exports"; return 1; }
  imports=$(awk '/^Import \{/{i=1} i&&/Name:/{print tolower($2)} /^\}/{i=0}' <<<"$info" | sort -u)
  while read -r dll; do
    case "$dll" in msvcrt.dll | kernel32.dll) ;; *) echo "  imports $dll"; return 1 ;; esac
  done <<<"$imports"
}

# Exports SCENE with the plug-in and compares the frames named by the golden folder.
exports_match_goldens() {
  local objseq=$1 plugin=$2 golden=$3 scene=$4 out=$5 expected_files=$6
  mkdir -p "$out"
  wine "$objseq" export --quiet --check-books --plugin "$plugin" "examples/$scene.json" \
    "$out/$scene.obj" || return 1
  local files
  files=$(find "$out" -name "${scene}_*.obj" | wc -l)
  [ "$files" -eq "$expected_files" ] || { echo "  $files files, expected $expected_files"; return 1; }
  golden_check "$golden/$scene" "$out"
}

# Every frame of the x86 11.5 goldens lies within a few float steps of the single-precision ones.
x86_goldens_within_float_steps() {
  local g
  for g in "$x86_golden"/R11_5/*/*.obj; do
    python3 scripts/obj_within_float_steps.py \
      "tests/objseq/golden/R11_5/$(basename "$(dirname "$g")")/$(basename "$g")" "$g" || return 1
  done
}

# Runs objseq expecting exit status STATUS and a standard error line equal to MESSAGE.
fails_with() {
  local status=$1 message=$2
  shift 2
  local err rc=0
  err=$(wine "$@" 2>&1 >/dev/null | tr -d '\r') || rc=$?
  [ "$rc" -eq "$status" ] || { echo "  exit $rc, expected $status: $err"; return 1; }
  [ "$err" = "$message" ] || { echo "  said: $err"; echo "  expected: $message"; return 1; }
}

# The lifecycle, registration and export tests of each Windows host build, against the plug-ins
# its preset names.
for host in win-host-x86 win-host-x64; do
  check "$host: lifecycle, registration and export tests under Wine" \
    wine "build/$host/tests/windows/quor_windows_plugin_tests.exe" --gtest_brief=1
done

declare -A frame_counts=([demo]=91 [hierarchy]=11 [keyed_cube]=51 [point_animation]=49)

for row in "${deliverables[@]}"; do
  read -r arch host plugin generation type api record <<<"$row"
  objseq=build/$host/bin/objseq.exe
  name=$(basename "$plugin")
  gen_dir=$([ "$generation" = 12 ] && echo R12 || echo R11_5)
  machine=$([ "$arch" = x86 ] && echo IMAGE_FILE_MACHINE_I386 || echo IMAGE_FILE_MACHINE_AMD64)

  check "$name: exports c4d_main alone, imports the C runtime and KERNEL32 only" \
    library_surface_is_minimal "$plugin" "$machine"

  expected_info="generation:   $generation
start-up:     1
start:        1
message 1:    1
registered:   type $type, id 1026826, name \"Quorvan OBJ Sequence\", suffix \"obj\", API version $api, record $record bytes, accepted"
  info=$(wine "$objseq" info --check-books --plugin "$plugin" | tr -d '\r' | tail -n +2) ||
    info="(failed) $info"
  check "$name ($arch): start-up, start, message 1, registration and books after end and unload" \
    test "$info" = "$expected_info"

  golden=tests/objseq/golden/$gen_dir
  [ "$arch/$generation" = x86/11.5 ] && golden=$x86_golden/R11_5
  for scene in demo hierarchy keyed_cube point_animation; do
    check "$name ($arch): $scene frames equal $golden/$scene" \
      exports_match_goldens "$objseq" "$plugin" "$golden" "$scene" "$work/out/$name/$scene" \
      "${frame_counts[$scene]}"
  done

  check "$name ($arch): a missing output folder is made" \
    wine "$objseq" export --quiet --plugin "$plugin" examples/hierarchy.json \
    "$work/missing/$name/shot.obj"
  check "$name ($arch): ... and holds the frames" test -f "$work/missing/$name/shot_10.obj"
  mkdir -p "$work/taken/$name/shot_00.obj"
  check "$name ($arch): a frame name taken by a folder fails with the open error" \
    fails_with 1 "objseq: cannot open $work/taken/$name/shot_00.obj: Is a directory (file error -1)" \
    "$objseq" export --plugin "$plugin" examples/hierarchy.json "$work/taken/$name/shot.obj"

  full=$work/full/$name
  mkdir -p "$full"
  ln -s /dev/full "$full/shot_02.obj"
  check "$name ($arch): a full disk fails with the write error at its frame" \
    fails_with 1 "objseq: cannot write $full/shot_02.obj: No space left on device (file error -4)" \
    "$objseq" export --quiet --plugin "$plugin" examples/hierarchy.json "$full/shot.obj"
  check "$name ($arch): frames before the full disk are complete" \
    golden_check "$golden/hierarchy/hierarchy_00.obj" "$full/shot_00.obj"
done

check "x86 generation-11.5 goldens lie within a few float steps of the single-precision ones" \
  x86_goldens_within_float_steps

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
