// Item ids of the HART channel and the queues that fold activated items into its queries.
#include <algorithm>
#include <string>

#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/common/dev_reg_file.h"
#include "servers/common/device_types.h"
#include "servers/framework/app.h"
#include "servers/loopgate/hart_channel.h"

namespace {

// The register-file map of the application is shared by every channel's item checks.
std::mutex g_regFilesLock;

// An absent device is asked again for its identity, to type items, only after this pause.
constexpr DWORD kTypingIdentifyPause = 10000;

// Gates commands 9 and 33 altogether in CommandForItem, and commands 3 and 48 for items that are
// not of the generic type.
bool IsCmdCapableCode(LONG code) {
    return code == 78 || code == 79 || code == 91 || code == 97 || code == 110 || code == 239;
}

// Gives null for a null pointer as well as for a query of another class, so the loops over a query
// list need one test to skip both.
CHartQuery* AsHart(CProtocolQuery* q) {
    return dynamic_cast<CHartQuery*>(q);
}

}  // namespace

// The table is built at the first call, and C++ guarantees a single construction even when several
// threads make that call at once.
CDeviceTypes& LoopgateDeviceTypes() {
    static CDeviceTypes types;  // for the life of the process
    return types;
}

// Tells whether a device takes the block commands: 200 and 201 for reads, 202 for writes. The
// first group of codes qualifies whatever the version. Codes 237 and 239 need a version of at
// least 0x2420000, so with an unidentified device (version 0) callers fall back to the fixed
// register commands.
BOOL CHartChannel::SupportsBlockRead(LONG code, DWORD version, BOOL write) {
    switch (code) {
        case 67:
        case 81:
        case 91:
        case 95:
        case 96:
        case 97:
        case 122:
            return TRUE;
        case 237:
        case 239:
            if (version == 0 || version < 0x2420000) return FALSE;
            // This one version is refused for writes alone: 0x2420300 gives TRUE for a read and
            // FALSE for a write, while 0x2420301 gives TRUE for both.
            return !(write && version == 0x2420300);
        default:
            return FALSE;
    }
}

// Maps an item's register kind to the function code of the query that polls it. 0 means that no
// query polls the item, and MergeAddedItems then skips it. For example, a kHartKindCmd9 item on
// code 67 gives 0, on code 78 it gives 9.
LONG CHartChannel::CommandForItem(LONG kind, LONG typeIndex, LONG code, BOOL blockRead) {
    switch (kind) {
        case kHartKindCmd3:
            return (typeIndex == kHartGenericTypeIndex || IsCmdCapableCode(code)) ? 3 : 0;
        case kHartKindCmd9:
            return IsCmdCapableCode(code) ? 9 : 0;
        case kHartKindCmd33:
            return IsCmdCapableCode(code) ? 33 : 0;
        case kHartKindCmd48:
            return (typeIndex == kHartGenericTypeIndex || IsCmdCapableCode(code)) ? 48 : 0;
        case kHartKindIds:
            return kHartIdsFunctionCode;
        case kHartKindInput:
            return blockRead ? 200 : 134;
        case kHartKindHolding:
            return blockRead ? 201 : 133;
        default:
            return 0;
    }
}

// ---- item ids ----

