/*
 * Translates between device-type indexes and HART identities, and keeps two mutex-guarded stores
 * keyed by device address. CKnownDevices holds the identity and version per address, where a new
 * identity invalidates the version stored with the old one. CHartACKStatistics turns single
 * answers into a steady acknowledging state through two time spans, and BuildText lists the
 * watched addresses that are in that state. Old statistics are purged as a side effect of updating
 * and querying them.
 */
#include "servers/loopgate/known_devices.h"

#include <ctime>

#include "platform/win/profile.h"
#include "platform/win/sync.h"
#include "servers/common/app_utils.h"
#include "servers/common/device_types.h"
#include "servers/framework/app_helper.h"

namespace {

struct IdentityRow {
    LONG typeIndex;
    LONG deviceType;
    LONG manufacturer;
};

// MapHartIdentity holds the same pairs in the opposite direction, so a new row needs a matching
// case there. The last row needs none: 38 with 6204 reaches the default, which returns 6203.
constexpr IdentityRow kIdentities[] = {
    {11, 239, 79},  {17, 91, 38},   {19, 237, 79},    {20, 67, 38},  {22, 81, 38},
    {23, 95, 38},   {24, 97, 38},   {25, 96, 38},     {38, 110, 38}, {160, 122, 38},
    {6201, 78, 38}, {6202, 79, 38}, {6203, 6204, 38},
};

const IdentityRow* FindIdentity(LONG typeIndex) {
    for (const auto& row : kIdentities)
        if (row.typeIndex == typeIndex) return &row;
    return nullptr;
}

LONGLONG NowSeconds(LONGLONG now) {
    return now != 0 ? now : static_cast<LONGLONG>(std::time(nullptr));
}

}  // namespace

LONG HartDeviceTypeOf(LONG typeIndex) {
    const IdentityRow* row = FindIdentity(typeIndex);
    return row ? row->deviceType : 0;
}

LONG HartManufacturerOf(LONG typeIndex) {
    const IdentityRow* row = FindIdentity(typeIndex);
    return row ? row->manufacturer : 0;
}

// An unlisted type code gives the generic index, except under manufacturer 79, where it gives 0.
// HartDeviceTypeOf and HartManufacturerOf find no row for 0 and return 0 as well.
LONG MapHartIdentity(LONG manufacturerId, LONG deviceTypeCode) {
    if (manufacturerId == 38) {
        switch (deviceTypeCode) {
            case 67:
                return 20;
            case 78:
                return 6201;
            case 79:
                return 6202;
            case 81:
                return 22;
            case 91:
                return 17;
            case 95:
                return 23;
            case 96:
                return 25;
            case 97:
                return 24;
            case 110:
                return 38;
            case 122:
                return 160;
            default:
                return kHartGenericTypeIndex;
        }
    }
    if (manufacturerId == 79) {
        switch (deviceTypeCode) {
            case 237:
                return 19;
            case 239:
                return 11;
            default:
                return 0;
        }
    }
    return kHartGenericTypeIndex;
}

// ---- known-device table ----

bool CKnownDevices::Get(DWORD address, DWORD* unitId, LONG* manufacturerId,
                        LONG* deviceType) const {
    // One lock spans the test and all three reads, so the values belong to the same device even
    // while another thread updates the entry. On failure the outputs are set to 0, and null
    // outputs are skipped.
    std::lock_guard<std::mutex> guard(m_lock);
    const bool ok = address < DWORD(kSize) && m_valid[address] != 0;
    if (unitId) *unitId = ok ? DWORD(m_unitId[address]) : 0;
    if (manufacturerId) *manufacturerId = ok ? m_manufacturer[address] : 0;
    if (deviceType) *deviceType = ok ? m_deviceType[address] : 0;
    return ok;
}

bool CKnownDevices::GetVersion(DWORD address, DWORD* version) const {
    std::lock_guard<std::mutex> guard(m_lock);
    // A stored version of 0 means that none is known, so a valid entry can still return false
    // here.
    const bool ok = address < DWORD(kSize) && m_valid[address] != 0 && m_version[address] > 0;
    if (version) *version = ok ? DWORD(m_version[address]) : 0;
    return ok;
}

bool CKnownDevices::IsValid(DWORD address) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return address < DWORD(kSize) && m_valid[address] != 0;
}

// Incomplete identities are refused, so a zero id cannot replace a known device. The return value
// reports a change, not success: storing the same identity again returns false but still marks the
// entry valid.
bool CKnownDevices::Update(DWORD address, DWORD unitId, LONG manufacturerId, LONG deviceType) {
    if (address >= DWORD(kSize) || unitId == 0 || manufacturerId <= 0 || deviceType <= 0)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    bool changed = false;
    // The unit id is kept as a LONG and cast back in Get, so ids above 0x7FFFFFFF survive the
    // round trip.
    if (m_unitId[address] != LONG(unitId) || m_manufacturer[address] != manufacturerId ||
        m_deviceType[address] != deviceType) {
        m_version[address] = 0;
        m_unitId[address] = LONG(unitId);
        m_manufacturer[address] = manufacturerId;
        m_deviceType[address] = deviceType;
        changed = true;
    }
    m_valid[address] = 1;
    return changed;
}

// Marks the entry valid even if no identity was stored; Get then returns true with zeros.
bool CKnownDevices::UpdateVersion(DWORD address, LONG version) {
    if (address >= DWORD(kSize) || version <= 0) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const bool changed = m_version[address] != version;
    m_version[address] = version;
    m_valid[address] = 1;
    return changed;
}

