#!/usr/bin/env bash
# Runs a command on a private virtual X display: mit-xvfb.sh COMMAND [ARGS…]
# Wine needs a display for windows, the tray icon and message boxes. The display is 1280 x 800 at
# 96 DPI, picked free by Xvfb itself, and stopped by its process id when the command ends. With
# TANDOREL_ANZEIGE_BEHALTEN set and a DISPLAY already there, that display is used instead. The
# exit code is the command's.
set -euo pipefail

if [ -n "${TANDOREL_ANZEIGE_BEHALTEN:-}" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

ordner=$(mktemp -d "${TMPDIR:-/tmp}/tandorel-x.XXXXXX")
pid=
aufraeumen() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$ordner"
}
trap aufraeumen EXIT

exec 8>"$ordner/nummer"
Xvfb -displayfd 8 -screen 0 1280x800x24 -dpi 96 -nolisten tcp -auth /dev/null >"$ordner/xvfb.log" 2>&1 &
pid=$!
exec 8>&-
for _ in $(seq 200); do
  [ -s "$ordner/nummer" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$ordner/nummer" ]; then
  echo "mit-xvfb: Xvfb startet nicht" >&2
  cat "$ordner/xvfb.log" >&2 || true
  exit 1
fi
export DISPLAY=":$(head -n1 "$ordner/nummer" | tr -d '[:space:]')"
unset XAUTHORITY

set +e
"$@"
code=$?
exit "$code"
