/*
 * Starts worker threads from a std::function and reads their names back. starten packs name, body
 * and abort callback into an Auftrag on the heap, and laufen takes it over on the new thread and
 * keeps exceptions from leaving it. Ownership passes only once ResumeThread has succeeded, so a
 * failed start frees the Auftrag in starten.
 */
#include "win/gemeinsam/faeden.hpp"

#include <fmt/format.h>

#include <exception>
#include <memory>

#include "kern/protokoll.hpp"
#include "win/gemeinsam/kernel_fehlend.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::faeden {
namespace {

struct Auftrag {
  std::wstring name;
  std::function<void()> rumpf;
  std::function<void(std::string)> abgebrochen;
};

DWORD WINAPI laufen(void* zeiger) {
  // Frees the Auftrag, with everything its functions captured, on each way out.
  const std::unique_ptr<Auftrag> auftrag(static_cast<Auftrag*>(zeiger));
  std::string fehler;
  try {
    auftrag->rumpf();
    return 0;
  } catch (const std::exception& e) {
    fehler = e.what();
  } catch (...) {
    fehler = "unbekannte Ausnahme";
  }
  kern::protokoll::schreibe(fmt::format("Faden {} abgebrochen: {}", text::schmal(auftrag->name), fehler));
  if (auftrag->abgebrochen) {
    // The callback may throw as well, and an exception leaving the thread function would end the
    // process.
    try {
      auftrag->abgebrochen(std::move(fehler));
    } catch (...) {
      kern::protokoll::schreibe(fmt::format("Faden {}: Ende nicht gemeldet", text::schmal(auftrag->name)));
    }
  }
  return 0;
}

}  // namespace

std::expected<Kerngriff, std::string> starten(std::wstring name, std::function<void()> rumpf) {
  return starten(std::move(name), std::move(rumpf), nullptr);
}

std::expected<Kerngriff, std::string> starten(std::wstring name, std::function<void()> rumpf,
                                              std::function<void(std::string)> abgebrochen) {
  auto auftrag = std::make_unique<Auftrag>(Auftrag{std::move(name), std::move(rumpf), std::move(abgebrochen)});
  // Suspended until it has its name.
  Kerngriff faden(CreateThread(nullptr, 0, laufen, auftrag.get(), CREATE_SUSPENDED, nullptr));
  if (!faden) return std::unexpected(systemfehler::letzter());
  (void)kernel::faden_beschreiben(faden.get(), auftrag->name.c_str());
  // After success the thread may already have freed the Auftrag, so nothing below may read through
  // the pointer.
  if (ResumeThread(faden.get()) == static_cast<DWORD>(-1)) {
    // Read first, because the calls below can overwrite the last error.
    const std::string fehler = systemfehler::letzter();
    // It never ran a single instruction of ours, so it holds nothing.
    TerminateThread(faden.get(), 1);
    // TerminateThread does not wait for the end, and the Auftrag is freed on return.
    WaitForSingleObject(faden.get(), INFINITE);
    return std::unexpected(fehler);
  }
  (void)auftrag.release();  // the thread owns it now
  return faden;
}

std::wstring name(const Kerngriff& faden) {
  PWSTR text = nullptr;
  if (FAILED(kernel::faden_beschreibung(faden.get(), &text)) || !text) return {};
  std::wstring ergebnis(text);
  LocalFree(text);
  return ergebnis;
}

}  // namespace win::faeden
