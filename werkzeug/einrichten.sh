#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need. Safe to run again.
set -euo pipefail

pakete=(
  g++ cmake ninja-build make pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev libssl-dev
  nlohmann-json3-dev libfmt-dev
  # FFmpeg: Debian's libraries natively; for Windows its source package, built with nasm, and
  # Debian's ffmpeg to decode what the program encoded.
  libavcodec-dev libavformat-dev libavutil-dev nasm dpkg-dev ffmpeg
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth pulseaudio pulseaudio-utils x11-apps imagemagick
  python3 python3-pytest
  wixl msitools
)

fehlend=()
for p in "${pakete[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fehlend+=("$p")
done

if [ ${#fehlend[@]} -gt 0 ]; then
  als_root=()
  [ "$(id -u)" -eq 0 ] || als_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${als_root[@]}" apt-get update
  "${als_root[@]}" apt-get install -y --no-install-recommends "${fehlend[@]}"
fi
