#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix: wine-lauf.sh PREFIX PROGRAM [ARGS…]
# Used by ctest as the cross-compiling emulator; the exit code is the program's.
set -euo pipefail
praefix=$(realpath -m "$1"); shift
# No menu entries on the host for the shortcuts a test installs.
export WINEPREFIX="$praefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$praefix"
# The first start of a new prefix builds it; do that once, even when tests start in parallel.
(
  flock 9
  if [ ! -f "$praefix/.bereit" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$praefix/.bereit"
  fi
) 9>"$praefix.lock"
exec wine "$@"
