// The capture thread and the system track's ways on stand-in audio clients: answers of the
// audio engine that no real device gives on demand.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "tests/win/aufnahme.hpp"
#include "win/erfassung/erfassung.hpp"
#include "win/gemeinsam/systemfehler.hpp"

namespace win::erfassung {
namespace {

using kern::spur::Spur;

// One COM interface with a thread-safe reference count.
template <class I>
class Einfach : public I {
 public:
  // A successful query adds a reference that the caller has to release; an unknown interface
  // leaves the count alone and nulls the pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objekt) override {
    if (!objekt) return E_POINTER;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(I)) {
      *objekt = nullptr;
      return E_NOINTERFACE;
    }
    *objekt = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++bezuege_; }
  // The new count is kept in a local because bezuege_ is gone after the delete. Reading the member
  // again could also see the change of another thread.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG rest = --bezuege_;
    if (rest == 0) delete this;
    return rest;
  }

 protected:
  // Virtual because Release deletes through this base, and the members of the derived class must
  // be destroyed too.
  virtual ~Einfach() = default;

 private:
  // Starts at 1, the reference of whoever called new.
  std::atomic<ULONG> bezuege_{1};
};

// A capture service that hands out the packets of its script, then, if asked to, one packet of
// 10 ms whenever the clock has moved on by as much. As the engine does, it refuses a GetBuffer
// while the last packet is not released.
class Pakete final : public Einfach<IAudioCaptureClient> {
 public:
  // folge lists packet sizes in frames, and 0 stands for an empty packet. The clock for im_takt
  // runs from construction, not from Start.
  Pakete(std::vector<UINT32> folge, bool im_takt, DWORD flags = 0)
      : folge_(folge.begin(), folge.end()), im_takt_(im_takt), flags_(flags), beginn_(uhr::jetzt()) {}

  // Reports 1 for any waiting packet instead of its size. An empty packet is thus announced as
  // well; with its true size of 0 it would look like no packet at all.
  HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
    std::lock_guard lock(sperre_);
    *frames = naechstes() ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** daten, UINT32* frames, DWORD* flags, UINT64* position,
                                      UINT64* qpc) override {
    std::lock_guard lock(sperre_);
    // Checked before the script is touched, so a refused call loses no packet.
    if (gehalten_) return AUDCLNT_E_OUT_OF_ORDER;
    const auto n = naechstes();
    // This is a success code, so a caller testing only for failure would go on. Nothing is held
    // now, and a ReleaseBuffer after it is refused.
    if (!n) return AUDCLNT_S_BUFFER_EMPTY;
    // naechstes() also looks at the script first, so n came from folge_ exactly when folge_ is not
    // empty. Both places must keep that order.
    if (!folge_.empty()) folge_.pop_front();
    else ++im_takt_geliefert_;
    gehalten_ = *n;
    // Two samples a frame are enough for stereo, so 480 frames fill 960 samples; a mono reader
    // uses the first 480. The value is 1000 even when the flags say silent, so a reader that
    // ignored the flag would record sound. The memory stays unchanged until the release, because
    // GetBuffer is refused before it.
    puffer_.assign(std::size_t{*n} * 2, 1000);
    *daten = *n ? reinterpret_cast<BYTE*>(puffer_.data()) : nullptr;
    *frames = *n;
    *flags = flags_;
    if (position) *position = 0;
    if (qpc) *qpc = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) override {
    std::lock_guard lock(sperre_);
    if (!gehalten_) return AUDCLNT_E_OUT_OF_ORDER;
    // Zero is accepted for a packet of any size and ends it here just like the full count; the
    // packet is not offered again.
    if (frames != 0 && frames != *gehalten_) return AUDCLNT_E_INVALID_SIZE;
    if (*gehalten_ == 0) ++leer_freigegeben_;
    gehalten_.reset();
    return S_OK;
  }

  // An empty script is not enough: the last packet must also have been released, otherwise the
  // reader may still be working on it.
  bool abgespielt() const {
    std::lock_guard lock(sperre_);
    return folge_.empty() && !gehalten_;
  }
  int leer_freigegeben() const {
    std::lock_guard lock(sperre_);
    return leer_freigegeben_;
  }

 private:
  // 10 ms at 48,000 frames a second.
  static constexpr UINT32 TAKT_FRAMES = 480;
  // REQUIRES: sperre_ held.
  std::optional<UINT32> naechstes() const {
    if (!folge_.empty()) return folge_.front();
    // The number of packets due so far, 100 for each second. After 25 ms it is 2.5, so a third
    // packet goes out while the count is 2, and a fourth has to wait until 30 ms have passed. A
    // reader that was late gets the missed packets one after the other.
    const double faellig = (uhr::jetzt() - beginn_) * kern::spur::FRAMES_PRO_SEKUNDE / TAKT_FRAMES;
    if (im_takt_ && static_cast<double>(im_takt_geliefert_) < faellig) return TAKT_FRAMES;
    return std::nullopt;
  }

  // The capture thread fetches packets while the test thread asks abgespielt(). Mutable so that
  // the const queries can lock it.
  mutable std::mutex sperre_;
  std::deque<UINT32> folge_;
  const bool im_takt_;
  const DWORD flags_;
  const double beginn_;
  std::uint64_t im_takt_geliefert_ = 0;
  // An optional, because a held packet of 0 frames must differ from no held packet.
  std::optional<UINT32> gehalten_;  // frames of the packet handed out and not yet released
  std::vector<std::int16_t> puffer_;
  int leer_freigegeben_ = 0;
};

