#pragma once
// Placeholder until the calendar reply lands: the fields the shell reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kern::schnittstelle {

struct Termin {
  std::string id;
  std::string titel;
  std::uint64_t start_ms = 0;
  std::uint64_t ende_ms = 0;
  bool ganztags = false;
  std::optional<std::string> join_url;
  std::uint64_t teilnehmer = 0;
  std::optional<std::string> aufnahme_id;
  std::optional<std::string> aufnahme;
  bool widerspruch = false;
  bool operator==(const Termin&) const = default;
};

struct Termine {
  std::string status;
  std::vector<Termin> liste;
};

}  // namespace kern::schnittstelle
