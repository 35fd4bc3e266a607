// The poll thread of a HART channel and the one exchange every request goes through.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/registry/registry.h"
#include "platform/win/sync.h"
#include "servers/common/device_types.h"
#include "servers/common/registry_helper.h"
#include "servers/common/test_bounds.h"
#include "servers/framework/app.h"
#include "servers/loopgate/hart_channel.h"
#include "servers/loopgate/hart_writes.h"

namespace {

// Waits ms unless the stop event comes first; true when it came.
bool StopWait(HANDLE stop, DWORD ms) {
    return stop && WaitForSingleObject(stop, ms) == WAIT_OBJECT_0;
}

// Looks without waiting. A null handle counts as not set, so an exchange without a stop event
// simply runs to its end.
bool IsSet(HANDLE event) {
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// The time from send to receive; 0 when the receive tick lies before the send tick.
DWORD ExchangeTime(DWORD sendTick, DWORD receiveTick) {
    // Ticks are unsigned: a receive tick 10 before the send tick gives 4294967286, which is
    // reported as 0 instead of some 49 days.
    const DWORD d = TickDiff(receiveTick, sendTick);
    return d > 0x7FFFFFFF ? 0 : d;
}

// The codes NextCyclicQuery hands out on HART-IP. Code 33 is missing on purpose of the rotation
// only: it is no one-shot query either, and runs when the list offers it.
bool IsCyclicCode(LONG fc) {
    return fc == 3 || fc == 9 || fc == 48;
}

// The decoders of polled queries; the others are device commands.
bool IsPolledCode(LONG fc) {
    switch (fc) {
        case 3:
        case 9:
        case 33:
        case 133:
        case 134:
        case 200:
        case 201:
        case 135:
        case 136:
        case 137:
        case 202:
            return true;
        default:
            return false;
    }
}

// Null for a null pointer as well as for a query of another class, so callers test just the
// result.
CHartQuery* AsHart(CProtocolQuery* q) {
    return dynamic_cast<CHartQuery*>(q);
}

}  // namespace

// On HART-IP one-shot queries run one at a time under m_oneShotLock and may be repeated over
// several passes while the device is busy. Register reads such as 200 and device commands such as
// 42 belong to them; 3, 9, 33 and 48 do not.
BOOL CHartChannel::IsOneShotQuery(LONG fc) {
    return !(fc == 3 || fc == 9 || fc == 33 || fc == 48 || fc == kHartIdsFunctionCode);
}

BOOL CHartChannel::DecodesFunctionCode(LONG fc) {
    static const LONG kCodes[] = {0,   3,   6,   7,   9,      11,     12,     13,     16,    17,
                                  18,  20,  22,  33,  38,     42,     48,     50,     51,    53,
                                  54,  71,  74,  76,  84,     101,    102,    103,    104,   105,
                                  107, 108, 109, 130, 133,    134,    135,    136,    137,   196,
                                  197, 200, 201, 202, 0x0300, 0x0302, 0x0305, 0x0306, 0x030A};
    for (LONG c : kCodes)
        if (c == fc) return TRUE;
    // Codes with a key hold it in the upper 16 bits and the command in the lower 16. The same
    // command number is therefore decoded under one key and not under the other.
    const LONG key = fc >> 16, command = fc & 0xFFFF;
    if (key == kHartCorraCommandKey)
        return command == 164 || command == 165 || command == 166 || command == 181 ||
               command == 184 || command == 185;
    if (key == kHartAmborCommandKey) return (command >= 199 && command <= 203) || command == 213;
    return FALSE;
}

LONG CHartChannel::DecodeAnswer(CHartQuery* q, LONG transport, BOOL* retry,
                                HartIdentRecord* record) {
    const LONG fc = q->GetFunctionCode();
    // Codes 16, 17, 48 and the like serve two purposes. With items the query was merged from
    // client items and its answer goes to them; without items it is a device command whose answer
    // goes into the record's request block.
    const bool withItems = q->GetItemCount() > 0;
    // The text commands of an item write are acknowledged as the register writes are.
    if ((fc == kHartWriteMessage || fc == kHartWriteLongTag) && withItems) {
        WORD quality = kHartQualityCommFailure;
        return q->DecodeWriteAck(&quality, transport, retry);
    }
    if (IsPolledCode(fc) || ((fc == 48 || fc == 16) && withItems)) {
        WORD quality = kHartQualityCommFailure;
        return q->DecodePolled(&quality, transport, retry);
    }
    return q->DecodeDeviceCommand(record ? &record->request : nullptr, transport, retry);
}

// ---- the exchange ----

DWORD CHartChannel::ReadSerialAnswer(CHartQuery* q, DWORD* status, DWORD* tick, HANDLE stop) {
    // Searches byte by byte for the delimiter, then reads the header, then as much as the header's
    // byte count asks for. Each way out sets the status and the tick; the return value counts the
    // bytes in the buffer, which may be a partial frame.
    BYTE* buffer = q->GetResponseData();
    int preambles = 0, noise = 0;
    DWORD got = 0, st = 0;
    BYTE delimiter = 0;
    for (;;) {
        BYTE b = 0;
        got = 0;
        // A line that never stops sending preambles carries no answer; nor does one the
        // channel is stopped on.
        if (preambles > kHartMaxAnswerPreambles || IsSet(stop))
            got = 0;
        else
            m_commDevice.Read(&b, 1, &got, &st, FALSE);
        if (got == 0) {
            *status = COMM_STATUS_TIMEOUT;
            *tick = GetTickCount();
            return 0;
        }
        if (b == 0xFF) {
            ++preambles;
            continue;
        }
        // Two preambles make the next byte a delimiter. After ten noise bytes the eleventh ends
        // the search even without them; it then only selects the header length and is not stored,
        // so the buffer starts behind it.
        if (preambles >= 2 || noise >= 10) {
            delimiter = b;
            break;
        }
        // Noise: skipped, and any preambles before it no longer count.
        ++noise;
        preambles = 0;
    }
    const bool withPreambles = preambles >= 2;
    DWORD pos = 0;
    if (withPreambles) buffer[pos++] = delimiter;
    // A long frame (top bit set) has five address bytes, the command and the byte count, 7 in all;
    // a short frame has one address byte and so 3. Delimiter 0x86 is long, 0x06 short.
    const DWORD header = (delimiter & 0x80) ? 7 : 3;
    got = 0;
    m_commDevice.Read(buffer + pos, header, &got, &st, FALSE);
    pos += got;
    if (got < header) {
        *status = COMM_STATUS_TIMEOUT;
        *tick = GetTickCount();
        return pos;
    }
    // The last header byte is the byte count; one check byte follows the data. A count of 4 asks
    // for 5 more bytes. The limit keeps a garbled count from writing past the response buffer.
    const DWORD count = buffer[pos - 1];
    const DWORD rest = std::min<DWORD>(count + 1, CProtocolQuery::kBufferSize - pos);
    got = 0;
    m_commDevice.Read(buffer + pos, rest, &got, &st, FALSE);
    pos += got;
    *status = got < rest ? COMM_STATUS_TIMEOUT : st;
    *tick = GetTickCount();
    return pos;
}

// Runs one query to its end: build, send, receive, decode, repeated while the decoder asks for a
// retry. Polls, identifications and client commands all pass here, from the poll thread and from
// operation threads, and the channel lock makes them take turns.
LONG CHartChannel::DoQuery(CHartQuery* q, HANDLE stop, HartIdentRecord* r) {
    if (!q) return E_INVALIDARG;
    if (q->GetFunctionCode() == kHartIdsFunctionCode) {
        // This query has no frame. It is answered from what earlier exchanges found out about the
        // device's acknowledging, so it depends on m_ack.Update having run for the address.
        std::lock_guard<std::recursive_mutex> exchange(m_csChannel);
        q->MarkAnswered();
        q->SetBuildState(q->EvaluateIds(m_ack.IsAcknowledging(LONG(q->GetAddress()))));
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_logLock);
        m_channelLog.SetCommandPosition(6);
    }
    // Held over all tries, so that no other thread's request can slip between a request and its
    // answer.
    std::lock_guard<std::recursive_mutex> exchange(m_csChannel);
    const bool ethernet = IsEthernet();
    const LONG responseTimeout = Setting(kValResponseTimeOut);
    Heartbeat();
    BOOL retry = TRUE;
    LONG result = 0;
    // previous is the decoded result of the try before and decides the pause on HART-IP; -1 means
    // there was none. acknowledged goes to m_ack after the loop, and exchanged tells a stop before
    // the first request from one after it.
    LONG previous = -1;
    bool acknowledged = false;
    bool exchanged = false;
    try {
        while (retry && !IsSet(stop)) {
            // Role and preambles are read afresh for each try, and the request is built anew, so a
            // changed setting takes effect with the next repeat.
            q->SetPrimaryMaster(Setting(kValIsPrimary));
            // A gateway takes the frame alone: no preambles go out, and the log shows none.
            q->SetPreambleCount(ethernet ? 0 : Setting(kValPreamblesWhenSend));
            q->BuildRequest();
            const LONG fc = q->GetFunctionCode();
            if (m_nDebugLevel >= 2)
                ChannelLog("Do query: Addr:%lu FC:%ld QL:%lu",
                           static_cast<unsigned long>(q->GetAddress()), long(fc),
                           static_cast<unsigned long>(q->GetQueryLength()));
            // Commands 0 and 11 are exempt, because they are what finds the long address in the
            // first place.
            if (fc != 0 && fc != 11 && !q->IsAddressKnown()) {
                // Nothing goes out for a device whose long address is not known yet; the
                // query keeps its old values.
                q->SetTransportResult(kHartResultNoIdentity);
                result = kHartResultNoIdentity;
                break;
            }
            exchanged = true;
            LONG transport = 0, noAnswer = 0;
            DWORD sent = 0, received = 0, sendTick = GetTickCount(), receiveTick = sendTick;
            if (ethernet) {
                // A device that answered "delayed" or "busy" gets time before the repeat: 10 ms
                // for a one-shot query, half the response timeout for the others, so 500 ms at a
                // timeout of 1000. A stop ends the pause and the loop.
                if (previous == kHartStatusDelayed || previous == kHartStatusBusy) {
                    if (previous == kHartStatusDelayed) acknowledged = true;
                    const DWORD wait = IsOneShotQuery(fc) ? 10 : DWORD(responseTimeout / 2);
                    if (StopWait(stop, wait)) break;
                }
                int length = 0;
                LONG hipTransport = 0, hipStatus = 0;
                const int answered = m_pHartIp->PassThrough(
                    q->Frame(), int(q->GetRequestLength()), q->GetResponseData(), &length,
                    &sendTick, &receiveTick, &hipTransport, &hipStatus);
                // Only the two states set here are cleared again by a good answer. Any other
                // channel status was set elsewhere and stays.
                if (hipTransport == kHartStatusGatewayClosed ||
                    hipStatus == kHartStatusGatewayClosed)
                    SetChannelStatus(KVR_STATUS_PRIMARY_IN_USE);
                else if (m_pHartIp->IsGatewaySilent())
                    SetChannelStatus(KVR_E_HARTIP_OPEN);  // a gateway that answers nothing
                else if (hipStatus == 0 && (GetChannelStatus() == KVR_STATUS_PRIMARY_IN_USE ||
                                            GetChannelStatus() == KVR_E_HARTIP_OPEN))
                    SetChannelStatus(0);
                // With an answer, transport is 0 even if the gateway gave a status; that status
                // still reaches the decoder through noAnswer. Without one, the transport error
                // goes before the gateway's status.
                transport = answered == 0 ? 0 : (hipTransport != 0 ? hipTransport : hipStatus);
                noAnswer = hipTransport != 0 ? hipTransport : hipStatus;
                if (hipTransport == 0) sent = q->GetRequestLength();
                received = answered == 0 ? DWORD(std::max(length, 0)) : 0;
                // Without an answer the exchange ended now, not before it was sent.
                if (answered != 0) receiveTick = GetTickCount();
            } else {
                WaitForLine();
                // While burst mode is being switched off, burst bytes left from before the
                // request must not be read as its answer; emptied before the send, so that
                // a device that answers at once is not emptied away with them.
                if (m_nBurstQuiet.load()) m_commDevice.Purge();
                DWORD written = 0, writeStatus = 0, afterFlush = 0;
                const LONG w =
                    m_commDevice.WriteTimed(q->GetRequestData(), q->GetQueryLength(), &written,
                                            &writeStatus, &afterFlush, &sendTick, FALSE);
                sent = written;
                // w is the system's error and writeStatus the state of the line; an answer is
                // awaited only when both are 0.
                if (w == 0 && writeStatus == 0) {
                    DWORD readStatus = 0;
                    received = ReadSerialAnswer(q, &readStatus, &receiveTick, stop);
                    noAnswer = LONG(readStatus);
                    // A missing answer is no transport error. It goes to the decoder as noAnswer,
                    // and the decoder decides about another try.
                    transport = 0;
                } else {
                    // This may run on an operation thread, so the device is not closed here. The
                    // flag leaves that to the poll thread, which is woken because it may be in its
                    // idle wait.
                    if (w == ERROR_DEVICE_NOT_CONNECTED) {
                        m_bLineLost = true;
                        WakePollThread();
                    }
                    transport = w != 0 ? w : LONG(writeStatus);
                    noAnswer = writeStatus != 0 ? LONG(writeStatus) : COMM_STATUS_SEND_ERROR;
                    receiveTick = GetTickCount();
                }
            }
            q->SetTransportResult(transport);
            // A negative transport result ends the query without decoding and without a retry.
            // Positive ones still go to the decoder.
            if (transport < 0) {
                result = transport;
                q->SetResult(kHartStatusNotSent, 0, receiveTick);
                break;
            }
            q->SetResult(noAnswer, received, receiveTick);
            // The log shows the request from its first preamble: all of it that went out.
            q->SetTransferResult(noAnswer, sent, sendTick);
            // A code no decoder knows is done after one exchange, with the bare transfer status as
            // result.
            if (!DecodesFunctionCode(fc)) {
                result = noAnswer;
                retry = FALSE;
            } else {
                result = DecodeAnswer(q, noAnswer, &retry, r);
                if (r) r->id.m_nStatus = result;
                std::lock_guard<std::recursive_mutex> guard(m_logLock);
                if (fc == 0 && q->GetAddress() < 64)
                    m_channelLog.SetCommandPosition(1);
                else if (fc == 0x0300 || fc == 0x0302 || fc == 0x0305 || fc == 0x0306 ||
                         fc == 0x030A)
                    m_channelLog.SetCommandPosition(8);
            }
            previous = result;
            if (m_nDebugLevel >= 2)
                ChannelLog("Query status=%lx bytes read=%lu(%lu) Query Time2=%lu ms",
                           static_cast<unsigned long>(noAnswer),
                           static_cast<unsigned long>(received),
                           static_cast<unsigned long>(q->GetExpectedLength()),
                           static_cast<unsigned long>(ExchangeTime(sendTick, receiveTick)));
            LogQuery(q);
        }
        // While a busy retry is still to come the build state stays untouched, because the same
        // query goes out again. It gets its final value on the last round or when the limit is
        // passed.
        if (!(q->BusyRetryPending() && !q->BusyLimitExceeded())) q->SetBuildState(result);
    } catch (...) {
        result = q->GetTransportResult();
    }
    // Runs after each query, so the first one that completes without a "delayed" repeat takes the
    // address out of the acknowledging state.
    m_ack.Update(LONG(q->GetAddress()), acknowledged ? TRUE : FALSE);
    if (m_nDebugLevel >= 2) {
        CHLVString type;
        DeviceTypeName(q->GetDeviceType(), type);
        ChannelLog("ACK %s for query: DT:(%s) Addr:%lu FC:%ld",
                   acknowledged ? "detected" : "resetted", static_cast<const char*>(type),
                   static_cast<unsigned long>(q->GetAddress()), long(q->GetFunctionCode()));
    }
    // retry is still TRUE when the stop cut the query short. The record then says stopped in
    // either case, but the return value changes only if no request went out; otherwise the last
    // try's result stands.
    if (IsSet(stop) && retry) {
        if (r) r->id.m_nStatus = r->nSecondStatus = kHartResultStopped;
        if (!exchanged) result = kHartResultStopped;
    }
    return result;
}

