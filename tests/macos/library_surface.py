#!/usr/bin/python3
"""The surface of the macOS plug-in libraries, read by one of two independent readers.

    library_surface.py {llvm-objdump|macholib} STUB.tbd LIBRARY.dylib...

Each library must be an x86-64 Mach-O dylib for Mac OS X 10.6 and later, as dyld reads it from
10.6 on: LC_DYLD_INFO_ONLY and LC_VERSION_MIN_MACOSX 10.6, no LC_BUILD_VERSION, no chained fixups;
installed as @loader_path/<name>.dylib; exporting _c4d_main alone; importing from libSystem only,
and only symbols the libSystem stub lists.

llvm-objdump reads the dyld information (export trie, bind opcodes), which is what dyld uses;
macholib (Debian's python3-macholib) reads the load commands and the symbol table. Prints one
line per finding and exits 1 when there is any.
"""

import os
import re
import subprocess
import sys

LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
CPU_TYPE_X86_64 = 0x01000007
REQUIRED = {"LC_DYLD_INFO_ONLY", "LC_VERSION_MIN_MACOSX"}
FORBIDDEN = {"LC_BUILD_VERSION", "LC_DYLD_CHAINED_FIXUPS", "LC_DYLD_EXPORTS_TRIE"}


def stub_symbols(stub):
    """The names between the brackets of the stub's `symbols:` list."""
    text = open(stub, encoding="utf-8").read()
    match = re.search(r"symbols:\s*\[([^\]]*)\]", text)
    if not match:
        sys.exit(f"{stub}: no symbols list")
    return {name.strip() for name in match.group(1).split(",") if name.strip()}


def expected_id(library):
    return "@loader_path/" + os.path.basename(library)


def objdump(library, *options):
    return subprocess.run(["llvm-objdump", "--macho", *options, library], check=True,
                          capture_output=True, text=True).stdout


def read_with_llvm_objdump(library, allowed):
    findings = []
    headers = objdump(library, "--private-headers")
    if not re.search(r"MH_MAGIC_64\s+X86_64\s+\S+\s+\S+\s+DYLIB\s", headers):
        findings.append("not an x86-64 dylib")
    commands = set(re.findall(r"^\s*cmd (LC_\w+)", headers, re.M))
    findings += [f"no {c}" for c in sorted(REQUIRED - commands)]
    findings += [f"has {c}" for c in sorted(FORBIDDEN & commands)]
    version = re.search(r"cmd LC_VERSION_MIN_MACOSX\n\s*cmdsize \d+\n\s*version (\S+)", headers)
    if not version or version.group(1) != "10.6":
        findings.append(f"minimum version {version.group(1) if version else 'missing'}, not 10.6")

    ident = objdump(library, "--dylib-id").splitlines()[1:]
    if ident != [expected_id(library)]:
        findings.append(f"install name {ident}, not {expected_id(library)}")
    used = [line.split(" (")[0].strip() for line in objdump(library, "--dylibs-used").splitlines()[1:]]
    if [u for u in used if u != expected_id(library)] != [LIBSYSTEM]:
        findings.append(f"links {used}")

    exports = re.findall(r"^0x[0-9A-F]+\s+(\S+)$", objdump(library, "--exports-trie"), re.M)
    if exports != ["_c4d_main"]:
        findings.append(f"exports {exports}")

    binds = objdump(library, "--bind", "--lazy-bind", "--weak-bind")
    imported = set()
    table = None
    for line in binds.splitlines():
        if line.endswith("table:"):
            table = line
            continue
        fields = line.split()
        if not fields or fields[0] in ("segment", library + ":") or line == library + ":":
            continue
        if table == "Weak bind table:":
            findings.append(f"weak bind {line.strip()}")
            continue
        dylib, symbol = fields[-2], fields[-1]
        if dylib != "libSystem":
            findings.append(f"imports {symbol} from {dylib}")
        imported.add(symbol)
    findings += [f"imports {s}, which the stub does not list" for s in sorted(imported - allowed)]
    if not imported:
        findings.append("no imports read")
    return findings


def read_with_macholib(library, allowed):
    from macholib import mach_o
    from macholib.MachO import MachO
    from macholib.SymbolTable import SymbolTable

    findings = []
    image = MachO(library)
    if len(image.headers) != 1:
        return [f"{len(image.headers)} architectures"]
    header = image.headers[0]
    if header.header.cputype != CPU_TYPE_X86_64 or header.filetype != "dylib":
        findings.append(f"CPU {header.header.cputype:#x}, file type {header.filetype}")
    commands = {}
    for load, command, data in header.commands:
        commands.setdefault(mach_o.LC_NAMES.get(load.cmd, hex(load.cmd)), []).append((command, data))
    findings += [f"no {c}" for c in sorted(REQUIRED - commands.keys())]
    findings += [f"has {c}" for c in sorted(FORBIDDEN & commands.keys())]
    for command, _ in commands.get("LC_VERSION_MIN_MACOSX", []):
        if command.version != 0x0A0600:
            findings.append(f"minimum version {command.version:#x}, not 10.6")

    def name(data):
        return data.split(b"\0", 1)[0].decode()

    ids = [name(data) for _, data in commands.get("LC_ID_DYLIB", [])]
    if ids != [expected_id(library)]:
        findings.append(f"install name {ids}")
    loads = [name(data) for key in ("LC_LOAD_DYLIB", "LC_LOAD_WEAK_DYLIB", "LC_REEXPORT_DYLIB",
                                    "LC_LOAD_UPWARD_DYLIB", "LC_LAZY_LOAD_DYLIB")
             for _, data in commands.get(key, [])]
    if loads != [LIBSYSTEM]:
        findings.append(f"links {loads}")

    symbols = SymbolTable(image)
    defined = sorted(n.decode() for _, n in symbols.extdefsyms)
    if defined != ["_c4d_main"]:
        findings.append(f"defines the external symbols {defined}")
    undefined = {n.decode() for _, n in symbols.undefsyms}
    findings += [f"imports {s}, which the stub does not list" for s in sorted(undefined - allowed)]
    if not undefined:
        findings.append("no imports read")
    return findings


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("llvm-objdump", "macholib"):
        sys.exit(__doc__)
    reader = read_with_llvm_objdump if sys.argv[1] == "llvm-objdump" else read_with_macholib
    allowed = stub_symbols(sys.argv[2])
    failed = False
    for library in sys.argv[3:]:
        findings = reader(library, allowed)
        for finding in findings:
            print(f"{library}: {finding}")
        if not findings:
            print(f"{library}: as expected ({sys.argv[1]})")
        failed = failed or bool(findings)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
