/*
 * Drives Horcher by calling its notification methods directly, so these cases need no real device
 * change, and then runs faden on a thread of its own. In the table tests, nach() sets the
 * microphone choice, delivers one notification and hands back the two flags and the captured log
 * lines for comparison with a row. The choice in mikrofon::WAHL is shared by the whole process, so
 * the fixture saves and restores it. The thread tests steer faden through the stop flag alone.
 */
#include "win/geraete.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/mikrofon.hpp"

namespace win::geraete {
namespace {

// Needed in both widths because the choice is stored narrow while the notifications carry wide
// ids. The two must stay identical, or the rows that expect a match fail.
const std::string GEWAEHLT = "{0.0.1.00000000}.{206651ae-143e-4311-a3c5-03caf649034b}";
const std::wstring GEWAEHLT_W = L"{0.0.1.00000000}.{206651ae-143e-4311-a3c5-03caf649034b}";

class HorcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lock(mikrofon::WAHL.sperre);
    // Reads the raw value, not wahl(), which turns an empty choice into "kommunikation" and would
    // make TearDown restore something else.
    vorher_ = mikrofon::WAHL.wert;
  }
  void TearDown() override { mikrofon::setze_wahl(vorher_); }

  // What one notification did: which flags it set and which lines it logged.
  struct Wirkung {
    bool system = false;
    bool mikrofon = false;
    std::vector<std::string> zeilen;
  };
  // Flags, log capture and Horcher are new for each call, so no row sees what an earlier one left
  // behind. The choice is set before the notification because the reaction depends on it. S_OK is
  // demanded here for every notification, including ignored ones.
  template <class F>
  Wirkung nach(const std::string& wahl, F&& melden) {
    mikrofon::setze_wahl(wahl);
    test::Protokollmitschnitt protokoll;
    Flagge system = neue_flagge(), mikro = neue_flagge();
    Com<Horcher> horcher(new Horcher(system, mikro));
    EXPECT_EQ(melden(*horcher.get()), S_OK);
    return {system->load(), mikro->load(), protokoll.zeilen()};
  }

 private:
  std::string vorher_;
};

TEST_F(HorcherTest, NeuesStandardgeraet) {
  struct Fall {
    std::string wahl;
    EDataFlow fluss;
    ERole rolle;
    const wchar_t* id;
    bool system, mikrofon;
    std::string zeile;  // empty: nothing logged
  };
  // One change of default can arrive once per role, so just one role may count. For output that is
  // eConsole: {r1} raises the flag there but not for eMultimedia or eCommunications. For capture
  // the choice picks the role: "standard" reacts to eConsole, "kommunikation" or empty to
  // eCommunications, a fixed device id to neither. A null id still raises the flag and logs an
  // empty name.
  const Fall faelle[] = {
      {"kommunikation", eRender, eConsole, L"{r1}", true, false, "Neues Ausgabegerät: {r1}"},
      {"kommunikation", eRender, eMultimedia, L"{r1}", false, false, ""},
      {"kommunikation", eRender, eCommunications, L"{r1}", false, false, ""},
      {"kommunikation", eRender, eConsole, nullptr, true, false, "Neues Ausgabegerät: "},
      {"kommunikation", eCapture, eCommunications, L"{c1}", false, true, "Neues Aufnahmegerät (kommunikation): {c1}"},
      {"", eCapture, eCommunications, L"{c1}", false, true, "Neues Aufnahmegerät (kommunikation): {c1}"},
      {"kommunikation", eCapture, eConsole, L"{c1}", false, false, ""},
      {"standard", eCapture, eConsole, L"{c2}", false, true, "Neues Aufnahmegerät (standard): {c2}"},
      {"standard", eCapture, eCommunications, L"{c2}", false, false, ""},
      {"standard", eCapture, eMultimedia, L"{c2}", false, false, ""},
      {GEWAEHLT, eCapture, eConsole, L"{c2}", false, false, ""},
      {GEWAEHLT, eCapture, eCommunications, L"{c2}", false, false, ""},
      {"standard", eAll, eConsole, L"{c2}", false, false, ""},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(testing::Message() << "Wahl \"" << f.wahl << "\", Fluss " << f.fluss << ", Rolle " << f.rolle);
    const Wirkung w = nach(f.wahl, [&](Horcher& h) { return h.OnDefaultDeviceChanged(f.fluss, f.rolle, f.id); });
    EXPECT_EQ(w.system, f.system);
    EXPECT_EQ(w.mikrofon, f.mikrofon);
    // Compares the whole list, so a second, unexpected line fails the row too.
    EXPECT_EQ(w.zeilen, f.zeile.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.zeile});
  }
}

