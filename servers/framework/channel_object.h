// The channel object: what IKVRProtocolServerDisp::GetChannel hands a client, a COM handle on
// one channel of the server with six dual interfaces: settings under a claim (Mgt),
// asynchronous device operations completed by method name (AsyncIO), the channel's file log
// (FileLog), a real-time log of the channel's traffic (Log), the communication statistics
// (SyncIO) and the burst-mode device search (SyncIO2). Every GetChannel makes a new one, with
// its own sinks, real-time log and settings copies. It does no device work itself.
//
// The channel-object mutex (process-wide, re-entrant) guards the registry of live channel
// objects, their reference counts, their owners and the server objects' channel-object sets.
// It is never held while a client is called: the delivery walk takes references on the
// objects of a set under it, lets go, delivers, and releases them afterwards.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/win/types.h"
#include "servers/framework/comm_stats.h"
#include "servers/framework/file_log.h"
#include "servers/framework/realtime_log.h"
#include "servers/framework/server_disp.h"
#include "servers/framework/transaction.h"
#include "servers/kvrapi/interfaces.h"

class CChannel;
class OPCServerBase;

// Result codes of the channel object.
inline constexpr LONG KVR_E_NOT_CLAIMED = LONG(0xC0041062);
inline constexpr LONG KVR_E_CONTEXT_REGISTERED = LONG(0xC0041079);
inline constexpr LONG KVR_E_REALTIME_LOG_RUNNING = LONG(0xC0041072);
inline constexpr LONG KVR_E_OPERATION_NOT_SUPPORTED = LONG(0xC004108E);

std::span<const hv::com::Member<IKVRChannelMgtDisp>> DispatchTable(IKVRChannelMgtDisp*);
std::span<const hv::com::Member<IKVRChannelAsyncIODisp>> DispatchTable(IKVRChannelAsyncIODisp*);
std::span<const hv::com::Member<IKVRChannelFileLogDisp>> DispatchTable(IKVRChannelFileLogDisp*);
std::span<const hv::com::Member<IKVRChannelLogDisp>> DispatchTable(IKVRChannelLogDisp*);
std::span<const hv::com::Member<IKVRChannelSyncIODisp>> DispatchTable(IKVRChannelSyncIODisp*);
std::span<const hv::com::Member<IKVRChannelSyncIO2Disp>> DispatchTable(IKVRChannelSyncIO2Disp*);

// The process-wide channel-object mutex.
std::recursive_mutex& ChannelObjectMutex();

#pragma GCC visibility push(hidden)

// The management, file-log and real-time log interfaces share member names; these give each
// its own implementation names.
class CKVRChannelMgtPart : public DualDispatch<IKVRChannelMgtDisp> {
public:
    HRESULT ApplyChanges(LONG* error) final { return MgtApplyChanges(error); }

protected:
    ~CKVRChannelMgtPart() = default;
    virtual HRESULT MgtApplyChanges(LONG* error) = 0;
};

class CKVRChannelFileLogPart : public DualDispatch<IKVRChannelFileLogDisp> {
public:
    HRESULT ApplyChanges(LONG* error) final { return FileLogApplyChanges(error); }
    HRESULT GetLogProperties(LONG* count, VARIANT* names, VARIANT* types) final {
        return FileLogGetProperties(count, names, types);
    }
    HRESULT GetLogProperty(BSTR name, VARIANT* value, LONG* error) final {
        return FileLogGetProperty(name, value, error);
    }
    HRESULT SetLogProperty(BSTR name, VARIANT value, LONG* error) final {
        return FileLogSetProperty(name, value, error);
    }
    HRESULT StartLog(LONG* state, LONG* error) final { return FileLogStart(state, error); }
    HRESULT StopLog(LONG* fileIndex, LONG* error) final { return FileLogStop(fileIndex, error); }

protected:
    ~CKVRChannelFileLogPart() = default;
    virtual HRESULT FileLogApplyChanges(LONG* error) = 0;
    virtual HRESULT FileLogGetProperties(LONG* count, VARIANT* names, VARIANT* types) = 0;
    virtual HRESULT FileLogGetProperty(BSTR name, VARIANT* value, LONG* error) = 0;
    virtual HRESULT FileLogSetProperty(BSTR name, VARIANT value, LONG* error) = 0;
    virtual HRESULT FileLogStart(LONG* state, LONG* error) = 0;
    virtual HRESULT FileLogStop(LONG* fileIndex, LONG* error) = 0;
};