HRESULT CHartChannel::DecodeItem(const WCHAR* itemId, WORD* deviceType, DWORD* address,
                                 DataSourceDef* def, BOOL flag) {
    // The three outputs are required; a null itemId is accepted and treated as an empty id further
    // down.
    if (!def || !deviceType || !address) return E_INVALIDARG;
    def->ethernet = Setting(kValEthernet);
    *deviceType = 0;
    const std::string id = itemId ? hv::FromUtf16(std::u16string_view(itemId)) : std::string();
    const hv::ItemIdParts parts = hv::SplitItemId(id);

    CProtocolMasterApp* app = GetProtocolMasterApp();
    LONG index = -1;
    const std::u16string channelName = hv::ToUtf16(parts.channel);
    if (!app || !app->GetChannelByName(channelName.c_str(), &index, FALSE))
        return KVR_E_UNKNOWN_ITEM;
    *address = DWORD(hv::DecimalPrefix(parts.address.c_str()));

    // The type part of the id must be one the type table lists. The lookup also yields the driver
    // that parses the register part below.
    int typeNumber = -1;
    CDeviceInfo* driver = nullptr;
    WORD tableIndex = 0;
    if (!LoopgateDeviceTypes().FindListed(parts.type, &typeNumber, &driver, &tableIndex))
        return KVR_E_UNKNOWN_DEVICE_TYPE;
    *deviceType = WORD(typeNumber);

    const LONG serverLevel = app->GetDebugLevel();
    if (serverLevel >= 2) {
        const std::string line = "Decode Item " + id;
        app->DebugLog().Write(line.c_str(), 1);
        ChannelLog("%s", line.c_str());
    }
    // Without the flag, or with a driver lacking GetDataSourceDef3, the driver's plain definition
    // is final: no version is looked up and no device is asked.
    BOOL useFiles = flag && driver->m_pfnGetDataSourceDef3 != nullptr;
    // Checked after channel, address and type were resolved, so a caller that gets this failure
    // still finds deviceType and address filled in.
    if (parts.registerPart.empty()) return KVR_E_UNKNOWN_ITEM;
    const std::u16string wideRest = hv::ToUtf16(parts.registerPart);
    HRESULT hr = useFiles ? driver->GetDataSourceDef3(kProtocolHart, wideRest.c_str(), def)
                          : driver->GetDataSourceDef(kProtocolHart, wideRest.c_str(), def);
    // The driver's own code for an unknown register becomes the item-level error; its other
    // failures are passed on unchanged.
    if (hr == KVR_E_DRIVER_UNKNOWN_REGISTER) return KVR_E_UNKNOWN_ITEM;
    if (FAILED(hr)) return hr;
    if (useFiles) {
        DWORD version = 0, unitId = 0;
        LONG mfr = 0, code = 0;
        // The version of a device of another type than the item's (one swapped in, or not
        // identified again since) does not type it.
        if (!m_known.Get(*address, &unitId, &mfr, &code) || !IsOtherDeviceType(typeNumber, code))
            m_known.GetVersion(*address, &version);
        // Polling addresses (0 to 63) may be identified on the spot, which means device traffic
        // within this call. A longer address with no known version keeps 0, and
        // LoadRegisterDescription then uses the driver's own description.
        if (version == 0 && *address <= 63) version = VersionForTyping(*address);
        if (serverLevel >= 1) ChannelLog("Version %lx\n", static_cast<unsigned long>(version));
        hr = LoadRegisterDescription(typeNumber, version, def, driver);
    }
    return hr;
}

// Identifies a polled device to learn its version, synchronously on the calling thread. Returns 0
// when the channel is not started or open, during an identification on the same thread, within the
// pause after a failure, or when the identification gives no version.
DWORD CHartChannel::VersionForTyping(DWORD address) {
    // The identification reads the version register through an item of its own: that item
    // is typed without a further identification.
    static thread_local bool identifying = false;
    if (identifying || !IsStarted() || !IsDeviceOpen()) return 0;
    {
        // The lock covers just the lookup of the last failure. It is released before Identify, so
        // that typing on other threads does not wait for this device's answer.
        std::lock_guard<std::mutex> guard(m_typingLock);
        // For example, after a failure at tick 50000 a call at 55000 returns 0 without asking, and
        // a call at 61000 identifies again.
        auto failed = m_typingFailedAt.find(address);
        if (failed != m_typingFailedAt.end() &&
            !HasTimeElapsed(GetTickCount(), failed->second, kTypingIdentifyPause))
            return 0;
    }
    identifying = true;
    HartIdentRecord record;
    record.id.m_nAddress = LONG(address);
    record.id.m_nTryCount = Setting(kValNumRetry);
    record.id.m_hCancelEvent = m_hStopEvent;
    Identify(&record);
    // Has to be cleared before returning: left set, this thread would get 0 for later items
    // without asking the device.
    identifying = false;
    DWORD version = 0;
    const bool known = record.id.m_nStatus == 0 && m_known.GetVersion(address, &version);
    std::lock_guard<std::mutex> guard(m_typingLock);
    // A device that answers but yields version 0 is recorded like a failed one, so it too is left
    // alone for the pause.
    if (known && version != 0)
        m_typingFailedAt.erase(address);
    else
        m_typingFailedAt[address] = GetTickCount();
    return known ? version : 0;
}

