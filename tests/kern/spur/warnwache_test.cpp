/*
 * Feeds `Warnwache` with packets, outages, lost chunks and passing time, and checks which warnings
 * are up and which are reported as new. `Drehbuch` turns a script into such calls on an active
 * time line that stands still in pauses; the table test then compares what it collected with
 * `aktuell` and `neue_nehmen`. The other tests call the watch or its text functions directly. Two
 * kinds of state matter: a warning that is up can clear and come back, while its report as new
 * comes once per cause in a recording.
 */
#include "kern/spur/warnwache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kern/spur/sitzung.hpp"
#include "kern/texte.hpp"

namespace kern::spur {
namespace {

using U = Ursache;

// Keeps the order, which the tests compare too, and drops the texts.
std::vector<U> ursachen(const std::vector<Warnung>& warnungen) {
  std::vector<U> aus;
  for (const Warnung& w : warnungen) aus.push_back(w.ursache);
  return aus;
}

// A stretch of a scripted recording.
struct Abschnitt {
  // `Pause`, `Weg` and `Warten` let time pass in ticks, `Zurueck` takes none. An outage outlives
  // its own stretch: it runs on through later ones until `Zurueck`.
  enum Art { Nullen, Rauschen, Pause, Weg, Zurueck, Warten } art;
  double sekunden = 0;
  Spur spur = Spur::Mic;
};

// Plays a script on the `Sitzung`'s own time line (pauses stop it) in 10 ms packets, with a UI
// tick every half second while no packets come. Collects what `paket` and `zeit` reported new.
class Drehbuch {
 public:
  std::vector<Warnung> spielen(const std::vector<Abschnitt>& abschnitte) {
    std::vector<Warnung> neu;
    auto dazu = [&](std::vector<Warnung> w) { neu.insert(neu.end(), w.begin(), w.end()); };
    for (const Abschnitt& a : abschnitte) {
      const double start = uhr_;
      switch (a.art) {
        case Abschnitt::Nullen:
        case Abschnitt::Rauschen: {
          // Rounds because a product such as 29.99 * 100 may fall just under the whole number, and
          // cutting it off would lose a packet.
          const auto pakete = std::llround(a.sekunden * 100);
          for (long long k = 0; k < pakete; ++k) {
            // Each packet carries the time of its start, so the clock moves on only afterwards:
            // 3000 packets make 30 s of zeros, and the last is reported at 29.99 s.
            dazu(wache.paket(a.spur, a.art == Abschnitt::Nullen, 480, zeitlinie_.aktiv_bei(uhr_)));
            // Counted from the start of the stretch, so rounding errors of 0.01 do not add up over
            // thousands of packets.
            uhr_ = start + static_cast<double>(k + 1) / 100;
          }
          break;
        }
        case Abschnitt::Pause:
          // The order matters: the pause is open while the ticks run, so active time stands still,
          // and its full length goes into `pausen` before it is closed, so active time goes on
          // from the same value.
          zeitlinie_.pausiert_seit = uhr_;
          ticken(start, a.sekunden, dazu);
          zeitlinie_.pausen += a.sekunden;
          zeitlinie_.pausiert_seit.reset();
          break;
        case Abschnitt::Weg:
          wache.ausfall_beginnt(a.spur, "Gerät weg (getrennt)", zeitlinie_.aktiv_bei(uhr_));
          ticken(start, a.sekunden, dazu);
          break;
        case Abschnitt::Zurueck:
          wache.ausfall_endet(a.spur);
          break;
        case Abschnitt::Warten:
          ticken(start, a.sekunden, dazu);
          break;
      }
    }
    return neu;
  }

  Warnwache wache;

 private:
  template <class F>
  void ticken(double start, double sekunden, F&& dazu) {
    // These ticks lie before the end, and the one after the loop falls exactly on it: 29.5 s ends
    // with ticks at 29.0 and 29.5, so the last does not overshoot a limit being tested.
    for (double t = 0.5; t < sekunden; t += 0.5) {
      uhr_ = start + t;
      dazu(wache.zeit(zeitlinie_.aktiv_bei(uhr_)));
    }
    uhr_ = start + sekunden;
    dazu(wache.zeit(zeitlinie_.aktiv_bei(uhr_)));
  }

