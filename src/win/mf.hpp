#pragma once
// Media Foundation, bound at run time: on Windows N without the Media Feature Pack mfplat.dll is
// missing, and a program that imported it would not start at all, so it could not say why.

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <expected>
#include <optional>
#include <string>

namespace win::mf {

struct Funktionen {
  HRESULT(WINAPI* MFStartup)(ULONG version, DWORD flags);
  HRESULT(WINAPI* MFShutdown)();
  HRESULT(WINAPI* MFCreateMediaType)(IMFMediaType** typ);
  HRESULT(WINAPI* MFCreateAttributes)(IMFAttributes** attribute, UINT32 anzahl);
  HRESULT(WINAPI* MFCreateMFByteStreamOnStream)(IStream* strom, IMFByteStream** bytestrom);
  HRESULT(WINAPI* MFCreateMemoryBuffer)(DWORD laenge, IMFMediaBuffer** puffer);
  HRESULT(WINAPI* MFCreateSample)(IMFSample** probe);
  HRESULT(WINAPI* MFCreateSinkWriterFromURL)(LPCWSTR url, IMFByteStream* bytestrom, IMFAttributes* attribute,
                                             IMFSinkWriter** schreiber);
};

// Loads mfplat.dll and mfreadwrite.dll from the system folder once; every later call gives the
// same result. The error names the library or function and the system's reason.
std::expected<const Funktionen*, std::string> funktionen();

// MFStartup at the program's start. A failure is not the end: the recordings then use FFmpeg's
// encoder. The error text is "Media Foundation: {}".
std::expected<void, std::string> starten();
// Why the start failed; none when it worked or was never tried (tests start it themselves).
std::optional<std::string> start_fehler();
// MFShutdown after a successful start; else nothing.
void beenden();

}  // namespace win::mf
