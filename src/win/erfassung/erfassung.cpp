// The capture thread: building, capturing, rebuilding after a device change or loss.

#include "win/erfassung/erfassung.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "kern/protokoll.hpp"
#include "kern/spur/stummwache.hpp"
#include "kern/texte.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/uhr.hpp"

namespace win::erfassung {
namespace {

using kern::spur::Spur;
using kern::texte::T;
using kern::texte::V;

// The retry wait between two attempts to build, in steps that look at the flags.
constexpr int WARTESCHRITTE = 10;
constexpr DWORD WARTESCHRITT_MS = 100;
// At most this long between two looks at the stop and change flags while the stream is idle.
constexpr DWORD PAKET_WARTEN_MS = 100;
// Silence fills stay this far behind the clock: packets may still be on their way.
constexpr double AUFFUELLEN_NACHLAUF_SEKUNDEN = 0.5;
// The silence watch looks at the playback meter this often.
constexpr double BLICK_ABSTAND_SEKUNDEN = 0.1;

std::string grund(T::Id id) { return std::string(kern::texte::t(id)); }

std::string geraet_weg(HRESULT hr) { return kern::texte::fuellen(V::GeraetWeg, systemfehler::text_hr(hr)); }

// Process loopback watched against the playback device's meter.
class Waechter {
 public:
  explicit Waechter(IAudioMeterInformation* wiedergabe) : wiedergabe_(wiedergabe), letzter_blick_(uhr::jetzt()) {}

  void gehoert(std::span<const std::int16_t> samples) {
    if (wiedergabe_) erfasst_ = std::max(erfasst_, kern::spur::spitze(samples));
  }

  // Once the playback device has played audibly for long while the capture stayed silent: the
  // clock time from which the recording lost it.
  std::optional<double> stumm_trotz_wiedergabe() {
    if (!wiedergabe_) return std::nullopt;
    const double jetzt = uhr::jetzt();
    if (jetzt - letzter_blick_ < BLICK_ABSTAND_SEKUNDEN) return std::nullopt;
    float pegel = 0;
    if (FAILED(wiedergabe_->GetPeakValue(&pegel))) pegel = 0;
    wache_ = wache_.nach(jetzt, jetzt - letzter_blick_, pegel, erfasst_);
    erfasst_ = 0;
    letzter_blick_ = jetzt;
    if (!wache_.umschalten()) return std::nullopt;
    return wache_.verpasst_seit.value_or(jetzt);
  }

 private:
  IAudioMeterInformation* const wiedergabe_;
  kern::spur::Stummwache wache_;
  double letzter_blick_;
  std::uint16_t erfasst_ = 0;
};

// Why a running stream must be rebuilt, and since when its track lacks the audio.
struct Abbruch {
  std::string grund;
  double seit;
};

class Erfassung {
 public:
  Erfassung(Spur spur, std::shared_ptr<kern::spur::Sitzung> sitzung, Flagge stopp, Flagge wechsel, Oeffner oeffner)
      : spur_(spur), sitzung_(std::move(sitzung)), stopp_(std::move(stopp)), wechsel_(std::move(wechsel)),
        oeffner_(std::move(oeffner)) {}

  void laufen() {
    if (stopp_->load()) return;
    bool ausfall = false;
    while (!stopp_->load()) {
      log_.neue_runde();
      std::optional<Strom> strom = aufbauen(ausfall);
      if (!strom) return;
      if (ausfall) (void)sitzung_->strom_zurueck(spur_, uhr::jetzt());
      kern::protokoll::schreibe(fmt::format("{} läuft", name()));
      std::optional<Abbruch> abbruch = erfassen(*strom);
      (void)strom->client->Stop();
      strom.reset();
      ausfall = abbruch.has_value();
      if (abbruch) sitzung_->neuaufbau_beginnt(spur_, std::move(abbruch->grund), abbruch->seit);
    }
  }

 private:
  std::string_view name() const { return kern::spur::name(spur_); }

  std::expected<Strom, std::string> oeffnen() {
    if (oeffner_) return oeffner_();
    return spur_ == Spur::System ? system_oeffnen(weg_, log_) : mikrofon_oeffnen(log_);
  }