// On a serial line this is DoQuery alone. On HART-IP it takes the one-shot lock and repeats the
// query for as long as the device reports busy, so the caller waits through the whole command.
LONG CHartChannel::RunQueryWithRetry(CHartQuery* q, HANDLE stop, HartIdentRecord* r) {
    if (!q) return E_INVALIDARG;
    if (!IsEthernet()) return DoQuery(q, stop, r);
    const HartServerSettings server = GetServerSettings();
    // The poll thread keeps the lock while its own one-shot query is pending; that is bounded
    // by its busy-retry limit, so the wait here is bounded by the same span (then 143).
    const DWORD bound =
        DWORD(m_nMaxTryTimeForQuery) + DWORD(server.nWaitTimeBeforeConfigQueryRetry) + 10000;
    // The poll thread may come here while it already holds the lock for its own one-shot query,
    // for example to identify a device. The lock is then neither taken nor released, since
    // releasing it would end the outer hold.
    const bool nested = m_oneShotLock.HeldHere();
    if (!nested && !m_oneShotLock.try_lock_for(std::chrono::milliseconds(bound)))
        return kHartStatusNotSent;
    LONG result = 0;
    try {
        // At least 1, which also keeps the division for the retry limit away from zero. With a
        // maximum of 60000, a try time of 2000 and a wait of 1000, the limit is 60000 / 3000 + 1 =
        // 21 rounds.
        const LONG tryTime = std::max<LONG>(server.nTryTimeForConfigQuery, 1);
        q->SetBusyWait(DWORD(tryTime));
        q->SetBusyRetryLimit(
            m_nMaxTryTimeForQuery / (tryTime + server.nWaitTimeBeforeConfigQueryRetry) + 1);
        q->EnableBusyRetry();
        while (!IsSet(stop)) {
            q->Reset();
            result = DoQuery(q, stop, r);
            if (!q->NextBusyRetry()) break;
            if (StopWait(stop, DWORD(server.nWaitTimeBeforeConfigQueryRetry))) break;
        }
    } catch (...) {
        // Turned into a result so that the unlock below is reached after an exception too.
        result = E_FAIL;
    }
    if (!nested) m_oneShotLock.unlock();
    return result;
}

