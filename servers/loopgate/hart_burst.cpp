// Burst mode on a serial HART line: listening for a bursting device, waiting for the gap
// after its frames, and switching its burst mode on and off (command 109).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/win/sync.h"
#include "servers/common/device_types.h"
#include "servers/loopgate/hart_channel.h"

namespace {

// The channel lock comes before the exchange lock; a client holding the channel lock for
// long (a restart) makes the listener give up instead of waiting behind it.
constexpr DWORD kBurstLockWait = 2000;

// Holds both locks for a scope, or neither. The wait for the channel lock is bounded and can fail,
// so code that depends on exclusive use of the line has to ask Locked() after construction.
class BurstLocks {
public:
    BurstLocks(CLockHelper& channel, std::recursive_mutex& exchange)
        : m_channel(channel), m_exchange(exchange) {
        m_locked = m_channel.Lock(kBurstLockWait) != FALSE;
        if (!m_locked) {
            m_channel.Unlock();  // an abandoned mutex is owned all the same
            return;
        }
        // Reached only with the channel lock held. This wait has no time limit, unlike the one
        // before it.
        m_exchange.lock();
    }
    ~BurstLocks() {
        // After a failed wait the constructor has already given the channel lock back and never
        // took the exchange lock, so releasing here would unlock twice.
        if (!m_locked) return;
        m_exchange.unlock();
        m_channel.Unlock();
    }
    bool Locked() const { return m_locked; }

private:
    CLockHelper& m_channel;
    std::recursive_mutex& m_exchange;
    bool m_locked = false;
};

}  // namespace

// Keeps the current port settings in the single slot m_savedSettings, which the next call
// overwrites, then sets timeouts for listening and drops bytes already received.
// RestoreSavedSettings is the counterpart.
void CHartChannel::SaveSettingsAndSetListenTimeouts(DWORD readConstant) {
    m_commDevice.GetSettings(&m_savedSettings);
    const LONG baud = std::max<LONG>(Setting(kValBaudrate), 1);
    // 11000 / baud is the time of one 11-bit character in milliseconds, about 9.17 at 1200 baud.
    // The lower bound of 1 on the rate prevents a division by zero.
    const DWORD multiplier = LineTimeoutMs(11000.0 / baud);
    m_commDevice.SetTimeouts(0, multiplier, readConstant, multiplier,
                             DWORD(Setting(kValResponseTimeOut)));
    m_commDevice.Purge();
}

void CHartChannel::RestoreSavedSettings(BOOL clearReadError) {
    CommSettings saved = m_savedSettings;
    // Despite its name, the flag only sets the send delay to zero, and only in this local copy;
    // m_savedSettings keeps its value.
    if (clearReadError) saved.PreSendDelay = 0;
    if (saved.BaudRate != 0) m_commDevice.SetSettings(saved);
    SetTimeoutsForBaudrate(Setting(kValBaudrate));
}

// Returns 1 when a frame's address could be read, which alone does not mean that state 1 was set.
// Silence sets state 2 and clears the identity to -1; bytes without a usable frame leave state and
// identity as they were.
LONG CHartChannel::ListenForBurst() {
    if (IsEthernet() || !m_commDevice.IsOpen()) return 0;
    BurstLocks locks(*this, m_csChannel);
    if (!locks.Locked()) return 0;
    LONG result = 0;
    try {
        SaveSettingsAndSetListenTimeouts(30);
        // While the state is still 0 (unknown), the line gets 15 one-byte reads to show traffic;
        // later listens make do with 5.
        const int tries = m_nBurstState.load() == 0 ? 15 : 5;
        bool heard = false;
        for (int i = 0; i < tries && !heard; ++i) {
            BYTE b = 0;
            DWORD got = 0, st = 0;
            m_commDevice.Read(&b, 1, &got, &st, FALSE);
            heard = got == 1;
        }
        if (!heard) {
            m_nBurstState = 2;
            m_nBurstDeviceTypeIndex = m_nBurstDeviceType = -1;
            m_nBurstManufacturer = m_nBurstDeviceId = -1;
            ChannelLog("AnyBurstingDevice: No Bursting Device found\n");
        } else {
            m_commDevice.Purge();
            BYTE buffer[150];
            DWORD got = 0, st = 0;
            m_commDevice.Read(buffer, sizeof buffer, &got, &st, FALSE);
            const BYTE* end = buffer + got;
            const BYTE* first = std::find(static_cast<const BYTE*>(buffer), end, BYTE(0xFF));
            const BYTE* run = first;
            while (run < end && *run == 0xFF) ++run;
            // Needs at least two preamble bytes, then the delimiter and five address bytes. Bit
            // 0x80 marks a long address, and the low three bits must say burst frame (1) or device
            // answer (6): 0x81 and 0x86 pass, a master's request 0x82 does not. Only the first run
            // of 0xFF is tried, so a lone 0xFF before the real preamble rejects the buffer.
            const bool usable = got > 0 && first < end && run - first >= 2 && end - run >= 6 &&
                                (run[0] & 0x80) != 0 && ((run[0] & 7) == 1 || (run[0] & 7) == 6);
            if (usable) {
                const BYTE* address = run + 1;
                if (address[0] & kHartBurstModeBit) m_nBurstState = 1;
                // The two top bits of the first address byte are flags, so the mask keeps the six
                // manufacturer bits: 0xE6 gives 0x26.
                m_nBurstManufacturer = address[0] & 0x3F;
                m_nBurstDeviceType = address[1];
                m_nBurstDeviceTypeIndex = MapHartIdentity(address[0] & 0x3F, address[1]);
                // The device number is sent high byte first: 01 02 03 becomes 0x010203, or 66051.
                m_nBurstDeviceId = (LONG(address[2]) << 16) | (LONG(address[3]) << 8) | address[4];
                result = 1;
            }
        }
    } catch (...) {
        result = 0;
    }
    RestoreSavedSettings(FALSE);
    return result;
}

