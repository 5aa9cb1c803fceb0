#pragma once
// The AAC encoder of the track writer: Media Foundation's sink writer turns the PCM of one chunk
// into an MP4 audio file, in memory, or through a scratch file where memory is refused.
//
// Needs MFStartup (done by the program at start) and COM on the calling thread.

#include <windows.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <mfreadwrite.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "kern/spur/kodierer.hpp"
#include "win/gemeinsam/com.hpp"

namespace win::kodierer {

// Where an encoder writes. The memory stream is made by `AacKodierer::neu`.
struct Speicher {
  Com<IStream> strom;
};
struct Datei {
  std::filesystem::path pfad;
};
using Ziel = std::variant<Speicher, Datei>;

// Time stamp and length of a sample in 100-ns units. The length is the difference of two
// truncated times, so the stamps of consecutive samples never drift from the frame count.
struct Zeitstempel {
  std::int64_t zeit;
  std::int64_t dauer;
};
// `frames_pro_sekunde` must not be 0.
Zeitstempel zeitstempel(std::uint64_t position, std::uint64_t frames, std::uint32_t frames_pro_sekunde);

enum class Art { Aac, Pcm };
// The encoded stream's type (Aac) or the input's (Pcm), 16 bits per sample.
std::expected<Com<IMFMediaType>, std::string> audiotyp(Art art, std::uint16_t kanaele, std::uint32_t frames_pro_sekunde);

// The whole content of a stream, read from its start wherever its seek pointer stands.
std::expected<std::vector<std::uint8_t>, std::string> strom_lesen(IStream* strom);

// The whole file; it is deleted afterwards (a failed delete is left to start-up).
std::expected<std::vector<std::uint8_t>, std::string> datei_holen(const std::filesystem::path& pfad);

// One chunk's encoder. Used by one thread at a time.
class AacKodierer final : public kern::spur::Kodierer {
 public:
  static std::expected<std::unique_ptr<AacKodierer>, std::string> neu(std::uint16_t kanaele,
                                                                      std::uint32_t frames_pro_sekunde, Ziel ziel);
  AacKodierer(const AacKodierer&) = delete;
  AacKodierer& operator=(const AacKodierer&) = delete;
  // A scratch file still there holds unencrypted audio: it goes with the encoder.
  ~AacKodierer() override;

  std::expected<void, std::string> schreibe(std::span<const std::int16_t> samples) override;
  std::expected<std::vector<std::uint8_t>, std::string> abschliessen() override;

  // Frames written so far: the time stamp of the next sample.
  std::uint64_t position() const { return position_; }
  bool im_speicher() const { return std::holds_alternative<Speicher>(ziel_); }

 private:
  AacKodierer(Ziel ziel, std::uint16_t kanaele, std::uint32_t frames_pro_sekunde);
  void datei_entfernen();

  Ziel ziel_;
  Com<IMFSinkWriter> schreiber_;  // empty once finished
  std::uint64_t position_ = 0;
  DWORD strom_index_ = 0;
  std::uint32_t frames_pro_sekunde_;
  std::uint16_t kanaele_;
};

// The program's one encoder factory, shared by every track writer.
class MfFabrik final : public kern::spur::KodiererFabrik {
 public:
  // `ersatzordner`: where scratch files go, the data folder's kern::ablage::OFFEN_ORDNER.
  explicit MfFabrik(std::filesystem::path ersatzordner) : ersatzordner_(std::move(ersatzordner)) {}

  std::expected<std::unique_ptr<kern::spur::Kodierer>, std::string> neu(std::uint16_t kanaele,
                                                                        std::uint32_t frames_pro_sekunde) const override;

  const std::filesystem::path& ersatzordner() const { return ersatzordner_; }

 private:
  const std::filesystem::path ersatzordner_;
};

}  // namespace win::kodierer