  // Tries every second until the stream opens; none when the stop flag ends the trying.
  std::optional<Strom> aufbauen(bool& ausfall) {
    bool gemeldet = false;
    while (true) {
      wechsel_->store(false);
      sitzung_->lebenszeichen(spur_, uhr::jetzt());
      auto strom = oeffnen();
      if (strom) return std::move(*strom);
      if (!gemeldet)
        kern::protokoll::schreibe(
            fmt::format("{}: Aufbau fehlgeschlagen: {}, neuer Versuch jede Sekunde", name(), strom.error()));
      if (!ausfall) {
        const T::Id nicht_da = spur_ == Spur::System ? T::SystemtonNichtVerfuegbar : T::KeinMikrofonVerfuegbar;
        sitzung_->neuaufbau_beginnt(spur_, grund(nicht_da), uhr::jetzt());
      }
      for (int i = 0; i < WARTESCHRITTE && !stopp_->load() && !wechsel_->load(); ++i) {
        Sleep(WARTESCHRITT_MS);
        sitzung_->lebenszeichen(spur_, uhr::jetzt());
      }
      gemeldet = ausfall = true;
      if (stopp_->load()) return std::nullopt;
    }
  }

  // Captures until a rebuild is due; gives its reason and since when the track lacks its audio,
  // or none when the stop flag ended it.
  std::optional<Abbruch> erfassen(Strom& strom) {
    const auto verloren = [](HRESULT hr) { return Abbruch{geraet_weg(hr), uhr::jetzt()}; };
    Waechter waechter(strom.wiedergabe.get());
    while (!wechsel_->exchange(false)) {
      WaitForSingleObject(strom.ereignis.get(), PAKET_WARTEN_MS);
      // Before any packet of this wake-up: after a standstill nothing may be padded up to now.
      sitzung_->lebenszeichen(spur_, uhr::jetzt());
      while (true) {
        UINT32 bereit = 0;
        HRESULT hr = strom.erfassung->GetNextPacketSize(&bereit);
        if (FAILED(hr)) return verloren(hr);
        if (bereit == 0) break;
        BYTE* daten = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 position = 0;
        hr = strom.erfassung->GetBuffer(&daten, &frames, &flags, nullptr, &position);
        if (FAILED(hr)) return verloren(hr);
        if (hr == AUDCLNT_S_BUFFER_EMPTY || frames == 0) {
          // Releasing an empty packet is optional, and keeps the next GetBuffer in order where
          // the engine counts it as taken; where it does not, the refusal means nothing.
          (void)strom.erfassung->ReleaseBuffer(0);
          break;
        }
        const std::size_t anzahl = std::size_t{frames} * strom.kanaele;
        if (!daten || (flags & AUDCLNT_BUFFERFLAGS_SILENT)) {
          proben_.assign(anzahl, 0);
        } else {
          const auto* erste = reinterpret_cast<const std::int16_t*>(daten);
          proben_.assign(erste, erste + anzahl);
        }
        hr = strom.erfassung->ReleaseBuffer(frames);
        if (FAILED(hr)) return verloren(hr);
        waechter.gehoert(proben_);
        sitzung_->platzieren(spur_, proben_, uhr::jetzt(), position);
      }
      // Classic loopback delivers nothing while nothing plays: the time line must go on.
      if (spur_ == Spur::System) sitzung_->auffuellen(uhr::jetzt() - AUFFUELLEN_NACHLAUF_SEKUNDEN);
      if (stopp_->load()) return std::nullopt;
      if (const auto stumm_seit = waechter.stumm_trotz_wiedergabe()) {
        kern::protokoll::schreibe("Systemton stumm trotz Wiedergabe, weiter über das Ausgabegerät");
        // Silence while audio played is no passing failure: not again in this recording.
        weg_.nur_ausgabegeraet = true;
        return Abbruch{grund(T::SystemtonUeberAusgabegeraet), *stumm_seit};
      }
    }
    return Abbruch{grund(T::StandardgeraetGeaendert), uhr::jetzt()};
  }

  const Spur spur_;
  const std::shared_ptr<kern::spur::Sitzung> sitzung_;
  const Flagge stopp_;
  const Flagge wechsel_;
  const Oeffner oeffner_;  // empty: the track's own way
  Systemweg weg_;
  Aufbaulog log_;
  // One packet, copied out of the engine's buffer before the `Sitzung` lock is taken.
  std::vector<std::int16_t> proben_;
};

}  // namespace

void faden(Spur spur, std::shared_ptr<kern::spur::Sitzung> sitzung, Flagge stopp, Flagge wechsel) {
  faden(spur, std::move(sitzung), std::move(stopp), std::move(wechsel), nullptr);
}

void faden(Spur spur, std::shared_ptr<kern::spur::Sitzung> sitzung, Flagge stopp, Flagge wechsel, Oeffner oeffner) {
  ComRaum com;
  Erfassung(spur, std::move(sitzung), std::move(stopp), std::move(wechsel), std::move(oeffner)).laufen();
}

}  // namespace win::erfassung