// ---- the line wait ----

LONG CHartChannel::WaitForLine() {
    // Waits until this master may send: after enough silent reads, after an answer that ends
    // another exchange, or after a burst frame meant for the other master. Returns 0 for a free
    // line and ERROR_TIMEOUT at the bound; DoQuery sends in both cases. The baud rate is at least
    // 1 because it divides below.
    const LONG baud = std::max<LONG>(Setting(kValBaudrate), 1);
    const LONG responseTimeout = Setting(kValResponseTimeOut);
    const BOOL primary = Setting(kValIsPrimary);
    const LONG modification = Setting(kValModemModification);
    m_commDevice.GetSettings(&m_savedSettings);
    // One character is 11 bits on the line, so this is its duration in milliseconds: about 9.2 at
    // 1200 baud.
    const DWORD multiplier = LineTimeoutMs(11000.0 / baud);
    // Short timeouts for the time of the wait, so that an empty read means silence. The response
    // timeouts come back at the end.
    m_commDevice.SetTimeouts(0, multiplier, 15, multiplier, DWORD(responseTimeout));
    m_commDevice.Purge();

    // The secondary master needs one silent read more than the primary, so two masters that see
    // the line fall silent together do not start together. A change of role voids what was learned
    // with the other count.
    const LONG needed = primary ? 4 : 5;
    if (needed != m_nQuietReadsNeeded) m_bLineKnownFree = FALSE;
    m_nQuietReadsNeeded = needed;

    // A line that keeps carrying bytes without a usable frame would hold the request back
    // for ever: the wait ends after this bound and the request goes out.
    const DWORD bound =
        std::max<DWORD>(DWORD(2 * std::max<LONG>(responseTimeout, 0)), kLineWaitBoundMin);
    const DWORD start = GetTickCount();
    LONG result = ERROR_TIMEOUT;
    LONG quiet = 0;
    try {
        BYTE block[16];
        auto readBlock = [&](BYTE* into, DWORD count) {
            DWORD got = 0, st = 0;
            m_commDevice.Read(into, count, &got, &st, FALSE);
            return got;
        };
        // Throws away the remainder of a foreign frame and gives up at the first empty read, so a
        // frame that breaks off does not hold the wait.
        auto readRest = [&](DWORD count) {
            BYTE sink[256];
            DWORD total = 0;
            while (total < count) {
                const DWORD got = readBlock(sink, std::min<DWORD>(1, count - total));
                if (got == 0) break;
                total += got;
            }
        };
        while (!HasTimeElapsed(GetTickCount(), start, bound)) {
            const DWORD n = readBlock(block, 7);
            if (n == 0) {
                // A line that was free last time and carried nothing since needs just this one
                // silent read. Otherwise the full count is gathered, and any byte in between
                // starts it again.
                if (m_bLineKnownFree) {
                    result = 0;
                    break;
                }
                if (++quiet >= needed) {
                    m_bLineKnownFree = TRUE;
                    result = 0;
                    break;
                }
                continue;
            }
            m_bLineKnownFree = FALSE;
            quiet = 0;
            // Find a delimiter behind at least two preambles, reading on while the block ends
            // in preambles.
            std::vector<BYTE> bytes(block, block + n);
            int run = 0;
            size_t at = 0;
            bool found = false;
            for (size_t i = 0;; ++i) {
                if (i == bytes.size()) {
                    // Reads on only while the bytes end in a preamble, and not beyond 64 collected
                    // bytes; a line that sends nothing but preambles thus leads back to the outer
                    // loop and its time bound.
                    if (run == 0 || bytes.size() > 64) break;
                    BYTE more[8];
                    const DWORD m = readBlock(more, 7);
                    if (m == 0) break;
                    bytes.insert(bytes.end(), more, more + m);
                }
                if (bytes[i] == 0xFF) {
                    ++run;
                } else if (run >= 2) {
                    at = i;
                    found = true;
                    break;
                } else {
                    run = 0;
                }
            }
            // Bytes without a recognisable frame still count as traffic: the quiet count has been
            // set back, and the wait goes on.
            if (!found) continue;
            const BYTE delimiter = bytes[at];
            const DWORD header = (delimiter & 0x80) ? 7 : 3;
            const size_t have = bytes.size() - at - 1;
            BYTE head[8] = {};
            // The header may be partly in the block already. What is there is copied, and the
            // missing bytes are read one at a time.
            for (size_t k = 0; k < std::min<size_t>(have, header); ++k) head[k] = bytes[at + 1 + k];
            DWORD headerGot = DWORD(std::min<size_t>(have, header));
            while (headerGot < header) {
                if (readBlock(head + headerGot, 1) == 0) break;
                ++headerGot;
            }
            // The low three bits give the frame type: 1 is a burst frame, 6 a device's answer, so
            // 0x86 is an answer in a long frame. A master's request, type 2, does not free the
            // line, because its answer is still to come.
            const int type = delimiter & 7;
            if (type != 1 && type != 6) continue;
            // The frame is read to its end before the line counts as free. Short frame with six
            // bytes behind the delimiter: three are header, three already data; a byte count of 4
            // asks for 5, so 2 more are read.
            if (headerGot == header) {
                const DWORD inBlock = have > header ? DWORD(have - header) : 0;
                const DWORD rest = DWORD(head[header - 1]) + 1;
                if (rest > inBlock) readRest(rest - inBlock);
            }
            if (type == 1) {
                m_nBurstState = 1;
                // A burst frame names the master it is addressed to, alternating between the two.
                // After one for the other master the turn is this channel's; after one for its own
                // role the wait continues.
                const BOOL burstPrimary = (head[0] & kHartPrimaryMasterBit) != 0;
                if (burstPrimary != (primary != 0)) {
                    if (modification == 1 || modification == 2) Sleep(15);
                    result = 0;
                    break;
                }
            } else if (m_nBurstState.load() != 1) {
                // An answer ends another master's exchange and frees the line. With a bursting
                // device on it that is not enough: the burst frames then give out the turns.
                result = 0;
                break;
            }
        }
        if (result != 0)
            ChannelLog("Line wait ended after %lu ms without a free line",
                       static_cast<unsigned long>(bound));
    } catch (...) {
        result = E_FAIL;
    }
    // Reached on every way out, the exception included, because the answer to the coming request
    // must be read with the normal timeouts. The purge then drops what was heard during the wait.
    SetTimeoutsForBaudrate(baud);
    m_commDevice.Purge();
    return result;
}

