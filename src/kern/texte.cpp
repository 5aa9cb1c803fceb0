/*
 * Keeps the German and English interface texts in two compile-time tables, fixed texts under T and
 * templates with placeholders under V, and hands out the one for the current language. A row's
 * position equals its identifier's value, so a lookup is a plain array access, and static_asserts
 * guard that order, the row counts and the text lengths. sprache_waehlen_mit settles the language
 * from the environment, the setting and Windows and stores it in SPRACHE; until it has run, the
 * initial German stands. The running-time functions cut a duration to whole seconds and split it
 * into fields.
 */
#include "kern/texte.hpp"

#include <cstdlib>
#include <iterator>

#include "kern/utf8.hpp"
#include "kern/zahl.hpp"

namespace kern::texte {

// Atomic, so one thread may store a new language while others read it without a data race. The
// value is a single enum, so a reader sees either the old or the new language and nothing in
// between.
std::atomic<Sprache> SPRACHE{Sprache::De};

namespace {

// A template over the identifier type, so that the T and V tables share one row layout, one lookup
// and one set of checks.
template <class Id>
struct Zeile {
  // Read only by the order check. nachschlagen goes by position and ignores this field, so without
  // that check a misplaced row would silently answer with another identifier's text.
  Id id;
  // Both texts are views of string literals, which live as long as the program. A view taken from
  // a row therefore stays valid after the language changes; it just keeps its old wording.
  std::string_view de;
  std::string_view en;
};

// Rows in the order of their identifiers; the checks below keep it that way.
constexpr Zeile<T::Id> T_ZEILEN[] = {
    {T::KurzerHinweis,
     "Kurzer Hinweis: Ich nehme dieses Gespräch mit Tandorel auf, um daraus eine Notiz zu machen. Ton und Text bleiben auf Servern in der EU. Wenn Sie nicht einverstanden sind, sagen Sie es bitte jetzt.",
     "Quick note: I'm recording this call with Tandorel to turn it into a note. Audio and text stay on servers in the EU. If you don't agree, please say so now."},
    {T::SagenSieEsDenAnderen, "Sagen Sie es den anderen", "Tell the others before you record."},
    {T::MitschnittVerboten,
     "Ein Gespräch ohne Wissen der anderen mitzuschneiden ist verboten (§ 201 StGB, DSGVO). Sagen Sie zu Beginn, dass Sie aufnehmen, oder schreiben Sie diesen Satz in den Meeting-Chat:",
     "Recording a conversation without the others knowing is against the law in many countries (in Germany § 201 StGB, and the GDPR). Say at the start that you are recording, or post this sentence in the meeting chat:"},
    {T::AlleWissenBescheid,
     "Alle Anwesenden wissen Bescheid und sind mit der Aufnahme einverstanden.",
     "Everyone in the meeting knows and agrees to the recording."},
    {T::KeinBotAufDiesemPc,
     "Kein Bot im Meeting: aufgenommen wird auf diesem PC, Systemton und Mikrofon getrennt.",
     "No bot in the meeting: Tandorel records on this PC, system audio and microphone on separate tracks."},
    {T::KeinBotImMeeting, "Kein Bot im Meeting", "No bot in the meeting"},
    {T::AppBekommtCode,
     "Die App bekommt einen Code. Den bestätigen Sie im Browser mit Ihrem Tandorel-Konto. Das Kennwort geben Sie nie in der App ein.",
     "The app gets a code. Confirm it in your browser with your Tandorel account. You never type your password into the app."},
    {T::TandorelAufnahmeStarten, "Tandorel: Aufnahme starten", "Tandorel: Start recording"},
    {T::TandorelAnmelden, "Tandorel: Anmelden", "Tandorel: Sign in"},
    {T::SatzKopieren, "Satz kopieren", "Copy sentence"},
    {T::Kopiert, "Kopiert", "Copied"},
    {T::TitelOptional, "Titel (optional)", "Title (optional)"},
    {T::Abbrechen, "Abbrechen", "Cancel"},
    {T::AufnahmeStarten, "Aufnahme starten", "Start recording"},
    {T::BeiTandorelAnmelden, "Bei Tandorel anmelden", "Sign in to Tandorel"},
    {T::Server, "Server", "Server"},
    {T::CodeAnfordern, "Code anfordern", "Get code"},
    {T::ImBrowserOeffnen, "Im Browser öffnen", "Open in browser"},
    {T::CodeKopieren, "Code kopieren", "Copy code"},
    {T::Schliessen, "Schließen", "Close"},
    {T::Abmelden, "Abmelden", "Sign out"},
    {T::AufnahmeWirdAbgeschlossen, "Aufnahme wird abgeschlossen", "Finishing recording"},
    {T::NichtAngemeldet, "Nicht angemeldet", "Not signed in"},
    {T::Angemeldet, "Angemeldet", "Signed in"},
    {T::Bereit, "Bereit", "Ready"},
    {T::AufnahmeStartenPunkte, "Aufnahme starten …", "Start recording …"},
    {T::AufnahmeWirdAbgeschlossenPunkte, "Aufnahme wird abgeschlossen …", "Finishing recording …"},
    {T::Fortsetzen, "Fortsetzen", "Resume"},
    {T::Pause, "Pause", "Pause"},
    {T::AufnahmeBeenden, "Aufnahme beenden", "Stop recording"},
    {T::GeraetewechselNachstellen, "Test: Gerätewechsel nachstellen",
     "Test: simulate device change"},
    {T::UebertragungWartetAufAnmeldung, "Übertragung wartet auf Anmeldung",
     "Upload waits for sign-in"},
    {T::AlleStueckeBeimServer, "Alle Stücke beim Server", "All parts uploaded"},
    {T::NochKeine, "Noch keine", "None yet"},
    {T::LetzteAufnahmen, "Letzte Aufnahmen", "Recent recordings"},
    {T::KontoPunkte, "Konto …", "Account …"},
    {T::Anmelden, "Anmelden …", "Sign in …"},
    {T::ProtokollOeffnen, "Protokoll öffnen", "Open log"},
    {T::TandorelBeenden, "Tandorel beenden", "Quit Tandorel"},
    {T::ZuerstBestaetigen, "Bitte zuerst bestätigen, dass alle Bescheid wissen.",
     "Please confirm first that everyone knows."},
    {T::CodeWirdAngefordert, "Code wird angefordert …", "Requesting code …"},
    {T::AufnahmeLaeuftSchon, "Es läuft schon eine Aufnahme", "A recording is already running"},
    {T::TandorelNimmtAuf, "Tandorel nimmt auf", "Tandorel is recording"},
    {T::SystemtonUndMikrofonGetrennt, "Systemton und Mikrofon getrennt. Kein Bot im Meeting.",
     "System audio and microphone on separate tracks. No bot in the meeting."},
    {T::AufnahmeBeendet, "Aufnahme beendet", "Recording stopped"},
    {T::TandorelLaeuftSchon,
     "Tandorel läuft schon. Das Symbol finden Sie im Infobereich der Taskleiste.",
     "Tandorel is already running. You'll find its icon in the notification area of the taskbar."},
    {T::CodeAbgelaufen, "Der Code ist abgelaufen. Bitte neu anfordern.",
     "The code has expired. Please get a new one."},
    {T::AnmeldungAbgelehnt, "Die Anmeldung wurde im Browser abgelehnt.",
     "Sign-in was denied in the browser."},
    {T::AnmeldungAbgelaufen, "Anmeldung abgelaufen", "Sign-in expired"},
    {T::AppWaehrendAufnahmeBeendet,
     "App wurde während der Aufnahme beendet, das letzte offene Stück fehlt",
     "The app quit during the recording, the last open part is missing"},
    {T::NotizFertig, "Notiz fertig", "Note ready"},
    {T::VerarbeitungFehlgeschlagen, "Verarbeitung fehlgeschlagen", "Processing failed"},
    {T::WartetAufTranskription, "wartet auf Transkription", "waiting for transcription"},
    {T::WirdTranskribiert, "wird transkribiert", "transcribing"},
    {T::NotizEntsteht, "Notiz entsteht", "writing the note"},
    {T::NochNichtBeimServer, "noch nicht beim Server", "not uploaded yet"},
    {T::WirdUebertragen, "wird übertragen", "uploading"},
    {T::Aussetzer, "Aussetzer", "Dropout"},
    {T::StandardgeraetGeaendert, "Standardgerät geändert", "Default device changed"},
    {T::KeinMikrofonVerfuegbar, "Kein Mikrofon verfügbar", "No microphone available"},
    {T::SystemtonNichtVerfuegbar, "Systemton nicht verfügbar", "System audio unavailable"},
    {T::KontoHinzufuegen, "Konto hinzufügen …", "Add account …"},
    {T::KontoNichtWechselbar, "Während der Aufnahme lässt sich das Konto nicht wechseln.",
     "The account cannot be switched while recording."},
    {T::WeiteresKontoAnmelden, "Ein weiteres Konto anmelden. Die bisherigen bleiben angemeldet.",
     "Sign in another account. The others stay signed in."},
    {T::NichtFortsetzbar,
     "Diese Aufnahme lässt sich nicht fortsetzen (nur fertige oder fehlgeschlagene eigene Aufnahmen).",
     "This recording cannot be continued (only your own finished or failed recordings)."},
    {T::AufnahmeImPortalGeloescht, "Diese Aufnahme wurde im Portal gelöscht.",
     "This recording was deleted in the portal."},
    {T::ImPortalGeloeschtWirdEntfernt, "Im Portal gelöscht, wird nach dem Ende vom Gerät entfernt",
     "Deleted in the portal, will be removed from this device when it ends"},
    {T::AufnahmeWirdWiederGeoeffnet, "Aufnahme wird beim Server wieder geöffnet …",
     "Reopening the recording on the server …"},
    {T::SchwebendeLeisteZeigen, "Schwebende Leiste zeigen", "Show floating bar"},
    {T::Mikrofon, "Mikrofon", "Microphone"},
    {T::Kommunikationsgeraet, "Kommunikationsgerät (wie Teams)",
     "Communications device (as in Teams)"},
    {T::Standardgeraet, "Standardgerät", "Default device"},
    {T::MikrofonGewechselt, "Mikrofon gewechselt", "Microphone changed"},
    {T::NotizZuDiesemMoment, "Notiz zu diesem Moment …", "Note for this moment …"},
    {T::TandorelNotiz, "Tandorel: Notiz", "Tandorel: Note"},
    {T::StichpunktEingeben,
     "Stichpunkt eingeben. Enter speichert ihn mit der aktuellen Zeit der Aufnahme, das Fenster bleibt offen.",
     "Type a note. Enter saves it with the current time of the recording, the window stays open."},
    {T::NotizSpeichern, "Notiz speichern", "Save note"},
    {T::NotizenNurWaehrendAufnahme, "Notizen gehen nur während einer Aufnahme.",
     "Notes only work while recording."},
    {T::TerminBeginnt, "Termin beginnt", "Meeting starting"},
    {T::TerminOhneTitel, "Termin ohne Titel", "Untitled meeting"},
    {T::ZumTerminbeginnFragen, "Zum Terminbeginn fragen", "Ask when a meeting starts"},
    {T::NaechsteTermine, "Nächste Termine", "Upcoming meetings"},
    {T::NichtAufnehmen, "nicht aufnehmen", "do not record"},
    {T::WiderspruchNichtAufnehmen, "Widerspruch, nicht aufnehmen", "objection, do not record"},
    {T::HeuteKeineWeiterenTermine, "Heute keine weiteren Termine", "No more meetings today"},
    {T::KalenderVerbinden,
     "Für Ihre Termine den Kalender in Tandorel verbinden (Einstellungen, Kalender).",
     "Connect your calendar in Tandorel (Settings, Calendar) to see your meetings here."},
    {T::TerminInDieNotiz, "Titel, Teilnehmer und Firmen kommen aus dem Termin in die Notiz.",
     "Title, attendees and companies go from the meeting into the note."},
    {T::BeimAnmeldenStarten, "Beim Anmelden an Windows starten", "Open at Windows sign-in"},
    {T::BeimAnmeldenStartenVomAdministrator,
     "Beim Anmelden an Windows starten (vom Administrator eingerichtet)",
     "Open at Windows sign-in (set up by your administrator)"},
    {T::TandorelOeffnen, "Tandorel öffnen", "Open Tandorel"},
    {T::Einstellungen, "Einstellungen …", "Settings …"},
    {T::TandorelEinstellungen, "Tandorel: Einstellungen", "Tandorel: Settings"},
    {T::Konto, "Konto", "Account"},
    {T::AktivesKonto,
     "Aktives Konto. Neue Aufnahmen und das Fenster Tandorel gehören zu diesem Konto.",
     "Active account. New recordings and the Tandorel window belong to this account."},
    {T::Allgemein, "Allgemein", "General"},
    {T::StartetStillImInfobereich,
     "Tandorel startet still im Infobereich, ohne Fenster. So fragt es zum Terminbeginn, ohne dass Sie daran denken müssen.",
     "Tandorel starts quietly in the notification area, without a window. That way it asks when a meeting begins, without you having to remember."},
    {T::LeisteUeberAllenFenstern,
     "Solange aufgenommen wird, zeigt eine kleine Leiste über allen Fenstern Laufzeit, Pegel, Pause und Beenden.",
     "While recording, a small bar above all windows shows the running time, levels, pause and stop."},
    {T::BeiTerminenAusDemKalender,
     "Bei Terminen aus dem Kalender mit Meeting-Link oder Teilnehmern, einmal je Termin, nie bei ganztägigen. Aufgenommen wird erst nach Ihrer Bestätigung.",
     "For calendar events with a meeting link or attendees, once per event, never for all-day events. Recording only starts after you confirm."},
    {T::KommunikationsgeraetWechsel,
     "Teams, Zoom und Webex nehmen das Kommunikationsgerät. Ein Wechsel während der Aufnahme gilt sofort, die kurze Lücke wird vermerkt.",
     "Teams, Zoom and Webex use the communications device. A change during a recording applies at once, the short gap is noted."},
    {T::SpracheTitel, "Sprache", "Language"},
    {T::WieWindows, "Wie Windows", "Same as Windows"},
    {T::GiltFuerDieseApp, "Gilt für Menü, Mitteilungen und Fenster dieser App.",
     "Applies to the menu, notifications and windows of this app."},
    {T::UeberTandorel, "Über Tandorel", "About Tandorel"},
    {T::Hilfe, "Hilfe", "Help"},
    {T::Datenschutz, "Datenschutz", "Privacy"},
    {T::Impressum, "Impressum", "Legal notice"},
    {T::ProtokollFuerSupport,
     "Für den Support: Das Protokoll enthält Abläufe und Fehler, keine Inhalte von Aufnahmen.",
     "For support: the log contains processes and errors, no content of recordings."},
    {T::Zurueck, "Zurück", "Back"},
    {T::Vorwaerts, "Vorwärts", "Forward"},
    {T::NeuLaden, "Neu laden", "Reload"},
    {T::WebViewFehlt,
     "Für das Fenster Tandorel fehlt die Microsoft Edge WebView2 Runtime. Windows 11 bringt sie mit, für Windows 10 gibt es sie kostenlos bei Microsoft. Aufnehmen geht auch ohne sie, über das Symbol im Infobereich.\n\nDownloadseite von Microsoft jetzt öffnen?",
     "The Tandorel window needs the Microsoft Edge WebView2 Runtime, which is missing. Windows 11 includes it, for Windows 10 Microsoft offers it for free. Recording works without it, via the icon in the notification area.\n\nOpen the Microsoft download page now?"},
    {T::TandorelWirdGeladen, "Tandorel wird geladen …", "Loading Tandorel …"},
    {T::SystemtonUeberAusgabegeraet, "Systemton stumm, weiter über das Ausgabegerät",
     "System audio silent, switched to the output device"},
    {T::ProblemBeiDerAufnahme, "Problem bei der Aufnahme", "Problem with the recording"},
    {T::MikrofonNurStille, "Mikrofon liefert nur Stille", "Microphone delivers only silence"},
    {T::MikrofonZugriffFrage,
     "Das Mikrofon liefert nur Stille. Ist in den Windows-Einstellungen der Mikrofonzugriff für Desktop-Apps erlaubt?",
     "The microphone delivers only silence. Is microphone access for desktop apps allowed in the Windows settings?"},
    {T::SystemtonFehlt, "Systemton fehlt", "System audio missing"},
    {T::MikrofonFehlt, "Mikrofon fehlt", "Microphone missing"},
    {T::NotizLeer, "Die Notiz ist leer. Bitte einen Stichpunkt eingeben.", "The note is empty. Please type something first."},
    {T::FensterGeschlossen, "Das Fenster wurde vorher geschlossen", "The window was closed before"},
    {T::SchlafBeendetTitel, "Aufnahme beim Energiesparen beendet", "Recording ended when the PC slept"},
    {T::SchlafBeendetText, "Das Bisherige ist gespeichert. Klicken Sie hier, um weiter aufzunehmen.",
     "What was recorded is saved. Click here to record again."},
};

// Placeholders are filled by position, so both languages of a row must suit what the caller
// passes. In StueckeAusstehend the second one takes the plural ending, "e" in German and "s" in
// English. In AufnahmeTitel the four-digit field stands third in German but first in English, so
// the order of the arguments depends on the language. Rows that begin with a comma are fragments
// to be joined to another text. The 30 seconds in SystemtonBleibtWeg and MikrofonBleibtWeg are
// written out, so they have to change together with WARNEN_NACH_SEKUNDEN.
constexpr Zeile<V::Id> V_ZEILEN[] = {
    {V::StartFehler, "Aufnahme ließ sich nicht starten: {}", "Could not start the recording: {}"},
    {V::StueckeAusstehend, "{} Stück{} ausstehend", "{} part{} pending"},
    {V::NaechsterVersuch, ", nächster Versuch in {} s", ", next try in {} s"},
    {V::EineAufnahmeWartetAufAnmeldung, "1 Aufnahme wartet auf die Anmeldung ihres Kontos",
     "1 recording waits for its account to sign in"},
    {V::AufnahmenWartenAufAnmeldung, "{} Aufnahmen warten auf die Anmeldung ihres Kontos",
     "{} recordings wait for their account to sign in"},
    {V::WeiterAufnehmen, "Weiter aufnehmen: {}", "Continue recording: {}"},
    {V::KontoName, "Konto: {}", "Account: {}"},
    {V::Pausiert, "Pausiert, {}", "Paused, {}"},
    {V::NimmtAuf, "Nimmt auf, {}", "Recording, {}"},
    {V::MitTandorelAufnehmen, "{}: mit Tandorel aufnehmen?", "{}: record with Tandorel?"},
    {V::EineLueckeVermerkt, ", 1 Lücke vermerkt", ", 1 gap noted"},
    {V::LueckenVermerkt, ", {} Lücken vermerkt", ", {} gaps noted"},
    {V::AufgenommenWirdUebertragen, "{} aufgenommen{}. Wird übertragen.",
     "{} recorded{}. Uploading."},
    {V::AufnahmeTitel, "Aufnahme {:02}.{:02}.{:04} {:02}:{:02}",
     "Recording {:04}-{:02}-{:02} {:02}:{:02}"},
    {V::GespeichertBei, "Gespeichert bei {} ({} in dieser Aufnahme)",
     "Saved at {} ({} in this recording)"},
    {V::CodeBestaetigen, "Bestätigen Sie diesen Code im Browser unter {}. Warte auf Bestätigung …",
     "Confirm this code in your browser at {}. Waiting for confirmation …"},
    {V::AngemeldetAls, "Angemeldet als {} bei {}", "Signed in as {} at {}"},
    {V::AnmeldungFehlgeschlagen, "Anmeldung fehlgeschlagen: {}", "Sign-in failed: {}"},
    {V::CodeNichtGeholt, "Code ließ sich nicht holen: {}", "Could not get a code: {}"},
    {V::AbmeldenEineAufnahmeOffen,
     "{} abmelden?\n\nEine Aufnahme dieses Kontos ist noch nicht übertragen. Sie bleibt auf diesem PC und geht nach der nächsten Anmeldung dieses Kontos hinaus.",
     "Sign out {}?\n\nOne recording of this account has not been uploaded yet. It stays on this PC and is uploaded after this account signs in again."},
    {V::AbmeldenAufnahmenOffen,
     "{} abmelden?\n\n{} Aufnahmen dieses Kontos sind noch nicht übertragen. Sie bleiben auf diesem PC und gehen nach der nächsten Anmeldung dieses Kontos hinaus.",
     "Sign out {}?\n\n{} recordings of this account have not been uploaded yet. They stay on this PC and are uploaded after this account signs in again."},
    {V::Fassung, "Fassung {}", "Version {}"},
    {V::DatenordnerNichtNutzbar, "Datenordner nicht nutzbar: {}", "Data folder not usable: {}"},
    {V::EnthaeltFfmpeg, "Enthält FFmpeg {} (LGPL 2.1 oder später)", "Includes FFmpeg {} (LGPL 2.1 or later)"},
    {V::GeraetWeg, "Gerät weg ({})", "Device lost ({})"},
    {V::ServerVermisst, "Server vermisst {}", "Server is missing {}"},
    {V::StueckPasstNicht, "Stück {} passt nicht zum Server (409)",
     "Part {} does not match the server (409)"},
    {V::StueckUnlesbar, "Stück {} lokal unlesbar", "Part {} unreadable on this PC"},
    {V::StueckImmerVerfaelscht, "Stück {} kam dreimal verfälscht beim Server an",
     "Part {} reached the server damaged three times"},
    {V::NichtGespeichert, "Aufnahme wird nicht gespeichert: {}", "Recording is not being saved: {}"},
    {V::SystemtonBleibtWeg,
     "Der Systemton fehlt seit 30 Sekunden ({}). Die Aufnahme läuft weiter, Tandorel versucht es jede Sekunde neu.",
     "System audio has been missing for 30 seconds ({}). The recording goes on; Tandorel keeps trying every second."},
    {V::MikrofonBleibtWeg,
     "Das Mikrofon fehlt seit 30 Sekunden ({}). Ist es angeschlossen? Die Aufnahme läuft weiter, Tandorel versucht es jede Sekunde neu.",
     "The microphone has been missing for 30 seconds ({}). Is it connected? The recording goes on; Tandorel keeps trying every second."},
    {V::UndWeitere, "… und {} weitere", "… and {} more"},
    {V::NotizenVoll, "Diese Aufnahme hat schon {} Notizen. Mehr nimmt der Server nicht an.",
     "This recording already has {} notes. The server takes no more."},
};

// Texts are kept short enough for a one-byte length.
constexpr std::size_t MAX_BYTES = 255;

// Holds when row i carries the identifier of value i throughout, which also rules out duplicates
// and gaps among the rows present. It is constexpr so that a static_assert can run it on the
// tables. N is deduced from the array, so no separate length can disagree with it.
template <class Id, std::size_t N>
constexpr bool in_reihenfolge(const Zeile<Id> (&zeilen)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    // Values are expected to start at 0. If a row were inserted too early at position 3, the
    // identifier there would not be 3 and the check would end at i = 3.
    if (static_cast<std::size_t>(zeilen[i].id) != i) return false;
  }
  return true;
}

// size() counts bytes, not letters. In UTF-8 an umlaut or ß takes two bytes and the ellipsis
// three, so "Schließen" has 9 letters but 10 bytes, and a German text reaches the limit sooner
// than its letter count suggests.
template <class Id, std::size_t N>
constexpr bool laengen_passen(const Zeile<Id> (&zeilen)[N]) {
  for (const auto& z : zeilen) {
    // Empty texts are refused as well, because a row written without its English text would still
    // compile, with en left as an empty view, and would show up blank.
    if (z.de.empty() || z.en.empty() || z.de.size() > MAX_BYTES || z.en.size() > MAX_BYTES) {
      return false;
    }
  }
  return true;
}

// The counts are needed beside the order check, which looks only at rows that exist and would
// accept a table whose last rows are missing.
static_assert(std::size(T_ZEILEN) == T::ANZAHL);
static_assert(std::size(V_ZEILEN) == V::ANZAHL);
// nachschlagen rests on these two: it never compares identifiers at run time. A new identifier
// needs its row at the matching position in the same change, or the build stops.
static_assert(in_reihenfolge(T_ZEILEN), "rows of T out of order");
static_assert(in_reihenfolge(V_ZEILEN), "rows of V out of order");
static_assert(laengen_passen(T_ZEILEN), "a text of T is empty or longer than 255 bytes");
static_assert(laengen_passen(V_ZEILEN), "a template of V is empty or longer than 255 bytes");

// A Windows language id keeps the primary language in its low ten bits and the regional variant in
// the upper six. Masking makes the variants of German equal: 0x0407 for Germany and 0x0C07 for
// Austria both leave 7.
constexpr std::uint16_t PRIMAERSPRACHE_MASKE = 0x3FF;
constexpr std::uint16_t WINDOWS_DEUTSCH = 7;

// Touches A to Z only and returns other bytes unchanged, including those of multi-byte UTF-8
// characters. Unlike std::tolower it does not depend on the C locale and has no trouble with
// negative char values.
char klein(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `klein_geschrieben` is lower case ASCII.
bool gleich_ohne_fall(std::string_view s, std::string_view klein_geschrieben) {
  // Equal lengths let the loop index both views with one i without running past either. It also
  // makes this a comparison of whole words, so "deu" does not match "de".
  if (s.size() != klein_geschrieben.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only the left side is lowered, so a capital letter in klein_geschrieben could never match.
    if (klein(s[i]) != klein_geschrieben[i]) return false;
  }
  return true;
}

// Returns both languages and leaves the choice to in_sprache, so the bounds check exists once for
// T and V. The table comes in by reference, which keeps its length N in the type.
template <class Id, std::size_t N>
Paar nachschlagen(const Zeile<Id> (&zeilen)[N], Id id) {
  // A cast can forge an id beyond the table; answer empty texts rather than read past it.
  const auto i = static_cast<std::size_t>(id);
  // The conversion to std::size_t would turn a negative value into a huge one, so this single
  // comparison covers both ends of the range.
  if (i >= N) return {};
  // German goes first and English second; in_sprache relies on this order.
  return {zeilen[i].de, zeilen[i].en};
}

// Asks for the language on each call, so a change shows at the next lookup, while text already
// fetched has to be fetched again. Whatever is not En gets German.
std::string_view in_sprache(Paar paar) {
  return aktuelle_sprache() == Sprache::En ? paar.second : paar.first;
}

}  // namespace

// A fixed short label that does not depend on the current language. As in in_sprache, any value
// other than En counts as German.
std::string_view name(Sprache sprache) { return sprache == Sprache::En ? "En" : "De"; }

// Gives both wordings regardless of the current language; t builds on this and picks one of them.
Paar T::paar(Id id) { return nachschlagen(T_ZEILEN, id); }

Paar V::paar(Id id) { return nachschlagen(V_ZEILEN, id); }

// An identifier outside the table arrives here as two empty texts, so the result is then an empty
// view in either language.
std::string_view t(T::Id id) { return in_sprache(T::paar(id)); }

// The template comes back with its placeholders still in it. Because it is chosen at run time, its
// placeholders cannot be checked against the arguments at this point.
std::string_view vorlage(V::Id id) { return in_sprache(V::paar(id)); }

// The error text goes in as given: only the sentence around it follows the language.
std::string start_fehler(std::string_view fehler) { return fuellen(V::StartFehler, fehler); }

namespace {

// Below one hour the result has two fields, from there on three: 3,599 s gives 59 and 59, while
// 3,600 s gives 1, 0 and 0. The templates come from neutral, not from V, so the pattern does not
// vary with the language.
std::string laufzeit_aus(std::uint64_t s) {
  if (s < 3600) return fuellen(neutral::ZEIT_ZWEITEILIG, s / 60, s % 60);
  // s / 60 % 60 works from left to right: first all minutes, then those beyond the full hours. For
  // 7,384 s that is 2 hours, 123 % 60 = 3 minutes and 4 seconds. Hours are not wrapped into days,
  // so 90,000 s gives 25 hours.
  return fuellen(neutral::ZEIT_DREITEILIG, s / 3600, s / 60 % 60, s % 60);
}

}  // namespace

// The fraction is cut, not rounded, so 59.9 s still shows as 59 and the display does not run ahead
// of the recording. Negative input is held at 0.
std::string laufzeit(double sekunden) { return laufzeit_aus(zahl::u64_gekappt(sekunden)); }

// Integer division drops the remainder in the same way, so 59,999 ms and 59.999 s give the same
// text.
std::string laufzeit_ms(std::uint64_t ms) { return laufzeit_aus(ms / 1000); }

// Does no more than read the environment and pass the value on. The rules live in the overload
// with three parameters, which can be called with a chosen value without touching the process
// environment.
Sprache sprache_waehlen_mit(std::string_view einstellung, std::uint16_t windows_sprache) {
  const char* wert = std::getenv(UMGEBUNG_SPRACHE);
  std::optional<std::string_view> umgebung;
  // An unset variable leaves the optional empty, which also avoids building a view from a null
  // pointer. The view refers to memory owned by the environment and is needed only during the call
  // below.
  if (wert != nullptr) umgebung = wert;
  return sprache_waehlen_mit(einstellung, windows_sprache, umgebung);
}

// The environment value replaces the setting before either is examined. An unknown word there
// therefore falls through to Windows, not back to the setting: with setting "en", environment "fr"
// and a German Windows, the result is German.
Sprache sprache_waehlen_mit(std::string_view einstellung, std::uint16_t windows_sprache,
                            std::optional<std::string_view> umgebung) {
  std::string_view wert = einstellung;
  // A variable that is set but blank counts as unset, so it leaves the setting in force.
  if (umgebung && !utf8::trimmen(*umgebung).empty()) wert = *umgebung;
  // The setting has not been trimmed until here; afterwards " EN " matches like "en".
  wert = utf8::trimmen(wert);

  Sprache sprache;
  // Only the bare two-letter codes are recognised, in upper or lower case. A longer form such as
  // "de-DE" ends in the last branch and follows Windows, as does an empty setting.
  if (gleich_ohne_fall(wert, "de")) {
    sprache = Sprache::De;
  } else if (gleich_ohne_fall(wert, "en")) {
    sprache = Sprache::En;
  } else {
    // Anything else follows Windows; callers may pass the whole language id.
    const bool deutsch = (windows_sprache & PRIMAERSPRACHE_MASKE) == WINDOWS_DEUTSCH;
    // English serves every Windows language other than German: French, 0x040C, leaves 0x0C after
    // masking and so gets English.
    sprache = deutsch ? Sprache::De : Sprache::En;
  }
  // Choosing takes effect for the whole program at once, so this is not a mere query: a call made
  // just to see the result would also switch the language. Relaxed order is enough because no
  // other data is published along with the value.
  SPRACHE.store(sprache, std::memory_order_relaxed);
  return sprache;
}

}  // namespace kern::texte
