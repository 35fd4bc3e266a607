// Device-program download: the blocks of one program sent one by one with function 13 (kind
// 4), each followed by function 14 polls while the device acknowledges or is busy, and every
// finished block reported to the client as a completion of its own.
#include <strings.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/sync.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/framework/app.h"
#include "servers/framework/transaction.h"

namespace {

// The largest block one function 13 request carries (its length byte, and the 512-byte
// buffers).
constexpr LONG kMaxBlockBytes = 252;
constexpr LONG kFirstBlockTries = 200;
constexpr LONG kLaterBlockMinTries = 10;
constexpr DWORD kLaterWatchdog = 60000;
constexpr int kFailurePolls = 20;
constexpr DWORD kFailurePollPause = 1000;
constexpr DWORD kBlockPause = 100;

bool IsType(const CHLVString& type, const char* name) {
    return strcasecmp(static_cast<const char*>(type), name) == 0;
}

DWORD BlockBusyWait(const CHLVString& type, LONG index) {
    if (IsType(type, "DREVO")) return index == 0 ? 180000 : 40000;
    if (IsType(type, "THUNE")) return index <= 1 ? 180000 : 40000;
    return index == 0 ? 120000 : 20000;
}

// The 32-bit numbers of a one-dimensional array; false for anything else.
bool ReadNumbers(const VARIANT& v, std::vector<LONG>* out) {
    if (!(v.vt & VT_ARRAY) || !v.parray || SafeArrayGetDim(v.parray) != 1) return false;
    VARTYPE vt = VT_EMPTY;
    LONG lo = 0, hi = -1;
    if (FAILED(SafeArrayGetVartype(v.parray, &vt)) ||
        FAILED(SafeArrayGetLBound(v.parray, 1, &lo)) ||
        FAILED(SafeArrayGetUBound(v.parray, 1, &hi)))
        return false;
    for (LONG i = 0; i <= hi - lo; ++i) {
        if (vt == VT_I4 || vt == VT_UI4) {
            LONG x = 0;
            if (FAILED(hv::SafeArray::Element(v.parray, i, &x))) return false;
            out->push_back(x);
        } else if (vt == VT_I2 || vt == VT_UI2) {
            SHORT x = 0;
            if (FAILED(hv::SafeArray::Element(v.parray, i, &x))) return false;
            out->push_back(vt == VT_UI2 ? LONG(WORD(x)) : LONG(x));
        } else {
            return false;
        }
    }
    return true;
}

bool ReadBytes(const VARIANT& v, std::vector<BYTE>* out) {
    if (!(v.vt & VT_ARRAY) || !v.parray || SafeArrayGetDim(v.parray) != 1) return false;
    VARTYPE vt = VT_EMPTY;
    LONG lo = 0, hi = -1;
    if (FAILED(SafeArrayGetVartype(v.parray, &vt)) || (vt != VT_UI1 && vt != VT_I1) ||
        FAILED(SafeArrayGetLBound(v.parray, 1, &lo)) ||
        FAILED(SafeArrayGetUBound(v.parray, 1, &hi)))
        return false;
    for (LONG i = 0; i <= hi - lo; ++i) {
        BYTE b = 0;
        if (FAILED(hv::SafeArray::Element(v.parray, i, &b))) return false;
        out->push_back(b);
    }
    return true;
}

bool IsSet(HANDLE event) {
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace

LONG CModbusChannel::ProgramBlockRequest(CTransaction* t, const BYTE* data, LONG length, LONG tries,
                                         DWORD busyWait, HANDLE stop) {
    CModbusQuery q(&m_queryEnv);
    const BOOL made = data ? q.InitProgramCommand(DWORD(t->m_nAddress), 4, length, data)
                           : q.InitProgramPoll(DWORD(t->m_nAddress));
    if (!made) {
        t->m_nStatus = E_INVALIDARG;
        return E_INVALIDARG;
    }
    q.SetMaxTries(tries);
    q.SetBusyWait(busyWait);
    const LONG result = DoQuery(&q, stop, t);
    t->m_nStatus = result == kModbusStatusCancelled ? result : q.GetBuildState();
    return result;
}

LONG CModbusChannel::ProgramDeviceBlocks(CTransaction* t) {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    const DWORD savedWatchdog = app ? app->GetWatchdogTimeout() : 0;
    if (GetDebugLevel() > 0) {
        CHLVString line;
        line.Format("Start ProgramDeviceBlocks for device: %s , Address: %d",
                    static_cast<const char*>(t->m_strTypeName), int(t->m_nAddress));
        DebugLine(line);
    }
    std::vector<LONG> lengths, numbers;
    std::vector<BYTE> bytes;
    const bool readable =
        ReadNumbers(*t->m_programData[CTransaction::kProgramArray1].Get(), &lengths) &&
        ReadNumbers(*t->m_programData[CTransaction::kProgramArray2].Get(), &numbers) &&
        ReadBytes(*t->m_programData[CTransaction::kProgramValue3].Get(), &bytes);
    std::shared_ptr<CCallback> callback = t->m_callback.lock();
    auto logLine = [&](int level, const CHLVString& text) {
        if (GetDebugLevel() >= level) DebugLine(text);
    };

    bool cancelled = false, failed = !readable;
    if (!readable) t->m_nStatus = E_INVALIDARG;
    size_t offset = 0;
    const LONG count =
        std::min<LONG>(t->m_nBlockCount, LONG(std::min(lengths.size(), numbers.size())));
    for (LONG i = 0; readable && !failed && !cancelled && i < count && !IsSet(t->m_hCancelEvent);
         ++i) {
        const LONG length = lengths[size_t(i)];
        if (length == 0) break;
        CTransaction block;
        block.m_nAddress = t->m_nAddress;
        block.m_strDeviceId = t->m_strDeviceId;
        block.m_strTypeName = t->m_strTypeName;
        block.m_nProgramBlock = numbers[size_t(i)];
        const DWORD busyWait = BlockBusyWait(t->m_strTypeName, i);
        const LONG tries =
            i == 0 ? kFirstBlockTries : std::max<LONG>(t->m_nProgramValues[0], kLaterBlockMinTries);
        if (app && i == 0) app->SetWatchdogTimeout(2 * busyWait);
        if (app && i == 1) app->SetWatchdogTimeout(kLaterWatchdog);

        // A block must fit one request and lie inside the program bytes.
        const bool fits = length >= 2 && length % 2 == 0 && length <= kMaxBlockBytes &&
                          offset + size_t(length) <= bytes.size();
        LONG last = 0;
        bool done = false;
        if (!fits) {
            block.m_nStatus = E_INVALIDARG;
        } else {
            for (int writes = 0; writes < 2 && !done && !cancelled; ++writes) {
                last = ProgramBlockRequest(&block, bytes.data() + offset, length, tries, busyWait,
                                           m_hStopEvent);
                if (last == kModbusStatusCancelled) break;
                CHLVString line;
                if (last < 0) {
                    line.Format(
                        "WriteDeviceProgramBlock call failed and returns: %d for block no: %d",
                        int(block.m_nStatus), int(i));
                    logLine(1, line);
                    break;
                }
                const LONG s = block.m_nStatus;
                if (s == 0) {
                    done = true;
                    break;
                }
                if (s != QUERY_STATUS_BUSY && s != 6) {
                    line.Format("FAILED, WriteDeviceProgramBlock returns: %d for block no: %d",
                                int(s), int(i));
                    logLine(1, line);
                    if (s < kModbusStatusTooManyBytes && s != kModbusStatusProgSendError) {
                        last = ProgramBlockRequest(&block, nullptr, 0, tries, busyWait,
                                                   t->m_hCancelEvent);
                        block.m_nStatus = s;
                    }
                    break;
                }
                if (i == 0) {
                    line.Format("WriteDeviceProgramBlock returns: %d for block no: %d", int(s),
                                int(i));
                    logLine(1, line);
                }
                last = ProgramBlockRequest(&block, nullptr, 0, tries, busyWait, t->m_hCancelEvent);
                if (last == kModbusStatusCancelled) break;
                if (block.m_nStatus == 0) {
                    done = true;
                    break;
                }
                line.Format("PollProgramComplete returns: %d for block no: %d",
                            int(block.m_nStatus), int(i));
                logLine(1, line);
                if (block.m_nStatus == kModbusStatusProgInvalidFile) break;  // never retried
                if (i <= 1 && block.m_nStatus == 4) {
                    for (int retry = 1; retry <= kFailurePolls && block.m_nStatus == 4; ++retry) {
                        if (WaitForSingleObject(t->m_hCancelEvent, kFailurePollPause) ==
                            WAIT_OBJECT_0) {
                            cancelled = true;
                            break;
                        }
                        last = ProgramBlockRequest(&block, nullptr, 0, tries, busyWait,
                                                   t->m_hCancelEvent);
                        line.Format("Retry PollProgramComplete no:%d returns: %d for block no: %d",
                                    retry, int(block.m_nStatus), int(i));
                        logLine(1, line);
                    }
                    if (block.m_nStatus == 0) done = true;
                }
                // Any other answer (an illegal function or a busy device among them) is no
                // finished block: it is written once more, and fails when it answers so again.
            }
        }
        if (last == kModbusStatusCancelled || IsSet(t->m_hCancelEvent)) {
            cancelled = true;
            break;
        }
        if (!done) failed = true;
        if (callback) {
            std::shared_ptr<CTransaction> report;
            if (SUCCEEDED(callback->NewTransaction(&report, nullptr)) && report) {
                report->m_nContext = CTX_WriteDeviceProgramBlock;
                report->m_strDeviceId = t->m_strDeviceId;
                report->m_nProgramBlock = block.m_nProgramBlock;
                report->m_nStatus = block.m_nStatus;
                report->MarkComplete();
            }
        }
        t->m_nProgramBlock = block.m_nProgramBlock;
        t->m_nStatus = block.m_nStatus;
        offset += size_t(length);
        if (WaitForSingleObject(t->m_hCancelEvent, kBlockPause) == WAIT_OBJECT_0) cancelled = true;
    }

    LONG result = -1;
    if (cancelled || IsSet(t->m_hCancelEvent)) {
        t->m_nStatus = kModbusStatusCancelled;
        result = 0;
    } else if (callback) {
        // The block reports are the client's results.
        callback->RemoveTransaction(t->m_dwTransactionId);
    }
    if (GetDebugLevel() > 0) DebugLine("ProgramDeviceBlocks, End\n");
    if (app) app->SetWatchdogTimeout(savedWatchdog);
    return result;
}
