#!/usr/bin/env python3
"""Checks a Windows plug-in library's surface with llvm-readobj: its machine, that it exports
c4d_main alone, and that it imports from the C runtime DLL and KERNEL32 only.

usage: library_surface.py LLVM_READOBJ LIBRARY MACHINE   (e.g. IMAGE_FILE_MACHINE_I386)
"""
import subprocess
import sys

ALLOWED_IMPORTS = {"msvcrt.dll", "kernel32.dll"}


def blocks(info, kind):
    """The `Name:` values inside the top-level `Export {` or `Import {` blocks."""
    names, inside = [], False
    for line in info.splitlines():
        if line.startswith(kind + " {"):
            inside = True
        elif line.startswith("}"):
            inside = False
        elif inside and line.strip().startswith("Name:"):
            value = line.split(":", 1)[1].strip()
            if value:
                names.append(value)
    return names


def main(readobj, library, machine):
    info = subprocess.run([readobj, "--file-headers", "--coff-exports", "--coff-imports", library],
                          check=True, stdout=subprocess.PIPE, text=True).stdout
    if f"Machine: {machine}" not in info:
        print(f"{library}: not {machine}")
        return 1
    exports = sorted(set(blocks(info, "Export")))
    if exports != ["c4d_main"]:
        print(f"{library} exports: {' '.join(exports)}")
        return 1
    imports = sorted({name.lower() for name in blocks(info, "Import")})
    others = [dll for dll in imports if dll not in ALLOWED_IMPORTS]
    if others:
        print(f"{library} imports: {' '.join(imports)}")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
