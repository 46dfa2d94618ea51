"""What cclib reads from one GAMESS log, for tests/interop/cclib_test.cpp.

    python3 cclib_read.py LOG

prints the atom count, the last SCF energy (in eV, as cclib gives it) and
the last coordinates (in angstrom), each atom with its atomic number, every
number as Python writes it back exactly:

    atoms 2
    energy -2002.884426769299
    atom 6 0.0 0.0 0.58884569
    atom 1 0.0 0.0 1.66378913

A log that cclib cannot read, or in which it finds no atoms, energy or
coordinates, gives one line "error ..." and exit status 1.
"""

import logging
import sys

import cclib


def main(path):
    try:
        data = cclib.io.ccread(path, loglevel=logging.ERROR)
    except Exception as failure:  # cclib's parsers raise whatever they meet
        print("error %s: %s" % (type(failure).__name__, failure))
        return 1
    wanted = ("natom", "atomnos", "scfenergies", "atomcoords")
    missing = [name for name in wanted if data is None or not hasattr(data, name)]
    if missing:
        print("error no %s" % ", ".join(missing))
        return 1
    print("atoms %d" % data.natom)
    print("energy %r" % float(data.scfenergies[-1]))
    for number, (x, y, z) in zip(data.atomnos, data.atomcoords[-1]):
        print("atom %d %r %r %r" % (number, float(x), float(y), float(z)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
