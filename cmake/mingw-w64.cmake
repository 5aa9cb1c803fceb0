# Cross build for 64-bit Windows with mingw-w64 (posix threads, so std::thread and std::mutex work).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZIEL x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZIEL}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZIEL}-g++-posix)
set(CMAKE_RC_COMPILER ${ZIEL}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZIEL})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libstdc++, libgcc or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
