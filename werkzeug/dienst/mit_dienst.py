#!/usr/bin/env python3
"""Runs a program next to a fresh development service and ends the service afterwards:

    mit_dienst.py DATENORDNER -- PROGRAMM [ARGUMENTE…]

The program finds the service's address in TANDOREL_TESTDIENST; under Wine the variable reaches
the Windows process too. The exit code is the program's."""

import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

from klient import Dienst

UMGEBUNG = "TANDOREL_TESTDIENST"


def main(argv):
    if len(argv) < 3 or argv[1] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    daten = Path(argv[0])
    shutil.rmtree(daten, ignore_errors=True)
    # ctest ends a test that runs too long with SIGTERM: the program and the service go with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    with Dienst(daten) as dienst:
        return subprocess.call(argv[2:], env={**os.environ, UMGEBUNG: dienst.adresse})


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
