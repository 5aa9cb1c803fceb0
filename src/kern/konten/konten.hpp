#pragma once
// The signed-in accounts and the active one, mirrored in "konten.json" of the data folder. The
// tokens are not in the file: each lives in the token store under konto_name(id).
//
// The shell owns the one Konten of the process and uses it on its UI thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "kern/anmeldung/tokenablage.hpp"
#include "kern/json.hpp"
#include "kern/netz.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"

namespace kern::konten {

inline constexpr std::string_view DATEINAME = "konten.json";
// The user part of an account id when the service did not say who signed in.
inline constexpr std::string_view OHNE_ID = "ohne-id";

struct Konto {
  // Formed from server and user, so the same user on the same server gets the same id again and
  // finds the recordings left behind when signing out.
  std::string id;
  // As configured, scheme included.
  std::string server;
  std::string nutzer_id;
  std::string name;
  std::string email;
  std::optional<std::string> firma;

  static Konto aus_ich(std::string_view server, const std::optional<schnittstelle::Ich>& ich);
  // None without a string "id" and "server"; the other members fall back to empty or absent.
  static std::optional<Konto> aus_json(const json::Wert& wert);
  json::Wert als_json() const;

  // Name, else e-mail, else id; with ", {firma}" when the organisation is known.
  std::string anzeige() const;

  bool operator==(const Konto&) const = default;
};

// "{host}_{user}" with every byte outside ASCII letters, digits and "-._" replaced, a multi-byte
// character by a single "_". The host is the server without any leading "https://", then without
// any leading "http://"; port and path stay.
std::string konto_id(std::string_view server, std::string_view nutzer_id);

// What loading needs beyond the file.
struct Umfeld {
  anmeldung::Tokenablage& tokens;
  // The settings' "server": older versions stored their one token under it.
  std::string server;
  std::shared_ptr<netz::Netz> netz;
  ablage::Ablage& ablage;
};

struct Konten {
  // "konten.json" in the data folder; empty for a list that did not come from a file.
  std::filesystem::path datei;
  // In the order they were first added.
  std::vector<Konto> konten;
  // Absent exactly when the list is empty; else the id of a listed account.
  std::optional<std::string> aktiv;

  // Start-up: the file, then the pruning of accounts without a readable token, the take-over of an
  // older version's token and the hand-over of recordings without an account. Never fails.
  static Konten laden(const std::filesystem::path& datenordner, const Umfeld& umfeld);
  // The file alone, with the active id made to name a listed account; of accounts sharing an id
  // only the first is kept (with a log line). Writes nothing.
  static Konten lesen(const std::filesystem::path& datenordner);

  json::Wert als_json() const;
  // A failure is logged; the list in memory stays as it is.
  void sichern() const;

  // The active account, or none.
  const Konto* aktives() const;
  // False (and nothing written) when no account has the id.
  bool wechseln(std::string_view id);
  // Replaces the account of the same id in place or appends it; either way it becomes active.
  void eintragen(Konto konto);

 private:
  void aktiv_richten();
};

}  // namespace kern::konten
