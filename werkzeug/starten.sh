#!/usr/bin/env bash
# Sets up this machine, builds Tandorel.exe and runs it under Wine against the local development
# service: starten.sh [ARGUMENTS FOR TANDOREL…], for instance starten.sh --testlauf 9.
#
# With --testlauf the run needs no screen and no hand: the service confirms sign-in codes by itself
# for this run only (Tandorel signs in with the device grant when it has no account), and at the
# end the script says what the service received for the recording.
#
# Everything the run keeps lives in one folder (TANDOREL_LAUF, default ~/.tandorel-lauf): the
# Wine prefix, Tandorel's data folder and the service's data, so accounts and recordings survive
# the next run. The service listens on 127.0.0.1:8484 (TANDOREL_PORT), or on a free port when that
# one is taken. Without a running PulseAudio server one is started beside Tandorel (silence on the
# speakers, a tone as microphone); without a display, a virtual one. The exit code is Tandorel's.
set -euo pipefail
cd "$(dirname "$0")/.."
quelle=$(pwd)

./werkzeug/einrichten.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Tandorel -j "$(nproc)"

lauf=${TANDOREL_LAUF:-$HOME/.tandorel-lauf}
mkdir -p "$lauf/daten" "$lauf/dienst"

port=${TANDOREL_PORT:-8484}
if ! /usr/bin/python3 -c "import socket,sys; s=socket.socket(); s.bind(('127.0.0.1', int(sys.argv[1])))" "$port" 2>/dev/null; then
  echo "starten: Port $port ist belegt, der Dienst nimmt einen freien" >&2
  port=0
fi
testlauf=
dienst_optionen=()
for a in "$@"; do
  if [ "$a" = "--testlauf" ]; then
    testlauf=1
    dienst_optionen=(--auto-bestaetigen)
  fi
done
/usr/bin/python3 werkzeug/dienst/dienst.py --port "$port" --daten "$lauf/dienst" "${dienst_optionen[@]}" \
  >"$lauf/dienst.aus" 2>"$lauf/dienst.log" &
dienst=$!
trap 'kill "$dienst" 2>/dev/null || true; wait "$dienst" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$lauf/dienst.aus" ] && break
  kill -0 "$dienst" 2>/dev/null || { cat "$lauf/dienst.log" >&2; exit 1; }
  sleep 0.05
done
adresse=$(/usr/bin/python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["adresse"])' "$lauf/dienst.aus")

cat <<TXT
Entwicklungsdienst:   $adresse  (Übersicht der Aufnahmen)
Anmeldung bestätigen: $adresse/geraet
Daten von Tandorel:   $lauf/daten  (Protokoll: protokoll.log)
TXT

ton=()
if ! pactl info >/dev/null 2>&1; then ton=("$quelle/werkzeug/mit-tonserver.sh"); fi
anzeige=()
if [ -z "${DISPLAY:-}" ]; then anzeige=("$quelle/werkzeug/mit-xvfb.sh"); else export TANDOREL_ANZEIGE_BEHALTEN=1; fi

export TANDOREL_DATEN="Z:${lauf//\//\\}\\daten"
beginn_ms=$(date +%s%3N)
set +e
"${anzeige[@]}" "${ton[@]}" ./werkzeug/wine-lauf.sh "$lauf/wine" build/windows/src/win/Tandorel.exe --server "$adresse" "$@"
code=$?
set -e
if [ -n "$testlauf" ]; then
  echo
  echo "Tandorel (Protokoll $lauf/daten/protokoll.log):"
  # This run's lines only: the log goes on from run to run.
  awk '/ Tandorel .* gestartet, /{n=NR} {z[NR]=$0} END{for(i=n;i<=NR;i++) print z[i]}' "$lauf/daten/protokoll.log" |
    grep -E " (Testlauf|Kodierer: |Angemeldet als |Anmeldung fehlgeschlagen)" | sed 's/^/  /' || true
  echo "Beim Dienst angekommen:"
  /usr/bin/python3 werkzeug/dienst/bericht.py --adresse "$adresse" --seit "$beginn_ms" || true
fi
exit "$code"