// An audio client that answers Initialize as told and serves its capture service.
class Client final : public Einfach<IAudioClient> {
 public:
  // By default there is neither script nor clock: the stream starts normally but never has a
  // packet.
  explicit Client(HRESULT initialisierung = S_OK, Com<Pakete> pakete = Com<Pakete>(new Pakete({}, false)))
      : initialisierung_(initialisierung), pakete_(std::move(pakete)) {}

  HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME, REFERENCE_TIME, const WAVEFORMATEX*,
                                       LPCGUID) override {
    return initialisierung_;
  }
  // The calls answered with E_NOTIMPL supply no value. Capture code that comes to depend on one of
  // them needs a real answer here.
  HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*, WAVEFORMATEX**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Start() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
  // The handle is accepted but not kept, so this client never signals it. Packets are fetched only
  // if the reader also asks when its wait runs out.
  HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return S_OK; }
  // Hands out the same object each time with a new reference, so a test that keeps its own pointer
  // sees what the capture thread did with the packets.
  HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** objekt) override {
    return pakete_->QueryInterface(iid, objekt);
  }

 private:
  const HRESULT initialisierung_;
  const Com<Pakete> pakete_;
};

// The playback device's peak meter, always at the same level.
class Pegel final : public Einfach<IAudioMeterInformation> {
 public:
  explicit Pegel(float wert) : wert_(wert) {}
  HRESULT STDMETHODCALLTYPE GetPeakValue(float* wert) override {
    *wert = wert_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32, float*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }

 private:
  const float wert_;
};

// Runs a single capture thread on streams that the test supplies through its opener.
class Attrappenfaden : public test::Aufnahme {
 protected:
  // Joins first, for the thread still uses the fixture when an ASSERT has left the test early.
  void TearDown() override {
    anhalten();
    test::Aufnahme::TearDown();
  }
  void starten(Spur spur, const std::shared_ptr<kern::spur::Sitzung>& sitzung, Oeffner oeffner) {
    // The device change flag is a fresh one that nobody else holds, so a rebuild in these tests
    // can only come from the stream itself.
    faden_ = std::thread([=, this] { faden(spur, sitzung, stopp, neue_flagge(), oeffner); });
  }
  void anhalten() {
    stopp->store(true);
    // After a join the thread is no longer joinable, which makes the second call from TearDown
    // harmless.
    if (faden_.joinable()) faden_.join();
  }

  Flagge stopp = neue_flagge();

 private:
  std::thread faden_;
};

// If an empty packet were not released, the next GetBuffer would be refused as out of order and
// the script would never play to its end. The mono track must hold exactly the three full packets,
// 3 * 480 = 1440 samples of 1000.
TEST_F(Attrappenfaden, LeeresPaketWirdFreigegebenUndDieErfassungLaeuftWeiter) {
  const auto sitzung = sitzung_bauen();
  const Com<Pakete> pakete(new Pakete({480, 0, 480, 0, 480}, false));
  // Shared because the opener is copied into the thread, and atomic because the test reads it
  // while the thread may be counting.
  const auto geoeffnet = std::make_shared<std::atomic<int>>(0);
  starten(Spur::Mic, sitzung, [=]() -> std::expected<Strom, std::string> {
    if ((*geoeffnet)++ > 0) return std::unexpected("nur ein Strom");
    // Needs the namespace, since the fixture's own starten() hides the free function inside the
    // test.
    return erfassung::starten(Com<IAudioClient>(new Client(S_OK, pakete)), 1);
  });
  ASSERT_TRUE(test::bis([&] { return pakete->abgespielt(); }, std::chrono::seconds(5)))
      << "nicht alle Pakete abgeholt; Neuaufbau: " << steht_im_log("Neuaufbau mic");
  anhalten();
  (void)sitzung->beenden(uhr::jetzt());

  EXPECT_EQ(pakete->leer_freigegeben(), 2);
  EXPECT_EQ(*geoeffnet, 1) << "kein Neuaufbau";
  EXPECT_FALSE(steht_im_log("Neuaufbau mic"));
  const auto proben = this->proben(Spur::Mic);
  EXPECT_EQ(std::count(proben.begin(), proben.end(), 1000), 3 * 480);
}