class CKVRChannelLogPart : public DualDispatch<IKVRChannelLogDisp> {
public:
    HRESULT ApplyChanges(LONG* error) final { return LogApplyChanges(error); }
    HRESULT GetLogProperties(LONG* count, VARIANT* names, VARIANT* types) final {
        return LogGetProperties(count, names, types);
    }
    HRESULT GetLogProperty(BSTR name, VARIANT* value, LONG* error) final {
        return LogGetProperty(name, value, error);
    }
    HRESULT SetLogProperty(BSTR name, VARIANT value, LONG* error) final {
        return LogSetProperty(name, value, error);
    }
    HRESULT StartLog(LONG context, IDispatch* sink, LONG* connection, LONG* error) final {
        return LogStart(context, sink, connection, error);
    }
    HRESULT StopLog(LONG connection, LONG* error) final { return LogStop(connection, error); }

protected:
    ~CKVRChannelLogPart() = default;
    virtual HRESULT LogApplyChanges(LONG* error) = 0;
    virtual HRESULT LogGetProperties(LONG* count, VARIANT* names, VARIANT* types) = 0;
    virtual HRESULT LogGetProperty(BSTR name, VARIANT* value, LONG* error) = 0;
    virtual HRESULT LogSetProperty(BSTR name, VARIANT value, LONG* error) = 0;
    virtual HRESULT LogStart(LONG context, IDispatch* sink, LONG* connection, LONG* error) = 0;
    virtual HRESULT LogStop(LONG connection, LONG* error) = 0;
};