// ---- stale values and the cyclic rotation ----

void CHartChannel::CheckStaleValues() {
    // Looks for queries that still show success although their value is old, and marks their items
    // as failed. Queries with an error status are passed over, as are register reads and device
    // commands.
    const HartServerSettings server = GetServerSettings();
    CProtocolQueryList& list = GetQueryList();
    for (int i = 0; i < list.GetSize(); ++i) {
        CHartQuery* q = AsHart(list.GetAt(i));
        if (!q) continue;
        const LONG fc = q->GetFunctionCode();
        if (q->GetStatus(TRUE) != 0 || !(fc == 3 || fc == 9 || fc == 33 || fc == 48)) continue;
        const DWORD interval = q->GetPollInterval();
        const DWORD since = TickDiff(GetTickCount(), q->GetLastSuccessTick());
        bool stale = false;
        char line[512];
        // The limit is a number of missed updates: with an interval of 10 s and nLostHLVUpdates at
        // 3 the value is stale after about 30 s without success.
        if (q->IsDueScaled(DWORD(server.nLostHLVUpdates))) {
            stale = true;
            // The line is written only on the change from good to stale. SetLastQuality below
            // records the state, so later checks of the same old value stay quiet.
            if (q->GetLastQuality() == kHartQualityGood) {
                std::snprintf(
                    line, sizeof line,
                    "Poll interval check failed! Set status CFAIL due to old value in "
                    "Cmd %ld for Device Id: %lu \t of Type %ld \t Poll Interval: %lu s "
                    "\t DiffTime: %lu s \t DiffTime Limit: %lu s ",
                    long(fc), static_cast<unsigned long>(q->GetAddress()),
                    long(q->GetHartDeviceType()), static_cast<unsigned long>(interval / 1000),
                    static_cast<unsigned long>(since / 1000),
                    static_cast<unsigned long>(interval / 1000 * DWORD(server.nLostHLVUpdates)));
                ErrorLine(line);
            }
        } else if (fc == 9) {
            // Answers to command 9 carry an update time of their own, judged in seconds. interval
            // / 250 is four intervals: 10000 ms gives 40 s. nOldCmd9Value sets the lower bound for
            // short intervals.
            const DWORD limit = std::max<DWORD>(interval / 250, DWORD(server.nOldCmd9Value));
            if (q->GetUpdateTime() > limit) {
                stale = true;
                if (q->GetLastQuality() == kHartQualityGood) {
                    std::snprintf(line, sizeof line,
                                  "Query timestamp check failed! Set status CFAIL due to old "
                                  "value in Cmd 9 for Device Id: %lu \t of Type %ld \t Update "
                                  "time: %lu s \t Limit: %lu s ",
                                  static_cast<unsigned long>(q->GetAddress()),
                                  long(q->GetHartDeviceType()),
                                  static_cast<unsigned long>(q->GetUpdateTime()),
                                  static_cast<unsigned long>(limit));
                    ErrorLine(line);
                }
            }
        }
        if (stale) {
            q->SetItemsStatus(OPC_QUALITY_COMM_FAILURE);
            SetQueryItemsValue(q, nullptr);
            q->SetLastQuality(OPC_QUALITY_COMM_FAILURE);
        } else {
            q->SetLastQuality(OPC_QUALITY_GOOD);
        }
    }
}

