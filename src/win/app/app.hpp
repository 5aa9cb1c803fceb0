#pragma once

namespace win::app {

// The whole life of the process; the result is its exit code.
int ausfuehren();

}  // namespace win::app
