#!/usr/bin/env bash
# Checks the formatting first (it fails fast), then builds everything and runs every test: the
# default preset, then the sanitizer preset (both run the macOS plug-ins too, through the host's
# Mach-O loader), the plug-in suites under clang's undefined-behaviour sanitizer, the fuzz smoke
# run, the macOS deliverables as the README builds and installs them, and the Windows deliverables
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
bash scripts/check-format.sh

for preset in default asan ubsan-clang; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

if [ -x scripts/fuzz-smoke.sh ] || [ -f scripts/fuzz-smoke.sh ]; then
  bash scripts/fuzz-smoke.sh
fi

bash scripts/test-macos.sh
bash scripts/test-windows.sh
