/*
 * Encodes 16-bit PCM into AAC inside an MP4 through Media Foundation's sink writer.
 * `MfFabrik::neu` first asks for an encoder that writes to memory and falls back to one with a
 * scratch file. `AacKodierer::neu` returns only a writer that is ready for samples; `schreibe`
 * then stamps each block from the running frame count, and `abschliessen` finalizes the container
 * and hands back its bytes. Finishing empties the writer, after which both calls answer with
 * MF_E_SHUTDOWN. A scratch file is deleted once it has been read, on failure, or with the encoder.
 */
#include "win/kodierer.hpp"

#include <mfapi.h>
#include <mferror.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>

#include "kern/ablage/kennung.hpp"
#include "kern/protokoll.hpp"
#include "kern/utf8.hpp"
#include "win/gemeinsam/griff.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/mf.hpp"

namespace win::kodierer {
namespace {

constexpr std::uint64_t HUNDERT_NS_PRO_SEKUNDE = 10'000'000;

std::unexpected<std::string> fehler(HRESULT hr) { return std::unexpected(systemfehler::text_hr(hr)); }

// Multiplying a frame position by 10,000,000 overflows 64 bits from about 1.8e12 frames on, so the
// product is formed in 128.
__extension__ using U128 = unsigned __int128;

// Truncated 100-ns time of a frame position; beyond the 64-bit range of the stamp it saturates.
std::int64_t zeit_von(std::uint64_t position, std::uint32_t frames_pro_sekunde) {
  // Multiplied before dividing, to lose only the last fraction: frame 1 at 48,000 per second gives
  // 208, not 208.33.
  const U128 zeit = U128{position} * HUNDERT_NS_PRO_SEKUNDE / frames_pro_sekunde;
  constexpr auto GROESSTE = static_cast<U128>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(zeit, GROESSTE));
}

std::expected<std::vector<std::uint8_t>, std::string> datei_lesen(const std::filesystem::path& pfad) {
  // Sharing only for reading makes the open fail while another handle still has write access, so
  // the sink writer must be gone by then.
  Kerngriff datei(CreateFileW(pfad.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER groesse{};
  if (!datei || !GetFileSizeEx(datei.get(), &groesse)) return std::unexpected(systemfehler::letzter());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(groesse.QuadPart));
  std::size_t gelesen = 0;
  while (gelesen < bytes.size()) {
    // ReadFile counts in 32 bits; larger files are read in pieces of at most 1 GiB.
    const auto stueck = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - gelesen, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(datei.get(), bytes.data() + gelesen, stueck, &n, nullptr)) return std::unexpected(systemfehler::letzter());
    // The file ended before the size asked for at the start; the resize below cuts off the unread
    // rest.
    if (n == 0) break;
    gelesen += n;
  }
  bytes.resize(gelesen);
  return bytes;
}

}  // namespace

Zeitstempel zeitstempel(std::uint64_t position, std::uint64_t frames, std::uint32_t frames_pro_sekunde) {
  // An end beyond the 64-bit range stays at the maximum instead of wrapping to a time before the
  // start.
  const std::uint64_t ende = frames > std::numeric_limits<std::uint64_t>::max() - position
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : position + frames;
  const std::int64_t zeit = zeit_von(position, frames_pro_sekunde);
  // Blocks of 1024 frames at 48,000 per second start at 0, 213333 and 426666 and last 213333,
  // 213333 and 213334. They add up to exactly 640000, the time of frame 3072; a rounded length
  // repeated for each block would fall behind.
  return {zeit, zeit_von(ende, frames_pro_sekunde) - zeit};
}

std::expected<Com<IMFMediaType>, std::string> audiotyp(Art art, std::uint16_t kanaele,
                                                        std::uint32_t frames_pro_sekunde) {
  const auto mf = mf::funktionen();
  if (!mf) return std::unexpected(mf.error());
  Com<IMFMediaType> typ;
  HRESULT hr = (*mf)->MFCreateMediaType(typ.setzen());
  auto setze = [&](const GUID& schluessel, UINT32 wert) {
    // After the first failure the remaining steps are skipped, so `hr` still holds the error that
    // caused it when it is checked at the end.
    if (SUCCEEDED(hr)) hr = typ->SetUINT32(schluessel, wert);
  };
  if (SUCCEEDED(hr)) hr = typ->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  if (SUCCEEDED(hr)) hr = typ->SetGUID(MF_MT_SUBTYPE, art == Art::Aac ? MFAudioFormat_AAC : MFAudioFormat_PCM);
  setze(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  setze(MF_MT_AUDIO_SAMPLES_PER_SECOND, frames_pro_sekunde);
  setze(MF_MT_AUDIO_NUM_CHANNELS, kanaele);
  if (art == Art::Aac) {
    // 192 kbit/s for stereo, 128 kbit/s for mono.
    setze(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kanaele >= 2 ? 24'000 : 16'000);
  } else {
    // Must agree with rate, channels and 2 bytes per sample: 48,000 frames in stereo give 192,000
    // bytes per second and blocks of 4.
    setze(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, frames_pro_sekunde * kanaele * 2);
    setze(MF_MT_AUDIO_BLOCK_ALIGNMENT, kanaele * 2u);
    setze(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
  }
  if (FAILED(hr)) return fehler(hr);
  return typ;
}

std::expected<std::vector<std::uint8_t>, std::string> strom_lesen(IStream* strom) {
  if (!strom) return fehler(E_POINTER);
  STATSTG stand{};
  // STATFLAG_NONAME spares a name string that the caller would have to free.
  if (HRESULT hr = strom->Stat(&stand, STATFLAG_NONAME); FAILED(hr)) return fehler(hr);
  if (HRESULT hr = strom->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr); FAILED(hr)) return fehler(hr);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stand.cbSize.QuadPart), 0);
  std::size_t gelesen = 0;
  while (gelesen < bytes.size()) {
    const auto stueck = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - gelesen, 1u << 30));
    ULONG n = 0;
    if (HRESULT hr = strom->Read(bytes.data() + gelesen, stueck, &n); FAILED(hr)) return fehler(hr);
    // A successful read of 0 bytes means the end; without this check a stream shorter than its
    // stated size would loop forever.
    if (n == 0) break;
    gelesen += n;
  }
  bytes.resize(gelesen);
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> datei_holen(const std::filesystem::path& pfad) {
  auto bytes = datei_lesen(pfad);
  // Runs after a failed read too, so the error path also tries to remove the scratch file. The
  // result in `bytes` is already fixed and does not depend on the delete.
  DeleteFileW(pfad.c_str());
  return bytes;
}