// Fills in data type, signedness and word order of a register. Expects def to hold the kind and
// number already, as DecodeItem gets them from the driver. A register file for this type and
// version comes first; without a version, a type name or an entry for the register, the driver's
// GetDataSourceDef2 decides.
HRESULT CHartChannel::LoadRegisterDescription(LONG typeIndex, DWORD version, DataSourceDef* def,
                                              CDeviceInfo* driver) {
    CHLVString typeName;
    DeviceTypeName(typeIndex, typeName);
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (version > 0 && app && !typeName.IsEmpty()) {
        const CHLVString path = MakeDevRegFilePath(typeName, version);
        // Held from the lookup to the last use of info: two channels asking for the same path
        // cannot both load it, and the map does not change under the file pointer through another
        // call of this method.
        std::lock_guard<std::mutex> guard(g_regFilesLock);
        CDevRegFiles& files = app->GetDevRegFiles();
        CDevRegFile* file = files.Lookup(path);
        if (!file) {
            auto loaded = std::make_unique<CDevRegFile>(path);
            loaded->Load(0);
            // The map takes ownership and returns the plain pointer used below. A later item of
            // the same type and version finds the file by its path and skips the load.
            file = files.SetAt(std::move(loaded));
        }
        CRegisterInfo* info = nullptr;
        // Any source kind other than kSourceDb is looked up among the input registers.
        const int kind = def->kind == kSourceDb ? kRegKindHolding : kRegKindInput;
        if (file && file->GetRegister(kind, def->number, &info) && info) {
            def->dataType = info->m_nDataType;
            def->vt = info->m_vt;
            def->isSigned = info->m_bSigned;
            def->wordSwap = info->IsWordSwapped() ? 1 : 0;
            return S_OK;
        }
    }
    if (!driver) return KVR_E_UNKNOWN_DEVICE_TYPE;
    return driver->GetDataSourceDef2(def);
}

// ---- item queues ----

void CHartChannel::AddItem(CDevDef* item) {
    // Only queues the item. It joins a query when ProcessItemQueues next runs, so a new item is
    // not polled at once.
    QueueItemToAdd(item);
}

void CHartChannel::RemoveItem(CDevDef* item) {
    QueueItemToRemove(item);
}

// Applies the queued changes to m_queries under the channel lock, removals before additions. With
// release FALSE the removals stay queued for a later call.
void CHartChannel::ProcessItemQueues(BOOL release) {
    // A client holding the channel lock may be restarting the channel and waiting for this
    // thread to stop: the wait for the lock looks at the stop event in between.
    while (!Lock(100)) {
        // Nothing has been taken from the queues yet, so a stop here loses no item.
        if (WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0) return;
    }
    std::list<CDevDef*> added, removed;
    {
        // Swapping empties the shared lists in a moment; the slow merging then works on the local
        // lists, without the queue lock.
        std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
        added.swap(m_itemsToAdd);
        if (release) removed.swap(m_itemsToRemove);
    }
    if (release) {
        ReleaseRemovedItems(removed, m_queries);
        // The queue's reference is given back last, because the step before still reads the item.
        for (CDevDef* item : removed) item->Release();
    }
    MergeAddedItems(added, m_queries);
    for (CDevDef* item : added) item->Release();
    Unlock();
}

// Derives a device's identity from the item's id text, plus what m_known holds for a polling
// address. It never sends a request. If the id or its type name does not parse, the result keeps
// its defaults, with parsed unset.
CHartChannel::ItemIdentity CHartChannel::IdentityOfItem(CDevDef* item) {
    ItemIdentity who;
    int channel = 0, address = 0;
    CHLVString name;
    if (!ParseDottedId3(item->GetItemId(), channel, address, name)) return who;
    int typeIndex = -1;
    if (!DeviceTypeFromName(name, typeIndex)) return who;
    who.parsed = true;
    who.typeIndex = typeIndex;
    who.parsedAddress = DWORD(address);
    // The generic type has no fixed manufacturer or device type; both come from the item
    // definition's server values 0 and 1.
    if (typeIndex == kHartGenericTypeIndex) {
        who.manufacturerId = item->GetItemDef().GetServerValue(0);
        who.deviceType = item->GetItemDef().GetServerValue(1);
    } else {
        who.manufacturerId = HartManufacturerOf(typeIndex);
        who.deviceType = HartDeviceTypeOf(typeIndex);
    }
    const DWORD itemAddress = item->GetDeviceAddress();
    // An address above 63 is itself the unit id. The version set for code 239 is high enough for
    // SupportsBlockRead to allow both block reads and block writes.
    if (itemAddress > 63) {
        who.unitId = itemAddress;
        if (who.deviceType == 239) who.version = 0x2420001;
    } else {
        DWORD unitId = 0;
        LONG mfr = 0, code = 0;
        // For an unknown device unitId and version stay 0, which MergeAddedItems treats as not
        // identified. Manufacturer and type remain those of the item's id even when the device is
        // known.
        if (m_known.Get(itemAddress, &unitId, &mfr, &code)) {
            who.unitId = unitId;
            m_known.GetVersion(itemAddress, &who.version);
        }
    }
    return who;
}