// Says "other" only when both sides are known. The generic type, a missing device code and a type
// index without an expected code all count as matching, so such queries are still asked.
bool CHartChannel::IsOtherDeviceType(LONG typeIndex, LONG code) {
    if (typeIndex == kHartGenericTypeIndex || code <= 0) return false;
    const LONG expected = HartDeviceTypeOf(typeIndex);
    return expected > 0 && expected != code;
}

// Spreads one query's failure to the other queries of the same device, which might not be read for
// a long time. The failed query itself is left out: RunChosenQuery hands over its values in the
// same pass.
void CHartChannel::MarkDeviceSilent(DWORD address, CHartQuery* failed) {
    CProtocolQueryList& list = GetQueryList();
    for (int i = 0; i < list.GetSize(); ++i) {
        CHartQuery* q = AsHart(list.GetAt(i));
        if (!q || q == failed || q->GetAddress() != address || q->GetItemCount() == 0) continue;
        // A query of another device at this address (the one put in) is not silent.
        if (q->IsAddressKnown() && q->GetDeviceId() != failed->GetDeviceId()) continue;
        q->Lock();
        // Unanswered: read again at the device's first answer (ResumeAddress).
        q->SetStatus(failed->GetStatus(TRUE));
        q->SetItemsStatus(OPC_QUALITY_COMM_FAILURE);
        SetQueryItemsValue(q, nullptr);
        q->Unlock();
    }
}

void CHartChannel::DeviceFoundAt(DWORD address) {
    CProtocolQueryList& list = GetQueryList();
    list.ResumeAddress(address);
    DWORD unitId = 0;
    LONG mfr = 0, code = 0;
    // Read after ResumeAddress and before the loop, so that all queries at the address are
    // compared with the same identity.
    const bool known = m_known.Get(address, &unitId, &mfr, &code);
    // Without this a query whose device moved there (readdressed by another master) would
    // wait its whole interval, up to minutes, before it looks for the device again.
    for (int i = 0; i < list.GetSize(); ++i) {
        CHartQuery* q = AsHart(list.GetAt(i));
        if (!q || q->GetAddress() != address) continue;
        q->Lock();
        if (known && q->IsAddressKnown() && q->GetDeviceId() != unitId) {
            // Another device answers at this address now. One of the items' type is asked
            // at its own long address; the items of another type are bad and ask nothing
            // until a device of their type is there again.
            if (IsOtherDeviceType(LONG(q->GetDeviceType()), code)) {
                // Without a long address DoQuery sends nothing for this query. The next device
                // found at the address makes it due again through the branch below.
                q->SetLongAddress(0, 0, 0);
                q->SetItemsStatus(OPC_QUALITY_CONFIG_ERROR);
                SetQueryItemsValue(q, nullptr);
            } else {
                q->SetLongAddress(unitId, mfr, code);
                q->PollNow();
            }
        } else if (!q->IsAddressKnown()) {
            q->PollNow();
        }
        q->Unlock();
    }
}

// Hands out the cyclic queries in list order and remembers the place behind the last one. With
// codes 3, 9, 200 the calls give the first, the second, then null, and then the first again. The
// query comes back unlocked; the caller locks it.
CHartQuery* CHartChannel::NextCyclicQuery() {
    CProtocolQueryList& list = GetQueryList();
    if (m_nCyclicIndex < 0 || m_nCyclicIndex >= list.GetSize()) m_nCyclicIndex = 0;
    for (int i = m_nCyclicIndex; i < list.GetSize(); ++i) {
        CHartQuery* q = AsHart(list.GetAt(i));
        if (q && IsCyclicCode(q->GetFunctionCode()) && q->GetStatus(TRUE) != 5) {
            m_nCyclicIndex = i + 1;
            return q;
        }
    }
    m_nCyclicIndex = 0;
    return nullptr;
}

