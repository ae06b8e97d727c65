#!/usr/bin/env python3
"""Compares two OBJ frame files written from the same scene by two generation-11.5 builds whose
matrix sums round differently (single precision throughout, or double precision rounded once).

Every line that is not a vertex line must be identical. Vertex lines must have the same form, and
each coordinate may differ by at most four single-precision steps at the scale of the frame (its
largest coordinate): a component is a sum of products as large as the frame's coordinates, and the
builds round that sum three times or once. Printing six decimals can add 0.000001. Exits 0 when
the files agree so, else 1, naming the first line that does not.

Given two folders, compares every frame file of ACTUAL with the one of the same name in EXPECTED
(and fails when ACTUAL holds none).

usage: obj_within_float_steps.py EXPECTED ACTUAL
"""
import math
import os
import struct
import sys


def float_step(x):
    """The distance from |x|, as a single-precision value, to the next one up."""
    f = struct.unpack("<f", struct.pack("<f", abs(x)))[0]
    bits = struct.unpack("<I", struct.pack("<f", f))[0]
    return struct.unpack("<f", struct.pack("<I", bits + 1))[0] - f


def coordinates(line):
    parts = line.split(" ")
    # "v x y z " + LF: the letter, three numbers, and the empty text after the last space.
    if len(parts) != 5 or parts[0] != "v" or parts[4] != "":
        return None
    return [float(p) for p in parts[1:4]]


def main(expected_path, actual_path):
    with open(expected_path, "rb") as f:
        expected = f.read().decode("ascii").split("\n")
    with open(actual_path, "rb") as f:
        actual = f.read().decode("ascii").split("\n")
    if len(expected) != len(actual):
        print(f"{actual_path}: {len(actual)} lines, expected {len(expected)}")
        return 1
    scale = max((abs(c) for line in expected for c in (coordinates(line) or [])), default=0.0)
    bound = 4 * float_step(scale) + 1e-6
    differing = 0
    for number, (e, a) in enumerate(zip(expected, actual), start=1):
        if e == a:
            continue
        ec, ac = coordinates(e), coordinates(a)
        if ec is None or ac is None:
            print(f"{actual_path}:{number}: {a!r}, expected {e!r}")
            return 1
        for x, y in zip(ec, ac):
            if not math.isfinite(x) or abs(x - y) > bound * (1 + 1e-9):
                print(f"{actual_path}:{number}: {a!r} is further than {bound:.7f} from {e!r}")
                return 1
        differing += 1
    print(f"{actual_path}: {differing} vertex line(s) differ, by at most {bound:.7f}")
    return 0


def main_folders(expected_dir, actual_dir):
    names = sorted(n for n in os.listdir(actual_dir) if n.endswith(".obj"))
    if not names:
        print(f"{actual_dir}: no frame files")
        return 1
    for name in names:
        if main(os.path.join(expected_dir, name), os.path.join(actual_dir, name)):
            return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    if os.path.isdir(sys.argv[1]) and os.path.isdir(sys.argv[2]):
        sys.exit(main_folders(sys.argv[1], sys.argv[2]))
    sys.exit(main(sys.argv[1], sys.argv[2]))
