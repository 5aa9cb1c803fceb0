// UI texts in German and English, and the choice of the interface language.
//
// Every text the user sees comes from here: fixed texts through t(T::...), texts with
// placeholders through fuellen(V::..., ...). Log lines are always German and stay outside.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kern::texte {

enum class Sprache : std::uint8_t { De = 0, En = 1 };

// "De" or "En", for log lines.
std::string_view name(Sprache sprache);

// The interface language of the process. Written only by sprache_waehlen_mit (on the UI thread),
// read by any thread without a lock. Relaxed order is enough: during a change a reader may see
// the old or the new language, and both are valid.
extern std::atomic<Sprache> SPRACHE;

inline Sprache aktuelle_sprache() { return SPRACHE.load(std::memory_order_relaxed); }

// (German, English)
using Paar = std::pair<std::string_view, std::string_view>;

// Fixed texts. Each is UTF-8 and at most 255 bytes long.
struct T {
  enum Id : std::uint8_t {
    KurzerHinweis = 0,
    SagenSieEsDenAnderen = 1,
    MitschnittVerboten = 2,
    AlleWissenBescheid = 3,
    KeinBotAufDiesemPc = 4,
    KeinBotImMeeting = 5,
    AppBekommtCode = 6,
    TandorelAufnahmeStarten = 7,
    TandorelAnmelden = 8,
    SatzKopieren = 9,
    Kopiert = 10,
    TitelOptional = 11,
    Abbrechen = 12,
    AufnahmeStarten = 13,
    BeiTandorelAnmelden = 14,
    Server = 15,
    CodeAnfordern = 16,
    ImBrowserOeffnen = 17,
    CodeKopieren = 18,
    Schliessen = 19,
    Abmelden = 20,
    AufnahmeWirdAbgeschlossen = 21,
    NichtAngemeldet = 22,
    Angemeldet = 23,
    Bereit = 24,
    AufnahmeStartenPunkte = 25,
    AufnahmeWirdAbgeschlossenPunkte = 26,
    Fortsetzen = 27,
    Pause = 28,
    AufnahmeBeenden = 29,
    GeraetewechselNachstellen = 30,
    UebertragungWartetAufAnmeldung = 31,
    AlleStueckeBeimServer = 32,
    NochKeine = 33,
    LetzteAufnahmen = 34,
    KontoPunkte = 35,
    Anmelden = 36,
    ProtokollOeffnen = 37,
    TandorelBeenden = 38,
    ZuerstBestaetigen = 39,
    CodeWirdAngefordert = 40,
    AufnahmeLaeuftSchon = 41,
    TandorelNimmtAuf = 42,
    SystemtonUndMikrofonGetrennt = 43,
    AufnahmeBeendet = 44,
    TandorelLaeuftSchon = 45,
    CodeAbgelaufen = 46,
    AnmeldungAbgelehnt = 47,
    AnmeldungAbgelaufen = 48,
    AppWaehrendAufnahmeBeendet = 49,
    NotizFertig = 50,
    VerarbeitungFehlgeschlagen = 51,
    WartetAufTranskription = 52,
    WirdTranskribiert = 53,
    NotizEntsteht = 54,
    NochNichtBeimServer = 55,
    WirdUebertragen = 56,
    Aussetzer = 57,
    StandardgeraetGeaendert = 58,
    KeinMikrofonVerfuegbar = 59,
    SystemtonNichtVerfuegbar = 60,
    KontoHinzufuegen = 61,
    KontoNichtWechselbar = 62,
    WeiteresKontoAnmelden = 63,
    NichtFortsetzbar = 64,
    AufnahmeImPortalGeloescht = 65,
    ImPortalGeloeschtWirdEntfernt = 66,
    AufnahmeWirdWiederGeoeffnet = 67,
    SchwebendeLeisteZeigen = 68,
    Mikrofon = 69,
    Kommunikationsgeraet = 70,
    Standardgeraet = 71,
    MikrofonGewechselt = 72,
    NotizZuDiesemMoment = 73,
    TandorelNotiz = 74,
    StichpunktEingeben = 75,
    NotizSpeichern = 76,
    NotizenNurWaehrendAufnahme = 77,
    TerminBeginnt = 78,
    TerminOhneTitel = 79,
    ZumTerminbeginnFragen = 80,
    NaechsteTermine = 81,
    NichtAufnehmen = 82,
    WiderspruchNichtAufnehmen = 83,
    HeuteKeineWeiterenTermine = 84,
    KalenderVerbinden = 85,
    TerminInDieNotiz = 86,
    BeimAnmeldenStarten = 87,
    BeimAnmeldenStartenVomAdministrator = 88,
    TandorelOeffnen = 89,
    Einstellungen = 90,
    TandorelEinstellungen = 91,
    Konto = 92,
    AktivesKonto = 93,
    Allgemein = 94,
    StartetStillImInfobereich = 95,
    LeisteUeberAllenFenstern = 96,
    BeiTerminenAusDemKalender = 97,
    KommunikationsgeraetWechsel = 98,
    SpracheTitel = 99,
    WieWindows = 100,
    GiltFuerDieseApp = 101,
    UeberTandorel = 102,
    Hilfe = 103,
    Datenschutz = 104,
    Impressum = 105,
    ProtokollFuerSupport = 106,
    Zurueck = 107,
    Vorwaerts = 108,
    NeuLaden = 109,
    WebViewFehlt = 110,
    TandorelWirdGeladen = 111,
    SystemtonUeberAusgabegeraet = 112,
    ProblemBeiDerAufnahme = 113,
    MikrofonNurStille = 114,
    MikrofonZugriffFrage = 115,
    SystemtonFehlt = 116,
    MikrofonFehlt = 117,
    NotizLeer = 118,
    // Why a reopened recording does not go on when its consent dialog was closed first.
    FensterGeschlossen = 119,
    // The balloon after the PC slept (or the clock stood still) during a recording.
    SchlafBeendetTitel = 120,
    SchlafBeendetText = 121,
  };
  static constexpr std::size_t ANZAHL = 122;

