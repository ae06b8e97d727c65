#!/usr/bin/env bash
# Runs each libFuzzer target for a short, bounded time on a copy of its seed corpus.
# Longer runs by hand: FUZZ_SECONDS=3600 bash scripts/fuzz-smoke.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_format fuzz_scene fuzz_transfer fuzz_interchange fuzz_check
for target in format scene transfer check; do
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$target/." "$work/"
  echo "fuzz_$target: ${seconds}s"
  ./build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "$work" 2>&1 | tail -n 12
  rm -rf "$work"
done

# The interchange import runs assimp, which crashes, aborts and hangs on some damaged files: that
# is why objseq runs it in a child process. Here the fuzzer goes on past such findings, and each
# crash is then judged by the first frame of its stack that is neither the sanitizer's (its
# allocator included), the fuzzer's, nor the C or C++ runtime's: inside libassimp it is
# tolerated; anywhere else (our conversion, the answer's encoding or check, the animators) it
# fails the run. Leak detection is off for this target: assimp leaks on many of its error paths.
first_frame() {
  ASAN_OPTIONS=detect_leaks=0 "$1" "$2" 2>&1 | grep -E '^ +#[0-9]+ 0x' |
    grep -vE '__sanitizer|__interceptor_|__asan|__ubsan|fuzzer::|LLVMFuzzerTestOneInput \(|libc\.so|nptl/|signal/|stdlib/|libstdc\+\+|libgcc_s|in (operator new|operator delete|malloc|calloc|realloc|free)' |
    head -n 1 || true
}
fuzzer=./build/fuzz/fuzz/fuzz_interchange
work=$(mktemp -d)
mkdir "$work/corpus" "$work/findings"
find tests/data/scenes -type f \( -iname '*.gltf' -o -iname '*.glb' -o -iname '*.dae' -o -iname '*.fbx' \) \
  -exec cp {} "$work/corpus/" \;
echo "fuzz_interchange: ${seconds}s"
ASAN_OPTIONS=detect_leaks=0 "$fuzzer" -fork=1 -detect_leaks=0 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_len=262144 \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/findings/" \
  "$work/corpus" 2>&1 | grep -aE '^#[0-9]+: |^INFO: (fuzzed|exiting)' | tail -n 3 || true
ours=0
for finding in "$work/findings"/crash-*; do
  [[ -e "$finding" ]] || continue
  frame=$(first_frame "$fuzzer" "$finding")
  if [[ -z "$frame" ]]; then
    # The fuzzer keeps an empty file when a job ends without naming an input.
    echo "fuzz_interchange: $(basename "$finding") does not crash when run alone; not judged"
  elif [[ "$frame" == *libassimp* ]]; then
    echo "fuzz_interchange: $(basename "$finding") inside assimp, tolerated"
  else
    mkdir -p fuzz-findings
    cp "$finding" fuzz-findings/
    echo "fuzz_interchange: $(basename "$finding") OUTSIDE assimp (kept in fuzz-findings/): $frame"
    ours=1
  fi
done
echo "fuzz_interchange: $(find "$work/findings" -name 'timeout-*' | wc -l) timeouts and" \
  "$(find "$work/findings" -name 'oom-*' | wc -l) memory exhaustions inside the import (not judged)"
rm -rf "$work"
exit "$ours"
