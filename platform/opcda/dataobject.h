// OLE data transfer as the OPC DA 1.0 streams use it: global memory blocks (HGLOBAL),
// registered clipboard formats, FORMATETC/STGMEDIUM, IDataObject and its advise sink.
#pragma once

#include "platform/com/com.h"
#include "platform/opcda/export.h"

// ---- global memory ----
using HGLOBAL = void*;
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// A block of dwBytes; its memory is reached through GlobalLock. Null when memory is short.
HV_OPCDA_EXPORT HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// A new size, keeping the contents (GMEM_ZEROINIT clears the added bytes). The handle may
// change; on failure null and the old block stays valid.
HV_OPCDA_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
HV_OPCDA_EXPORT LPVOID GlobalLock(HGLOBAL hMem);
HV_OPCDA_EXPORT BOOL GlobalUnlock(HGLOBAL hMem);
HV_OPCDA_EXPORT SIZE_T GlobalSize(HGLOBAL hMem);
HV_OPCDA_EXPORT HGLOBAL GlobalFree(HGLOBAL hMem);  // null on success

// ---- clipboard formats ----
using CLIPFORMAT = WORD;
// The id of a format name. Every process of the system gets the same id for the same name
// (case-insensitive), as the DA 1.0 connection numbers are these ids: the OPC stream formats
// have fixed ids, other names ids derived from the name. 0 for an empty name.
HV_OPCDA_EXPORT UINT RegisterClipboardFormatA(LPCSTR lpszFormat);

// ---- FORMATETC, STGMEDIUM ----
struct DVTARGETDEVICE {
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
};

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

inline constexpr DWORD ADVF_NODATA = 1;
inline constexpr DWORD ADVF_PRIMEFIRST = 2;
inline constexpr DWORD ADVF_ONLYONCE = 4;

inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = hr_(0x80040003);
inline constexpr HRESULT OLE_E_NOCONNECTION = hr_(0x80040004);
inline constexpr HRESULT DV_E_FORMATETC = hr_(0x80040064);
inline constexpr HRESULT DV_E_LINDEX = hr_(0x80040068);
inline constexpr HRESULT DV_E_TYMED = hr_(0x80040069);
inline constexpr HRESULT DV_E_DVASPECT = hr_(0x8004006B);

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;  // CoTaskMemAlloc memory, or null
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

struct STGMEDIUM {
    DWORD tymed;
    union {
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IUnknown* pstm;
        IUnknown* pstg;
    };
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

// Frees what the medium holds (the HGLOBAL, the file name, the interface), or releases
// pUnkForRelease instead when it is set, and leaves the medium TYMED_NULL.
HV_OPCDA_EXPORT void ReleaseStgMedium(STGMEDIUM* pmedium);

// ---- interfaces ----
HV_OPCDA_EXPORT extern const IID IID_IDataObject;
HV_OPCDA_EXPORT extern const IID IID_IAdviseSink;
HV_OPCDA_EXPORT extern const IID IID_IEnumFORMATETC;
HV_OPCDA_EXPORT extern const IID IID_IEnumSTATDATA;
HV_OPCDA_EXPORT extern const IID IID_IMoniker;

// Monikers do not cross here; the type exists for IAdviseSink::OnRename.
struct IMoniker : IUnknown {
    static const IID& iid() { return IID_IMoniker; }

protected:
    ~IMoniker() = default;
};

struct IAdviseSink : IUnknown {
    static const IID& iid() { return IID_IAdviseSink; }
    virtual void OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
    virtual void OnViewChange(DWORD dwAspect, LONG lindex) = 0;
    virtual void OnRename(IMoniker* pmk) = 0;
    virtual void OnSave() = 0;
    virtual void OnClose() = 0;

protected:
    ~IAdviseSink() = default;
};

struct STATDATA {
    FORMATETC formatetc;
    DWORD advf;
    IAdviseSink* pAdvSink;
    DWORD dwConnection;
};

struct IEnumFORMATETC : IUnknown {
    static const IID& iid() { return IID_IEnumFORMATETC; }
    virtual HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** ppenum) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

struct IEnumSTATDATA : IUnknown {
    static const IID& iid() { return IID_IEnumSTATDATA; }
    virtual HRESULT Next(ULONG celt, STATDATA* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATDATA** ppenum) = 0;

protected:
    ~IEnumSTATDATA() = default;
};

struct IDataObject : IUnknown {
    static const IID& iid() { return IID_IDataObject; }
    virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* pformatetc) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                            DWORD* pdwConnection) = 0;
    virtual HRESULT DUnadvise(DWORD dwConnection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;

protected:
    ~IDataObject() = default;
};
