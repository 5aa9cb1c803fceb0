// Opening the capture streams: process loopback, the output device's loopback, the microphone.

#include <fmt/format.h>
#include <propidl.h>

#include <vector>

#include "kern/protokoll.hpp"
#include "kern/spur/prozess_loopback.hpp"
#include "win/erfassung/erfassung.hpp"
#include "win/mikrofon.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::erfassung {
namespace {

// The struct is handed over as raw bytes with its sizeof as the length, so its layout must be the
// one the system expects.
static_assert(sizeof(AUDIOCLIENT_ACTIVATION_PARAMS) == 12, "the activation blob is 12 bytes");

using kern::spur::LoopbackSchritt;
using systemfehler::text_hr;

// The core decides on plain numbers; they must be the system's.
constexpr std::uint32_t als_zahl(HRESULT hr) { return static_cast<std::uint32_t>(hr); }
namespace antwort = kern::spur::antwort;
// A wrong number stops the build here; otherwise prozess_loopback_fehlt would misjudge an answer
// at run time.
static_assert(antwort::NICHT_IMPLEMENTIERT == als_zahl(E_NOTIMPL));
static_assert(antwort::KEINE_SCHNITTSTELLE == als_zahl(E_NOINTERFACE));
static_assert(antwort::KLASSE_NICHT_VERFUEGBAR == als_zahl(CLASS_E_CLASSNOTAVAILABLE));
static_assert(antwort::KLASSE_NICHT_REGISTRIERT == als_zahl(REGDB_E_CLASSNOTREG));
static_assert(antwort::DATEI_FEHLT == als_zahl(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
static_assert(antwort::PFAD_FEHLT == als_zahl(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)));
static_assert(antwort::NICHT_UNTERSTUETZT == als_zahl(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)));
static_assert(antwort::ZU_WENIG_SPEICHER == als_zahl(E_OUTOFMEMORY));
static_assert(antwort::GERAET_UNGUELTIG == als_zahl(AUDCLNT_E_DEVICE_INVALIDATED));
static_assert(antwort::ENDPUNKT_NICHT_ERSTELLT == als_zahl(AUDCLNT_E_ENDPOINT_CREATE_FAILED));
static_assert(antwort::DIENST_LAEUFT_NICHT == als_zahl(AUDCLNT_E_SERVICE_NOT_RUNNING));
static_assert(antwort::RESSOURCEN_UNGUELTIG == als_zahl(AUDCLNT_E_RESOURCES_INVALIDATED));

// The derived fields must agree with each other or the format is invalid: 2 channels of 16 bits
// make 4 bytes per frame, and 48,000 frames a second make 192,000 bytes.
WAVEFORMATEX format(std::uint16_t kanaele) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = kanaele;
  f.nSamplesPerSec = kern::spur::FRAMES_PRO_SEKUNDE;
  f.wBitsPerSample = 16;
  f.nBlockAlign = static_cast<WORD>(kanaele * 2);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.cbSize = 0;
  return f;
}

// Shared mode requires a period of 0; the engine sets its own pace. The channel count must also be
// the one given to starten, because the capture loop multiplies frames by it.
HRESULT initialisieren(IAudioClient* client, DWORD flags, std::uint16_t kanaele) {
  const WAVEFORMATEX f = format(kanaele);
  return client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, PUFFER_100NS, 0, &f, nullptr);
}

// A call that succeeds without handing out its interface fails all the same.
Absage absage(HRESULT hr) {
  // S_OK with a null pointer becomes E_NOINTERFACE, so the log does not give a success text as the
  // reason for a failure.
  const HRESULT code = FAILED(hr) ? hr : E_NOINTERFACE;
  return {code, text_hr(code)};
}
std::string ohne_schnittstelle(HRESULT hr) { return absage(hr).text; }

// T gives both the interface id and the pointer type, so the untyped pointer written by Activate
// matches its holder.
template <class T>
std::expected<Com<T>, std::string> aktivieren(IMMDevice* geraet) {
  Com<T> schnittstelle;
  const HRESULT hr = geraet->Activate(__uuidof(T), CLSCTX_ALL, nullptr, schnittstelle.setzen_void());
  if (FAILED(hr) || !schnittstelle) return std::unexpected(ohne_schnittstelle(hr));
  return schnittstelle;
}

std::expected<Com<IMMDevice>, std::string> standardgeraet(IMMDeviceEnumerator* aufzaehler, EDataFlow fluss,
                                                          ERole rolle) {
  Com<IMMDevice> geraet;
  const HRESULT hr = aufzaehler->GetDefaultAudioEndpoint(fluss, rolle, geraet.setzen());
  if (FAILED(hr) || !geraet) return std::unexpected(ohne_schnittstelle(hr));
  return geraet;
}

