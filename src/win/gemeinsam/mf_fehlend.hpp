#pragma once
// Media Foundation functions that mingw-w64's headers do not declare; its import libraries have
// them. Written from the documented signatures.

#include <windows.h>
#include <mfidl.h>
#include <objidl.h>

extern "C" {

// mfplat.dll: wraps a COM stream as a Media Foundation byte stream (Windows 7 and later).
HRESULT WINAPI MFCreateMFByteStreamOnStream(IStream* pStream, IMFByteStream** ppByteStream);

}  // extern "C"
