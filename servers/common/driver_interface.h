// The interface between the servers and the device-family driver modules (BSK, YSL, VRN, KLT,
// PRN): the records that cross it, its result codes and the signatures of the exports. The
// modules export these functions with C linkage under exactly these names; the loader
// (driver_loader.h) finds them by name.
#pragma once

#include "platform/com/com.h"
#include "platform/win/types.h"

// ---- protocol numbers ----
inline constexpr LONG kProtocolModbus = 0;     // busgate
inline constexpr LONG kProtocolGpu = 1;        // gpugate
inline constexpr LONG kProtocolIot = 2;        // iotgate
inline constexpr LONG kProtocolHart = 3;       // loopgate
inline constexpr LONG kProtocolFieldbus = 4;   // fieldgate
inline constexpr LONG kProtocolOpcServer = 5;  // OpcServer

// ---- data-source kinds (the first word of a tag) ----
inline constexpr LONG kSourceInp = 1;     // input register
inline constexpr LONG kSourceDb = 2;      // holding register
inline constexpr LONG kSourceInpSts = 3;  // input status
inline constexpr LONG kSourceOut = 4;     // never produced by the tag grammar
inline constexpr LONG kSourceCmd3 = 5;
inline constexpr LONG kSourceCmd9 = 6;
inline constexpr LONG kSourceCmd33 = 7;
inline constexpr LONG kSourceCmd48 = 8;
inline constexpr LONG kSourceIds = 9;

// Class 2 items are polled more often than class 1 items.
inline constexpr LONG kSourceClassSlow = 1;
inline constexpr LONG kSourceClassFast = 2;

inline constexpr LONG kAccessRead = 1;
inline constexpr LONG kAccessWrite = 2;
inline constexpr LONG kAccessReadWrite = 3;

// ---- result codes ----
inline constexpr HRESULT DRV_E_UNKNOWN_DEVICE_TYPE = hr_(0xC0041021);  // callers' code
inline constexpr HRESULT DRV_E_INVALID_TAG = hr_(0xC0041025);
inline constexpr HRESULT DRV_E_NOT_LOADED = hr_(0xC0041026);
inline constexpr HRESULT DRV_E_PROTOCOL = hr_(0xC0041027);
inline constexpr HRESULT DRV_E_NO_BLOCK = hr_(0xC004106C);
inline constexpr HRESULT DRV_E_NO_FIELD = hr_(0xC004106D);
inline constexpr HRESULT DRV_E_TT_INDEX = hr_(0xC0041082);
inline constexpr HRESULT DRV_E_BADTYPE = hr_(0xC0040004);  // the OPC DA bad-type code

// OPC qualities the modules set.
inline constexpr WORD kQualityBad = 0;
inline constexpr WORD kQualitySensorFailure = 16;
inline constexpr WORD kQualityLastKnown = 20;
inline constexpr WORD kQualityCommFailure = 24;
inline constexpr WORD kQualitySensorFailureSeen = 36;  // what 16 becomes in a decoded field
inline constexpr WORD kQualityGood = 192;

// What a server passes to the data-source calls; the field order is part of the interface.
struct DataSourceDef {
    LONG protocol;
    LONG number;          // register number, command variable or index from the tag
    LONG subNumber;       // the second number of a "cmd" tag
    LONG sourceClass;     // kSourceClassSlow or kSourceClassFast
    LONG kind;            // kSourceInp .. kSourceIds
    LONG updatePeriod;    // ms
    LONG familyConstant;  // the family's write key, or -1 for none
    VARTYPE vt;
    LONG isSigned;
    LONG wordSwap;       // 1: a 32-bit value arrives low word first
    LONG access;         // kAccessRead, kAccessWrite, kAccessReadWrite
    LONG dataType;       // register data-type code 1..22
    LONG serverData[2];  // the server's own; the modules neither read nor write them
    LONG ethernet;       // set by the server: HART over HART-IP
};

struct BlockFieldRef {
    LONG protocol;
    LONG blockIndex;
    LONG fieldCode;
};

struct BlockFieldEntry {
    LONG fieldCode;
    LONG vt;
    LONG access;  // kAccessRead or kAccessReadWrite
};

struct SimIORequest {
    LONG protocol;
    const char* section;  // the device part of the item id, "%d.%d.%s"
    LONG kind;
    LONG number;
    LONG subNumber;
};

// DecodeField's fourth argument: the type the caller wants a value field in.
struct FieldDecodeTarget {
    LONG reserved[2];
    LONG requestedType;  // a VARTYPE
};

// ---- export signatures ----
extern "C" {
using PFN_GetDeviceInfo = HRESULT (*)(char* typeCode /* 4 bytes */, LONG* blockCount,
                                      LONG* reserved1, LONG* reserved2,
                                      char* version /* at least 5 bytes */, LONG* deviceTypeNumber);
using PFN_IsProtocolSupported = HRESULT (*)(LONG protocol);
using PFN_DecodeProtocol = HRESULT (*)(const char* serverName, LONG* protocol);
using PFN_GetDataSourceDef = HRESULT (*)(LONG protocol, const WCHAR* tag, DataSourceDef* def);
using PFN_GetDataSourceDef2 = HRESULT (*)(DataSourceDef* def);
using PFN_GetDataSourceDef3 = HRESULT (*)(LONG protocol, const WCHAR* tag, DataSourceDef* def);
// name null: *maxNameLength gets the longest name length plus one.
using PFN_GetDbBlockEntry = HRESULT (*)(LONG blockIndex, char* name, LONG* maxNameLength);
using PFN_GetDbBlockFieldEntry = HRESULT (*)(LONG position, LONG blockIndex,
                                             BlockFieldEntry* entry);
using PFN_InitDbBlockField = HRESULT (*)(LONG blockIndex, LONG fieldCode, VARIANT* value,
                                         WORD* quality, LONG* isConfiguration);
using PFN_DecodeField = HRESULT (*)(const BlockFieldRef* ref, VARIANT* value, WORD* quality,
                                    const FieldDecodeTarget* target);
using PFN_DecodeBlockName = HRESULT (*)(const char* name, LONG* blockIndex);
// tag: at least 12 characters.
using PFN_GetDeviceTag = HRESULT (*)(const BlockFieldRef* ref, char* tag);
using PFN_GetModbusBoundaries = HRESULT (*)(LONG ignored, LONG functionCode, LONG* lowest,
                                            LONG* highest, LONG* maxCount);
using PFN_IsModbusExRegMatchReq = HRESULT (*)(LONG* flag);
using PFN_IsDirectScanSupported = HRESULT (*)(LONG* flag);
using PFN_ReadDb = HRESULT (*)(void* arg1, void* arg2);
using PFN_WriteDb = HRESULT (*)(void* arg1, void* arg2);
using PFN_SimIO = HRESULT (*)(const SimIORequest* request, VARIANT* value, DWORD elapsedMs);
// Names the loader looks for that no family exports; only their addresses are kept.
using PFN_OptionalExport = HRESULT (*)();
}