// Gives each pollable item a place: the first existing query that accepts it, else a new query of
// its own. New queries join the list inside the loop, so later items of the same batch can share
// them.
void CHartChannel::MergeAddedItems(std::list<CDevDef*>& items, CProtocolQueryList& queries) {
    const bool ethernet = IsEthernet();
    const HartServerSettings server = GetServerSettings();
    const LONG queryLength = Setting(kValQueryLength);
    const LONG preambles = Setting(kValPreamblesWhenSend);
    for (CDevDef* item : items) {
        if (!item) continue;
        const ItemIdentity who = IdentityOfItem(item);
        const LONG kind = item->GetItemDef().GetRegisterKind();
        BOOL block = FALSE;
        if (kind == kHartKindInput || kind == kHartKindHolding) {
            if (who.version != 0) {
                block = SupportsBlockRead(who.deviceType, who.version, FALSE);
            } else {
                // With no version from the item's identity, the code of the device actually known
                // at the address takes precedence over the item's type. Code 81 then still gets
                // block reads with version 0, while code 239 does not.
                DWORD unitId = 0, version = 0;
                LONG mfr = 0, code = who.deviceType;
                m_known.Get(item->GetDeviceAddress(), &unitId, &mfr, &code);
                m_known.GetVersion(item->GetDeviceAddress(), &version);
                block = SupportsBlockRead(code != 0 ? code : who.deviceType, version, FALSE);
            }
        }
        const LONG command = CommandForItem(kind, who.typeIndex, who.deviceType, block);
        if (command == 0) continue;  // not polled
        const DWORD handle = item->GetHandle();

        bool taken = false;
        for (int i = 0; i < queries.GetSize() && !taken; ++i) {
            CHartQuery* q = AsHart(queries.GetAt(i));
            if (!q) continue;
            const LONG fc = q->GetFunctionCode();
            // Commands 133 and 134 are offered to each other's queries, as are 200 and 201 below;
            // the match method decides whether the item fits.
            if ((command == 133 || command == 134) && (fc == 133 || fc == 134))
                taken = q->MatchRegisterWindow(item, handle);
            else if ((command == 200 || command == 201) && (fc == 200 || fc == 201))
                taken = q->MatchRegisterRead(item, handle, queryLength);
            else if (command == 3 && fc == 3)
                taken = q->MatchCmd3(item, handle);
            else if (command == 9 && fc == 9)
                taken = q->MatchCmd9(item, handle);
            else if (command == 33 && fc == 33)
                taken = q->MatchCmd33(item, handle);
            else if (command == 48 && fc == 48)
                taken = q->MatchCmd48(item, handle);
            else if (command == kHartIdsFunctionCode && q->IsInternal())
                taken = q->MatchIds(item, handle);
        }
        if (taken) continue;

        auto* q = new (std::nothrow) CHartQuery(WORD(Setting(kValVersion)), &m_queryEnv);
        if (!q) {
            DebugLine("Fatal: Couldn't create query");
            continue;
        }
        const bool identified = who.unitId > 0 && who.manufacturerId > 0 && who.deviceType > 0;
        // Carries a result code despite its BOOL type: 0 for a complete identity, else
        // kHartResultNoIdentity. The register and ids queries receive it; commands 3, 9, 33 and 48
        // are created without it.
        const BOOL noIdentity = identified ? 0 : kHartResultNoIdentity;
        if (ethernet) q->SetBusyWait(DWORD(m_nMaxTryTimeForQuery));
        BOOL made = FALSE;
        switch (command) {
            case 3:
                made = q->CreateCmd3(item, handle, who.unitId, who.manufacturerId, who.deviceType,
                                     preambles);
                break;
            case 9:
                made = q->CreateCmd9(item, handle, who.unitId, who.manufacturerId, who.deviceType,
                                     preambles);
                break;
            case 33:
                made = q->CreateCmd33(item, handle, who.unitId, who.manufacturerId, who.deviceType,
                                      preambles);
                break;
            case 48:
                made = q->CreateCmd48(item, handle, who.unitId, who.manufacturerId, who.deviceType,
                                      preambles);
                break;
            case 133:
            case 134:
                made = q->CreateRegisterWindow(item, handle, who.unitId, who.manufacturerId,
                                               who.deviceType, noIdentity, preambles);
                break;
            case 200:
            case 201:
                made = q->CreateRegisterRead(item, handle, who.unitId, who.manufacturerId,
                                             who.deviceType, noIdentity, preambles);
                break;
            case kHartIdsFunctionCode:
                made = q->CreateIds(item, handle, who.unitId, who.manufacturerId, who.deviceType,
                                    noIdentity);
                // Register 0 of an ids query puts the device's address under watch;
                // ReleaseRemovedItems ends the watch when such an item is the last to leave its
                // query.
                if (made && item->GetRegisterNumber() == 0)
                    m_ack.WatchAddress(LONG(item->GetDeviceAddress()), who.deviceType);
                break;
            default:
                break;
        }
        // The query is not in the list yet, so it has to be deleted here.
        if (!made) {
            delete q;
            continue;
        }
        q->SetMaxTries(Setting(kValNumRetry));
        q->SetSlowPolling(DWORD(m_nQueryRate), m_nQuerySeldomEnabled);
        if (m_nDebugLevel >= 2) {
            CHLVString line;
            line.Format("Added query w. address:%lu",
                        static_cast<unsigned long>(item->GetDeviceAddress()));
            DebugLine(line);
        }
        if (ethernet) {
            if (IsOneShotQuery(q->GetFunctionCode())) {
                // At least 1, so that the divisor below is not zero when both the try time and the
                // wait time are set to 0.
                const LONG tryTime = std::max<LONG>(server.nTryTimeForConfigQuery, 1);
                q->SetBusyWait(DWORD(tryTime));
                // The number of tries that fit into the longest query time, plus one. For example,
                // 30000 in all with tries of 5000 and waits of 1000 gives 30000 / 6000 + 1 = 6.
                q->SetBusyRetryLimit(
                    m_nMaxTryTimeForQuery / (tryTime + server.nWaitTimeBeforeConfigQueryRetry) + 1);
            } else {
                // Replaces the busy wait set right after the query was created.
                q->SetBusyWait(5000);
            }
        }
        queries.AddToFreeSlot(q);
    }
}

