/*
 * Turns a failed call into a text for people and into a class for retry decisions, both through
 * one std::visit over `art`. The visitors have no catch-all, so a new kind of failure does not
 * compile until both functions handle it.
 */
#include "kern/schnittstelle/fehler.hpp"

#include <fmt/format.h>

namespace kern::schnittstelle {
namespace {

// Gathers the call operators of several lambdas in one object, so that overload resolution picks
// the lambda for the type held.
template <class... F>
struct Besucher : F... {
  using F::operator()...;
};

}  // namespace

std::string Fehler::text() const {
  return std::visit(Besucher{
                        [](const NichtAngemeldet&) { return std::string("nicht angemeldet"); },
                        [](const Netz& n) { return fmt::format("Netz: {}", n.text); },
                        [](const Http& h) { return fmt::format("Server {}: {}", h.status, h.text); },
                    },
                    art);
}

Einstufung einstufen(const Fehler& fehler) {
  return std::visit(Besucher{
                        [](const Fehler::NichtAngemeldet&) { return Einstufung::NichtAngemeldet; },
                        [](const Fehler::Netz&) { return Einstufung::Voruebergehend; },
                        [](const Fehler::Http& h) {
                          // A 401 held as Http, as after a call without the token, ends as
                          // Dauerhaft.
                          const bool voruebergehend =
                              h.status == 403 || h.status == 408 || h.status == 429 || h.status >= 500;
                          return voruebergehend ? Einstufung::Voruebergehend : Einstufung::Dauerhaft;
                        },
                    },
                    fehler.art);
}

}  // namespace kern::schnittstelle
