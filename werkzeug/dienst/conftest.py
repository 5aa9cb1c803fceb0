import subprocess
from pathlib import Path

import pytest

from klient import Dienst

FFMPEG = "/usr/bin/ffmpeg"
# How Tandorel's chunks are made: FFmpeg's AAC encoder and MP4 muxer, the movie counting frames.
WIE_TANDOREL = ("-f", "mp4", "-movie_timescale", "48000")


@pytest.fixture(scope="module")
def laufender_dienst(tmp_path_factory):
    with Dienst(tmp_path_factory.mktemp("dienst")) as dienst:
        yield dienst


@pytest.fixture
def dienst(laufender_dienst):
    """One service per test module, reset before each test."""
    laufender_dienst.zuruecksetzen()
    laufender_dienst.einstellungen(verarbeitung_s=[0, 0, 0], langsam_pruefen=False)
    return laufender_dienst


@pytest.fixture(scope="session")
def tondatei(tmp_path_factory):
    """Makes MP4/AAC files with Debian's ffmpeg, each once per session: tondatei(kanaele, frames,
    rate, quelle, optionen) from a lavfi source at 48 kHz; the output options come last, so they
    may also replace the encoder."""
    if not Path(FFMPEG).exists():
        pytest.skip(f"{FFMPEG} fehlt (Debian-Paket ffmpeg): ohne es lassen sich keine AAC-Dateien machen")
    ordner = tmp_path_factory.mktemp("ton")
    gemacht = {}

    def machen(kanaele=2, frames=30 * 48000, rate=48000, quelle="sine=frequency=440:sample_rate=48000",
               optionen=WIE_TANDOREL):
        schluessel = (kanaele, frames, rate, quelle, tuple(optionen))
        if schluessel not in gemacht:
            ziel = ordner / f"ton-{len(gemacht)}.m4a"
            subprocess.run([FFMPEG, "-v", "error", "-nostdin", "-f", "lavfi", "-i", quelle,
                            "-af", f"atrim=end_sample={frames}", "-ac", str(kanaele), "-ar", str(rate),
                            "-c:a", "aac", "-b:a", "128k", *optionen, str(ziel)], check=True, timeout=120)
            gemacht[schluessel] = ziel
        return gemacht[schluessel]

    return machen
