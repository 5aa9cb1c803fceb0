// The shell's dialog windows in the test process, driven through their messages: the consent
// dialog, the note window, signing out and the settings dialog.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "kern/ablage/kennung.hpp"
#include "kern/oberflaeche/menue.hpp"
#include "kern/texte.hpp"
#include "tests/win/app/fernbedienung.hpp"
#include "tests/win/app/formular.hpp"
#include "tests/win/app/schale.hpp"
#include "tests/win/tonserver.hpp"
#include "win/autostart.hpp"
#include "win/mikrofon.hpp"

namespace {

using namespace std::chrono_literals;
using test::pumpen_bis;
using test::zeigt;
namespace o = kern::oberflaeche;
namespace id = o::id;
using kern::texte::T;

// Opens the shell's dialogs, works them by keys, clicks and typed text, and checks what the
// controls show and what changed in the App, the files and the log. Dialoge fills accounts
// straight into the App, so no sign-in is needed; the derived fixtures change the language or
// require sound. The App keeps a dialog's handle while it is open and sets it to null on closing.
// A rebuilt dialog has a new handle, which must be fetched before its controls are used. Questions
// are answered by a test::Antwort set up before the call that asks.
constexpr const wchar_t* EINWILLIGUNG = L"Tandorel: Aufnahme starten";
constexpr const wchar_t* NOTIZ = L"Tandorel: Notiz";
constexpr const wchar_t* EINSTELLUNGEN = L"Tandorel: Einstellungen";

kern::konten::Konto konto(std::string id, std::string name) {
  return {.id = std::move(id), .server = "https://srv", .nutzer_id = "n", .name = std::move(name)};
}

// A recording complete on this PC. gemeldet decides whether it still counts as waiting when its
// account signs out.
kern::ablage::Aufnahme aufnahme(std::string konto, std::string titel, bool gemeldet = false) {
  kern::ablage::Aufnahme a;
  a.id = kern::ablage::neue_id();
  a.titel = std::move(titel);
  a.konto = std::move(konto);
  a.lokal_fertig = true;
  a.fertig_gemeldet = gemeldet;
  a.spuren = {"system", "mic"};
  return a;
}

class Dialoge : public test::Schale {
 protected:
  // Matches the beginning of a log line, so a text from the middle of one is not found.
  bool im_protokoll(std::string_view anfang) {
    for (const auto& z : test::protokoll(daten.pfad()))
      if (z.starts_with(anfang)) return true;
    return false;
  }
  // Replaces the list and the active id together and saves them, because tests compare the file as
  // well as the memory.
  void konten(std::vector<kern::konten::Konto> liste, std::optional<std::string> aktiv) {
    mit([&](win::app::App& a) {
      a.konten.konten = std::move(liste);
      a.konten.aktiv = std::move(aktiv);
      a.konten.sichern();
    });
  }
};

TEST_F(Dialoge, EinwilligungStartetErstNachDemHaken) {
  mit([](auto& a) { a.befehl(o::EINWILLIGUNG); });
  HWND f = test::formular(EINWILLIGUNG);
  ASSERT_TRUE(f);
  EXPECT_EQ(app().einwilligung_fenster, f);
  EXPECT_FALSE(test::aktiv(f, id::EINWILLIGUNG_START));
  EXPECT_EQ(test::steuertext(f, id::EINWILLIGUNG_SATZ), kern::texte::t(T::KurzerHinweis));
  EXPECT_EQ(GetFocus(), GetDlgItem(f, id::EINWILLIGUNG_TITEL));
  // Tab goes round the controls in their order, past the disabled start button and through the
  // sentence's field with several lines, back to the title.
  for (int naechstes : {id::EINWILLIGUNG_HAKEN, id::EINWILLIGUNG_ABBRECHEN, id::EINWILLIGUNG_SATZ,
                        id::EINWILLIGUNG_KOPIEREN, id::EINWILLIGUNG_TITEL}) {
    test::taste(f, VK_TAB);
    // The keystroke takes effect when messages are pumped. GetFocus can be asked directly because
    // the dialog belongs to the test's own thread.
    EXPECT_TRUE(pumpen_bis([&] { return GetFocus() == GetDlgItem(f, naechstes); }, 5s)) << naechstes;
  }

  // Enter before the box is ticked starts nothing.
  test::taste(f, VK_RETURN);
  EXPECT_TRUE(zeigt(f, id::EINWILLIGUNG_STATUS, "Bitte zuerst bestätigen, dass alle Bescheid wissen."));
  EXPECT_TRUE(app().ablage->alle().empty());
  EXPECT_FALSE(app().aufnahme_laeuft());

  test::klicken(f, id::EINWILLIGUNG_HAKEN);
  // The start button follows the box in both directions: ticked it is enabled, and unticking takes
  // it away again.
  EXPECT_TRUE(pumpen_bis([&] { return test::aktiv(f, id::EINWILLIGUNG_START); }));
  test::klicken(f, id::EINWILLIGUNG_HAKEN);
  EXPECT_TRUE(pumpen_bis([&] { return !test::aktiv(f, id::EINWILLIGUNG_START); }));

  test::knopf_druecken(f, id::EINWILLIGUNG_KOPIEREN);
  EXPECT_TRUE(zeigt(f, id::EINWILLIGUNG_KOPIEREN, "Kopiert"));
  EXPECT_EQ(test::zwischenablage(), kern::texte::t(T::KurzerHinweis));

  // A title longer than 200 characters is cut in the field itself.
  std::string lang;
  // 250 letters of two UTF-8 bytes each. After the cut to 200 letters the field's text measures
  // 400 bytes, which is the size compared below.
  for (int i = 0; i < 250; ++i) lang += "ä";
  test::eintippen(f, id::EINWILLIGUNG_TITEL, lang);
  EXPECT_TRUE(pumpen_bis([&] { return test::steuertext(f, id::EINWILLIGUNG_TITEL).size() == 400; }))
      << test::steuertext(f, id::EINWILLIGUNG_TITEL).size();

  // A second opening only brings it to the front.
  mit([](auto& a) { a.befehl(o::EINWILLIGUNG); });
  EXPECT_EQ(app().einwilligung_fenster, f);

  test::taste(f, VK_ESCAPE);
  EXPECT_TRUE(pumpen_bis([&] { return !IsWindow(f); }));
  EXPECT_EQ(app().einwilligung_fenster, nullptr);
}

TEST_F(Dialoge, EinwilligungMitTerminEigenemSatzUndFortsetzung) {
  konten({konto("k1", "Ada"), konto("k2", "Bob")}, "k1");
  kern::schnittstelle::Termin termin;
  termin.id = "t1";
  termin.titel = "Planung Q3";
  mit([&](win::app::App& a) {
    a.termine = {termin};
    // k1 gets sentences of its own, German and then English; the German one is expected below.
    a.hinweise["k1"] = {"Eigener Satz von k1.", "Own sentence of k1."};
    a.einwilligung_zeigen("t1", std::nullopt);
  });
  HWND f = test::formular(EINWILLIGUNG);
  ASSERT_TRUE(f);
  EXPECT_EQ(test::steuertext(f, id::EINWILLIGUNG_TITEL), "Planung Q3");
  EXPECT_EQ(test::steuertext(f, id::EINWILLIGUNG_STATUS),
            "Titel, Teilnehmer und Firmen kommen aus dem Termin in die Notiz.");
  EXPECT_EQ(test::steuertext(f, id::EINWILLIGUNG_SATZ), "Eigener Satz von k1.");
  EXPECT_EQ(app().einwilligung_termin, "t1");
  PostMessageW(f, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pumpen_bis([&] { return app().einwilligung_fenster == nullptr; }));
  // Closing forgets the meeting too, otherwise the next recording could be tied to it.
  EXPECT_FALSE(app().einwilligung_termin);

  // A recording of the other account: its title, not editable, and the standard sentence; the
  // meeting given with it is ignored.
  const auto alt = aufnahme("k2", "Alte Runde");
  // The recording belongs to k2 while k1 is active. The sentence must follow the recording's
  // account, and k2 has none of its own.
  ASSERT_TRUE(app().ablage->hinzufuegen(alt));
  mit([&](win::app::App& a) { a.einwilligung_zeigen("t1", alt.id); });
  f = test::formular(EINWILLIGUNG);
  ASSERT_TRUE(f);
  EXPECT_EQ(test::steuertext(f, id::EINWILLIGUNG_TITEL), "Alte Runde");
  // The title field is locked, since a continuation goes on under the title it already has.
  EXPECT_FALSE(test::aktiv(f, id::EINWILLIGUNG_TITEL));
  EXPECT_EQ(test::steuertext(f, id::EINWILLIGUNG_SATZ), kern::texte::t(T::KurzerHinweis));
  EXPECT_EQ(test::steuertext(f, id::EINWILLIGUNG_STATUS), "");
  EXPECT_FALSE(app().einwilligung_termin);
  EXPECT_EQ(app().fortsetzen_id, alt.id);

  // While a recording is being finished the continuation is refused in the status line.
  test::klicken(f, id::EINWILLIGUNG_HAKEN);
  ASSERT_TRUE(pumpen_bis([&] { return test::aktiv(f, id::EINWILLIGUNG_START); }));
  // Pretends that a stop is under way, without a thread that would end it; the test therefore has
  // to take the flag back itself.
  app().abschluss_laeuft = true;
  test::taste(f, VK_RETURN);
  EXPECT_TRUE(zeigt(f, id::EINWILLIGUNG_STATUS, "Es läuft schon eine Aufnahme"));
  app().abschluss_laeuft = false;
}

TEST_F(Dialoge, NotizOhneAufnahmeBleibtImFeld) {
  mit([](auto& a) { a.notiz_zeigen(); });
  HWND f = test::formular(NOTIZ);
  ASSERT_TRUE(f);
  EXPECT_EQ(GetFocus(), GetDlgItem(f, id::NOTIZ_FELD));
  test::eintippen(f, id::NOTIZ_FELD, "Budget klären");
  test::taste(f, VK_RETURN);
  EXPECT_TRUE(zeigt(f, id::NOTIZ_STATUS, "Notizen gehen nur während einer Aufnahme."));
  // A refused note leaves the text alone, so nothing typed is lost.
  EXPECT_EQ(test::steuertext(f, id::NOTIZ_FELD), "Budget klären");
  test::knopf_druecken(f, id::NOTIZ_SCHLIESSEN);
  EXPECT_TRUE(pumpen_bis([&] { return !IsWindow(f) && app().notiz_fenster == nullptr; }));
}

TEST_F(Dialoge, AbmeldenFragtEinzahlUndMehrzahl) {
  konten({konto("k1", "Ada"), konto("k2", "Bob"), konto("k3", "Cem")}, "k1");
  // Unreported recordings: one for k2, two for k1, none for k3, whose single one is reported. That
  // gives the singular, the plural and the case without a question.
  for (auto a : {aufnahme("k2", "B"), aufnahme("k1", "A1"), aufnahme("k1", "A2"), aufnahme("k3", "C", true)})
    ASSERT_TRUE(app().ablage->hinzufuegen(a));

  {
    // Stands ready before the call, since konto_abmelden() does not return while its message box
    // is open. The braces end this answer before the next one is set up.
    test::Antwort nein(IDNO);
    mit([](auto& a) { a.konto_abmelden("k2"); });
    ASSERT_TRUE(nein.gefragt());
    EXPECT_EQ(
        nein.text(),
        "Bob abmelden?\n\nEine Aufnahme dieses Kontos ist noch nicht übertragen. Sie bleibt auf diesem PC und geht "
        "nach der nächsten Anmeldung dieses Kontos hinaus.");
  }
  EXPECT_EQ(app().konten.konten.size(), 3u);
  {
    // Enter answers No.
    test::Antwort enter(IDOK);
    mit([](auto& a) { a.konto_abmelden("k2"); });
    ASSERT_TRUE(enter.gefragt());
  }
  EXPECT_EQ(app().konten.konten.size(), 3u);
  EXPECT_FALSE(im_protokoll("Konto abgemeldet"));

  {
    test::Antwort ja(IDYES);
    mit([](auto& a) { a.konto_abmelden("k2"); });
    ASSERT_TRUE(ja.gefragt());
  }
  ASSERT_EQ(app().konten.konten.size(), 2u);
  EXPECT_EQ(app().konten.aktiv, "k1");
  EXPECT_TRUE(im_protokoll("Konto abgemeldet: k2, 1 Aufnahmen warten auf die nächste Anmeldung"));
  EXPECT_EQ(kern::konten::Konten::lesen(daten.pfad()).konten.size(), 2u);

  // Only reported recordings: no question.
  {
    // Would answer No if a question came after all, and the account would then remain and fail the
    // count below.
    test::Antwort keine(IDNO, 2s);
    mit([](auto& a) { a.konto_abmelden("k3"); });
    EXPECT_FALSE(keine.gefragt());
  }
  ASSERT_EQ(app().konten.konten.size(), 1u);

  {
    test::Antwort ja(IDYES);
    mit([](auto& a) { a.konto_abmelden("k1"); });
    ASSERT_TRUE(ja.gefragt());
    const std::string text = ja.text().value_or("");
    // Two recordings call for the plural; just the start of the text is compared.
    EXPECT_TRUE(text.starts_with("Ada abmelden?\n\n2 Aufnahmen dieses Kontos sind noch nicht übertragen.")) << text;
  }
  EXPECT_TRUE(app().konten.konten.empty());
  // With the last account gone there is no successor, so no id is active and the tip falls back.
  EXPECT_FALSE(app().konten.aktiv);
  EXPECT_EQ(app().tipp, L"Tandorel: Nicht angemeldet");
  // The signed-out account's recordings stay, still marked with it.
  EXPECT_EQ(app().ablage->alle().size(), 4u);
}

TEST_F(Dialoge, GesperrtBleibtDasKonto) {
  konten({konto("k1", "Ada"), konto("k2", "Bob")}, "k1");
  app().abschluss_laeuft = true;
  {
    // Ready with Yes, so that a question asked by mistake would really sign the account out and
    // show in the count.
    test::Antwort keine(IDYES, 2s);
    mit([](auto& a) { a.konto_abmelden("k1"); });
    EXPECT_FALSE(keine.gefragt());
  }
  EXPECT_EQ(app().konten.konten.size(), 2u);
  // The menu's switch to the second account does nothing.
  mit([](auto& a) {
    // The menu is built first, as before a real click, and thrown away. Index 1 counts from zero
    // and so means k2.
    DestroyMenu(a.menue_bauen());
    a.befehl(o::listenbefehl(o::Liste::Konto, 1));
  });
  EXPECT_EQ(app().konten.aktiv, "k1");

  mit([](auto& a) { a.befehl(o::EINSTELLUNGEN); });
  HWND f = test::formular(EINSTELLUNGEN);
  ASSERT_TRUE(f);
  // The lock covers the account controls; microphone and language stay usable.
  EXPECT_FALSE(test::aktiv(f, id::EINSTELLUNGEN_KONTO));
  EXPECT_FALSE(test::aktiv(f, id::EINSTELLUNGEN_ABMELDEN));
  EXPECT_TRUE(test::aktiv(f, id::EINSTELLUNGEN_MIKROFON));
  EXPECT_TRUE(test::aktiv(f, id::EINSTELLUNGEN_SPRACHE));
  // A choice in the list while locked: rebuilt with the active account selected.
  test::waehlen(f, id::EINSTELLUNGEN_KONTO, 1);
  ASSERT_TRUE(pumpen_bis([&] { return app().einstellungen_fenster && app().einstellungen_fenster != f; }));
  // Index 0 is k1: the choice of k2 has been undone on the screen as well.
  EXPECT_EQ(test::gewaehlt(app().einstellungen_fenster, id::EINSTELLUNGEN_KONTO), 0);
  EXPECT_EQ(app().konten.aktiv, "k1");
  EXPECT_FALSE(im_protokoll("Konto gewechselt"));
  app().abschluss_laeuft = false;
}

TEST_F(Dialoge, EinstellungenOhneKontoUndMitKonten) {
  mit([](auto& a) { a.befehl(o::EINSTELLUNGEN); });
  HWND f = test::formular(EINSTELLUNGEN);
  ASSERT_TRUE(f);
  // Without an account these controls are not created at all, rather than shown disabled as under
  // the lock.
  EXPECT_FALSE(GetDlgItem(f, id::EINSTELLUNGEN_KONTO));
  EXPECT_FALSE(GetDlgItem(f, id::EINSTELLUNGEN_ABMELDEN));
  EXPECT_EQ(test::steuertext(f, id::EINSTELLUNGEN_HINZUFUEGEN), "Anmelden …");
  EXPECT_EQ(GetWindowLongPtrW(f, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // Opened a second time it only comes to the front.
  mit([](auto& a) { a.befehl(o::EINSTELLUNGEN); });
  EXPECT_EQ(app().einstellungen_fenster, f);
  test::taste(f, VK_RETURN);
  // Enter closes the dialog. The window and the App's handle are both checked, since one could go
  // without the other.
  ASSERT_TRUE(pumpen_bis([&] { return !IsWindow(f) && app().einstellungen_fenster == nullptr; }));

  konten({konto("k1", "Ada"), konto("k2", "Bob")}, "k1");
  mit([](auto& a) { a.befehl(o::EINSTELLUNGEN); });
  f = test::formular(EINSTELLUNGEN);
  ASSERT_TRUE(f);
  EXPECT_EQ(test::eintraege(f, id::EINSTELLUNGEN_KONTO), (std::vector<std::string>{"Ada", "Bob"}));
  EXPECT_EQ(test::gewaehlt(f, id::EINSTELLUNGEN_KONTO), 0);
  EXPECT_EQ(test::steuertext(f, id::EINSTELLUNGEN_HINZUFUEGEN), "Konto hinzufügen …");
  EXPECT_EQ(test::steuertext(f, id::EINSTELLUNGEN_ABMELDEN), "Abmelden");
  // The position is noted because a change of account replaces the window, and the new one must
  // appear in the same spot.
  RECT vorher{};
  GetWindowRect(f, &vorher);
  test::waehlen(f, id::EINSTELLUNGEN_KONTO, 1);
  ASSERT_TRUE(pumpen_bis([&] { return app().konten.aktiv == "k2"; }));
  EXPECT_TRUE(im_protokoll("Konto gewechselt: k2"));
  HWND neu = app().einstellungen_fenster;
  // A different handle shows that the dialog was built anew; neu takes over from f from here on.
  ASSERT_TRUE(neu && neu != f);
  EXPECT_EQ(test::gewaehlt(neu, id::EINSTELLUNGEN_KONTO), 1);
  RECT nachher{};
  GetWindowRect(neu, &nachher);
  EXPECT_EQ(nachher.left, vorher.left);
  EXPECT_EQ(nachher.top, vorher.top);

  // Signing out the active account, which has nothing waiting: no question, the first remaining
  // account becomes active and the dialog shows it.
  test::knopf_druecken(neu, id::EINSTELLUNGEN_ABMELDEN);
  ASSERT_TRUE(pumpen_bis([&] { return app().konten.konten.size() == 1; }));
  EXPECT_EQ(app().konten.aktiv, "k1");
  // The account that went, not the one that became active.
  EXPECT_TRUE(im_protokoll("Konto abgemeldet: k2, 0 Aufnahmen"));
  // Signing out builds the dialog once more, so the handle to wait for is neither null nor neu.
  ASSERT_TRUE(pumpen_bis([&] { return app().einstellungen_fenster && app().einstellungen_fenster != neu; }));
  EXPECT_EQ(test::eintraege(app().einstellungen_fenster, id::EINSTELLUNGEN_KONTO), (std::vector<std::string>{"Ada"}));

  // "Konto hinzufügen …" opens the sign-in window.
  test::knopf_druecken(app().einstellungen_fenster, id::EINSTELLUNGEN_HINZUFUEGEN);
  EXPECT_TRUE(test::formular(L"Tandorel: Anmelden"));
  EXPECT_TRUE(app().anmelde_fenster);
}

TEST_F(Dialoge, EinstellungenWirkenSofort) {
  mit([](auto& a) { a.befehl(o::EINSTELLUNGEN); });
  HWND f = test::formular(EINSTELLUNGEN);
  ASSERT_TRUE(f);

  // The starting value is read, not assumed, so the test holds whichever way the default is set.
  const bool leiste = app().einstellungen.leiste;
  EXPECT_EQ(test::angehakt(f, id::EINSTELLUNGEN_LEISTE), leiste);
  test::klicken(f, id::EINSTELLUNGEN_LEISTE);
  EXPECT_TRUE(pumpen_bis([&] { return app().einstellungen.leiste != leiste; }));
  EXPECT_EQ(kern::einstellungen::Einstellungen::laden(daten.pfad()).leiste, !leiste);

  const bool fragen = app().einstellungen.termin_fragen;
  test::klicken(f, id::EINSTELLUNGEN_TERMIN);
  EXPECT_TRUE(pumpen_bis([&] { return app().einstellungen.termin_fragen != fragen; }));

  // The microphone choice reaches the setting the capture reads.
  const auto mikrofone = test::eintraege(f, id::EINSTELLUNGEN_MIKROFON);
  // Guards the two lookups below. Of both entries the beginning alone is compared, which leaves
  // open whatever text follows it.
  ASSERT_GE(mikrofone.size(), 2u);
  EXPECT_TRUE(mikrofone[0].starts_with("Kommunikationsgerät (wie Teams)")) << mikrofone[0];
  EXPECT_TRUE(mikrofone[1].starts_with("Standardgerät")) << mikrofone[1];
  test::waehlen(f, id::EINSTELLUNGEN_MIKROFON, 1);
  EXPECT_TRUE(pumpen_bis([&] { return app().einstellungen.mikrofon == "standard"; }));
  EXPECT_EQ(win::mikrofon::wahl(), "standard");
  EXPECT_TRUE(im_protokoll("Mikrofon gewählt: standard"));

  // Autostart writes and removes the per-user Run value.
  struct Aufraeumen {
    // Removes the Run value when the test function is left, also when an ASSERT returns early.
    ~Aufraeumen() { RegDeleteKeyValueW(HKEY_CURRENT_USER, win::autostart::RUN, win::autostart::WERTNAME); }
  } aufraeumen;
  const bool an = win::autostart::benutzer_an();
  test::klicken(f, id::EINSTELLUNGEN_AUTOSTART);
  EXPECT_TRUE(pumpen_bis([&] { return win::autostart::benutzer_an() != an; }));
  EXPECT_EQ(test::angehakt(f, id::EINSTELLUNGEN_AUTOSTART), !an);
  test::klicken(f, id::EINSTELLUNGEN_AUTOSTART);
  EXPECT_TRUE(pumpen_bis([&] { return win::autostart::benutzer_an() == an; }));

  // With TANDOREL_SPRACHE=de the stored choice changes, the language in effect does not.
  EXPECT_EQ(test::gewaehlt(f, id::EINSTELLUNGEN_SPRACHE), 0);
  // Index 2 stands for en. The log line below then names both sides: De in effect, en as the
  // setting.
  test::waehlen(f, id::EINSTELLUNGEN_SPRACHE, 2);
  ASSERT_TRUE(pumpen_bis([&] { return app().einstellungen.sprache == "en"; }));
  EXPECT_TRUE(im_protokoll("Sprache der Oberfläche: De (Einstellung en)"));
  HWND neu = test::formular(EINSTELLUNGEN);
  ASSERT_TRUE(neu);
  EXPECT_EQ(test::gewaehlt(neu, id::EINSTELLUNGEN_SPRACHE), 2);
  EXPECT_EQ(kern::texte::aktuelle_sprache(), kern::texte::Sprache::De);
}

// Without the language override the dialog comes back in the language chosen.
class DialogeOhneSprachvorgabe : public Dialoge {
 protected:
  // German by the setting, whatever Windows says.
  void vorbereiten() override { std::ofstream(datei("einstellungen.json")) << R"({"sprache": "de"})"; }
  void TearDown() override {
    Dialoge::TearDown();
    // SPRACHE is global to the process, and this test has switched it to English; without the
    // reset, later tests in the process would start from that.
    kern::texte::SPRACHE = kern::texte::Sprache::De;
  }
  // Being a member, it takes the variable away when the fixture is constructed, ahead of SetUp and
  // the start of the shell, and lives until after TearDown.
  test::Umgebung ohne_vorgabe{L"TANDOREL_SPRACHE", std::nullopt};
};

TEST_F(DialogeOhneSprachvorgabe, SpracheBautDenDialogNeu) {
  mit([](auto& a) { a.befehl(o::EINSTELLUNGEN); });
  HWND f = test::formular(EINSTELLUNGEN);
  ASSERT_TRUE(f);
  RECT vorher{};
  GetWindowRect(f, &vorher);
  test::waehlen(f, id::EINSTELLUNGEN_SPRACHE, 2);
  // The dialog's title is translated as well, so the new window is searched for under its English
  // name.
  HWND englisch = test::formular(L"Tandorel: Settings");
  ASSERT_TRUE(englisch);
  EXPECT_EQ(kern::texte::aktuelle_sprache(), kern::texte::Sprache::En);
  EXPECT_EQ(test::steuertext(englisch, id::EINSTELLUNGEN_SCHLIESSEN), "Close");
  EXPECT_EQ(app().tipp, L"Tandorel: Not signed in");
  RECT nachher{};
  GetWindowRect(englisch, &nachher);
  EXPECT_EQ(nachher.left, vorher.left);
  EXPECT_EQ(nachher.top, vorher.top);
  // The same choice again changes nothing.
  test::waehlen(englisch, id::EINSTELLUNGEN_SPRACHE, 2);
  // Nothing is expected to happen, so there is no condition to wait for; the 300 ms give an
  // unwanted rebuild the time to show up.
  test::pumpen_fuer(300ms);
  EXPECT_EQ(app().einstellungen_fenster, englisch);
}

// With sound: recordings started from the dialog, and notes.
class DialogeMitTon : public Dialoge {
 protected:
  void SetUp() override {
    if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
    Dialoge::SetUp();
  }

  // The consent dialog for this meeting, its box ticked; null when it did not open.
  HWND termin_bestaetigt(const std::string& termin_id, std::string titel) {
    kern::schnittstelle::Termin termin;
    termin.id = termin_id;
    termin.titel = std::move(titel);
    mit([&](win::app::App& a) {
      // The meeting goes into the App's list first, because the dialog is given its id alone and
      // takes the title from there.
      a.termine = {termin};
      a.einwilligung_zeigen(termin_id, std::nullopt);
    });
    HWND f = test::formular(EINWILLIGUNG);
    if (!f) return nullptr;
    test::klicken(f, id::EINWILLIGUNG_HAKEN);
    // Ticking works through messages, so the dialog is handed out once the start button is
    // enabled.
    return pumpen_bis([&] { return test::aktiv(f, id::EINWILLIGUNG_START); }) ? f : nullptr;
  }
};

// Where the notes go: a fixed point of the recording's running time.
double notiz_uhr_versatz = 0;
// The offset lies outside the function, so a test can move the clock between two notes without
// installing another function.
double verschobene_uhr() { return win::uhr::jetzt() + notiz_uhr_versatz; }

TEST_F(DialogeMitTon, LeererTitelUndNotizen) {
  mit([](auto& a) { a.befehl(o::EINWILLIGUNG); });
  HWND f = test::formular(EINWILLIGUNG);
  ASSERT_TRUE(f);
  // Blanks count as no title, so the recording gets a default one made of a word, the date and the
  // time.
  test::eintippen(f, id::EINWILLIGUNG_TITEL, "   ");
  test::klicken(f, id::EINWILLIGUNG_HAKEN);
  ASSERT_TRUE(pumpen_bis([&] { return test::aktiv(f, id::EINWILLIGUNG_START); }));
  test::knopf_druecken(f, id::EINWILLIGUNG_START);
  ASSERT_TRUE(pumpen_bis([&] { return app().aufnahme_laeuft(); }));
  EXPECT_TRUE(pumpen_bis([&] { return !IsWindow(f); }));
  const auto alle = app().ablage->alle();
  ASSERT_EQ(alle.size(), 1u);
  EXPECT_TRUE(alle[0].titel.starts_with("Aufnahme ")) << alle[0].titel;
  // Compared by length, since the time differs from run to run: 9 characters for the word and its
  // blank, 10 for the date, 1 blank and 5 for the time make 25.
  EXPECT_EQ(alle[0].titel.size(), std::string("Aufnahme 07.03.2026 09:05").size()) << alle[0].titel;
  const std::string aufnahme_id = alle[0].id;

  mit([](auto& a) { a.befehl(o::NOTIZ); });
  HWND n = test::formular(NOTIZ);
  ASSERT_TRUE(n);
  test::eintippen(n, id::NOTIZ_FELD, "   ");
  test::taste(n, VK_RETURN);
  EXPECT_TRUE(zeigt(n, id::NOTIZ_STATUS, "Die Notiz ist leer. Bitte einen Stichpunkt eingeben."));
  // Blanks are refused but left in the field, unlike a saved note, which empties it.
  EXPECT_EQ(test::steuertext(n, id::NOTIZ_FELD), "   ");

  app().notiz_uhr = verschobene_uhr;
  // Shifts the clock so that the next note falls at the given running time. With 2.4 seconds
  // recorded and 65.4 wanted, the offset becomes 63, and the shifted clock gives 65.4.
  const auto setze = [&](double sekunden) {
    const double jetzt = win::uhr::jetzt();
    notiz_uhr_versatz = sekunden - win::app::laufend().rekorder->sitzung()->aktiv_sekunden(jetzt);
  };
  struct Fall {
    double sekunden;
    std::string text;
    std::string meldung;
  } faelle[] = {
      {65.4, "Erster Punkt", "Gespeichert bei 01:05 (1 in dieser Aufnahme)"},
      {3'605.4, "Zweiter Punkt", "Gespeichert bei 1:00:05 (2 in dieser Aufnahme)"},
  };
  // 65.4 seconds shows as 01:05 and 3605.4 as 1:00:05, where the hour appears. The .4 leaves 0.6
  // seconds for typing and Enter before the next full second.
  for (const auto& fall : faelle) {
    setze(fall.sekunden);
    test::eintippen(n, id::NOTIZ_FELD, fall.text);
    test::taste(n, VK_RETURN);
    EXPECT_TRUE(zeigt(n, id::NOTIZ_STATUS, fall.meldung)) << test::steuertext(n, id::NOTIZ_STATUS);
    EXPECT_EQ(test::steuertext(n, id::NOTIZ_FELD), "");
  }
  auto a = app().ablage->hole(aufnahme_id);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->notizen.size(), 2u);
  EXPECT_EQ(a->notizen[0].text, "Erster Punkt");
  // Integer division drops the milliseconds, so values from 65,000 to 65,999 pass.
  EXPECT_EQ(a->notizen[0].bei_ms / 1'000, 65u);
  EXPECT_EQ(a->notizen[1].bei_ms / 1'000, 3'605u);

  // The record holds the most notes the service takes: refused, the text stays.
  app().ablage->aendern(aufnahme_id, [](kern::ablage::Aufnahme& x) {
    // Fills up from the two real notes to the limit, which spares typing them.
    while (x.notizen.size() < kern::spur::NOTIZEN_HOECHSTENS)
      x.notizen.push_back({kern::ablage::neue_id(), 1'000, "Füller"});
  });
  test::eintippen(n, id::NOTIZ_FELD, "Einer zu viel");
  test::taste(n, VK_RETURN);
  EXPECT_TRUE(zeigt(n, id::NOTIZ_STATUS, "Diese Aufnahme hat schon 500 Notizen. Mehr nimmt der Server nicht an."));
  EXPECT_EQ(test::steuertext(n, id::NOTIZ_FELD), "Einer zu viel");

  // The end of the recording closes the note window.
  mit([](auto& a) { a.befehl(o::BEENDEN); });
  EXPECT_TRUE(pumpen_bis([&] { return !IsWindow(n) && app().notiz_fenster == nullptr; }));
  ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }, 60s));
}

// A start that fails keeps the meeting: started again from the same dialog, the recording has it.
TEST_F(DialogeMitTon, FehlstartBehaeltDenTermin) {
  mit([](win::app::App& a) {
    // A thread starter that fails on purpose; its error text has to come through to the status
    // line.
    a.faeden_starter = [](std::wstring, std::function<void()>) -> std::expected<win::Kerngriff, std::string> {
      return std::unexpected(std::string("kein Faden"));
    };
  });
  HWND f = termin_bestaetigt("t8", "Abstimmung");
  ASSERT_TRUE(f);
  test::knopf_druecken(f, id::EINWILLIGUNG_START);
  EXPECT_TRUE(zeigt(f, id::EINWILLIGUNG_STATUS, "Aufnahme ließ sich nicht starten: kein Faden"));
  EXPECT_FALSE(app().aufnahme_laeuft());

  mit([](win::app::App& a) { a.faeden_starter = win::rekorder::standard_starter(); });
  test::knopf_druecken(f, id::EINWILLIGUNG_START);
  ASSERT_TRUE(pumpen_bis([&] { return app().aufnahme_laeuft(); }));
  const auto& r = win::app::laufend().rekorder;
  ASSERT_TRUE(r);
  EXPECT_EQ(app().ablage->hole(r->sitzung()->aufnahme_id())->termin, "t8");
  mit([](auto& a) { a.befehl(o::BEENDEN); });
  ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }, 60s));
}