// Only stores the values; the writer is set up in `neu`, which can report errors.
AacKodierer::AacKodierer(Ziel ziel, std::uint16_t kanaele, std::uint32_t frames_pro_sekunde)
    : ziel_(std::move(ziel)), frames_pro_sekunde_(frames_pro_sekunde), kanaele_(kanaele) {}

AacKodierer::~AacKodierer() { datei_entfernen(); }

void AacKodierer::datei_entfernen() {
  // The writer holds the file open until it is released.
  schreiber_.freigeben();
  // An empty path means the file was already handed over or removed, which makes a second call,
  // such as the destructor's, do nothing.
  if (auto* datei = std::get_if<Datei>(&ziel_); datei && !datei->pfad.empty()) {
    DeleteFileW(datei->pfad.c_str());
    datei->pfad.clear();
  }
}

std::expected<std::unique_ptr<AacKodierer>, std::string> AacKodierer::neu(std::uint16_t kanaele,
                                                                          std::uint32_t frames_pro_sekunde, Ziel ziel) {
  // Both values are divisors later: the channels in `schreibe`, the rate in `zeitstempel`.
  if (kanaele == 0 || frames_pro_sekunde == 0) return fehler(E_INVALIDARG);
  const auto mf = mf::funktionen();
  if (!mf) return std::unexpected(mf.error());
  // Owned from the start, so that a failure below also removes a file the writer created.
  std::unique_ptr<AacKodierer> k(new AacKodierer(std::move(ziel), kanaele, frames_pro_sekunde));

  Com<IMFAttributes> attribute;
  HRESULT hr = (*mf)->MFCreateAttributes(attribute.setzen(), 2);
  // A byte stream has no file extension from which the container could be inferred, so MP4 is
  // named here.
  if (SUCCEEDED(hr)) hr = attribute->SetGUID(MF_TRANSCODE_CONTAINERTYPE, MFTranscodeContainerType_MPEG4);
  // A capture thread holding the session lock must never wait for the encoder.
  if (SUCCEEDED(hr)) hr = attribute->SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING, TRUE);
  if (FAILED(hr)) return fehler(hr);

  if (auto* speicher = std::get_if<Speicher>(&k->ziel_)) {
    // TRUE ties the global memory to the stream: it is freed with the last reference.
    if (hr = CreateStreamOnHGlobal(nullptr, TRUE, speicher->strom.setzen()); FAILED(hr)) return fehler(hr);
    Com<IMFByteStream> bytestrom;
    if (hr = (*mf)->MFCreateMFByteStreamOnStream(speicher->strom.get(), bytestrom.setzen()); FAILED(hr)) return fehler(hr);
    hr = (*mf)->MFCreateSinkWriterFromURL(nullptr, bytestrom.get(), attribute.get(), k->schreiber_.setzen());
  } else {
    const auto& pfad = std::get<Datei>(k->ziel_).pfad;
    hr = (*mf)->MFCreateSinkWriterFromURL(pfad.c_str(), nullptr, attribute.get(), k->schreiber_.setzen());
  }
  if (FAILED(hr)) return fehler(hr);

  // The output type describes what goes into the file, the input type what `schreibe` delivers.
  // Both carry the same channels and rate, and the sink writer places the AAC encoder between
  // them. The stream must be added before its input type can be set, and both must precede
  // BeginWriting.
  auto ausgabe = audiotyp(Art::Aac, kanaele, frames_pro_sekunde);
  if (!ausgabe) return std::unexpected(ausgabe.error());
  if (hr = k->schreiber_->AddStream(ausgabe->get(), &k->strom_index_); FAILED(hr)) return fehler(hr);
  auto eingabe = audiotyp(Art::Pcm, kanaele, frames_pro_sekunde);
  if (!eingabe) return std::unexpected(eingabe.error());
  if (hr = k->schreiber_->SetInputMediaType(k->strom_index_, eingabe->get(), nullptr); FAILED(hr)) return fehler(hr);
  if (hr = k->schreiber_->BeginWriting(); FAILED(hr)) return fehler(hr);
  return k;
}

