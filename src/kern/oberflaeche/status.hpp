#pragma once
// The shell's short texts that follow from its state: the status line of the tray tip and menu,
// running times, and the notification at the end of a recording.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kern::oberflaeche {

// What the shell is doing, as far as its texts care.
enum class Aufnahmelage : std::uint8_t {
  Keine,
  Laeuft,
  Pausiert,
  Abschluss,  // a stopped recording is being finished
};

struct Statuslage {
  Aufnahmelage aufnahme = Aufnahmelage::Keine;
  // The active account is usable.
  bool angemeldet = false;
  // The session's running time.
  double aktiv_sekunden = 0;
  // The same as `Sitzung::aktiv_ms`; used instead of `aktiv_sekunden` when given, since only it is
  // exact for the largest times.
  std::optional<std::uint64_t> aktiv_ms;
};

// "Bereit", "Nicht angemeldet", "Aufnahme wird abgeschlossen", "Nimmt auf, 01:05", "Pausiert, …".
std::string statuszeile(const Statuslage& lage);

// The tray tip "Tandorel: {}", with the warnings of the running recording (one a line, as
// `spur::kurztexte` joins them) on the lines below, each line as `utf8::anzeigetext` shows it; the
// caller cuts it to the field's 127 UTF-16 units.
std::string tipp(std::string_view status, std::string_view warnung = {});

// "{} aufgenommen{}. Wird übertragen." with the duration and the note of the gaps.
std::string ende_text(std::uint64_t dauer_ms, std::size_t luecken);

}  // namespace kern::oberflaeche
