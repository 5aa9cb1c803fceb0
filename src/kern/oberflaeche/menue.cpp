/*
 * Turns a snapshot of the shell's state into a tree of menu entries, plus the lists their command
 * numbers point into. menue_bauen runs the block builders in display order; those with numbered
 * entries fill the Menue's lists in matching order, so listeneintrag can turn a chosen number back
 * into a list and an index. Texts go in as they come, and one pass over the finished tree makes
 * them fit to show.
 */
#include "kern/oberflaeche/menue.hpp"

#include <algorithm>
#include <span>

#include "kern/texte.hpp"
#include "kern/utf8.hpp"

namespace kern::oberflaeche {

using texte::T;
using texte::V;
using E = Eintrag;

namespace {

E befehl(std::string text, std::uint16_t nr) { return {.text = std::move(text), .befehl = nr}; }
E befehl(T::Id text, std::uint16_t nr) { return befehl(std::string(texte::t(text)), nr); }
E grau(std::string text, std::uint16_t nr = 0) { return {.text = std::move(text), .befehl = nr, .grau = true}; }
E grau(T::Id text) { return grau(std::string(texte::t(text))); }
E trenner() { return {.art = E::Art::Trenner}; }
E unter(std::string text, std::vector<E> eintraege) {
  return {.art = E::Art::Untermenue, .text = std::move(text), .unter = std::move(eintraege)};
}
E mit_haken(E e, bool haken) {
  e.haken = haken;
  return e;
}
E grau_wenn(E e, bool grau) {
  e.grau = grau;
  return e;
}

std::string anfang(std::string_view text, std::size_t zeichen) { return std::string(utf8::anfang(text, zeichen)); }

bool nur_leer(std::string_view text) { return utf8::trimmen(text).empty(); }

void aufnahmeblock(const Menuelage& lage, std::vector<E>& m) {
  switch (lage.aufnahme) {
    case Aufnahmelage::Keine:
      m.push_back(befehl(T::AufnahmeStartenPunkte, EINWILLIGUNG));
      return;
    case Aufnahmelage::Abschluss:
      m.push_back(grau(T::AufnahmeWirdAbgeschlossenPunkte));
      return;
    case Aufnahmelage::Laeuft:
    case Aufnahmelage::Pausiert:
      // Both labels carry the same number, so PAUSE alone does not say which way to switch.
      m.push_back(befehl(lage.aufnahme == Aufnahmelage::Pausiert ? T::Fortsetzen : T::Pause, PAUSE));
      m.push_back(befehl(T::AufnahmeBeenden, BEENDEN));
      m.push_back(befehl(T::NotizZuDiesemMoment, NOTIZ));
      if (lage.testumgebung) m.push_back(befehl(T::GeraetewechselNachstellen, GERAETEWECHSEL));
      return;
  }
}

void uebertragung(const Menuelage& lage, std::vector<E>& m) {
  const warteschlange::Stand& s = lage.stand;
  const bool konten_da = lage.konten && !lage.konten->konten.empty();
  if (s.ausstehend > 0 && konten_da) {
    const bool eins = s.ausstehend == 1;
    const char* endung = eins ? "" : (texte::aktuelle_sprache() == texte::Sprache::En ? "s" : "e");
    std::string zeile = texte::fuellen(V::StueckeAusstehend, s.ausstehend, endung);
    // Divided by 1,000 and rounded down, but at least 1: a count of 2,900 shows 2, while 400 or a
    // negative one shows 1.
    if (s.naechster_versuch_in)
      zeile += texte::fuellen(V::NaechsterVersuch, std::max<std::int64_t>(1, s.naechster_versuch_in->count() / 1'000));
    m.push_back(grau(std::move(zeile)));
  } else if (s.ausstehend > 0) {
    m.push_back(grau(T::UebertragungWartetAufAnmeldung));
  } else {
    m.push_back(grau(T::AlleStueckeBeimServer));
  }
  if (s.ohne_anmeldung == 1) m.push_back(grau(std::string(texte::vorlage(V::EineAufnahmeWartetAufAnmeldung))));
  if (s.ohne_anmeldung > 1) m.push_back(grau(texte::fuellen(V::AufnahmenWartenAufAnmeldung, s.ohne_anmeldung)));
  if (s.letzter_fehler) m.push_back(grau(anfang(*s.letzter_fehler, 80)));
}

// A local error hides whatever the server reports. A status that is missing or not among these
// five falls through to the last line, where only the server id decides the text.
std::string bearbeitungsstand(const ablage::Aufnahme& a) {
  if (a.fehler) return *a.fehler;
  const std::string status = a.server_status.value_or("");
  if (status == "ready") return std::string(texte::t(T::NotizFertig));
  if (status == "failed") return std::string(texte::t(T::VerarbeitungFehlgeschlagen));
  if (status == "queued") return std::string(texte::t(T::WartetAufTranskription));
  if (status == "transcribing") return std::string(texte::t(T::WirdTranskribiert));
  if (status == "summarizing") return std::string(texte::t(T::NotizEntsteht));
  return std::string(texte::t(a.server_id ? T::WirdUebertragen : T::NochNichtBeimServer));
}

// The result points into `konten`, so it is valid only while that list stays unchanged.
const konten::Konto* konto_mit(const konten::Konten* konten, std::string_view id) {
  if (!konten) return nullptr;
  for (const konten::Konto& k : konten->konten)
    if (k.id == id) return &k;
  return nullptr;
}

// Fills menue.aufnahmen first, because the lines, the second pass and the command numbers all
// index that copy, not the possibly longer list in `lage`.
E letzte_aufnahmen(const Menuelage& lage, bool gesperrt, Menue& menue) {
  const std::size_t n = std::min(lage.aufnahmen.size(), MENUE_AUFNAHMEN);
  menue.aufnahmen.assign(lage.aufnahmen.begin(), lage.aufnahmen.begin() + static_cast<std::ptrdiff_t>(n));
  const konten::Konto* aktiv = lage.konten ? lage.konten->aktives() : nullptr;
  const bool mehrere = lage.konten && lage.konten->konten.size() > 1;

  std::vector<E> u;
  if (menue.aufnahmen.empty()) u.push_back(grau(T::NochKeine));
  for (std::size_t i = 0; i < menue.aufnahmen.size(); ++i) {
    const ablage::Aufnahme& a = menue.aufnahmen[i];
    std::string text = texte::fuellen(texte::neutral::MIT_DOPPELPUNKT, anfang(a.titel, 40), bearbeitungsstand(a));
    // The account is named only when there are several and the recording is not the active one's.
    // An id without a matching account adds nothing.
    if (mehrere && a.konto && (!aktiv || *a.konto != aktiv->id))
      if (const konten::Konto* k = konto_mit(lage.konten, *a.konto))
        text += texte::fuellen(texte::neutral::KLAMMER_ANGEHAENGT, anfang(k->anzeige(), 30));
    // Without a server id the line is greyed but still uses up index i, which keeps the numbers in
    // step with menue.aufnahmen.
    u.push_back(grau_wenn(befehl(std::move(text), listenbefehl(Liste::Aufnahme, i)), !a.server_id));
  }

  // Continuing has a numbering of its own: if the recordings at 1 and 4 qualify, they become
  // entries 0 and 1, commands 400 and 401. A recording without an account equals no id and is left
  // out.
  for (const ablage::Aufnahme& a : menue.aufnahmen) {
    const std::string status = a.server_status.value_or("");
    if (a.server_id && a.fertig_gemeldet && (status == "failed" || status == "ready") && aktiv && a.konto == aktiv->id)
      menue.fortsetzen.push_back(a.id);
  }
  if (!menue.fortsetzen.empty()) u.push_back(trenner());
  for (std::size_t j = 0; j < menue.fortsetzen.size(); ++j) {
    // The search cannot miss, since the ids were taken from this same vector just above; hence no
    // check against end().
    const ablage::Aufnahme& a = *std::find_if(menue.aufnahmen.begin(), menue.aufnahmen.end(),
                                              [&](const ablage::Aufnahme& x) { return x.id == menue.fortsetzen[j]; });
    u.push_back(grau_wenn(befehl(texte::fuellen(V::WeiterAufnehmen, anfang(a.titel, 40)), listenbefehl(Liste::Fortsetzen, j)),
                          gesperrt));
  }
  return unter(std::string(texte::t(T::LetzteAufnahmen)), std::move(u));
}

E naechste_termine(const Menuelage& lage, bool gesperrt, Menue& menue) {
  std::vector<const schnittstelle::Termin*> auswahl;
  for (const schnittstelle::Termin& t : lage.termine) {
    if (auswahl.size() == MENUE_TERMINE) break;
    // A meeting under way stays listed until its end, which no longer counts: one ending at 5,000
    // is gone when jetzt_ms is 5,000.
    if (lage.jetzt_ms < t.ende_ms && !t.ganztags) auswahl.push_back(&t);
  }
  std::vector<E> u;
  // A missing status counts as connected. Meetings in the list are shown either way, below the
  // request to connect if there is one.
  const bool verbunden = !lage.kalender_status || *lage.kalender_status == "ok";
  if (verbunden && auswahl.empty()) u.push_back(grau(T::HeuteKeineWeiterenTermine));
  if (!verbunden) u.push_back(grau(T::KalenderVerbinden));
  for (std::size_t i = 0; i < auswahl.size(); ++i) {
    menue.termine.push_back(auswahl[i]->id);
    // Calling an empty std::function would throw, so without a converter the time is hour 0,
    // minute 0.
    const Uhrzeit beginn = lage.ortszeit ? lage.ortszeit(auswahl[i]->start_ms) : Uhrzeit{};
    u.push_back(grau_wenn(befehl(termin_zeile(*auswahl[i], beginn), listenbefehl(Liste::Termin, i)), gesperrt));
  }
  return unter(std::string(texte::t(T::NaechsteTermine)), std::move(u));
}

// Needs lage.konten to be set, as it is when `aktiv` was taken from it. Switching and signing out
// are two blocks over the same accounts: the one at index 2 has the commands 202 and 302, and both
// refer to menue.konten[2].
E kontenmenue(const Menuelage& lage, const konten::Konto& aktiv, bool gesperrt, Menue& menue) {
  std::vector<E> u;
  // Each list has a hundred command numbers.
  const std::span liste(lage.konten->konten.data(), std::min<std::size_t>(lage.konten->konten.size(), 100));
  // Index 99 is the last that fits: 200 + 100 would already be 300, the first sign-out.
  for (std::size_t i = 0; i < liste.size(); ++i) {
    menue.konten.push_back(liste[i].id);
    E eintrag = befehl(konto_text(liste[i], lage.stand), listenbefehl(Liste::Konto, i));
    u.push_back(grau_wenn(mit_haken(std::move(eintrag), liste[i].id == aktiv.id), gesperrt));
  }
  if (gesperrt) u.push_back(grau(T::KontoNichtWechselbar));
  u.push_back(trenner());
  u.push_back(grau_wenn(befehl(T::KontoHinzufuegen, ANMELDEN), gesperrt));
  u.push_back(trenner());
  for (std::size_t i = 0; i < liste.size(); ++i) {
    const std::string text = texte::fuellen(texte::neutral::MIT_DOPPELPUNKT, texte::t(T::Abmelden), liste[i].anzeige());
    // While a recording locks the menu, only the active account cannot be signed out; the others
    // still can.
    u.push_back(grau_wenn(befehl(text, listenbefehl(Liste::Abmelden, i)), gesperrt && liste[i].id == aktiv.id));
  }
  return unter(texte::fuellen(V::KontoName, aktiv.anzeige()), std::move(u));
}

// Titles, account names, errors, statuses and device names come from outside: a tab would split
// an entry into a column, a direction override turn its neighbours round.
void anzeigen(std::vector<E>& eintraege) {
  for (E& e : eintraege) {
    e.text = utf8::anzeigetext(e.text);
    anzeigen(e.unter);
  }
}

// Counts on mikrofon_wahlen to put the two fixed choices first, which is why 0 and 1 are read
// without a size check. Later choices are numbered from i - 2, so the one at 2 gets command 500.
E mikrofonmenue(const Menuelage& lage, Menue& menue) {
  const Mikrofonlage& mik = lage.mikrofon;
  const std::vector<Wahl> wahlen = mikrofon_wahlen(mik);
  std::vector<E> u;
  u.push_back(mit_haken(befehl(wahlen[0].text, MIKROFON_KOMMUNIKATION), mik.wahl == wahlen[0].wert));
  u.push_back(mit_haken(befehl(wahlen[1].text, MIKROFON_STANDARD), mik.wahl == wahlen[1].wert));
  for (const auto& g : mik.geraete) menue.mikrofone.push_back(g.id);
  if (wahlen.size() > 2) u.push_back(trenner());
  for (std::size_t i = 2; i < wahlen.size(); ++i)
    u.push_back(
        mit_haken(befehl(wahlen[i].text, listenbefehl(Liste::Mikrofon, i - 2)), mik.wahl == wahlen[i].wert));
  return unter(std::string(texte::t(T::Mikrofon)), std::move(u));
}

}  // namespace

// The inverse of listenbefehl: 403 gives list 4, Fortsetzen, and index 3. The bound 700 follows
// from Termin = 6 being the last list. The index may be up to 99 whatever the menu holds, so
// compare it with the list's size before use.
std::optional<Listeneintrag> listeneintrag(std::uint32_t befehl) {
  if (befehl < 100 || befehl >= 700) return std::nullopt;
  return Listeneintrag{static_cast<Liste>(befehl / 100), befehl % 100};
}

// Only the exact value "nein" adds the note in brackets. A title of nothing but blanks counts as
// missing.
std::string termin_zeile(const schnittstelle::Termin& termin, Uhrzeit beginn) {
  const std::string titel = nur_leer(termin.titel) ? std::string(texte::t(T::TerminOhneTitel)) : anfang(termin.titel, 50);
  if (termin.aufnahme == "nein")
    return texte::fuellen(texte::neutral::UHRZEIT_TEXT_KLAMMER, beginn.stunde, beginn.minute, titel,
                          texte::t(termin.widerspruch ? T::WiderspruchNichtAufnehmen : T::NichtAufnehmen));
  return texte::fuellen(texte::neutral::UHRZEIT_TEXT, beginn.stunde, beginn.minute, titel);
}

Menue menue_bauen(const Menuelage& lage) {
  Menue menue;
  std::vector<E>& m = menue.eintraege;
  // Paused and finishing lock the menu too, not just a running recording.
  const bool gesperrt = lage.aufnahme != Aufnahmelage::Keine;
  const konten::Konto* aktiv = lage.konten ? lage.konten->aktives() : nullptr;

  E oeffnen = befehl(T::TandorelOeffnen, PORTAL);
  oeffnen.standard = true;
  m.push_back(std::move(oeffnen));
  m.push_back(trenner());
  m.push_back(grau(tipp(lage.status)));
  m.push_back(grau(T::KeinBotImMeeting));
  m.push_back(trenner());
  aufnahmeblock(lage, m);
  m.push_back(trenner());
  uebertragung(lage, m);
  m.push_back(letzte_aufnahmen(lage, gesperrt, menue));
  if (aktiv) m.push_back(naechste_termine(lage, gesperrt, menue));
  m.push_back(trenner());
  if (aktiv)
    m.push_back(kontenmenue(lage, *aktiv, gesperrt, menue));
  else
    m.push_back(befehl(T::Anmelden, ANMELDEN));
  m.push_back(mikrofonmenue(lage, menue));
  m.push_back(mit_haken(befehl(T::SchwebendeLeisteZeigen, LEISTE), lage.leiste));
  m.push_back(mit_haken(befehl(T::ZumTerminbeginnFragen, TERMIN_FRAGEN), lage.termin_fragen));
  if (lage.autostart == Autostartlage::Verwaltet)
    m.push_back(grau(T::BeimAnmeldenStartenVomAdministrator));
  else
    m.push_back(mit_haken(befehl(T::BeimAnmeldenStarten, AUTOSTART), lage.autostart == Autostartlage::An));
  m.push_back(trenner());
  m.push_back(befehl(T::Einstellungen, EINSTELLUNGEN));
  m.push_back(befehl(T::ProtokollOeffnen, PROTOKOLL));
  m.push_back(befehl(T::TandorelBeenden, APP_BEENDEN));
  // Has to stay after the last push_back: an entry added later would miss this pass.
  anzeigen(m);
  return menue;
}

}  // namespace kern::oberflaeche
