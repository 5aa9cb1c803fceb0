#pragma once
// Polling the service for the processing status of the newest reported recordings.

#include <chrono>
#include <cstddef>

#include "kern/ablage/ablage.hpp"
#include "kern/warteschlange/warteschlange.hpp"

namespace kern::warteschlange {

// The polling thread's rhythm: one `status_abfragen` every 20 seconds.
inline constexpr std::chrono::seconds STATUS_TAKT{20};
// Only the newest recordings are asked about; older ones keep their last status.
inline constexpr std::size_t STATUS_NEUESTE = 5;
// Final statuses: no longer asked about.
inline constexpr const char* STATUS_FERTIG = "ready";
inline constexpr const char* STATUS_FEHLGESCHLAGEN = "failed";
// Scalar values of a status kept: it is saved with every later change of the record.
inline constexpr std::size_t STATUS_ZEICHEN = 100;

// One round: for each of the five newest recordings that is reported finished, has a server id,
// no final status yet and an account client with a token, asks the service and stores a string
// "status" of a 200 reply, its first STATUS_ZEICHEN scalar values; the record is saved only when
// that changes it. Anything else leaves the record as it is, without a log line. Blocks for the
// exchanges; holds no lock across them.
void status_abfragen(ablage::Ablage& ablage, const Warteschlange& schlange);

}  // namespace kern::warteschlange
