#pragma once
// Stand-ins for the platform's encoder and cipher: they record what they were given and fail on
// request, so tests can see every frame and every context that reached them.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "kern/ablage/tresor.hpp"
#include "kern/spur/kodierer.hpp"

namespace test {

// Bound to its context like DPAPI: the context is part of the blob and checked on the way back.
class ProbeTresor : public kern::ablage::Tresor {
 public:
  explicit ProbeTresor(std::set<std::string> scheitert_bei = {}) : scheitert_bei_(std::move(scheitert_bei)) {}

  std::expected<std::vector<std::uint8_t>, std::string> verschluesseln(std::span<const std::uint8_t> klar,
                                                                       std::string_view kontext) const override {
    if (scheitert_bei_.contains(std::string(kontext))) return std::unexpected("DPAPI: Probe verweigert");
    std::vector<std::uint8_t> aus(kontext.begin(), kontext.end());
    aus.push_back('|');
    for (std::uint8_t b : klar) aus.push_back(b ^ 0x5A);
    return aus;
  }

  std::expected<std::vector<std::uint8_t>, std::string> entschluesseln(std::span<const std::uint8_t> geheim,
                                                                       std::string_view kontext) const override {
    if (geheim.size() <= kontext.size() || geheim[kontext.size()] != '|' ||
        !std::equal(kontext.begin(), kontext.end(), geheim.begin()))
      return std::unexpected("DPAPI: falscher Kontext");
    std::vector<std::uint8_t> klar;
    for (std::uint8_t b : geheim.subspan(kontext.size() + 1)) klar.push_back(b ^ 0x5A);
    return klar;
  }

 private:
  const std::set<std::string> scheitert_bei_;
};

// What one encoder was fed.
struct KodiererBericht {
  std::uint16_t kanaele = 0;
  std::vector<std::size_t> aufrufe;  // samples per call
  std::uint64_t frames = 0;
  std::vector<std::int16_t> proben;  // only when the factory keeps them
  bool abgeschlossen = false;
};

// Which steps fail for the n-th encoder (from 0) of a channel count.
struct Fehlerplan {
  bool neu = false;
  std::optional<std::uint64_t> schreiben_ab_frame;  // the call that would pass this frame fails
  bool abschliessen = false;
  // abschliessen throws instead of returning an error: a fault no step expects.
  bool werfen = false;
};

// The encoded chunk is a readable summary of what went in, so the stored file can be checked.
class ProbeFabrik : public kern::spur::KodiererFabrik {
 public:
  explicit ProbeFabrik(bool proben_behalten = false,
                       std::function<Fehlerplan(std::uint16_t kanaele, std::size_t nr)> plan = nullptr)
      : behalten_(proben_behalten), plan_(std::move(plan)) {}

  std::expected<std::unique_ptr<kern::spur::Kodierer>, std::string> neu(std::uint16_t kanaele,
                                                                         std::uint32_t frames_pro_sekunde) const override {
    std::lock_guard lock(sperre_);
    anfragen_.push_back({kanaele, frames_pro_sekunde});
    const std::size_t nr = zaehler_[kanaele]++;
    const Fehlerplan p = plan_ ? plan_(kanaele, nr) : Fehlerplan{};
    if (p.neu) return std::unexpected(fmt::format("kein Kodierer {}", nr));
    auto bericht = std::make_shared<KodiererBericht>();
    bericht->kanaele = kanaele;
    berichte_.push_back(bericht);
    return std::make_unique<Kodierer>(bericht, p, behalten_);
  }

  // Encoders in the order they were made; read only after the writers are done.
  std::vector<std::shared_ptr<KodiererBericht>> berichte(std::uint16_t kanaele) const {
    std::lock_guard lock(sperre_);
    std::vector<std::shared_ptr<KodiererBericht>> liste;
    for (const auto& b : berichte_)
      if (b->kanaele == kanaele) liste.push_back(b);
    return liste;
  }
  std::vector<std::pair<std::uint16_t, std::uint32_t>> anfragen() const {
    std::lock_guard lock(sperre_);
    return anfragen_;
  }

  // "kodiert <channels>ch <frames> frames"
  static std::string inhalt(std::uint16_t kanaele, std::uint64_t frames) {
    return fmt::format("kodiert {}ch {} frames", kanaele, frames);
  }

 private:
  class Kodierer : public kern::spur::Kodierer {
   public:
    Kodierer(std::shared_ptr<KodiererBericht> b, Fehlerplan p, bool behalten)
        : bericht_(std::move(b)), plan_(p), behalten_(behalten) {}

    std::expected<void, std::string> schreibe(std::span<const std::int16_t> samples) override {
      const std::uint64_t frames = samples.size() / bericht_->kanaele;
      if (plan_.schreiben_ab_frame && bericht_->frames + frames > *plan_.schreiben_ab_frame)
        return std::unexpected("Probe verschluckt sich");
      bericht_->aufrufe.push_back(samples.size());
      bericht_->frames += frames;
      if (behalten_) bericht_->proben.insert(bericht_->proben.end(), samples.begin(), samples.end());
      return {};
    }

    std::expected<std::vector<std::uint8_t>, std::string> abschliessen() override {
      bericht_->abgeschlossen = true;
      if (plan_.werfen) throw std::runtime_error("Probe wirft");
      if (plan_.abschliessen) return std::unexpected("Probe schließt nicht");
      const std::string text = inhalt(bericht_->kanaele, bericht_->frames);
      return std::vector<std::uint8_t>(text.begin(), text.end());
    }

   private:
    std::shared_ptr<KodiererBericht> bericht_;
    Fehlerplan plan_;
    bool behalten_;
  };

  const bool behalten_;
  const std::function<Fehlerplan(std::uint16_t, std::size_t)> plan_;
  mutable std::mutex sperre_;
  mutable std::map<std::uint16_t, std::size_t> zaehler_;  // guarded by sperre_
  mutable std::vector<std::shared_ptr<KodiererBericht>> berichte_;  // guarded by sperre_
  mutable std::vector<std::pair<std::uint16_t, std::uint32_t>> anfragen_;  // guarded by sperre_
};

}  // namespace test