  static Paar paar(Id id);
};

// The text in the current language: English when SPRACHE is En, German otherwise.
std::string_view t(T::Id id);

// Format templates, filled with fmt. Both templates of a pair have the same number of
// placeholders and mostly take the same arguments. Two do not: AufnahmeTitel takes
// (day, month, year, hour, minute) in German but (year, month, day, hour, minute) in English,
// and the second argument of StueckeAusstehend is the plural ending of the language.
struct V {
  enum Id : std::uint8_t {
    StartFehler = 0,
    StueckeAusstehend = 1,
    NaechsterVersuch = 2,
    EineAufnahmeWartetAufAnmeldung = 3,
    AufnahmenWartenAufAnmeldung = 4,
    WeiterAufnehmen = 5,
    KontoName = 6,
    Pausiert = 7,
    NimmtAuf = 8,
    MitTandorelAufnehmen = 9,
    EineLueckeVermerkt = 10,
    LueckenVermerkt = 11,
    AufgenommenWirdUebertragen = 12,
    AufnahmeTitel = 13,
    GespeichertBei = 14,
    CodeBestaetigen = 15,
    AngemeldetAls = 16,
    AnmeldungFehlgeschlagen = 17,
    CodeNichtGeholt = 18,
    AbmeldenEineAufnahmeOffen = 19,
    AbmeldenAufnahmenOffen = 20,
    Fassung = 21,
    DatenordnerNichtNutzbar = 22,
    EnthaeltFfmpeg = 23,
    GeraetWeg = 24,
    ServerVermisst = 25,
    StueckPasstNicht = 26,
    StueckUnlesbar = 27,
    StueckImmerVerfaelscht = 28,
    NichtGespeichert = 29,
    SystemtonBleibtWeg = 30,
    MikrofonBleibtWeg = 31,
    UndWeitere = 32,
    NotizenVoll = 33,
  };
  static constexpr std::size_t ANZAHL = 34;

  static Paar paar(Id id);
};

// The template of the current language.
std::string_view vorlage(V::Id id);

// Templates that read the same in both languages.
namespace neutral {
inline constexpr std::string_view MIT_DOPPELPUNKT = "{}: {}";
inline constexpr std::string_view MIT_KLAMMER = "{} ({})";
inline constexpr std::string_view KLAMMER_ANGEHAENGT = " ({})";
inline constexpr std::string_view ZEIT_ZWEITEILIG = "{:02}:{:02}";
inline constexpr std::string_view ZEIT_DREITEILIG = "{}:{:02}:{:02}";
inline constexpr std::string_view UHRZEIT_TEXT = "{:02}:{:02} {}";
inline constexpr std::string_view UHRZEIT_TEXT_KLAMMER = "{:02}:{:02} {} ({})";
}  // namespace neutral

// Fills a template. A template that does not fit its arguments is a programming error; the user
// then sees the unfilled template rather than the program failing.
template <class... Args>
std::string fuellen(std::string_view vorlage_text, Args&&... args) {
  try {
    return fmt::format(fmt::runtime(vorlage_text), std::forward<Args>(args)...);
  } catch (const fmt::format_error&) {
    return std::string(vorlage_text);
  }
}

// Fills the template of the current language.
template <class... Args>
std::string fuellen(V::Id id, Args&&... args) {
  return fuellen(vorlage(id), std::forward<Args>(args)...);
}

// "Aufnahme ließ sich nicht starten: …" / "Could not start the recording: …" with the error text.
std::string start_fehler(std::string_view fehler);

// A recording's running time: whole seconds (fraction dropped, negative and NaN as 0) as "mm:ss",
// from one hour on as "h:mm:ss".
std::string laufzeit(double sekunden);
// The same from milliseconds, exact for every value: a double cannot hold the seconds of the
// largest ones.
std::string laufzeit_ms(std::uint64_t ms);

// Environment variable that overrides the language setting, e.g. for screenshots and tests.
inline constexpr const char* UMGEBUNG_SPRACHE = "TANDOREL_SPRACHE";

// Decides the interface language, stores it in SPRACHE and returns it. `einstellung` is the
// setting value ("de", "en", "system", ...); `windows_sprache` is the Windows UI language, whose
// low 10 bits are the primary language (7 is German). Reads UMGEBUNG_SPRACHE.
Sprache sprache_waehlen_mit(std::string_view einstellung, std::uint16_t windows_sprache);

// The same with the value of UMGEBUNG_SPRACHE given by the caller (nullopt: not set), so that
// tests need not change the process environment.
Sprache sprache_waehlen_mit(std::string_view einstellung, std::uint16_t windows_sprache,
                            std::optional<std::string_view> umgebung);

}  // namespace kern::texte