// The default playback device is looked up afresh on each call, so a rebuilt stream follows a
// changed default.
template <class T>
std::expected<Com<T>, std::string> am_ausgabegeraet() {
  auto aufzaehler = mikrofon::aufzaehler();
  if (!aufzaehler) return std::unexpected(aufzaehler.error());
  auto geraet = standardgeraet(aufzaehler->get(), eRender, eConsole);
  if (!geraet) return std::unexpected(geraet.error());
  return aktivieren<T>(geraet->get());
}

// Makes a blocking call out of an asynchronous activation: start it, wait for the handler's event,
// then fetch the result. Naming this process as the target in exclude mode captures what other
// programs play, without the sounds of this one and its children.
std::expected<Com<IAudioClient>, Absage> prozess_loopback() {
  auto aktiviert = Aktiviert::neu();
  if (!aktiviert) return std::unexpected(Absage{E_FAIL, aktiviert.error()});
  AUDIOCLIENT_ACTIVATION_PARAMS parameter{};
  parameter.ActivationType = AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK;
  parameter.ProcessLoopbackParams.TargetProcessId = GetCurrentProcessId();
  parameter.ProcessLoopbackParams.ProcessLoopbackMode = PROCESS_LOOPBACK_MODE_EXCLUDE_TARGET_PROCESS_TREE;
  // Points at `parameter`, so it is not cleared with PropVariantClear.
  PROPVARIANT huelle;
  PropVariantInit(&huelle);
  huelle.vt = VT_BLOB;
  huelle.blob.cbSize = sizeof(parameter);
  huelle.blob.pBlobData = reinterpret_cast<BYTE*>(&parameter);

  Com<IActivateAudioInterfaceAsyncOperation> vorgang;
  HRESULT hr = ActivateAudioInterfaceAsync(VIRTUAL_AUDIO_DEVICE_PROCESS_LOOPBACK, __uuidof(IAudioClient), &huelle,
                                           aktiviert->get(), vorgang.setzen());
  if (FAILED(hr) || !vorgang) return std::unexpected(absage(hr));
  // Giving up drops just this function's reference. The handler counts its references, so it
  // outlives this call for as long as the system holds one, and a late answer still finds its
  // event.
  if (WaitForSingleObject((*aktiviert)->ereignis(), AKTIVIERUNG_WARTEN_MS) != WAIT_OBJECT_0)
    return std::unexpected(
        Absage{E_PENDING, fmt::format("Process Loopback antwortet nicht (0x{:08X})", static_cast<DWORD>(E_PENDING))});

  // Two answers come back: `hr` tells whether the result could be fetched, `ergebnis` whether the
  // activation itself worked. Both must be good before the interface is used.
  HRESULT ergebnis = E_FAIL;
  Com<IUnknown> schnittstelle;
  hr = vorgang->GetActivateResult(&ergebnis, schnittstelle.setzen());
  if (FAILED(hr)) return std::unexpected(absage(hr));
  if (FAILED(ergebnis) || !schnittstelle) return std::unexpected(absage(ergebnis));
  Com<IAudioClient> client;
  hr = schnittstelle.abfragen(client);
  if (FAILED(hr) || !client) return std::unexpected(absage(hr));
  return client;
}

// The lookup keeps just the text of a failure, so the code is a general E_FAIL. That is enough
// here: system_oeffnen weighs codes for process loopback alone.
std::expected<Com<IAudioClient>, Absage> ausgabegeraet() {
  auto client = am_ausgabegeraet<IAudioClient>();
  if (!client) return std::unexpected(Absage{E_FAIL, client.error()});
  return std::move(*client);
}

// Why stereo loopback did not open: at which step, with the system's answers.
struct Fehlversuch {
  LoopbackSchritt schritt;
  // One code for a failed activation, one per refused Initialize, none when starting failed.
  std::vector<std::uint32_t> codes;
  std::string text;
};