std::expected<void, std::string> AacKodierer::schreibe(std::span<const std::int16_t> samples) {
  if (!schreiber_) return fehler(MF_E_SHUTDOWN);
  // Counts whole frames only: 7 samples in stereo are 3 frames, and the seventh sample is not
  // written.
  const std::uint64_t frames = samples.size() / kanaele_;
  if (frames == 0) return {};
  const std::uint64_t bytes = frames * kanaele_ * sizeof(std::int16_t);
  // Media Foundation takes buffer sizes as DWORD; a larger block would be cut by the casts below.
  if (bytes > MAXDWORD) return fehler(E_INVALIDARG);

  const auto mf = mf::funktionen();
  if (!mf) return std::unexpected(mf.error());
  Com<IMFMediaBuffer> puffer;
  if (HRESULT hr = (*mf)->MFCreateMemoryBuffer(static_cast<DWORD>(bytes), puffer.setzen()); FAILED(hr)) return fehler(hr);
  BYTE* ziel = nullptr;
  if (HRESULT hr = puffer->Lock(&ziel, nullptr, nullptr); FAILED(hr)) return fehler(hr);
  std::memcpy(ziel, samples.data(), bytes);
  HRESULT hr = puffer->Unlock();
  // A new buffer has a current length of 0 and would count as empty despite the copied data.
  if (SUCCEEDED(hr)) hr = puffer->SetCurrentLength(static_cast<DWORD>(bytes));
  Com<IMFSample> probe;
  if (SUCCEEDED(hr)) hr = (*mf)->MFCreateSample(probe.setzen());
  if (SUCCEEDED(hr)) hr = probe->AddBuffer(puffer.get());
  const Zeitstempel stempel = zeitstempel(position_, frames, frames_pro_sekunde_);
  if (SUCCEEDED(hr)) hr = probe->SetSampleTime(stempel.zeit);
  if (SUCCEEDED(hr)) hr = probe->SetSampleDuration(stempel.dauer);
  if (SUCCEEDED(hr)) hr = schreiber_->WriteSample(strom_index_, probe.get());
  if (FAILED(hr)) return fehler(hr);
  // Advances only after the writer took the sample, so a failed block leaves no gap in the time
  // stamps.
  position_ += frames;
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> AacKodierer::abschliessen() {
  if (!schreiber_) return fehler(MF_E_SHUTDOWN);
  // Moved out first, so that the member is empty whatever Finalize returns and no second attempt
  // reaches the writer.
  Com<IMFSinkWriter> schreiber = std::move(schreiber_);
  const HRESULT hr = schreiber->Finalize();
  // Must come before the scratch file is read or deleted, since the writer keeps it open.
  schreiber.freigeben();
  if (FAILED(hr)) {
    datei_entfernen();
    return std::unexpected(fmt::format("Finalize: {}", systemfehler::text_hr(hr)));
  }
  if (auto* speicher = std::get_if<Speicher>(&ziel_)) {
    auto bytes = strom_lesen(speicher->strom.get());
    speicher->strom.freigeben();
    if (!bytes) return bytes;
    return kern::spur::mp4_pruefen(std::move(*bytes));
  }
  auto& datei = std::get<Datei>(ziel_);
  auto bytes = datei_holen(datei.pfad);
  // Marks the file as dealt with, so the destructor does not try to delete it again.
  datei.pfad.clear();
  return bytes;
}

std::expected<std::unique_ptr<kern::spur::Kodierer>, std::string> MfFabrik::neu(std::uint16_t kanaele,
                                                                                 std::uint32_t frames_pro_sekunde) const {
  // A failure here goes only to the log; the caller sees an error only if the file variant fails
  // as well, and then that one's.
  auto im_speicher = AacKodierer::neu(kanaele, frames_pro_sekunde, Speicher{});
  if (im_speicher) return std::unique_ptr<kern::spur::Kodierer>(std::move(*im_speicher));
  kern::protokoll::schreibe(
      fmt::format("Kodierer im Speicher ging nicht ({}), ersatzweise über eine Datei", im_speicher.error()));

  // A folder that cannot be made shows itself in the writer's error below.
  std::error_code ignoriert;
  std::filesystem::create_directories(ersatzordner_, ignoriert);
  const auto pfad = ersatzordner_ / kern::utf8::pfad(kern::ablage::neue_id() + ".m4a");
  auto in_datei = AacKodierer::neu(kanaele, frames_pro_sekunde, Datei{pfad});
  if (!in_datei) return std::unexpected(std::move(in_datei.error()));
  return std::unique_ptr<kern::spur::Kodierer>(std::move(*in_datei));
}

}  // namespace win::kodierer
