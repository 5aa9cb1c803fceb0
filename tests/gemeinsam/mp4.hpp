#pragma once
// What an MP4 audio file declares about itself, read from its boxes: the tests compare it with
// what went into the encoder, natively and under Wine, without any decoder.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace test {

struct Mp4Angaben {
  std::uint32_t tonspuren = 0;   // traks with a "soun" handler
  std::uint16_t kanaele = 0;     // of the AAC decoder configuration
  std::uint32_t rate = 0;        // of the mp4a sample entry
  bool aac = false;              // esds with MPEG-4 audio
  std::uint64_t frames = 0;      // playing time at `rate`: the edit list's, else the media's
  std::uint64_t vorlauf = 0;     // frames the edit list skips at the start
  bool mit_schnittliste = false;
};

namespace mp4_intern {

inline std::uint64_t be(std::span<const std::uint8_t> d, std::size_t stelle, std::size_t n) {
  std::uint64_t wert = 0;
  for (std::size_t i = 0; i < n; ++i) wert = (wert << 8) | d[stelle + i];
  return wert;
}

// The channel configuration of the AAC decoder configuration in an "esds" box, none when the
// box names no MPEG-4 audio (0x40). (The mp4a entry's own channel count is a fixed 2 in ISO files.)
inline std::optional<std::uint16_t> aac_kanaele(std::span<const std::uint8_t> d) {
  std::size_t p = 4;  // version and flags
  const auto laenge_ueberspringen = [&] {
    for (int i = 0; i < 4 && p < d.size(); ++i)
      if (!(d[p++] & 0x80)) return;
  };
  if (p >= d.size() || d[p++] != 0x03) return std::nullopt;
  laenge_ueberspringen();
  if (p + 3 > d.size()) return std::nullopt;
  const std::uint8_t schalter = d[p + 2];
  p += 3;
  if (schalter & 0x80) p += 2;
  if ((schalter & 0x40) && p < d.size()) p += 1 + d[p];
  if (schalter & 0x20) p += 2;
  if (p >= d.size() || d[p++] != 0x04) return std::nullopt;
  laenge_ueberspringen();
  if (p + 13 > d.size() || d[p] != 0x40) return std::nullopt;
  p += 13;
  if (p >= d.size() || d[p++] != 0x05) return std::nullopt;
  laenge_ueberspringen();
  // AudioSpecificConfig: 5 bits object type, 4 bits rate index (15: 24 more bits), 4 bits channels.
  if (p + 2 > d.size()) return std::nullopt;
  const std::uint32_t bits = static_cast<std::uint32_t>(be(d, p, std::min<std::size_t>(4, d.size() - p)))
                             << (8 * (4 - std::min<std::size_t>(4, d.size() - p)));
  const bool explizit = ((bits >> 23) & 0xF) == 15;
  if (explizit && p + 5 > d.size()) return std::nullopt;
  return static_cast<std::uint16_t>(explizit ? (d[p + 4] >> 3) & 0xF : (bits >> 19) & 0xF);
}

struct Leser {
  Mp4Angaben angaben;
  std::uint32_t filmskala = 0;
  std::uint32_t medienskala = 0;
  std::uint64_t mediendauer = 0;
  std::uint64_t schnittdauer = 0;  // in the movie's time scale
  bool ton = false;
  bool kaputt = false;

  void boxen(std::span<const std::uint8_t> d, int tiefe) {
    std::size_t stelle = 0;
    while (!kaputt && stelle + 8 <= d.size()) {
      std::uint64_t groesse = be(d, stelle, 4);
      const std::string_view art(reinterpret_cast<const char*>(d.data() + stelle + 4), 4);
      std::size_t kopf = 8;
      if (groesse == 1) {
        if (stelle + 16 > d.size()) break;
        groesse = be(d, stelle + 8, 8);
        kopf = 16;
      } else if (groesse == 0) {
        groesse = d.size() - stelle;
      }
      if (groesse < kopf || groesse > d.size() - stelle) {
        kaputt = true;
        return;
      }
      box(art, d.subspan(stelle + kopf, static_cast<std::size_t>(groesse) - kopf), tiefe);
      stelle += static_cast<std::size_t>(groesse);
    }
  }

  void box(std::string_view art, std::span<const std::uint8_t> d, int tiefe) {
    if (tiefe > 16) return;
    if (art == "moov" || art == "mdia" || art == "minf" || art == "stbl" || art == "edts") return boxen(d, tiefe + 1);
    if (art == "trak") {
      ton = false;
      boxen(d, tiefe + 1);
      if (ton) ++angaben.tonspuren;
      return;
    }
    const bool v1 = !d.empty() && d[0] == 1;
    if (art == "mvhd" && d.size() >= (v1 ? 32u : 20u)) {
      filmskala = static_cast<std::uint32_t>(be(d, v1 ? 20 : 12, 4));
    } else if (art == "mdhd" && d.size() >= (v1 ? 32u : 20u)) {
      medienskala = static_cast<std::uint32_t>(be(d, v1 ? 20 : 12, 4));
      mediendauer = be(d, v1 ? 24 : 16, v1 ? 8 : 4);
    } else if (art == "hdlr" && d.size() >= 12) {
      ton = std::string_view(reinterpret_cast<const char*>(d.data() + 8), 4) == "soun";
    } else if (art == "elst" && d.size() >= 8) {
      angaben.mit_schnittliste = true;
      const std::size_t n = be(d, 4, 4), breite = v1 ? 8 : 4;
      for (std::size_t i = 0, p = 8; i < n && p + 2 * breite + 4 <= d.size(); ++i, p += 2 * breite + 4) {
        const std::uint64_t dauer = be(d, p, breite), anfang = be(d, p + breite, breite);
        const bool leer = anfang == (v1 ? ~std::uint64_t{0} : 0xFFFFFFFFu);
        if (leer) continue;
        if (schnittdauer == 0) angaben.vorlauf = anfang;
        schnittdauer += dauer;
      }
    } else if (art == "stsd" && d.size() >= 8) {
      boxen(d.subspan(8), tiefe + 1);
    } else if (art == "mp4a" && d.size() >= 28) {
      angaben.rate = static_cast<std::uint32_t>(be(d, 24, 2));
      boxen(d.subspan(28), tiefe + 1);
    } else if (art == "esds") {
      if (const auto k = aac_kanaele(d)) {
        angaben.aac = true;
        angaben.kanaele = *k;
      }
    }
  }
};

}  // namespace mp4_intern

// None when the bytes are no MP4 file or a box does not fit.
inline std::optional<Mp4Angaben> mp4_angaben(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || std::string_view(reinterpret_cast<const char*>(bytes.data() + 4), 4) != "ftyp")
    return std::nullopt;
  mp4_intern::Leser l;
  l.boxen(bytes, 0);
  if (l.kaputt || l.angaben.rate == 0) return std::nullopt;
  Mp4Angaben a = l.angaben;
  const std::uint64_t rate = a.rate;
  if (a.mit_schnittliste && l.filmskala) {
    a.frames = l.schnittdauer * rate / l.filmskala;
  } else if (l.medienskala) {
    a.frames = l.mediendauer * rate / l.medienskala;
  }
  if (l.medienskala) a.vorlauf = a.vorlauf * rate / l.medienskala;
  return a;
}

}  // namespace test