// ---- channel status ----

void CHartChannel::PublishChannelStatus() {
    // Works out the status to show without changing the channel's own: the redundancy may alter it
    // on a serial line, and a plain 0 becomes "acknowledging" when a device on the channel is in
    // that state. Errors pass through unaltered.
    LONG status = GetChannelStatus();
    if (!IsEthernet() && status >= 0) status = m_redundant.ReportedStatus(status);
    if (status == 0) {
        CHLVString text;
        if (m_ack.BuildText(text)) {
            CHLVString key;
            key.Format("%s\\%s\\%d", "Communication", static_cast<const char*>(GetProgID()),
                       int(m_nChannelNumber + 1));
            CRegistryHelper::WriteString(HKEY_CURRENT_USER, CSuiteSubkey(key), "StatusDesc", text);
        }
        if (!text.IsEmpty()) status = KVR_STATUS_ACKNOWLEDGING;
    }
    WriteRegistryStatus(status);
}

// ---- the idle scan ----

void CHartChannel::IdleScanStep() {
    // Does one small step per idle pass, so that items becoming due are not held up by a whole
    // scan. A known device is confirmed; only without one is another address tried.
    const LONG tries = Setting(kValNumRetry);
    const int known = m_known.LowestValid(64);
    HartIdentRecord record;
    record.id.m_nDeviceType = 11;
    record.id.m_hCancelEvent = m_hStopEvent;
    if (known >= 0) {
        // The known device is asked no sooner than 2 s after its last good answer, and any
        // successful poll of a polling address moves that moment on.
        if (!HasTimeElapsed(GetTickCount(), m_dwLastConfirmation.load(), 2000)) return;
        record.id.m_nAddress = known;
        record.id.m_nTryCount = tries;
        m_nScanCursor = 0;
    } else {
        // In burst state 2 most steps scan without listening first. From 0 the counter lets five
        // steps pass, then one listens and sets it to 1, and from there each fifth step listens.
        if (m_nBurstState.load() == 2 && m_nBurstListenCounter < 5) {
            ++m_nBurstListenCounter;
        } else {
            if (m_nBurstListenCounter >= 5) m_nBurstListenCounter = 1;
            if (ListenForBurst()) return;
        }
        // Address 0 gets every second turn: the order is 1, 0, 2, 0, 3 and so on, and after 63 the
        // cursor returns to 1.
        if (m_nScanToggle) {
            record.id.m_nAddress = 0;
            m_nScanToggle = 0;
        } else {
            if (m_nScanCursor < 1 || m_nScanCursor > 63) m_nScanCursor = 1;
            record.id.m_nAddress = m_nScanCursor;
            m_nScanToggle = 1;
            m_nScanCursor = m_nScanCursor >= 63 ? 1 : m_nScanCursor + 1;
        }
        // One try for each scanned address, since most of them have no device and each silence
        // costs a full timeout.
        record.id.m_nTryCount = 1;
    }
    Identify(&record);
    // A known device that fails its check is dropped, and the next step starts scanning.
    if (record.id.m_nStatus != 0 && known >= 0) {
        m_known.Clear(DWORD(known));
    } else if (record.id.m_nStatus == 0) {
        m_dwLastConfirmation = GetTickCount();
        DeviceFoundAt(DWORD(record.id.m_nAddress));
    }
}

// ---- the poll thread ----

void CHartChannel::ChooseHartIpQuery(HartPollState& st, const HartServerSettings& server,
                                     CHartQuery** chosen, bool* locked) {
    // Picks by turn: a pending one-shot query whose pause is over, else what the list offers as
    // due, else the next cyclic query. A query handed out is locked, and RunChosenQuery unlocks
    // it; with none, the caller makes an idle pass.
    CHartQuery*& q = *chosen;
    bool& listLocked = *locked;
    CProtocolQueryList& list = GetQueryList();
    // The query the list offers, else the next cyclic one, after which the pass waits longer.
    auto listOrCyclic = [&](CProtocolQuery* next, DWORD cyclicWait) {
        if (next) {
            q = AsHart(next);
            listLocked = true;
            return;
        }
        q = NextCyclicQuery();
        if (q) {
            // GetNextQuery returns its query locked, the rotation does not, so the lock is taken
            // here to give both the same state.
            q->Lock();
            listLocked = true;
        }
        st.extraWait = cyclicWait;
    };
    if (HasTimeElapsed(GetTickCount(), st.lastStaleCheck, 30000)) {
        CheckStaleValues();
        st.lastStaleCheck = GetTickCount();
    }
    if (st.pending) {
        // The busy one-shot query is repeated only after the configured pause and once enough
        // cyclic polls have run. Until then the passes go to the cyclic queries.
        if (st.oneShotAllowed && HasTimeElapsed(GetTickCount(), st.pendingStart,
                                                DWORD(server.nWaitTimeBeforeConfigQueryRetry))) {
            st.pending->Lock();
            q = st.pending;
            listLocked = true;
            st.extraWait = 0;
        } else {
            CProtocolQuery* next = list.GetNextQuery(TRUE, server.nMaxUpdateRateForPrioQuery);
            st.extraWait = 0;
            if (next && IsOneShotQuery(next->GetFunctionCode()))
                next->Unlock();  // only one one-shot query at a time: none this pass
            else
                listOrCyclic(next, 100);
        }
    } else {
        CProtocolQuery* next = st.oneShotAllowed
                                   ? list.GetNextQuery(FALSE, 0)
                                   : list.GetNextQuery(TRUE, server.nMaxUpdateRateForPrioQuery);
        st.extraWait = 0;
        if (next && IsOneShotQuery(next->GetFunctionCode())) {
            // The lock may be held by an operation thread in RunQueryWithRetry. After 10 ms the
            // query is put back, and cyclic polls get their share before the next attempt, so
            // polling does not stand still behind a client's command.
            if (m_oneShotLock.try_lock_for(std::chrono::milliseconds(10))) {
                st.ownsOneShot = true;
                q = AsHart(next);
                listLocked = true;
            } else {
                next->Unlock();
                st.oneShotAllowed = FALSE;
                st.cyclicCount = 0;
            }
        } else {
            listOrCyclic(next, 500);
        }
    }
}