TEST_F(HorcherTest, ZustandDesGewaehltenMikrofons) {
  struct Fall {
    std::string wahl;
    const wchar_t* id;
    DWORD zustand;
    bool mikrofon;
    std::string zeile;
  };
  // Any state of the chosen device counts, ACTIVE included, so its return is noticed as well as
  // its loss. The log shows the numeric DEVICE_STATE value, such as 8 for UNPLUGGED.
  const Fall faelle[] = {
      {GEWAEHLT, GEWAEHLT_W.c_str(), DEVICE_STATE_NOTPRESENT, true, "Gewähltes Mikrofon: Zustand 4"},
      {GEWAEHLT, GEWAEHLT_W.c_str(), DEVICE_STATE_UNPLUGGED, true, "Gewähltes Mikrofon: Zustand 8"},
      {GEWAEHLT, GEWAEHLT_W.c_str(), DEVICE_STATE_ACTIVE, true, "Gewähltes Mikrofon: Zustand 1"},
      {GEWAEHLT, L"{0.0.1.00000000}.{anderes}", DEVICE_STATE_NOTPRESENT, false, ""},
      {GEWAEHLT, nullptr, DEVICE_STATE_NOTPRESENT, false, ""},
      // Choices that follow a default ignore state changes, even of a device named like them.
      {"standard", L"standard", DEVICE_STATE_NOTPRESENT, false, ""},
      {"kommunikation", GEWAEHLT_W.c_str(), DEVICE_STATE_NOTPRESENT, false, ""},
      {"", L"", DEVICE_STATE_NOTPRESENT, false, ""},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(testing::Message() << "Wahl \"" << f.wahl << "\", Zustand " << f.zustand);
    const Wirkung w = nach(f.wahl, [&](Horcher& h) { return h.OnDeviceStateChanged(f.id, f.zustand); });
    EXPECT_FALSE(w.system);
    EXPECT_EQ(w.mikrofon, f.mikrofon);
    EXPECT_EQ(w.zeilen, f.zeile.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.zeile});
  }
}

TEST_F(HorcherTest, UebrigeMeldungenAendernNichts) {
  const PROPERTYKEY schluessel{};
  // Uses the chosen device's own id, the likeliest to trigger a reaction. The first result other
  // than S_OK ends the chain and reaches the check in nach().
  const Wirkung w = nach(GEWAEHLT, [&](Horcher& h) {
    HRESULT hr = h.OnDeviceAdded(GEWAEHLT_W.c_str());
    if (hr == S_OK) hr = h.OnDeviceRemoved(GEWAEHLT_W.c_str());
    if (hr == S_OK) hr = h.OnPropertyValueChanged(GEWAEHLT_W.c_str(), schluessel);
    return hr;
  });
  EXPECT_FALSE(w.system);
  EXPECT_FALSE(w.mikrofon);
  EXPECT_TRUE(w.zeilen.empty());
}

TEST(Horcher, SchnittstellenDesBenachrichtigers) {
  Com<Horcher> horcher(new Horcher(neue_flagge(), neue_flagge()));
  Com<IMMNotificationClient> client;
  ASSERT_EQ(horcher.abfragen(client), S_OK);
  // Casts to the interface before void*, since a base subobject may sit at another address than
  // the object itself.
  EXPECT_EQ(static_cast<void*>(client.get()), static_cast<void*>(static_cast<IMMNotificationClient*>(horcher.get())));
  Com<IUnknown> unbekannt;
  EXPECT_EQ(horcher.abfragen(unbekannt), S_OK);
  Com<IStream> fremd;
  EXPECT_EQ(horcher.abfragen(fremd), E_NOINTERFACE);
  EXPECT_FALSE(fremd);
}

// The watcher as the recorder runs it, on a thread of its own.
class Waechter : public ::testing::Test {
 protected:
  // A test that failed half-way must not leave the thread running, or the future would wait forever.
  void TearDown() override { stopp_->store(true); }
  void starten() {
    // launch::async forces a real thread; a deferred task would not run until someone waited for
    // it.
    ende_ = std::async(std::launch::async, [this] { faden(system_, mikrofon_, stopp_); });
  }
  // The thread must notice the stop flag within its 200 ms step; the deadline is generous.
  bool endet_nach_stopp() {
    // Call starten() first: waiting on a future without a task is undefined.
    stopp_->store(true);
    return ende_.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }

  test::Protokollmitschnitt protokoll;
  Flagge system_ = neue_flagge(), mikrofon_ = neue_flagge(), stopp_ = neue_flagge();
  // Declared last and so destroyed first: its destructor waits for the thread while the flags and
  // the log capture still exist.
  std::future<void> ende_;
};

TEST_F(Waechter, MeldetSichAnUndEndetMitDemStopp) {
  starten();
  // Registered or refused: either way the thread then only waits for the stop flag.
  EXPECT_EQ(ende_.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Must hold before the checks below, so that the thread can no longer log or set a flag while
  // they read.
  ASSERT_TRUE(endet_nach_stopp());
  // front() is evaluated only when the check fails, that is, when there is a line.
  EXPECT_TRUE(protokoll.zeilen().empty()) << protokoll.zeilen().front();
  EXPECT_FALSE(system_->load());
  EXPECT_FALSE(mikrofon_->load());
}

TEST_F(Waechter, SchonGestopptEndetSofort) {
  stopp_->store(true);
  starten();
  EXPECT_EQ(ende_.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace win::geraete
