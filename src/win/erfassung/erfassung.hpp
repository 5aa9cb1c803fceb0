#pragma once
// Capture of one track of a running recording, WASAPI shared and event-driven, converted by the
// engine to 48 kHz 16-bit: the system audio through process loopback without this program's
// process tree (or the output device's loopback where that is missing, fails or stays silent),
// and the chosen microphone. The thread only moves samples; the `Sitzung` decides where they go.
//
// Needs COM (multithreaded apartment) on the calling thread; `faden` sets it up itself.

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <objidl.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "kern/spur/sitzung.hpp"
#include "kern/spur/spur.hpp"
#include "win/gemeinsam/audio_fehlend.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/gemeinsam/flagge.hpp"
#include "win/gemeinsam/griff.hpp"

namespace win::erfassung {

// 2 s in 100-ns units. A capture thread may wait for the other track's chunk store under the
// `Sitzung` lock; the engine's buffer must hold the audio of that wait.
inline constexpr REFERENCE_TIME PUFFER_100NS = 20'000'000;
// Event callback, engine-side PCM conversion at default quality.
inline constexpr DWORD FLAGS_MIKROFON = 0x88040000;
// The same plus loopback; the second attempt with loopback and event callback alone.
inline constexpr DWORD FLAGS_SYSTEM_ERST = 0x88060000;
inline constexpr DWORD FLAGS_SYSTEM_ZWEIT = 0x00060000;
// How long process loopback may take to answer its activation.
inline constexpr DWORD AKTIVIERUNG_WARTEN_MS = 10'000;

// An open capture stream. Dropping it releases both interfaces, then closes the event.
struct Strom {
  Kerngriff ereignis;  // signalled by the engine; declared first so that it is closed last
  Com<IAudioClient> client;
  Com<IAudioCaptureClient> erfassung;
  std::uint16_t kanaele = 0;
  // On process loopback only: the default playback device's peak meter, for the silence watch.
  Com<IAudioMeterInformation> wiedergabe;
};

// Turns an initialised client into a running stream: event, capture service, start. Whatever
// was made is released again on failure.
std::expected<Strom, std::string> starten(Com<IAudioClient> client, std::uint16_t kanaele);

// Completion handler of ActivateAudioInterfaceAsync. Agile, since it is called on a thread of the
// audio service; it only signals its manual-reset event.
class Aktiviert final : public IActivateAudioInterfaceCompletionHandler, public IAgileObject {
 public:
  // With one reference for the caller's `Com`, or the system's error text.
  static std::expected<Com<Aktiviert>, std::string> neu();
  Aktiviert(const Aktiviert&) = delete;
  Aktiviert& operator=(const Aktiviert&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objekt) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE ActivateCompleted(IActivateAudioInterfaceAsyncOperation* vorgang) override;

  HANDLE ereignis() const { return ereignis_.get(); }

 private:
  explicit Aktiviert(Kerngriff ereignis) : ereignis_(std::move(ereignis)) {}
  ~Aktiviert() = default;

  std::atomic<ULONG> bezuege_{1};
  const Kerngriff ereignis_;
};

// Lines about building a stream. Retries come every second for as long as an outage lasts, so
// each line is written once per round of building, not once per attempt.
class Aufbaulog {
 public:
  void schreibe(const std::string& zeile);
  // A new round: after the stream ran, its next building tells its lines again.
  void neue_runde() { geschrieben_.clear(); }

 private:
  std::set<std::string> geschrieben_;
};

// What the system track learns about its ways to the system audio during one recording.
struct Systemweg {
  // This Windows has no process loopback, or it stayed silent: the output device for the rest of
  // the recording. After any other failure it is tried again at the next build.
  bool nur_ausgabegeraet = false;
  // The last stream came through process loopback: a change of way is logged, a repeat is not.
  bool ueber_prozess_loopback = false;
  bool ohne_waechter_gemeldet = false;
};

// A call the system refused: its answer, and the text for the log.
struct Absage {
  HRESULT code = E_FAIL;
  std::string text;
};

// One fresh, uninitialised audio client per call.
using Clientquelle = std::function<std::expected<Com<IAudioClient>, Absage>()>;

// Where the system track gets its clients: process loopback first, the output device's loopback
// where that is missing or fails. Tests stand in for either.
struct Systemquellen {
  Clientquelle prozess_loopback;
  Clientquelle ausgabegeraet;
};
Systemquellen echte_systemquellen();

std::expected<Strom, std::string> system_oeffnen(Systemweg& weg, Aufbaulog& log,
                                                 const Systemquellen& quellen = echte_systemquellen());
// The microphone of the current choice; a chosen device that is not there gives way to the
// communications device.
std::expected<Strom, std::string> mikrofon_oeffnen(Aufbaulog& log);

// Body of a capture thread: builds the track's stream, retrying every second while it cannot,
// captures until `wechsel` asks for a rebuild or a capture call fails, and ends when `stopp` is
// set (within about 100 ms when idle or during a retry wait). Outages become gaps in the `Sitzung`.
void faden(kern::spur::Spur spur, std::shared_ptr<kern::spur::Sitzung> sitzung, Flagge stopp, Flagge wechsel);

// One attempt to open a track's stream.
using Oeffner = std::function<std::expected<Strom, std::string>()>;
// The same thread with another source for the track's stream: tests stand in with it for a
// facility the platform under test lacks.
void faden(kern::spur::Spur spur, std::shared_ptr<kern::spur::Sitzung> sitzung, Flagge stopp, Flagge wechsel,
           Oeffner oeffner);

}  // namespace win::erfassung