// Identifies the device if needed, runs the query and draws the conclusions for the device at that
// address. The query's lock, taken when it was chosen, is released here.
void CHartChannel::RunChosenQuery(HartPollState& st, const HartServerSettings& server,
                                  CHartQuery* q, bool listLocked) {
    const DWORD address = q->GetAddress();
    const bool polling = address <= 63;
    if (polling && !q->IsAddressKnown()) {
        HartIdentRecord record;
        record.id.m_nAddress = LONG(address);
        record.id.m_nDeviceType = q->GetDeviceType();
        record.id.m_hCancelEvent = m_hStopEvent;
        // The result is not looked at: if the device was not found, DoQuery refuses the query with
        // kHartResultNoIdentity and sends nothing.
        IdentifyForQuery(&record, q);
    }
    q->Reset();
    const bool oneShot = st.ethernet && IsOneShotQuery(q->GetFunctionCode());
    if (oneShot) {
        // The first round of a one-shot query makes it the pending one. Later passes find it there
        // and keep its start time, and the one-shot lock stays held from pass to pass until the
        // last round.
        if (!st.pending) {
            st.pending = q;
            st.pendingStart = GetTickCount();
            q->EnableBusyRetry();
        }
        DoQuery(q, m_hStopEvent, nullptr);
        st.oneShotAllowed = FALSE;
        st.cyclicCount = 0;
        // False when no further round is due, be it an answer or the limit; only then is the place
        // free for another one-shot query.
        if (!q->NextBusyRetry()) {
            st.pending = nullptr;
            if (st.ownsOneShot) {
                m_oneShotLock.unlock();
                st.ownsOneShot = false;
            }
        }
    } else {
        DoQuery(q, m_hStopEvent, nullptr);
        // With nMinNoOfPollsBeforeConfigQuery at 3 the fourth cyclic poll opens the way for a
        // one-shot query; idle passes count in the same way.
        if (++st.cyclicCount > server.nMinNoOfPollsBeforeConfigQuery) {
            st.oneShotAllowed = TRUE;
            st.cyclicCount = 0;
        }
    }
    st.lastPoll = GetTickCount();
    // Both are needed: a transport error can leave the query's status from an earlier answer.
    const bool answered = q->GetStatus(TRUE) == 0 && q->GetTransportResult() == 0;
    bool otherDevice = false;
    if (polling && q->GetTransportResult() != kHartResultNoIdentity) {
        DWORD knownId = 0;
        LONG knownMfr = 0, knownCode = 0;
        const bool otherKnown = m_known.Get(address, &knownId, &knownMfr, &knownCode) &&
                                q->IsAddressKnown() && knownId != q->GetDeviceId();
        if (q->GetStatus(TRUE) != 0 && otherKnown) {
            // A query of the device that was at this address before: the device there now
            // is not the one that failed.
            otherDevice = true;
        } else if (q->GetStatus(TRUE) != 0) {
            const bool silent =
                q->GetTransportResult() != 0 || q->GetStatus(TRUE) == kHartStatusNoResponse;
            // Register queries are read seldom (over HART-IP they wait behind the cyclic
            // ones): their items must not stay good through the device's silence.
            if (silent && !(st.pending && oneShot)) MarkDeviceSilent(address, q);
            // The next query for this address has to identify the device again, which is how an
            // exchanged device is noticed.
            m_known.Clear(address);
        } else if (UpdateKnownDevice(address, q->GetDeviceId(), q->GetManufacturerId(),
                                     q->GetHartDeviceType())) {
            // The device answering is new or differs from the remembered one, so a full
            // identification follows to bring its version and its line in the file up to date.
            HartIdentRecord record;
            record.id.m_nAddress = LONG(address);
            record.id.m_hCancelEvent = m_hStopEvent;
            Identify(&record);
        } else {
            m_dwLastConfirmation = GetTickCount();
        }
    }
    // A one-shot query that is still pending has no final result yet; its items keep their values
    // until the last round.
    if (!(st.pending && oneShot)) SetQueryItemsValue(q, nullptr);
    // Released before DeviceFoundAt, which walks the list and locks the queries of this address
    // one after the other.
    if (listLocked) q->Unlock();
    if (otherDevice) DeviceFoundAt(address);
    if (answered) {
        if (polling)
            DeviceFoundAt(address);
        else
            GetQueryList().ResumeAddress(address);
    }
}

// Returns true only when the channel is to stop. Each pass also counts as a cyclic poll, so a
// one-shot query becomes allowed even where no cyclic ones exist.
bool CHartChannel::HartIpIdlePass(HartPollState& st, const HartServerSettings& server) {
    Heartbeat();
    if (StopWait(m_hStopEvent, 100)) return true;
    if (++st.cyclicCount > server.nMinNoOfPollsBeforeConfigQuery) {
        st.oneShotAllowed = TRUE;
        st.cyclicCount = 0;
    }
    // Sends command 0 after a tenth of the session timeout without a poll, so that the gateway's
    // session does not expire. The query is a local one and its answer is not used.
    if (HasTimeElapsed(GetTickCount(), st.lastPoll, kHartIpSessionTimeout / 10)) {
        CHartQuery keepAlive(WORD(Setting(kValVersion)), &m_queryEnv);
        keepAlive.BuildCmd0(0, 0, 0, 0, Setting(kValPreamblesWhenSend));
        keepAlive.SetMaxTries(Setting(kValNumRetry));
        DoQuery(&keepAlive, m_hStopEvent, nullptr);
        st.lastPoll = GetTickCount();
    }
    return false;
}

void CHartChannel::PinPty(HartPollState& st, const std::string& commDevice) {
    st.pinnedPty = hv::serial::PtyNodeAt(commDevice);
    // ptyOnly also holds for a path in a pseudo-terminal folder whose node is missing just now.
    // Without that, a terminal appearing there later would be opened as if it were an ordinary
    // port.
    st.ptyOnly =
        !IsEthernet() && (st.pinnedPty.has_value() || hv::serial::IsPtyFolderPath(commDevice));
    st.ptyPinned = true;
    st.pinnedPtyGoneShown = false;
}

DWORD CHartChannel::ReopenPause() {
    // Static, so the pause is settled at the first call and the same for all channels of the
    // process.
    static const DWORD pause = hv::ShortenedForTests("HV_TEST_REOPEN_PAUSE_MS", kReopenPause);
    return pause;
}