// Takes items out of their queries and deletes a query once its last item has left.
void CHartChannel::ReleaseRemovedItems(std::list<CDevDef*>& items, CProtocolQueryList& queries) {
    bool started = false;
    for (CDevDef* item : items) {
        // An item activated again since its removal was queued keeps its place.
        if (!item || item->GetActivationCount() != 0) continue;
        // Set only at debug level 2 or above, so the closing line at the end appears just when
        // this one did.
        if (!started && m_nDebugLevel >= 2) {
            DebugLine("Start releaseing queries");
            started = true;
        }
        for (int i = 0; i < queries.GetSize(); ++i) {
            CHartQuery* q = AsHart(queries.GetAt(i));
            if (!q) continue;
            BOOL empty = FALSE, removed = FALSE;
            switch (q->GetFunctionCode()) {
                case 3:
                    removed = q->RemoveCmd3Item(item, &empty);
                    break;
                case 9:
                    removed = q->RemoveCmd9Item(item, &empty);
                    break;
                case 33:
                    removed = q->RemoveCmd33Item(item, &empty);
                    break;
                case 48:
                    removed = q->RemoveCmd48Item(item, &empty);
                    break;
                case 133:
                case 134:
                    removed = q->RemoveRegisterWindowItem(item, &empty);
                    break;
                case 200:
                case 201:
                    removed = q->RemoveRegisterReadItem(item, &empty);
                    break;
                default:
                    // This break leaves the switch with removed still FALSE, and the search goes
                    // on with the next query.
                    if (!q->IsInternal()) break;
                    removed = q->RemoveIdsItem(item, &empty);
                    if (removed && empty && item->GetRegisterNumber() == 0)
                        m_ack.UnwatchAddress(LONG(item->GetDeviceAddress()));
                    break;
            }
            if (!removed) continue;
            if (empty) {
                if (m_nDebugLevel >= 2) DebugLine("Relase query");
                CProtocolQuery* doomed = q;
                queries.DeleteQuery(doomed);
            }
            // The search ends at the first query that held the item; q may have been deleted just
            // above and must not be used after this point.
            break;
        }
    }
    if (started) DebugLine("Stop releasing queries\n");
}
