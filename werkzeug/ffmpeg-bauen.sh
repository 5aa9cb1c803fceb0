#!/usr/bin/env bash
# Builds the small static FFmpeg that Tandorel.exe links (its AAC encoder and MP4 muxer) into
# ORDNER/inst:  ffmpeg-bauen.sh ORDNER [QUELLE] -- CONFIGURE-OPTIONS…
#
# Without QUELLE it builds Debian's source package of the FFmpeg the native build uses (the source
# version of the installed libavcodec-dev, else the newest in the archive), fetched with apt-get
# through a sources list of its own inside ORDNER: the machine's apt configuration is never
# touched, and apt checks the download against the archive's signed index. It builds once, and
# again only when that version or the options change. With QUELLE, a folder of FFmpeg sources (a
# changed FFmpeg, say), that folder is built instead, and again whenever its files change.
#
# Beside the libraries ORDNER/inst holds FASSUNG (the version) and LIZENZ.txt (the licence notice
# that goes into the installer).
set -euo pipefail

ordner=$(realpath -m "$1")
quelle=${2:-}
shift 2 || shift $#
[ "${1:-}" = "--" ] && shift
optionen=("$@")
inst=$ordner/inst
mkdir -p "$ordner"
jobs=$(nproc)

stempel_fuer() { printf '%s\n' "$@" "${optionen[@]}" | sha256sum | cut -c1-32; }

# The licence notice and the exact sources, for the installer and "About".
hinweis_schreiben() {
  local fassung=$1 herkunft=$2 lizenztext=$3
  printf '%s\n' "$fassung" >"$inst/FASSUNG"
  {
    echo "Tandorel enthält FFmpeg $fassung (https://ffmpeg.org), statisch gebunden."
    echo "Tandorel includes FFmpeg $fassung (https://ffmpeg.org), statically linked."
    echo
    echo "FFmpeg steht unter der GNU Lesser General Public License 2.1 oder später;"
    echo "FFmpeg is licensed under the GNU Lesser General Public License 2.1 or later."
    echo "Genutzte Teile / parts used: libavutil, libavcodec (AAC encoder), libavformat (MP4 muxer)."
    echo "Quellen / sources: $herkunft"
    echo "Konfiguration / configuration: ${optionen[*]}"
    echo "Tandorel lässt sich mit einer geänderten FFmpeg neu bauen / can be rebuilt with a changed FFmpeg:"
    echo "cmake --preset windows -DTANDOREL_FFMPEG_QUELLE=<FFmpeg-Quellordner>"
    echo
    cat "$lizenztext"
  } >"$inst/LIZENZ.txt"
}

bauen() {
  local src=$1 bau=$2
  shift 2
  mkdir -p "$bau"
  (cd "$bau" && "$src/configure" --prefix="$inst" "${optionen[@]}" "$@" >configure.log 2>&1) || {
    tail -n 30 "$bau/configure.log" >&2
    echo "ffmpeg-bauen: configure gescheitert (Protokoll: $bau/configure.log)" >&2
    exit 1
  }
  make -C "$bau" -j "$jobs" >"$bau/make.log" 2>&1 || {
    tail -n 30 "$bau/make.log" >&2
    echo "ffmpeg-bauen: make gescheitert (Protokoll: $bau/make.log)" >&2
    exit 1
  }
}

if [ -n "$quelle" ]; then
  quelle=$(realpath "$quelle")
  [ -x "$quelle/configure" ] || { echo "ffmpeg-bauen: $quelle hat kein configure" >&2; exit 1; }
  stempel=$(stempel_fuer "eigen" "$quelle")
  bau=$ordner/bau-eigen
  if [ "$(cat "$inst/.stempel" 2>/dev/null)" != "$stempel" ]; then
    rm -rf "$bau" "$inst"
    echo "ffmpeg-bauen: FFmpeg aus $quelle"
    bauen "$quelle" "$bau"
  else
    make -C "$bau" -j "$jobs" >"$bau/make.log" 2>&1 || { tail -n 30 "$bau/make.log" >&2; exit 1; }
  fi
  # Installing touches every file, which would relink the program each time: only when changed.
  neu=
  for bib in libavutil libavcodec libavformat; do
    cmp -s "$bau/$bib/$bib.a" "$inst/lib/$bib.a" || neu=1
  done
  if [ -n "$neu" ]; then
    make -C "$bau" install >"$bau/install.log" 2>&1
    fassung=$(sed -n 's/^#define FFMPEG_VERSION "\(.*\)"$/\1/p' "$bau/libavutil/ffversion.h")
    hinweis_schreiben "${fassung:-unbekannt}" "$quelle" "$quelle/COPYING.LGPLv2.1"
    echo "$stempel" >"$inst/.stempel"
  fi
  exit 0
fi

