/*
 * Checks how the display language is chosen and stored, and what the text and template tables
 * return for it. The language lives in one global value, SPRACHE, which t(), vorlage() and the
 * functions that build messages read, so tests that change it run in a fixture that puts the old
 * value back. The choice is tested first with injected inputs and then with the real environment
 * variable. The tables are walked by index from zero to ANZAHL, so new rows are covered without
 * touching the loops, while a few rows are also pinned as literal text. The run time formatting at
 * the end does not depend on the language and needs no fixture.
 */
#include "kern/texte.hpp"

#include <fmt/args.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kern::texte {
namespace {

// Restores the language a test changes.
class SpracheBleibt : public ::testing::Test {
 protected:
  void TearDown() override { SPRACHE.store(vorher_); }

  static void setze(Sprache sprache) { SPRACHE.store(sprache); }

 private:
  // Read when googletest constructs the fixture, which it does anew for each test and before the
  // body runs, so this holds the language from before any change.
  Sprache vorher_ = aktuelle_sprache();
};

// Empty on purpose: googletest takes the suite name from the fixture class, so each group gets its
// own name with the same restoring behaviour.
class TexteWahl : public SpracheBleibt {};
class TexteTabelle : public SpracheBleibt {};
class TexteVorlagen : public SpracheBleibt {};

// Named here rather than taken from the header, so a renamed variable shows.
constexpr const char* VARIABLE = "TANDOREL_SPRACHE";

Sprache andere(Sprache s) { return s == Sprache::De ? Sprache::En : Sprache::De; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool gueltiges_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t folge = 0;
    char32_t cp = 0;
    // Smallest code point that needs a sequence of this length. Anything below it is an overlong
    // form: C0 AF decodes to 0x2F, which is under 0x80, and is rejected.
    char32_t minimum = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      folge = 1, cp = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      folge = 2, cp = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      folge = 3, cp = b & 0x07, minimum = 0x10000;
    } else {
      // Reached by a lone continuation byte (0x80 to 0xBF) and by lead bytes from 0xF8 upwards.
      return false;
    }
    // i + folge is the index of the last byte of the sequence, so it has to lie inside the text
    // before the loop reads it. A single C3 gives 0 + 1 >= 1 and fails here.
    if (i + folge >= s.size()) return false;
    for (std::size_t k = 1; k <= folge; ++k) {
      const auto f = static_cast<unsigned char>(s[i + k]);
      if ((f & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits. C3 A4 starts with 0x03 and becomes 0x03 * 64 + 0x24
      // = 0xE4, an "ä".
      cp = (cp << 6) | (f & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += folge + 1;
  }
  return true;
}

// Number of replacement fields; "{{" is a literal brace.
int platzhalter(std::string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '{') continue;
    // Skips the second brace as well, otherwise the next round would count it as a field.
    // "{:02}:{:02}" gives 2, "{{" gives 0.
    if (i + 1 < s.size() && s[i + 1] == '{') {
      ++i;
      continue;
    }
    ++n;
  }
  return n;
}

// Keeps an unset variable apart from an empty one in failure messages, since both occur in the
// cases.
std::string zeige(std::optional<std::string_view> s) {
  return s ? "\"" + std::string(*s) + "\"" : std::string("(nicht gesetzt)");
}

TEST_F(TexteWahl, UmgebungEinstellungUndWindows) {
  struct Fall {
    std::optional<std::string_view> umgebung;
    std::string_view einstellung;
    std::uint16_t windows;
    Sprache erwartet;
  };
  // An environment value that is neither language still displaces the setting, and the Windows
  // language then decides: "fr" with the setting "en" gives German for 7, and with "de" English
  // for 12. In a whole language id the primary language is the low ten bits, so 0x0807 & 0x3FF is
  // 7 and counts as German like 0x0407.
  const Fall faelle[] = {
      // The environment wins over the setting once it holds more than white space.
      {"  EN  ", "de", 7, Sprache::En},
      {"\tde\r\n", "en", 9, Sprache::De},
      {"fr", "en", 7, Sprache::De},
      {"fr", "de", 12, Sprache::En},
      {"", "en", 7, Sprache::En},
      {"   ", "en", 7, Sprache::En},
      {" \t ", "de", 9, Sprache::De},
      // The setting alone.
      {std::nullopt, "system", 7, Sprache::De},
      {std::nullopt, "system", 12, Sprache::En},
      {std::nullopt, "De", 9, Sprache::De},
      {std::nullopt, "eN", 7, Sprache::En},
      {std::nullopt, " de\t", 9, Sprache::De},
      {std::nullopt, "deu", 9, Sprache::En},
      {std::nullopt, "deu", 7, Sprache::De},
      {std::nullopt, "d e", 7, Sprache::De},
      {std::nullopt, "", 7, Sprache::De},
      {std::nullopt, "", 9, Sprache::En},
      // A whole Windows language id: only the primary language counts.
      {std::nullopt, "system", 0x0407, Sprache::De},
      {std::nullopt, "system", 0x0807, Sprache::De},
      {std::nullopt, "system", 0x0409, Sprache::En},
  };
  for (const auto& f : faelle) {
    // Starts from the wrong language. Without this the second check below could pass although the
    // call stored nothing.
    setze(andere(f.erwartet));
    const Sprache gewaehlt = sprache_waehlen_mit(f.einstellung, f.windows, f.umgebung);
    EXPECT_EQ(gewaehlt, f.erwartet) << "umgebung=" << zeige(f.umgebung) << " einstellung=\""
                                    << f.einstellung << "\" windows=" << f.windows;
    EXPECT_EQ(aktuelle_sprache(), f.erwartet)
        << "not stored, einstellung=\"" << f.einstellung << "\" umgebung=" << zeige(f.umgebung);
  }
}

// A null pointer removes the variable. On Windows _putenv_s does that when it is given an empty
// value, so an empty variable cannot be set there through this helper.
void umgebung_setzen(const char* wert) {
#ifdef _WIN32
  _putenv_s(VARIABLE, wert ? wert : "");
#else
  if (wert) {
    setenv(VARIABLE, wert, 1);
  } else {
    unsetenv(VARIABLE);
  }
#endif
}

TEST_F(TexteWahl, LiestDieEchteUmgebung) {
  const char* alt = std::getenv(VARIABLE);
  // Copied into a string because the pointer from getenv may no longer be valid once the variable
  // is changed below.
  const std::optional<std::string> vorher = alt ? std::optional<std::string>(alt) : std::nullopt;

  umgebung_setzen(" en ");
  // Without the third argument the call reads the process environment itself, and " en " wins over
  // the setting "de".
  EXPECT_EQ(sprache_waehlen_mit("de", 7), Sprache::En);
  umgebung_setzen(nullptr);
  EXPECT_EQ(sprache_waehlen_mit("system", 7), Sprache::De);

  // The environment belongs to the whole process and the fixture restores only the language, so
  // the test has to put the variable back itself.
  umgebung_setzen(vorher ? vorher->c_str() : nullptr);
}

TEST_F(TexteWahl, LesenWaehrendDesWechselsGibtEineDerSprachen) {
  std::atomic<bool> fertig{false};
  std::thread leser([&] {
    while (!fertig.load()) {
      const std::string_view text = t(T::Abbrechen);
      // A failed ASSERT returns only from this lambda. The reader thread then ends early, and the
      // join below still works.
      ASSERT_TRUE(text == "Abbrechen" || text == "Cancel") << text;
    }
  });
  // Even rounds store English and odd ones German, so the language flips on each round after the
  // first while the reader keeps fetching the text.
  for (int i = 0; i < 2000; ++i) {
    sprache_waehlen_mit(i % 2 == 0 ? "en" : "de", 7, std::nullopt);
  }
  // Has to come before join(), because the reader loops until it sees this flag.
  fertig.store(true);
  leser.join();
}

TEST_F(TexteTabelle, TUndVorlageFolgenDerSprache) {
  for (const Sprache sprache : {Sprache::De, Sprache::En}) {
    setze(sprache);
    for (std::size_t i = 0; i < T::ANZAHL; ++i) {
      const auto id = static_cast<T::Id>(i);
      // paar() hands out both languages whatever is currently set, which makes it the reference
      // for t() here and for vorlage() below.
      const auto [de, en] = T::paar(id);
      EXPECT_EQ(t(id), sprache == Sprache::En ? en : de) << "T " << i;
    }
    for (std::size_t i = 0; i < V::ANZAHL; ++i) {
      const auto id = static_cast<V::Id>(i);
      const auto [de, en] = V::paar(id);
      EXPECT_EQ(vorlage(id), sprache == Sprache::En ? en : de) << "V " << i;
    }
  }
  setze(Sprache::En);
  // The loops only compare the lookups with the table, so a table with its two columns swapped
  // would pass them. These literals fix which column is which.
  EXPECT_EQ(t(T::AufnahmeBeendet), "Recording stopped");
  setze(Sprache::De);
  EXPECT_EQ(t(T::AufnahmeBeendet), "Aufnahme beendet");
}

TEST_F(TexteTabelle, GenaueBytes) {
  struct Fall {
    T::Id id;
    std::string_view de;
    std::string_view en;
  };
  // Some literals are split right after an escape because a hex escape takes in every hex digit
  // that follows. "\xA4" directly followed by "ch" would swallow the "c" as a third digit.
  const Fall faelle[] = {
      {T::KurzerHinweis,
       "Kurzer Hinweis: Ich nehme dieses Gespr\xC3\xA4"
       "ch mit Tandorel auf, um daraus eine Notiz zu machen. Ton und Text bleiben auf Servern "
       "in der EU. Wenn Sie nicht einverstanden sind, sagen Sie es bitte jetzt.",
       "Quick note: I\x27m recording this call with Tandorel to turn it into a note. Audio and "
       "text stay on servers in the EU. If you don\x27t agree, please say so now."},
      {T::MitschnittVerboten,
       "Ein Gespr\xC3\xA4"
       "ch ohne Wissen der anderen mitzuschneiden ist verboten (\xC2\xA7 201 StGB, DSGVO). "
       "Sagen Sie zu Beginn, dass Sie aufnehmen, oder schreiben Sie diesen Satz in den "
       "Meeting-Chat:",
       "Recording a conversation without the others knowing is against the law in many "
       "countries (in Germany \xC2\xA7 201 StGB, and the GDPR). Say at the start that you are "
       "recording, or post this sentence in the meeting chat:"},
      {T::Schliessen,
       "Schlie\xC3\x9F"
       "en",
       "Close"},
      {T::AufnahmeStartenPunkte, "Aufnahme starten \xE2\x80\xA6", "Start recording \xE2\x80\xA6"},
      {T::UebertragungWartetAufAnmeldung,
       "\xC3\x9C"
       "bertragung wartet auf Anmeldung",
       "Upload waits for sign-in"},
      {T::AufnahmeLaeuftSchon, "Es l\xC3\xA4uft schon eine Aufnahme",
       "A recording is already running"},
      {T::AufnahmeBeendet, "Aufnahme beendet", "Recording stopped"},
      {T::TandorelLaeuftSchon,
       "Tandorel l\xC3\xA4uft schon. Das Symbol finden Sie im Infobereich der Taskleiste.",
       "Tandorel is already running. You\x27ll find its icon in the notification area of the "
       "taskbar."},
      {T::WebViewFehlt,
       "F\xC3\xBCr das Fenster Tandorel fehlt die Microsoft Edge WebView2 Runtime. Windows 11 "
       "bringt sie mit, f\xC3\xBCr Windows 10 gibt es sie kostenlos bei Microsoft. Aufnehmen "
       "geht auch ohne sie, \xC3\xBC"
       "ber das Symbol im Infobereich.\n\nDownloadseite von Microsoft jetzt \xC3\xB6"
       "ffnen?",
       "The Tandorel window needs the Microsoft Edge WebView2 Runtime, which is missing. "
       "Windows 11 includes it, for Windows 10 Microsoft offers it for free. Recording works "
       "without it, via the icon in the notification area.\n\nOpen the Microsoft download page "
       "now?"},
      {T::TandorelWirdGeladen, "Tandorel wird geladen \xE2\x80\xA6",
       "Loading Tandorel \xE2\x80\xA6"},
      {T::SystemtonUeberAusgabegeraet, "Systemton stumm, weiter \xC3\xBC"
       "ber das Ausgabeger\xC3\xA4t",
       "System audio silent, switched to the output device"},
      {T::MikrofonZugriffFrage,
       "Das Mikrofon liefert nur Stille. Ist in den Windows-Einstellungen der Mikrofonzugriff f\xC3\xBC"
       "r Desktop-Apps erlaubt?",
       "The microphone delivers only silence. Is microphone access for desktop apps allowed in the Windows "
       "settings?"},
  };
  for (const auto& f : faelle) {
    const auto [de, en] = T::paar(f.id);
    EXPECT_EQ(de, f.de) << "T " << static_cast<int>(f.id);
    EXPECT_EQ(en, f.en) << "T " << static_cast<int>(f.id);
  }
  // Pins the numeric ids. A row inserted, dropped or moved ahead of one of these shifts its number
  // and fails here, even if the texts themselves are right.
  EXPECT_EQ(static_cast<int>(T::KurzerHinweis), 0);
  EXPECT_EQ(static_cast<int>(T::AufnahmeLaeuftSchon), 41);
  EXPECT_EQ(static_cast<int>(T::AufnahmeBeendet), 44);
  EXPECT_EQ(static_cast<int>(T::WebViewFehlt), 110);
  EXPECT_EQ(static_cast<int>(T::TandorelWirdGeladen), 111);
  EXPECT_EQ(static_cast<int>(T::SystemtonUeberAusgabegeraet), 112);
  EXPECT_EQ(static_cast<int>(T::MikrofonFehlt), 117);
}

// Faults a copied table tends to have: lost or doubled rows, broken encodings, stray white space.
void pruefe_text(std::string_view text, const std::string& wo) {
  EXPECT_FALSE(text.empty()) << wo;
  // Counts bytes, not characters: an "ä" takes two of the 255.
  EXPECT_LE(text.size(), 255u) << wo;
  EXPECT_TRUE(gueltiges_utf8(text)) << wo;
  EXPECT_EQ(text.find("\xE2\x80\x99"), std::string_view::npos) << wo << ": apostrophe U+2019";
  // EXPECT_FALSE above does not stop the function, and front() and back() are undefined on an
  // empty view.
  if (!text.empty()) {
    EXPECT_NE(text.front(), ' ') << wo;
    EXPECT_NE(text.back(), ' ') << wo;
  }
  for (const char c : text) {
    // Where char is signed, bytes of multi-byte characters are negative and would look like
    // control bytes without this cast.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 || c == '\n') << wo << ": control byte " << int(b);
  }
}

TEST_F(TexteTabelle, AlleTexteVorhandenUndGueltig) {
  for (std::size_t i = 0; i < T::ANZAHL; ++i) {
    const auto id = static_cast<T::Id>(i);
    const auto [de, en] = T::paar(id);
    pruefe_text(de, "T " + std::to_string(i) + " de");
    pruefe_text(en, "T " + std::to_string(i) + " en");
    // Only the WebView2 message is split into paragraphs.
    const bool absatz = id == T::WebViewFehlt;
    // Compares for equality, so it fails both when the WebView2 message loses its line break and
    // when any other text gains one.
    EXPECT_EQ(de.find('\n') != std::string_view::npos, absatz) << "T " << i;
    EXPECT_EQ(en.find('\n') != std::string_view::npos, absatz) << "T " << i;
  }
  for (std::size_t i = 0; i < V::ANZAHL; ++i) {
    const auto [de, en] = V::paar(static_cast<V::Id>(i));
    pruefe_text(de, "V " + std::to_string(i) + " de");
    pruefe_text(en, "V " + std::to_string(i) + " en");
  }
}

TEST_F(TexteVorlagen, BeideSprachenNehmenGleichVieleArgumente) {
  // Fills a template with the integers 1 to n and reports whether that worked. Numbers suit fields
  // such as "{:02}" too: "{:02}:{:02}" becomes "01:02". Too few arguments or a malformed field
  // make fmt throw, which counts as not fillable.
  auto fuellbar = [](std::string_view vorlage_text, int n) {
    fmt::dynamic_format_arg_store<fmt::format_context> args;
    for (int k = 0; k < n; ++k) args.push_back(k + 1);
    try {
      const std::string s = fmt::vformat(vorlage_text, args);
      return s.find('{') == std::string::npos;
    } catch (const fmt::format_error&) {
      return false;
    }
  };
  for (std::size_t i = 0; i < V::ANZAHL; ++i) {
    const auto [de, en] = V::paar(static_cast<V::Id>(i));
    // Compared separately because fmt ignores surplus arguments, so a field missing in one
    // language would not show up as a formatting error.
    EXPECT_EQ(platzhalter(de), platzhalter(en)) << "V " << i << ": " << de << " / " << en;
    EXPECT_TRUE(fuellbar(de, platzhalter(de))) << de;
    EXPECT_TRUE(fuellbar(en, platzhalter(en))) << en;
  }
  for (const std::string_view v :
       {neutral::MIT_DOPPELPUNKT, neutral::MIT_KLAMMER, neutral::KLAMMER_ANGEHAENGT,
        neutral::ZEIT_ZWEITEILIG, neutral::ZEIT_DREITEILIG, neutral::UHRZEIT_TEXT,
        neutral::UHRZEIT_TEXT_KLAMMER}) {
    EXPECT_TRUE(fuellbar(v, platzhalter(v))) << v;
  }
}

TEST_F(TexteVorlagen, StartFehlerInBeidenSprachen) {
  struct Fall {
    Sprache sprache;
    std::string_view fehler;
    std::string_view erwartet;
  };
  const Fall faelle[] = {
      {Sprache::De, "kein Mikrofon", "Aufnahme lie\xC3\x9F sich nicht starten: kein Mikrofon"},
      {Sprache::En, "kein Mikrofon", "Could not start the recording: kein Mikrofon"},
      // The error text is inserted as it is, never read as a template.
      {Sprache::En, "Fehler {0} {}", "Could not start the recording: Fehler {0} {}"},
  };
  for (const auto& f : faelle) {
    setze(f.sprache);
    EXPECT_EQ(start_fehler(f.fehler), f.erwartet) << name(f.sprache) << " " << f.fehler;
  }
}

TEST(Laufzeit, Faelle) {
  struct Fall {
    double sekunden;
    std::string_view erwartet;
  };
  // Fractions are cut off, not rounded, so 59.999 stays at 00:59. The hour appears from 3600
  // seconds on and has no leading zero. Negative values and NaN read as zero.
  const Fall faelle[] = {
      {0, "00:00"},
      {59.999, "00:59"},
      {61, "01:01"},
      {3599.9, "59:59"},
      {3600, "1:00:00"},
      {3661, "1:01:01"},
      {36000 + 59 * 60 + 59, "10:59:59"},
      {-5, "00:00"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00"},
  };
  for (const auto& f : faelle) EXPECT_EQ(laufzeit(f.sekunden), f.erwartet) << f.sekunden;
}

TEST(Laufzeit, AusMillisekundenAuchFuerDieGroessten) {
  // The largest value is 18446744073709551 whole seconds. Doubles of that size are four apart, so
  // the nearest one ends in 552 and the display would be a second too high.
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  struct Fall {
    std::uint64_t ms;
    std::string_view erwartet;
  };
  const Fall faelle[] = {
      {0, "00:00"},
      {59'999, "00:59"},
      {3'599'999, "59:59"},
      {3'600'000, "1:00:00"},
      // Through a double these read 5124095576030:25:52.
      {MAX, "5124095576030:25:51"},
      {MAX - 1'000, "5124095576030:25:50"},
  };
  for (const auto& f : faelle) EXPECT_EQ(laufzeit_ms(f.ms), f.erwartet) << f.ms;
}

TEST_F(TexteVorlagen, FuellenMitFalschenArgumentenGibtDieVorlage) {
  setze(Sprache::De);
  // One argument for two fields, then text for a numeric format: in both cases the caller gets the
  // unfilled template back and no exception.
  EXPECT_EQ(fuellen(V::AngemeldetAls, "anna@example.org"), "Angemeldet als {} bei {}");
  EXPECT_EQ(fuellen(neutral::ZEIT_ZWEITEILIG, "x", 5), "{:02}:{:02}");
}

}  // namespace
}  // namespace kern::texte
