// What a HART channel remembers about the devices on its line: the identity and program
// version found at each polling address, the mapping between the system's device-type
// indexes and HART manufacturer ids / device type codes, and per address whether a device
// keeps answering with the delayed-response status (the acknowledge statistics).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/types.h"
#include "servers/common/hlv_string.h"

// The generic HART device: any device whose identity the tables do not know.
inline constexpr LONG kHartGenericTypeIndex = 6203;

// HART device type code and manufacturer id of a device-type index (0 for an unknown index).
LONG HartDeviceTypeOf(LONG typeIndex);
LONG HartManufacturerOf(LONG typeIndex);
// The device-type index of a HART identity.
LONG MapHartIdentity(LONG manufacturerId, LONG deviceTypeCode);

// The known-device table: five values per polling address (only 0..63 are filled).
class CKnownDevices {
public:
    static constexpr int kSize = 256;

    bool Get(DWORD address, DWORD* unitId, LONG* manufacturerId, LONG* deviceType) const;
    bool GetVersion(DWORD address, DWORD* version) const;
    bool IsValid(DWORD address) const;
    // True when the entry changed; an identity change drops the stored version.
    bool Update(DWORD address, DWORD unitId, LONG manufacturerId, LONG deviceType);
    bool UpdateVersion(DWORD address, LONG version);
    void Clear(DWORD address);
    // The lowest valid address below limit, or -1.
    int LowestValid(int limit) const;

private:
    // The poll thread and device-operation threads of one channel share the table.
    mutable std::mutex m_lock;
    LONG m_unitId[kSize] = {};
    LONG m_manufacturer[kSize] = {};
    LONG m_deviceType[kSize] = {};
    LONG m_valid[kSize] = {};
    LONG m_version[kSize] = {};
};

// Writes "<channel>.<address>.<type name>=<version with point>" into [KNOWN_DEVICES] of the
// device-type INI file. 0 without a type name (nothing written), else 0 or the system error.
LONG WriteKnownDeviceLine(LPCSTR iniPath, LONG channelNumber, DWORD address, LONG typeIndex,
                          DWORD packedVersion);

struct HartAckItem {
    LONG acknowledging = 0;
    LONGLONG ackStart = 0;    // seconds since 1970, 0 = none
    LONGLONG noAckStart = 0;  // seconds since 1970, 0 = none
};

// Per-address statistics of delayed-response answers.
class CHartACKStatistics {
public:
    static constexpr LONGLONG kPurgeAge = 604800;  // seven days

    void SetSpans(double ackSeconds, double resetSeconds);
    double GetAckSpan() const;
    double GetResetSpan() const;

    // now: seconds since 1970 (0 takes the clock).
    LONG Update(LONG address, BOOL acknowledged, LONGLONG now = 0);
    BOOL IsAcknowledging(LONG address, LONGLONG now = 0);
    LONG Purge(LONGLONG now = 0);
    // True when the text differs from the one stored before; the new text is stored.
    BOOL BuildText(CHLVString& text);
    void WatchAddress(LONG address, LONG deviceTypeCode);
    void UnwatchAddress(LONG address);

private:
    LONG PurgeLocked(LONGLONG now);

    // The poll thread and the IDS decoders of device operations share the statistics.
    mutable std::mutex m_lock;
    std::map<LONG, HartAckItem> m_items;
    std::map<LONG, LONG> m_watched;  // address -> HART device type code
    std::string m_text = " ";
    double m_ackSpan = 900.0;
    double m_resetSpan = 300.0;
};
