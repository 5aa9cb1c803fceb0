#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server: mit-tonserver.sh COMMAND [ARGS…]
# The server has a null sink "lautsprecher" and a 440 Hz sine source "mikro", lives in a runtime
# folder of its own (reached through PULSE_SERVER) and is stopped by its process id when the
# command ends. TANDOREL_TONSERVER tells the tests that it answers. Without PulseAudio the command
# runs alone and the tests that need sound skip. The exit code is the command's.
#
# Beside the server runs a runner for shell commands of the tests (pactl, say), so that a test under
# Wine need not start host programs itself: a file "auftraege/N.befehl" in the server's folder is
# run with sh, its output lands in "auftraege/N.aus" and its exit code in "auftraege/N.rc".
set -euo pipefail

laufzeit=$(mktemp -d "${TMPDIR:-/tmp}/tandorel-ton.XXXXXX")
pid=
laeufer=
aufraeumen() {
  for p in $laeufer $pid; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$laufzeit"
}
trap aufraeumen EXIT

unset TANDOREL_TONSERVER
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  # In the foreground of a background job rather than daemonised: it stays this script's child,
  # so its process id is known and a killed test run takes it along.
  XDG_RUNTIME_DIR="$laufzeit" pulseaudio --system=false --daemonize=no --exit-idle-time=-1 -n \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=lautsprecher" \
    --load="module-sine-source source_name=mikro frequency=440" \
    >"$laufzeit/pulseaudio.log" 2>&1 &
  pid=$!
  export PULSE_SERVER="unix:$laufzeit/pulse/native"
  # The socket answers before the modules after it are loaded: wait for the devices themselves.
  for _ in $(seq 200); do
    if pactl list short sinks 2>/dev/null | grep -q lautsprecher &&
      pactl list short sources 2>/dev/null | grep -q mikro; then
      export TANDOREL_TONSERVER="$laufzeit"
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -n "${TANDOREL_TONSERVER:-}" ]; then
    mkdir "$laufzeit/auftraege"
    (
      set +e
      shopt -s nullglob
      while true; do
        for auftrag in "$laufzeit"/auftraege/*.befehl; do
          n=${auftrag%.befehl}
          sh "$auftrag" >"$n.aus" 2>&1
          echo $? >"$n.tmp"
          mv "$n.tmp" "$n.rc"
          rm -f "$auftrag"
        done
        sleep 0.02
      done
    ) &
    laeufer=$!
  fi
  if [ -z "${TANDOREL_TONSERVER:-}" ]; then
    echo "mit-tonserver: PulseAudio antwortet nicht, Tests mit Ton werden übersprungen" >&2
    cat "$laufzeit/pulseaudio.log" >&2 || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    unset PULSE_SERVER
  fi
else
  echo "mit-tonserver: PulseAudio fehlt, Tests mit Ton werden übersprungen" >&2
fi

set +e
"$@"
code=$?
exit "$code"
