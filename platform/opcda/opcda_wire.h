// How the OPC records and the OLE data-transfer records cross between processes: as field
// lists (global memory as its bytes). Shared by the proxies and the decoder's fuzz target.
#pragma once

#include <algorithm>

#include "platform/opcda/opcda.h"
#include "platform/rpc/proxy.h"

// Records cross as lists of fields, written and read in the order given here, so both ends must be
// built from the same list. Plain members, strings and blobs use the general field types; a
// FORMATETC needs FTargetDevice for its variable-sized part, and a STGMEDIUM has a ValueCodec of
// its own that sends the contents instead of the handle. STATDATA in turn nests the FORMATETC
// list. A blob names its length member, which comes earlier in the list.
HV_RPC_RECORD(OPCITEMDEF, hv::rpc::FStr<&OPCITEMDEF::szAccessPath>,
              hv::rpc::FStr<&OPCITEMDEF::szItemID>, hv::rpc::FV<&OPCITEMDEF::bActive>,
              hv::rpc::FV<&OPCITEMDEF::hClient>, hv::rpc::FV<&OPCITEMDEF::dwBlobSize>,
              hv::rpc::FBlob<&OPCITEMDEF::pBlob, &OPCITEMDEF::dwBlobSize>,
              hv::rpc::FV<&OPCITEMDEF::vtRequestedDataType>, hv::rpc::FV<&OPCITEMDEF::wReserved>);
HV_RPC_RECORD(OPCITEMRESULT, hv::rpc::FV<&OPCITEMRESULT::hServer>,
              hv::rpc::FV<&OPCITEMRESULT::vtCanonicalDataType>,
              hv::rpc::FV<&OPCITEMRESULT::wReserved>, hv::rpc::FV<&OPCITEMRESULT::dwAccessRights>,
              hv::rpc::FV<&OPCITEMRESULT::dwBlobSize>,
              hv::rpc::FBlob<&OPCITEMRESULT::pBlob, &OPCITEMRESULT::dwBlobSize>);
HV_RPC_RECORD(OPCITEMSTATE, hv::rpc::FV<&OPCITEMSTATE::hClient>,
              hv::rpc::FV<&OPCITEMSTATE::ftTimeStamp>, hv::rpc::FV<&OPCITEMSTATE::wQuality>,
              hv::rpc::FV<&OPCITEMSTATE::wReserved>, hv::rpc::FV<&OPCITEMSTATE::vDataValue>);
HV_RPC_RECORD(OPCITEMATTRIBUTES, hv::rpc::FStr<&OPCITEMATTRIBUTES::szAccessPath>,
              hv::rpc::FStr<&OPCITEMATTRIBUTES::szItemID>, hv::rpc::FV<&OPCITEMATTRIBUTES::bActive>,
              hv::rpc::FV<&OPCITEMATTRIBUTES::hClient>, hv::rpc::FV<&OPCITEMATTRIBUTES::hServer>,
              hv::rpc::FV<&OPCITEMATTRIBUTES::dwAccessRights>,
              hv::rpc::FV<&OPCITEMATTRIBUTES::dwBlobSize>,
              hv::rpc::FBlob<&OPCITEMATTRIBUTES::pBlob, &OPCITEMATTRIBUTES::dwBlobSize>,
              hv::rpc::FV<&OPCITEMATTRIBUTES::vtRequestedDataType>,
              hv::rpc::FV<&OPCITEMATTRIBUTES::vtCanonicalDataType>,
              hv::rpc::FV<&OPCITEMATTRIBUTES::dwEUType>, hv::rpc::FV<&OPCITEMATTRIBUTES::vEUInfo>);
// The vendor string goes last, as a copy of its text; the pointer itself would mean nothing in the
// other process.
HV_RPC_RECORD(
    OPCSERVERSTATUS, hv::rpc::FV<&OPCSERVERSTATUS::ftStartTime>,
    hv::rpc::FV<&OPCSERVERSTATUS::ftCurrentTime>, hv::rpc::FV<&OPCSERVERSTATUS::ftLastUpdateTime>,
    hv::rpc::FV<&OPCSERVERSTATUS::dwServerState>, hv::rpc::FV<&OPCSERVERSTATUS::dwGroupCount>,
    hv::rpc::FV<&OPCSERVERSTATUS::dwBandWidth>, hv::rpc::FV<&OPCSERVERSTATUS::wMajorVersion>,
    hv::rpc::FV<&OPCSERVERSTATUS::wMinorVersion>, hv::rpc::FV<&OPCSERVERSTATUS::wBuildNumber>,
    hv::rpc::FV<&OPCSERVERSTATUS::wReserved>, hv::rpc::FStr<&OPCSERVERSTATUS::szVendorInfo>);