  Innen zeitlinie_;
  double uhr_ = 0;
};

TEST(Warnwache, StilleUndAusfallUeberGespielteAufnahmen) {
  using A = Abschnitt;
  struct Fall {
    std::string was;
    std::vector<Abschnitt> drehbuch;
    std::vector<U> aktuell;
    std::vector<U> neu;
  };
  // `aktuell` has a fixed order by cause, `neu` the order of time. With the microphone down from 0
  // s and the system track from 5 s, the limits fall at 30 s and 35 s: the microphone is reported
  // first, yet the system track leads the list.
  const Fall faelle[] = {
      {"30 s of zeros", {{A::Nullen, 30}}, {U::MikrofonStill}, {U::MikrofonStill}},
      {"one packet short of 30 s", {{A::Nullen, 29.99}}, {}, {}},
      {"low noise in between starts again", {{A::Nullen, 20}, {A::Rauschen, 0.01}, {A::Nullen, 20}}, {}, {}},
      {"a quiet room that always hisses", {{A::Rauschen, 120}}, {}, {}},
      {"sound clears the flag", {{A::Nullen, 30}, {A::Rauschen, 0.01}}, {}, {U::MikrofonStill}},
      {"raised again, but only one balloon", {{A::Nullen, 30}, {A::Rauschen, 1}, {A::Nullen, 30}},
       {U::MikrofonStill}, {U::MikrofonStill}},
      {"a pause does not count", {{A::Nullen, 20}, {A::Pause, 60}, {A::Nullen, 9.99}}, {}, {}},
      {"zeros before and after a pause add up", {{A::Nullen, 20}, {A::Pause, 60}, {A::Nullen, 10}},
       {U::MikrofonStill}, {U::MikrofonStill}},
      {"an outage is no silence delivered",
       {{A::Nullen, 20}, {A::Weg, 25}, {A::Zurueck}, {A::Nullen, 9.99}}, {}, {}},
      {"silent system audio is normal", {{A::Nullen, 300, Spur::System}}, {}, {}},
      {"microphone down for 30 s", {{A::Weg, 30}}, {U::MikrofonWeg}, {U::MikrofonWeg}},
      {"microphone down for 29.5 s", {{A::Weg, 29.5}}, {}, {}},
      {"system audio down for 30 s", {{A::Weg, 30, Spur::System}}, {U::SystemWeg}, {U::SystemWeg}},
      {"the stream back clears it", {{A::Weg, 31}, {A::Zurueck}}, {}, {U::MikrofonWeg}},
      {"down again, but only one balloon", {{A::Weg, 31}, {A::Zurueck}, {A::Rauschen, 5}, {A::Weg, 40}},
       {U::MikrofonWeg}, {U::MikrofonWeg}},
      {"a pause stops the outage's clock", {{A::Weg, 20}, {A::Pause, 300}, {A::Warten, 9.5}}, {}, {}},
      {"and it goes on after the pause", {{A::Weg, 20}, {A::Pause, 300}, {A::Warten, 10}}, {U::MikrofonWeg},
       {U::MikrofonWeg}},
      {"both tracks down: system first",
       {{A::Weg, 5, Spur::Mic}, {A::Weg, 40, Spur::System}}, {U::SystemWeg, U::MikrofonWeg},
       {U::MikrofonWeg, U::SystemWeg}},
      {"zeros through a short outage: the stream back does not clear the silence",
       {{A::Nullen, 30}, {A::Weg, 5}, {A::Zurueck}, {A::Nullen, 1}}, {U::MikrofonStill}, {U::MikrofonStill}},
  };
  for (const Fall& f : faelle) {
    // A new watch per case, since it remembers which causes it has already reported.
    Drehbuch d;
    const std::vector<Warnung> neu = d.spielen(f.drehbuch);
    EXPECT_EQ(ursachen(d.wache.aktuell()), f.aktuell) << f.was;
    EXPECT_EQ(ursachen(neu), f.neu) << f.was;
    // The balloons see the same new warnings, once.
    EXPECT_EQ(d.wache.neue_nehmen(), neu) << f.was;
    EXPECT_TRUE(d.wache.neue_nehmen().empty()) << f.was;
  }
}

TEST(Warnwache, AusfallBehaeltSeinenErstenGrundUndBeginn) {
  Warnwache w;
  w.ausfall_beginnt(Spur::Mic, "Kein Mikrofon verfügbar", 10);
  // A second call during the outage changes neither text nor start: 30 s after 10 is 40, where a
  // restart at 25 would put the warning off until 55.
  w.ausfall_beginnt(Spur::Mic, "Standardgerät geändert", 25);
  EXPECT_TRUE(w.zeit(39.9).empty());
  const std::vector<Warnung> neu = w.zeit(40);
  EXPECT_EQ(neu, (std::vector<Warnung>{{U::MikrofonWeg, "Kein Mikrofon verfügbar"}}));
  EXPECT_TRUE(w.zeit(100).empty());
  EXPECT_EQ(w.aktuell(), neu);
}

TEST(Warnwache, NichtGespeichertSofortMitDemErstenFehler) {
  Warnwache w;
  EXPECT_EQ(w.stueck_verloren(Spur::System, "Datenträger voll"),
            (std::vector<Warnung>{{U::NichtGespeichert, "Datenträger voll"}}));
  // Further failures are no new warning and do not change the text.
  EXPECT_TRUE(w.stueck_verloren(Spur::Mic, "Kodierer mic: kaputt").empty());
  EXPECT_TRUE(w.stueck_verloren(Spur::System, "DPAPI: verweigert").empty());
  EXPECT_EQ(w.aktuell(), (std::vector<Warnung>{{U::NichtGespeichert, "Datenträger voll"}}));

  // One track stores again: the other is still lost, with its own first failure.
  w.stueck_abgelegt(Spur::System);
  EXPECT_EQ(w.aktuell(), (std::vector<Warnung>{{U::NichtGespeichert, "Kodierer mic: kaputt"}}));
  w.stueck_abgelegt(Spur::Mic);
  EXPECT_TRUE(w.aktuell().empty());

  // Lost again later: shown at once, but no second balloon in this recording.
  EXPECT_TRUE(w.stueck_verloren(Spur::Mic, "Datenträger voll").empty());
  // The track's earlier failure was dropped when it stored a chunk, so the new text shows.
  EXPECT_EQ(w.aktuell(), (std::vector<Warnung>{{U::NichtGespeichert, "Datenträger voll"}}));
  // Nothing was taken until now, so the first warning is still waiting, though it has cleared and
  // come back since.
  EXPECT_EQ(w.neue_nehmen(), (std::vector<Warnung>{{U::NichtGespeichert, "Datenträger voll"}}));
}

TEST(Warnwache, AlleUrsachenZugleichInIhrerReihenfolge) {
  Warnwache w;
  w.ausfall_beginnt(Spur::System, "Systemton nicht verfügbar", 0);
  std::vector<Warnung> neu;
  // Packet 2999, at 29.99 s, fills the 30 s of zeros; packet 3000 is the one that carries the time
  // 30.0. The loop therefore includes its upper bound.
  for (int i = 0; i <= 3'000; ++i) {
    const auto n = w.paket(Spur::Mic, true, 480, i / 100.0);
    neu.insert(neu.end(), n.begin(), n.end());
  }
  const auto n = w.stueck_verloren(Spur::Mic, "Datenträger voll");
  neu.insert(neu.end(), n.begin(), n.end());
  // 30 s of zeros are full one packet before the microphone's packets move the system outage's
  // clock to 30 s.
  EXPECT_EQ(ursachen(neu), (std::vector<U>{U::MikrofonStill, U::SystemWeg, U::NichtGespeichert}));
  // The lost recording leads although it came last.
  EXPECT_EQ(ursachen(w.aktuell()), (std::vector<U>{U::NichtGespeichert, U::SystemWeg, U::MikrofonStill}));

  texte::SPRACHE.store(texte::Sprache::De);
  EXPECT_EQ(kurztexte(w.aktuell()),
            "Aufnahme wird nicht gespeichert: Datenträger voll\nSystemton fehlt\nMikrofon liefert nur Stille");
  EXPECT_EQ(kurztexte({}), "");
}

// The language is shared by the whole process, so it is put back after each test, even one that
// fails. `vorher_` is read when the fixture is built, before the body changes the language.
class WarnwacheTexte : public ::testing::Test {
 protected:
  void TearDown() override { texte::SPRACHE.store(vorher_); }

