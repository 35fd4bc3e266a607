// Channel items: CDevDef is the server's one record of a device value that OPC clients asked
// for (its address, current value, quality and time stamp, the pending write and the
// references that hold it); CItemDef is the decoded address inside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/com/com.h"
#include "platform/opcda/opcda.h"
#include "platform/win/small_mutex.h"
#include "platform/win/types.h"
#include "servers/common/driver_interface.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/compact_u16string.h"
#include "servers/framework/variant_helper.h"

class CChannel;

// The OPC qualities (OPC_QUALITY_GOOD ...) and codes (OPC_E_INVALIDHANDLE ...) come from the
// OPC declarations.
inline constexpr HRESULT KVR_E_WRITE_PENDING = hr_(0xC004106E);

// The status an item has before any query delivered it.
inline constexpr LONG kItemStatusNotAnswered = 138;

class CItemDef {
public:
    enum Flags : WORD {
        flagClass1 = 0x01,
        flagClass2 = 0x02,
        flagKind1 = 0x04,
        flagKind2 = 0x08,
        flagKind3 = 0x10,
        flagSigned = 0x20,
        flagWordSwap = 0x40,
        flagReadable = 0x80,
        flagWritable = 0x100,
        flagKind4 = 0x200,
        flagKindCode = 0x400,  // kinds 5 to 8: the exact kind is the kind code
        flagKind9 = 0x800,
    };

    // False (nothing changed) without a definition.
    BOOL Init(const DataSourceDef* def);

    LONG GetAddress() const { return m_nAddress; }
    LONG GetSubAddress() const { return m_nSubAddress; }
    LONG GetKindCode() const { return m_nKindCode; }
    LONG GetUpdatePeriod() const { return m_nUpdatePeriod; }
    LONG GetFamilyConstant() const { return m_nFamilyConstant; }
    VARTYPE GetVarType() const { return m_vt; }
    LONG GetDataType() const { return m_nDataType; }
    WORD GetFlags() const { return m_wFlags; }
    LONG GetServerValue(int i) const { return m_nServerValues[i & 1]; }
    // 3 read and write, 1 read, 2 write, 0 none.
    LONG GetAccessRights() const;
    // 1, 2, 3, 4, 9, the kind code for kinds 5 to 8, else 0.
    LONG GetRegisterKind() const;
    // 1 for class 1 (read and written), else 2 (read only).
    LONG GetDirection() const { return (m_wFlags & flagClass1) ? 1 : 2; }
    BOOL IsWordSwapped() const { return (m_wFlags & flagWordSwap) != 0; }
    BOOL IsSigned() const { return (m_wFlags & flagSigned) != 0; }

private:
    LONG m_nAddress = 0;
    LONG m_nSubAddress = 0;
    LONG m_nKindCode = 0;
    LONG m_nUpdatePeriod = 0;
    LONG m_nFamilyConstant = 0;
    LONG m_nDataType = 0;
    LONG m_nServerValues[2] = {};
    VARTYPE m_vt = VT_EMPTY;
    WORD m_wFlags = 0;
};

// A new value as a decoder prepares it before CDevDef::UpdateValue commits it.
struct CItemValue {
    CItemValue();
    ~CItemValue();
    CItemValue(const CItemValue&) = delete;
    CItemValue& operator=(const CItemValue&) = delete;

    // Largest first: the fields of a CDevDef after its record fill the record's tail.
    VARIANT vValue;
    FILETIME ftTime{};
    WORD wQuality = OPC_QUALITY_OUT_OF_SERVICE;
};

// A consistent copy of an item's current value.
struct CItemState {
    CItemState() { VariantInit(&vValue); }
    ~CItemState() { VariantClear(&vValue); }
    CItemState(const CItemState&) = delete;
    CItemState& operator=(const CItemState&) = delete;

    FILETIME ftUpdate{};
    WORD wQuality = 0;
    VARIANT vValue;
};

// Told whenever a channel item's value or quality changes, with the new state, under that
// item's value lock: it may take only leaf locks of its own and must not call back into the
// channel item.
class CDevDefListener {
public:
    virtual void OnChannelItemChanged(const VARIANT& value, WORD quality,
                                      const FILETIME& updated) = 0;

protected:
    ~CDevDefListener() = default;
};

