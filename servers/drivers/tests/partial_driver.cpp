// A stand-in driver module for the loader's tests: the required exports only, optionally
// without DecodeBlockName. Every export answers S_OK; GetDeviceInfo names the module so that a
// test can tell which file was loaded.
#include <cstring>

#include "servers/common/driver_interface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT HRESULT GetDeviceInfo(char* code, LONG*, LONG*, LONG*, char*, LONG*) {
    if (code) std::strcpy(code, HV_PARTIAL_CODE);
    return S_OK;
}
EXPORT HRESULT IsProtocolSupported(LONG) {
    return S_OK;
}
EXPORT HRESULT DecodeProtocol(const char*, LONG*) {
    return S_OK;
}
EXPORT HRESULT GetDataSourceDef(LONG, const WCHAR*, DataSourceDef*) {
    return S_OK;
}
EXPORT HRESULT GetDbBlockEntry(LONG, char*, LONG*) {
    return S_OK;
}
EXPORT HRESULT GetDbBlockFieldEntry(LONG, LONG, BlockFieldEntry*) {
    return S_OK;
}
EXPORT HRESULT InitDbBlockField(LONG, LONG, VARIANT*, WORD*, LONG*) {
    return S_OK;
}
EXPORT HRESULT DecodeField(const BlockFieldRef*, VARIANT*, WORD*, const FieldDecodeTarget*) {
    return S_OK;
}
#ifndef HV_PARTIAL_WITHOUT_DECODEBLOCKNAME
EXPORT HRESULT DecodeBlockName(const char*, LONG*) {
    return S_OK;
}
#endif
EXPORT HRESULT GetDeviceTag(const BlockFieldRef*, char*) {
    return S_OK;
}
EXPORT HRESULT GetModbusBoundaries(LONG, LONG, LONG*, LONG*, LONG*) {
    return S_OK;
}
EXPORT HRESULT IsModbusExRegMatchReq(LONG*) {
    return S_OK;
}
EXPORT HRESULT IsDirectScanSupported(LONG*) {
    return S_OK;
}
