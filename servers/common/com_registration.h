// Self-registration of the servers as COM classes: the class, program-id and OPC marker keys
// below HKEY_CLASSES_ROOT that activation reads (CLSID\{..}\LocalServer32 or InprocServer32,
// <ProgID>\CLSID, CurVer), and the DCOM application settings.
#pragma once

#include "platform/com/com.h"
#include "platform/win/types.h"

// Flags of RegisterComServer.
inline constexpr DWORD kComRegApartment = 1;        // library servers: ThreadingModel "Apartment"
inline constexpr DWORD kComRegBoth = 2;             // library servers: ThreadingModel "both"
inline constexpr DWORD kComRegAutomationProxy = 4;  // library servers: "AUTPRX32.DLL"

// module null (or the running program's own module): an executable server (LocalServer32),
// else a library (InprocServer32). Returns S_OK or the first registry failure as an HRESULT.
HRESULT RegisterComServer(HMODULE module, REFCLSID clsid, LPCSTR progId, LPCSTR verIndProgId,
                          LPCSTR description, LPCSTR vendor, DWORD flags);
HRESULT RegisterComServerPath(LPCSTR modulePath, BOOL executable, REFCLSID clsid, LPCSTR progId,
                              LPCSTR verIndProgId, LPCSTR description, LPCSTR vendor, DWORD flags);
// Removes the program-id keys (when given) and the class key; always S_OK. AppID stays.
HRESULT UnregisterComServer(REFCLSID clsid, LPCSTR progId, LPCSTR verIndProgId);
// There are no type libraries to register on this platform (dispatch is table-driven): the
// file must be a plain name present in the program folder, which stands in for the system
// folder; else TYPE_E_CANTLOADLIBRARY.
HRESULT RegisterTypeLibFromSystemDir(LPCSTR fileName);
// RegSetValueExA, but a value already stored with this type and data is left as it is: a
// server registers itself at every start, and an unchanged registration then writes nothing.
LONG SetValueUnlessEqual(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size);
// EnableDCOM, AppID values and HKCR\AppID\{clsid}; 0 or the registry error of the AppID step.
LONG SetDcomAppSettings(LPCSTR clsidText, LPCSTR description);

inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4A);