# The version of the native FFmpeg; the archive's newest when the native one is not installed.
fassung=$(dpkg-query -W -f='${source:Version}' libavcodec-dev 2>/dev/null || true)
[ -z "$fassung" ] && fassung=$(cat "$inst/.debian" 2>/dev/null || true)
if [ -n "$fassung" ]; then
  stempel=$(stempel_fuer "debian" "$fassung")
  [ "$(cat "$inst/.stempel" 2>/dev/null)" = "$stempel" ] && exit 0
fi

# A private apt: Debian's entries of the machine's sources as source entries, its own lists and
# cache. Only entries of this release are taken, so other repositories without sources cannot
# fail the update.
apt=$ordner/apt
rm -rf "$apt"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/teile"
/usr/bin/python3 - "$apt/quellen.list" <<'PY'
import glob, re, sys
codename = ""
for zeile in open("/etc/os-release", encoding="utf-8"):
    if zeile.startswith("VERSION_CODENAME="):
        codename = zeile.split("=", 1)[1].strip().strip('"')
def passt(suite):
    return codename and (suite == codename or suite.startswith(codename + "-"))
eintraege = []
listen = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
for datei in listen:
    try:
        text = open(datei, encoding="utf-8").read()
    except OSError:
        continue
    for zeile in text.splitlines():
        m = re.match(r"\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)", zeile)
        if m and passt(m.group(3)):
            eintraege.append(f"deb-src {m.group(1) or ''}{m.group(2)} {m.group(3)} {m.group(4)}")
for datei in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    try:
        text = open(datei, encoding="utf-8").read()
    except OSError:
        continue
    for absatz in re.split(r"\n\s*\n", text):
        felder = {}
        for zeile in absatz.splitlines():
            if zeile.startswith("#") or ":" not in zeile:
                continue
            name, wert = zeile.split(":", 1)
            felder[name.strip().lower()] = wert.strip()
        if "deb" not in felder.get("types", "").split() or felder.get("enabled", "yes").lower() == "no":
            continue
        optionen = f"[signed-by={felder['signed-by']}] " if "signed-by" in felder else ""
        for uri in felder.get("uris", "").split():
            for suite in felder.get("suites", "").split():
                if passt(suite):
                    eintraege.append(f"deb-src {optionen}{uri} {suite} {felder.get('components', 'main')}")
if not eintraege and codename:
    schluessel = "[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
    eintraege = [f"deb-src {schluessel}http://deb.debian.org/debian {codename} main",
                 f"deb-src {schluessel}http://deb.debian.org/debian-security {codename}-security main"]
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(eintraege) + "\n")
PY
apt_optionen=(-o "Dir::Etc::SourceList=$apt/quellen.list" -o "Dir::Etc::SourceParts=$apt/teile"
  -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1 -q)
# As root apt hands downloads to its own user, who may not write into this folder.
[ "$(id -u)" -eq 0 ] && apt_optionen+=(-o APT::Sandbox::User=root)

echo "ffmpeg-bauen: Debians Quellpaket ffmpeg${fassung:+ $fassung} holen"
apt-get "${apt_optionen[@]}" update >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; exit 1; }
holen=$ordner/holen
rm -rf "$holen"
mkdir -p "$holen"
(cd "$holen" && apt-get "${apt_optionen[@]}" source "ffmpeg${fassung:+=$fassung}" >"$apt/source.log" 2>&1) || {
  cat "$apt/source.log" >&2
  echo "ffmpeg-bauen: Quellpaket ffmpeg${fassung:+ $fassung} nicht zu holen" >&2
  exit 1
}
dsc=$(ls "$holen"/ffmpeg_*.dsc | head -n1)
fassung=$(sed -n 's/^Version: //p' "$dsc" | head -n1)
src=$(find "$holen" -mindepth 1 -maxdepth 1 -type d -name 'ffmpeg-*' | head -n1)
stempel=$(stempel_fuer "debian" "$fassung")

# "7:5.1.9-0+deb12u1": the Debian revision goes into FFmpeg's version text, as in Debian's build.
ohne_epoche=${fassung#*:}
revision=${ohne_epoche##*-}
[ "$revision" = "$ohne_epoche" ] && revision=

rm -rf "$ordner/bau" "$inst"
echo "ffmpeg-bauen: FFmpeg $ohne_epoche für Windows bauen"
bauen "$src" "$ordner/bau" ${revision:+--extra-version="$revision"}
make -C "$ordner/bau" install >"$ordner/bau/install.log" 2>&1
hinweis_schreiben "$ohne_epoche" "Debian-Quellpaket ffmpeg $fassung (apt-get source ffmpeg=$fassung)" \
  "$src/COPYING.LGPLv2.1"
echo "$fassung" >"$inst/.debian"
echo "$stempel" >"$inst/.stempel"
rm -rf "$holen" "$apt" "$ordner/bau"
