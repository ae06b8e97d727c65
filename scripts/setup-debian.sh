#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root), once. clang and lld also
# cross-build the macOS plug-ins that the tests run; llvm's objdump and nm and python3-macholib
# read their surface; clang-format-14 is the formatting gate's (scripts/check-format.sh).
set -euo pipefail

packages=(
  build-essential cmake ninja-build git binutils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libassimp-dev
  clang libclang-rt-14-dev lld
  llvm python3-macholib clang-format-14
  locales
)

bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"

# A comma locale for the tests that prove the output does not follow the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