namespace hv::opcda {

// FORMATETC::ptd: a target device of tdSize bytes, or null.
struct FTargetDevice {
    using Encoder = hv::rpc::Encoder;
    using Decoder = hv::rpc::Decoder;
    // The shortest form is the null marker alone, one DWORD.
    static constexpr size_t kMin = 4;
    static void Encode(Encoder& e, const FORMATETC& f) {
        if (!f.ptd) {
            e.U32(hv::rpc::kNullString);
            return;
        }
        // tdSize counts the whole structure, so it cannot be less than the 12 bytes ahead of
        // tdData. Decode applies the same limits, so what passes here is not refused there for its
        // size.
        if (f.ptd->tdSize < offsetof(DVTARGETDEVICE, tdData) || f.ptd->tdSize > 65536) {
            e.Fail(E_INVALIDARG);
            return;
        }
        e.U32(f.ptd->tdSize);
        // The raw bytes begin with tdSize again: a 40-byte device takes 4 + 40 = 44 bytes.
        e.Raw(f.ptd, f.ptd->tdSize);
    }
    static bool Decode(Decoder& d, FORMATETC* f) {
        // Set first, so Free has a null pointer to work on when decoding fails further down.
        f->ptd = nullptr;
        const DWORD n = d.U32();
        // Covers two cases: a failed read returns false, a null marker returns true with ptd left
        // null.
        if (!d.ok() || n == hv::rpc::kNullString) return d.ok();
        // The length comes from the peer, so it is checked against the bytes left before memory is
        // allocated for it.
        if (n < offsetof(DVTARGETDEVICE, tdData) || n > 65536 || n > d.remaining()) {
            d.Fail();
            return false;
        }
        // A 12-byte device is shorter than the declared type, which has one element of tdData and
        // padding; the larger size gives the object its full extent.
        auto* td = static_cast<DVTARGETDEVICE*>(
            CoTaskMemAlloc(std::max<size_t>(n, sizeof(DVTARGETDEVICE))));
        if (!td) {
            d.Fail(E_OUTOFMEMORY);
            return false;
        }
        d.Raw(td, n);
        // Overwrites the size copied from the raw bytes with the one that was checked, so later
        // readers cannot run past the allocation.
        td->tdSize = n;
        f->ptd = td;
        return true;
    }
    static void Free(FORMATETC* f) {
        CoTaskMemFree(f->ptd);
        f->ptd = nullptr;
    }
};

}  // namespace hv::opcda

// FTargetDevice takes the place of a field entry for ptd and works on the whole FORMATETC.
HV_RPC_RECORD(FORMATETC, hv::rpc::FV<&FORMATETC::cfFormat>, hv::opcda::FTargetDevice,
              hv::rpc::FV<&FORMATETC::dwAspect>, hv::rpc::FV<&FORMATETC::lindex>,
              hv::rpc::FV<&FORMATETC::tymed>);

// A medium crosses with its contents: global memory as its bytes, a file as its name.
// pUnkForRelease stays with the sender, which frees its own medium.
template <>
struct hv::rpc::ValueCodec<STGMEDIUM> {
    using Encoder = hv::rpc::Encoder;
    using Decoder = hv::rpc::Decoder;
    static constexpr size_t kMin = 4;
    static void Encode(Encoder& e, const STGMEDIUM& m) {
        e.U32(m.tymed);
        switch (m.tymed) {
            case TYMED_NULL:
                return;
            case TYMED_HGLOBAL: {
                // The null marker keeps a missing handle distinct from a block of zero bytes.
                if (!m.hGlobal) {
                    e.U32(hv::rpc::kNullString);
                    return;
                }
                const SIZE_T n = GlobalSize(m.hGlobal);
                // Tested before the cast to DWORD, which would cut off the upper part of a larger
                // size.
                if (n >= hv::rpc::kMaxFrameBytes) {
                    e.Fail(E_OUTOFMEMORY);
                    return;
                }
                e.U32(static_cast<DWORD>(n));
                const void* p = GlobalLock(m.hGlobal);
                if (p) e.Raw(p, n);
                GlobalUnlock(m.hGlobal);
                // The length has already been written, so a failed lock would leave it without its
                // bytes; the whole encoding is failed instead. With n at 0 nothing is missing.
                if (!p && n) e.Fail(E_INVALIDARG);
                return;
            }
            case TYMED_FILE:
                e.WStr(m.lpszFileName);
                return;
            default:
                // Streams, storages and graphics handles have no form here.
                e.Fail(DV_E_TYMED);
        }
    }
    static bool Decode(Decoder& d, STGMEDIUM* m) {
        // Leaves an empty medium with a null pUnkForRelease, so the receiver frees its copy itself
        // and Free has defined fields to work on after an early failure.
        std::memset(static_cast<void*>(m), 0, sizeof(*m));
        const DWORD tymed = d.U32();
        if (!d.ok()) return false;
        switch (tymed) {
            case TYMED_NULL:
                return true;
            case TYMED_HGLOBAL: {
                const DWORD n = d.U32();
                if (!d.ok()) return false;
                // Set ahead of the null check, so a medium without a handle still keeps its type.
                m->tymed = TYMED_HGLOBAL;
                if (n == hv::rpc::kNullString) return true;
                if (n > d.remaining()) {
                    d.Fail();
                    return false;
                }
                HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
                if (!h) {
                    d.Fail(E_OUTOFMEMORY);
                    return false;
                }
                d.Raw(GlobalLock(h), n);
                GlobalUnlock(h);
                // Handed over only once filled; from here on Free releases it.
                m->hGlobal = h;
                return true;
            }
            case TYMED_FILE:
                // Set before the name is read; if that fails, the pointer starts out null from the
                // memset.
                m->tymed = TYMED_FILE;
                return d.CoTaskWStr(&m->lpszFileName);
            default:
                d.Fail();
                return false;
        }
    }
    static void Free(STGMEDIUM* m) { ReleaseStgMedium(m); }
};

// formatetc is encoded through the FORMATETC list above, target device included, so a change to
// that list also changes this record.
HV_RPC_RECORD(STATDATA, hv::rpc::FV<&STATDATA::formatetc>, hv::rpc::FV<&STATDATA::advf>,
              hv::rpc::FV<&STATDATA::pAdvSink>, hv::rpc::FV<&STATDATA::dwConnection>);