TEST_F(DialogeMitTon, AufnahmeAusDemTermin) {
  HWND f = termin_bestaetigt("t7", "Kundentermin");
  ASSERT_TRUE(f);
  // Enter starts here because the box is ticked; without the tick the same key gave a request to
  // confirm first.
  test::taste(f, VK_RETURN);
  ASSERT_TRUE(pumpen_bis([&] { return app().aufnahme_laeuft(); }));
  const auto alle = app().ablage->alle();
  ASSERT_EQ(alle.size(), 1u);
  EXPECT_EQ(alle[0].titel, "Kundentermin");
  EXPECT_EQ(alle[0].termin, "t7");
  // A second start while this one runs fails in the status line, the dialog stays.
  mit([](auto& a) { a.einwilligung_zeigen(std::nullopt, std::nullopt); });
  HWND zweit = test::formular(EINWILLIGUNG);
  ASSERT_TRUE(zweit);
  test::klicken(zweit, id::EINWILLIGUNG_HAKEN);
  ASSERT_TRUE(pumpen_bis([&] { return test::aktiv(zweit, id::EINWILLIGUNG_START); }));
  test::knopf_druecken(zweit, id::EINWILLIGUNG_START);
  // The dialog puts its own opening words before the reason, which is the same sentence that a
  // direct start returns.
  EXPECT_TRUE(zeigt(zweit, id::EINWILLIGUNG_STATUS, "Aufnahme ließ sich nicht starten: Es läuft schon eine Aufnahme"));
  // The tick stays, so a later attempt does not need it again.
  EXPECT_TRUE(test::angehakt(zweit, id::EINWILLIGUNG_HAKEN));
  mit([](auto& a) { a.befehl(o::BEENDEN); });
  // Waits out the stop, so that the test does not end while the recording is still being written.
  ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }, 60s));
}

}  // namespace
