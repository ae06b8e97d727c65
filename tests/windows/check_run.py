#!/usr/bin/env python3
"""Runs one command of the Windows checks (objseq under Wine, as ctest's emulator setting gives it)
and checks what it returns, prints and leaves on disk. Carriage returns are removed from what the
command prints (the Windows C runtime writes CR LF), and trailing line ends are ignored.

usage: check_run.py [options] -- COMMAND...
  --fresh DIR          remove DIR and make it anew before the run
  --absent DIR         remove DIR before the run, so the command finds it missing
  --full-disk FILE     make FILE a symbolic link to /dev/full before the run
  --folder PATH        make a folder at PATH before the run (a name taken by a folder)
  --status N           the exit status expected (default 0)
  --stderr TEXT        the whole standard error expected
  --stdout-line TEXT   a line of standard output after its first (the version line); repeat
                       it for each line, which must then be all the lines there are
  --files DIR GLOB N   after the run, DIR holds N files matching GLOB

Exits 0 when every check holds, else 1, saying which did not.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys


def text(stream):
    return stream.decode("utf-8", "replace").replace("\r", "").rstrip("\n")


def main():
    args = sys.argv[1:]
    if "--" not in args:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    split = args.index("--")
    parser = argparse.ArgumentParser()
    parser.add_argument("--fresh")
    parser.add_argument("--absent")
    parser.add_argument("--full-disk")
    parser.add_argument("--folder")
    parser.add_argument("--status", type=int, default=0)
    parser.add_argument("--stderr")
    parser.add_argument("--stdout-line", action="append")
    parser.add_argument("--files", nargs=3, metavar=("DIR", "GLOB", "N"))
    options = parser.parse_args(args[:split])
    command = args[split + 1:]

    for folder in (options.fresh, options.absent):
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
    if options.fresh:
        os.makedirs(options.fresh)
    if options.full_disk:
        os.makedirs(os.path.dirname(options.full_disk), exist_ok=True)
        os.symlink("/dev/full", options.full_disk)
    if options.folder:
        os.makedirs(options.folder)

    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = text(run.stdout), text(run.stderr)
    failures = []
    if run.returncode != options.status:
        failures.append(f"exit {run.returncode}, expected {options.status}")
    if options.stderr is not None and err != options.stderr:
        failures.append(f"said: {err}\nexpected: {options.stderr}")
    if options.stdout_line is not None:
        lines = out.split("\n")[1:]
        if lines != options.stdout_line:
            failures.append("printed:\n" + "\n".join(lines) +
                            "\nexpected:\n" + "\n".join(options.stdout_line))
    if options.files:
        folder, pattern, count = options.files
        found = len(glob.glob(os.path.join(folder, pattern)))
        if found != int(count):
            failures.append(f"{found} files {pattern} in {folder}, expected {count}")

    if failures:
        print(" ".join(command))
        print("\n".join(failures))
        if options.stderr is None and err:
            print("standard error:\n" + err)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