// The loopback keeps delivering silent packets while the meter shows playback, so only the two
// together reveal the fault. The gap has to reach back to where the silence began, not just cover
// the switch to the second stream.
TEST_F(Attrappenfaden, StummerProzessLoopbackWirdLueckeAbBeginnDerStille) {
  const auto sitzung = sitzung_bauen();
  const auto geoeffnet = std::make_shared<std::atomic<int>>(0);
  starten(Spur::System, sitzung, [=]() -> std::expected<Strom, std::string> {
    // First process loopback, correctly paced digital silence while the device plays; then the
    // output device, which delivers nothing.
    const bool erst = (*geoeffnet)++ == 0;
    auto strom = erfassung::starten(
        Com<IAudioClient>(new Client(S_OK, Com<Pakete>(new Pakete({}, erst, AUDCLNT_BUFFERFLAGS_SILENT)))), 2);
    // A steady level of 0.5 means that the device is playing. The second stream gets no meter, so
    // its lack of packets is not judged again.
    if (strom && erst) strom->wiedergabe = Com<IAudioMeterInformation>(new Pegel(0.5f));
    return strom;
  });
  // The second "system läuft" shows that the replacement stream is running, not merely that the
  // opener was called.
  ASSERT_TRUE(test::bis([&] { return *geoeffnet == 2 && zeilen_mit("system läuft") == 2; }));
  anhalten();
  const auto ende = sitzung->beenden(uhr::jetzt());

  EXPECT_EQ(zeilen_mit("Systemton stumm trotz Wiedergabe, weiter über das Ausgabegerät"), 1u);
  const auto stumm = test::luecken(ende.luecken, "system", "Systemton stumm, weiter über das Ausgabegerät");
  ASSERT_EQ(stumm.size(), 1u);
  // Five seconds of missed playback from the stream's start, not the few milliseconds of the rebuild.
  EXPECT_GE(stumm[0].dauer_ms, 4'500u);
  EXPECT_LT(stumm[0].bei_ms, 2'000u);
}

// What the stand-in for process loopback answers to one call.
struct Antwort {
  HRESULT aktivierung = S_OK;      // a refusal of the activation, or S_OK for a client
  HRESULT initialisierung = S_OK;  // that client's answer to Initialize
};

using Systemwege = test::Aufnahme;

// A refusal that means process loopback is missing must settle the way for good, while a passing
// one must lead to a new try at the next build. Each case makes three builds with the same weg and
// compares the calls, the final state and the exact log lines.
TEST_F(Systemwege, ProzessLoopbackNurAufgegebenWennErFehlt) {
  const HRESULT DATEI_FEHLT = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const auto text = [](HRESULT hr) { return systemfehler::text_hr(hr); };
  const std::string PL = "Systemton über Process Loopback, ohne die Klänge des Programms";
  const std::string VORERST = "Systemton vorerst über das Ausgabegerät, Process Loopback beim nächsten Aufbau wieder: ";
  const std::string FEHLT = "Systemton über das Ausgabegerät, Process Loopback nicht verfügbar: ";
  const std::string INIT_ERST = "Systemton: Initialize mit Flags 0x88060000 abgelehnt: ";
  const std::string INIT_ZWEIT = "Systemton: Initialize mit Flags 0x60000 abgelehnt: ";
  struct Fall {
    std::string was;
    std::vector<Antwort> antworten;  // one per call; the last one repeats
    bool ausgabegeraet_da;
    bool fuer_immer;
    int aufrufe;  // of process loopback over three builds
    std::vector<std::string> zeilen;
  };
  // The calls follow from the answers. One call a build gives 3, and giving up at once leaves 1. A
  // refused Initialize is tried again with other flags on a new client, which makes 2 before
  // giving up, or 2 * 3 = 6 if the refusal is passing. Where the second flags work, the first
  // build takes 2 calls and the others 1 each, so 4. The line for process loopback appears only
  // when that way is newly taken, hence once there but twice around a dropout.
  const Fall faelle[] = {
      {"Zeitueberschreitung", {{E_PENDING}}, true, false, 3,
       {VORERST + text(E_PENDING), VORERST + text(E_PENDING), VORERST + text(E_PENDING)}},
      {"Geraetepfad fehlt, wie unter Wine", {{DATEI_FEHLT}}, true, true, 1, {FEHLT + text(DATEI_FEHLT)}},
      {"Klasse nicht registriert", {{REGDB_E_CLASSNOTREG}}, true, true, 1, {FEHLT + text(REGDB_E_CLASSNOTREG)}},
      {"beide Initialize abgelehnt", {{S_OK, AUDCLNT_E_UNSUPPORTED_FORMAT}}, true, true, 2,
       {INIT_ERST + text(AUDCLNT_E_UNSUPPORTED_FORMAT), INIT_ZWEIT + text(AUDCLNT_E_UNSUPPORTED_FORMAT),
        FEHLT + text(AUDCLNT_E_UNSUPPORTED_FORMAT)}},
      {"Initialize waehrend eines Geraetewechsels", {{S_OK, AUDCLNT_E_DEVICE_INVALIDATED}}, true, false, 6,
       {INIT_ERST + text(AUDCLNT_E_DEVICE_INVALIDATED), INIT_ZWEIT + text(AUDCLNT_E_DEVICE_INVALIDATED),
        VORERST + text(AUDCLNT_E_DEVICE_INVALIDATED), INIT_ERST + text(AUDCLNT_E_DEVICE_INVALIDATED),
        INIT_ZWEIT + text(AUDCLNT_E_DEVICE_INVALIDATED), VORERST + text(AUDCLNT_E_DEVICE_INVALIDATED),
        INIT_ERST + text(AUDCLNT_E_DEVICE_INVALIDATED), INIT_ZWEIT + text(AUDCLNT_E_DEVICE_INVALIDATED),
        VORERST + text(AUDCLNT_E_DEVICE_INVALIDATED)}},
      {"erste Flags abgelehnt, zweite genommen", {{S_OK, E_INVALIDARG}, {}}, true, false, 4,
       {INIT_ERST + text(E_INVALIDARG), PL}},
      {"nach einem Aussetzer wieder Process Loopback", {{}, {E_PENDING}, {}}, true, false, 3,
       {PL, VORERST + text(E_PENDING), PL}},
      {"ohne Ausgabegeraet wird Process Loopback weiter versucht", {{E_PENDING}}, false, false, 3,
       {VORERST + text(E_PENDING), VORERST + text(E_PENDING), VORERST + text(E_PENDING)}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    int aufrufe = 0;
    Systemquellen quellen;
    quellen.prozess_loopback = [&]() -> std::expected<Com<IAudioClient>, Absage> {
      // The index stops at the last answer while aufrufe goes on counting: with three answers, a
      // fourth call would get index 2 again.
      const Antwort a = f.antworten[std::min<std::size_t>(aufrufe++, f.antworten.size() - 1)];
      if (FAILED(a.aktivierung)) return std::unexpected(Absage{a.aktivierung, systemfehler::text_hr(a.aktivierung)});
      return Com<IAudioClient>(new Client(a.initialisierung));
    };
    quellen.ausgabegeraet = [&]() -> std::expected<Com<IAudioClient>, Absage> {
      // Without an output device either, every build fails, and this must not mark process
      // loopback as given up.
      if (!f.ausgabegeraet_da) return std::unexpected(Absage{E_FAIL, "kein Ausgabegerät"});
      return Com<IAudioClient>(new Client());
    };
    const std::size_t vorher = log.zeilen().size();
    // Both outlive the three builds, as weg carries the decision from one to the next, and both
    // are new for each case.
    Systemweg weg;
    Aufbaulog aufbau;
    for (int aufbauten = 0; aufbauten < 3; ++aufbauten) {
      // Without a new round the repeated fallback lines would be held back, and the cases that
      // expect them three times would fail.
      aufbau.neue_runde();
      const auto strom = system_oeffnen(weg, aufbau, quellen);
      EXPECT_EQ(strom.has_value(), f.ausgabegeraet_da) << (strom ? "" : strom.error());
    }
    EXPECT_EQ(weg.nur_ausgabegeraet, f.fuer_immer);
    EXPECT_EQ(aufrufe, f.aufrufe);
    // The meter for the silence watch is the real device's; whether it is there does not matter here.
    std::vector<std::string> zeilen;
    const auto alle = log.zeilen();
    for (auto it = alle.begin() + static_cast<std::ptrdiff_t>(vorher); it != alle.end(); ++it)
      if (it->starts_with("Systemton") && !it->starts_with("Systemton ohne Wächter")) zeilen.push_back(*it);
    EXPECT_EQ(zeilen, f.zeilen);
  }
}

}  // namespace
}  // namespace win::erfassung
