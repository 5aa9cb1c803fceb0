/*
 * Holds the chosen microphone as text and asks Windows about capture devices. `rolle` turns the
 * text into a default-device role or none, and `standard_name` finds the default device's name for
 * such a role. `geraete` and `standard_name` each create an enumerator of their own and read names
 * through `name_von`. Their failures end as an empty or missing result; only `aufzaehler` passes
 * the system's error text on.
 */
#include "win/mikrofon.hpp"

#include <propidl.h>

#include <algorithm>

#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::mikrofon {
namespace {

// PKEY_Device_FriendlyName, from the documented value; mingw's header would need INITGUID.
constexpr PROPERTYKEY FREUNDLICHER_NAME{{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}},
                                        14};

// Owns one PROPVARIANT: PropVariantClear frees the string that GetValue allocated. Copying is
// forbidden because two copies would free the same string.
class Eigenschaft {
 public:
  Eigenschaft() { PropVariantInit(&wert_); }
  Eigenschaft(const Eigenschaft&) = delete;
  Eigenschaft& operator=(const Eigenschaft&) = delete;
  ~Eigenschaft() { PropVariantClear(&wert_); }

  PROPVARIANT* get() { return &wert_; }
  const PROPVARIANT& wert() const { return wert_; }

 private:
  PROPVARIANT wert_;
};

// The first LCMapStringEx call only returns the length needed, the second fills the buffer. The
// invariant locale keeps the result independent of the user's language. If no length comes back,
// the text is returned unchanged.
std::wstring klein(std::wstring_view text) {
  if (text.empty()) return {};
  const int laenge = static_cast<int>(text.size());
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), laenge, nullptr, 0, nullptr,
                              nullptr, 0);
  if (n <= 0) return std::wstring(text);
  std::wstring ergebnis(static_cast<std::size_t>(n), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), laenge, ergebnis.data(), n, nullptr, nullptr, 0);
  return ergebnis;
}

}  // namespace

Wahl WAHL;

std::string wahl() {
  std::string kopie;
  {
    std::lock_guard lock(WAHL.sperre);
    kopie = WAHL.wert;
  }
  if (kopie.empty()) return std::string(KOMMUNIKATION);
  return kopie;
}

void setze_wahl(std::string text) {
  std::lock_guard lock(WAHL.sperre);
  // The swap keeps the lock short: the old text ends up in the parameter, which is destroyed after
  // the lock is released.
  WAHL.wert.swap(text);
}

std::optional<ERole> rolle(std::string_view wahl) {
  if (wahl.empty() || wahl == KOMMUNIKATION) return eCommunications;
  if (wahl == STANDARD) return eConsole;
  return std::nullopt;
}

std::expected<Com<IMMDeviceEnumerator>, std::string> aufzaehler() {
  Com<IMMDeviceEnumerator> e;
  const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                      __uuidof(IMMDeviceEnumerator), e.setzen_void());
  if (FAILED(hr)) return std::unexpected(systemfehler::text_hr(hr));
  if (!e) return std::unexpected(systemfehler::text_hr(E_POINTER));
  return e;
}

std::string name_von(IMMDevice* geraet) {
  if (!geraet) return {};
  Com<IPropertyStore> eigenschaften;
  if (FAILED(geraet->OpenPropertyStore(STGM_READ, eigenschaften.setzen())) || !eigenschaften) return {};
  Eigenschaft name;
  if (FAILED(eigenschaften->GetValue(FREUNDLICHER_NAME, name.get()))) return {};
  // GetValue also succeeds for a property the device does not have and leaves VT_EMPTY, so the
  // type is checked before the pointer is read.
  if (name.wert().vt != VT_LPWSTR || !name.wert().pwszVal) return {};
  return text::schmal(name.wert().pwszVal);
}

std::optional<std::string> standard_name(ERole rolle) {
  auto e = aufzaehler();
  if (!e) return std::nullopt;
  Com<IMMDevice> geraet;
  if (FAILED((*e)->GetDefaultAudioEndpoint(eCapture, rolle, geraet.setzen())) || !geraet) return std::nullopt;
  std::string name = name_von(geraet.get());
  if (name.empty()) return std::nullopt;
  return name;
}

std::vector<Geraet> geraete() {
  auto e = aufzaehler();
  if (!e) return {};
  Com<IMMDeviceCollection> sammlung;
  UINT anzahl = 0;
  if (FAILED((*e)->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, sammlung.setzen())) || !sammlung ||
      FAILED(sammlung->GetCount(&anzahl)))
    return {};
  std::vector<Geraet> liste;
  for (UINT i = 0; i < anzahl; ++i) {
    Com<IMMDevice> geraet;
    // A device that cannot be fetched is left out; one whose id or name cannot be read stays in
    // the list with that field empty.
    if (FAILED(sammlung->Item(i, geraet.setzen())) || !geraet) continue;
    AufgabenText id;
    Geraet eintrag;
    if (SUCCEEDED(geraet->GetId(id.setzen())) && id.get()) eintrag.id = text::schmal(id.get());
    eintrag.name = name_von(geraet.get());
    liste.push_back(std::move(eintrag));
  }
  nach_namen_ordnen(liste);
  return liste;
}

// Each key is built once rather than in every comparison. Names "b", "A", "a" give the keys "b",
// "a", "a" and the order "A", "a", "b". Keys compare by code unit, so "ä" comes after "z".
void nach_namen_ordnen(std::vector<Geraet>& liste) {
  std::vector<std::pair<std::wstring, Geraet>> schluessel;
  schluessel.reserve(liste.size());
  // std::move only casts here; the name is read for the key before the pair takes the device over.
  for (auto& g : liste) schluessel.emplace_back(klein(text::breit(g.name)), std::move(g));
  std::stable_sort(schluessel.begin(), schluessel.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < liste.size(); ++i) liste[i] = std::move(schluessel[i].second);
}

}  // namespace win::mikrofon
