// Basic Windows API types, result codes and macros, declared for this platform.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WCHAR = char16_t;  // UTF-16 code unit, as on Windows (wchar_t is 32-bit here)
using OLECHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LCID = DWORD;
using LANGID = WORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;

// An opaque handle. Handles of this platform are pointers to kernel-object stand-ins.
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using HKEY = struct HKEY__*;
using HWND = void*;
using PHKEY = HKEY*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b;
}
inline bool IsEqualIID(REFIID a, REFIID b) {
    return a == b;
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return a == b;
}

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr WORD LOWORD(DWORD v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(DWORD v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr BYTE LOBYTE(DWORD v) {
    return static_cast<BYTE>(v & 0xFF);
}
constexpr BYTE HIBYTE(DWORD v) {
    return static_cast<BYTE>((v >> 8) & 0xFF);
}
constexpr DWORD MAKELONG(WORD lo, WORD hi) {
    return DWORD(lo) | (DWORD(hi) << 16);
}
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) {
    return WORD(lo | (WORD(hi) << 8));
}

// ---- HRESULT ----
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
constexpr HRESULT MAKE_HRESULT(unsigned sev, unsigned fac, unsigned code) {
    return static_cast<HRESULT>((DWORD(sev) << 31) | (DWORD(fac) << 16) | DWORD(code & 0xFFFF));
}
constexpr unsigned HRESULT_CODE(HRESULT hr) {
    return DWORD(hr) & 0xFFFF;
}
constexpr unsigned HRESULT_FACILITY(HRESULT hr) {
    return (DWORD(hr) >> 16) & 0x1FFF;
}
inline constexpr unsigned FACILITY_ITF = 4;
inline constexpr unsigned FACILITY_WIN32 = 7;
inline constexpr unsigned SEVERITY_SUCCESS = 0;
inline constexpr unsigned SEVERITY_ERROR = 1;
constexpr HRESULT HRESULT_FROM_WIN32(DWORD e) {
    return static_cast<int32_t>(e) <= 0 ? static_cast<HRESULT>(e)
                                        : static_cast<HRESULT>((e & 0xFFFF) | 0x80070000u);
}

constexpr HRESULT hr_(DWORD v) {
    return static_cast<HRESULT>(v);
}
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = hr_(0x8000FFFF);
inline constexpr HRESULT E_NOTIMPL = hr_(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hr_(0x80004002);
inline constexpr HRESULT E_POINTER = hr_(0x80004003);
inline constexpr HRESULT E_ABORT = hr_(0x80004004);
inline constexpr HRESULT E_FAIL = hr_(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = hr_(0x80070005);
inline constexpr HRESULT E_HANDLE = hr_(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = hr_(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hr_(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hr_(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr_(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hr_(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = hr_(0x80040150);
inline constexpr HRESULT CO_E_CLASSSTRING = hr_(0x800401F3);
inline constexpr HRESULT CO_E_NOTINITIALIZED = hr_(0x800401F0);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hr_(0x80080005);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = hr_(0x800401FD);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hr_(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hr_(0x800401F9);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = hr_(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = hr_(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = hr_(0x80040202);
inline constexpr HRESULT SELFREG_E_CLASS = hr_(0x80040201);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr_(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr_(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hr_(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hr_(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hr_(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hr_(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hr_(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = hr_(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hr_(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hr_(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hr_(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr_(0x8002000F);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = hr_(0x8002000D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hr_(0x8002802B);
inline constexpr HRESULT RPC_E_DISCONNECTED = hr_(0x80010108);
inline constexpr HRESULT RPC_E_SERVERFAULT = hr_(0x80010105);
inline constexpr HRESULT RPC_E_CALL_REJECTED = hr_(0x80010001);
inline constexpr HRESULT RPC_E_TIMEOUT = hr_(0x8001011F);
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = hr_(0x800706BA);
inline constexpr HRESULT RPC_S_SERVER_TOO_BUSY = hr_(0x800706BB);
// The server process is stopping; the client starts a new one.
inline constexpr HRESULT CO_E_SERVER_STOPPING = hr_(0x80080008);
inline constexpr HRESULT RPC_E_INVALID_DATA = hr_(0x8001010F);

// ---- Win32 error codes (GetLastError, registry results) ----
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_INVALID_FUNCTION = 1;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_BAD_FORMAT = 11;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_NOT_READY = 21;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_READ_FAULT = 30;
inline constexpr LONG ERROR_GEN_FAILURE = 31;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;
inline constexpr LONG ERROR_HANDLE_EOF = 38;
inline constexpr LONG ERROR_NOT_SUPPORTED = 50;
inline constexpr LONG ERROR_BAD_NETPATH = 53;
inline constexpr LONG ERROR_FILE_EXISTS = 80;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BROKEN_PIPE = 109;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_DIRECTORY = 267;
inline constexpr LONG ERROR_OPERATION_ABORTED = 995;
inline constexpr LONG ERROR_IO_INCOMPLETE = 996;
inline constexpr LONG ERROR_IO_PENDING = 997;
inline constexpr LONG ERROR_NOACCESS = 998;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr LONG ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr LONG ERROR_BAD_NET_NAME = 67;
inline constexpr LONG ERROR_TIMEOUT = 1460;
inline constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr LONG RPC_S_SERVER_UNAVAILABLE_CODE = 1722;
inline constexpr LONG ERROR_SEM_TIMEOUT = 121;
inline constexpr LONG ERROR_BUFFER_OVERFLOW = 111;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_WRITE_PROTECT = 19;
inline constexpr LONG ERROR_BAD_EXE_FORMAT = 193;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr LONG ERROR_NOT_OWNER = 288;
inline constexpr LONG ERROR_INVALID_FLAGS = 1004;
inline constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr LONG ERROR_IO_DEVICE = 1117;
inline constexpr LONG ERROR_SERIAL_NO_DEVICE = 1118;
inline constexpr LONG ERROR_COUNTER_TIMEOUT = 1121;