 private:
  texte::Sprache vorher_ = texte::aktuelle_sprache();
};

TEST_F(WarnwacheTexte, KurzHinweisUndProtokoll) {
  struct Fall {
    Warnung w;
    std::string kurz_de, kurz_en, hinweis_de, hinweis_en, protokoll;
  };
  // A reason with `{}` in it must come out unchanged, which holds only if it is not itself used as
  // a format string. A hex escape swallows every hex digit after it, so a literal must be split
  // when the next letter is a to f.
  const Fall faelle[] = {
      {{U::MikrofonStill, ""},
       "Mikrofon liefert nur Stille",
       "Microphone delivers only silence",
       "Das Mikrofon liefert nur Stille. Ist in den Windows-Einstellungen der Mikrofonzugriff f\xC3\xBCr Desktop-Apps "
       "erlaubt?",
       "The microphone delivers only silence. Is microphone access for desktop apps allowed in the Windows settings?",
       "Warnung: Mikrofon liefert seit 30 s nur Nullen"},
      {{U::NichtGespeichert, "Datentr\xC3\xA4ger voll {}"},
       "Aufnahme wird nicht gespeichert: Datentr\xC3\xA4ger voll {}",
       "Recording is not being saved: Datentr\xC3\xA4ger voll {}",
       "Aufnahme wird nicht gespeichert: Datentr\xC3\xA4ger voll {}",
       "Recording is not being saved: Datentr\xC3\xA4ger voll {}",
       "Warnung: Aufnahme wird nicht gespeichert: Datentr\xC3\xA4ger voll {}"},
      {{U::SystemWeg, "Ger\xC3\xA4t weg (x)"},
       "Systemton fehlt",
       "System audio missing",
       "Der Systemton fehlt seit 30 Sekunden (Ger\xC3\xA4t weg (x)). Die Aufnahme l\xC3\xA4uft weiter, Tandorel "
       "versucht es jede Sekunde neu.",
       "System audio has been missing for 30 seconds (Ger\xC3\xA4t weg (x)). The recording goes on; Tandorel keeps "
       "trying every second.",
       "Warnung: Spur system seit 30 s ausgefallen: Ger\xC3\xA4t weg (x)"},
      {{U::MikrofonWeg, "Kein Mikrofon verf\xC3\xBCgbar"},
       "Mikrofon fehlt",
       "Microphone missing",
       "Das Mikrofon fehlt seit 30 Sekunden (Kein Mikrofon verf\xC3\xBCgbar). Ist es angeschlossen? Die Aufnahme "
       "l\xC3\xA4uft weiter, Tandorel versucht es jede Sekunde neu.",
       "The microphone has been missing for 30 seconds (Kein Mikrofon verf\xC3\xBCgbar). Is it connected? The "
       "recording goes on; Tandorel keeps trying every second.",
       "Warnung: Spur mic seit 30 s ausgefallen: Kein Mikrofon verf\xC3\xBCgbar"},
  };
  for (const Fall& f : faelle) {
    // Printed on failure to tell the cases apart.
    const auto u = static_cast<int>(f.w.ursache);
    texte::SPRACHE.store(texte::Sprache::De);
    EXPECT_EQ(kurztext(f.w), f.kurz_de) << u;
    EXPECT_EQ(hinweistext(f.w), f.hinweis_de) << u;
    EXPECT_EQ(hinweis_titel(), "Problem bei der Aufnahme");
    EXPECT_EQ(protokollzeile(f.w), f.protokoll) << u;
    texte::SPRACHE.store(texte::Sprache::En);
    EXPECT_EQ(kurztext(f.w), f.kurz_en) << u;
    EXPECT_EQ(hinweistext(f.w), f.hinweis_en) << u;
    EXPECT_EQ(hinweis_titel(), "Problem with the recording");
    // The log stays German.
    EXPECT_EQ(protokollzeile(f.w), f.protokoll) << u;
  }
}

}  // namespace
}  // namespace kern::spur