// Stereo loopback in two attempts, each on a fresh client of `quelle`.
std::expected<Strom, Fehlversuch> stereo_oeffnen(const Clientquelle& quelle, Aufbaulog& log) {
  std::vector<std::uint32_t> abgelehnt;
  std::string fehler;
  for (const DWORD flags : {FLAGS_SYSTEM_ERST, FLAGS_SYSTEM_ZWEIT}) {
    // Each set of flags gets a client of its own, so a refused Initialize leaves nothing behind
    // for the second attempt. With process loopback this means a second activation.
    auto client = quelle();
    // No second attempt here: the flags matter to Initialize, and without a client it is never
    // reached.
    if (!client)
      return std::unexpected(Fehlversuch{LoopbackSchritt::Aktivierung, {als_zahl(client.error().code)},
                                         std::move(client.error().text)});
    const HRESULT hr = initialisieren(client->get(), flags, 2);
    if (SUCCEEDED(hr)) {
      auto strom = starten(std::move(*client), 2);
      // A client that accepted its flags but does not start ends the search too; the other flags
      // are not tried.
      if (!strom) return std::unexpected(Fehlversuch{LoopbackSchritt::Start, {}, std::move(strom.error())});
      return std::move(*strom);
    }
    // Both refusals are kept for the decision in system_oeffnen, while the text is that of the
    // last one.
    abgelehnt.push_back(als_zahl(hr));
    fehler = text_hr(hr);
    log.schreibe(fmt::format("Systemton: Initialize mit Flags {:#x} abgelehnt: {}", flags, fehler));
  }
  return std::unexpected(Fehlversuch{LoopbackSchritt::Initialisierung, std::move(abgelehnt), fehler});
}

// Any way of getting the chosen device wrong ends in the communications device.
Com<IMMDevice> gewaehltes_geraet(IMMDeviceEnumerator* aufzaehler, const std::string& id) {
  Com<IMMDevice> geraet;
  DWORD zustand = 0;
  // GetDevice also finds devices that are unplugged or disabled, so the state has to be checked:
  // an inactive one cannot be opened.
  if (FAILED(aufzaehler->GetDevice(text::breit(id).c_str(), geraet.setzen())) || !geraet ||
      FAILED(geraet->GetState(&zustand)) || zustand != DEVICE_STATE_ACTIVE)
    return {};
  return geraet;
}

}  // namespace

// Expects a client already initialised with the event callback flag. The event must be set before
// Start, which an event-driven client otherwise refuses; Start comes last, so no audio flows until
// the capture service is in hand.
std::expected<Strom, std::string> starten(Com<IAudioClient> client, std::uint16_t kanaele) {
  // Held by the stream from here on, so that a failure releases the client before the event closes.
  Strom strom;
  strom.client = std::move(client);
  strom.kanaele = kanaele;
  // Auto-reset: each wait of the capture loop uses up one signal, and the loop then empties all
  // waiting packets.
  strom.ereignis = Kerngriff(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!strom.ereignis) return std::unexpected(systemfehler::letzter());
  HRESULT hr = strom.client->SetEventHandle(strom.ereignis.get());
  if (FAILED(hr)) return std::unexpected(text_hr(hr));
  hr = strom.client->GetService(__uuidof(IAudioCaptureClient), strom.erfassung.setzen_void());
  if (FAILED(hr) || !strom.erfassung) return std::unexpected(ohne_schnittstelle(hr));
  hr = strom.client->Start();
  if (FAILED(hr)) return std::unexpected(text_hr(hr));
  return strom;
}

std::expected<Com<Aktiviert>, std::string> Aktiviert::neu() {
  // Manual-reset and unsignalled at first: once the activation has completed it stays set, so a
  // wait that begins later returns at once.
  Kerngriff ereignis(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ereignis) return std::unexpected(systemfehler::letzter());
  // The count starts at 1, and that first reference belongs to the returned `Com`.
  return Com<Aktiviert>(new Aktiviert(std::move(ereignis)));
}

HRESULT STDMETHODCALLTYPE Aktiviert::QueryInterface(REFIID iid, void** objekt) {
  if (!objekt) return E_POINTER;
  // Both bases derive from IUnknown, but COM identifies an object by that pointer, so IUnknown
  // must be answered through the same base each time. IAgileObject tells COM that calls may come
  // from any apartment without marshalling.
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IActivateAudioInterfaceCompletionHandler)) {
    *objekt = static_cast<IActivateAudioInterfaceCompletionHandler*>(this);
  } else if (iid == __uuidof(IAgileObject)) {
    *objekt = static_cast<IAgileObject*>(this);
  } else {
    *objekt = nullptr;
    return E_NOINTERFACE;
  }
  // The pointer handed out carries a reference that the caller must release.
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE Aktiviert::AddRef() { return bezuege_.fetch_add(1) + 1; }

ULONG STDMETHODCALLTYPE Aktiviert::Release() {
  // The decision rests on the value returned by the decrement. Reading the counter again would be
  // wrong, since another thread may already have deleted the object.
  const ULONG rest = bezuege_.fetch_sub(1) - 1;
  if (rest == 0) delete this;
  return rest;
}

// The operation is ignored: prozess_loopback holds it too and fetches the result on its own thread
// after waking.
HRESULT STDMETHODCALLTYPE Aktiviert::ActivateCompleted(IActivateAudioInterfaceAsyncOperation*) {
  SetEvent(ereignis_.get());
  return S_OK;
}