class CDevDef {
public:
    enum StateFlags : LONG { statePolled = 0x1, stateActive = 0x2, stateNeverUpdated = 0x4 };

    CDevDef();
    // Items die through Release; the destructor is for the last reference only.
    ~CDevDef();
    CDevDef(const CDevDef&) = delete;
    CDevDef& operator=(const CDevDef&) = delete;

    // Copies the id, fills the fields and the address. False without memory for the id.
    BOOL Init(const WCHAR* itemId, DWORD handle, CChannel* channel, WORD deviceType,
              DWORD deviceAddress, const DataSourceDef* def);

    LONG AddRef() { return m_nRefCount.fetch_add(1) + 1; }
    // The last reference frees the item; when only the channel's own reference is left, the
    // channel is told to forget the item (which releases that last one) unless it was taken
    // again meanwhile.
    LONG Release();
    LONG GetRefCount() const { return m_nRefCount.load(); }

    // Returns the previous active bit.
    BOOL SetActive(BOOL active);
    BOOL IsActive() const { return (m_nStateFlags.load() & stateActive) != 0; }
    LONG GetActivationCount() const { return m_nActivations.load(); }
    BOOL SetPolled(BOOL polled);
    BOOL IsPolled() const { return (m_nStateFlags.load() & statePolled) != 0; }
    // No poll has given the item a value or a quality yet.
    BOOL IsNeverUpdated() const { return (m_nStateFlags.load() & stateNeverUpdated) != 0; }
    LONG GetStateFlags() const { return m_nStateFlags.load(); }

    // The one way a new value reaches the item. E_INVALIDARG without a record.
    HRESULT UpdateValue(CItemValue* record, BOOL write, void* deviceContext, LONG spare,
                        BOOL qualityOnly);
    // True when value would change the item: same type and a different value.
    BOOL ValueDiffers(const VARIANT& value) const;

    // ---- writes ----
    // A caller that waits for its write and then reads the result holds the item until it
    // calls ReleaseWriteResult: the next writer would otherwise reset the result before the
    // first one has read it.
    HRESULT SetWriteRequest(DWORD token, const VARIANT& value, bool holdResult = false);
    void ReleaseWriteResult(DWORD token);
    HRESULT CompleteWrite(DWORD token, HRESULT result, void* deviceContext);
    HRESULT ClearWriteToken(DWORD token);
    HRESULT GetWriteResult() const;
    DWORD GetWriteToken() const;
    // A class 1 item: one that takes writes.
    BOOL HasWriteRequest() const { return (m_address.GetFlags() & CItemDef::flagClass1) != 0; }
    // A copy of the value waiting to be written.
    HRESULT GetWriteValue(VARIANT& out) const;

    double GetMaxValue() const;
    double GetMinValue() const;
    BOOL IsReadOnly() const { return m_address.GetAccessRights() == 1; }

    CChannel* GetChannel() const { return m_pChannel.load(); }
    // The channel goes before the item: later releases no longer reach it.
    void DetachChannel() { m_pChannel = nullptr; }
    WORD GetDeviceType() const { return m_wDeviceType; }
    DWORD GetDeviceAddress() const { return m_dwDeviceAddress; }
    DWORD GetHandle() const { return m_dwHandle.load(); }
    void SetHandle(DWORD handle) { m_dwHandle = handle; }
    CHLVString GetItemId() const;
    std::u16string_view GetItemIdWide() const { return m_itemId; }
    // The same, terminated.
    const WCHAR* GetItemIdWideZ() const { return m_itemId.c_str(); }
    VARTYPE GetVarType() const { return m_address.GetVarType(); }
    LONG GetDirection() const { return m_address.GetDirection(); }
    LONG GetAddressValue() const { return m_address.GetAddress(); }
    LONG GetRegisterNumber() const { return m_address.GetAddress(); }
    const CItemDef& GetItemDef() const { return m_address; }

    LONG GetStatus() const { return m_nStatus.load(); }
    void SetStatus(LONG status) { m_nStatus = status; }

    // A listener stays registered until removed; removing waits for a notice under way.
    void AddListener(CDevDefListener* listener);
    void RemoveListener(CDevDefListener* listener);
    // A notice of the state as it stands to one listener (registered or not).
    void NotifyListener(CDevDefListener* listener) const {
        std::lock_guard guard(m_valueLock);
        listener->OnChannelItemChanged(m_vValue, m_wQuality, m_ftUpdate);
    }