// Hidden like its com base, also where a forward declaration came first.
class __attribute__((visibility("hidden"))) CKVRChannelBase final
    : public hv::com::Object<CKVRChannelBase, CKVRChannelMgtPart,
                             DualDispatch<IKVRChannelAsyncIODisp>, CKVRChannelFileLogPart,
                             CKVRChannelLogPart, DualDispatch<IKVRChannelSyncIODisp>,
                             DualDispatch<IKVRChannelSyncIO2Disp>> {
public:
    // The statistics snapshot's window.
    static constexpr WORD kStatisticsWindow = 1000;

    // ---- what the server objects do with channel objects ----
    // A new channel object on channel for the server object owner: it enters owner's set and
    // *out receives its management interface. S_OK, or S_FALSE (nothing made) when it could
    // not be made. The set holds one reference until ReleaseChannel or the owner's end.
    static HRESULT Create(OPCServerBase* owner, CChannel* channel, IUnknown** out);
    // Drops owner's set reference on the channel object that channel names (once). S_OK also
    // when it names none.
    static HRESULT ReleaseFromServer(OPCServerBase* owner, IUnknown* channel);
    // The callback thread's walk: every channel object in owner's set delivers its completions,
    // with no lock held while sinks are called.
    static void DeliverAll(OPCServerBase* owner);
    // The server object ends: the objects of its set forget it and the set's references go.
    static void DetachAll(OPCServerBase* owner);
    // Channel objects alive in the process.
    static size_t LiveCount();

    // ---- IUnknown: every count change under the channel-object mutex ----
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- IKVRChannelMgtDisp (ApplyChanges is MgtApplyChanges) ----
    HRESULT GetChannelStatus(LONG* status) override;
    HRESULT GetChannelProperties(LONG* count, VARIANT* names, VARIANT* types) override;
    HRESULT GetChannelProperty(BSTR name, VARIANT* value, LONG* error) override;
    HRESULT SetChannelProperty(BSTR name, VARIANT value, LONG* error) override;
    HRESULT LockChannel(LONG* error) override;
    HRESULT UnlockChannel(LONG* error) override;

    // ---- IKVRChannelAsyncIODisp ----
    HRESULT AddCallback(LONG context, IDispatch* sink, LONG* connection, LONG* error) override;
    HRESULT DropCallback(LONG connection, LONG* error) override;
    HRESULT ChangeDeviceAddress(BSTR deviceId, LONG newAddress, LONG* transactionId,
                                LONG* error) override;
    HRESULT ChangeDeviceAddresses(BSTR deviceId, LONG newAddress, BSTR secondDeviceId,
                                  LONG secondNewAddress, LONG* transactionId, LONG* error) override;
    HRESULT ResetDeviceAddress(BSTR, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT ResetDeviceAddresses(BSTR, LONG, BSTR, LONG, LONG*, LONG*) override {
        return E_NOTIMPL;
    }
    HRESULT IsDeviceConnected(BSTR deviceId, LONG* transactionId, LONG* error) override;
    HRESULT ReportSlaveID(BSTR deviceId, LONG* transactionId, LONG* error) override;
    HRESULT RestartDevice(BSTR deviceId, LONG* transactionId, LONG* error) override;
    HRESULT StopDeviceProgramExecution(BSTR deviceId, LONG value1, LONG value2, LONG* transactionId,
                                       LONG* error) override;
    HRESULT StartDeviceProgramExecution(BSTR deviceId, LONG value1, LONG value2,
                                        LONG* transactionId, LONG* error) override;
    HRESULT WriteDeviceProgramBlock(BSTR deviceId, LONG value1, LONG value2, LONG blockCount,
                                    VARIANT array1, VARIANT array2, VARIANT value3,
                                    LONG* transactionId, LONG* error) override;
    HRESULT RequestCommEvents(LONG value, LONG* error) override;
    HRESULT ChangeProtocolMode(BSTR deviceId, LONG protocolMode, LONG modeValue,
                               LONG* transactionId, LONG* error) override;
    HRESULT SendProtocolCommand(BSTR deviceId, LONG command, VARIANT data, LONG* transactionId,
                                LONG* error) override;
    HRESULT SendProtocolCommand2(BSTR deviceId, LONG commandValue, LONG command, VARIANT data,
                                 LONG* transactionId, LONG* error) override;
    HRESULT ReportSlaveIDByTag(BSTR deviceId, BSTR tag, LONG* transactionId, LONG* error) override;
    HRESULT ReportSlaveIDWithTag(BSTR deviceId, LONG* transactionId, LONG* error) override;
    HRESULT SendProtocolCommand3(BSTR deviceId, LONG commandArgument, LONG command, VARIANT data1,
                                 VARIANT data2, VARIANT data3, LONG* transactionId,
                                 LONG* error) override;

    // ---- IKVRChannelFileLogDisp (the others are FileLog...) ----
    HRESULT GetLogState(LONG* state) override;

    // ---- IKVRChannelSyncIODisp ----
    HRESULT GetStatistic(BSTR name, VARIANT* value, LONG* error) override;
    HRESULT GetStatistics(LONG* count, VARIANT* names, VARIANT* types) override;

    // ---- IKVRChannelSyncIO2Disp ----
    HRESULT SearchBurstModeDevice(LONG* enable, BSTR* deviceId, LONG* hartDeviceId,
                                  LONG* manufacturerId) override;
    HRESULT SearchBurstModeDevice2(LONG* enable, BSTR* deviceId, LONG* hartDeviceId,
                                   LONG* manufacturerId, LONG* unitId) override;

    // ---- for the server and tests ----
    CChannel* GetChannel() const { return m_pChannel; }
    bool HoldsClaim() const { return m_bClaimHeld.load() != 0; }
    bool IsRealtimeLogRunning() const;
    CCallbackList& Callbacks() { return m_callbacks; }
    // One delivery pass of every registered sink.
    void DeliverCompletions() { m_callbacks.DeliverAll(); }

protected:
    HRESULT MgtApplyChanges(LONG* error) override;

    // ---- IKVRChannelFileLogDisp ----
    HRESULT FileLogApplyChanges(LONG* error) override;
    HRESULT FileLogGetProperties(LONG* count, VARIANT* names, VARIANT* types) override;
    HRESULT FileLogGetProperty(BSTR name, VARIANT* value, LONG* error) override;
    HRESULT FileLogSetProperty(BSTR name, VARIANT value, LONG* error) override;
    HRESULT FileLogStart(LONG* state, LONG* error) override;
    HRESULT FileLogStop(LONG* fileIndex, LONG* error) override;

    // ---- IKVRChannelLogDisp ----
    HRESULT LogApplyChanges(LONG* error) override;
    HRESULT LogGetProperties(LONG* count, VARIANT* names, VARIANT* types) override;
    HRESULT LogGetProperty(BSTR name, VARIANT* value, LONG* error) override;
    HRESULT LogSetProperty(BSTR name, VARIANT value, LONG* error) override;
    HRESULT LogStart(LONG context, IDispatch* sink, LONG* connection, LONG* error) override;
    HRESULT LogStop(LONG connection, LONG* error) override;

private:
    template <class, class...>
    friend class hv::com::Object;
    explicit CKVRChannelBase(CChannel* channel);
    ~CKVRChannelBase() override;

    LONG DoAddCallback(LONG context, IDispatch* sink, LONG* connection);
    LONG DoDropCallback(LONG connection);
    // Starts an asynchronous operation: fill sets the request fields (its failure is the
    // result); the transaction id goes to *transactionId on success.
    // check runs before the transaction is made (its failure is the result).
    template <class Check, class Fill>
    LONG DoStartOperation(LONG context, LONG* transactionId, Check&& check, Fill&& fill);
    template <class Fill>
    HRESULT StartOperation(LONG context, LONG* transactionId, LONG* error, Fill&& fill);
    LONG DoStartLog(LONG context, IDispatch* sink, LONG* connection);
    LONG DoStopLog(LONG connection);
    // Stops and detaches the running real-time log (under m_stateLock). Returns its callback
    // reference for the caller to let go of after the lock.
    std::shared_ptr<CCallback> StopRealtimeLogLocked();
    void SaveChannelFile();

    // Guarded by the channel-object mutex.
    ULONG m_nRefs = 0;
    OPCServerBase* m_pOwner = nullptr;
    bool m_bSetReference = false;  // the owner's set still holds its reference

    CChannel* const m_pChannel;
    std::atomic<LONG> m_bClaimHeld{0};
    std::mutex m_claimLock;  // serialises LockChannel and UnlockChannel of this object
    CCallbackList m_callbacks;
    std::mutex m_registerLock;  // makes the one-callback-per-context check and add atomic

    // Guards the settings copies, the real-time log and the statistics snapshot. Held only
    // around calls into the channel (which takes its log lock after it), never while a
    // client is called.
    mutable std::mutex m_stateLock;
    CChannelRealtimeLog m_realtimeSettings;
    CChannelFileLog m_fileLogSettings;
    std::unique_ptr<CChannelRealtimeLog> m_pRealtimeLog;
    std::shared_ptr<CCallback> m_realtimeCallback;  // the sink of the attached log
    LONG m_nRealtimeLogIndex = 0;
    CCommStatistics m_statistics{kStatisticsWindow};
    WORD m_wStatisticsReads = 0;
    WORD m_wRefreshLimit = 0;
};

#pragma GCC visibility pop
