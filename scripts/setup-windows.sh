#!/usr/bin/env bash
# Installs what building the Windows deliverables and running them under Wine need on Debian 12
# (run as root), once: clang, lld and LLVM's tools for the MSVC-ABI plug-ins, MinGW-w64 for the
# Windows stand-in host, and Wine for both x86 (wine32, from the i386 architecture) and x64.
set -euo pipefail

packages=(
  clang lld llvm python3
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 wine32:i386
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"
