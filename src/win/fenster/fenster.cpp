#include "win/fenster/fenster.hpp"

#include <vector>

#include "win/gemeinsam/text.hpp"

namespace win::fenster {

void text_setzen(HWND fenster, int steuer_id, std::string_view inhalt) {
  if (HWND s = GetDlgItem(fenster, steuer_id)) SetWindowTextW(s, text::breit(inhalt).c_str());
}

std::string text_holen(HWND fenster, int steuer_id) {
  HWND s = GetDlgItem(fenster, steuer_id);
  if (!s) return {};
  const int n = GetWindowTextLengthW(s);
  if (n <= 0) return {};
  std::vector<wchar_t> puffer(static_cast<std::size_t>(n) + 1);
  const int gelesen = GetWindowTextW(s, puffer.data(), n + 1);
  return text::schmal({puffer.data(), static_cast<std::size_t>(gelesen > 0 ? gelesen : 0)});
}

void aktiv_setzen(HWND fenster, int steuer_id, bool aktiv) {
  if (HWND s = GetDlgItem(fenster, steuer_id)) EnableWindow(s, aktiv);
}

}  // namespace win::fenster
