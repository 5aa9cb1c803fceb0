#pragma once
// When the system track gives up process loopback. Only an answer that says this Windows does
// not have it (before Windows 10 2004, and under Wine) ends it for the rest of the recording,
// since every attempt can cost up to 10 s. Anything else (a time-out, an error passing with a
// device change) lets the output device stand in for that one build; the next build tries
// process loopback again, so that the program's own sounds stay out of the recording.

#include <cstdint>
#include <span>

namespace kern::spur {

// The Windows answers (HRESULT) the decision knows, as plain numbers: the core sees no Windows
// header. The Windows layer checks them against its headers.
namespace antwort {
// This Windows lacks the virtual device, its class or its interface.
inline constexpr std::uint32_t NICHT_IMPLEMENTIERT = 0x80004001;       // E_NOTIMPL
inline constexpr std::uint32_t KEINE_SCHNITTSTELLE = 0x80004002;       // E_NOINTERFACE
inline constexpr std::uint32_t KLASSE_NICHT_VERFUEGBAR = 0x80040111;   // CLASS_E_CLASSNOTAVAILABLE
inline constexpr std::uint32_t KLASSE_NICHT_REGISTRIERT = 0x80040154;  // REGDB_E_CLASSNOTREG
inline constexpr std::uint32_t DATEI_FEHLT = 0x80070002;               // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
inline constexpr std::uint32_t PFAD_FEHLT = 0x80070003;                // HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
inline constexpr std::uint32_t NICHT_UNTERSTUETZT = 0x80070032;        // HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)
// The device or the audio engine went away for a moment.
inline constexpr std::uint32_t ZU_WENIG_SPEICHER = 0x8007000E;         // E_OUTOFMEMORY
inline constexpr std::uint32_t GERAET_UNGUELTIG = 0x88890004;          // AUDCLNT_E_DEVICE_INVALIDATED
inline constexpr std::uint32_t ENDPUNKT_NICHT_ERSTELLT = 0x8889000F;   // AUDCLNT_E_ENDPOINT_CREATE_FAILED
inline constexpr std::uint32_t DIENST_LAEUFT_NICHT = 0x88890010;       // AUDCLNT_E_SERVICE_NOT_RUNNING
inline constexpr std::uint32_t RESSOURCEN_UNGUELTIG = 0x88890026;      // AUDCLNT_E_RESOURCES_INVALIDATED
}  // namespace antwort

// Where an attempt at process loopback failed.
enum class LoopbackSchritt {
  Aktivierung,      // ActivateAudioInterfaceAsync up to the audio client, its time-out included
  Initialisierung,  // Initialize refused with both sets of flags
  Start,            // event, capture service or start of the initialised client
};

// True when the failure shows that this Windows has no process loopback. `codes`: the failing
// call's answer; for `Initialisierung` the refusal of each attempt.
bool prozess_loopback_fehlt(LoopbackSchritt schritt, std::span<const std::uint32_t> codes);

}  // namespace kern::spur
