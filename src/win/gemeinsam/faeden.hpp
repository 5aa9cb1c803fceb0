#pragma once
// Named worker threads with owned handles.

#include <expected>
#include <functional>
#include <string>

#include "win/gemeinsam/griff.hpp"

namespace win::faeden {

// Runs `rumpf` on a new thread that carries `name` from its first instruction on (debuggers and
// crash reports show it). An exception that leaves `rumpf` is logged and ends only that thread.
// Gives the thread's handle or the system's error text.
std::expected<Kerngriff, std::string> starten(std::wstring name, std::function<void()> rumpf);

// The same for a worker whose end the UI thread waits for: when `rumpf` fails with an exception,
// `abgebrochen` gets its text, so the worker still reports an end.
std::expected<Kerngriff, std::string> starten(std::wstring name, std::function<void()> rumpf,
                                              std::function<void(std::string fehler)> abgebrochen);

// The thread's name as the system reports it; empty when it cannot be read.
std::wstring name(const Kerngriff& faden);

}  // namespace win::faeden
