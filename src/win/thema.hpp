#pragma once
// The light and dark looks of Windows, read from the user's personalisation settings.

namespace win::thema {

// The taskbar's look ("SystemUsesLightTheme" is 1): the recording icon must stand out on it.
bool taskleiste_hell();
// The apps' look ("AppsUseLightTheme" is 1), for the floating bar and the portal's toolbar.
bool apps_hell();

}  // namespace win::thema