// Returns 1 at the first empty read that follows received bytes, that is, just after a frame has
// ended. Both locks are released on return, so the caller must send promptly to use the gap.
LONG CHartChannel::WaitForBurstGap() {
    if (m_nBurstState.load() != 1) return 0;
    BurstLocks locks(*this, m_csChannel);
    if (!locks.Locked()) return 0;
    LONG result = 0;
    try {
        SaveSettingsAndSetListenTimeouts(30);
        bool arrived = false;
        // The 100 reads cover both the wait for a frame and the frame itself: 20 empty reads, 30
        // bytes and one more empty read succeed on read 51. Silence before the first byte does not
        // count as a gap.
        for (int i = 0; i < 100; ++i) {
            BYTE b = 0;
            DWORD got = 0, st = 0;
            m_commDevice.Read(&b, 1, &got, &st, FALSE);
            if (got == 1) {
                arrived = true;
            } else if (arrived) {
                result = 1;
                break;
            }
        }
    } catch (...) {
        result = 0;
    }
    RestoreSavedSettings(FALSE);
    return result;
}

LONG CHartChannel::SearchBurstModeDevice2(LONG* enabled, CHLVString* deviceId, LONG* deviceIdNumber,
                                          LONG* manufacturer, LONG* unitId) {
    // The return value can be ignored because the search below works from the stored state.
    ListenForBurst();
    const LONG result = SearchBurstModeDevice(enabled, deviceId, deviceIdNumber, manufacturer);
    if (result == 0 && unitId) *unitId = m_nBurstState.load() == 1 ? m_nBurstDeviceId.load() : -1;
    return result;
}

// Answers from the stored state without using the line. State 0 returns 1 and leaves the outputs
// untouched; null output pointers are skipped.
LONG CHartChannel::SearchBurstModeDevice(LONG* enabled, CHLVString* deviceId, LONG* deviceIdNumber,
                                         LONG* manufacturer) {
    switch (m_nBurstState.load()) {
        case 1: {
            if (enabled) *enabled = 1;
            if (deviceId) {
                CHLVString name;
                if (DeviceTypeName(m_nBurstDeviceTypeIndex.load(), name))
                    *deviceId = CHLVString("0.") + name;
                else
                    *deviceId = "";
            }
            // This output receives the device type code, not the unit number, which only
            // SearchBurstModeDevice2 reports.
            if (deviceIdNumber) *deviceIdNumber = m_nBurstDeviceType.load();
            if (manufacturer) *manufacturer = m_nBurstManufacturer.load();
            return 0;
        }
        case 2:
            if (enabled) *enabled = 0;
            if (deviceId) *deviceId = "";
            if (deviceIdNumber) *deviceIdNumber = -1;
            if (manufacturer) *manufacturer = -1;
            return 0;
        default:
            return 1;
    }
}

