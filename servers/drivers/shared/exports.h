// The 18 exports of every driver module, declared once so that each definition must keep the
// signature the loader calls it with.
#pragma once

#include <type_traits>

#include "servers/drivers/shared/driver_base.h"

HV_DRIVER_EXPORT HRESULT GetDeviceInfo(char* typeCode, LONG* blockCount, LONG* reserved1,
                                       LONG* reserved2, char* version, LONG* deviceTypeNumber);
HV_DRIVER_EXPORT HRESULT IsProtocolSupported(LONG protocol);
HV_DRIVER_EXPORT HRESULT DecodeProtocol(const char* serverName, LONG* protocol);
// The three variants differ in how much they do: this one parses the tag and fills in period and
// types, GetDataSourceDef3 stops after the period, and GetDataSourceDef2 starts from a definition
// that already has its kind, class and number.
HV_DRIVER_EXPORT HRESULT GetDataSourceDef(LONG protocol, const WCHAR* tag, DataSourceDef* def);
HV_DRIVER_EXPORT HRESULT GetDataSourceDef2(DataSourceDef* def);
HV_DRIVER_EXPORT HRESULT GetDataSourceDef3(LONG protocol, const WCHAR* tag, DataSourceDef* def);
HV_DRIVER_EXPORT HRESULT GetDbBlockEntry(LONG blockIndex, char* name, LONG* maxNameLength);
// The position comes before the block here, while InitDbBlockField takes the block first. All of
// these are LONG, so swapped arguments compile without a message.
HV_DRIVER_EXPORT HRESULT GetDbBlockFieldEntry(LONG position, LONG blockIndex,
                                              BlockFieldEntry* entry);
HV_DRIVER_EXPORT HRESULT InitDbBlockField(LONG blockIndex, LONG fieldCode, VARIANT* value,
                                          WORD* quality, LONG* isConfiguration);
// Value and quality go both ways: the raw reading comes in and the decoded field goes out in the
// same variables.
HV_DRIVER_EXPORT HRESULT DecodeField(const BlockFieldRef* ref, VARIANT* value, WORD* quality,
                                     const FieldDecodeTarget* target);
HV_DRIVER_EXPORT HRESULT DecodeBlockName(const char* name, LONG* blockIndex);
// The call is not told the size of the buffer, so the caller must provide room for the longest tag
// and its terminator.
HV_DRIVER_EXPORT HRESULT GetDeviceTag(const BlockFieldRef* ref, char* tag);
HV_DRIVER_EXPORT HRESULT GetModbusBoundaries(LONG ignored, LONG functionCode, LONG* lowest,
                                             LONG* highest, LONG* maxCount);
HV_DRIVER_EXPORT HRESULT IsModbusExRegMatchReq(LONG* flag);
HV_DRIVER_EXPORT HRESULT IsDirectScanSupported(LONG* flag);
HV_DRIVER_EXPORT HRESULT ReadDb(void* arg1, void* arg2);
HV_DRIVER_EXPORT HRESULT WriteDb(void* arg1, void* arg2);
HV_DRIVER_EXPORT HRESULT SimIO(const SimIORequest* request, VARIANT* value, DWORD elapsedMs);

// Each check compares the full function type, return type included, with the pointer type of the
// same name. A changed signature thus stops the build of each source that includes this header,
// where a call through a mismatched pointer would be undefined behaviour.
static_assert(std::is_same_v<decltype(&GetDeviceInfo), PFN_GetDeviceInfo>);
static_assert(std::is_same_v<decltype(&IsProtocolSupported), PFN_IsProtocolSupported>);
static_assert(std::is_same_v<decltype(&DecodeProtocol), PFN_DecodeProtocol>);
static_assert(std::is_same_v<decltype(&GetDataSourceDef), PFN_GetDataSourceDef>);
static_assert(std::is_same_v<decltype(&GetDataSourceDef2), PFN_GetDataSourceDef2>);
static_assert(std::is_same_v<decltype(&GetDataSourceDef3), PFN_GetDataSourceDef3>);
static_assert(std::is_same_v<decltype(&GetDbBlockEntry), PFN_GetDbBlockEntry>);
// Compares types, not meaning: exchanging the two LONG parameters would still pass, so their order
// has to be kept by hand.
static_assert(std::is_same_v<decltype(&GetDbBlockFieldEntry), PFN_GetDbBlockFieldEntry>);
static_assert(std::is_same_v<decltype(&InitDbBlockField), PFN_InitDbBlockField>);
static_assert(std::is_same_v<decltype(&DecodeField), PFN_DecodeField>);
static_assert(std::is_same_v<decltype(&DecodeBlockName), PFN_DecodeBlockName>);
static_assert(std::is_same_v<decltype(&GetDeviceTag), PFN_GetDeviceTag>);
static_assert(std::is_same_v<decltype(&GetModbusBoundaries), PFN_GetModbusBoundaries>);
static_assert(std::is_same_v<decltype(&IsModbusExRegMatchReq), PFN_IsModbusExRegMatchReq>);
static_assert(std::is_same_v<decltype(&IsDirectScanSupported), PFN_IsDirectScanSupported>);
static_assert(std::is_same_v<decltype(&ReadDb), PFN_ReadDb>);
static_assert(std::is_same_v<decltype(&WriteDb), PFN_WriteDb>);
static_assert(std::is_same_v<decltype(&SimIO), PFN_SimIO>);
