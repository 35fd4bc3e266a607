#include "platform/opcda/dataobject.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

const IID IID_IDataObject = {0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IAdviseSink = {0x0000010F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumFORMATETC = {0x00000103, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumSTATDATA = {0x00000105, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IMoniker = {0x0000000F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// A block: this header, then the bytes. The handle is the header's address.
struct GlobalBlock {
    DWORD magic;
    UINT flags;
    SIZE_T size;
    LONG locks;
};
constexpr DWORD kGlobalMagic = 0x424C4748;  // "HGLB"
constexpr SIZE_T kGlobalMax = SIZE_T(1) << 31;

GlobalBlock* Block(HGLOBAL h) {
    auto* b = static_cast<GlobalBlock*>(h);
    return b && b->magic == kGlobalMagic ? b : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if (dwBytes > kGlobalMax) return nullptr;
    void* p = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(GlobalBlock) + dwBytes)
                                       : std::malloc(sizeof(GlobalBlock) + dwBytes);
    if (!p) return nullptr;
    auto* b = static_cast<GlobalBlock*>(p);
    b->magic = kGlobalMagic;
    b->flags = uFlags;
    b->size = dwBytes;
    b->locks = 0;
    return b;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    GlobalBlock* b = Block(hMem);
    if (!b || dwBytes > kGlobalMax) return nullptr;
    const SIZE_T old = b->size;
    void* p = std::realloc(b, sizeof(GlobalBlock) + dwBytes);
    if (!p) return nullptr;
    b = static_cast<GlobalBlock*>(p);
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > old)
        std::memset(reinterpret_cast<BYTE*>(b + 1) + old, 0, dwBytes - old);
    b->size = dwBytes;
    return b;
}

LPVOID GlobalLock(HGLOBAL hMem) {
    GlobalBlock* b = Block(hMem);
    if (!b) return nullptr;
    ++b->locks;
    return b + 1;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    GlobalBlock* b = Block(hMem);
    if (!b || b->locks <= 0) return FALSE;
    return --b->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
    GlobalBlock* b = Block(hMem);
    return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (!hMem) return nullptr;
    GlobalBlock* b = Block(hMem);
    if (!b) return hMem;
    b->magic = 0;
    std::free(b);
    return nullptr;
}

UINT RegisterClipboardFormatA(LPCSTR lpszFormat) {
    if (!lpszFormat || !*lpszFormat) return 0;
    static const char* const kFixed[] = {"OPCSTMFORMATDATA", "OPCSTMFORMATDATATIME",
                                         "OPCSTMFORMATWRITECOMPLETE"};
    for (UINT i = 0; i < 3; ++i)
        if (::strcasecmp(lpszFormat, kFixed[i]) == 0) return 0xC000 + i;
    // Other names: a hash (FNV-1a of the upper-case name) into 0xC100..0xFFFF, the same in
    // every process.
    DWORD h = 2166136261u;
    for (const char* p = lpszFormat; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        h = (h ^ BYTE(c)) * 16777619u;
    }
    return 0xC100 + h % (0x10000 - 0xC100);
}

void ReleaseStgMedium(STGMEDIUM* pmedium) {
    if (!pmedium) return;
    if (pmedium->pUnkForRelease) {
        pmedium->pUnkForRelease->Release();
    } else {
        switch (pmedium->tymed) {
            case TYMED_HGLOBAL:
                GlobalFree(pmedium->hGlobal);
                break;
            case TYMED_FILE:
                CoTaskMemFree(pmedium->lpszFileName);
                break;
            case TYMED_ISTREAM:
            case TYMED_ISTORAGE:
                if (pmedium->pstm) pmedium->pstm->Release();
                break;
            default:
                break;
        }
    }
    pmedium->tymed = TYMED_NULL;
    pmedium->hGlobal = nullptr;
    pmedium->pUnkForRelease = nullptr;
}
