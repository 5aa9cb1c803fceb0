// The shell signed in at the development service: a meeting's start offered through a balloon,
// and continuing a processed recording (the same record records on at the service's chunk
// numbers, refusals reach the dialog, a reply nobody waits for any more sends the old state again).

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "kern/ablage/kennung.hpp"
#include "kern/zeit.hpp"
#include "tests/win/app/fernbedienung.hpp"
#include "tests/win/app/formular.hpp"
#include "tests/win/app/schale.hpp"
#include "tests/win/dienst.hpp"
#include "tests/win/tonserver.hpp"
#include "win/fenster/fenster.hpp"

namespace {

using namespace std::chrono_literals;
using test::im_protokoll;
using test::pumpen_bis;
using test::pumpen_fuer;
namespace id = win::fenster::id;

class ImDienst : public test::Schale, protected test::Dienstzugang {
 protected:
  void SetUp() override {
    if (auto grund = verbinden()) GTEST_SKIP() << *grund;
    test::Schale::SetUp();
  }
  void vorbereiten() override { konto = konto_einrichten(daten.pfad()); }

  void TearDown() override {
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    test::Schale::TearDown();
  }

  // A recording the service knows in the given state, and its record here, finished and reported.
  kern::ablage::Aufnahme bei_dienst(std::string_view status) {
    const auto zugang = kern::schnittstelle::Schnittstelle::neu(basis, token(), test::transport());
    const auto antwort = zugang.json_anfrage(
        "POST", "api/v1/aufnahmen",
        {{"title", "Planung"}, {"source", "windows"}, {"startedAt", kern::zeit::zeitstempel(kern::zeit::jetzt_ms())},
         {"participants", kern::json::Wert::array()}, {"consentConfirmed", true}, {"tracks", {"system", "mic"}}},
        kern::schnittstelle::Token::mit);
    EXPECT_TRUE(antwort && antwort->status < 300);
    const std::string server_id = antwort ? kern::json::lies(test::als_text(antwort->koerper)).value("id", "") : "";
    EXPECT_FALSE(server_id.empty());
    steuern("POST", "aufnahmen/" + server_id, {{"status", status}});

    kern::ablage::Aufnahme a;
    a.id = kern::ablage::neue_id();
    a.titel = "Planung";
    a.beginn_ms = kern::zeit::jetzt_ms() - 600'000;
    a.beginn = kern::zeit::zeitstempel(a.beginn_ms);
    a.spuren = {"system", "mic"};
    a.konto = konto.id;
    a.server_id = server_id;
    a.lokal_fertig = true;
    a.fertig_gemeldet = true;
    a.dauer_ms = 60'000;
    a.server_status = std::string(status);
    EXPECT_TRUE(app().ablage->hinzufuegen(a));
    return a;
  }

  std::optional<std::string> token() {
    return win::anmeldedaten::Anmeldespeicher().lies(kern::anmeldung::konto_name(konto.id));
  }

  // Stands in for the consent dialog of a continuation: the two controls the request and its
  // reply use.
  void dialog_oeffnen(const std::string& aufnahme_id) {
    dialog = CreateWindowExW(0, L"STATIC", L"Einwilligung", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 20, dialog,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id::EINWILLIGUNG_STATUS)), nullptr, nullptr);
    CreateWindowExW(0, L"BUTTON", L"Start", WS_CHILD, 0, 20, 100, 20, dialog,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id::EINWILLIGUNG_START)), nullptr, nullptr);
    mit([&](win::app::App& a) {
      a.einwilligung_fenster = dialog;
      a.fortsetzen_id = aufnahme_id;
      a.fortsetzen_anfragen(dialog, aufnahme_id);
    });
  }
  bool start_aktiv() { return IsWindowEnabled(GetDlgItem(dialog, id::EINWILLIGUNG_START)) != FALSE; }

  std::string fortsetzen_pfad(const kern::ablage::Aufnahme& a) const {
    return "/api/v1/aufnahmen/" + *a.server_id + "/fortsetzen";
  }
  long anfragen_an(const std::string& pfad) {
    long n = 0;
    const auto empfangen = steuern("GET", "empfangen");
    for (const auto& e : empfangen["anfragen"]) n += e.value("pfad", "") == pfad;
    return n;
  }

  kern::konten::Konto konto;
  HWND dialog = nullptr;
};

