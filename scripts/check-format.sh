#!/usr/bin/env bash
# The formatting gate: every tracked C++ file laid out as the repository's .clang-format says,
# by Debian's clang-format 14 (scripts/setup-debian.sh installs it; other releases lay some
# constructs out differently). Prints each place that differs and exits 1 when there is one.
#
# To format a file: clang-format-14 -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if ! clang-format-14 --dry-run --Werror "${files[@]}"; then
  echo "check-format: these files differ from .clang-format's layout; clang-format-14 -i FILE fixes one" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format lays them out"