// Each round first opens the device if asked or due, then runs at most one query, then deals with
// a lost line and publishes the status. Opening, polling and closing after a loss all happen on
// this thread, so none of them can overtake another.
HANDLE CHartChannel::Run() {
    DebugLine("Started HartThread\n");
    CRedundancyWatch redundancy(*this);
    ResetEvent(m_hThreadEnded);

    HartPollState st;
    st.ethernet = IsEthernet();
    bool open = false;

    while (!IsSet(m_hStopEvent)) {
        redundancy.Follow();
        // Taking the request clears it, so one start leads to one open. Without a request a closed
        // device is tried again each time the reopen pause has passed.
        const bool asked = m_openRequest.Take();
        if (asked || (!open && HasTimeElapsed(GetTickCount(), st.openFailedAt, ReopenPause()))) {
            // What was pending belongs to the device that is closed now.
            if (st.ownsOneShot) {
                m_oneShotLock.unlock();
                st.ownsOneShot = false;
            }
            st.pending = nullptr;
            st.oneShotAllowed = TRUE;
            st.cyclicCount = 0;
            st.extraWait = 0;
            // A pseudo-terminal's number is handed out again once its terminal has gone: the
            // channel opens again only the terminal it was started on (or opened last), never
            // another program's that got the number; a start asked for takes the path anew.
            // Any other port is tried again as configured (an adapter may be plugged in).
            const std::string commDevice(
                static_cast<const char*>(GetSettings().strTexts[kTextCommDevice]));
            if (asked || !st.ptyPinned) PinPty(st, commDevice);
            if (!asked && st.ptyOnly && hv::serial::PtyNodeAt(commDevice) != st.pinnedPty) {
                open = false;
                // The channel's own terminal is not there, whoever has its number now.
                NotePortOpen(ERROR_FILE_NOT_FOUND);
                if (!st.pinnedPtyGoneShown)
                    ErrorLine(
                        "The pseudo-terminal the channel was started on is gone; the channel "
                        "opens its path again when it is started again.");
                st.pinnedPtyGoneShown = true;
            } else {
                // A start during an open asks for another: no query goes out on the line it
                // replaces.
                bool restarted = false;
                for (;;) {
                    open = OpenDevice() == 0;
                    if (!m_openRequest.Take()) break;
                    restarted = true;
                }
                if (restarted || open)
                    PinPty(st, static_cast<const char*>(GetSettings().strTexts[kTextCommDevice]));
            }
            // Reached after a failed open and after a refused pseudo-terminal as well, since
            // device operations wait for the attempt to end before they begin.
            m_openRequest.AttemptEnded();
            // The open may have followed a change of settings, so the transport is determined
            // again. HART-IP passes are at least 30 ms apart.
            st.ethernet = IsEthernet();
            st.passSleep = st.ethernet ? std::max<DWORD>(DWORD(m_nPollThreadUpdateRate), 30)
                                       : DWORD(m_nPollThreadUpdateRate);
            st.lastPoll = st.lastStaleCheck = GetTickCount();
            if (open) {
                st.openFailureShown = false;
            } else {
                st.openFailedAt = GetTickCount();
                // Items and queries are marked once per run of failures; the repeated attempts
                // that follow leave them alone.
                if (!st.openFailureShown) {
                    SetAllItemsQuality(OPC_QUALITY_COMM_FAILURE);
                    MarkQueriesUnanswered();
                }
                st.openFailureShown = true;
            }
            if (IsSet(m_hStopEvent)) break;
        }
        if (!open) {
            // Nothing to poll until the device opens; the status tells why.
            Heartbeat();
            PublishChannelStatus();
            if (StopWait(m_hStopEvent, 100)) break;
            continue;
        }
        if (StopWait(m_hStopEvent, st.passSleep)) break;
        if (st.extraWait && StopWait(m_hStopEvent, st.extraWait)) break;
        // One copy of the server settings serves the whole pass, so choosing and running a query
        // work with the same limits.
        const HartServerSettings server = GetServerSettings();
        // The argument tells whether no one-shot query is pending. st.pending points to a query of
        // the list from one pass to the next, so that query has to stay there meanwhile.
        ProcessItemQueues(st.pending == nullptr);
        if (IsSet(m_hStopEvent)) break;

        // Choose the query; a chosen query is locked until the pass is done with it.
        CHartQuery* q = nullptr;
        bool listLocked = false;
        CProtocolQueryList& list = GetQueryList();
        if (!st.ethernet) {
            // A serial line has no one-shot rules: whatever is due comes next, already locked.
            q = AsHart(list.GetNextQuery(FALSE, 0));
            listLocked = q != nullptr;
            st.extraWait = 0;
        } else {
            ChooseHartIpQuery(st, server, &q, &listLocked);
        }

        if (q) {
            RunChosenQuery(st, server, q, listLocked);
        } else if (st.ethernet) {
            if (HartIpIdlePass(st, server)) break;
        } else if (!Setting(kValScanShortAddress)) {
            Heartbeat();
            // Nothing to poll now: the loop sleeps until an item, a start or a lost line wakes
            // it, or its next query is due.
            if (IdleWait(st.passSleep)) break;
        } else {
            Heartbeat();
            // While burst mode is being switched off the scan rests, so its requests do not mix
            // with that exchange.
            if (!m_nBurstQuiet.load()) IdleScanStep();
        }
        // A serial line's loss; once the channel is turned to HART-IP the open asked for
        // replaces the line, and the gateway is not to be closed or reported for it.
        if (m_bLineLost.exchange(false) && !st.ethernet && !IsEthernet()) {
            ErrorLine("Comm Device lost, it is opened again");
            CloseDevice();
            SetChannelStatus(KVR_E_COMM_OPEN);
            SetAllItemsQuality(OPC_QUALITY_COMM_FAILURE);
            MarkQueriesUnanswered();
            // The loss is treated like a failed open: the first new attempt waits for the reopen
            // pause, and because the items were marked just now, a failure of that attempt does
            // not mark them again.
            open = false;
            st.openFailedAt = GetTickCount();
            st.openFailureShown = true;
        }
        PublishChannelStatus();
    }
    // The lock belongs to this thread, and no other thread could release it after the loop has
    // ended.
    if (st.ownsOneShot) m_oneShotLock.unlock();
    // No open attempt will come from this thread any more, so a request still waiting is
    // withdrawn.
    m_openRequest.Cancel();
    DebugLine("Stopped HartThread\n");
    return m_hThreadEnded;
}
