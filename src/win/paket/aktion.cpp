// The package's one custom action, in a DLL of its own beside the installer package: when Tandorel
// goes for good (not when an upgrade replaces it) it removes the user's own autostart entry, which
// the program writes itself and the package therefore does not know as its own. Failing to remove
// it must not stop the uninstall.

#include <windows.h>
#include <msi.h>

#include "win/autostart.hpp"

extern "C" __declspec(dllexport) UINT __stdcall AutostartEntfernen(MSIHANDLE) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, win::autostart::RUN, win::autostart::WERTNAME);
  return ERROR_SUCCESS;
}