// As the identity is zeroed too, the next accepted Update of this address reports a change even
// for the same device.
void CKnownDevices::Clear(DWORD address) {
    if (address >= DWORD(kSize)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_unitId[address] = m_manufacturer[address] = m_deviceType[address] = 0;
    m_valid[address] = m_version[address] = 0;
}

// A limit above kSize is cut to the table, and a limit of 0 or less gives -1.
int CKnownDevices::LowestValid(int limit) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (int a = 0; a < limit && a < kSize; ++a)
        if (m_valid[a]) return a;
    return -1;
}

LONG WriteKnownDeviceLine(LPCSTR iniPath, LONG channelNumber, DWORD address, LONG typeIndex,
                          DWORD packedVersion) {
    CHLVString typeName;
    if (!DeviceTypeName(typeIndex, typeName)) return 0;
    CHLVString key, value;
    // Channel 2, address 5 gives a key that starts with "2.5." and ends with the type name.
    key.Format("%d.%lu.%s", channelNumber, static_cast<unsigned long>(address),
               static_cast<const char*>(typeName));
    FormatVersion(value, packedVersion, TRUE);
    if (!WritePrivateProfileStringA("KNOWN_DEVICES", key, value, iniPath)) {
        const DWORD error = GetLastError();
        // If the system reports no error code, a write fault is returned, because 0 would read as
        // success.
        return error != 0 ? LONG(error) : LONG(ERROR_WRITE_FAULT);
    }
    return 0;
}

// ---- acknowledge statistics ----

void CHartACKStatistics::SetSpans(double ackSeconds, double resetSeconds) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ackSpan = ackSeconds;
    m_resetSpan = resetSeconds;
}

double CHartACKStatistics::GetAckSpan() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ackSpan;
}

double CHartACKStatistics::GetResetSpan() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_resetSpan;
}

// Feeds one answer into the statistics of an address and returns how many old entries were purged.
// With spans of 900 and 300, acknowledged answers from second 1000 on set the state at 1901, not
// at 1900, since the comparison is strict. Unacknowledged answers from 2000 on end it at 2301.
LONG CHartACKStatistics::Update(LONG address, BOOL acknowledged, LONGLONG now) {
    now = NowSeconds(now);
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_items.find(address);
    if (it == m_items.end()) {
        HartAckItem item;
        if (acknowledged)
            item.ackStart = now;
        else
            item.noAckStart = now;
        m_items[address] = item;
    } else {
        HartAckItem& item = it->second;
        if (acknowledged) {
            // An acknowledged answer cancels a running reset span. Shorter interruptions therefore
            // leave ackStart alone, and the acknowledge span keeps counting across them.
            item.noAckStart = 0;
            if (item.acknowledging == 0) {
                if (item.ackStart == 0)
                    item.ackStart = now;
                else if (double(now - item.ackStart) > m_ackSpan)
                    item.acknowledging = 1;
            }
        } else if (item.noAckStart == 0) {
            item.noAckStart = now;
        } else if (item.ackStart != 0 && double(now - item.noAckStart) > m_resetSpan) {
            item.ackStart = 0;
            item.acknowledging = 0;
        }
    }
    return PurgeLocked(now);
}

BOOL CHartACKStatistics::IsAcknowledging(LONG address, LONGLONG now) {
    now = NowSeconds(now);
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_items.find(address);
    // The flag is copied before the purge, which may erase the very entry that the iterator points
    // to.
    const BOOL result = it != m_items.end() ? it->second.acknowledging : 0;
    PurgeLocked(now);
    return result;
}

LONG CHartACKStatistics::Purge(LONGLONG now) {
    now = NowSeconds(now);
    std::lock_guard<std::mutex> guard(m_lock);
    return PurgeLocked(now);
}

// The caller must hold m_lock. It is not recursive, so the other methods call this one instead of
// Purge, which would lock again.
LONG CHartACKStatistics::PurgeLocked(LONGLONG now) {
    LONG removed = 0;
    for (auto it = m_items.begin(); it != m_items.end();) {
        // Age counts from the later of the two start times. At exactly 604800 seconds an entry
        // stays; one second more removes it.
        const LONGLONG last = std::max(it->second.ackStart, it->second.noAckStart);
        if (now - last > kPurgeAge) {
            it = m_items.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

// Lists watched addresses in ascending order, as the map is sorted. The stored text starts as a
// single blank, so the first call returns TRUE even when no address is acknowledging.
BOOL CHartACKStatistics::BuildText(CHLVString& text) {
    std::string built;
    std::map<LONG, LONG> watched;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        watched = m_watched;
        for (const auto& [address, code] : watched) {
            auto it = m_items.find(address);
            if (it == m_items.end() || !it->second.acknowledging) continue;
            const CHLVString model = GetModelName(code, FALSE);
            char line[128];
            std::snprintf(line, sizeof line, "%d : %s; ", address, static_cast<const char*>(model));
            built += line;
        }
    }
    text = built.c_str();
    std::lock_guard<std::mutex> guard(m_lock);
    const BOOL changed = built != m_text;
    m_text = built;
    return changed;
}

// Watching an address again replaces its type code. Watching affects only BuildText: Update keeps
// statistics for unwatched addresses too.
void CHartACKStatistics::WatchAddress(LONG address, LONG deviceTypeCode) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_watched[address] = deviceTypeCode;
}

void CHartACKStatistics::UnwatchAddress(LONG address) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_watched.erase(address);
}