LONG CHartChannel::SwitchBurstMode(CTransaction* t, const VARIANT& value) {
    LONG mode = -1;
    if (value.vt == VT_I4) {
        mode = value.lVal;
    } else if (value.vt == VT_BSTR) {
        const std::string text = hv::Bstr(value.bstrVal).ToString();
        char* end = nullptr;
        const long parsed = std::strtol(text.c_str(), &end, 10);
        // The whole text must be a number: "1" is accepted, while "1x" leaves mode at -1 and ends
        // in E_INVALIDARG below.
        if (end != text.c_str() && *end == 0) mode = LONG(parsed);
    } else {
        return E_INVALIDARG;
    }
    const LONG preambles = Setting(kValPreamblesWhenSend);
    HartIdentRecord rec;
    rec.id = static_cast<const CIdentityRecord&>(*t);
    if (mode == 1) {
        CHartQuery q(WORD(Setting(kValVersion)), &m_queryEnv);
        const LONG found = IdentifyForQuery(&rec, &q);
        if (found < 0) return found;
        if (found != 0) return found;
        // The identification may just have taught the channel the device's revision.
        q.SetRevision(WORD(Setting(kValVersion)));
        q.BuildBurstControl(1, rec.id.m_nManufacturerId, rec.id.m_nHartDeviceType,
                            DWORD(rec.id.m_nUnitId), preambles);
        q.SetMaxTries(Setting(kValNumRetry));
        const LONG sent = RunQueryWithRetry(&q, CancelEventOf(&rec), &rec);
        const LONG status = sent == kHartResultStopped ? sent : q.GetStatus(TRUE);
        if (status != 0) {
            ChannelLog(
                "Failed to enable Burst Mode: MfrID: %ld DevType: %ld UnitID: %ld "
                "BurstState: %ld\n",
                long(rec.id.m_nManufacturerId), long(rec.id.m_nHartDeviceType),
                long(rec.id.m_nUnitId), long(m_nBurstState.load()));
        } else {
            // Waiting on the cancel event gives a pause of up to 300 ms that a cancellation cuts
            // short.
            WaitForSingleObject(CancelEventOf(&rec), 300);
            ListenForBurst();
            if (m_nBurstState.load() != 1) {
                // The device took the switch: a listen that fell between two of its frames must
                // not leave it unknown, or it could not be switched off again.
                m_nBurstManufacturer = rec.id.m_nManufacturerId;
                m_nBurstDeviceType = rec.id.m_nHartDeviceType;
                m_nBurstDeviceTypeIndex =
                    MapHartIdentity(rec.id.m_nManufacturerId, rec.id.m_nHartDeviceType);
                m_nBurstDeviceId = LONG(rec.id.m_nUnitId);
                m_nBurstState = 1;
            }
            ChannelLog(
                "Burst Mode Enabled: MfrID: %ld DevType: %ld UnitID: %ld BurstState: "
                "%ld\n",
                long(rec.id.m_nManufacturerId), long(rec.id.m_nHartDeviceType),
                long(rec.id.m_nUnitId), long(m_nBurstState.load()));
        }
        return status;
    }
    if (mode != 0) return E_INVALIDARG;

    // Only the device found by listening can be switched off: none found leaves -1.
    const LONG mfr = m_nBurstManufacturer.load(), code = m_nBurstDeviceType.load();
    if (mfr <= 0 || code <= 0 || MapHartIdentity(mfr, code) <= 0) return E_INVALIDARG;
    const LONG tries = std::max<LONG>(Setting(kValNumRetry), 1);
    // Stays set through all attempts. The loop is left by break rather than return, so the reset
    // after it is reached.
    m_nBurstQuiet = 1;
    {
        std::lock_guard<std::recursive_mutex> exchange(m_csChannel);
        m_commDevice.GetSettings(&m_savedSettings);
    }
    LONG status = kHartStatusNotSent;
    for (LONG i = 0; i < tries; ++i) {
        // A missed gap uses up one try, and nothing is sent in it.
        if (!WaitForBurstGap()) {
            status = kHartStatusNotSent;
            continue;
        }
        {
            BurstLocks locks(*this, m_csChannel);
            // Replaces the listening timeouts and removes the send delay, so that the request can
            // still fall into the gap just found.
            RestoreSavedSettings(TRUE);
        }
        CHartQuery q(WORD(Setting(kValVersion)), &m_queryEnv);
        q.BuildBurstControl(0, mfr, code, DWORD(m_nBurstDeviceId.load()), preambles);
        // One try per query, because a repeat must first wait for a new gap, which the outer loop
        // provides.
        q.SetMaxTries(1);
        const LONG sent = RunQueryWithRetry(&q, CancelEventOf(&rec), &rec);
        status = sent == kHartResultStopped ? sent : q.GetStatus(TRUE);
        if (status == kHartResultStopped) break;
        if (status == 0) {
            WaitForSingleObject(CancelEventOf(&rec), 300);
            // Only the state changes; the identity stays. A second request to switch off therefore
            // passes the check above, but WaitForBurstGap then refuses each try and the result is
            // kHartStatusNotSent.
            m_nBurstState = 2;
            break;
        }
    }
    m_nBurstQuiet = 0;
    {
        BurstLocks locks(*this, m_csChannel);
        RestoreSavedSettings(FALSE);
    }
    return status;
}