    // Value, quality and update time, copied under the item's value lock (inline: the update
    // pass asks it for every change).
    void GetState(CItemState& state) const {
        std::lock_guard guard(m_valueLock);
        state.ftUpdate = m_ftUpdate;
        state.wQuality = m_wQuality;
        CopyVariantFast(state.vValue, m_vValue);
    }
    WORD GetQuality() const;
    void SetQuality(WORD quality);
    // The record the decoders fill; it belongs to the thread that holds the lock of the query
    // carrying the item.
    CItemValue& GetValueRecord() { return m_record; }

private:
    struct WriteRequest {
        WriteRequest() { VariantInit(&vValue); }
        ~WriteRequest() { VariantClear(&vValue); }
        HRESULT hrResult = S_OK;
        DWORD dwToken = 0;
        DWORD dwHolder = 0;  // the waiting writer whose result is still to be read
        VARIANT vValue;
    };

    // What few items need: a write request, more than one listener.
    struct Rare {
        std::optional<WriteRequest> write;
        std::vector<CDevDefListener*> listeners;  // every listener, in the order added
    };
    static constexpr std::uintptr_t kRareTag = 1;

    HRESULT UpdateValueLocked(CItemValue* record, BOOL qualityOnly);
    // The write request of a class 1 item, made at its first use (most items are never
    // written); null for another item or without memory.
    WriteRequest* WriteRequestLocked();
    // The write request made so far, if any.
    const WriteRequest* ExistingWriteRequestLocked() const;
    Rare* RareLocked() const {
        return (m_listeners & kRareTag) ? reinterpret_cast<Rare*>(m_listeners & ~kRareTag)
                                        : nullptr;
    }
    // The block, made at its first need with the one listener moved into it; null without
    // memory.
    Rare* MakeRareLocked();
    void NotifyLocked();
    BOOL ValueDiffersLocked(const VARIANT& value) const;

    // A server keeps one of these per device value, by the thousand: the fields are ordered
    // by size so that no padding lies between them.
    hv::CompactU16String m_itemId;  // set by Init, then only read
    std::atomic<CChannel*> m_pChannel{nullptr};
    // Its tail padding holds the fields after it.
    [[no_unique_address]] CItemValue m_record;

    // Guards the current value, its quality and update time, the write request and the
    // listeners. A leaf lock: nothing is called while it is held but the listeners' notices.
    mutable hv::SmallMutex m_valueLock;
    WORD m_wQuality = OPC_QUALITY_OUT_OF_SERVICE;
    WORD m_wDeviceType = 0;
    FILETIME m_ftUpdate{};
    DWORD m_dwDeviceAddress = 0;
    VARIANT m_vValue;
    // Most items have one listener (the one group that reads them) and are never written: the
    // listener itself (or null), else a Rare block tagged with kRareTag that holds every
    // listener and the write request. Guarded by m_valueLock.
    std::uintptr_t m_listeners = 0;

    CItemDef m_address;
    std::atomic<LONG> m_nStateFlags{stateNeverUpdated};
    std::atomic<LONG> m_nStatus{0};
    std::atomic<LONG> m_nActivations{0};
    std::atomic<LONG> m_nRefCount{0};
    std::atomic<DWORD> m_dwHandle{0};
};
// The items one waiting write call holds (SetWriteRequest with holdResult), let go when the
// call is done with their results, on every way out of it.
class WriteResultHold {
public:
    explicit WriteResultHold(DWORD token) : m_token(token) {}
    ~WriteResultHold() {
        for (CDevDef* item : m_items) item->ReleaseWriteResult(m_token);
    }
    WriteResultHold(const WriteResultHold&) = delete;
    WriteResultHold& operator=(const WriteResultHold&) = delete;
    void Add(CDevDef* item) { m_items.push_back(item); }

private:
    DWORD m_token;
    std::vector<CDevDef*> m_items;
};

// Two allocation size classes smaller than with a std::u16string and a pointer for each rare
// part (64-bit).
static_assert(sizeof(void*) != 8 || sizeof(CDevDef) <= 152);