void Aufbaulog::schreibe(const std::string& zeile) {
  // The insertion reports whether the line is new; a repeat within the same round is dropped.
  if (geschrieben_.insert(zeile).second) kern::protokoll::schreibe(zeile);
}

Systemquellen echte_systemquellen() { return {prozess_loopback, ausgabegeraet}; }

// Tries process loopback unless `weg` has ruled it out, and falls back to the output device within
// the same call. The caller therefore sees an error just when the output device fails as well.
// `weg` must be kept across rebuilds, as it carries the decision and what was already logged.
std::expected<Strom, std::string> system_oeffnen(Systemweg& weg, Aufbaulog& log, const Systemquellen& quellen) {
  if (!weg.nur_ausgabegeraet) {
    auto strom = stereo_oeffnen(quellen.prozess_loopback, log);
    if (strom) {
      // Three rebuilds in a row over process loopback log this once. After a stream over the
      // output device the flag is false again, and the return is logged.
      if (!std::exchange(weg.ueber_prozess_loopback, true))
        kern::protokoll::schreibe("Systemton über Process Loopback, ohne die Klänge des Programms");
      // The meter is optional: without it `wiedergabe` stays empty and the stream runs unwatched,
      // so silence during playback goes unnoticed.
      if (auto pegel = am_ausgabegeraet<IAudioMeterInformation>()) {
        strom->wiedergabe = std::move(*pegel);
      } else if (!std::exchange(weg.ohne_waechter_gemeldet, true)) {
        kern::protokoll::schreibe(
            fmt::format("Systemton ohne Wächter, Pegel des Ausgabegeräts nicht lesbar: {}", pegel.error()));
      }
      return std::move(*strom);
    }
    const Fehlversuch& fehl = strom.error();
    // The failed step and its codes decide between lasting and passing. A lasting lack sets the
    // flag, so this line needs no guard against repeats; the passing case can return with each
    // retry and goes through `log`.
    if (kern::spur::prozess_loopback_fehlt(fehl.schritt, fehl.codes)) {
      weg.nur_ausgabegeraet = true;
      kern::protokoll::schreibe(
          fmt::format("Systemton über das Ausgabegerät, Process Loopback nicht verfügbar: {}", fehl.text));
    } else {
      log.schreibe(fmt::format(
          "Systemton vorerst über das Ausgabegerät, Process Loopback beim nächsten Aufbau wieder: {}", fehl.text));
    }
  }
  auto strom = stereo_oeffnen(quellen.ausgabegeraet, log);
  if (!strom) return std::unexpected(std::move(strom.error().text));
  // Reset after success alone: a failed build has not changed the way the sound comes in.
  weg.ueber_prozess_loopback = false;
  return std::move(*strom);
}

std::expected<Strom, std::string> mikrofon_oeffnen(Aufbaulog& log) {
  auto aufzaehler = mikrofon::aufzaehler();
  if (!aufzaehler) return std::unexpected(aufzaehler.error());
  // Read at each opening, so a rebuild picks up a new choice. A choice that stands for a role
  // takes that role's default device; anything else is treated as a device id.
  const std::string wahl = mikrofon::wahl();
  // The empty error is a placeholder; each branch below replaces it.
  std::expected<Com<IMMDevice>, std::string> geraet = std::unexpected(std::string());
  if (const auto rolle = mikrofon::rolle(wahl)) {
    geraet = standardgeraet(aufzaehler->get(), eCapture, *rolle);
  } else if (Com<IMMDevice> gewaehlt = gewaehltes_geraet(aufzaehler->get(), wahl)) {
    geraet = std::move(gewaehlt);
  } else {
    log.schreibe(fmt::format("Gewähltes Mikrofon nicht da, nehme das Kommunikationsgerät: {}", wahl));
    geraet = standardgeraet(aufzaehler->get(), eCapture, eCommunications);
  }
  if (!geraet) return std::unexpected(geraet.error());
  log.schreibe(fmt::format("Mikrofon ({}): {}", wahl, mikrofon::name_von(geraet->get())));

  auto client = aktivieren<IAudioClient>(geraet->get());
  if (!client) return std::unexpected(client.error());
  // One channel and a single attempt: unlike the loopback there is no second set of flags, and a
  // refusal goes back to the caller, which retries.
  const HRESULT hr = initialisieren(client->get(), FLAGS_MIKROFON, 1);
  if (FAILED(hr)) return std::unexpected(text_hr(hr));
  return starten(std::move(*client), 1);
}

}  // namespace win::erfassung
