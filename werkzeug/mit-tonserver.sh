#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server: mit-tonserver.sh COMMAND [ARGS…]
# The server has a null sink "lautsprecher" and a 440 Hz sine source "mikro", lives in a runtime
# folder of its own (reached through PULSE_SERVER) and is stopped by its process id when the
# command ends. TANDOREL_TONSERVER tells the tests that it answers. Without PulseAudio the command
# runs alone and the tests that need sound skip. The exit code is the command's.
set -euo pipefail

laufzeit=$(mktemp -d "${TMPDIR:-/tmp}/tandorel-ton.XXXXXX")
pid=
aufraeumen() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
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
  for _ in $(seq 200); do
    if pactl info >/dev/null 2>&1; then
      export TANDOREL_TONSERVER="$laufzeit"
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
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