TEST_F(ImDienst, TerminbeginnFuehrtUeberDenHinweisZurEinwilligung) {
  const std::uint64_t jetzt = kern::zeit::jetzt_ms();
  kern::json::Wert termin = {{"id", "t-7"},
                             {"title", "Jour fixe"},
                             {"start", kern::zeit::zeitstempel(jetzt - 60'000)},
                             {"end", kern::zeit::zeitstempel(jetzt + 3'600'000)},
                             {"joinUrl", "https://meet.example/7"}};
  steuern("POST", "termine", {{"termine", kern::json::Wert::array({termin})}});
  mit([](win::app::App& a) {
    a.einstellungen.termin_fragen = true;
    a.termine_holen(true);
  });
  ASSERT_TRUE(pumpen_bis([&] { return !app().termine.empty(); }));
  mit([](win::app::App& a) { a.takt(); });
  EXPECT_EQ(app().hinweis_termin, "t-7");
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Termin beginnt: Jour fixe"));

  // A click on the balloon.
  SendMessageW(win::app::HAUPT.load(), win::app::MELDUNG_SYMBOL, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, win::app::SYMBOL_ID));
  HWND f = test::formular(L"Tandorel: Aufnahme starten");
  ASSERT_TRUE(f);
  EXPECT_EQ(test::steuertext(f, id::EINWILLIGUNG_TITEL), "Jour fixe");
  EXPECT_EQ(app().einwilligung_termin, "t-7");
  mit([&](win::app::App& a) { a.form_zu(f); });

  // Once per meeting and run.
  mit([](win::app::App& a) { a.takt(); });
  EXPECT_FALSE(app().hinweis_termin);
}

TEST_F(ImDienst, AntwortOhneOffenenDialogMeldetDenAltenStand) {
  const auto a = bei_dienst("ready");
  // The dialog was closed before the reply came.
  mit([&](win::app::App& app) { app.fortsetzen_anfragen(nullptr, a.id); });
  const std::string zeile = fmt::format(
      "Weiter aufnehmen {}: Aufnahme ließ sich nicht starten: Das Fenster wurde vorher geschlossen", a.id);
  ASSERT_TRUE(pumpen_bis([&] { return im_protokoll(daten.pfad(), zeile); }));
  EXPECT_TRUE(im_protokoll(daten.pfad(), fmt::format("Fortsetzung von {} verworfen, alter Stand wird wieder gemeldet", a.id)));
  EXPECT_FALSE(app().aufnahme_laeuft());
  // The queue reports the service's own state again.
  ASSERT_TRUE(pumpen_bis([&] {
    const auto jetzt = app().ablage->hole(a.id);
    return jetzt && jetzt->lokal_fertig && jetzt->fertig_gemeldet;
  }, 60s));
  const auto jetzt = app().ablage->hole(a.id);
  EXPECT_EQ(jetzt->dauer_ms, 0u);
  EXPECT_TRUE(jetzt->luecken.empty());
}

TEST_F(ImDienst, AblehnungenErscheinenImDialog) {
  struct Fall {
    std::string status;
    bool geloescht;
    std::string text;
    bool bleibt;
  };
  const std::vector<Fall> faelle = {
      {"transcribing", false,
       "Diese Aufnahme lässt sich nicht fortsetzen (nur fertige oder fehlgeschlagene eigene Aufnahmen).", true},
      {"ready", true, "Diese Aufnahme wurde im Portal gelöscht.", false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.text);
    const auto a = bei_dienst(f.status);
    if (f.geloescht) steuern("POST", "aufnahmen/" + *a.server_id, {{"geloescht", true}});
    dialog_oeffnen(a.id);
    EXPECT_EQ(test::steuertext(dialog, id::EINWILLIGUNG_STATUS), "Aufnahme wird beim Server wieder geöffnet …");
    EXPECT_FALSE(start_aktiv());
    ASSERT_TRUE(pumpen_bis([&] { return start_aktiv(); }));
    EXPECT_EQ(test::steuertext(dialog, id::EINWILLIGUNG_STATUS), f.text);
    EXPECT_EQ(app().ablage->hole(a.id).has_value(), f.bleibt);
    EXPECT_FALSE(app().aufnahme_laeuft());
    mit([&](win::app::App& app) { app.form_zu(dialog); });
    dialog = nullptr;
  }
}

// Only the answer to the request of the dialog the user confirmed starts recording: Enter on the
// disabled start button sends nothing more, and the late answer of a request whose dialog was
// cancelled reports the old state, though the dialog is open again (unticked) by then.
TEST_F(ImDienst, SpaeteAntwortStartetNurAusDemBestaetigtenDialog) {
  const auto a = bei_dienst("ready");
  steuern("POST", "fehler", {{"pfad", fortsetzen_pfad(a)}, {"art", "langsam"}, {"sekunden", 2}});
  mit([&](win::app::App& app) { app.einwilligung_zeigen(std::nullopt, a.id); });
  HWND f = test::formular(L"Tandorel: Aufnahme starten");
  ASSERT_TRUE(f);
  test::klicken(f, id::EINWILLIGUNG_HAKEN);
  ASSERT_TRUE(pumpen_bis([&] { return test::aktiv(f, id::EINWILLIGUNG_START); }));
  test::klicken(f, id::EINWILLIGUNG_START);
  ASSERT_TRUE(pumpen_bis([&] { return !test::aktiv(f, id::EINWILLIGUNG_START); }));
  test::taste(f, VK_RETURN);
  pumpen_fuer(300ms);
  test::taste(f, VK_ESCAPE);
  ASSERT_TRUE(pumpen_bis([&] { return !IsWindow(f); }));
  mit([&](win::app::App& app) { app.einwilligung_zeigen(std::nullopt, a.id); });
  dialog = test::formular(L"Tandorel: Aufnahme starten");
  ASSERT_TRUE(dialog);

  ASSERT_TRUE(pumpen_bis([&] {
    return im_protokoll(daten.pfad(), fmt::format("Fortsetzung von {} verworfen, alter Stand wird wieder gemeldet", a.id));
  }, 15s));
  EXPECT_FALSE(app().aufnahme_laeuft());
  EXPECT_EQ(anfragen_an(fortsetzen_pfad(a)), 1);
  EXPECT_TRUE(im_protokoll(daten.pfad(), fmt::format(
      "Weiter aufnehmen {}: Aufnahme ließ sich nicht starten: Das Fenster wurde vorher geschlossen", a.id)));
  // The new dialog is not the one that asked: it shows nothing of the old answer.
  EXPECT_EQ(test::steuertext(dialog, id::EINWILLIGUNG_STATUS), "");
  EXPECT_FALSE(test::aktiv(dialog, id::EINWILLIGUNG_START));
  // The service returns to its result.
  ASSERT_TRUE(pumpen_bis([&] {
    const auto jetzt = app().ablage->hole(a.id);
    return jetzt && jetzt->fertig_gemeldet;
  }, 60s));
}

// The service carried the reopen out, but its answer was lost: the old state is reported again,
// so the service does not wait for ever for a recording that never comes.
TEST_F(ImDienst, VerloreneAntwortMeldetDenAltenStand) {
  const auto a = bei_dienst("ready");
  steuern("POST", "fehler", {{"pfad", fortsetzen_pfad(a)}, {"art", "verlieren"}});
  dialog_oeffnen(a.id);
  ASSERT_TRUE(pumpen_bis([&] { return start_aktiv(); }));
  EXPECT_TRUE(test::steuertext(dialog, id::EINWILLIGUNG_STATUS).starts_with("Aufnahme ließ sich nicht starten: Netz: "))
      << test::steuertext(dialog, id::EINWILLIGUNG_STATUS);
  EXPECT_FALSE(app().aufnahme_laeuft());
  ASSERT_TRUE(pumpen_bis([&] {
    const auto jetzt = app().ablage->hole(a.id);
    return jetzt && jetzt->fertig_gemeldet;
  }, 60s));
  const auto beim_dienst = steuern("GET", "zustand")["aufnahmen"][*a.server_id];
  EXPECT_NE(beim_dienst.value("status", ""), "uploading");
  EXPECT_EQ(beim_dienst["meldungen"].size(), 1u);
}

TEST_F(ImDienst, OhneServerIdWirdNichtsGesendet) {
  auto a = bei_dienst("ready");
  app().ablage->aendern(a.id, [](kern::ablage::Aufnahme& x) { x.server_id.reset(); });
  dialog_oeffnen(a.id);
  EXPECT_TRUE(start_aktiv());
  EXPECT_EQ(test::steuertext(dialog, id::EINWILLIGUNG_STATUS), "");
}

class ImDienstMitTon : public ImDienst {
 protected:
  void SetUp() override {
    if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
    ImDienst::SetUp();
  }
};

TEST_F(ImDienstMitTon, DieselbeAufnahmeNimmtBeiDenNaechstenStueckenAuf) {
  mit([](win::app::App& a) { ASSERT_TRUE(a.aufnahme_starten("Planung")); });
  pumpen_fuer(1500ms);
  mit([](win::app::App& a) { a.aufnahme_beenden(); });
  std::string aufnahme_id;
  ASSERT_TRUE(pumpen_bis([&] {
    const auto alle = app().ablage->alle();
    if (alle.size() != 1 || !alle.front().fertig_gemeldet) return false;
    aufnahme_id = alle.front().id;
    return true;
  }, 90s));
  const auto vorher = *app().ablage->hole(aufnahme_id);
  steuern("POST", "aufnahmen/" + *vorher.server_id, {{"status", "ready"}});

  // The consent dialog of the continuation, ticked and started.
  mit([&](win::app::App& a) { a.einwilligung_zeigen(std::nullopt, aufnahme_id); });
  dialog = test::formular(L"Tandorel: Aufnahme starten");
  ASSERT_TRUE(dialog);
  test::klicken(dialog, id::EINWILLIGUNG_HAKEN);
  ASSERT_TRUE(pumpen_bis([&] { return start_aktiv(); }));
  test::klicken(dialog, id::EINWILLIGUNG_START);
  ASSERT_TRUE(pumpen_bis([&] { return app().aufnahme_laeuft(); }));
  // The dialog has done its work.
  EXPECT_FALSE(IsWindow(dialog));
  dialog = nullptr;
  EXPECT_FALSE(app().einwilligung_fenster);
  const auto weiter = *app().ablage->hole(aufnahme_id);
  EXPECT_EQ(weiter.stueck_offset, vorher.stuecke);
  EXPECT_FALSE(weiter.lokal_fertig);
  ASSERT_EQ(weiter.luecken.size(), 2u);
  EXPECT_EQ(weiter.luecken[0].grund, "Pause");
  EXPECT_TRUE(im_protokoll(daten.pfad(), fmt::format("Aufnahme {} wird fortgesetzt: ab ", aufnahme_id)));

  // A second answer for the same recording, late (a request nobody waits for any more): the
  // recording that runs again is not touched.
  kern::schnittstelle::Fortsetzung alt;
  alt.dauer_ms = 5;
  win::app::senden(win::app::nachricht::Fortsetzung{0, aufnahme_id, alt, kern::zeit::jetzt_ms()});
  ASSERT_TRUE(pumpen_bis([&] {
    return im_protokoll(daten.pfad(), fmt::format("Weiter aufnehmen {}: Antwort übergangen, die Aufnahme läuft schon wieder", aufnahme_id));
  }));
  const auto danach = *app().ablage->hole(aufnahme_id);
  EXPECT_FALSE(danach.lokal_fertig);
  EXPECT_EQ(danach.luecken.size(), 2u);
  EXPECT_FALSE(danach.dauer_ms);
  EXPECT_TRUE(app().aufnahme_laeuft());

  pumpen_fuer(1500ms);
  mit([](win::app::App& a) { a.aufnahme_beenden(); });
  ASSERT_TRUE(pumpen_bis([&] {
    const auto jetzt = app().ablage->hole(aufnahme_id);
    return jetzt && jetzt->lokal_fertig && jetzt->fertig_gemeldet;
  }, 90s));
  const auto nachher = *app().ablage->hole(aufnahme_id);
  for (const char* spur : {"system", "mic"}) {
    SCOPED_TRACE(spur);
    const std::uint32_t erstes = vorher.stuecke.at(spur);
    EXPECT_GT(nachher.stuecke.at(spur), erstes);
    // The first new chunk went to the service under the number after the old ones.
    const auto antwort = senden("GET", fmt::format("/_steuerung/aufnahmen/{}/stuecke/{}/{}", *vorher.server_id, spur, erstes));
    ASSERT_TRUE(antwort);
    EXPECT_EQ(antwort->status, 200);
  }
  EXPECT_EQ(app().ablage->alle().size(), 1u);
}

}  // namespace
